// Dynamics fields: the force a field node exerts on points.
#pragma once

#include "MDoubleArray.h"
#include "MFnDependencyNode.h"
#include "MVectorArray.h"

class MFnField : public MFnDependencyNode
{
public:
    MFnField() = default;
    // Fails on a node that is not a field.
    MFnField(MObject const& node, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kField; }

    double magnitude(MStatus* status = nullptr) const;
    // The field's force at each point, given the points' velocities and
    // masses; force is resized to the point count and overwritten. Safe to
    // call from several threads.
    MStatus getForceAtPoint(MVectorArray const& points, MVectorArray const& velocities, MDoubleArray const& masses,
                            MVectorArray& force, double deltaTime = 1.0 / 24.0);
};
