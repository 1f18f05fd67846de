#pragma once

#include "geometry/zkCurve.h"

#include <Imath/ImathVec.h>

#include <cstddef>
#include <vector>

namespace ZK
{

// A prepared curve of points read at many parameters at once, with the very
// bits its getValue gives: a table of its segments (start, width, and for a
// cubic segment its Hermite terms in double precision), read eight
// parameters at a time in 512-bit registers where the processor has them.
// A curve with a CV that is not finite, or a segment that is neither held
// nor cubic, gets no table (empty), and its callers read the curve.
class CurveValues
{
public:
    void build(Curve<Imath::V3f> const& curve);
    void clear() { m_table.clear(); }
    bool empty() const { return m_table.empty(); }

    // values[i] = curve.getValue(t[i]) of the curve the table was built
    // from; the table must not be empty.
    void values(float const* t, std::size_t count, Imath::V3f* values) const;

    // The table: its CV count n and array width w (n - 1 segments rounded up
    // to a multiple of 8, at least 16), then arrays of w doubles (for each
    // segment its start parameter, width d, d * d * d, 3 * d and 1 where it
    // is cubic, 0 where it holds its start value; then for x, y and z the
    // start value y0, y1 - y0, the sum of the end slopes and the start slope
    // times d), then the n CV parameters, followed by infinities up to the
    // 17 CVs the wide read takes.
    std::vector<double> const& table() const { return m_table; }

private:
    std::vector<double> m_table;
};

} // namespace ZK
