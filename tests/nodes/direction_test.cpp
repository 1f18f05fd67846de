#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "modifier_fixture.h"
#include "nodes/zkQuorDirection.h"
#include "nodes/zkQuorModifierSupport.h"
#include "seeding_rule.h"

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

// The node's turns written out one vertex at a time on P (the positions as
// they come in), with up (0, 1, 0), random 0.5, inclination 0.6, the roll
// "rl" and the weight "wt" read from the object.
void turnedByHand(std::vector<V3f>& P, std::shared_ptr<ZK::GeoObject> const& object, std::int32_t base)
{
    auto const& counts = values<int>(object, "numVertices");
    auto const& roots = values<int>(object, "rootID");
    auto const& N = values<V3f>(object, "N");
    auto const& rolls = values<float>(object, "rl");
    auto const& weights = values<float>(object, "wt");
    V3f const up(0, 1, 0);
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        SeedingRule::Stream random(base, static_cast<int>(i));
        float const k = static_cast<float>(0.5 + 0.5 * random.next());
        float const roll = rolls[i] * k;
        float const inclination = 0.6f * k;
        V3f const normal = N[i];
        V3f side = normal.cross(up).normalized();
        V3f forward = side.cross(normal).normalized();
        if (roll < 0.0f)
            side = -side;
        Imath::Quatf toSide, toForward;
        toSide.setRotation(normal, side);
        toForward.setRotation(normal, forward);
        ZK::Modifiers::AxisAngle const rollTurn(toSide), inclinationTurn(toForward);
        std::size_t const r = static_cast<std::size_t>(roots[i]);
        V3f const root = P[r];
        for (std::size_t v = r + 1; v < r + static_cast<std::size_t>(counts[i]); ++v)
        {
            float const w = weights[v];
            if (w == 0.0f)
                continue;
            Imath::Quatf const q =
                rollTurn.scaled(std::fabs(roll) * w) * inclinationTurn.scaled(std::fabs(inclination) * w);
            P[v] = root + ZK::rotate(q, P[v] - root);
        }
    }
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

// Weights and frames that repeat, change back, differ in their last bit or
// only in the sign of zero: each vertex must get the bits of its own turn
// worked out from its strand's frame and its weight alone, as the steps below
// do.
TEST(DirectionNode, RepeatedWeightsAndFramesGiveTheBitsOfEachVertexOnItsOwn)
{
    float const next = std::nextafter(0.5f, 1.0f);
    struct Strand
    {
        V3f normal;
        float roll;
        float weights[4];  // of vertices 1 .. 4
    };
    V3f const a(0.2f, 0.1f, 1.0f), b(-0.4f, 0.3f, 0.8f);
    Strand const table[] = {
        {a, 0.3f, {0.5f, 0.5f, 0.5f, 0.5f}},
        {a, 0.3f, {0.5f, 0.25f, 0.5f, 0.5f}},   // the frame of the strand before
        {a, -0.3f, {0.0f, -0.0f, 0.7f, 0.7f}},  // the same normal, rolled back
        {b, 0.3f, {0.5f, next, next, 40.0f}},
        {a, 0.3f, {-0.3f, 0.3f, -0.3f, 0.3f}},  // back to the first frame
        {V3f(0, 1, 0), 0.3f, {1.0f, 1.0f, 1.0f, 1.0f}},  // along up: no frame
        {b, 0.0f, {2.0f, 2.0f, -0.0f, 2.0f}},
    };
    int const count = static_cast<int>(std::size(table));
    StrandSpec spec;
    spec.roots = rootsAlongX(count, 3.0f);
    auto strands = makeStrands("fur", spec);
    using namespace ZK::AttributeTypes;
    auto& N = strands->getAttributeAs<V3f>("N")->writable(0.0f);
    auto& rolls = strands->addAttribute<float>("rl", Uniform, count, Static)->writable(0.0f);
    auto& weights = strands->addAttribute<float>("wt", Vertex, 5 * count, Static)->writable(0.0f);
    for (int s = 0; s < count; ++s)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        N[i] = table[i].normal;
        rolls[i] = table[i].roll;
        for (int k = 1; k < 5; ++k)
            weights[5 * i + static_cast<std::size_t>(k)] = table[i].weights[k - 1];
    }
    std::vector<V3f> expected = positions(strands);

    NodeRun<zkQuorDirection> run;
    turnedByHand(expected, strands, SeedingRule::baseSeed(1976, run.node->id()));
    run.set("roll", "$rl").set("inclination", "0.6").set("random", "0.5").set("weight", "$wt");
    {
        // All strands in one range: what one strand leaves is there for the next.
        zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(100);
        ASSERT_TRUE(run.run(strands));
    }
    auto const& P = positions(strands);
    EXPECT_NE(P[1], V3f(0, 0, 1));
    expectSameBits(P, expected);
}

// Vertices turned four at a time give the bits of each turned on its own:
// strands of 1 to 9 vertices (so that lanes are left over), weights of zero
// and -0 among others, frames too short to normalise, vertices not finite,
// and more strands than fill a set of lanes.
TEST(DirectionNode, VerticesTurnedFourAtATimeGiveTheBitsOfEachTurnedAlone)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    int const counts[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 9, 9, 5, 9};
    int const strands = static_cast<int>(std::size(counts));
    StrandSpec spec;
    spec.roots = rootsAlongX(strands, 3.0f);
    spec.vertices = 9;
    auto object = makeStrands("fur", spec);
    using namespace ZK::AttributeTypes;
    auto& numVertices = object->getAttributeAs<int>("numVertices")->writable(0.0f);
    auto& N = object->getAttributeAs<V3f>("N")->writable(0.0f);
    auto& P = object->getAttributeAs<V3f>("P")->writable(0.0f);
    auto& rolls = object->addAttribute<float>("rl", Uniform, strands, Static)->writable(0.0f);
    auto& weights = object->addAttribute<float>("wt", Vertex, P.size(), Static)->writable(0.0f);
    for (int s = 0; s < strands; ++s)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        numVertices[i] = counts[i];
        N[i] = V3f(0.1f * static_cast<float>(s % 4), 0.2f - 0.1f * static_cast<float>(s % 3), 1.0f);
        rolls[i] = s % 3 ? 0.3f : -0.4f;
        for (std::size_t k = 0; k < 9; ++k)
        {
            std::size_t const v = 9 * i + k;
            weights[v] = k % 4 == 3 ? (s % 2 ? -0.0f : 0.0f) : 0.2f * static_cast<float>(k % 5) + 0.1f;
            P[v] += V3f(0.03f * static_cast<float>(k * k), 0.0f, 0.0f);
        }
    }
    N[10] = V3f(1e-30f, 0.0f, 1e-30f);  // a frame too short to normalise directly
    N[11] = V3f(1e30f, 0.0f, -1e30f);   // one whose square is too big
    P[9 * 1 + 2].y = infinity;          // vertices not finite
    P[9 * 4 + 3].x = nan;
    std::vector<V3f> expected = P;

    NodeRun<zkQuorDirection> run;
    run.set("roll", "$rl").set("inclination", "0.6").set("random", "0.5").set("weight", "$wt");
    {
        zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(100);
        ASSERT_TRUE(run.run(object));
    }
    turnedByHand(expected, object, SeedingRule::baseSeed(1976, run.node->id()));
    auto const& turned = positions(object);
    EXPECT_NE(turned[1], expected[0] + V3f(0, 0, 0.5f));
    expectSameBitsButNaNSigns(turned, expected);
}
