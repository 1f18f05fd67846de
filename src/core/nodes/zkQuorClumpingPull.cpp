#include "nodes/zkQuorClumpingPull.h"

#include <cmath>

#include <Imath/ImathQuat.h>

#include "nodes/zkQuorNodeSupport.h"
#include "nodes/zkQuorVectorLanes.h"

// The four-at-a-time path promises the bits of one at a time: every product
// and sum is rounded on its own.
#pragma GCC optimize("fp-contract=off")

namespace ZK
{
namespace ClumpingPull
{
namespace
{

using V3f = Imath::V3f;
using Quatf = Imath::Quatf;
using namespace ZK::VectorLanes;

// The axis the flattening plane starts from: perpendicular to t, preferring x.
V3f flatAxis(V3f const& t)
{
    V3f e0 = (t % V3f(1.0f, 0.0f, 0.0f)).normalized();
    if (e0 != V3f(0.0f))
        return e0;
    V3f axis(1.0f, 0.0f, 0.0f);
    float smallest = std::fabs(t.x);
    if (std::fabs(t.y) <= smallest)
    {
        axis = V3f(0.0f, 1.0f, 0.0f);
        smallest = std::fabs(t.y);
    }
    if (smallest > std::fabs(t.z))
        axis = V3f(0.0f, 0.0f, 1.0f);
    return (t % axis).normalized();
}

void pullVertex(Vertices const& v, std::size_t j, bool opposing)
{
    V3f const& p = v.points[j];
    V3f const& t = v.tangents[j];
    V3f const tHat = t.normalized();
    V3f const delta = v.A[j] - p;
    Quatf const qr(v.cosAlpha[j], tHat * v.sinAlpha[j]);
    Quatf const qt(v.cosBeta[j], tHat * v.sinBeta[j]);

    V3f const twisted = ZK::rotate(qt, delta);
    V3f const e = ZK::rotate(qt, ZK::rotate(qr, flatAxis(t)));
    float const f = opposing ? std::fabs(twisted.normalized().dot(e)) : 0.0f;

    float const phi = v.flatness[j];
    V3f offset = (twisted - e * twisted.dot(e)) * phi + twisted * (1.0f - phi);

    float const u = v.u[j];
    float const m = v.opposingAttraction[j] * f + (1.0f - f) * v.attraction[j];
    float const kappa = (v.attractionTip[j] * u + (1.0f - u) * v.attractionBase[j]) * m;
    if (kappa > 0.0f)
        offset *= 1.0f - kappa;

    float const omega = v.weight[j];
    v.A[j] = (p + offset) * omega + v.A[j] * (1.0f - omega);
}

// --- Four vertices a block, each lane the operations of pullVertex in its
// order.

void pullBlock(Vertices const& v, std::size_t first, bool opposing)
{
    std::size_t at[kLanes];
    int lanes = 0;
    for (int l = 0; l < kLanes; ++l)
    {
        std::size_t const j = first + static_cast<std::size_t>(l);
        lanes += j < v.count ? 1 : 0;
        at[l] = j < v.count ? j : v.count - 1;
    }
    bool const whole = lanes == kLanes;
    auto const lanesOf = [&](auto const* values) { return whole ? loadFour(values + first) : load(values, at); };
    F4 const zero{};
    F4 const one = zero + 1.0f;
    I4 alone{};

    V4 const p = lanesOf(v.points);
    V4 const t = lanesOf(v.tangents);
    V4 const A = lanesOf(v.A);
    V4 const tHat = normalized(t, alone);
    V4 const delta = A - p;
    Q4 const qr{lanesOf(v.cosAlpha), tHat * lanesOf(v.sinAlpha)};
    Q4 const qt{lanesOf(v.cosBeta), tHat * lanesOf(v.sinBeta)};

    V4 const twisted = rotate(qt, delta);
    // The flat axis t x (1, 0, 0); where it is zero its square was tiny,
    // and the lane goes alone.
    V4 const e0 = normalized(cross(t, V4{one, zero, zero}), alone);
    V4 const e = rotate(qt, rotate(qr, e0));
    F4 f = zero;
    if (opposing)
        f = F4(I4(dot(normalized(twisted, alone), e)) & 0x7fffffff);

    F4 const phi = lanesOf(v.flatness);
    V4 offset = (twisted - e * dot(twisted, e)) * phi + twisted * (one - phi);

    F4 const u = lanesOf(v.u);
    F4 const m = lanesOf(v.opposingAttraction) * f + (one - f) * lanesOf(v.attraction);
    F4 const kappa = (lanesOf(v.attractionTip) * u + (one - u) * lanesOf(v.attractionBase)) * m;
    I4 const shrinks = kappa > zero;
    F4 const keep = one - kappa;
    offset = {select(shrinks, offset.x * keep, offset.x), select(shrinks, offset.y * keep, offset.y),
              select(shrinks, offset.z * keep, offset.z)};

    F4 const omega = lanesOf(v.weight);
    V4 const pulled = (p + offset) * omega + A * (one - omega);
    alone |= notFinite(pulled);
    if (whole && !(alone[0] | alone[1] | alone[2] | alone[3]))
    {
        storeFour(pulled, v.A + first);
        return;
    }
    for (int l = 0; l < lanes; ++l)
    {
        std::size_t const j = at[l];
        if (alone[l] != 0)
            pullVertex(v, j, opposing);
        else
            v.A[j] = V3f(pulled.x[l], pulled.y[l], pulled.z[l]);
    }
}

} // namespace

void pullOneByOne(Vertices const& vertices, bool opposing)
{
    for (std::size_t j = 0; j < vertices.count; ++j)
        pullVertex(vertices, j, opposing);
}

void pull(Vertices const& vertices, bool opposing)
{
    for (std::size_t first = 0; first < vertices.count; first += kLanes)
        pullBlock(vertices, first, opposing);
}

} // namespace ClumpingPull
} // namespace ZK
