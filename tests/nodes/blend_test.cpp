/*
 * Checks a node that moves the strands of its first input toward those of its second. The fixture
 * builds both from the same roots, and a run writes its result into the source object itself, so
 * the fixture keeps a copy of the starting positions. The tests compare the moved source with a
 * straight-line mix of that copy and the target. They cover random amounts, groups, the pairing of
 * objects, inputs that do not fit and thread counts.
 */
#include <gtest/gtest.h>

#include "modifier_fixture.h"
#include "nodes/zkQuorBlend.h"

using namespace ModifierTest;

namespace
{

// Strands along z, and the same strands laid along +x.
struct BlendInputs
{
    explicit BlendInputs(int count = 3)
    {
        StrandSpec spec;
        spec.roots = rootsAlongX(count, 10.0f);
        source = makeStrands("fur", spec);
        spec.normal = V3f(1, 0, 0);
        target = makeStrands("fur", spec);
        // Lifts the target's roots too. Otherwise source and target roots would coincide, and a
        // root would show nothing of how far its strand was blended.
        for (V3f& p : target->getAttributeAs<V3f>("P")->writable(0.0f))
            p.y += 2.0f;
        // Must be copied before a run, which overwrites the source's positions.
        before = positions(source);
    }

    std::vector<std::shared_ptr<zkQuorData>> blocks() const { return {blockWith({source}), blockWith({target})}; }
    // Reads the target when called, so it holds after a run only while the node leaves the target
    // as it was. A root at y 0 with its target at y 2 gives y 1 for t 0.5.
    V3f expected(std::size_t v, float t) const { return (1.0f - t) * before[v] + t * positions(target)[v]; }

    std::shared_ptr<ZK::GeoObject> source;
    std::shared_ptr<ZK::GeoObject> target;
    std::vector<V3f> before;
};

} // namespace

TEST(BlendNode, IdentityAndParameters)
{
    NodeRun<zkQuorBlend> run;
    auto const& node = *run.node;
    EXPECT_EQ(node.nodeTypeName(), "blend");
    EXPECT_EQ(node.niceName(), "Blend");
    int minimum = 0, maximum = 0;
    // Starts at the opposite of the expected value, so a call that leaves it unset fails the
    // check.
    bool newStream = true;
    node.requires(minimum, maximum, newStream);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 2);
    EXPECT_FALSE(newStream);
    EXPECT_FALSE(node.accepts(ZK::GeometryType::Mesh));
    FloatParameterRow const rows[] = {{"blend", "Blend", 0, 0, 1}, {"blendRandom", "Blend Random", 0, 0, 1}};
    expectFloatParameters(node, rows);
    EXPECT_TRUE(zkQuorTypeRegistry::global()->getFactory("blend"));
}

TEST(BlendNode, BlendMovesEveryVertexAlongTheLineToItsTarget)
{
    // The last two amounts lie outside the parameter's 0 to 1 range and must extrapolate: 1.5
    // takes a root from y 0 to 3, -0.5 to -1.
    for (float t : {0.0f, 0.5f, 1.0f, 1.5f, -0.5f})
    {
        BlendInputs inputs;
        NodeRun<zkQuorBlend> run;
        run.set("blend", std::to_string(t));
        ASSERT_TRUE(run.run(inputs.blocks())) << t;
        auto const& P = positions(inputs.source);
        for (std::size_t v = 0; v < P.size(); ++v)
            expectNear(P[v], inputs.expected(v, t), 1e-5f, "blend " + std::to_string(t));
        // The stored length has to follow the new shape: halfway between two perpendicular
        // segments of equal length, a segment is only about 0.71 times as long.
        auto const& lengths = values<float>(inputs.source, "length");
        for (int s = 0; s < 3; ++s)
            EXPECT_NEAR(lengths[static_cast<std::size_t>(s)], strandLength(P, 5 * s, 5), 1e-5f);
    }
}

