// The Arnold procedural node: its node library entry and parameters, the
// sample times, motion range and cache path its init works out, the children
// it makes of hand-made results (one kind of node per kind of object, with
// motion keys, user data and instancing), its errors through the renderer's
// error channel, and the built node library run by quorRenderArnold on the
// bundled example.
#include "zkQuorArnold.h"

#include "render_test_support.h"

#include <ai.h>
#include <ai_standin.h>

#include "execution/zkQuorGraphExecution.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

#include <cstdlib>
#include <filesystem>

// The node library's entry point, declared here so that the tests can both register it and call it
// directly.
AI_EXPORT_LIB bool NodeLoader(int index, AtNodeLib* node);

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

namespace
{

// Joins the error messages recorded since the last clearMessages, one per line. Warnings and
// information are left out, so an empty string means that no error was reported.
std::string errors()
{
    std::string out;
    for (AiStandIn::Message const& m : AiStandIn::messages())
        if (m.severity == AiStandIn::Message::Error)
            out += m.text + "\n";
    return out;
}

// Flattens an array key by key. With 9 elements and 3 keys it gives 27 values, and the first
// element of key 2 is at index 18.
std::vector<float> floats(AtArray const* array)
{
    std::vector<float> out;
    for (std::uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
        out.push_back(AiArrayGetFlt(array, i));
    return out;
}

std::vector<std::uint32_t> uints(AtArray const* array)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
        out.push_back(AiArrayGetUInt(array, i));
    return out;
}

// Tells a parameter that was written from one that merely reads back its default, which a getter
// alone cannot do.
bool isSet(AtNode const* node, std::string const& name)
{
    auto const set = AiStandIn::setParameters(node);
    return std::find(set.begin(), set.end(), name) != set.end();
}

// Stores one sample at time 0 and lets the vector set the number of elements, so a test can also
// supply a wrong count on purpose. Using a name again replaces the earlier attribute, which the
// mesh and radius checks rely on.
template <typename T>
std::shared_ptr<ZK::Attribute<T>> put(ZK::GeoObject& object, std::string const& name, AT::DetailType detail,
                                      std::vector<T> values)
{
    auto attribute = object.addAttribute<T>(name, detail, 0, AT::Static);
    attribute->writable(0.0f) = std::move(values);
    return attribute;
}

// The node library registered once; a universe and a zkQuorArnold node per
// test, with the message record emptied.
class Arnold : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AiStandIn::echoMessages(false);
        AiStandIn::registerNodeLibrary(NodeLoader);
    }

    // Fills the context by hand with the result and a single sample time, so tests of the
    // generated children need neither a cache nor init.
    void SetUp() override
    {
        AiStandIn::clearMessages();
        universe = AiUniverse();
        node = AiNode(universe, AtString("zkQuorArnold"), AtString("quor1"), nullptr);
        ASSERT_NE(node, nullptr);
        context = std::make_shared<zkQuorArnoldContext>();
        context->result = result;
        context->sampleTimes = {0.0f};
    }

    // Cleanup needs the node, and the node belongs to the universe, so the universe goes last. The
    // user data is null when init was not called or failed, and cleanup is then skipped.
    void TearDown() override
    {
        if (userData)
            zkQuorArnoldProceduralCleanup(node, userData);
        // Cleared because reset() runs this in the middle of a test and it runs again at the end;
        // a stale pointer would be cleaned up twice.
        userData = nullptr;
        AiUniverseDestroy(universe);
        universe = nullptr;
    }

    // A fresh universe and node for the next row of a table.
    void reset()
    {
        // Both calls are virtual, so in a derived fixture the new node is prepared by that
        // fixture's own SetUp as well. The result object is a member and outlives the reset.
        TearDown();
        SetUp();
    }

    std::shared_ptr<ZK::GeoObject> add(std::string const& name, ZK::GeometryType type)
    {
        auto object = std::make_shared<ZK::GeoObject>(name, type);
        result->addObject(object);
        return object;
    }

    // Two strands of 4 and 5 vertices (end knots included).
    std::shared_ptr<ZK::GeoObject> twoStrands()
    {
        auto fibres = add("hair", ZK::GeometryType::Fibres);
        std::vector<V3> P;
        // The x of each point is its own index, so a test can see which points arrived: 0 to 3 are
        // strand 0 and 4 to 8 strand 1.
        for (int i = 0; i < 9; ++i)
            P.emplace_back(float(i), 0.0f, 0.0f);
        put(*fibres, "P", AT::Vertex, P);
        put(*fibres, "numVertices", AT::Uniform, std::vector<int>{4, 5});
        return fibres;
    }

    // Does both steps for one object: creating the child, then giving it its transform. Tests that
    // expect a refusal call generateObject on its own.
    AtNode* make(std::shared_ptr<ZK::GeoObject> const& object)
    {
        AtNode* child = context->generateObject(node, object);
        context->applyTransform(child, object);
        return child;
    }

    // Returns 1 on success and leaves the user data in the fixture, where TearDown finds and
    // releases it.
    int init()
    {
        return zkQuorArnoldProceduralInit(node, &userData);
    }

    // Null until init has succeeded, so look at the result of init before using it.
    ProceduralData* data() const { return static_cast<ProceduralData*>(userData); }

    void setSamples(std::vector<float> values)
    {
        // AiArrayConvert copies the values, so the local vector may end with this function. The
        // array has one key, and an empty vector makes one key with no elements.
        AiNodeSetArray(node, AtString("samples"),
                       AiArrayConvert(std::uint32_t(values.size()), 1, AI_TYPE_FLOAT, values.data()));
    }

    AtUniverse* universe = nullptr;
    AtNode* node = nullptr;
    void* userData = nullptr;
    std::shared_ptr<zkQuorData> result = std::make_shared<zkQuorData>();
    std::shared_ptr<zkQuorArnoldContext> context;
};

