/*
 * Runs the transform node on small meshes and strands and compares points and object matrices with
 * values worked out by hand. In object detail the node changes just the matrix; in element detail
 * it moves the points of each selected strand about its root and leaves the matrix at identity.
 * The node edits its input in place, so the tests copy the positions before a run and read the
 * same objects again afterwards. Groups, broken strand counts, shared attributes and thread counts
 * are covered as edge cases.
 */
#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

#include "modifier_fixture.h"
#include "nodes/zkQuorTransform.h"

using namespace ModifierTest;

namespace
{

// Gives one triangle's worth of points and no face attributes, which is enough here because the
// tests read back only positions and the matrix.
std::shared_ptr<ZK::GeoObject> makeMesh(std::string const& name)
{
    using namespace ZK::AttributeTypes;
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    // The reference is to the stored sample at time 0, so the assignment below fills the attribute
    // itself.
    auto& P = mesh->addAttribute<V3f>("P", Vertex, 3, Static)->writable(0.0f);
    P = {V3f(0, 0, 0), V3f(1, 0, 0), V3f(0, 1, 0)};
    return mesh;
}

} // namespace

TEST(TransformNode, IdentityParametersAndEnumeration)
{
    NodeRun<zkQuorTransform> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "transform", "Transform", false);
    EXPECT_TRUE(node.accepts(ZK::GeometryType::Mesh));
    EXPECT_EQ(node.inputName(0), "Input 0");
    EXPECT_EQ(node.inputName(1), "");

    auto const detail = node.getParameterPtr("detail");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->asInt(), 0);
    ASSERT_NE(detail->enumOptions(), nullptr);
    EXPECT_STREQ(detail->enumOptions()[0], "Object");
    EXPECT_STREQ(detail->enumOptions()[1], "Element");
    EXPECT_EQ(detail->enumOptions()[2], nullptr);
    EXPECT_EQ(node.getParameterPtr("scale")->asVector(), V3f(1.0f));
    EXPECT_EQ(node.getParameterPtr("translate")->asVector(), V3f(0.0f));
    EXPECT_EQ(node.getParameterPtr("rotate")->asVector(), V3f(0.0f));
}

TEST(TransformNode, DefaultsMoveNothingInEitherDetail)
{
    // "0" is Object and "1" is Element, the order of the option list checked above.
    for (char const* detail : {"0", "1"})
    {
        auto strands = makeStrands("fur", {rootsAlongX(3)});
        // Plain auto makes a copy here. A reference would follow the edit in place and the
        // comparison would hold whatever the node did.
        auto const before = positions(strands);
        NodeRun<zkQuorTransform> run;
        run.set("detail", detail);
        auto const result = run.run(strands);
        ASSERT_TRUE(result);
        EXPECT_EQ(positions(strands), before) << "detail " << detail;
        EXPECT_EQ(strands->xform(), Imath::M44f()) << "detail " << detail;
    }
}

TEST(TransformNode, ObjectDetailComposesIntoTheTransformAndKeepsPoints)
{
    auto mesh = makeMesh("plane");
    auto const before = positions(mesh);
    NodeRun<zkQuorTransform> run;
    run.set("translate", "[1, 0, 0]");
    ASSERT_TRUE(run.run(mesh));
    EXPECT_EQ(positions(mesh), before);
    // An Imath matrix starts as identity, so after this call it differs from it by the translation
    // alone.
    Imath::M44f expected;
    expected.setTranslation(V3f(1, 0, 0));
    EXPECT_EQ(mesh->xform(), expected);
}

