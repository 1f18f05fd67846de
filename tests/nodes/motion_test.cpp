/*
 * Runs the motion node on small sets of straight strands and checks where the vertices end up,
 * against a formula worked out here, against a second run or against the positions before. The
 * helpers build the strands, give the reference turbulence and set the graph's time. A test that
 * runs the node sets its parameters as expression text first, then reads the result from the same
 * strand object, because the node moves the vertices in place. Vertices of all strands lie in one
 * array, so with five per strand, vertex k of strand s is at 5 * s + k.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <Imath/ImathMatrix.h>
#include <KSeExpr/Noise.h>

#include "modifier_fixture.h"
#include "nodes/zkQuorMotion.h"

using namespace ModifierTest;

namespace
{

std::shared_ptr<ZK::GeoObject> straightStrands(int count = 2, int vertices = 5)
{
    // The length is one less than the vertex count, so each segment is one unit long: 5 vertices
    // give length 4. The segment checks rely on this.
    StrandSpec spec;
    spec.roots = rootsAlongX(count, 3.0f);
    spec.vertices = vertices;
    spec.length = static_cast<float>(vertices - 1);
    return makeStrands("fur", spec);
}

// The reference noise: three octaves, each at twice the frequency and half the weight of the one
// before. The turbulence flag sums absolute values, so no component is negative.
Imath::V3d turbulence(V3f const& p)
{
    double const in[3] = {p.x, p.y, p.z};
    double out[3] = {0, 0, 0};
    KSeExpr::FBM<3, 3, true, double>(in, out, 3, 2.0, 0.5);
    return Imath::V3d(out[0], out[1], out[2]);
}

void setTimeVariable(zkQuorGraph& graph, float time)
{
    // The default expression of the time parameter reads this variable, so it has to be set before
    // the node runs.
    auto variables = graph.getVariablesObject();
    auto attribute = variables->addAttribute<float>("time", ZK::AttributeTypes::Constant, 1, ZK::AttributeTypes::Static);
    attribute->writable(0.0f) = {time};
}

void expectSegmentsOfUnitLength(std::vector<V3f> const& P)
{
    for (std::size_t v = 1; v < P.size(); ++v)
    {
        // Vertices 5, 10 and so on are roots, and the step to them comes from the tip of the
        // previous strand, not along a segment. This holds only for strands of five vertices.
        if (v % 5 == 0)
            continue;
        EXPECT_NEAR((P[v] - P[v - 1]).length(), 1.0f, 1e-5f) << v;
    }
}

} // namespace

TEST(MotionNode, IdentityParametersAndTabs)
{
    NodeRun<zkQuorMotion> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "motion", "Motion", true);
    EXPECT_EQ(node.inputName(0), "Input");
    FloatParameterRow const rows[] = {{"motion", "Motion", 0.1f, 0, 1}, {"sceneScale", "Scene Scale", 0.01f, 0, 10},
                                      {"wind", "Wind", 1, 0, 10},       {"scale", "Scale", 1, 0, 10},
                                      {"spread", "Spread", 0, 0, 1},    {"falloff", "Fall Off", 2, 0, 2}};
    expectFloatParameters(node, rows);
    auto const time = node.getParameterPtr("time");
    EXPECT_EQ(time->getExpr(), "$time / 24");
    EXPECT_TRUE(time->expressionHint);
    EXPECT_EQ(node.getParameterPtr("direction")->asVector(), V3f(1, 0, 0));
    // Looking tabs up by name leaves their order unchecked; a tab that is absent yields an empty
    // list and fails the comparison.
    std::map<std::string, std::vector<std::string>> tabs;
    for (auto const& tab : node.tabs())
        tabs[tab.name] = tab.parameterNames;
    EXPECT_EQ(tabs["Parameters"], std::vector<std::string>({"motion", "time", "sceneScale"}));
    EXPECT_EQ(tabs["Wind"], std::vector<std::string>({"wind", "direction", "scale", "spread", "falloff"}));
}

// One segment: the tip turns about the root toward the push, keeping its
// distance; the push is the wind direction times wind, strandu^falloff,
// motion and the first turbulence component at the tip.
TEST(MotionNode, TwoVertexStrandTurnsTowardThePush)
{
    auto strands = straightStrands(1, 2);
    NodeRun<zkQuorMotion> run;
    run.set("motion", "0.7").set("time", "0.25").set("sceneScale", "0.5").set("falloff", "1");
    ASSERT_TRUE(run.run(strands));
    V3f const tip(0, 0, 1);
    // The noise frequency: with scale 1 and sceneScale 0.5 it is about 2, so the tip (0, 0, 1) is
    // sampled near (0.25, 0.25, 2.25) once the time is added to each component.
    float const k = 1.0f / (1.0f * 0.5f + 1.1920929e-7f);
    float const g = static_cast<float>(turbulence(V3f(tip.x * k + 0.25f, tip.y * k + 0.25f, tip.z * k + 0.25f)).x);
    // With no turbulence at the tip the expected position would be the starting one, and a node
    // that did nothing would pass.
    ASSERT_GT(g, 0.0f);
    V3f const push = V3f(1, 0, 0) * 1.0f * 1.0f * 0.7f * g;
    // The root is at the origin and the segment is one unit long, so normalizing puts the tip back
    // at its distance from the root.
    V3f const expected = (tip + push).normalized();
    auto const& P = positions(strands);
    EXPECT_EQ(P[0], V3f(0, 0, 0));
    expectNear(P[1], expected, 1e-5f);
}

TEST(MotionNode, NoPushLeavesStrandsInPlace)
{
    struct Case
    {
        char const* name;
        char const* value;
    };
    for (Case const c : {Case{"motion", "0"}, Case{"wind", "0"}, Case{"falloff", "2"}})
    {
        auto strands = straightStrands();
        // Here the zero comes from strandu, not from the parameter: 0 squared gives no push at any
        // of the 2 * 5 vertices.
        if (std::string(c.name) == "falloff")
            strands->getAttributeAs<float>("strandu")->writable(0.0f).assign(10, 0.0f);
        auto const before = positions(strands);
        NodeRun<zkQuorMotion> run;
        run.set(c.name, c.value);
        ASSERT_TRUE(run.run(strands));
        auto const& P = positions(strands);
        for (std::size_t v = 0; v < P.size(); ++v)
            expectNear(P[v], before[v], 1e-6f, c.name);
    }
}

TEST(MotionNode, WindBendsStrandsDownwindAndKeepsSegments)
{
    auto strands = straightStrands(3);
    NodeRun<zkQuorMotion> run;
    run.set("motion", "1").set("sceneScale", "1");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    expectSegmentsOfUnitLength(P);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(P[static_cast<std::size_t>(5 * s)], V3f(3.0f * static_cast<float>(s), 0, 0));
        EXPECT_GT(P[static_cast<std::size_t>(5 * s + 4)].x, 3.0f * static_cast<float>(s));
        // With spread left at 0 the push runs along the wind direction alone, which has no y part.
        EXPECT_NEAR(P[static_cast<std::size_t>(5 * s + 4)].y, 0.0f, 1e-6f);
    }
}

TEST(MotionNode, FullSpreadFollowsTheTurbulenceDirection)
{
    auto strands = straightStrands(2);
    NodeRun<zkQuorMotion> run;
    run.set("motion", "1").set("sceneScale", "1").set("spread", "1");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    expectSegmentsOfUnitLength(P);
    // The turbulence has no negative component: no vertex moves backward.
    for (int s = 0; s < 2; ++s)
        for (int k = 1; k < 5; ++k)
        {
            V3f const d = P[static_cast<std::size_t>(5 * s + k)] - P[static_cast<std::size_t>(5 * s)];
            EXPECT_GE(d.x, 3.0f * 0.0f - 1e-6f);
            EXPECT_GE(d.y, -1e-6f);
        }
}

TEST(MotionNode, GraphTimeDrivesTheDefaultTimeOffset)
{
    auto const runAt = [](float graphTime, char const* timeText) {
        auto strands = straightStrands(2);
        NodeRun<zkQuorMotion> run;
        run.set("motion", "1").set("sceneScale", "1");
        if (timeText)
            run.set("time", timeText);
        setTimeVariable(*run.graph, graphTime);
        run.run(strands);
        return positions(strands);
    };
    auto const byDefault = runAt(12.0f, nullptr);
    auto const explicitTime = runAt(0.0f, "0.5");
    // Exact equality is possible because 12 / 24 is exactly 0.5, the offset given as text in the
    // other run.
    EXPECT_EQ(byDefault, explicitTime);
    // A node that ignored time would pass the equality above, so a different graph time must give
    // different positions.
    EXPECT_NE(runAt(0.0f, nullptr), byDefault);
}

TEST(MotionNode, ThePushHappensInTheReferencePlacement)
{
    // A placement turned a quarter turn about z: the wind along x there is
    // a wind along -y once carried back (x * M^-1 with M taking x to y).
    auto strands = straightStrands(1);
    auto& rotation = strands->getAttributeAs<float>("motion_rotation")->writable(0.0f);
    // The rows are where x, y and z go: x to y, and y to -x. So -y goes to x, and the inverse
    // takes the wind from x to -y.
    rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    strands->getAttributeAs<V3f>("motion_offset")->writable(0.0f).assign(1, V3f(5, 0, 0));
    NodeRun<zkQuorMotion> run;
    run.set("motion", "1").set("sceneScale", "1");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    expectSegmentsOfUnitLength(P);
    EXPECT_LT(P[4].y, 0.0f);
    EXPECT_NEAR(P[4].x, 0.0f, 1e-5f);
}

TEST(MotionNode, FibresWithoutAPlacementMoveWhereTheyAre)
{
    auto placed = straightStrands(2);
    auto bare = straightStrands(2);
    bare->removeAttribute("motion_offset");
    bare->removeAttribute("motion_rotation");
    NodeRun<zkQuorMotion> a;
    a.set("motion", "1").set("sceneScale", "1");
    NodeRun<zkQuorMotion> b;
    b.set("motion", "1").set("sceneScale", "1");
    ASSERT_TRUE(a.run(placed));
    ASSERT_TRUE(b.run(bare));
    EXPECT_EQ(positions(placed), positions(bare));

    // A short placement is not read past its end: it counts as no placement.
    auto shortened = straightStrands(2);
    // Two strands need 18 floats, nine for each; this leaves enough for the first strand only.
    shortened->getAttributeAs<float>("motion_rotation")->writable(0.0f).resize(9);
    NodeRun<zkQuorMotion> c;
    c.set("motion", "1").set("sceneScale", "1");
    ASSERT_TRUE(c.run(shortened));
    EXPECT_EQ(positions(shortened), positions(bare));
}

TEST(MotionNode, DegenerateScaleAndGroupsLeaveStrandsAlone)
{
    auto strands = straightStrands(3);
    // The strands built again for the group check start at these same positions, so this copy
    // serves there too.
    auto const before = positions(strands);
    NodeRun<zkQuorMotion> degenerate;
    // This scale cancels the small constant added to scale * sceneScale, so the divisor of the
    // noise frequency comes to zero. The result must still be finite.
    degenerate.set("motion", "1").set("sceneScale", "1").set("scale", "-1.1920929e-7");
    ASSERT_TRUE(degenerate.run(strands));
    for (V3f const& p : positions(strands))
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

    auto fresh = straightStrands(3);
    auto block = blockWith({fresh});
    NodeRun<zkQuorMotion> grouped;
    grouped.set("motion", "1").set("sceneScale", "1");
    // Strand 1 is left out, so its vertices 5 to 9 must keep their exact positions.
    selectGroup(grouped, block, "fur", {0, 2});
    ASSERT_TRUE(grouped.run({block}));
    auto const& P = positions(fresh);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(P[static_cast<std::size_t>(5 + k)], before[static_cast<std::size_t>(5 + k)]);
    // The tip of strand 0, which is selected, has to move; otherwise a node that skipped every
    // strand would pass.
    EXPECT_NE(P[4], before[4]);
}

TEST(MotionNode, SameResultAtAnyThreadCount)
{
    // A spread between 0 and 1 brings both the wind direction and the turbulence direction into
    // the compared positions.
    expectSameAtAnyThreadCount<zkQuorMotion>(
        [] { return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", StrandSpec{scatteredRoots(9000)})})}; },
        [](NodeRun<zkQuorMotion>& run) { run.set("motion", "0.5").set("sceneScale", "0.3").set("spread", "0.4"); },
        {"P"});
}