TEST_F(Arnold, TheLibraryOffersOneProceduralWithItsParameters)
{
    AtNodeLib record;
    // Arnold asks for nodes at rising indices until the loader returns false, so a library of one
    // node must refuse index 1.
    EXPECT_FALSE(NodeLoader(1, &record));
    EXPECT_EQ(record.name, nullptr);
    ASSERT_TRUE(NodeLoader(0, &record));
    EXPECT_EQ(record.node_type, 256);
    EXPECT_EQ(record.output_type, 255);
    EXPECT_STREQ(record.name, "zkQuorArnold");
    EXPECT_STREQ(record.version, "7.4.3.0");
    // The method table is stored as an untyped pointer; the cast is right only for a node
    // registered as a procedural.
    auto const* methods = static_cast<AtProceduralNodeMethods const*>(record.methods->dmethods);
    EXPECT_NE(record.methods->cmethods->Parameters, nullptr);
    EXPECT_EQ(record.methods->cmethods->Initialize, nullptr);
    EXPECT_NE(methods->ProceduralGetNode, nullptr);
    EXPECT_EQ(methods->ProceduralViewport, nullptr);

    EXPECT_EQ(AiNodeGetInt(node, AtString("frame")), 1);
    EXPECT_EQ(AiNodeGetFlt(node, AtString("width")), 1.0f);
    EXPECT_STREQ(AiNodeGetStr(node, AtString("filename")).c_str(), "");
    EXPECT_FALSE(AiNodeGetBool(node, AtString("setDeformTimeSamples")));
    // The untouched default has neither elements nor keys. Init treats this as "not given" and
    // evaluates at time 0, whereas one key without elements is refused, so the two must stay
    // distinguishable.
    AtArray const* samples = AiNodeGetArray(node, AtString("samples"));
    EXPECT_EQ(AiArrayGetNumElements(samples), 0u);
    EXPECT_EQ(AiArrayGetNumKeys(samples), 0u);
    EXPECT_EQ(errors(), "");
}

TEST_F(Arnold, SerialInitialisationComesFromTheEnvironment)
{
    struct Row
    {
        char const* value;
        bool parallel;
    };
    // The value is read as a number with its base taken from the prefix, so "1", "0x1" and "01"
    // all mean 1 and ask for serial init. Other numbers, an empty string and an unset variable
    // leave init parallel.
    for (Row const row : {Row{"1", false}, Row{"0x1", false}, Row{"01", false}, Row{"2", true}, Row{"", true},
                          Row{nullptr, true}})
    {
        if (row.value)
            ::setenv("QUOR_ARNOLD_SERIAL_INIT", row.value, 1);
        else
            ::unsetenv("QUOR_ARNOLD_SERIAL_INIT");
        // The parameter function writes metadata into the entry it is given, hence the cast.
        // Calling it again for each row overwrites the value left by the row before.
        AtNodeEntry* entry = const_cast<AtNodeEntry*>(AiStandIn::findNodeEntry("zkQuorArnold"));
        AtList* none = nullptr;
        zkQuorArnoldParameters(none, entry);
        // Starts as the wrong answer, so the check cannot pass on a value that was never written.
        bool parallel = !row.parallel;
        EXPECT_TRUE(AiMetaDataGetBool(entry, AtString(), AtString("parallel_init"), &parallel));
        EXPECT_EQ(parallel, row.parallel) << (row.value ? row.value : "unset");
    }
    ::unsetenv("QUOR_ARNOLD_SERIAL_INIT");
}

