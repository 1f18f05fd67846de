/*
 * Runs the grow node on small synthetic point clouds and checks the fibre object it makes: its
 * attributes, lengths, error texts and log lines. A fixture owns the graph and one node named
 * grow1, so the fibres grown from an object pts are looked up as pts_grow1. A test sets parameter
 * expressions first, then passes points, with or without a guide block, through the fixture's run
 * helper and reads the result back by attribute name. Parameters stay set between runs of the same
 * test. The last tests cover large inputs, cancellation and thread counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/zkMurmurHash.h"
#include "nodes/zkQuorGrow.h"
#include "nodes_fixture.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"

using namespace nodetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// Points along x at (i, 0, 0) with normals +z and every attribute Scatter writes.
std::shared_ptr<ZK::GeoObject> pointsObject(int count, std::string const& name = "pts")
{
    // The values depend on the index, so an attribute copied from the wrong point shows up in the
    // checks. Ids step by three (0, 3, 6, 9) and so differ from the indices after the first point,
    // which lets a test tell a lookup by id from one by position.
    auto points = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Particles);
    std::vector<V3> P, N, offsets;
    std::vector<float> ids, s, t, faces, rotations;
    for (int i = 0; i < count; ++i)
    {
        P.emplace_back(float(i), 0.0f, 0.0f);
        N.emplace_back(0.0f, 0.0f, 1.0f);
        offsets.emplace_back(0.0f, float(i), 0.0f);
        ids.push_back(float(3 * i));
        s.push_back(0.25f * float(i));
        t.push_back(0.5f);
        faces.push_back(float(i % 2));
        // Nine floats for each point: point i holds 9i to 9i + 8, so with three points the values
        // run from 0 to 26.
        for (int k = 0; k < 9; ++k)
            rotations.push_back(float(i * 9 + k));
    }
    // P and Pundef get the same values, as do N and Nundef, so the moving pose and the rest pose
    // coincide. Only P and N are dynamic, a difference the layout test expects to find again on
    // the fibres.
    setValues(*points, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*points, "Pundef", P, AT::Vertex);
    setValues(*points, "N", N, AT::Vertex, AT::Dynamic);
    setValues(*points, "Nundef", N, AT::Vertex);
    setValues(*points, "id", ids, AT::Vertex);
    setValues(*points, "s", s, AT::Vertex);
    setValues(*points, "t", t, AT::Vertex);
    setValues(*points, "faceindex", faces, AT::Vertex);
    setValues(*points, "motion_offset", offsets, AT::Vertex);
    setValues(*points, "motion_rotation", rotations, AT::Vertex);
    points->setMetaDataString("source_object", "body");
    return points;
}

// GoogleTest builds a new fixture for each TEST_F, so expressions set in one test do not reach the
// next. Within one test they persist, and loops over cases must set each parameter that varies.
struct Grow : public ::testing::Test
{
    // The node name matters: it is the suffix of the output object's name and appears in the error
    // and log texts compared below.
    Grow() { node = fixture.add<zkQuorGrow>("grow1", 2); }

    // Takes expression text, so a plain number such as "2" and a reference to a point attribute
    // such as "$N" go the same way.
    void set(std::string const& name, std::string const& expression) { node->getParameterPtr(name)->setExpr(expression); }

    std::shared_ptr<zkQuorData> grow(std::shared_ptr<ZK::GeoObject> const& points,
                                     std::shared_ptr<zkQuorData> guides = nullptr)
    {
        // The guide block becomes a second input only when one is given. Otherwise the node runs
        // with a single input, the least its type allows.
        std::vector<std::shared_ptr<zkQuorData>> inputs{blockWith({points})};
        if (guides)
            inputs.push_back(guides);
        return GraphFixture::run(node, inputs);
    }

    GraphFixture fixture;
    std::shared_ptr<zkQuorGrow> node;
};

} // namespace

TEST_F(Grow, TypeDescriptionAndParameters)
{
    ZK::TypeInfo const& info = zkQuorGrow::factory->info();
    EXPECT_EQ(info.typeName, "grow");
    EXPECT_EQ(info.niceName, "Grow");
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.minInputs, 1);
    EXPECT_EQ(info.maxInputs, 2);
    EXPECT_TRUE(info.newDataStream);
    // Pins the order of the registry: grow has to come directly after scatter.
    EXPECT_EQ(zkQuorTypeRegistry::global()->getTypeIndex("grow"),
              zkQuorTypeRegistry::global()->getTypeIndex("scatter") + 1);
    EXPECT_EQ(node->inputName(0), "Source Points");
    EXPECT_EQ(node->inputName(1), "");
    EXPECT_TRUE(node->accepts(ZK::GeometryType::Particles));
    EXPECT_FALSE(node->accepts(ZK::GeometryType::Mesh));
    // The order of the names is part of the check, not just their presence.
    EXPECT_THAT(node->tabs().front().parameterNames,
                ElementsAre("direction", "lengthMin", "lengthMax", "lengthMultiplier", "lengthBias", "segmentCount",
                            "inherit"));
    EXPECT_EQ(node->getParameterPtr("direction")->getExpr(), "$N");
    EXPECT_EQ(node->getParameterPtr("segmentCount")->label(), "Segement Count");
    EXPECT_EQ(node->getParameterPtr("segmentCount")->asInt(), 10);
    EXPECT_EQ(node->getParameterPtr("lengthBias")->softMin, -1.0f);
}

TEST_F(Grow, FibresObjectLayoutAndValues)
{
    set("lengthMin", "2");
    set("lengthMax", "2");
    // The translation must turn up as the transform of the fibre object. With equal length bounds
    // no random draw can change a length, so each fibre is exactly 2 long.
    Imath::M44f transform;
    transform.setTranslation(V3(0.0f, 4.0f, 0.0f));
    auto points = pointsObject(3);
    points->setXform(transform);
    auto const result = grow(points);
    ASSERT_TRUE(result) << fixture.graph->errorString();
    ASSERT_EQ(result->numObjects(), 1u);
    auto const fibres = result->getObject("pts_grow1");
    ASSERT_TRUE(fibres);
    EXPECT_EQ(fibres->getGeometryType(), ZK::GeometryType::Fibres);
    EXPECT_EQ(fibres->getMetaDataString("source_object", "?"), "body");
    EXPECT_EQ(fibres->xform(), transform);

    // One row for each attribute the fibres must carry. count is the number of elements in the
    // whole object, not per fibre.
    struct Expected
    {
        char const* name;
        ZK::AttributeTypes::DataType type;
        AT::DetailType detail;
        bool dynamic;
        bool hidden;
        std::size_t count;
    };
    // Three points with the default ten segments give 3 x 11 = 33 vertices, the size of the Vertex
    // rows. Uniform rows have one element per fibre, except motion_rotation, which has nine floats
    // for each and so 27. What was Vertex data on the points becomes Uniform here, because one
    // point turns into one fibre.
    Expected const table[] = {
        {"P", ZK::AttributeTypes::Vector, AT::Vertex, true, false, 33},
        {"Pundef", ZK::AttributeTypes::Vector, AT::Uniform, false, false, 3},
        {"numVertices", ZK::AttributeTypes::Int, AT::Uniform, false, false, 3},
        {"id", ZK::AttributeTypes::Float, AT::Uniform, false, false, 3},
        {"strandu", ZK::AttributeTypes::Float, AT::Vertex, false, false, 33},
        {"length", ZK::AttributeTypes::Float, AT::Uniform, false, false, 3},
        {"N", ZK::AttributeTypes::Vector, AT::Uniform, true, false, 3},
        {"Nundef", ZK::AttributeTypes::Vector, AT::Uniform, false, false, 3},
        {"s", ZK::AttributeTypes::Float, AT::Uniform, false, false, 3},
        {"t", ZK::AttributeTypes::Float, AT::Uniform, false, false, 3},
        {"rootID", ZK::AttributeTypes::Int, AT::Uniform, false, true, 3},
        {"motion_offset", ZK::AttributeTypes::Vector, AT::Uniform, false, true, 3},
        {"motion_rotation", ZK::AttributeTypes::Float, AT::Uniform, false, true, 27},
        {"faceindex", ZK::AttributeTypes::Float, AT::Uniform, false, true, 3},
    };
    // An attribute added to the node's output fails here until it gets a row in the table.
    EXPECT_EQ(fibres->numAttributes(), std::size(table) + 1) << "plus the transform";
    for (Expected const& e : table)
    {
        auto const attribute = fibres->getAttribute(e.name);
        ASSERT_TRUE(attribute) << e.name;
        EXPECT_EQ(attribute->type(), e.type) << e.name;
        EXPECT_EQ(attribute->detailType(), e.detail) << e.name;
        EXPECT_EQ(attribute->isDynamic(), e.dynamic) << e.name;
        EXPECT_EQ(attribute->isHidden(), e.hidden) << e.name;
        EXPECT_EQ(attribute->numElements(), e.count) << e.name;
    }

    auto const P = valuesOf<V3>(*fibres, "P");
    auto const strandu = valuesOf<float>(*fibres, "strandu");
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k <= 10; ++k)
        {
            // Vertices are stored fibre after fibre, eleven apiece: the tip of the last fibre is
            // 11 * 2 + 10 = 32.
            std::size_t const v = static_cast<std::size_t>(11 * f + k);
            EXPECT_EQ(P[v].x, float(f));
            // Length 2 over ten segments moves 0.2 per vertex along the +z normal, the default
            // direction.
            EXPECT_NEAR(P[v].z, 0.2f * float(k), 1e-5f);
            EXPECT_NEAR(strandu[v], 0.1f * float(k), 1e-5f);
        }
    EXPECT_EQ(P[10].z, 2.0f) << "the last vertex is clamped to the length";
    EXPECT_EQ(strandu[10], 1.0f);
    EXPECT_THAT(valuesOf<int>(*fibres, "numVertices"), ElementsAre(11, 11, 11));
    // rootID is the index of a fibre's first vertex, which is the running sum of the vertex counts
    // before it.
    EXPECT_THAT(valuesOf<int>(*fibres, "rootID"), ElementsAre(0, 11, 22));
    EXPECT_THAT(valuesOf<float>(*fibres, "id"), ElementsAre(0.0f, 3.0f, 6.0f));
    EXPECT_THAT(valuesOf<float>(*fibres, "length"), ElementsAre(2.0f, 2.0f, 2.0f));
    EXPECT_THAT(valuesOf<float>(*fibres, "s"), ElementsAre(0.0f, 0.25f, 0.5f));
    EXPECT_THAT(valuesOf<float>(*fibres, "faceindex"), ElementsAre(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(valuesOf<V3>(*fibres, "motion_offset")[2], V3(0.0f, 2.0f, 0.0f));
    auto const rotation = valuesOf<float>(*fibres, "motion_rotation");
    // Element 9 opens the second fibre's matrix and element 26 closes the third's, so the two
    // together catch a wrong stride.
    EXPECT_EQ(rotation[9], 9.0f);
    EXPECT_EQ(rotation[26], 26.0f);
    // The fibre attributes are mapped to other names for output, while length keeps its own.
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "id"), "fur_id");
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "N"), "surf_n");
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "t"), "surf_t");
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "length"), "length");
}

TEST_F(Grow, LengthsFollowBoundsBiasAndFactors)
{
    // low and high are the shortest and longest length expected over all points of the case.
    struct Case
    {
        char const* bias;
        char const* multiplier;
        float globalLength;
        float low;
        float high;
    };
    // Bias 1 puts each length at the upper bound 3, bias -1 at the lower bound 1, and 0 spreads
    // them between the two. The multiplier and the graph's global length then scale the result: 3
    // x 2 = 6 and 3 x 0.5 = 1.5.
    Case const cases[] = {
        {"1", "1", 1.0f, 3.0f, 3.0f},   {"-1", "1", 1.0f, 1.0f, 1.0f}, {"0", "1", 1.0f, 1.0f, 3.0f},
        {"1", "2", 1.0f, 6.0f, 6.0f},   {"1", "1", 0.5f, 1.5f, 1.5f},
    };
    set("lengthMin", "1");
    set("lengthMax", "3");
    for (Case const& c : cases)
    {
        set("lengthBias", c.bias);
        set("lengthMultiplier", c.multiplier);
        // This is a value of the graph and not of the node. It is set for each case because the
        // graph lives as long as the test.
        fixture.graph->setGlobalFloat("length", c.globalLength);
        auto const result = grow(pointsObject(50));
        ASSERT_TRUE(result && result->getObject("pts_grow1")) << c.bias;
        auto const lengths = valuesOf<float>(*result->getObject("pts_grow1"), "length");
        ASSERT_EQ(lengths.size(), 50u);
        auto const range = std::minmax_element(lengths.begin(), lengths.end());
        // A case without spread must match almost exactly. With spread, fifty draws need only come
        // near the bounds: for bias 0 the shortest may be up to 1.3 and the longest has to reach
        // 2.7.
        EXPECT_NEAR(*range.first, c.low, c.low == c.high ? 1e-5f : 0.3f) << c.bias << " " << c.multiplier;
        EXPECT_NEAR(*range.second, c.high, c.low == c.high ? 1e-5f : 0.3f) << c.bias << " " << c.multiplier;
    }
}

TEST_F(Grow, SameIdAndParametersGiveTheSameLength)
{
    set("lengthMax", "5");
    auto points = pointsObject(4);
    // Points 0, 1 and 3 share id 7 although they lie at different positions, so equal lengths show
    // that the draw depends on the id and not on the index or the root.
    setValues(*points, "id", std::vector<float>{7.0f, 7.0f, 8.0f, 7.0f}, AT::Vertex);
    auto const lengths = valuesOf<float>(*grow(points)->getObject("pts_grow1"), "length");
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_EQ(lengths[0], lengths[1]);
    EXPECT_EQ(lengths[0], lengths[3]);
    EXPECT_NE(lengths[0], lengths[2]);
}

TEST_F(Grow, SegmentCountsAndDegenerateFibres)
{
    // fibres and vertices are totals over the three points: two segments give three vertices per
    // fibre, hence 9.
    struct Case
    {
        char const* segments;
        char const* multiplier;
        char const* direction;
        std::size_t fibres;
        std::size_t vertices;
        char const* said; // on the log
    };
    Case const cases[] = {
        {"0", "1", "$N", 3, 3, ""},        // one vertex at the root, said nothing about
        {"", "1", "$N", 3, 3, ""},
        {"-4", "1", "$N", 3, 3, "( grow1 in None ) Segment count -4 is negative; fibres are grown with one vertex."},
        {"2", "0", "$N", 0, 0, ""},        // no length, no fibres
        {"2", "-1", "$N", 0, 0, ""},       // negative lengths neither
        {"2", "1", "[0,0,0]", 3, 9, ""},   // a zero direction still records the fibre
    };
    for (Case const& c : cases)
    {
        set("segmentCount", c.segments);
        set("lengthMultiplier", c.multiplier);
        set("direction", c.direction);
        // The capture wraps the run alone and is closed before any check. GoogleTest allows one
        // stdout capture at a time, so each iteration has to end its own.
        testing::internal::CaptureStdout();
        auto const result = grow(pointsObject(3));
        std::string const log = testing::internal::GetCapturedStdout();
        if (*c.said)
        {
            EXPECT_NE(log.find(c.said), std::string::npos) << c.segments << ": " << log;
        }
        else
        {
            EXPECT_EQ(log.find("Segment count"), std::string::npos) << log;
        }
        ASSERT_TRUE(result) << c.segments;
        auto const fibres = result->getObject("pts_grow1");
        if (c.fibres == 0)
        {
            // Growing nothing is not an error: the node still returns a block, but one without
            // objects. There are no attributes to read then, so the rest of the checks is skipped.
            EXPECT_EQ(result->numObjects(), 0u) << c.segments << " " << c.multiplier;
            continue;
        }
        ASSERT_TRUE(fibres);
        auto const P = valuesOf<V3>(*fibres, "P");
        EXPECT_EQ(valuesOf<int>(*fibres, "numVertices").size(), c.fibres);
        EXPECT_EQ(P.size(), c.vertices) << c.segments;
        // A fibre with one vertex or with no extent has nothing to divide by, and its strandu must
        // still be a finite number.
        for (float u : valuesOf<float>(*fibres, "strandu"))
            EXPECT_TRUE(std::isfinite(u));
        // Both a zero direction and a single vertex per fibre leave all vertices on the root.
        // Checking z is enough, since the points lie at z = 0 with normals along +z.
        if (std::string(c.direction) == "[0,0,0]" || c.vertices == c.fibres)
        {
            for (std::size_t v = 0; v < P.size(); ++v)
                EXPECT_EQ(P[v].z, 0.0f) << "every vertex at the root";
        }
    }
}

TEST_F(Grow, InheritedAttributes)
{
    // Each attribute added here stands for one rule of inheriting: one constant value, one value
    // per point, too few values (P2 has two for three points), none, a type that is not copied,
    // and a name the fibres already use.
    auto points = pointsObject(3);
    setValues(*points, "width", std::vector<float>{0.5f}, AT::Constant);
    setValues(*points, "color", std::vector<V3>{V3(1.0f), V3(2.0f), V3(3.0f)}, AT::Vertex);
    setValues(*points, "P2", std::vector<V3>{V3(1.0f), V3(2.0f)}, AT::Vertex);
    setValues(*points, "empty", std::vector<float>{}, AT::Vertex);
    setValues(*points, "count", std::vector<int>{1, 2, 3}, AT::Vertex);
    setValues(*points, "length", std::vector<float>{9.0f, 9.0f, 9.0f}, AT::Vertex);
    // The doubled space is deliberate input: the list must split on runs of blanks. The names
    // missing and P are listed to be passed over.
    node->getParameterPtr("inherit")->setString("width  missing color P length P2 empty count");
    auto const fibres = grow(points)->getObject("pts_grow1");
    ASSERT_TRUE(fibres);
    auto const width = fibres->getAttributeAs<float>("width");
    ASSERT_TRUE(width);
    EXPECT_EQ(width->detailType(), AT::Constant);
    EXPECT_THAT(width->readable(0.0f), ElementsAre(0.5f));
    auto const color = fibres->getAttributeAs<V3>("color");
    ASSERT_TRUE(color);
    // Per-point values turn into per-fibre values, whereas the constant above keeps its detail.
    EXPECT_EQ(color->detailType(), AT::Uniform);
    EXPECT_THAT(color->readable(0.0f), ElementsAre(V3(1.0f), V3(2.0f), V3(3.0f)));
    // The fibres' own attributes are never replaced; short, empty and int attributes are not copied.
    EXPECT_EQ(valuesOf<V3>(*fibres, "P").size(), 33u);
    // The points carry 9 under this name, so 1 shows that the grown length was kept.
    EXPECT_THAT(valuesOf<float>(*fibres, "length"), ElementsAre(1.0f, 1.0f, 1.0f));
    for (char const* skipped : {"missing", "P2", "empty", "count"})
        EXPECT_FALSE(fibres->hasAttribute(skipped)) << skipped;
}

TEST_F(Grow, PointsWithoutTheirRestFrameAreRefused)
{
    for (char const* removed : {"Pundef", "Nundef", "id"})
    {
        // A graph of its own for each case keeps errorString down to the one message under test.
        GraphFixture local;
        auto growNode = local.add<zkQuorGrow>("grow1");
        auto points = pointsObject(3);
        points->removeAttribute(removed);
        EXPECT_FALSE(GraphFixture::run(growNode, {blockWith({points})})) << removed;
        EXPECT_EQ(local.graph->errorString(), std::string("( grow1 in None ) Input points are missing the \"") +
                                                  removed + "\" attribute.\n");
    }
    // Optional attributes default: no motion, no surface coordinates.
    auto points = pointsObject(2);
    // The removals add up on the same points, so this single run lacks all five attributes.
    for (char const* removed : {"s", "t", "faceindex", "motion_offset", "motion_rotation"})
        points->removeAttribute(removed);
    auto const fibres = grow(points)->getObject("pts_grow1");
    ASSERT_TRUE(fibres);
    EXPECT_THAT(valuesOf<float>(*fibres, "s"), ElementsAre(0.0f, 0.0f));
    // Element 13 is 9 + 4, the centre of the second fibre's 3x3 matrix. It is 1 because the
    // default rotation is the identity.
    EXPECT_EQ(valuesOf<float>(*fibres, "motion_rotation")[13], 1.0f);
}

TEST_F(Grow, GuidesScaleTheLength)
{
    // One guide of length 2 at the first point's root, weighted fully.
    auto guides = strandtest::strandsObject({3}, 1, "guides");
    // The guide's normal and rest root match those of the single point, which lies at the origin.
    // The distance is therefore 0, well within the radius of 1.
    setValues(*guides, "N", std::vector<V3>{V3(0.0f, 0.0f, 1.0f)}, AT::Uniform, AT::Dynamic);
    setValues(*guides, "maxNumberOfGuideInfluences", std::vector<int>{4}, AT::Constant);
    for (char const* radius : {"innerRadius", "outerRadius", "weight"})
        setValues(*guides, radius, std::vector<float>{1.0f}, AT::Uniform);
    setValues(*guides, "Pundef", std::vector<V3>{V3(0.0f)}, AT::Uniform);
    setValues(*guides, "Nundef", std::vector<V3>{V3(0.0f, 0.0f, 1.0f)}, AT::Uniform);
    auto block = std::make_shared<zkQuorData>();
    block->strandSystem = std::make_shared<zkQuorStrandSystem>(guides);
    auto const result = grow(pointsObject(1), block);
    ASSERT_TRUE(result && result->getObject("pts_grow1"));
    // The same point grows to length 1 without guides, as the second half of this test checks, and
    // to the guide's length of 2 here.
    EXPECT_NEAR(valuesOf<float>(*result->getObject("pts_grow1"), "length")[0], 2.0f, 1e-4f);

    // A strand system without strands is ignored.
    auto emptyBlock = std::make_shared<zkQuorData>();
    emptyBlock->strandSystem = std::make_shared<zkQuorStrandSystem>(nullptr);
    auto const plain = grow(pointsObject(1), emptyBlock);
    ASSERT_TRUE(plain && plain->getObject("pts_grow1"));
    EXPECT_EQ(valuesOf<float>(*plain->getObject("pts_grow1"), "length")[0], 1.0f);
}

TEST_F(Grow, GroupFilterSelectsPoints)
{
    auto points = pointsObject(4);
    auto block = blockWith({points});
    auto group = std::make_shared<zkQuorData::Group>("tips", zkQuorData::kElementGroup);
    // Members are ids, not indices. The four points have ids 0, 3, 6 and 9, so points 1 and 3 are
    // selected; taken as an index, 9 would not exist.
    group->addGroupMember("pts", 3);
    group->addGroupMember("pts", 9);
    block->addGroup(group);
    node->getParameterPtr("group")->setString("tips");
    auto const result = GraphFixture::run(node, {block});
    ASSERT_TRUE(result && result->getObject("pts_grow1"));
    EXPECT_THAT(valuesOf<float>(*result->getObject("pts_grow1"), "id"), ElementsAre(3.0f, 9.0f));
}

TEST_F(Grow, EveryElementOfTheFibresIsWrittenWhateverTheMemoryHeld)
{
    set("lengthMax", "3");
    set("segmentCount", "6");
    // Several thread counts are tried because the split of the points among threads decides who
    // writes which element. An element that nobody writes would keep whatever its allocation held
    // before.
    for (int threads : {1, 4, 32})
    {
        dirtyFreedMemory();
        auto const result = withThreads(threads, [&] { return grow(pointsObject(5000)); });
        auto const fibres = result ? result->getObject("pts_grow1") : nullptr;
        ASSERT_TRUE(fibres) << threads << " threads";
        // Six segments make seven vertices per fibre, 35000 in all.
        EXPECT_EQ(valuesOf<float>(*fibres, "strandu").size(), 5000u * 7u) << threads << " threads";
        EXPECT_EQ(firstUnwrittenAttribute(*fibres), "") << threads << " threads";
    }
}

// An evaluation cancelled while the engine runs: the points it never reached
// give no fibres, and the node makes no object of a partly written table.
TEST_F(Grow, AnEvaluationCancelledWhileTheEngineRunsMakesNoFibres)
{
    set("segmentCount", "6");
    for (int threads : {1, 4})
    {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        auto const result =
            runCancelledOnCall(*node, "lengthMax", 200, threads, [&] { return grow(pointsObject(5000)); });
        // Cancelling still yields a result block; only the fibre object has to be absent from it.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->getObject("pts_grow1"));
    }
}

TEST_F(Grow, ResultsAreIdenticalWithAnyThreadCount)
{
    set("lengthMax", "3");
    set("lengthBias", "0.3");
    set("segmentCount", "4");
    auto groom = strandtest::strandsObject({3, 4, 5, 2}, 0, "groom");
    // Roots facing the points' normal, so that the groom weighs in.
    setValues(*groom, "N", std::vector<V3>(4, V3(0.0f, 0.0f, 1.0f)), AT::Uniform, AT::Dynamic);
    // Each run builds new points and a new block but shares the node and the groom. Different
    // length bounds with a bias give every point its own draw, so a draw that depended on thread
    // order would change the hash.
    auto run = [&] {
        auto block = std::make_shared<zkQuorData>();
        block->strandSystem = std::make_shared<zkQuorStrandSystem>(groom);
        auto const result = grow(pointsObject(20000), block);
        EXPECT_TRUE(result);
        // One fibre per point: a node that grew nothing would hash alike at
        // any thread count too.
        auto const fibres = result ? result->getObject("pts_grow1") : nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return a hash. That is also why a null result is guarded by hand.
        EXPECT_EQ(fibres ? valuesOf<int>(*fibres, "numVertices").size() : 0u, 20000u);
        return hashOf(result);
    };
    // The run on one thread is the reference the other two are held against.
    ZK::MurmurHash const one = withThreads(1, run);
    EXPECT_EQ(withThreads(4, run), one);
    EXPECT_EQ(withThreads(32, run), one);
}
