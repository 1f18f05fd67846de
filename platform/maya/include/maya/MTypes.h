// Basic types of the host interface.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef MAYA_API_VERSION
#define MAYA_API_VERSION 20240000
#endif

// Identifies an installed message callback.
typedef std::uintptr_t MCallbackId;
typedef double double3[3];

// Exported plug-in entry points.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Coordinate spaces of geometry queries.
class MSpace
{
public:
    enum Space
    {
        kInvalid = 0,
        kTransform = 1,
        kPreTransform = 2,
        kPostTransform = 3,
        kWorld = 4,
        kObject = kPreTransform
    };
};

class MObject;
class MPxNode;
class MPxData;
class MPxCommand;
class MStatus;
class MSyntax;

typedef void* (*MCreatorFunction)();
typedef MStatus (*MInitializeFunction)();
typedef MSyntax (*MCreateSyntaxFunction)();
