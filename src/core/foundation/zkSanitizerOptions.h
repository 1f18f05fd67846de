#pragma once

// AddressSanitizer's defaults for every program of the system, handed over by
// each program's __asan_default_options (options given in ASAN_OPTIONS still
// override them):
// - OpenImageIO's TextureSystem::destroy frees a texture system it made with
//   another size than it allocated (its deleting destructor passes 1 byte for
//   the whole object; inside the library, with the same allocator), which
//   would be reported as a mismatched delete.
// - HDF5 asks for absurd sizes while it reads some damaged files and reports
//   the failed allocation; the sanitizer's allocator answers such requests
//   with null, as malloc does, instead of ending the process, so that a
//   damaged cache fails as cleanly as in any other build.
#define QUOR_ASAN_DEFAULT_OPTIONS "new_delete_type_mismatch=0:allocator_may_return_null=1"

// HDF5 loses a small block on its way out of a failed allocation (inside the
// library: no frame of ours is on the stack); the leak checker is told to
// leave that library's blocks alone.
#define QUOR_LSAN_DEFAULT_SUPPRESSIONS "leak:libhdf5\n"

// The core's own definitions, for programs that give none: weak, so that a
// program's definition wins, and made by every source that needs them, so
// that they are linked in with any of them.
#if defined(__SANITIZE_ADDRESS__)
#define QUOR_CORE_ASAN_DEFAULT_OPTIONS                                                                              \
    extern "C" __attribute__((weak)) char const* __asan_default_options()                                          \
    {                                                                                                               \
        return QUOR_ASAN_DEFAULT_OPTIONS;                                                                           \
    }                                                                                                               \
    extern "C" __attribute__((weak)) char const* __lsan_default_suppressions()                                     \
    {                                                                                                               \
        return QUOR_LSAN_DEFAULT_SUPPRESSIONS;                                                                      \
    }
#else
#define QUOR_CORE_ASAN_DEFAULT_OPTIONS
#endif
