# Every system dependency of the project, found once here. All come from
# Debian's packages (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(TBB REQUIRED)
find_package(Imath REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem program_options)
find_package(HDF5 REQUIRED COMPONENTS C CXX)
find_package(pugixml REQUIRED)
find_package(KSeExpr REQUIRED)
# OpenImageIO's CMake package on Debian 12 references tools and Python
# modules that its -dev package does not install, so find it by hand.
find_path(OIIO_INCLUDE_DIR OpenImageIO/texture.h REQUIRED)
find_library(OIIO_LIBRARY OpenImageIO REQUIRED)
find_library(OIIO_UTIL_LIBRARY OpenImageIO_Util REQUIRED)
add_library(quor_oiio INTERFACE)
target_include_directories(quor_oiio SYSTEM INTERFACE ${OIIO_INCLUDE_DIR})
target_link_libraries(quor_oiio INTERFACE ${OIIO_LIBRARY} ${OIIO_UTIL_LIBRARY})
find_package(RapidJSON QUIET)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# nanoflann and PEGTL are header-only; Debian ships them without a usable
# CMake package in every case, so look for their headers directly.
find_path(NANOFLANN_INCLUDE_DIR nanoflann.hpp REQUIRED)
find_path(PEGTL_INCLUDE_DIR tao/pegtl.hpp REQUIRED)

# OpenSubdiv's Far library (stencil tables).
find_library(OSD_CPU_LIBRARY osdCPU REQUIRED)
find_path(OSD_INCLUDE_DIR opensubdiv/far/topologyRefiner.h REQUIRED)

if(QUOR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUOR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(QUOR_BUILD_EDITOR)
  find_package(Qt6 COMPONENTS Core Widgets Core5Compat)
  if(NOT Qt6_FOUND)
    message(STATUS "Qt 6 not found: the graph editor is left out")
    set(QUOR_BUILD_EDITOR OFF)
  endif()
endif()