TEST_F(Arnold, FibresBecomeCurvesWithDefaultRadiusAndUserData)
{
    auto fibres = twoStrands();
    put(*fibres, "s", AT::Uniform, std::vector<float>{0.1f, 0.2f});
    put(*fibres, "t", AT::Uniform, std::vector<float>{0.3f, 0.4f});
    // Fractions are chosen to tell truncation from rounding: the expected ids are 7 and 8, where
    // rounding would give 8 twice.
    put(*fibres, "id", AT::Uniform, std::vector<float>{7.9f, 8.2f});
    put(*fibres, "orientations", AT::Vertex, std::vector<V3>(9, V3(0, 0, 1)));
    put(*fibres, "clump", AT::Vertex, std::vector<float>{0, 1, 2, 3, 10, 11, 12, 13, 14});
    put(*fibres, "tint", AT::Constant, std::vector<V3>{V3(1, 2, 3)});
    put(*fibres, "width", AT::Varying, std::vector<float>{});   // mapped to a reserved name below
    fibres->removeAttribute("width");
    put(*fibres, "thickness", AT::Uniform, std::vector<float>{5, 6});
    // Mapping is what offers an attribute to the renderer as user data. "thickness" goes out under
    // the name "width", which must be held back.
    for (auto const& [from, to] : std::vector<std::pair<char const*, char const*>>{
             {"clump", "clump"}, {"tint", "tint"}, {"thickness", "width"}})
        result->mapAttribute(ZK::GeometryType::Fibres, from, to);
    // The global name is joined to the object's name with a bar, giving "G|hair".
    context->globalName = "G";
    context->width = 2.0f;
    context->curveMode = 1;
    context->minPixelWidth = 0.5f;

    AtNode* curves = make(fibres);
    ASSERT_NE(curves, nullptr) << errors();
    EXPECT_STREQ(AiNodeEntryGetName(AiNodeGetNodeEntry(curves)), "curves");
    EXPECT_STREQ(AiNodeGetName(curves), "G|hair");
    EXPECT_EQ(AiNodeGetParent(curves), node);
    EXPECT_EQ(AiStandIn::userDeclaration(curves, "curve_id"), "uniform UINT");
    EXPECT_THAT(uints(AiNodeGetArray(curves, AtString("curve_id"))), ElementsAre(7u, 8u));
    // The pairs are interleaved, s then t for each strand, one pair per curve.
    EXPECT_THAT(floats(AiNodeGetArray(curves, AtString("uvs"))), ElementsAre(0.1f, 0.3f, 0.2f, 0.4f));
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(curves, AtString("orientations"))), 9u);
    // The control points keep the end knots, 4 + 5 in all, because a Catmull-Rom curve needs them;
    // data along the curve has two fewer per strand.
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(curves, AtString("points"))), 9u);
    // 2 + 3 varying points, 0.01 times the width factor each.
    EXPECT_THAT(floats(AiNodeGetArray(curves, AtString("radius"))), ElementsAre(0.02f, 0.02f, 0.02f, 0.02f, 0.02f));
    EXPECT_STREQ(AiNodeGetStr(curves, AtString("basis")).c_str(), "catmull-rom");
    EXPECT_EQ(AiNodeGetInt(curves, AtString("mode")), 1);
    EXPECT_EQ(AiNodeGetFlt(curves, AtString("min_pixel_width")), 0.5f);
    // Per-vertex data loses the end knots; per-object data is one value; a
    // host name the renderer reserves is never declared.
    EXPECT_EQ(AiStandIn::userDeclaration(curves, "clump"), "varying FLOAT");
    // Strand 0 held 0 to 3 and keeps 1 and 2; strand 1 held 10 to 14 and keeps 11 to 13.
    EXPECT_THAT(floats(AiNodeGetArray(curves, AtString("clump"))), ElementsAre(1, 2, 11, 12, 13));
    EXPECT_EQ(AiStandIn::userDeclaration(curves, "tint"), "constant VECTOR");
    AtVector const tint = AiNodeGetVec(curves, AtString("tint"));
    EXPECT_EQ(tint.z, 3.0f);
    EXPECT_EQ(AiStandIn::userDeclaration(curves, "width"), "");
    EXPECT_EQ(AiNodeGetFlt(curves, AtString("motion_start")), -0.25f);
    EXPECT_EQ(AiNodeGetFlt(curves, AtString("motion_end")), 0.25f);
    // No deform samples were put in the context and the object has no "ws" matrix, so neither
    // parameter may be written at all, not even with a default.
    EXPECT_FALSE(isSet(curves, "deform_time_samples"));
    EXPECT_FALSE(isSet(curves, "matrix"));
    EXPECT_EQ(errors(), "");
}

// User data whose host name is one of the node's own parameters cannot be
// declared, and is then not written over that parameter either: the points
// stay the curves' own, with the count their strands need.
TEST_F(Arnold, UserDataNeverReplacesTheNodesOwnParameters)
{
    auto fibres = twoStrands();
    put(*fibres, "offset", AT::Vertex, std::vector<V3>(9, V3(5, 5, 5)));
    put(*fibres, "pixels", AT::Constant, std::vector<float>{9.0f});
    // Both host names are parameters that the curves node already has. One takes per-vertex data
    // and the other a single value, so both ways of writing user data are tried.
    result->mapAttribute(ZK::GeometryType::Fibres, "offset", "points");
    result->mapAttribute(ZK::GeometryType::Fibres, "pixels", "min_pixel_width");
    context->minPixelWidth = 0.5f;

    AtNode* curves = make(fibres);
    ASSERT_NE(curves, nullptr) << errors();
    AtArray const* points = AiNodeGetArray(curves, AtString("points"));
    ASSERT_EQ(AiArrayGetNumElements(points), 9u);
    // The x of point 8 is 8 when the points are the object's own; the mapped attribute would have
    // left 5.
    EXPECT_EQ(AiArrayGetVec(points, 8).x, 8.0f);
    EXPECT_EQ(AiNodeGetFlt(curves, AtString("min_pixel_width")), 0.5f);
    EXPECT_THAT(errors(), HasSubstr("already has a parameter \"points\""));
}

