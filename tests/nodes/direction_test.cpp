#include <gtest/gtest.h>

#include <cmath>

#include "modifier_fixture.h"
#include "nodes/zkQuorDirection.h"

using namespace ModifierTest;

namespace
{

// Straight strands along z (their normal); with up y, forward is +y and the
// side axis (normal x up) is -x.
std::shared_ptr<ZK::GeoObject> straightStrands(int count = 2)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(count, 3.0f);
    return makeStrands("fur", spec);
}

V3f offsetFromRoot(std::vector<V3f> const& P, int s, int k)
{
    return P[static_cast<std::size_t>(5 * s + k)] - P[static_cast<std::size_t>(5 * s)];
}

} // namespace

TEST(DirectionNode, IdentityAndParameters)
{
    NodeRun<zkQuorDirection> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "direction", "Direction", true);
    FloatParameterRow const rows[] = {{"weight", "Weight", 1, 0, 1},
                                      {"random", "Random", 0, 0, 1},
                                      {"roll", "Roll", 0, -1, 1},
                                      {"inclination", "Inclination", 0, -1, 1}};
    expectFloatParameters(node, rows);
    EXPECT_EQ(node.getParameterPtr("normal")->getExpr(), "$N");
    EXPECT_EQ(node.getParameterPtr("up")->asVector(), V3f(0, 1, 0));
}

TEST(DirectionNode, InclinationAndRollTiltTheStrandRigidly)
{
    struct Case
    {
        char const* roll;
        char const* inclination;
        char const* weight;
        V3f tip;  // unit direction of the strand afterwards
    };
    float const h = std::sqrt(0.5f);
    Case const cases[] = {
        {"0", "1", "1", V3f(0, 1, 0)},     // a quarter turn toward up
        {"0", "-1", "1", V3f(0, -1, 0)},   // away from up
        {"1", "0", "1", V3f(-1, 0, 0)},    // toward normal x up
        {"-1", "0", "1", V3f(1, 0, 0)},
        {"0", "0.5", "1", V3f(0, h, h)},   // half of a quarter turn
        {"1", "0", "2", V3f(0, 0, -1)},    // weight 2 doubles the angle
        {"0", "0", "1", V3f(0, 0, 1)},
        {"0", "1", "0", V3f(0, 0, 1)},     // weight 0: nothing moves
    };
    for (Case const& c : cases)
    {
        auto strands = straightStrands();
        NodeRun<zkQuorDirection> run;
        run.set("roll", c.roll).set("inclination", c.inclination).set("weight", c.weight);
        ASSERT_TRUE(run.run(strands));
        auto const& P = positions(strands);
        std::string const what = std::string("roll ") + c.roll + " inclination " + c.inclination + " w " + c.weight;
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ(P[static_cast<std::size_t>(5 * s)], V3f(3.0f * static_cast<float>(s), 0, 0));
            for (int k = 1; k < 5; ++k)
                expectNear(offsetFromRoot(P, s, k), c.tip * static_cast<float>(k), 1e-5f,
                           what + " vertex " + std::to_string(k));
        }
    }
}

TEST(DirectionNode, InclinationTurnsFirstThenRoll)
{
    auto strands = straightStrands(1);
    NodeRun<zkQuorDirection> run;
    run.set("roll", "1").set("inclination", "1");
    ASSERT_TRUE(run.run(strands));
    // z turns to y by the inclination; the roll, about the y axis fixed by the
    // frame, leaves y where it is.
    expectNear(offsetFromRoot(positions(strands), 0, 4), V3f(0, 4, 0), 1e-5f);
}

TEST(DirectionNode, VaryingWeightKeepsDistancesFromTheRoot)
{
    auto strands = straightStrands(1);
    NodeRun<zkQuorDirection> run;
    run.set("inclination", "1").set("weight", "$strandu");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    for (int k = 1; k < 5; ++k)
    {
        V3f const d = offsetFromRoot(P, 0, k);
        EXPECT_NEAR(d.length(), static_cast<float>(k), 1e-5f);
        float const angle = static_cast<float>(M_PI / 2.0) * static_cast<float>(k) / 4.0f;
        expectNear(d / static_cast<float>(k), V3f(0, std::sin(angle), std::cos(angle)), 1e-5f);
    }
}

TEST(DirectionNode, RandomScalesBothAnglesPerStrand)
{
    auto strands = straightStrands(30);
    NodeRun<zkQuorDirection> run;
    run.set("inclination", "1").set("random", "1");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    float smallest = 10.0f, largest = -1.0f;
    for (int s = 0; s < 30; ++s)
    {
        V3f const d = offsetFromRoot(P, s, 4).normalized();
        EXPECT_NEAR(d.x, 0.0f, 1e-6f);
        float const angle = std::atan2(d.y, d.z);
        EXPECT_GE(angle, -1e-6f);
        EXPECT_LT(angle, static_cast<float>(M_PI / 2.0));
        smallest = std::min(smallest, angle);
        largest = std::max(largest, angle);
    }
    EXPECT_LT(smallest, 0.5f);
    EXPECT_GT(largest, 1.0f);
}

TEST(DirectionNode, UpAlongTheNormalAndOutsideTheGroupStay)
{
    auto strands = straightStrands(3);
    auto const before = positions(strands);
    NodeRun<zkQuorDirection> run;
    run.set("inclination", "1").set("roll", "1").set("up", "[0, 0, 1]");
    ASSERT_TRUE(run.run(strands));
    EXPECT_EQ(positions(strands), before);

    auto block = blockWith({strands});
    NodeRun<zkQuorDirection> grouped;
    grouped.set("inclination", "1");
    selectGroup(grouped, block, "fur", {1});
    ASSERT_TRUE(grouped.run({block}));
    auto const& P = positions(strands);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(P[static_cast<std::size_t>(k)], before[static_cast<std::size_t>(k)]);
        EXPECT_EQ(P[static_cast<std::size_t>(10 + k)], before[static_cast<std::size_t>(10 + k)]);
    }
    expectNear(offsetFromRoot(P, 1, 4), V3f(0, 4, 0), 1e-5f);
}

TEST(DirectionNode, SameResultAtAnyThreadCount)
{
    expectSameAtAnyThreadCount<zkQuorDirection>(
        [] {
            StrandSpec spec;
            spec.roots = scatteredRoots(9000);
            spec.normal = V3f(0.5f, 0.1f, 1.0f);
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", spec)})};
        },
        [](NodeRun<zkQuorDirection>& run) {
            run.set("roll", "0.4").set("inclination", "-0.7").set("random", "0.9").set("weight", "$strandu");
        },
        {"P"});
}
