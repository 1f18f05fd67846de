#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "nodes/zkQuorCombSteps.h"

namespace
{

using V3f = Imath::V3f;
using ZK::CombSteps::Combing;

// A segment as the comb reads it: its vector D, its length and the sum of
// the groom directions.
struct Segment
{
    V3f D;
    float L;
    V3f V;
};

} // namespace

// The combed steps four segments at a time give the bits of one at a time,
// for every segment of positive length, over sums and segments that reach
// the edges of the lanes' arithmetic: sums too short to normalise directly,
// of no length, huge or not finite, blends that cancel the segment, and
// segment counts that do not fill the last set of lanes.
TEST(CombSteps, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    float const denormal = std::numeric_limits<float>::denorm_min();
    std::mt19937 random(20261229u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomVector = [&] { return V3f(unit(random), unit(random), unit(random)); };

    V3f const up(0.0f, 0.3f, 0.0f);
    Segment const edges[] = {
        {up, 0.3f, V3f(0.0f)},                             // a sum of no length
        {up, 0.3f, V3f(-0.0f, 0.0f, -0.0f)},               // of negative zeros
        {up, 0.3f, V3f(denormal, 0.0f, denormal)},         // too short to square
        {up, 0.3f, V3f(1e-20f, -2e-20f, 1e-21f)},          // its square too small
        {up, 0.3f, V3f(1e30f, 1e30f, -1e30f)},             // its square too big
        {up, 0.3f, V3f(nan, 0.0f, 1.0f)},                  // not a number
        {up, 0.3f, V3f(infinity, 0.0f, 0.0f)},             // infinite
        {V3f(0.0f, -0.3f, 0.0f), 0.3f, V3f(0.0f, 1.0f, 0.0f)}, // a blend against the segment
        {V3f(1e-20f, 0.0f, 0.0f), 1e-20f, V3f(0.0f, 0.0f, 1e-20f)}, // a tiny segment
        {V3f(nan), nan, V3f(1.0f, 0.0f, 0.0f)},            // a segment not a number
        {up, 0.0f, V3f(1.0f, 0.0f, 0.0f)},                 // of no length: no step
    };

    struct Blend
    {
        float x;
        float phi; // the spread's angle, 0: no turn
    };
    Blend const blends[] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.3f}, {1.0f, -2.9f}, {1.5f, 0.4f}, {0.0f, 0.7f}};

    for (Blend const& blend : blends)
    {
        V3f const N = V3f(0.2f, 1.0f, 0.1f).normalized();
        Combing const c{blend.x, blend.phi != 0.0f,
                        Imath::Quatf(std::cos(0.5f * blend.phi), N * std::sin(0.5f * blend.phi))};
        // Every edge case at every lane of runs of 1 to 13 segments.
        for (std::size_t count = 1; count <= 13; ++count)
            for (Segment const& edge : edges)
                for (std::size_t at = 0; at < count; ++at)
                {
                    std::vector<Segment> segments;
                    for (std::size_t j = 0; j < count; ++j)
                    {
                        V3f const D = randomVector();
                        segments.push_back({D, D.length(), randomVector()});
                    }
                    segments[at] = edge;
                    std::size_t const padded = (count + 3) / 4 * 4;
                    std::vector<float> d[3], v[3], o[3], L(padded, 0.0f);
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        d[axis].assign(padded, 0.0f);
                        v[axis].assign(padded, 0.0f);
                        o[axis].assign(padded, 0.0f);
                    }
                    for (std::size_t j = 0; j < count; ++j)
                    {
                        L[j] = segments[j].L;
                        for (int axis = 0; axis < 3; ++axis)
                        {
                            d[axis][j] = segments[j].D[axis];
                            v[axis][j] = segments[j].V[axis];
                        }
                    }
                    float const* const D[3] = {d[0].data(), d[1].data(), d[2].data()};
                    float const* const V[3] = {v[0].data(), v[1].data(), v[2].data()};
                    float* const out[3] = {o[0].data(), o[1].data(), o[2].data()};
                    ZK::CombSteps::steps(D, L.data(), V, padded, c, out);
                    for (std::size_t j = 0; j < count; ++j)
                    {
                        if (!(segments[j].L > 0.0f))
                            continue;
                        V3f const one = ZK::CombSteps::step(segments[j].D, segments[j].L, segments[j].V, c);
                        V3f const many(o[0][j], o[1][j], o[2][j]);
                        EXPECT_EQ(std::memcmp(&one, &many, sizeof one), 0)
                            << "x " << blend.x << ", turn " << blend.phi << ", " << count << " segments, edge at "
                            << at << ", segment " << j << ": " << many << " against " << one;
                    }
                }
    }
}