TEST_F(Arnold, OddCurveDataIsLeftOutOrRefused)
{
    auto fibres = twoStrands();
    put(*fibres, "id", AT::Uniform, std::vector<int>{1, 2});            // int: no curve_id
    put(*fibres, "orientations", AT::Uniform, std::vector<V3>(2));      // not per vertex
    put(*fibres, "s", AT::Uniform, std::vector<float>{0.1f, 0.2f});
    put(*fibres, "t", AT::Uniform, std::vector<float>{0.3f});           // shorter than s
    AtNode* curves = make(fibres);
    ASSERT_NE(curves, nullptr);
    EXPECT_FALSE(isSet(curves, "curve_id"));
    EXPECT_FALSE(isSet(curves, "orientations"));
    EXPECT_FALSE(isSet(curves, "uvs"));
    // A wrong count of orientations is reported but does not stop the curves from being made. The
    // int ids and the uneven s and t are left out in the same way.
    EXPECT_THAT(errors(), HasSubstr("[zkQuorArnold] hair has the incorrect number of entries for orientations"));

    struct Row
    {
        char const* what;
        std::vector<int> counts;
        std::size_t points;
    };
    // Counts of 4 and 4 cover 8 of the 9 points. Counts of 1 and 8 add up correctly, but a strand
    // of one vertex is too short for a curve. The last row has no attributes at all.
    for (Row const& row : {Row{"points where its strands need", {4, 4}, 9}, Row{"a strand of 1 vertices", {1, 8}, 9},
                           Row{"lacks", {}, 0}})
    {
        AiStandIn::clearMessages();
        auto bad = std::make_shared<ZK::GeoObject>("bad", ZK::GeometryType::Fibres);
        // Zero points stands for an object on which neither "P" nor the counts exist, not for
        // empty arrays.
        if (row.points)
        {
            put(*bad, "P", AT::Vertex, std::vector<V3>(row.points));
            put(*bad, "numVertices", AT::Uniform, row.counts);
        }
        // Counted before the attempt, so that a child created and then abandoned would show as a
        // difference.
        std::size_t const before = AiStandIn::nodes(universe).size();
        EXPECT_EQ(context->generateObject(node, bad), nullptr) << row.what;
        EXPECT_THAT(errors(), HasSubstr(row.what));
        EXPECT_THAT(errors(), HasSubstr("[zkQuorArnold] bad"));
        // Nothing half-made is left behind.
        EXPECT_EQ(AiStandIn::nodes(universe).size(), before) << row.what;
    }
}

TEST_F(Arnold, MeshesBecomePolymeshes)
{
    auto mesh = add("skin", ZK::GeometryType::Mesh);
    put(*mesh, "P", AT::Vertex, std::vector<V3>{V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)});
    put(*mesh, "N", AT::Vertex, std::vector<V3>(4, V3(0, 0, 1)));
    // Two triangles over four shared points. The face sizes add up to 6, which is the number of
    // corner entries in "vertexId", "u" and "v".
    put(*mesh, "numFaceVertices", AT::Face, std::vector<int>{3, 3});
    put(*mesh, "vertexId", AT::FaceVarying, std::vector<int>{0, 1, 2, 0, 2, 3});
    put(*mesh, "u", AT::FaceVarying, std::vector<float>{0, 1, 1, 0, 1, 0});
    put(*mesh, "v", AT::FaceVarying, std::vector<float>{0, 0, 1, 0, 1, 1});
    put(*mesh, "smoothShading", AT::Constant, std::vector<int>{1});
    AtNode* polymesh = make(mesh);
    ASSERT_NE(polymesh, nullptr) << errors();
    EXPECT_TRUE(AiNodeGetBool(polymesh, AtString("smoothing")));
    EXPECT_THAT(uints(AiNodeGetArray(polymesh, AtString("nsides"))), ElementsAre(3u, 3u));
    EXPECT_THAT(uints(AiNodeGetArray(polymesh, AtString("vidxs"))), ElementsAre(0u, 1u, 2u, 0u, 2u, 3u));
    // Normals are stored per point, so the corners look them up with the same indices as the
    // positions.
    EXPECT_THAT(uints(AiNodeGetArray(polymesh, AtString("nidxs"))), ElementsAre(0u, 1u, 2u, 0u, 2u, 3u));
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(polymesh, AtString("nlist"))), 4u);
    // Counted in floats: six corners with two coordinates each. Each corner has its own pair,
    // which is why the indices below simply run from 0 to 5.
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(polymesh, AtString("uvlist"))), 12u);
    EXPECT_THAT(uints(AiNodeGetArray(polymesh, AtString("uvidxs"))), ElementsAre(0u, 1u, 2u, 3u, 4u, 5u));
    // Nothing has asked for subdivision yet, so the type must stay unwritten until the attribute
    // is added below.
    EXPECT_FALSE(isSet(polymesh, "subdiv_type"));

    // Subdivided: no normals; only metrics 1 and 2 are handed over.
    for (int metric : {0, 1, 2, 3})
    {
        // Replaces the attributes on the same mesh, so each pass builds a further child from the
        // changed object.
        put(*mesh, "aiSubdivType", AT::Constant, std::vector<int>{1});
        put(*mesh, "aiSubdivAdaptiveMetric", AT::Constant, std::vector<int>{metric});
        AtNode* subdivided = context->generateObject(node, mesh);
        ASSERT_NE(subdivided, nullptr);
        EXPECT_EQ(AiNodeGetByte(subdivided, AtString("subdiv_type")), 1);
        EXPECT_FALSE(isSet(subdivided, "nlist"));
        EXPECT_FALSE(isSet(subdivided, "nidxs"));
        EXPECT_EQ(isSet(subdivided, "subdiv_adaptive_metric"), metric == 1 || metric == 2) << metric;
        if (metric == 2)
        {
            EXPECT_STREQ(AiNodeGetStr(subdivided, AtString("subdiv_adaptive_metric")).c_str(), "flatness");
        }
    }

    // Four points allow indices 0 to 3, so 4 is the first one outside. The mesh has to be refused
    // before such an index reaches the renderer.
    put(*mesh, "vertexId", AT::FaceVarying, std::vector<int>{0, 1, 2, 0, 2, 4});
    EXPECT_EQ(context->generateObject(node, mesh), nullptr);
    EXPECT_THAT(errors(), HasSubstr("vertex index 4 outside its 4 points"));
}

