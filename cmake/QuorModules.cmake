# Loadable modules: the host plug-in, the renderer procedurals and the renderer
# bridges. Each is loaded into a program that may load others of ours, each
# with its own copy of the core; so a module keeps all of its symbols to itself
# (its own code compiled with hidden visibility, and a version script that
# makes everything local, the statically linked core and its dependencies
# included) and exports only the entry points its loader looks up by name.
#
#   quor_loadable_module(<target> ENTRY_POINTS <name>...)
#
# The names are of C linkage, as every loader here finds them with dlsym.
function(quor_loadable_module target)
  cmake_parse_arguments(PARSE_ARGV 1 _module "" "" "ENTRY_POINTS")
  if(NOT _module_ENTRY_POINTS)
    message(FATAL_ERROR "quor_loadable_module(${target}): no ENTRY_POINTS")
  endif()
  set(_map "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  list(JOIN _module_ENTRY_POINTS ";\n    " _names)
  file(CONFIGURE OUTPUT "${_map}" CONTENT "{\n  global:\n    ${_names};\n  local:\n    *;\n};\n" @ONLY)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${_map}"
    QUOR_ENTRY_POINTS "${_module_ENTRY_POINTS}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${_map}")
  set_property(GLOBAL APPEND PROPERTY QUOR_LOADABLE_MODULES ${target})
endfunction()
