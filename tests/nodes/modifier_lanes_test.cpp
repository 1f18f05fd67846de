#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <Imath/ImathQuat.h>

#include "modifier_fixture.h"
#include "nodes/zkQuorModifierLanes.h"
#include "nodes/zkQuorNodeSupport.h"

namespace
{

using V3f = Imath::V3f;
using ModifierTest::expectSameBitsButNaNSigns;

bool sameBits(void const* a, void const* b, std::size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

} // namespace

// The strands' turns worked out four at a time give the bits of one at a
// time, over vectors that reach the edges of the lanes' arithmetic (zero, -0,
// too short to square, huge, not finite), frames whose up vector runs along
// the normal, turns past a right angle and onto the opposite direction, and
// counts that do not fill the last set of lanes.
TEST(ModifierLanes, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    float const denormal = std::numeric_limits<float>::denorm_min();
    std::mt19937 random(20261229u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomVector = [&] { return V3f(unit(random), unit(random), unit(random)); };

    struct Pair
    {
        char const* what;
        V3f a;  // the normal, or where a turn starts
        V3f b;  // the up vector, or where the turn ends
    };
    Pair const edges[] = {
        {"zero", V3f(0.0f), V3f(0.0f, 1.0f, 0.0f)},
        {"negative zeros", V3f(-0.0f, 0.0f, -0.0f), V3f(-0.0f, 1.0f, 0.0f)},
        {"too short to square", V3f(denormal, 0.0f, denormal), V3f(0.0f, 1.0f, 0.0f)},
        {"square too small", V3f(1e-20f, -2e-20f, 1e-21f), V3f(0.3f, 1.0f, 0.0f)},
        {"square too big", V3f(1e30f, 1e30f, -1e30f), V3f(0.0f, 1.0f, 0.0f)},
        {"not a number", V3f(nan, 0.0f, 1.0f), V3f(0.0f, 1.0f, 0.0f)},
        {"infinite", V3f(infinity, 0.0f, 0.0f), V3f(0.0f, 1.0f, 0.0f)},
        {"up along the normal", V3f(0.0f, 2.0f, 0.0f), V3f(0.0f, 1.0f, 0.0f)},
        {"up against the normal", V3f(0.0f, 1.0f, 0.0f), V3f(0.0f, -3.0f, 0.0f)},
        {"past a right angle", V3f(1.0f, 0.2f, 0.0f), V3f(-1.0f, 0.3f, 0.1f)},
        {"just past a right angle", V3f(0.0f, 0.0f, 1.0f), V3f(1.0f, 0.0f, -1e-7f)},
        {"onto itself", V3f(0.3f, 0.4f, 0.5f), V3f(0.3f, 0.4f, 0.5f)},
        {"up not finite", V3f(0.0f, 0.0f, 1.0f), V3f(0.0f, infinity, 0.0f)},
    };
    std::vector<Pair> pairs(std::begin(edges), std::end(edges));
    for (int i = 0; i < 40; ++i)
        pairs.push_back({"random", randomVector(), randomVector()});

    // Every pair alone at each lane, then all of them in runs of every
    // length from 1 to 9.
    std::vector<std::vector<Pair>> runs;
    for (Pair const& edge : edges)
        for (int lane = 0; lane < 4; ++lane)
        {
            std::vector<Pair> run(4, pairs.back());
            run[static_cast<std::size_t>(lane)] = edge;
            runs.push_back(run);
        }
    for (std::size_t length = 1; length <= 9; ++length)
        for (std::size_t first = 0; first + length <= pairs.size(); first += length)
            runs.emplace_back(pairs.begin() + static_cast<std::ptrdiff_t>(first),
                              pairs.begin() + static_cast<std::ptrdiff_t>(first + length));

    for (std::vector<Pair> const& run : runs)
    {
        std::size_t const n = run.size();
        std::vector<V3f> a(n), b(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            a[i] = run[i].a;
            b[i] = run[i].b;
        }
        std::vector<V3f> unit(n + 1, V3f(7.0f)), side(n + 1, V3f(7.0f)), forward(n + 1, V3f(7.0f));
        std::vector<ZK::Modifiers::AxisAngle> turns(n + 1);
        turns[n].angle = 7.0f;
        std::vector<Imath::Quatf> shortest(n + 1, Imath::Quatf(7.0f, 7.0f, 7.0f, 7.0f));
        ZK::Modifiers::normalizedMany(a.data(), n, unit.data());
        ZK::Modifiers::framesMany(a.data(), b.data(), n, side.data(), forward.data());
        ZK::Modifiers::turnsMany(a.data(), b.data(), n, turns.data());
        ZK::Modifiers::shortestTurnsMany(a.data(), b.data(), n, shortest.data());
        for (std::size_t i = 0; i < n; ++i)
        {
            std::string const what = std::string(run[i].what) + " at " + std::to_string(i) + " of " + std::to_string(n);
            V3f const expectedUnit = a[i].normalized();
            V3f const expectedSide = a[i].cross(b[i]).normalized();
            V3f const expectedForward = expectedSide.cross(a[i]).normalized();
            Imath::Quatf q;
            q.setRotation(a[i], b[i]);
            ZK::Modifiers::AxisAngle const expectedTurn(q);
            EXPECT_TRUE(sameBits(&unit[i], &expectedUnit, sizeof(V3f))) << what;
            EXPECT_TRUE(sameBits(&side[i], &expectedSide, sizeof(V3f))) << what;
            EXPECT_TRUE(sameBits(&forward[i], &expectedForward, sizeof(V3f))) << what;
            EXPECT_TRUE(sameBits(&turns[i].axis, &expectedTurn.axis, sizeof(V3f))) << what;
            EXPECT_TRUE(sameBits(&turns[i].angle, &expectedTurn.angle, sizeof(float))) << what;
            EXPECT_TRUE(sameBits(&shortest[i], &q, sizeof(q))) << what;
        }
        // Nothing is written past the count.
        EXPECT_EQ(unit[n], V3f(7.0f));
        EXPECT_EQ(side[n], V3f(7.0f));
        EXPECT_EQ(forward[n], V3f(7.0f));
        EXPECT_EQ(turns[n].angle, 7.0f);
        EXPECT_EQ(shortest[n], Imath::Quatf(7.0f, 7.0f, 7.0f, 7.0f));
    }
}

// Vertices turned about a pivot four at a time give the bits of each turned
// alone, with one turn for all or a turn of each, vertices kept in place
// among them, vertices and turns not finite or huge, -0, and counts that do
// not fill the last set of lanes.
TEST(ModifierLanes, VerticesTurnedFourAtATimeGiveTheBitsOfEachTurnedAlone)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    std::mt19937 random(20261230u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomVector = [&] { return V3f(unit(random), unit(random), unit(random)); };
    auto randomTurn = [&] {
        Imath::Quatf q;
        q.setRotation(randomVector(), randomVector());
        return q;
    };
    std::vector<V3f> points;
    for (int i = 0; i < 24; ++i)
        points.push_back(randomVector() * 3.0f);
    points[3] = V3f(-0.0f, 0.0f, -0.0f);
    points[6].y = infinity;
    points[11].x = nan;
    points[15] = V3f(1e30f, -1e30f, 1e30f);
    std::vector<Imath::Quatf> turns;
    std::vector<char> keep;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        turns.push_back(randomTurn());
        keep.push_back(i % 5 == 2);
    }
    turns[9] = Imath::Quatf(nan, 0.0f, 1.0f, 0.0f);
    turns[13] = Imath::Quatf(1e30f, 1e30f, 0.0f, 0.0f);
    keep[6] = 1;  // a vertex not finite kept in place
    struct Case
    {
        char const* what;
        V3f pivot;
        Imath::Quatf one;  // the turn of all
    };
    Case const cases[] = {
        {"a turn", V3f(0.5f, -0.2f, 1.0f), randomTurn()},
        {"about the origin", V3f(0.0f), randomTurn()},
        {"a turn not a number", V3f(0.1f), Imath::Quatf(nan, 0.0f, 0.0f, 1.0f)},
        {"a pivot not finite", V3f(infinity, 0.0f, 0.0f), randomTurn()},
    };
    for (Case const& c : cases)
        for (std::size_t first : {0u, 1u, 3u})
            for (std::size_t end = first; end <= points.size(); end += 3)
            {
                std::string const what = std::string(c.what) + " from " + std::to_string(first) + " to " +
                                         std::to_string(end);
                std::vector<V3f> all = points, each = points, expectedAll = points, expectedEach = points;
                ZK::Modifiers::turnAbout(all.data(), first, end, c.pivot, c.one);
                ZK::Modifiers::turnAbout(each.data(), first, end, c.pivot, turns.data() + first, keep.data() + first);
                for (std::size_t i = first; i < end; ++i)
                {
                    expectedAll[i] = c.pivot + ZK::rotate(c.one, points[i] - c.pivot);
                    if (!keep[i])
                        expectedEach[i] = c.pivot + ZK::rotate(turns[i], points[i] - c.pivot);
                }
                SCOPED_TRACE(what);
                expectSameBitsButNaNSigns(all, expectedAll);
                expectSameBitsButNaNSigns(each, expectedEach);
            }
}
