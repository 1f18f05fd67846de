// The Vodiz node: feathers ranked and pushed apart through the feather
// system, inside a node evaluation.
#include <gtest/gtest.h>

#include "feathers/feather_fixtures.h"
#include "modifier_fixture.h"
#include "nodes/zkQuorPlume.h"

using namespace ModifierTest;

namespace
{

// Two flat feathers that cross: "a" in the plane z = 0, "b" tilted through it.
std::vector<std::shared_ptr<ZK::GeoObject>> crossingFeathers()
{
    int const k = 8;
    auto a = feathertest::makeFeather("a", feathertest::templateRows(k), feathertest::templateRows(k));
    // The tilt runs from z = -0.2 at y = 0 to z = 0.2 at y = 1, and meets the plane of "a" at y =
    // 0.5. Only the first set of rows is tilted; the second stays flat, as for "a".
    std::vector<V3f> tilted = feathertest::templateRows(k);
    for (V3f& p : tilted)
        p.z = -0.2f + 0.4f * p.y;
    auto b = feathertest::makeFeather("b", tilted, feathertest::templateRows(k));
    return {a, b};
}

} // namespace

TEST(PlumeNode, IdentityAndParameters)
{
    NodeRun<zkQuorPlume> run;
    auto const& node = *run.node;
    EXPECT_EQ("plume", node.nodeTypeName());
    EXPECT_EQ("Vodiz", node.niceName());
    // Each starts at a value other than the expected one, so the checks below fail if requires()
    // leaves one unwritten.
    int minimum = 0, maximum = 0;
    bool newStream = true;
    node.requires(minimum, maximum, newStream);
    EXPECT_EQ(1, minimum);
    EXPECT_EQ(2, maximum);
    EXPECT_FALSE(newStream);
    EXPECT_TRUE(node.accepts(ZK::GeometryType::Feather));
    EXPECT_FALSE(node.accepts(ZK::GeometryType::Fibres));
    for (char const* key : {"iterations", "searchRadius", "distanceOffset", "falloff", "falloffPower",
                            "relaxIterations", "rankBy", "rankValue", "collisionOffset"})
        EXPECT_TRUE(node.getParameterPtr(key)) << key;
    EXPECT_TRUE(zkQuorTypeRegistry::global()->getFactory("plume"));
}

TEST(PlumeNode, ResolvesCrossingFeathersAndPassesOtherObjectsOn)
{
    auto feathers = crossingFeathers();
    // Copied before the run because the node moves vertices in the very objects it is given; the
    // same pointers are read again afterwards.
    std::vector<V3f> const a0 = positions(feathers[0]);
    std::vector<V3f> const b0 = positions(feathers[1]);
    StrandSpec spec;
    spec.roots = rootsAlongX(2);
    auto fur = makeStrands("fur", spec);
    std::vector<V3f> const fur0 = positions(fur);

    NodeRun<zkQuorPlume> run;
    // Rank by the root's z: "a" (z = 0) above "b" (z = -0.2).
    run.set("rankBy", "2");
    run.set("iterations", "40").set("distanceOffset", "0.05").set("falloff", "0.6").set("searchRadius", "0.3");
    auto const result = run.run({blockWith({feathers[0], feathers[1], fur})});
    ASSERT_TRUE(result) << run.node->errorText();
    EXPECT_NE(a0, positions(feathers[0]));
    EXPECT_NE(b0, positions(feathers[1]));
    EXPECT_EQ(fur0, positions(fur));
    // Compared exactly: this vertex may not drift at all, although the feather as a whole has to
    // move.
    EXPECT_EQ(a0[8], positions(feathers[0])[8]) << "the rachis root stays";
}

TEST(PlumeNode, NoIterationsLeavesFeathersAsTheyAre)
{
    // The rule on iterations has an upper bound of 1000 but no lower one, so -1 is accepted and
    // must act like 0 rather than fail the node.
    for (char const* iterations : {"0", "-1"})
    {
        // Built anew for each value, so that no change from the first pass can reach the second.
        auto feathers = crossingFeathers();
        std::vector<V3f> const a0 = positions(feathers[0]);
        NodeRun<zkQuorPlume> run;
        run.set("iterations", iterations);
        auto const result = run.run({blockWith({feathers[0], feathers[1]})});
        ASSERT_TRUE(result);
        EXPECT_EQ(a0, positions(feathers[0])) << iterations;
    }
}

TEST(PlumeNode, CollisionMeshAndDegenerateFeathers)
{
    auto feather = feathertest::makeFeather("f", feathertest::templateRows(12), feathertest::templateRows(12));
    // All four points coincide at the origin, which leaves no length or direction to work from.
    // The node must still succeed and keep the good feather beside it finite.
    auto broken = feathertest::makeFeather("broken", std::vector<V3f>(4, V3f(0.0f)), std::vector<V3f>(4, V3f(0.0f)));
    NodeRun<zkQuorPlume> run;
    run.set("iterations", "40").set("falloff", "0.3").set("collisionOffset", "0.05").set("relaxIterations", "1");
    auto const result =
        run.run({blockWith({feather, broken}), blockWith({feathertest::sphereMesh(V3f(0, 0.6f, 0), 0.2f)})});
    ASSERT_TRUE(result) << run.node->errorText();
    for (V3f const& p : positions(feather))
    {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // The sphere's radius is 0.2, so the bound lets a vertex sit up to 0.01 inside the
        // surface. The extra 0.05 of collisionOffset is not demanded here.
        EXPECT_GT((p - V3f(0, 0.6f, 0)).length(), 0.19f);
    }
}

TEST(PlumeNode, SameResultAtAnyThreadCount)
{
    // The input is passed as a function that builds it, since a run changes the feathers it
    // receives and a second run on them would start from moved vertices.
    expectSameAtAnyThreadCount<zkQuorPlume>(
        [] {
            std::vector<std::shared_ptr<ZK::GeoObject>> feathers;
            // The x offset repeats every five feathers while z keeps rising by 0.02: f0 and f5
            // share x = 0 but lie at z = 0 and z = 0.1. The feathers are thus crowded together,
            // yet no two have the same z offset.
            for (int i = 0; i < 20; ++i)
                feathers.push_back(feathertest::makeFeather(
                    "f" + std::to_string(i),
                    feathertest::placedRows(6, 0.3f * float(i), V3f(0.05f * float(i % 5), 0.0f, 0.02f * float(i))),
                    feathertest::templateRows(6)));
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith(feathers)};
        },
        [](NodeRun<zkQuorPlume>& run) { run.set("rankBy", "2"); }, {"P"});
}
