// NURBS curve shapes. The stand-in keeps linear curves: a polyline through
// the control points, with one parameter unit per span.
#pragma once

#include "MFnDagNode.h"
#include "MPoint.h"
#include "MPointArray.h"
#include "MTypes.h"

class MFnNurbsCurve : public MFnDagNode
{
public:
    enum Form
    {
        kInvalid = 0,
        kOpen,
        kClosed,
        kPeriodic,
        kLast
    };

    MFnNurbsCurve() = default;
    MFnNurbsCurve(MObject const& object, MStatus* status = nullptr);
    MFnNurbsCurve(MDagPath const& path, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kNurbsCurve; }

    // A new curve shape through the points under a new transform (or the
    // given one); only degree 1 is kept.
    MObject createWithEditPoints(MPointArray const& points, unsigned int degree, Form form, bool create2D,
                                 bool createRational, bool uniformParam, MObject parentOrOwner = MObject::kNullObj,
                                 MStatus* status = nullptr);

    int numCVs(MStatus* status = nullptr) const;
    // The arc length in world space when the function set has a path.
    double length(double tolerance = 1.0e-3, MStatus* status = nullptr) const;
    MStatus getKnotDomain(double& start, double& end) const;
    MStatus getPointAtParam(double param, MPoint& point, MSpace::Space space = MSpace::kObject) const;
    // The parameter at that arc length from the start (world space with a path).
    double findParamFromLength(double length, MStatus* status = nullptr) const;
};
