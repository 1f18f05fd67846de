/*
 * Overwrites A in place, block by block: a block function writes the vertices it can and answers a
 * mask of the rest, which pullBlocks hands to pullVertex. A vertex left in the mask must still
 * hold its reference shape, since pullVertex reads A again. The only shared state is wideEnabled,
 * which picks the block width.
 */
#include "nodes/zkQuorClumpingPull.h"

#include <atomic>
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
    // This cross product is (0, t.z, -t.y), so it vanishes when t lies along x; normalized() then
    // answers zero and the fallback below runs.
    V3f e0 = (t % V3f(1.0f, 0.0f, 0.0f)).normalized();
    if (e0 != V3f(0.0f))
        return e0;
    V3f axis(1.0f, 0.0f, 0.0f);
    float smallest = std::fabs(t.x);
    // A tie goes to y: t = (2, 0, 0) picks y, z is not strictly smaller, and the result is (0, 0,
    // 1).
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
    // The offset gets the twist alone while the axis gets the rotation first and then the twist,
    // so the rotation turns the flattening direction relative to the offset.
    V3f const e = ZK::rotate(qt, ZK::rotate(qr, flatAxis(t)));
    float const f = opposing ? std::fabs(twisted.normalized().dot(e)) : 0.0f;

    float const phi = v.flatness[j];
    // Only the part along e shrinks: twisted (2, 1, 0), e (1, 0, 0) and phi 0.5 give (1, 1, 0).
    V3f offset = (twisted - e * twisted.dot(e)) * phi + twisted * (1.0f - phi);

    float const u = v.u[j];
    float const m = v.opposingAttraction[j] * f + (1.0f - f) * v.attraction[j];
    float const kappa = (v.attractionTip[j] * u + (1.0f - u) * v.attractionBase[j]) * m;
    // Zero, negative and NaN amounts leave the offset as it is.
    if (kappa > 0.0f)
        offset *= 1.0f - kappa;

    float const omega = v.weight[j];
    v.A[j] = (p + offset) * omega + v.A[j] * (1.0f - omega);
}

} // namespace

namespace
{
#include "nodes/zkQuorClumpingPullBlock.inl"
} // namespace

namespace
{

// Each block in the lanes, then the vertices it leaves one at a time.
template <typename Block>
void pullBlocks(Vertices const& vertices, bool opposing, std::size_t lanes, Block&& block)
{
    // Clearing the lowest set bit each turn visits just the leftovers: mask 0b0101 at first = 8
    // pulls vertices 8 and 10.
    for (std::size_t first = 0; first < vertices.count; first += lanes)
        for (int mask = block(first); mask != 0; mask &= mask - 1)
            pullVertex(vertices, first + static_cast<std::size_t>(__builtin_ctz(mask)), opposing);
}

std::atomic<bool> wideEnabled{wideLanes()};

} // namespace

void pullOneByOne(Vertices const& vertices, bool opposing)
{
    for (std::size_t j = 0; j < vertices.count; ++j)
        pullVertex(vertices, j, opposing);
}

void pull(Vertices const& vertices, bool opposing)
{
    // Read once per call, so one call never mixes widths.
    if (wideEnabled.load(std::memory_order_relaxed))
        pullBlocks(vertices, opposing, kWideLanes,
                   [&](std::size_t first) { return pullSixteen(vertices, first, opposing); });
    else
        pullBlocks(vertices, opposing, kLanes,
                   [&](std::size_t first) { return pullBlock<kLanes>(vertices, first, opposing); });
}

bool setWide(bool enabled)
{
    bool const was = wideEnabled.load(std::memory_order_relaxed);
    // Combined with wideLanes() so that a request cannot turn on registers the processor lacks.
    wideEnabled.store(enabled && wideLanes(), std::memory_order_relaxed);
    return was;
}

} // namespace ClumpingPull
} // namespace ZK
