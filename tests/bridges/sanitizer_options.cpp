#if defined(__SANITIZE_ADDRESS__)
// OpenImageIO frees its texture systems through a pointer of another type
// than the one it made them with, which AddressSanitizer reports as a
// mismatched delete. The renderer-side procedurals this program loads texture
// through it, so the check is left to the programs that do not.
extern "C" char const* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