TEST(TransformNode, ObjectDetailScalesThenRotatesThenTranslates)
{
    auto mesh = makeMesh("plane");
    NodeRun<zkQuorTransform> run;
    // The angle is a quarter turn in radians about z. Translation has to come last: applied first,
    // (1,0,0) would become (2,0,0), then (4,0,0), and end at (0,4,0) instead of (1,2,0).
    run.set("translate", "[1, 0, 0]").set("rotate", "[0, 0, 1.5707963267948966]").set("scale", "[2, 2, 2]");
    ASSERT_TRUE(run.run(mesh));
    V3f world;
    mesh->xform().multVecMatrix(V3f(1, 0, 0), world);
    expectNear(world, V3f(1, 2, 0), 1e-5f);

    // A second run composes with the transform already there.
    ASSERT_TRUE(run.run(mesh));
    mesh->xform().multVecMatrix(V3f(1, 0, 0), world);
    // (1,0,0) -> scale 2, turn: (0,2,0), +(1,0,0) = (1,2,0); then the old
    // transform: scale 2 -> (2,4,0), turn -> (-4,2,0), + (1,0,0).
    expectNear(world, V3f(-3, 2, 0), 1e-4f);
}

TEST(TransformNode, ElementDetailTurnsEachStrandAboutItsRootThenMovesIt)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(3, 2.0f);
    // The strands lie along x with one unit between vertices: length 2 over two segments. The
    // quarter turn about z takes an offset of (k,0,0) to (0,k,0), and the translation then adds 1
    // in x, which gives the root plus (1,k,0). Turning about the origin instead would swing every
    // root that is not at the origin away from its place.
    spec.normal = V3f(1, 0, 0);
    spec.vertices = 3;
    spec.length = 2.0f;
    auto strands = makeStrands("fur", spec);
    NodeRun<zkQuorTransform> run;
    run.set("detail", "1").set("rotate", "[0, 0, 1.5707963267948966]").set("translate", "[1, 0, 0]");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    for (int s = 0; s < 3; ++s)
    {
        V3f const root = spec.roots[static_cast<std::size_t>(s)];
        for (int k = 0; k < 3; ++k)
            expectNear(P[static_cast<std::size_t>(3 * s + k)], root + V3f(1, static_cast<float>(k), 0), 1e-5f,
                       "strand " + std::to_string(s) + " vertex " + std::to_string(k));
    }
    // The movement went into the points; writing it to the matrix as well would apply it twice.
    EXPECT_TRUE(strands->xform() == Imath::M44f());
}

TEST(TransformNode, ElementScaleStretchesAwayFromTheRootAndKeepsLength)
{
    auto strands = makeStrands("fur", {rootsAlongX(2)});
    NodeRun<zkQuorTransform> run;
    // By default a strand has five vertices one unit apart along z, so strand 1 holds points 5 to
    // 9 at x = 1. Doubling z puts its vertex k at 2k, with the root unmoved.
    run.set("detail", "1").set("scale", "[1, 1, 2]");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    for (int k = 0; k < 5; ++k)
        expectNear(P[static_cast<std::size_t>(5 + k)], V3f(1, 0, 2.0f * static_cast<float>(k)), 1e-6f);
    // The points changed length; "length" passes through unchanged.
    EXPECT_FLOAT_EQ(values<float>(strands, "length")[1], 4.0f);
}

TEST(TransformNode, ElementTranslateIsReadPerStrand)
{
    auto strands = makeStrands("fur", {rootsAlongX(4)});
    NodeRun<zkQuorTransform> run;
    // The expression gives a different value on each strand: strand 3 rises by 3 in y, strand 0
    // stays where it is.
    run.set("detail", "1").set("translate", "[0, $id, 0]");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 5; ++k)
            expectNear(P[static_cast<std::size_t>(5 * s + k)],
                       V3f(static_cast<float>(s), static_cast<float>(s), static_cast<float>(k)), 1e-6f);
}