TEST_F(Arnold, ParticlesBecomePointsWithUnitRadius)
{
    auto particles = add("dust", ZK::GeometryType::Particles);
    put(*particles, "P", AT::Vertex, std::vector<V3>(3, V3(1, 2, 3)));
    AtNode* points = make(particles);
    ASSERT_NE(points, nullptr);
    EXPECT_STREQ(AiNodeEntryGetName(AiNodeGetNodeEntry(points)), "points");
    EXPECT_THAT(floats(AiNodeGetArray(points, AtString("radius"))), ElementsAre(1, 1, 1));
    // With a "radius" attribute present its values are used as they are in place of the default of
    // 1. The child is made again from the same object.
    put(*particles, "radius", AT::Vertex, std::vector<float>{0.5f, 0.25f, 0.125f});
    EXPECT_THAT(floats(AiNodeGetArray(context->generateObject(node, particles), AtString("radius"))),
                ElementsAre(0.5f, 0.25f, 0.125f));
}

TEST_F(Arnold, PrototypesComeFirstAndInstancesReferToThem)
{
    auto mesh = add("A", ZK::GeometryType::Mesh);
    auto prototype = add("B", ZK::GeometryType::Particles);
    // The flag marks "B" as something that instances refer to, which moves it ahead of "A"
    // although it was added later.
    prototype->setMetaDataBoolean("instanceObjectReference", true);
    put(*prototype, "P", AT::Vertex, std::vector<V3>(1));
    add("C", ZK::GeometryType::Fibres);
    add("skipped", ZK::GeometryType::Strands);
    auto instance = add("D", ZK::GeometryType::Instance);
    instance->setMetaDataString("instanceObject", "B");
    auto orphan = add("E", ZK::GeometryType::Instance);
    orphan->setMetaDataString("instanceObject", "nothing");

    // Six objects were added and five are counted, since the one of type Strands gets no child.
    // Prototypes come first because an instance stores a pointer to its prototype's node, which
    // must exist by then.
    context->organizeGeneratedObjects();
    ASSERT_EQ(context->numNodes(), 5u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < context->numNodes(); ++i)
        names.push_back(context->getObject(i)->getName());
    EXPECT_THAT(names, ElementsAre("B", "A", "C", "D", "E"));
    // An index one past the end gives null, so callers can test the pointer.
    EXPECT_EQ(context->getObject(5), nullptr);

    // Set on the procedural to see where it goes: the prototype must be hidden with 0, or it would
    // be drawn as well as its copies, while the instance takes over the 7.
    AiNodeSetByte(node, AtString("visibility"), 7);
    AtNode* prototypeNode = make(prototype);
    ASSERT_NE(prototypeNode, nullptr);
    EXPECT_EQ(AiNodeGetByte(prototypeNode, AtString("visibility")), 0);
    AtNode* instanceNode = make(instance);
    ASSERT_NE(instanceNode, nullptr);
    EXPECT_STREQ(AiNodeEntryGetName(AiNodeGetNodeEntry(instanceNode)), "ginstance");
    EXPECT_EQ(AiNodeGetPtr(instanceNode, AtString("node")), prototypeNode);
    EXPECT_FALSE(AiNodeGetBool(instanceNode, AtString("inherit_xform")));
    EXPECT_EQ(AiNodeGetByte(instanceNode, AtString("visibility")), 7);
    // An instance that names an object absent from the result is dropped quietly: no child, and no
    // error in the check below.
    EXPECT_EQ(context->generateObject(node, orphan), nullptr);
    EXPECT_EQ(errors(), "");
}

TEST_F(Arnold, EverySampleTimeIsAMotionKey)
{
    auto fibres = twoStrands();
    auto P = fibres->getAttributeAs<V3>("P");
    // A single matrix per object, dynamic so that it can hold a different value at each time.
    auto ws = fibres->addAttribute<Imath::M44f>("ws", AT::Constant, 1, AT::Dynamic);
    std::vector<float> const times = {0.0f, 1.0f, 2.0f};
    for (float t : times)
    {
        // Asking for the writable sample at a new time adds that sample; the x translation equals
        // the time, so keys can be told apart.
        ws->writable(t) = {Imath::M44f().setTranslation(V3(t, 0, 0))};
    }
    auto dynamicP = fibres->addAttribute<V3>("P2", AT::Vertex, 0, AT::Dynamic);
    static_cast<void>(dynamicP);
    fibres->removeAttribute("P2");
    // Takes the place of the static "P" from twoStrands(), which has a single sample and would
    // give the same points at every key.
    auto moving = fibres->addAttribute<V3>("P", AT::Vertex, 0, AT::Dynamic);
    for (float t : times)
        moving->writable(t) = std::vector<V3>(9, V3(t, t, t));
    static_cast<void>(P);
    // These are the times at which attributes are read, one motion key each. The deform samples
    // are what the renderer is told about those keys, so both lists have three entries.
    context->sampleTimes = times;
    context->deformTimeSamples = {-0.25f, 0.0f, 0.25f};

    AtNode* curves = make(fibres);
    ASSERT_NE(curves, nullptr) << errors();
    AtArray const* points = AiNodeGetArray(curves, AtString("points"));
    EXPECT_EQ(AiArrayGetNumKeys(points), 3u);
    EXPECT_EQ(AiArrayGetNumElements(points), 9u);
    // Keys follow one another in the array, so index 18 is the first point of key 2, whose sample
    // was filled with 2.
    EXPECT_EQ(AiArrayGetVec(points, 9 * 2).x, 2.0f);
    AtArray const* matrix = AiNodeGetArray(curves, AtString("matrix"));
    ASSERT_EQ(AiArrayGetNumKeys(matrix), 3u);
    // Imath and Arnold both keep the translation in the last row, so the x offset is at [3][0].
    EXPECT_EQ(AiArrayGetMtx(matrix, 1).data[3][0], 1.0f);
    EXPECT_EQ(AiArrayGetMtx(matrix, 2).data[3][0], 2.0f);
    EXPECT_THAT(floats(AiNodeGetArray(curves, AtString("deform_time_samples"))), ElementsAre(-0.25f, 0.0f, 0.25f));
}

