#include "nodes/zkQuorScraggleOffsets.h"

#include <Imath/ImathQuat.h>

#include "nodes/zkQuorNodeSupport.h"
#include "nodes/zkQuorVectorLanes.h"

// The four-at-a-time path promises the bits of one at a time: every product
// and sum is rounded on its own.
#pragma GCC optimize("fp-contract=off")

namespace ZK
{
namespace ScraggleOffsets
{
namespace
{

using V3f = Imath::V3f;
using namespace ZK::VectorLanes;

void offsetOf(V3f const& d, V3f const& direction, V3f const& nu, V3f& offset)
{
    float const segment = d.length();
    if (!(segment > 0.0f))
        return;
    V3f const along = d / segment;
    Imath::Quatf turn;
    turn.setRotation(direction, along);
    V3f const R = ZK::rotate(turn, nu);
    offset = R - R.dot(along) * along;
}

void offsetBlock(V3f const* segments, V3f const* directions, V3f const* noises, std::size_t count, std::size_t first,
                 V3f* offsets)
{
    std::size_t at[kLanes];
    int lanes = 0;
    for (int l = 0; l < kLanes; ++l)
    {
        std::size_t const j = first + static_cast<std::size_t>(l);
        lanes += j < count ? 1 : 0;
        at[l] = j < count ? j : count - 1;
    }
    bool const whole = lanes == kLanes;
    auto const lanesOf = [&](V3f const* values) { return whole ? loadFour(values + first) : load(values, at); };
    F4 const zero{};
    I4 alone{};

    V4 const d = lanesOf(segments);
    F4 const segment = length(d, alone);
    V4 const along = d / segment;
    // The shortest arc of Imath's setRotation where it turns by no more
    // than a right angle.
    V4 const f0 = normalized(lanesOf(directions), alone);
    V4 const t0 = normalized(along, alone);
    alone |= ~(dot(f0, t0) >= zero);
    V4 const h0 = normalized(f0 + t0, alone);
    Q4 const turn{dot(f0, h0), cross(f0, h0)};
    V4 const R = rotate(turn, lanesOf(noises));
    V4 const offset = R - dot(R, along) * along;
    alone |= notFinite(offset);
    if (whole && !(alone[0] | alone[1] | alone[2] | alone[3]))
    {
        storeFour(offset, offsets + first);
        return;
    }
    for (int l = 0; l < lanes; ++l)
    {
        std::size_t const j = at[l];
        if (alone[l] != 0)
            offsetOf(segments[j], directions[j], noises[j], offsets[j]);
        else
            offsets[j] = V3f(offset.x[l], offset.y[l], offset.z[l]);
    }
}

} // namespace

void offsetsOneByOne(V3f const* segments, V3f const* directions, V3f const* noises, std::size_t count, V3f* offsets)
{
    for (std::size_t j = 0; j < count; ++j)
        offsetOf(segments[j], directions[j], noises[j], offsets[j]);
}

void offsets(V3f const* segments, V3f const* directions, V3f const* noises, std::size_t count, V3f* offsets)
{
    for (std::size_t first = 0; first < count; first += kLanes)
        offsetBlock(segments, directions, noises, count, first, offsets);
}

} // namespace ScraggleOffsets
} // namespace ZK
