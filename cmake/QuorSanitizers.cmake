# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build. Every
# report aborts the process, so a test with a sanitizer finding fails.
if(QUOR_SANITIZE)
  set(_quor_san_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_quor_san_flags})
  # Line tables and function names are what the sanitizers' reports need;
  # full debug information makes every test program that links the core
  # hundreds of megabytes (a sanitizer tree of over 10 GB).
  add_compile_options(-g1)
  add_link_options(-fsanitize=address,undefined)
endif()