// --- Init on the example cache

class ArnoldInit : public Arnold
{
protected:
    void SetUp() override
    {
        // The base has to run first, because it creates the node on which the file name is set.
        Arnold::SetUp();
        cache = RenderTest::exampleCache();
        ASSERT_FALSE(cache.empty());
        AiNodeSetStr(node, AtString("filename"), AtString(cache.c_str()));
    }
    std::string cache;
};

TEST_F(ArnoldInit, SampleTimesAndDeformSamplesFollowTheFlags)
{
    struct Row
    {
        bool frameRelative, deform, frameRelativeDeform;
        std::vector<float> samples, times, deformSamples;
    };
    // With frame 10, relative samples are added to the frame: -0.25 becomes 9.75. The first deform
    // flag passes the samples on as given. The second subtracts the frame, so 9.75 becomes -0.25.
    // With both set, the last row shows that the first flag wins.
    std::vector<Row> const rows = {
        {true, true, false, {-0.25f, 0.0f, 0.25f}, {9.75f, 10.0f, 10.25f}, {-0.25f, 0.0f, 0.25f}},
        {false, false, true, {9.75f, 10.0f, 10.25f}, {9.75f, 10.0f, 10.25f}, {-0.25f, 0.0f, 0.25f}},
        {false, true, true, {9.75f, 10.0f}, {9.75f, 10.0f}, {9.75f, 10.0f}},
    };
    for (Row const& row : rows)
    {
        // Init has already run on the previous row's node, so each row starts with a new one; the
        // file name is set again on the way.
        reset();
        AiNodeSetInt(node, AtString("frame"), 10);
        AiNodeSetBool(node, AtString("frameRelativeSamples"), row.frameRelative);
        AiNodeSetBool(node, AtString("setDeformTimeSamples"), row.deform);
        AiNodeSetBool(node, AtString("setFrameRelativeDeformTimeSamples"), row.frameRelativeDeform);
        setSamples(row.samples);
        ASSERT_EQ(init(), 1) << errors();
        EXPECT_EQ(data()->sampleTimes, row.times);
        // The context has its own copy of the times, and that is the one the children are made
        // from.
        EXPECT_EQ(data()->context->sampleTimes, row.times);
        EXPECT_EQ(data()->context->deformTimeSamples, row.deformSamples);
    }
    // An array of keys without elements asks for no time at all: refused, not
    // rendered as an empty node.
    reset();
    setSamples({});
    EXPECT_EQ(init(), 0);
    EXPECT_THAT(errors(), HasSubstr("samples: no sample times given; at least one is needed; nothing is rendered"));
}

TEST_F(ArnoldInit, WithoutSamplesTheCacheIsEvaluatedAtZero)
{
    ASSERT_EQ(init(), 1) << errors();
    // The parameter was never set, and this counts as one sample at time 0.
    EXPECT_THAT(data()->sampleTimes, ElementsAre(0.0f));
    EXPECT_GT(zkQuorArnoldProceduralNumNodes(node, userData), 0);
}

TEST_F(ArnoldInit, RegionAndMotionRange)
{
    struct Row
    {
        std::vector<float> region;
        bool used;
        std::vector<float> custom;
        float shutterStart, shutterEnd;
        float start, end;
    };
    // A region needs exactly six numbers, the minimum corner then the maximum; five or seven are
    // ignored. Custom motion needs at least two: a single 0.1 is ignored, and of three the first
    // two are used. They win over the shutter. The shutter wins over the node's own range unless
    // it has no length, as in the first row, where -0.25 to 0.25 remains.
    std::vector<Row> const rows = {
        {{0, 0, 0, 1, 1, 1}, true, {}, 0.0f, 0.0f, -0.25f, 0.25f},
        {{0, 0, 0, 1, 1}, false, {}, -0.5f, 0.5f, -0.5f, 0.5f},
        {{0, 0, 0, 1, 1, 1, 1}, false, {0.1f}, -0.5f, 0.5f, -0.5f, 0.5f},
        {{}, false, {0.1f, 0.2f, 0.3f}, -0.5f, 0.5f, 0.1f, 0.2f},
    };
    for (Row const& row : rows)
    {
        reset();
        // The fallback differs from every shutter and custom range in the table, so the result
        // shows which source was used.
        AiNodeSetFlt(node, AtString("motion_start"), -0.25f);
        AiNodeSetFlt(node, AtString("motion_end"), 0.25f);
        AiNodeSetFlt(AiUniverseGetCamera(universe), AtString("shutter_start"), row.shutterStart);
        AiNodeSetFlt(AiUniverseGetCamera(universe), AtString("shutter_end"), row.shutterEnd);
        AiNodeSetArray(node, AtString("regionOfInterest"),
                       AiArrayConvert(std::uint32_t(row.region.size()), 1, AI_TYPE_FLOAT, row.region.data()));
        AiNodeSetArray(node, AtString("customMotionStartAndEnd"),
                       AiArrayConvert(std::uint32_t(row.custom.size()), 1, AI_TYPE_FLOAT, row.custom.data()));
        setSamples({0.0f});
        ASSERT_EQ(init(), 1) << errors();
        EXPECT_EQ(data()->context->useRegionOfInterest, row.used);
        if (row.used)
        {
            EXPECT_EQ(data()->context->regionOfInterest.max, V3(1, 1, 1));
        }
        EXPECT_EQ(data()->context->motionStart, row.start);
        EXPECT_EQ(data()->context->motionEnd, row.end);
    }
}

