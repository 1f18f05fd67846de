// The Resolve node: strands pushed out of a collision mesh, directions
// smoothed through the field of all strands, roots kept, lengths rewritten.
#include <gtest/gtest.h>

#include "feathers/feather_fixtures.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "modifier_fixture.h"
#include "nodes/zkQuorResolve.h"

using namespace ModifierTest;

namespace
{

// Strands standing up along +z from roots on the x axis, through a sphere
// of radius 1 at (x, 0, 2) for the strands near the middle.
std::shared_ptr<ZK::GeoObject> standingStrands(int count = 9)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(count, 0.25f);
    for (V3f& root : spec.roots)
        root.x -= 0.25f * float(count - 1) / 2.0f;
    spec.vertices = 9;
    spec.length = 4.0f;
    return makeStrands("fur", spec);
}

// Standing strands with a kink at every third vertex, for smoothing to
// straighten.
std::shared_ptr<ZK::GeoObject> kinkedStrands()
{
    auto fur = standingStrands(5);
    auto& P = fur->getAttributeAs<V3f>("P")->writable(0.0f);
    for (std::size_t i = 0; i < P.size(); i += 3)
        P[i].x += 0.2f;
    return fur;
}

std::shared_ptr<zkQuorData> sphereBlock()
{
    return blockWith({feathertest::sphereMesh(V3f(0.0f, 0.0f, 2.0f), 1.0f)});
}

int pointsInsideSphere(std::vector<V3f> const& P)
{
    int inside = 0;
    for (V3f const& p : P)
        if ((p - V3f(0.0f, 0.0f, 2.0f)).length() < 0.99f) // inside the tessellated sphere
            ++inside;
    return inside;
}

} // namespace

TEST(ResolveNode, IdentityAndParameters)
{
    NodeRun<zkQuorResolve> run;
    auto const& node = *run.node;
    EXPECT_EQ("resolve", node.nodeTypeName());
    EXPECT_EQ("Resolve", node.niceName());
    int minimum = 0, maximum = 0;
    bool newStream = true;
    node.requires(minimum, maximum, newStream);
    EXPECT_EQ(1, minimum);
    EXPECT_EQ(2, maximum);
    EXPECT_FALSE(newStream);
    EXPECT_TRUE(node.accepts(ZK::GeometryType::Fibres));
    EXPECT_FALSE(node.accepts(ZK::GeometryType::Mesh));
    for (char const* key : {"doCollision", "iterations", "falloff", "falloffPower", "doSmooth", "smoothRadius"})
        EXPECT_TRUE(node.getParameterPtr(key)) << key;
    EXPECT_TRUE(zkQuorTypeRegistry::global()->getFactory("resolve"));
}

TEST(ResolveNode, CollisionPushesStrandsOutOfTheMesh)
{
    auto fur = standingStrands();
    std::vector<V3f> const before = positions(fur);
    ASSERT_GT(pointsInsideSphere(before), 0);
    NodeRun<zkQuorResolve> run;
    run.set("iterations", "20").set("falloff", "0.5");
    auto const result = run.run({blockWith({fur}), sphereBlock()});
    ASSERT_TRUE(result);
    std::vector<V3f> const& after = positions(result->getObject(0));
    EXPECT_EQ(0, pointsInsideSphere(after));
    std::vector<float> const lengths = values<float>(result->getObject(0), "length");
    for (int s = 0; s < 9; ++s)
    {
        EXPECT_EQ(before[9 * s], after[9 * s]) << "root of strand " << s;
        EXPECT_NEAR(strandLength(after, 9 * s, 9), lengths[s], 1e-4f);
    }
}

TEST(ResolveNode, NothingToDoLeavesTheDataAsItIs)
{
    // Both switches off; collision without a mesh.
    struct Case
    {
        char const* name;
        bool collide;
        std::vector<std::shared_ptr<zkQuorData>> extra;
    };
    std::vector<Case> const cases = {
        {"both off", false, {sphereBlock()}},
        {"no mesh", true, {}},
    };
    for (auto const& c : cases)
    {
        auto fur = standingStrands();
        std::vector<V3f> const before = positions(fur);
        std::vector<float> const lengths = values<float>(fur, "length");
        NodeRun<zkQuorResolve> run;
        run.setBoolean("doCollision", c.collide);
        std::vector<std::shared_ptr<zkQuorData>> inputs = {blockWith({fur})};
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        testing::internal::CaptureStderr();
        auto const result = run.run(inputs);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(before, positions(result->getObject(0))) << c.name;
        EXPECT_EQ(lengths, values<float>(result->getObject(0), "length")) << c.name;
    }
}

