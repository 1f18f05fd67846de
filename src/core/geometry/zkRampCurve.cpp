/*
 * Ramp control points are turned into a curve ready for evaluation, with both public functions
 * going through one builder that differs only in the factor applied to y.
 */
#include "geometry/zkRampCurve.h"

#include "geometry/zkAttribute.h"

namespace ZK
{

namespace
{

KSeExpr::Curve<double> buildCurve(std::shared_ptr<Attribute<Imath::V3f>> const& ramp, float factor)
{
    KSeExpr::Curve<double> curve;
    if (ramp)
        for (Imath::V3f const& point : ramp->readable(ramp->time()))
            curve.addPoint(static_cast<double>(point.x), static_cast<double>(factor * point.y),
                           KSeExpr::Curve<double>::kMonotoneSpline);
    // Preparation must follow the last addPoint, and it runs for a null ramp too.
    curve.preparePoints();
    return curve;
}

} // namespace

KSeExpr::Curve<double> rampToCurve(std::shared_ptr<Attribute<Imath::V3f>> const& ramp)
{
    return buildCurve(ramp, 1.0f);
}

KSeExpr::Curve<double> rampToCurveWithScalar(std::shared_ptr<Attribute<Imath::V3f>> const& ramp,
                                             std::shared_ptr<Attribute<float>> const& scale)
{
    float factor = 1.0f;
    if (scale)
    {
        auto const& values = scale->readable(scale->time());
        // Scale values {2, 5} turn the point (0.5, 0.25) into (0.5, 0.5); the 5 is ignored.
        if (!values.empty())
            factor = values[0];
    }
    return buildCurve(ramp, factor);
}

} // namespace ZK