TEST(BlendNode, BlendRandomReducesEachStrandByItsOwnDraw)
{
    BlendInputs inputs(40);
    NodeRun<zkQuorBlend> run;
    run.set("blend", "1").set("blendRandom", "4");  // above 1 acts as 1
    ASSERT_TRUE(run.run(inputs.blocks()));
    auto const& P = positions(inputs.source);
    float smallest = 2.0f, largest = -1.0f;
    for (int s = 0; s < 40; ++s)
    {
        // The root (index 5s) moved by t * 2 along y.
        float const t = (P[static_cast<std::size_t>(5 * s)].y - inputs.before[static_cast<std::size_t>(5 * s)].y) / 2.0f;
        EXPECT_GT(t, 0.0f);
        EXPECT_LE(t, 1.0f);
        // The amount read from the root must fit the strand's other vertices as well: the draw is
        // per strand, not per vertex.
        for (int k = 0; k < 5; ++k)
        {
            std::size_t const v = static_cast<std::size_t>(5 * s + k);
            expectNear(P[v], inputs.expected(v, t), 1e-5f);
        }
        smallest = std::min(smallest, t);
        largest = std::max(largest, t);
    }
    // Together these two bounds rule out one draw shared by all 40 strands.
    EXPECT_LT(smallest, 0.3f);
    EXPECT_GT(largest, 0.7f);
}

TEST(BlendNode, GroupsAndMissingInputsLeaveStrandsAlone)
{
    BlendInputs inputs;
    // A deliberately false length on the strand left out of the group; it survives only if the
    // node does not remeasure that strand.
    inputs.source->getAttributeAs<float>("length")->writable(0.0f)[1] = 42.0f;
    auto blocks = inputs.blocks();
    NodeRun<zkQuorBlend> run;
    run.set("blend", "1");
    selectGroup(run, blocks[0], "fur", {0, 2});
    ASSERT_TRUE(run.run(blocks));
    auto const& P = positions(inputs.source);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(P[static_cast<std::size_t>(5 + k)], inputs.before[static_cast<std::size_t>(5 + k)]);
        // Exact equality works because at blend 1 the source's weight is 0.
        EXPECT_EQ(P[static_cast<std::size_t>(k)], positions(inputs.target)[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(values<float>(inputs.source, "length")[1], 42.0f);

    BlendInputs lonely;
    NodeRun<zkQuorBlend> alone;
    alone.set("blend", "1");
    auto const result = alone.run({blockWith({lonely.source})});
    EXPECT_EQ(positions(lonely.source), lonely.before);
    EXPECT_FALSE(alone.node->isError());
    (void)result;
}

// Objects pair by their place among the fibres each input passes on, so a
// mesh ahead of the fibres in the second input does not stand in for them.
TEST(BlendNode, FibresPairWithTheMatchingFibresOfTheSecondInput)
{
    BlendInputs inputs;
    auto mesh = std::make_shared<ZK::GeoObject>("body", ZK::GeometryType::Mesh);
    // Three points are fewer than the source's 15, so pairing by plain position in the block would
    // not give the match expected below.
    mesh->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, 3, ZK::AttributeTypes::Static);
    NodeRun<zkQuorBlend> run;
    run.set("blend", "1");
    ASSERT_TRUE(run.run({blockWith({inputs.source}), blockWith({mesh, inputs.target})}));
    EXPECT_EQ(positions(inputs.source), positions(inputs.target));
}

TEST(BlendNode, TargetWithFewerPointsLeavesTheObjectUnchanged)
{
    BlendInputs inputs;
    // Seven points still cover all of strand 0, yet it must not move either: the object is skipped
    // as a whole.
    inputs.target->getAttributeAs<V3f>("P")->writable(0.0f).resize(7);
    NodeRun<zkQuorBlend> run;
    run.set("blend", "1");
    ASSERT_TRUE(run.run(inputs.blocks()));
    EXPECT_EQ(positions(inputs.source), inputs.before);
}

TEST(BlendNode, SameResultAtAnyThreadCount)
{
    // The inputs are built inside the function because a run changes them in place.
    expectSameAtAnyThreadCount<zkQuorBlend>(
        [] {
            StrandSpec spec;
            spec.roots = scatteredRoots(9000);
            auto source = makeStrands("fur", spec);
            spec.normal = V3f(0.3f, 0.9f, 0.1f);
            auto target = makeStrands("fur", spec);
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({source}), blockWith({target})};
        },
        [](NodeRun<zkQuorBlend>& run) { run.set("blend", "$strandu").set("blendRandom", "0.8"); },
        {"P"}, {"length"});
}
