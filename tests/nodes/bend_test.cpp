#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "modifier_fixture.h"
#include "nodes/zkQuorBend.h"
#include "nodes/zkQuorModifierSupport.h"
#include "seeding_rule.h"

using namespace ModifierTest;

namespace
{

constexpr int kVertices = 9;
constexpr float kLength = 8.0f;

// Straight strands along z (their normal); with up y the target of direction
// 0 is +y and the side axis is -x.
std::shared_ptr<ZK::GeoObject> straightStrands(int count = 2)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(count, 3.0f);
    spec.vertices = kVertices;
    spec.length = kLength;
    return makeStrands("fur", spec);
}

// The direction of the last segment of strand s.
V3f tipDirection(std::vector<V3f> const& P, int s)
{
    std::size_t const last = static_cast<std::size_t>((s + 1) * kVertices - 1);
    return (P[last] - P[last - 1]).normalized();
}

// The node's steps written out one strand and one vertex at a time, in
// strand order, on P (the positions as they come in): each step's turn
// worked out from its strand's frame (up (0, 1, 0)), its direction "dr" and
// its size alone, and the rest of the strand, as the steps before left it,
// turned about the vertex before; the bend "bd" and the strand's randomize
// "rn" are read from the object, steps from vertices whose "strandu" is
// below start are left out.
void bentByHand(std::vector<V3f>& P, std::shared_ptr<ZK::GeoObject> const& object, std::int32_t base, float start)
{
    auto const& counts = values<int>(object, "numVertices");
    auto const& roots = values<int>(object, "rootID");
    auto const& N = values<V3f>(object, "N");
    auto const& lengths = values<float>(object, "length");
    auto const& strandu = values<float>(object, "strandu");
    auto const& directions = values<float>(object, "dr");
    auto const& bends = values<float>(object, "bd");
    auto const& randomizes = values<float>(object, "rn");
    V3f const up(0, 1, 0);
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        SeedingRule::Stream random(base, static_cast<int>(i));
        float const randomize = randomizes[i];
        float const k = static_cast<float>((1.0 - randomize) + randomize * random.next());
        std::size_t const r = static_cast<std::size_t>(roots[i]);
        std::size_t const n = static_cast<std::size_t>(counts[i]);
        if (n < 2 || lengths[i] == 0.0f)
            continue;
        V3f const normal = N[i].normalized();
        V3f const side = normal.cross(up).normalized();
        V3f const forward = side.cross(normal).normalized();
        for (std::size_t j = 1; j < n; ++j)
        {
            std::size_t const v = r + j;
            float const d = directions[v];
            float const bend = bends[v];
            float const L = (P[v] - P[v - 1]).length();
            float const amount = strandu[v] >= start ? std::fabs(bend * k) : 0.0f;
            float const f = L / lengths[i] * amount;
            if (f == 0.0f)
                continue;
            double const theta = static_cast<double>(d) * M_PI;
            float const c = static_cast<float>(std::cos(theta));
            float const sn = static_cast<float>(std::sin(theta));
            V3f const target = (bend < 0.0f ? -1.0f : 1.0f) * (c * forward + sn * side).normalized();
            Imath::Quatf turn;
            turn.setRotation(normal, target);
            Imath::Quatf const step = ZK::Modifiers::AxisAngle(turn).scaled(f);
            V3f const pivot = P[v - 1];
            for (std::size_t m = v; m != r + n; ++m)
                P[m] = pivot + ZK::rotate(step, P[m] - pivot);
        }
    }
}

} // namespace

TEST(BendNode, IdentityAndParameters)
{
    NodeRun<zkQuorBend> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "bend", "Bend", true);
    FloatParameterRow const rows[] = {{"bend", "Bend", 0, -3, 3},
                                      {"bendRandom", "Randomize", 0, 0, 1},
                                      {"bendDirection", "Direction", 0, -1, 1},
                                      {"bendStart", "Start", 0, 0, 1},
                                      {"bendEnd", "End", 1, 0, 1}};
    expectFloatParameters(node, rows);
    EXPECT_EQ(node.getParameterPtr("normal")->getExpr(), "$N");
    EXPECT_EQ(node.getParameterPtr("normal")->label(), "Normal");
    EXPECT_EQ(node.getParameterPtr("up")->asVector(), V3f(0, 1, 0));
    EXPECT_EQ(node.getParameterPtr("up")->label(), "Up Vector");
}

