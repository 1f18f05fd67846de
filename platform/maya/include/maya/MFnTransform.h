#pragma once

#include "MFnDagNode.h"
#include "MVector.h"

class MFnTransform : public MFnDagNode
{
public:
    MFnTransform() = default;
    MFnTransform(MObject const& node, MStatus* status = nullptr);
    MFnTransform(MDagPath const& path, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kTransform; }

    // The local matrix: scale, then rotation (XYZ order, radians), then translation.
    MMatrix transformationMatrix(MStatus* status = nullptr) const;
    MVector getTranslation(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setTranslation(MVector const& vector, MSpace::Space space);
};
