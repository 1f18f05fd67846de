# Warnings applied to the project's own targets (never to dependencies).
function(quor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
