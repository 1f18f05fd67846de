// The strand modifiers' per-strand turns, four strands at a time.
#include "nodes/zkQuorModifierLanes.h"

#include <algorithm>
#include <cmath>

#include "nodes/zkQuorVectorLanes.h"

namespace ZK
{
namespace Modifiers
{

namespace
{

using Imath::Quatf;
using Imath::V3f;
using namespace ZK::VectorLanes;

// Four vectors from a[i], the ones past count zero.
V4 fourAt(V3f const* a, std::size_t i, std::size_t count)
{
    if (i + kLanes <= count)
        return loadFour(a + i);
    V3f padded[kLanes] = {};
    std::copy(a + i, a + count, padded);
    return loadFour(padded);
}

// Stores the four lanes of x to out[i], the ones past count left out.
void storeAt(V4 const& x, V3f* out, std::size_t i, std::size_t count)
{
    if (i + kLanes <= count)
    {
        storeFour(x, out + i);
        return;
    }
    V3f padded[kLanes];
    storeFour(x, padded);
    std::copy(padded, padded + (count - i), out + i);
}

// Calls one(j) for each element j of the four from i that is marked in
// alone.
template <typename One>
void eachAlone(I4 alone, std::size_t i, std::size_t count, One&& one)
{
    for (int l = 0; l < kLanes && i + static_cast<std::size_t>(l) < count; ++l)
        if (alone[l])
            one(i + static_cast<std::size_t>(l));
}

// The shortest turn from f0 onto t0, both unit, as setRotation makes it
// when their angle is at most a right angle (the other lanes are marked in
// alone).
Q4 halfwayTurn(V4 const& f0, V4 const& t0, I4& alone)
{
    alone |= ~(dot(f0, t0) >= F4{});
    V4 const h0 = normalized(f0 + t0, alone);
    return {dot(f0, h0), cross(f0, h0)};
}

} // namespace

void normalizedMany(V3f const* a, std::size_t count, V3f* out)
{
    for (std::size_t i = 0; i < count; i += kLanes)
    {
        V4 const x = fourAt(a, i, count);
        I4 alone = notFinite(x);
        V4 const n = normalized(x, alone);
        alone |= notFinite(n);
        storeAt(n, out, i, count);
        eachAlone(alone, i, count, [&](std::size_t j) { out[j] = a[j].normalized(); });
    }
}

void framesMany(V3f const* normal, V3f const* up, std::size_t count, V3f* side, V3f* forward)
{
    for (std::size_t i = 0; i < count; i += kLanes)
    {
        V4 const n = fourAt(normal, i, count);
        I4 alone{};
        V4 const s = normalized(cross(n, fourAt(up, i, count)), alone);
        V4 const f = normalized(cross(s, n), alone);
        alone |= notFinite(s) | notFinite(f);
        storeAt(s, side, i, count);
        storeAt(f, forward, i, count);
        eachAlone(alone, i, count, [&](std::size_t j) {
            side[j] = normal[j].cross(up[j]).normalized();
            forward[j] = side[j].cross(normal[j]).normalized();
        });
    }
}

void turnsMany(V3f const* from, V3f const* to, std::size_t count, AxisAngle* out)
{
    for (std::size_t i = 0; i < count; i += kLanes)
    {
        I4 alone{};
        V4 const f0 = normalized(fourAt(from, i, count), alone);
        V4 const t0 = normalized(fourAt(to, i, count), alone);
        Q4 const q = halfwayTurn(f0, t0, alone);
        // AxisAngle's axis and the length of the vector part.
        V4 const axis = normalized(q.v, alone);
        F4 const sine = length(q.v, alone);
        alone |= notFinite(axis) | notFinite({q.r, sine, sine});
        V3f axes[kLanes];
        storeFour(axis, axes);
        for (int l = 0; l < kLanes && i + static_cast<std::size_t>(l) < count; ++l)
        {
            AxisAngle& turn = out[i + static_cast<std::size_t>(l)];
            turn.axis = axes[l];
            turn.angle = 2.0f * std::atan2(sine[l], q.r[l]);
        }
        eachAlone(alone, i, count, [&](std::size_t j) {
            Quatf q1;
            q1.setRotation(from[j], to[j]);
            out[j] = AxisAngle(q1);
        });
    }
}

} // namespace Modifiers
} // namespace ZK
