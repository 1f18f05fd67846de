#pragma once

// Small helpers the brush operations share; not part of the interface.
#include "strands/zkQuorStrand.h"

#include <Imath/ImathVec.h>

#include <cmath>
#include <cstddef>

namespace ZK
{
namespace BrushDetail
{

using Vec3f = Imath::V3f;

inline bool finite(float v)
{
    return std::isfinite(v);
}

inline bool finite(Vec3f const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool finite(Imath::M33f const& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

// Whether the strand can be edited at all: every vertex and its placement
// finite. A strand holding a non-finite value is left as it is.
inline bool editable(zkQuorStrand const& strand)
{
    for (Vec3f const& p : strand.positions)
        if (!finite(p))
            return false;
    return finite(strand.placementRotation) && finite(strand.inversePlacement) &&
           finite(strand.placementTranslation);
}

// The length tables must hold one entry per vertex; tables left behind by a
// change of the vertex count are rebuilt from the positions.
inline void ensureLengthTables(zkQuorStrand& strand)
{
    std::size_t const n = strand.positions.size();
    if (strand.segmentLengths.size() != n || strand.arcLengths.size() != n || !finite(strand.length))
        strand.recomputeLength();
}

// Writes raw vertex i: the raw root follows vertex 0 and the curve goes stale.
inline void setRawPosition(zkQuorStrand& strand, std::size_t i, Vec3f const& p)
{
    strand.positions[i] = p;
    if (i == 0)
        strand.root = p;
    strand.curvePrepared = false;
}

// A world vector in the strand's raw frame (no translation).
inline Vec3f toRawVector(zkQuorStrand const& strand, Vec3f const& v)
{
    return v * strand.inversePlacement;
}

// A world point in the strand's raw frame: the inverse of its placement.
inline Vec3f toRawPoint(zkQuorStrand const& strand, Vec3f const& w)
{
    Vec3f const p0 = strand.positions.empty() ? strand.root : strand.positions[0];
    return p0 + (w - strand.placementTranslation - p0) * strand.inversePlacement;
}

// Arc fraction of vertex i: 0 on a strand of no length, where it is undefined.
inline float arcFraction(zkQuorStrand const& strand, std::size_t i)
{
    return strand.length > 0.0f ? strand.arcLengths[i] / strand.length : 0.0f;
}

} // namespace BrushDetail
} // namespace ZK