// A bend of b turns the tip by b quarter turns toward the target; every
// segment i has turned by i steps of the same size, so the strand follows a
// circular arc whose points are known.
TEST(BendNode, BendTurnsTheTipByQuarterTurnsAlongAnArc)
{
    struct Case
    {
        char const* bend;
        char const* direction;
        V3f tip;         // direction of the last segment
        V3f bendPlane;   // the axis the strand bends toward
    };
    Case const cases[] = {
        {"1", "0", V3f(0, 1, 0), V3f(0, 1, 0)},
        {"2", "0", V3f(0, 0, -1), V3f(0, 1, 0)},
        {"-1", "0", V3f(0, -1, 0), V3f(0, -1, 0)},
        {"1", "0.5", V3f(-1, 0, 0), V3f(-1, 0, 0)},
        {"1", "1", V3f(0, -1, 0), V3f(0, -1, 0)},
        {"1", "-1", V3f(0, -1, 0), V3f(0, -1, 0)},
    };
    for (Case const& c : cases)
    {
        auto strands = straightStrands();
        NodeRun<zkQuorBend> run;
        run.set("bend", c.bend).set("bendDirection", c.direction);
        ASSERT_TRUE(run.run(strands));
        auto const& P = positions(strands);
        std::string const what = std::string("bend ") + c.bend + " direction " + c.direction;
        expectNear(tipDirection(P, 0), c.tip, 1e-5f, what);

        double const b = std::atof(c.bend);
        double const step = std::fabs(b) * M_PI / 2.0 / (kVertices - 1);
        V3f expected(0.0f);
        for (int i = 1; i < kVertices; ++i)
        {
            float const angle = static_cast<float>(step * i);
            expected += std::sin(angle) * c.bendPlane + V3f(0, 0, std::cos(angle));
            expectNear(P[static_cast<std::size_t>(kVertices + i)] - P[kVertices], expected, 1e-4f,
                       what + " vertex " + std::to_string(i));
        }
        for (int i = 1; i < kVertices; ++i)
            EXPECT_NEAR((P[static_cast<std::size_t>(i)] - P[static_cast<std::size_t>(i - 1)]).length(), 1.0f, 1e-5f);
        EXPECT_EQ(P[0], V3f(0, 0, 0));
    }
}

TEST(BendNode, NothingMovesWithoutAnAmount)
{
    struct Case
    {
        char const* bend;
        char const* start;
        char const* end;
        char const* up;
    };
    Case const cases[] = {
        {"0", "0", "1", "[0, 1, 0]"},
        {"1", "0.8", "0.2", "[0, 1, 0]"},  // start after end
        {"1", "0", "1", "[0, 0, 1]"},      // up along the normal: no target
    };
    for (Case const& c : cases)
    {
        auto strands = straightStrands();
        auto const before = positions(strands);
        NodeRun<zkQuorBend> run;
        run.set("bend", c.bend).set("bendStart", c.start).set("bendEnd", c.end).set("up", c.up);
        ASSERT_TRUE(run.run(strands));
        EXPECT_EQ(positions(strands), before) << c.bend << " " << c.start << " " << c.end << " " << c.up;
    }
}

TEST(BendNode, OnlyVerticesInsideStartAndEndTurnButLaterOnesAreCarried)
{
    auto strands = straightStrands(1);
    NodeRun<zkQuorBend> run;
    run.set("bend", "1").set("bendStart", "0.5");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    // Vertices up to the middle (strandu 0.5 is vertex 4, which turns) stay on z.
    for (int i = 0; i < 4; ++i)
        expectNear(P[static_cast<std::size_t>(i)], V3f(0, 0, static_cast<float>(i)), 1e-6f);
    // Vertices 4 to 8 lie in range: five of the eight steps of a quarter turn.
    float const angle = static_cast<float>(M_PI / 2.0 * 5.0 / 8.0);
    expectNear(tipDirection(P, 0), V3f(0, std::sin(angle), std::cos(angle)), 1e-5f);
}

TEST(BendNode, RandomizeScalesEachStrandByItsOwnDraw)
{
    auto strands = straightStrands(30);
    NodeRun<zkQuorBend> run;
    run.set("bend", "1").set("bendRandom", "1");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    float smallest = 10.0f, largest = -1.0f;
    for (int s = 0; s < 30; ++s)
    {
        float const angle = std::acos(std::min(1.0f, tipDirection(P, s).z));
        EXPECT_LT(angle, static_cast<float>(M_PI / 2.0) + 1e-5f);
        smallest = std::min(smallest, angle);
        largest = std::max(largest, angle);
    }
    EXPECT_LT(smallest, 0.5f);
    EXPECT_GT(largest, 1.0f);

    // Randomize 0 is exactly the plain bend.
    auto plain = straightStrands(30);
    auto zero = straightStrands(30);
    NodeRun<zkQuorBend> a;
    a.set("bend", "1");
    NodeRun<zkQuorBend> b;
    b.set("bend", "1").set("bendRandom", "0");
    a.run(plain);
    b.run(zero);
    EXPECT_EQ(positions(plain), positions(zero));
}

