/*
 * Runs the displacement node on small meshes, particles and strands and compares the outcome with
 * values worked out by hand or with plain one-point arithmetic. A test builds an object, sets
 * parameters as expression texts, runs the node through NodeRun and then reads the same object
 * again, because points are moved in place; positions needed for comparison must be copied before
 * the run. Offsets are direction times weight times amount, taken in object space or in the frame
 * du, N, dv. Normals, tangents, strand lengths and the block's mesh function sets are checked
 * along with the points.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "modifier_fixture.h"
#include "nodes/zkQuorDisplacement.h"

using namespace ModifierTest;

namespace
{

// A unit quad in the xy plane, tilted normals of length 2 (so that
// normalisation shows), texture coordinates u = x and v = y per face-vertex.
std::shared_ptr<ZK::GeoObject> makeQuad(std::string const& name = "ground")
{
    using namespace ZK::AttributeTypes;
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    mesh->addAttribute<int>("numFaceVertices", Face, 1, Static)->writable(0.0f) = {4};
    mesh->addAttribute<int>("vertexId", FaceVarying, 4, Static)->writable(0.0f) = {0, 1, 2, 3};
    mesh->addAttribute<V3f>("P", Vertex, 4, Static)->writable(0.0f) = {V3f(0, 0, 0), V3f(1, 0, 0), V3f(1, 1, 0),
                                                                      V3f(0, 1, 0)};
    // These normals lie in the plane of the quad, whose winding gives (0, 0, 1). A recomputed
    // normal therefore cannot be mistaken for the incoming one.
    mesh->addAttribute<V3f>("N", Vertex, 4, Static)->writable(0.0f) = std::vector<V3f>(4, V3f(0, 2, 0));
    mesh->addAttribute<float>("u", FaceVarying, 4, Static)->writable(0.0f) = {0, 1, 1, 0};
    mesh->addAttribute<float>("v", FaceVarying, 4, Static)->writable(0.0f) = {0, 0, 1, 1};
    return mesh;
}

// Two particles whose normals differ in length, 3 and 1, so normalising the direction changes the
// offset of the first and leaves the second alone. There are no tangents, which the tangent-space
// failure test relies on.
std::shared_ptr<ZK::GeoObject> makeParticles()
{
    using namespace ZK::AttributeTypes;
    auto points = std::make_shared<ZK::GeoObject>("dust", ZK::GeometryType::Particles);
    points->addAttribute<V3f>("P", Vertex, 2, Static)->writable(0.0f) = {V3f(0, 0, 0), V3f(5, 0, 0)};
    points->addAttribute<V3f>("N", Vertex, 2, Static)->writable(0.0f) = {V3f(0, 0, 3), V3f(1, 0, 0)};
    return points;
}

// Strands of five vertices one unit apart along z, hence 4 long. du and dv are given the lengths 2
// and 3, so an offset tells both which axis it came from and whether it was normalised.
std::shared_ptr<ZK::GeoObject> straightStrands(int count = 3)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(count);
    spec.du = V3f(2, 0, 0);
    spec.dv = V3f(0, 3, 0);
    return makeStrands("fur", spec);
}

} // namespace

TEST(DisplacementNode, IdentityAndParameters)
{
    NodeRun<zkQuorDisplacement> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "displacement", "Displacement", false);
    EXPECT_TRUE(node.accepts(ZK::GeometryType::Mesh));
    EXPECT_TRUE(node.accepts(ZK::GeometryType::Particles));
    EXPECT_FALSE(node.accepts(ZK::GeometryType::Feather));
    EXPECT_EQ(node.inputName(0), "Input 0");
    EXPECT_EQ(node.inputName(1), "");
    // The default amount of 0 matters to the next test: an untouched node displaces by nothing.
    FloatParameterRow const rows[] = {{"weight", "Weight", 1, 0, 1}, {"amount", "Amount", 0, -5, 5}};
    expectFloatParameters(node, rows);
    EXPECT_EQ(node.getParameterPtr("direction")->getExpr(), "$N");
    EXPECT_TRUE(node.getParameterPtr("normalizeDirection")->asBoolean());
    EXPECT_TRUE(node.getParameterPtr("recomputeNormals")->asBoolean());
    auto const space = node.getParameterPtr("vectorSpace");
    EXPECT_EQ(space->label(), "Space");
    EXPECT_STREQ(space->enumOptions()[0], "Object");
    EXPECT_STREQ(space->enumOptions()[1], "Tangent");
    // The option list ends with a null pointer, so this also proves that there are just two
    // spaces. Their indices 0 and 1 are the values the "vectorSpace" expression takes.
    EXPECT_EQ(space->enumOptions()[2], nullptr);
}

// With amount 0 the points must keep their exact values, yet the work that follows a displacement
// still happens: normals are recomputed, the mesh gets its function set and strand lengths are
// measured again.
TEST(DisplacementNode, DefaultsKeepPointsButRefreshNormalsCacheAndLength)
{
    auto mesh = makeQuad();
    auto strands = straightStrands();
    // The wrong length 9 is planted so that a rewrite shows even though no point moves; the
    // measured value is 4.
    strands->getAttributeAs<float>("length")->writable(0.0f) = {9, 9, 9};
    auto const meshBefore = positions(mesh);
    auto const strandsBefore = positions(strands);
    NodeRun<zkQuorDisplacement> run;
    auto const result = run.run({blockWith({mesh, strands})});
    ASSERT_TRUE(result);
    EXPECT_EQ(positions(mesh), meshBefore);
    EXPECT_EQ(positions(strands), strandsBefore);
    for (V3f const& n : values<V3f>(mesh, "N"))
        expectNear(n, V3f(0, 0, 1), 1e-6f);
    // The index maps the object's name to a position in meshFunctionSets. The entry must exist
    // before at() is called, since at() throws on a missing key.
    ASSERT_EQ(result->meshFunctionSetIndex.count("ground"), 1u);
    EXPECT_TRUE(result->meshFunctionSets[result->meshFunctionSetIndex.at("ground")]);
    EXPECT_EQ(values<float>(strands, "length"), std::vector<float>({4, 4, 4}));
}

// Checks the product on particles, where weight, amount and direction may be constants or
// expressions evaluated per point.
TEST(DisplacementNode, ObjectSpaceOffsetsAreDirectionTimesWeightTimesAmount)
{
    struct Case
    {
        char const* weight;
        char const* amount;
        bool normalize;
        char const* direction;
        V3f offset0;  // of particle 0 (N = (0, 0, 3))
        V3f offset1;  // of particle 1 (N = (1, 0, 0))
    };
    // Row three gives 0.5 * 2 * (0, 0, 3) / 3 = (0, 0, 1). A zero direction has no unit vector and
    // must yield a zero offset, not NaN. In the last row the weight is the point's own x, 0 and 5,
    // which shows that a weight above the parameter's range of 0 to 1 is not clamped.
    Case const cases[] = {
        {"1", "1", true, "$N", V3f(0, 0, 1), V3f(1, 0, 0)},
        {"1", "1", false, "$N", V3f(0, 0, 3), V3f(1, 0, 0)},
        {"0.5", "2", true, "$N", V3f(0, 0, 1), V3f(1, 0, 0)},
        {"1", "1", true, "[0, 0, 0]", V3f(0), V3f(0)},
        {"1", "-2", true, "[0, 4, 0]", V3f(0, -2, 0), V3f(0, -2, 0)},
        {"$P[0]", "1", true, "$N", V3f(0), V3f(5, 0, 0)},
    };
    for (Case const& c : cases)
    {
        // Fresh particles for each case, or the offsets of earlier cases would add up.
        auto points = makeParticles();
        NodeRun<zkQuorDisplacement> run;
        run.set("weight", c.weight).set("amount", c.amount).set("direction", c.direction);
        run.setBoolean("normalizeDirection", c.normalize);
        ASSERT_TRUE(run.run(points));
        auto const& P = positions(points);
        std::string const what = std::string(c.weight) + " " + c.amount + " " + c.direction;
        expectNear(P[0], V3f(0, 0, 0) + c.offset0, 1e-6f, what);
        expectNear(P[1], V3f(5, 0, 0) + c.offset1, 1e-6f, what);
    }
}

// In tangent space the direction's components scale du, N and dv in that order: [1, 1, 0] gives
// (2, 0, 0) + (0, 0, 1) = (2, 0, 1). Normalising comes after this change of frame, so [0, 0, 1]
// becomes (0, 3, 0) and then (0, 1, 0); done before it, the length 3 would survive.
TEST(DisplacementNode, TangentSpaceReadsTheElementsFrame)
{
    struct Case
    {
        char const* direction;
        bool normalize;
        V3f offset;
    };
    // Fibres: du (2, 0, 0), N (0, 0, 1), dv (0, 3, 0) per strand.
    Case const cases[] = {
        {"[1, 0, 0]", false, V3f(2, 0, 0)}, {"[0, 1, 0]", false, V3f(0, 0, 1)},
        {"[0, 0, 1]", false, V3f(0, 3, 0)}, {"[0, 0, 1]", true, V3f(0, 1, 0)},
        {"[1, 1, 0]", false, V3f(2, 0, 1)},
    };
    for (Case const& c : cases)
    {
        auto strands = straightStrands(2);
        auto const before = positions(strands);
        NodeRun<zkQuorDisplacement> run;
        run.set("vectorSpace", "1").set("amount", "1").set("direction", c.direction);
        run.setBoolean("normalizeDirection", c.normalize);
        ASSERT_TRUE(run.run(strands)) << c.direction;
        auto const& P = positions(strands);
        for (std::size_t v = 0; v < P.size(); ++v)
            expectNear(P[v] - before[v], c.offset, 1e-6f, c.direction);
    }
}

// The quad has texture coordinates but no du or dv. The node derives them and leaves them on the
// mesh, one per corner; as u follows x and v follows y, they are the unit x and y axes. Corner 2
// then moves from (1, 1, 0) by 0.5 * du to (1.5, 1, 0).
TEST(DisplacementNode, TangentSpaceOnAMeshWithoutTangentsMakesThemFromTextureCoordinates)
{
    auto mesh = makeQuad();
    NodeRun<zkQuorDisplacement> run;
    run.set("vectorSpace", "1").set("amount", "0.5").set("direction", "[1, 0, 0]");
    ASSERT_TRUE(run.run(mesh));
    auto const& du = values<V3f>(mesh, "du");
    auto const& dv = values<V3f>(mesh, "dv");
    ASSERT_EQ(du.size(), 4u);
    ASSERT_EQ(dv.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        expectNear(du[i], V3f(1, 0, 0), 1e-5f);
        expectNear(dv[i], V3f(0, 1, 0), 1e-5f);
    }
    expectNear(positions(mesh)[2], V3f(1.5f, 1, 0), 1e-5f);
}

// Losing dv alone is enough to fail on strands, and the amount is still 0, so the check does not
// depend on anything being moved. The message for strands names the object; the one for particles
// is different.
TEST(DisplacementNode, TangentSpaceWithoutTangentsFailsWithAMessage)
{
    auto strands = straightStrands();
    strands->removeAttribute("dv");
    NodeRun<zkQuorDisplacement> run;
    run.set("vectorSpace", "1");
    EXPECT_FALSE(run.run(strands));
    EXPECT_EQ(run.node->errorText(), "No surface tangents on input fibres (fur), please inherit du and dv "
                                     "attributes in any upstream Grow nodes.\n");

    NodeRun<zkQuorDisplacement> particles;
    particles.set("vectorSpace", "1");
    EXPECT_FALSE(particles.run(makeParticles()));
    EXPECT_EQ(particles.node->errorText(), "No surface tangent data!\n");
}

// The offset in x grows with the square of the position along the strand: 0, 1/16, 1/4, 9/16 and 1
// at the five vertices. This bends the strand and makes it longer than 4. Strand 2 lies outside
// the group, so its points stay bit for bit, but its false length 9 is still replaced by 4.
TEST(DisplacementNode, UnevenFibreDisplacementRewritesLengthAlsoOutsideTheGroup)
{
    auto strands = straightStrands();
    strands->getAttributeAs<float>("length")->writable(0.0f) = {9, 9, 9};
    auto const before = positions(strands);
    auto block = blockWith({strands});
    NodeRun<zkQuorDisplacement> run;
    run.set("direction", "[1, 0, 0]").set("amount", "$strandu * $strandu");
    selectGroup(run, block, "fur", {0, 1});
    ASSERT_TRUE(run.run({block}));
    auto const& P = positions(strands);
    auto const& lengths = values<float>(strands, "length");
    for (int s = 0; s < 3; ++s)
        EXPECT_NEAR(lengths[static_cast<std::size_t>(s)], strandLength(P, 5 * s, 5), 1e-6f);
    EXPECT_GT(lengths[0], 4.0f);
    EXPECT_EQ(lengths[2], 4.0f);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(P[static_cast<std::size_t>(10 + k)], before[static_cast<std::size_t>(10 + k)]);
}

// The normals keep even their length of 2, while the offset uses a normalised copy: corner 0 moves
// by (0, 1, 0), not (0, 2, 0).
TEST(DisplacementNode, RecomputeNormalsOffKeepsTheIncomingNormals)
{
    auto mesh = makeQuad();
    NodeRun<zkQuorDisplacement> run;
    run.set("amount", "1").setBoolean("recomputeNormals", false);
    ASSERT_TRUE(run.run(mesh));
    EXPECT_EQ(values<V3f>(mesh, "N"), std::vector<V3f>(4, V3f(0, 2, 0)));
    expectNear(positions(mesh)[0], V3f(0, 1, 0), 1e-6f);
}

TEST(DisplacementNode, ObjectsWithoutNormalsMoveAlongAnExplicitDirection)
{
    // An object-space direction given as a constant needs no normal.
    auto points = makeParticles();
    points->removeAttribute("N");
    NodeRun<zkQuorDisplacement> run;
    run.set("amount", "1").set("direction", "[0, 0, 1]");
    ASSERT_TRUE(run.run(points));
    EXPECT_EQ(positions(points), std::vector<V3f>({V3f(0, 0, 1), V3f(5, 0, 1)}));

    auto strands = straightStrands(2);
    strands->removeAttribute("N");
    auto expected = positions(strands);
    for (V3f& p : expected)
        p += V3f(0, 0, 1);
    NodeRun<zkQuorDisplacement> fibres;
    fibres.set("amount", "1").set("direction", "[0, 0, 1]");
    ASSERT_TRUE(fibres.run(strands));
    EXPECT_EQ(positions(strands), expected);

    // The tangent frame is built on the normal: without one the object stays.
    auto unframed = straightStrands(2);
    // Unlike a missing dv, which is an error, a missing normal lets the run succeed and leaves the
    // points where they were.
    unframed->removeAttribute("N");
    auto const before = positions(unframed);
    NodeRun<zkQuorDisplacement> tangent;
    tangent.set("amount", "1").set("direction", "[0, 1, 0]").set("vectorSpace", "1");
    ASSERT_TRUE(tangent.run(unframed));
    EXPECT_EQ(positions(unframed), before);
}

TEST(DisplacementNode, SameResultAtAnyThreadCount)
{
    // The amount varies along the strand and from strand to strand, so an element computed with
    // another's index or values would show up as a difference.
    expectSameAtAnyThreadCount<zkQuorDisplacement>(
        [] { return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", StrandSpec{scatteredRoots(9000)})})}; },
        [](NodeRun<zkQuorDisplacement>& run) { run.set("amount", "$strandu * $id * 0.001").set("direction", "[1, 2, 0]"); },
        {"P"}, {"length"});
}

// Each point moves by its own normal, normalised or not, times the amount,
// with Imath's operations: the points go several at a time, and every group
// must give each point the bits of the one-point form, the normals that need
// Imath's careful length (zero, tiny, subnormal) or overflow among ordinary
// ones included, in every position of a group and in the tail.
TEST(DisplacementNode, NormalisedOffsetsHaveImathsBitsAtEveryPoint)
{
    // The square of 1e-20 is about 1e-40, below the smallest normal float, and 1e-40 is itself
    // subnormal. At the other end 3e19 squared is 9e38, above the largest float of about 3.4e38,
    // so the squared length overflows though the components are finite.
    float const tiny = 1e-20f;
    std::vector<V3f> normals = {V3f(0, 0, 0),        V3f(tiny, 0, 0),     V3f(0, -tiny, tiny), V3f(1e-40f, 0, 0),
                                V3f(3e19f, 0, -4e19f), V3f(3e38f, 3e38f, 0), V3f(-0.0f, 2, 0)};
    std::uint32_t random = 99u;
    // A small generator with a fixed start, so each run of the test sees the same normals. The top
    // 24 bits fit a float exactly; they are mapped to the range from -2 up to but not including 2.
    auto const next = [&random] {
        random = random * 1664525u + 1013904223u;
        return float(random >> 8) / float(1u << 24) * 4.0f - 2.0f;
    };
    // Ordinary normals, the special ones between them at shifting places.
    for (int i = 0; i < 300; ++i)
    {
        V3f const n(next(), next(), next());
        // Scaling by 1e-19 puts the squared length near the smallest normal float, where the
        // choice between the plain and the careful length is made. The step of 7 shares no factor
        // with 4 or 8, so these normals visit each position of a group of that width.
        normals.push_back(i % 7 == 3 ? V3f(n.x * 1e-19f, n.y * 1e-19f, 0) : n);
    }
    normals.push_back(V3f(tiny, tiny, tiny));
    for (bool normalize : {true, false})
    {
        using namespace ZK::AttributeTypes;
        auto points = std::make_shared<ZK::GeoObject>("dust", ZK::GeometryType::Particles);
        std::vector<V3f> before(normals.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = V3f(float(i) * 0.37f, 1.5f, -float(i % 11));
        points->addAttribute<V3f>("P", Vertex, before.size(), Static)->writable(0.0f) = before;
        points->addAttribute<V3f>("N", Vertex, normals.size(), Static)->writable(0.0f) = normals;
        NodeRun<zkQuorDisplacement> run;
        run.set("amount", "1.25").setBoolean("normalizeDirection", normalize);
        ASSERT_TRUE(run.run(points));
        auto const& P = positions(points);
        ASSERT_EQ(P.size(), normals.size());
        for (std::size_t i = 0; i < P.size(); ++i)
        {
            V3f direction = normals[i];
            if (normalize)
                direction.normalize();
            // The weight keeps its default of 1, leaving 1.25 as the whole factor, which a float
            // holds exactly. Unnormalised, 3e38 * 1.25 overflows to infinity, and the node must
            // give that same infinity.
            V3f const expected = before[i] + direction * 1.25f;
            for (int k = 0; k < 3; ++k)
            {
                // Bits are compared because == takes 0 and -0 for equal and a NaN for different
                // from itself.
                std::uint32_t got = 0, wanted = 0;
                std::memcpy(&got, &P[i][k], sizeof got);
                std::memcpy(&wanted, &expected[k], sizeof wanted);
                EXPECT_EQ(got, wanted) << "point " << i << " component " << k << " (normal " << normals[i] << ")"
                                       << (normalize ? " normalised" : "");
            }
        }
    }
}

// The new "length" of each strand is the polyline length of its displaced
// points, bit for bit, in one range of strands longer than the pieces the
// node works in: laid out back to back, each measured once its last vertex
// has moved, and sharing vertices, where a strand's points may still move
// with a later one.
TEST(DisplacementNode, LengthsAreThoseOfTheFinalPointsInOneRange)
{
    struct Case
    {
        char const* name;
        int shift; // the second strand's first vertex moved back by this many
    };
    for (Case const c : {Case{"back to back", 0}, Case{"sharing vertices", 3}})
    {
        SCOPED_TRACE(c.name);
        StrandSpec spec;
        spec.roots = rootsAlongX(5);
        spec.vertices = 450;
        auto strands = makeStrands("fur", spec);
        // With 450 vertices a strand, the second one now starts at 447 instead of 450. Vertices
        // 447 to 449 belong to strands 0 and 1 and are displaced by both, so strand 0 has its
        // final length only once strand 1 has been moved.
        ZK::writableValues(*strands->getAttributeAs<int>("rootID"))[1] -= c.shift;
        auto block = blockWith({strands});
        NodeRun<zkQuorDisplacement> run;
        run.set("direction", "[1, 0, 0]").set("amount", "$strandu * $strandu");
        // The grain of 100 exceeds the five strands, which keeps them in a single range; the
        // shared vertices are then handled in strand order.
        zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(100);
        ASSERT_TRUE(run.run({block}));
        auto const& P = positions(strands);
        auto const& lengths = values<float>(strands, "length");
        auto const& roots = values<int>(strands, "rootID");
        for (std::size_t s = 0; s < 5; ++s)
        {
            // Measured on the finished points from the start stored in "rootID", so the shifted
            // strand is followed as the node sees it.
            float const expected = ZK::polylineLength(P.data() + roots[s], 450);
            EXPECT_EQ(std::memcmp(&lengths[s], &expected, sizeof expected), 0)
                << "strand " << s << ": " << lengths[s] << " against " << expected;
            // An undisplaced strand is 4 long; this guards against a run that matched merely
            // because nothing moved.
            EXPECT_GT(lengths[s], 4.0f) << "strand " << s;
        }
    }
}