TEST(TransformNode, ElementDetailLeavesOtherKindsAndOtherGroupsAlone)
{
    auto mesh = makeMesh("plane");
    auto strands = makeStrands("fur", {rootsAlongX(3)});
    auto const meshBefore = positions(mesh);
    auto const before = positions(strands);
    auto block = blockWith({mesh, strands});
    NodeRun<zkQuorTransform> run;
    run.set("detail", "1").set("translate", "[0, 0, 5]");
    // Selects strand 1 of "fur" alone. The mesh shares the block but must come through untouched
    // in element detail.
    selectGroup(run, block, "fur", {1});
    ASSERT_TRUE(run.run({block}));
    EXPECT_EQ(positions(mesh), meshBefore);
    auto const& P = positions(strands);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 5; ++k)
        {
            std::size_t const v = static_cast<std::size_t>(5 * s + k);
            // Points 5 to 9 belong to the selected strand and gain 5 in z; the other ten are
            // compared with no offset.
            EXPECT_EQ(P[v], before[v] + (s == 1 ? V3f(0, 0, 5) : V3f(0.0f))) << s << " " << k;
        }
}

TEST(TransformNode, StrandsOutsidePAreLeftAlone)
{
    auto strands = makeStrands("fur", {rootsAlongX(3)});
    // Strand 2 starts at point 10, so a count of 50 would reach to 60 while "P" holds 15 points.
    // The node must skip that strand and still move the two before it.
    strands->getAttributeAs<int>("numVertices")->writable(0.0f)[2] = 50;  // past the end of "P"
    auto const before = positions(strands);
    NodeRun<zkQuorTransform> run;
    run.set("detail", "1").set("translate", "[0, 0, 5]");
    ASSERT_TRUE(run.run(strands));
    auto const P = positions(strands);
    ASSERT_EQ(P.size(), before.size());
    // Points 0 to 9 are the two intact strands; 10 to 14 belong to the overlong one and keep their
    // old places.
    for (std::size_t i = 0; i < P.size(); ++i)
        EXPECT_EQ(P[i], i < 10 ? before[i] + V3f(0, 0, 5) : before[i]) << i;
}

TEST(TransformNode, SameResultAtAnyThreadCount)
{
    // The first callable builds fresh input for each run, since the node changes its input in
    // place. "P" holds vectors and "length" floats, so they go in separate lists.
    expectSameAtAnyThreadCount<zkQuorTransform>(
        [] { return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", {scatteredRoots(9000)})})}; },
        [](NodeRun<zkQuorTransform>& run) {
            // The angle depends on the strand id, so strands handled with another strand's values
            // would show up in the comparison.
            run.set("detail", "1").set("rotate", "[$id * 0.01, 0.3, 0]").set("scale", "[1, 1.5, 1]");
        },
        {"P"}, {"length"});
}

// Instances of one source share its attribute data. A node that changes its
// input in place changes each of them once: each gets a copy of its own
// first, where a shared array would otherwise be moved once per instance.
TEST(TransformNode, ObjectsSharingPointsAreEachMovedOnce)
{
    auto source = makeStrands("fur", {rootsAlongX(2)});
    auto instance = std::make_shared<ZK::GeoObject>("instance", ZK::GeometryType::Fibres);
    std::vector<std::string> names;
    // The instance is given the very attribute objects of the source, so before the run both names
    // lead to one array of points.
    source->attributeList(names);
    for (std::string const& name : names)
        instance->addAttribute(name, source->getAttribute(name));
    auto const before = positions(source);
    NodeRun<zkQuorTransform> run;
    run.set("detail", "1").set("translate", "[1, 0, 0]");
    ASSERT_TRUE(run.run({blockWith({source, instance})}));
    // Different pointers after the run show that the objects no longer share "P". The loop below
    // then expects an offset of 1 in x on both; a shared array moved once per object would show 2.
    EXPECT_NE(source->getAttribute("P"), instance->getAttribute("P"));
    for (auto const& fibres : {source, instance})
    {
        auto const& P = positions(fibres);
        ASSERT_EQ(P.size(), before.size());
        for (std::size_t i = 0; i < P.size(); ++i)
            expectNear(P[i], before[i] + V3f(1, 0, 0), 1e-6f, fibres->getName() + " point " + std::to_string(i));
    }
}
