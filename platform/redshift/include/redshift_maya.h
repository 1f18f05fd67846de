// The stand-in of the renderer's host integration as a shape-node extension
// sees it: the record of one instance of a served node and the C-linkage
// entry points the integration looks up in an extension library.
#pragma once

#include <cstddef>
#include <cstdint>

#include <maya/MDagPath.h>
#include <maya/MObjectArray.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>
#include <maya/MUintArray.h>

#include "redshift.h"

// One instance of a served shape node: its path, and values of the
// integration's own that an extension hands on to the instance's meshes.
struct RSMayaShapeInstance
{
    MDagPath dagPath;
    std::uint64_t hostValue1 = 0;
    std::uint64_t reserved1 = 0;
    std::uint64_t hostValue2 = 0;
    std::uint64_t reserved2 = 0;
    int hostInteger = 0;
    int reserved3 = 0;
};

extern "C" {
// Adds the served node types (names and type numbers).
typedef void (*RSMayaRegisterFunction)(MStringArray& typeNames, MUintArray& typeNumbers);
// Before any export; the last argument is the scene meshes are added to.
typedef void (*RSMayaCreateFunction)(void* options, void* camera, void* session, void* reserved, RSScene* scene);
// Once per motion step with every instance; notFirst is 0 on a frame's first step.
typedef void (*RSMayaEvalFunction)(RSMayaShapeInstance const* instances, std::size_t count, MTime const& time,
                                   int notFirst);
// Per instance and motion step; step counts from 0.
typedef void (*RSMayaExportNodeFunction)(RSMayaShapeInstance const& instance, MTime const& time, int step,
                                         int steps);
// Adds the shading group of each instance that has one.
typedef void (*RSMayaQueryMaterialsFunction)(RSMayaShapeInstance const* instances, std::size_t count,
                                             MObjectArray& shadingGroups);
// Drops everything the extension keeps.
typedef void (*RSMayaPurgeAllFunction)();
}
