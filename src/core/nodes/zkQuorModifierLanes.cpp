// The strand modifiers' turns, four strands or vertices at a time.
#include "nodes/zkQuorModifierLanes.h"

#include <algorithm>
#include <cmath>

#include "nodes/zkQuorNodeSupport.h"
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

// Four vectors from a[i], the ones past count repeating the last.
V4 fourAt(V3f const* a, std::size_t i, std::size_t count)
{
    if (i + kLanes <= count)
        return loadFour(a + i);
    V3f padded[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l)
        padded[l] = a[std::min(i + l, count - 1)];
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

// The turns of turnAbout: each vertex's lane by turnOf(i), kept in place
// where keeps(i); a vertex whose lane is not finite is turned on its own (the
// sign of a not-a-number follows the order of the operands).
template <typename TurnOf, typename Keeps>
void turnVertices(V3f* P, std::size_t first, std::size_t end, V3f const& pivot, TurnOf&& turnOf, Keeps&& keeps)
{
    auto const one = [&](std::size_t i) {
        if (!keeps(i))
            P[i] = pivot + ZK::rotate(turnOf(i), P[i] - pivot);
    };
    V4 const about{F4{} + pivot.x, F4{} + pivot.y, F4{} + pivot.z};
    std::size_t i = first;
    for (; i + kLanes <= end; i += kLanes)
    {
        Q4 q;
        I4 stays;
        for (int l = 0; l < kLanes; ++l)
        {
            std::size_t const at = i + static_cast<std::size_t>(l);
            Quatf const& turn = turnOf(at);
            q.r[l] = turn.r;
            q.v.x[l] = turn.v.x;
            q.v.y[l] = turn.v.y;
            q.v.z[l] = turn.v.z;
            stays[l] = keeps(at) ? -1 : 0;
        }
        V4 const x = loadFour(P + i);
        V4 const turned = about + rotate(q, x - about);
        I4 const alone = notFinite(turned) & ~stays;
        storeFour({select(stays, x.x, turned.x), select(stays, x.y, turned.y), select(stays, x.z, turned.z)}, P + i);
        if (alone[0] | alone[1] | alone[2] | alone[3])
            for (int l = 0; l < kLanes; ++l)
                if (alone[l])
                {
                    std::size_t const at = i + static_cast<std::size_t>(l);
                    P[at] = V3f(x.x[l], x.y[l], x.z[l]);
                    one(at);
                }
    }
    for (; i < end; ++i)
        one(i);
}

} // namespace

void turnAbout(V3f* P, std::size_t first, std::size_t end, V3f const& pivot, Quatf const& turn)
{
    turnVertices(
        P, first, end, pivot, [&](std::size_t) -> Quatf const& { return turn; }, [](std::size_t) { return false; });
}

void turnAbout(V3f* P, std::size_t first, std::size_t end, V3f const& pivot, Quatf const* turns, char const* keep)
{
    turnVertices(
        P, first, end, pivot, [&](std::size_t i) -> Quatf const& { return turns[i - first]; },
        [&](std::size_t i) { return keep[i - first] != 0; });
}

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

void shortestTurnsMany(V3f const* from, V3f const* to, std::size_t count, Quatf* out)
{
    for (std::size_t i = 0; i < count; i += kLanes)
    {
        I4 alone{};
        V4 const f0 = normalized(fourAt(from, i, count), alone);
        V4 const t0 = normalized(fourAt(to, i, count), alone);
        Q4 const q = halfwayTurn(f0, t0, alone);
        alone |= notFinite(q.v) | notFinite({q.r, q.r, q.r});
        V3f axes[kLanes];
        storeFour(q.v, axes);
        for (int l = 0; l < kLanes && i + static_cast<std::size_t>(l) < count; ++l)
            out[i + static_cast<std::size_t>(l)] = Quatf(q.r[l], axes[l]);
        eachAlone(alone, i, count, [&](std::size_t j) { out[j].setRotation(from[j], to[j]); });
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