TEST(BendNode, ZeroLengthStrandsGroupsAndShortStrandsStay)
{
    auto strands = straightStrands(3);
    strands->getAttributeAs<float>("length")->writable(0.0f)[0] = 0.0f;
    auto const before = positions(strands);
    auto block = blockWith({strands});
    NodeRun<zkQuorBend> run;
    run.set("bend", "1");
    selectGroup(run, block, "fur", {0, 2});
    ASSERT_TRUE(run.run({block}));
    auto const& P = positions(strands);
    for (int i = 0; i < 2 * kVertices; ++i)
        EXPECT_EQ(P[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << i;
    expectNear(tipDirection(P, 2), V3f(0, 1, 0), 1e-5f);

    StrandSpec single;
    single.roots = rootsAlongX(2);
    single.vertices = 1;
    auto points = makeStrands("dots", single);
    auto const dots = positions(points);
    NodeRun<zkQuorBend> other;
    other.set("bend", "1");
    ASSERT_TRUE(other.run(points));
    EXPECT_EQ(positions(points), dots);
}

TEST(BendNode, SameResultAtAnyThreadCount)
{
    expectSameAtAnyThreadCount<zkQuorBend>(
        [] {
            StrandSpec spec;
            spec.roots = scatteredRoots(9000);
            spec.normal = V3f(0.2f, -0.3f, 1.0f);
            spec.vertices = 7;
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", spec)})};
        },
        [](NodeRun<zkQuorBend>& run) {
            run.set("bend", "1.5").set("bendRandom", "0.8").set("bendDirection", "$strandu * 0.5");
        },
        {"P"});
}

// Directions, bends and frames that repeat, change back, flip their sign or
// differ only in the sign of zero, over equal and unequal segments: each step
// must have the bits of its own turn worked out from its strand's frame, its
// direction and its size alone, as the steps below do.
TEST(BendNode, RepeatedDirectionsAndFramesGiveTheBitsOfEachStepOnItsOwn)
{
    struct Strand
    {
        V3f normal;
        float directions[4];  // of vertices 1 .. 4
        float bends[4];
        float stretch;        // moves the inner vertices along the strand
        float randomize;
    };
    V3f const a(0.2f, 0.1f, 1.0f), b(-0.4f, 0.3f, 0.8f);
    Strand const table[] = {
        {a, {0, 0, 0, 0}, {1, 1, 1, 1}, 0.0f, 0.4f},
        {a, {0, 0.25f, 0.25f, 0}, {1, 1, -1, -1}, 0.0f, 0.4f},   // the frame of the strand before
        {a, {0, -0.0f, 0, 0}, {0, -0.0f, 1, 1}, 0.0f, 0.4f},
        {b, {0.5f, 0.5f, -1, 1}, {2, 2, 2, 2}, 0.0f, 0.0f},
        {a, {1, 0, 0, 0}, {2, 1, 1, 1}, 0.0f, 0.0f},             // the step before, in another frame
        {V3f(0, 1, 0), {0, 0, 0, 0}, {1, 1, 1, 1}, 0.0f, 0.4f},  // along up: no frame
        {b, {0.1f, 0.1f, 0.1f, 0.1f}, {-1.5f, -1.5f, -1.5f, -1.5f}, 0.3f, 0.4f},  // unequal segments
    };
    int const count = static_cast<int>(std::size(table));
    StrandSpec spec;
    spec.roots = rootsAlongX(count, 3.0f);
    spec.vertices = 5;
    auto strands = makeStrands("fur", spec);
    using namespace ZK::AttributeTypes;
    auto& N = strands->getAttributeAs<V3f>("N")->writable(0.0f);
    auto& P0 = strands->getAttributeAs<V3f>("P")->writable(0.0f);
    auto& directions = strands->addAttribute<float>("dr", Vertex, 5 * count, Static)->writable(0.0f);
    auto& bends = strands->addAttribute<float>("bd", Vertex, 5 * count, Static)->writable(0.0f);
    auto& randomizes = strands->addAttribute<float>("rn", Uniform, count, Static)->writable(0.0f);
    for (int s = 0; s < count; ++s)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        N[i] = table[i].normal;
        randomizes[i] = table[i].randomize;
        for (int k = 1; k < 5; ++k)
        {
            std::size_t const v = 5 * i + static_cast<std::size_t>(k);
            directions[v] = table[i].directions[k - 1];
            bends[v] = table[i].bends[k - 1];
            if (k < 4)
                P0[v].z += table[i].stretch * static_cast<float>(k % 2 ? 1 : -1);
        }
    }
    std::vector<V3f> expected = positions(strands);

    NodeRun<zkQuorBend> run;
    run.set("bend", "$bd").set("bendDirection", "$dr").set("bendRandom", "$rn");
    {
        // All strands in one range: what one strand leaves is there for the next.
        zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(100);
        ASSERT_TRUE(run.run(strands));
    }

    bentByHand(expected, strands, SeedingRule::baseSeed(1976, run.node->id()), 0.0f);
    auto const& P = positions(strands);
    EXPECT_NE(P[4], V3f(0, 0, 4));
    expectSameBits(P, expected);
}

// Strands bent four side by side give the bits of each bent alone: vertex
// counts that change from strand to strand (so that lanes are left over),
// strands that share vertices with the one before (each must see what the
// one before left), vertices not finite, segments and strands of no length,
// segments too short to square, negative and zero bends and steps left out
// by the start.
TEST(BendNode, StrandsBentSideBySideGiveTheBitsOfEachBentAlone)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    int const counts[] = {5, 5, 5, 5, 5, 5, 3, 3, 2, 5, 1, 5, 5, 5, 4, 4, 4, 4, 4, 5, 5, 5, 0, 5, 5, 5, 5, 5};
    int const strands = static_cast<int>(std::size(counts));
    StrandSpec spec;
    spec.roots = rootsAlongX(strands, 3.0f);
    spec.vertices = 5;
    auto object = makeStrands("fur", spec);
    using namespace ZK::AttributeTypes;
    auto& numVertices = object->getAttributeAs<int>("numVertices")->writable(0.0f);
    auto& rootID = object->getAttributeAs<int>("rootID")->writable(0.0f);
    auto& N = object->getAttributeAs<V3f>("N")->writable(0.0f);
    auto& P = object->getAttributeAs<V3f>("P")->writable(0.0f);
    std::size_t const vertices = P.size();
    auto& directions = object->addAttribute<float>("dr", Vertex, vertices, Static)->writable(0.0f);
    auto& bends = object->addAttribute<float>("bd", Vertex, vertices, Static)->writable(0.0f);
    auto& randomizes = object->addAttribute<float>("rn", Uniform, strands, Static)->writable(0.0f);
    for (int s = 0; s < strands; ++s)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        numVertices[i] = counts[i];
        N[i] = V3f(0.1f * static_cast<float>(s % 5), -0.2f + 0.05f * static_cast<float>(s % 3), 1.0f);
        randomizes[i] = s % 2 ? 0.5f : 0.0f;
        for (std::size_t k = 0; k < 5; ++k)
        {
            std::size_t const v = 5 * i + k;
            directions[v] = 0.1f * static_cast<float>((s + static_cast<int>(k)) % 4);
            bends[v] = s % 7 == 3 ? -1.5f : (s % 9 == 4 && k == 2 ? 0.0f : 1.2f);
            P[v] += V3f(0.05f * static_cast<float>(k * k), 0.02f * static_cast<float>(s), 0.0f);
        }
    }
    // Strands 13 and 20 start on their predecessors' last vertices.
    rootID[13] = rootID[12] + 4;
    rootID[20] = rootID[19] + 3;
    P[5 * 3 + 2].y = infinity;      // a vertex not finite, in a full set of lanes
    P[5 * 17 + 3].x = nan;          // and one not a number
    P[5 * 24 + 2] = P[5 * 24 + 1];  // a segment of no length
    for (std::size_t k = 0; k < 5; ++k)  // segments too short to square, near the origin
        P[5 * 26 + k] = V3f(1e-22f, 0.0f, 2e-22f) * static_cast<float>(k);
    object->getAttributeAs<float>("length")->writable(0.0f)[25] = 0.0f;  // a strand of no length
    std::vector<V3f> expected = P;
    std::shared_ptr<ZK::GeoObject> const alone = object->deepCopy();

    NodeRun<zkQuorBend> run;
    run.set("bend", "$bd").set("bendDirection", "$dr").set("bendRandom", "$rn").set("bendStart", "0.3");
    {
        zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(100);
        ASSERT_TRUE(run.run(object));
    }
    {
        // A range per strand, in order: each strand bent on its own.
        zkQuorNodeEvaluation::ScopedEngineGrain const eachAlone(1);
        ASSERT_TRUE(run.runWithThreads(1, {blockWith({alone})}));
    }
    auto const& bent = positions(object);
    EXPECT_NE(bent[4], V3f(0, 0, 4));
    expectSameBits(bent, positions(alone));
    // The steps by hand give the same bits.
    bentByHand(expected, object, SeedingRule::baseSeed(1976, run.node->id()), 0.3f);
    expectSameBitsButNaNSigns(bent, expected);
}
