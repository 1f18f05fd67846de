#pragma once

#include "MFnDagNode.h"
#include "MTypes.h"
#include "MVector.h"

class MFnTransform : public MFnDagNode
{
public:
    MFnTransform() = default;
    MFnTransform(MObject const& node, MStatus* status = nullptr);
    MFnTransform(MDagPath const& path, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kTransform; }

    // A new transform node under parent (at the top of the DAG without one),
    // which the function set then works on.
    MObject create(MObject parent = MObject::kNullObj, MStatus* status = nullptr);

    // The local matrix: scale, then rotation (XYZ order, radians), then translation.
    MMatrix transformationMatrix(MStatus* status = nullptr) const;
    MVector getTranslation(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setTranslation(MVector const& vector, MSpace::Space space);
};
