/*
 * Names the kinds of data an attribute can hold and serves as the base of the data function sets,
 * which narrow kData by overriding type().
 */
#pragma once

#include "MFnBase.h"

class MFnData : public MFnBase
{
public:
    enum Type
    {
        /* The later values count up from this one, so kNumeric is 1 and kMesh is 13; inserting an
           entry shifts all those after it. */
        kInvalid = 0,
        kNumeric,
        kPlugin,
        kPluginGeometry,
        kString,
        kMatrix,
        kStringArray,
        kDoubleArray,
        kFloatArray,
        kIntArray,
        kPointArray,
        kVectorArray,
        kComponentList,
        kMesh,
        kLattice,
        kNurbsCurve,
        kNurbsSurface,
        kSphere,
        kDynArrayAttrs,
        kDynSweptGeometry,
        kSubdSurface,
        kNObject,
        kNId,
        kAny,
        kLast
    };

    MFn::Type type() const override { return MFn::kData; }
};