// Smoothing gathers the directions within the radius's size: a negative
// radius reaches as far as its positive twin.
TEST(ResolveNode, NegativeSmoothRadiusGathersAsFarAsItsSize)
{
    auto const smoothed = [](char const* radius) {
        NodeRun<zkQuorResolve> run;
        run.setBoolean("doCollision", false).setBoolean("doSmooth", true).set("smoothRadius", radius);
        auto const result = run.run(kinkedStrands());
        return positions(result->getObject(0));
    };
    std::vector<V3f> const positive = smoothed("0.6");
    EXPECT_NE(smoothed("0"), positive);
    EXPECT_EQ(smoothed("-0.6"), positive);
}

// The first mesh of the collision input is the surface, also when it has
// no triangles to collide with: a mesh after it is not taken in its place.
TEST(ResolveNode, TheFirstMeshIsTheCollisionSurface)
{
    auto bare = feathertest::sphereMesh(V3f(0.0f, 0.0f, 2.0f), 1.0f);
    bare->setName("bare");
    bare->getAttributeAs<int>("numFaceVertices")->writable(0.0f).clear();
    bare->getAttributeAs<int>("vertexId")->writable(0.0f).clear();
    auto const sphere = feathertest::sphereMesh(V3f(0.0f, 0.0f, 2.0f), 1.0f);
    struct Case
    {
        char const* name;
        std::vector<std::shared_ptr<ZK::GeoObject>> meshes;
        bool pushed;
    };
    for (Case const& c : {Case{"sphere", {sphere}, true}, Case{"bare first", {bare, sphere}, false}})
    {
        auto fur = standingStrands();
        std::vector<V3f> const before = positions(fur);
        NodeRun<zkQuorResolve> run;
        run.set("iterations", "20");
        auto const result = run.run({blockWith({fur}), blockWith(c.meshes)});
        ASSERT_TRUE(result) << c.name;
        std::vector<V3f> const& after = positions(result->getObject(0));
        EXPECT_EQ(pointsInsideSphere(after) == 0, c.pushed) << c.name;
        for (std::size_t v = 0; v < after.size(); ++v)
            EXPECT_LT((after[v] - before[v]).length(), c.pushed ? 10.0f : 1e-5f) << c.name << " " << v;
    }
}

TEST(ResolveNode, SmoothingKeepsSegmentLengthsAndRoots)
{
    // Strands with a kink: smoothing regrows them along the field.
    auto fur = kinkedStrands();
    std::vector<V3f> const before = positions(fur);
    NodeRun<zkQuorResolve> run;
    run.setBoolean("doCollision", false).setBoolean("doSmooth", true).set("smoothRadius", "0.6");
    auto const result = run.run(fur);
    std::vector<V3f> const& after = positions(result->getObject(0));
    EXPECT_NE(before, after);
    for (int s = 0; s < 5; ++s)
    {
        EXPECT_EQ(before[9 * s], after[9 * s]);
        for (int j = 1; j < 9; ++j)
            EXPECT_NEAR((before[9 * s + j] - before[9 * s + j - 1]).length(),
                        (after[9 * s + j] - after[9 * s + j - 1]).length(), 1e-4f);
    }
    for (V3f const& p : after)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// The field is the object's own: strands smoothed next to another object's
// strands, sharing their space but not their object, come out as they do
// alone.
TEST(ResolveNode, EachObjectIsSmoothedThroughItsOwnField)
{
    auto const smoothed = [](std::vector<std::shared_ptr<ZK::GeoObject>> const& objects) {
        NodeRun<zkQuorResolve> run;
        run.setBoolean("doCollision", false).setBoolean("doSmooth", true).set("smoothRadius", "0.6");
        auto const result = run.run({blockWith(objects)});
        return positions(result->getObject(static_cast<int>(objects.size()) - 1));
    };
    // Strands leaning hard along -x over the same roots.
    StrandSpec spec;
    spec.roots = rootsAlongX(5, 0.25f);
    for (V3f& root : spec.roots)
        root.x -= 0.5f;
    spec.vertices = 9;
    spec.length = 4.0f;
    spec.normal = V3f(-1.0f, 0.0f, 0.2f);
    auto const leaning = makeStrands("lean", spec);

    std::vector<V3f> const alone = smoothed({kinkedStrands()});
    std::vector<V3f> const after = smoothed({leaning, kinkedStrands()});
    ASSERT_EQ(alone.size(), 45u);
    EXPECT_EQ(after, alone);
}

TEST(ResolveNode, SameResultAtAnyThreadCount)
{
    expectSameAtAnyThreadCount<zkQuorResolve>(
        [] {
            StrandSpec spec;
            spec.roots = scatteredRoots(3000);
            for (V3f& root : spec.roots)
                root = V3f(root.x * 0.3f - 1.5f, root.y * 0.3f - 1.5f, 0.0f);
            spec.vertices = 6;
            spec.length = 4.0f;
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", spec)}), sphereBlock()};
        },
        [](NodeRun<zkQuorResolve>& run) {
            run.setBoolean("doSmooth", true).set("smoothRadius", "0.2").set("iterations", "4");
        },
        {"P"}, {"length"});
}