TEST_F(ArnoldInit, TheCachePathIsFilledIn)
{
    std::filesystem::path const folder = RenderTest::scratch("arnold frames");
    std::filesystem::copy_file(cache, folder / "fur.0007.fur", std::filesystem::copy_options::overwrite_existing);
    std::string pattern = (folder / "fur.%04d.fur").string();
    // The folder's real name contains a space, and 13 is the length of that name. Init has to turn
    // the token back into a space, otherwise the path leads to a folder that does not exist.
    pattern.replace(pattern.find("arnold frames"), 13, "arnold%SPACE%frames");
    AiNodeSetStr(node, AtString("filename"), AtString(pattern.c_str()));
    AiNodeSetInt(node, AtString("frame"), 7);
    ASSERT_EQ(init(), 1) << errors();
    // Frame 7 through "%04d" becomes 0007, so the path names the copied file exactly.
    EXPECT_EQ(data()->cachePath, (folder / "fur.0007.fur").string());
    EXPECT_EQ(data()->fileName.find("%SPACE%"), std::string::npos);
}

TEST_F(ArnoldInit, BadInputIsAnErrorAndMakesNoNodes)
{
    std::filesystem::path const folder = RenderTest::scratch("arnold bad");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // init opens the file.
    std::ofstream(folder / "damaged.fur") << "not a cache";
    struct Row
    {
        std::string file;
        int frame;
        char const* message;
    };
    // In order: a pattern whose numbered file does not exist, a file that exists but is no cache,
    // a pattern with a conversion besides the frame number, and an empty name.
    std::vector<Row> const rows = {
        {(folder / "missing.%04d.fur").string(), 3, "No cache file "},
        {(folder / "damaged.fur").string(), 1, "Cannot load the cache file "},
        {(folder / "f.%04d.%q.fur").string(), 2, "Cannot put frame 2 into the file name"},
        {"", 1, "No cache file"},
    };
    for (Row const& row : rows)
    {
        reset();
        AiNodeSetStr(node, AtString("filename"), AtString(row.file.c_str()));
        AiNodeSetInt(node, AtString("frame"), row.frame);
        std::size_t const before = AiStandIn::nodes(universe).size();
        EXPECT_EQ(init(), 0) << row.file;
        // Init must not hand out partly built data: TearDown and the two calls below take null to
        // mean that there is nothing.
        EXPECT_EQ(userData, nullptr);
        EXPECT_THAT(errors(), HasSubstr(std::string("[zkQuorArnold] ") + row.message)) << row.file;
        EXPECT_EQ(AiStandIn::nodes(universe).size(), before);
        // With null user data the node count is 0 and asking for a child gives null, so a failed
        // init ends as an empty procedural.
        EXPECT_EQ(zkQuorArnoldProceduralNumNodes(node, nullptr), 0);
        EXPECT_EQ(zkQuorArnoldProceduralGetNode(node, nullptr, 0), nullptr);
    }
}

TEST_F(ArnoldInit, ChildrenHoldWhatTheCoreEvaluates)
{
    // Two samples make two motion keys; the first is at time 0, which is also the time of the
    // separate evaluation below.
    setSamples({0.0f, 0.5f});
    ASSERT_EQ(init(), 1) << errors();

    auto const graph = zkQuorGraph::fromCache(cache);
    ASSERT_NE(graph, nullptr);
    zkQuorGraphExecution execution(graph);
    // The expected result is computed straight from the cache with a context of its own, so it
    // does not depend on anything init has set up.
    auto const expectedContext = std::make_shared<zkQuorArnoldContext>();
    auto const expected = execution.execute(expectedContext, 0.0f, std::make_shared<zkQuorGraphStatistics>(), true);
    ASSERT_NE(expected, nullptr);

    int const count = zkQuorArnoldProceduralNumNodes(node, userData);
    ASSERT_GT(count, 0);
    int curves = 0;
    for (int i = 0; i < count; ++i)
    {
        AtNode* child = zkQuorArnoldProceduralGetNode(node, userData, i);
        ASSERT_NE(child, nullptr);
        if (std::string(AiNodeEntryGetName(AiNodeGetNodeEntry(child))) != "curves")
            continue;
        ++curves;
        // Looked up by name, because the procedural sorts its objects and an index there need not
        // match the order in the evaluated result.
        auto const object = expected->getObject(data()->context->getObject(std::size_t(i))->getName());
        ASSERT_NE(object, nullptr);
        auto const P = object->getAttributeAs<V3>("P");
        std::vector<V3> const& points = P->readable(P->time());
        AtArray const* keys = AiNodeGetArray(child, AtString("points"));
        ASSERT_EQ(AiArrayGetNumKeys(keys), 2u);
        ASSERT_EQ(AiArrayGetNumElements(keys), points.size());
        auto const* mapped = static_cast<V3 const*>(AiArrayMapConst(keys));
        // The mapped memory holds all keys in a row. The comparison stops after as many points as
        // the object has, so it covers the first key, which is the one at time 0.
        EXPECT_TRUE(std::equal(points.begin(), points.end(), mapped));
        auto const counts = object->getAttributeAs<int>("numVertices");
        EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(child, AtString("num_points"))),
                  counts->readable(counts->time()).size());
    }
    // Without this the loop could skip every child and the test would pass without comparing
    // anything.
    EXPECT_GT(curves, 0);
    EXPECT_EQ(zkQuorArnoldProceduralGetNode(node, userData, count), nullptr);
    // An index on either side of the valid range gives null; the negative one must also name
    // itself in the error.
    EXPECT_EQ(zkQuorArnoldProceduralGetNode(node, userData, -1), nullptr);
    EXPECT_THAT(errors(), HasSubstr("[zkQuorArnold] Can't find object at index -1!"));
}