// The shortest turn from normalised directions gives the bits of Imath's
// turn from the directions as they are, on each of its paths: up to a right
// angle, beyond it in two steps, and exactly opposite directions (a half
// turn about an axis across the first, chosen by its smallest component);
// and for directions not normalised, of no length, tiny, huge or not finite.
TEST(CombSteps, ShortestTurnGivesTheBitsOfImathsTurn)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const denormal = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        char const* what;
        V3f from, to;
    };
    std::vector<Case> cases = {
        {"the same direction", V3f(0.2f, 1.0f, 0.1f), V3f(0.4f, 2.0f, 0.2f)},
        {"a right angle", V3f(1.0f, 0.0f, 0.0f), V3f(0.0f, 3.0f, 0.0f)},
        {"an obtuse angle", V3f(1.0f, 0.2f, 0.0f), V3f(-1.0f, 0.5f, 0.3f)},
        {"nearly opposite", V3f(0.0f, 1.0f, 0.0f), V3f(1e-4f, -1.0f, 0.0f)},
        {"opposite, x smallest", V3f(0.1f, 0.6f, 0.8f), V3f(-0.1f, -0.6f, -0.8f)},
        {"opposite, y smallest", V3f(0.6f, 0.1f, 0.8f), V3f(-0.6f, -0.1f, -0.8f)},
        {"opposite, z smallest", V3f(0.6f, 0.8f, 0.1f), V3f(-0.6f, -0.8f, -0.1f)},
        {"opposite along an axis", V3f(0.0f, 0.0f, 2.0f), V3f(0.0f, 0.0f, -5.0f)},
        {"from no length", V3f(0.0f), V3f(0.0f, 1.0f, 0.0f)},
        {"to no length", V3f(0.0f, 1.0f, 0.0f), V3f(-0.0f, 0.0f, -0.0f)},
        {"tiny", V3f(denormal, 0.0f, 0.0f), V3f(0.0f, 1e-30f, 1e-30f)},
        {"huge", V3f(1e30f, -1e30f, 0.0f), V3f(0.0f, 1e30f, 3e30f)},
        {"not a number", V3f(nan, 0.0f, 1.0f), V3f(0.0f, 1.0f, 0.0f)},
    };
    std::mt19937 random(20261230u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
        cases.push_back({"random", V3f(unit(random), unit(random), unit(random)),
                         V3f(unit(random), unit(random), unit(random))});
    for (Case const& c : cases)
    {
        Imath::Quatf imath;
        imath.setRotation(c.from, c.to);
        Imath::Quatf const turn = ZK::CombSteps::shortestTurn(c.from.normalized(), c.to.normalized());
        EXPECT_EQ(std::memcmp(&imath, &turn, sizeof turn), 0)
            << c.what << ": " << c.from << " to " << c.to << ": " << turn << " against " << imath;
    }
}

// The frames of many groom strands for one fibre, four at a time, give the
// bits of each shortest turn made into a matrix on its own: directions up
// to a right angle and beyond it, opposite, of no length, -0, tiny, huge and
// not finite, at counts that do not fill the last set of lanes.
TEST(CombSteps, FramesManyAtOnceGiveTheBitsOfOneAtATime)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    float const denormal = std::numeric_limits<float>::denorm_min();
    std::vector<V3f> from = {
        V3f(0.0f, 1.0f, 0.0f),        V3f(0.6f, 0.8f, 0.0f),    V3f(1.0f, 0.0f, 0.0f),   V3f(0.0f, -1.0f, 0.0f),
        V3f(-0.6f, -0.8f, 0.0f),      V3f(0.0f),                V3f(-0.0f, 0.0f, -0.0f), V3f(denormal, 0.0f, 0.0f),
        V3f(0.0f, 1e-30f, 1e-30f),    V3f(1e30f, -1e30f, 0.0f), V3f(nan, 0.0f, 1.0f),    V3f(0.0f, infinity, 0.0f),
        V3f(0.0f, -0.6f, -0.8f),      V3f(0.28f, 0.96f, 0.0f),
    };
    std::mt19937 random(20261229u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 40; ++i)
        from.push_back(V3f(unit(random), unit(random), unit(random)).normalized());
    std::vector<V3f> const to = {V3f(0.0f, 1.0f, 0.0f), V3f(0.0f, 0.6f, 0.8f), V3f(0.0f),
                                 V3f(0.36f, 0.48f, 0.8f), V3f(nan, 1.0f, 0.0f)};
    for (V3f const& t : to)
        for (std::size_t count : {1u, 3u, 4u, 5u, 9u, 54u})
            for (std::size_t start = 0; start + count <= from.size(); start += count)
            {
                std::vector<Imath::M33f> frames(count + 1, Imath::M33f(7.0f));
                ZK::CombSteps::frames(from.data() + start, t, count, frames.data());
                for (std::size_t i = 0; i < count; ++i)
                {
                    Imath::M33f const one = ZK::CombSteps::shortestTurn(from[start + i], t).toMatrix33();
                    EXPECT_EQ(std::memcmp(&frames[i], &one, sizeof one), 0)
                        << from[start + i] << " to " << t << ": " << frames[i] << " against " << one;
                }
                EXPECT_EQ(frames[count], Imath::M33f(7.0f)) << "past the last frame";
            }
}
