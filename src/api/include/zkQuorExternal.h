// The public interface of libzkQuorExternal: load a geometry cache file as a
// graph, execute it at a list of sample times and read the resulting objects
// and their time-sampled attributes. Link with -lzkQuorExternal, or in CMake:
//   find_package(zkQuorExternal REQUIRED)
//   target_link_libraries(app PRIVATE zkQuorExternal::zkQuorExternal)
#pragma once

#include "Quor/V1/Geometry.h"
#include "Quor/V1/Graph.h"
#include "Quor/V1/Types.h"