// --- The built node library, run as the renderer runs it.

struct DriverRun
{
    // Stays at -1 when the driver did not exit by itself, so it cannot be mistaken for one of the
    // driver's own exit codes.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the driver through the shell and collects its exit code and both streams. The arguments go
// into the command unchanged, so callers must quote anything with spaces. The name picks the
// output files, and using it again overwrites them.
DriverRun runDriver(std::string const& arguments, std::string const& name)
{
    std::filesystem::path const folder = RenderTest::scratch("arnold runs");
    std::filesystem::path const out = folder / (name + ".out");
    std::filesystem::path const err = folder / (name + ".err");
    std::string const command = RenderTest::quoted(QUOR_RENDER_DRIVER) + " --values 0 " +
                                RenderTest::quoted(QUOR_PROCEDURAL) + " " + arguments + " > " +
                                RenderTest::quoted(out.string()) + " 2> " + RenderTest::quoted(err.string());
    DriverRun run;
    // The call returns a wait status, not an exit code. The macros take the code out of it, and a
    // driver killed by a signal reports -1.
    int const status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = RenderTest::readFile(out);
    run.err = RenderTest::readFile(err);
    return run;
}

TEST(ArnoldDriver, TheExampleRendersAsCurvesWithMotionKeys)
{
    std::string const cache = RenderTest::exampleCache();
    ASSERT_FALSE(cache.empty());
    // The last argument contains a space and is therefore in single quotes for the shell. The two
    // samples are what should show up as two keys.
    DriverRun const run = runDriver(RenderTest::quoted("filename=" + cache) +
                                        " samples=-0.25,0.25 verbosity=1 'mode:constant INT=1'",
                                    "example");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("child 0 node curves"));
    EXPECT_THAT(run.out, HasSubstr("points ARRAY VECTOR elements"));
    // The text runs over the line break so that the number of keys is tied to the list that
    // follows it; "keys 2" alone would also match a number such as 20.
    EXPECT_THAT(run.out, HasSubstr("keys 2\n    key 0:"));
    EXPECT_THAT(run.out, HasSubstr("basis STRING \"catmull-rom\""));
    EXPECT_THAT(run.out, HasSubstr("mode INT 1"));
    EXPECT_THAT(run.err, HasSubstr("[zkQuorArnold] Quor v"));
    EXPECT_THAT(run.err, HasSubstr("[zkQuorArnold] Reading " + cache));
    // The example's graph names no owner: the count leaves the name out.
    EXPECT_THAT(run.err, HasSubstr("[zkQuorArnold] Generated 16004 fibres"));

    // Verbosity 0 asks for nothing of the procedural's own: no banner, no count.
    DriverRun const quiet = runDriver(RenderTest::quoted("filename=" + cache) + " samples=0 verbosity=0", "quiet");
    // The children must still be made: verbosity silences the messages, not the work.
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_THAT(quiet.out, HasSubstr("child 0 node curves"));
    EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("Quor v")));
    EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("Generated")));

    DriverRun const missing = runDriver("filename=/nonexistent/x.fur samples=0", "missing");
    // A failed init has to reach the caller as exit code 1, with the reason on the error stream
    // and no child listed.
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("ERROR | [zkQuorArnold] No cache file /nonexistent/x.fur"));
    EXPECT_THAT(missing.out, HasSubstr("init failed"));
    EXPECT_THAT(missing.out, ::testing::Not(HasSubstr("child ")));
}

// What a renderer must not take is refused with the same words in every
// renderer: the node initialises to nothing, says why and the run fails.
TEST(ArnoldDriver, UnusableValuesAreRefused)
{
    std::string const cache = RenderTest::exampleCache();
    ASSERT_FALSE(cache.empty());
    std::vector<RenderTest::Refusal> rows = RenderTest::refusals();
    // An extra case besides the shared ones. Its file is empty, so the example cache is used, and
    // the evaluation itself has to fail rather than the reading.
    rows.push_back({"", "samples=0 density=1e9", "", "", "", "gave no result, nothing is rendered"});
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        RenderTest::Refusal const& row = rows[i];
        std::string const arguments =
            RenderTest::quoted("filename=" + (row.file.empty() ? cache : row.file)) + " " + row.arnold;
        // The index in the name gives each case its own pair of output files.
        DriverRun const run = runDriver(arguments, "refused" + std::to_string(i));
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_THAT(run.err, HasSubstr("[zkQuorArnold] ")) << arguments;
        EXPECT_THAT(run.err, HasSubstr(row.message)) << arguments;
        // An exit code of 1 is not enough: no child may have been listed before the failure.
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("child "))) << arguments;
    }
}

} // namespace
