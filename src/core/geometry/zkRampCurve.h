#pragma once

#include <Imath/ImathVec.h>
#include <KSeExpr/Curve.h>

#include <memory>

namespace ZK
{

template <typename T> class Attribute;

// A ramp is a Vec3 attribute whose elements are control points (x position,
// y value, z unused), read at the attribute's own time. The curve's points
// are monotone splines. An empty ramp pointer gives a curve without points.
KSeExpr::Curve<double> rampToCurve(std::shared_ptr<Attribute<Imath::V3f>> const& ramp);
// The same with every value multiplied by the first element of scale (1 when
// scale is empty or has no elements).
KSeExpr::Curve<double> rampToCurveWithScalar(std::shared_ptr<Attribute<Imath::V3f>> const& ramp,
                                             std::shared_ptr<Attribute<float>> const& scale);

} // namespace ZK
