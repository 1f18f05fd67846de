// The RenderMan emitters on hand-made results: the request each kind of
// object becomes, its primitive variables and declarations, motion blocks,
// instances, and objects too damaged to hand to a renderer. Built once per
// procedural flavour; the two differ in instances and combined s/t.
#include "zkQuorRenderman.h"

#include "render_test_support.h"
#include "rib_check.h"

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

namespace
{

using RenderTest::put;

// A result block with a context that has run at the given execution and
// motion times.
struct Scene
{
    // The result member is built by its initialiser before this body runs, so the context can
    // share it here, and objects added later reach the context without further wiring. One
    // execution time and one motion time mean an unblurred render unless a test replaces both
    // lists.
    Scene()
    {
        context = std::make_shared<zkQuorRenderman>();
        context->result = result;
        context->executionTimes = {0.0f};
        context->motionTimes = {0.0f};
    }

    // The object enters the result while still empty. Tests fill it afterwards through the
    // returned pointer, which refers to the same object the result holds.
    std::shared_ptr<ZK::GeoObject> add(std::string const& name, ZK::GeometryType type)
    {
        auto object = std::make_shared<ZK::GeoObject>(name, type);
        result->addObject(object);
        return object;
    }

    // Renders and returns the RIB, which must pass the syntax check; what is
    // logged meanwhile goes to `errors` (error lines) and `messages`.
    std::string render()
    {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        // Both streams are captured only around the render itself. They are released before the
        // syntax check below, so a failure report from that check is not swallowed, and each call
        // overwrites the texts of the previous one.
        std::string const rib = RenderTest::captureRib([&] { context->render(); });
        messages = ::testing::internal::GetCapturedStdout();
        errors = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(RibCheck::problems(rib), ::testing::IsEmpty()) << rib;
        return rib;
    }

    std::shared_ptr<zkQuorData> result = std::make_shared<zkQuorData>();
    std::shared_ptr<zkQuorRenderman> context;
    std::string errors;
    std::string messages;
};

// Two curves of 4 and 5 vertices with per-strand and per-vertex data.
std::shared_ptr<ZK::GeoObject> twoCurves(Scene& scene)
{
    auto fibres = scene.add("hair", ZK::GeometryType::Fibres);
    std::vector<V3> P;
    // Nine vertices cover both strands, 4 + 5. Vertex i sits at (i, i/2, -i), so every position
    // can be told from the others in the output; the last one is (8, 4, -8).
    for (int i = 0; i < 9; ++i)
        P.emplace_back(float(i), 0.5f * float(i), -float(i));
    put(*fibres, "P", AT::Vertex, P);
    put(*fibres, "numVertices", AT::Uniform, std::vector<int>{4, 5});
    put(*fibres, "N", AT::Uniform, std::vector<V3>{V3(0, 1, 0), V3(1, 0, 0)});
    put(*fibres, "id", AT::Uniform, std::vector<float>{7, 8});
    // Two floats per strand, so four values for two strands. This attribute is deliberately absent
    // from the mapping below and is still expected in the request.
    put(*fibres, "st", AT::Uniform, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f});
    put(*fibres, "ids", AT::Uniform, std::vector<int>{1, 2});
    // The mapping gives an attribute its name in the RIB: N leaves as surf_n and id as fur_id. The
    // integer ids are mapped too, so their absence from the output comes from their type and not
    // from a forgotten mapping.
    for (auto const& [from, to] : std::vector<std::pair<char const*, char const*>>{
             {"P", "P"}, {"N", "surf_n"}, {"id", "fur_id"}, {"ids", "int_ids"}})
        scene.result->mapAttribute(ZK::GeometryType::Fibres, from, to);
    return fibres;
}

TEST(RendermanEmit, FibresBecomeOneCubicCurvesRequest)
{
    Scene scene;
    twoCurves(scene);
    scene.context->verbosity = 1;
    // The owner is the first word of the summary line checked at the end of this test.
    scene.context->owner = "groom1";
    std::string const rib = scene.render();

    auto const curves = RenderTest::linesOf(rib, "Curves");
    ASSERT_EQ(curves.size(), 1u);
    std::string const& line = curves[0];
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The array [4 5] holds the vertex count of each strand, so both strands share one
    // request.
    EXPECT_EQ(line.rfind("Curves \"cubic\" [4 5] \"nonperiodic\"", 0), 0u) << line;
    EXPECT_EQ(RenderTest::parameter(line, "P").size(), 27u);
    // Points are written as flat triples: 9 vertices give 27 floats, and index 3 * 8 + 2 = 26 is
    // the z of the last vertex, -8.
    EXPECT_EQ(RenderTest::parameter(line, "P")[3 * 8 + 2], -8.0);
    EXPECT_THAT(RenderTest::parameter(line, "surf_n"), ElementsAre(0, 1, 0, 1, 0, 0));
    EXPECT_THAT(RenderTest::parameter(line, "fur_id"), ElementsAre(7, 8));
    EXPECT_FALSE(RenderTest::hasParameter(line, "int_ids"));
    // The object carries no width, so a constant fallback goes out with its type written inside
    // the parameter name; that is why the list of declarations below has no entry for it.
    EXPECT_THAT(RenderTest::parameter(line, "constant float width"), ElementsAre(0.02f));
#if QUOR_RENDERMAN_PRMAN
    EXPECT_TRUE(scene.context->requiresCombinedST());
#else
    EXPECT_FALSE(scene.context->requiresCombinedST());
#endif
    // An object's own "st" goes out in both builds, after the width.
    EXPECT_THAT(RenderTest::parameter(line, "uniform float[2] st"), ElementsAre(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_LT(line.find("constant float width"), line.find("uniform float[2] st"));

    // Declared before use, reserved names never; the basis before the curves.
    EXPECT_THAT(RenderTest::linesOf(rib, "Declare"),
                ::testing::UnorderedElementsAre("Declare \"surf_n\" \"uniform color\"",
                                                "Declare \"fur_id\" \"uniform float\""));
    std::vector<std::string> const order = RenderTest::requests(rib);
    // Gives the position of the first such request, or the length of the list when there is none.
    // A missing Basis would therefore come out as later than Curves and fail the comparison.
    auto const at = [&](char const* request) {
        return std::find(order.begin(), order.end(), request) - order.begin();
    };
    EXPECT_LT(at("Basis"), at("Curves"));
    EXPECT_THAT(RenderTest::linesOf(rib, "Basis"), ElementsAre("Basis \"b-spline\" 1 \"b-spline\" 1"));
    EXPECT_THAT(RenderTest::linesOf(rib, "Attribute"),
                ElementsAre("Attribute \"identifier\" \"string name\" [\"hair\"]"));
    // No transform was set on the object, and none is written for it.
    EXPECT_TRUE(RenderTest::linesOf(rib, "ConcatTransform").empty());
    // The count is of strands, 2, not of objects (1) or vertices (9).
    EXPECT_EQ(scene.context->fibreCount, 2);
    EXPECT_THAT(scene.messages, HasSubstr("groom1 generated 2 fibres, 0 particles, 0 meshes and 0 instances in total."));
}

TEST(RendermanEmit, CurveBasisWidthAndGlobalName)
{
    Scene scene;
    auto fibres = twoCurves(scene);
    // The value 1 selects Catmull-Rom; the test above, with no such attribute, gets b-spline. It
    // is read under its own name and needs no mapping.
    put(*fibres, "curveBasis", AT::Constant, std::vector<int>{1});
    // Per-vertex widths: one value per segment boundary (varying), as the
    // finishing pass leaves them.
    put(*fibres, "width", AT::Varying, std::vector<float>{1, 2, 3, 4, 5});
    scene.result->mapAttribute(ZK::GeometryType::Fibres, "width", "width");
    scene.context->globalName = "character";
    std::string const rib = scene.render();
    std::string const line = RenderTest::linesOf(rib, "Curves").at(0);
    EXPECT_THAT(RenderTest::parameter(line, "width"), ElementsAre(1, 2, 3, 4, 5));
    // A mapped width takes the place of the constant fallback; the two must not both appear in one
    // request.
    EXPECT_FALSE(RenderTest::hasParameter(line, "constant float width"));
    EXPECT_THAT(RenderTest::linesOf(rib, "Basis"), ElementsAre("Basis \"catmull-rom\" 1 \"catmull-rom\" 1"));
    // The global name is put before the object name with a bar between them.
    EXPECT_THAT(RenderTest::linesOf(rib, "Attribute"),
                ElementsAre("Attribute \"identifier\" \"string name\" [\"character|hair\"]"));
    EXPECT_TRUE(RenderTest::linesOf(rib, "Declare \"width\"").empty());
}

TEST(RendermanEmit, MotionBlocksForTransformsAndPrimitives)
{
    Scene scene;
    auto fibres = twoCurves(scene);
    fibres->setSampleTime(9.75f);
    // A dynamic attribute holds one value per sample time. Only 9.75 and 10.25 are stored, so the
    // render at 10.0 has to interpolate: the x translation there is (1 + 3) / 2 = 2.
    auto ws = fibres->addAttribute<Imath::M44f>("ws", AT::Constant, 0, AT::Dynamic);
    ws->writable(9.75f) = {Imath::M44f().setTranslation(V3(1, 0, 0))};
    ws->writable(10.25f) = {Imath::M44f().setTranslation(V3(3, 0, 0))};
    // The shared helper made P with a single set of values. It is removed first so that it can be
    // added again as a dynamic attribute with two samples.
    fibres->removeAttribute("P");
    auto moving = fibres->addAttribute<V3>("P", AT::Vertex, 0, AT::Dynamic);
    moving->writable(9.75f) = std::vector<V3>(9, V3(0));
    moving->writable(10.25f) = std::vector<V3>(9, V3(2));
    // The two lists belong together index by index. Attributes are read at the execution times,
    // while MotionBegin prints the motion times, so the sample taken at 9.75 is announced as
    // -0.25.
    scene.context->executionTimes = {9.75f, 10.0f, 10.25f};
    scene.context->motionTimes = {-0.25f, 0.0f, 0.25f};
    std::string const rib = scene.render();

    EXPECT_THAT(RenderTest::linesOf(rib, "MotionBegin"),
                ElementsAre("MotionBegin [-0.25 0 0.25]", "MotionBegin [-0.25 0 0.25]"));
    auto const transforms = RenderTest::linesOf(rib, "ConcatTransform");
    ASSERT_EQ(transforms.size(), 3u);
    // Matrices are written row by row and the translation is in the last row, so element 12 is its
    // x.
    EXPECT_EQ(RenderTest::arrayAt(transforms[0], 0)[12], 1.0);
    EXPECT_EQ(RenderTest::arrayAt(transforms[1], 0)[12], 2.0);
    EXPECT_EQ(RenderTest::arrayAt(transforms[2], 0)[12], 3.0);
    auto const curves = RenderTest::linesOf(rib, "Curves");
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(RenderTest::parameter(curves[0], "P")[0], 0.0);
    // The points move from 0 to 2 between the stored samples, so the middle sample at 10.0 lies at
    // 1.
    EXPECT_EQ(RenderTest::parameter(curves[1], "P")[0], 1.0);
    EXPECT_EQ(RenderTest::parameter(curves[2], "P")[0], 2.0);
    // Basis and declarations, then the motion block of the curves, which
    // holds nothing but them.
    std::vector<std::string> const order = RenderTest::requests(rib);
    auto const basis = std::find(order.begin(), order.end(), "Basis");
    ASSERT_NE(basis, order.end());
    // The search starts at Basis because the transform has its own motion block earlier in the
    // list; starting from the beginning would find that one instead.
    auto const block = std::find(basis, order.end(), "MotionBegin");
    ASSERT_NE(block, order.end());
    // The two declarations are those of surf_n and fur_id, made once although the curves are
    // written three times.
    EXPECT_EQ(std::count(basis, block, "Declare"), 2);
    EXPECT_EQ(std::find(block, order.end(), "Declare"), order.end());
    // The range runs to the end of the RIB, so this also fixes the closing order: attributes end
    // before the transform, and nothing follows.
    EXPECT_THAT(std::vector<std::string>(block, order.end()),
                ElementsAre("MotionBegin", "Curves", "Curves", "Curves", "MotionEnd", "AttributeEnd", "TransformEnd"));
    // Motion samples do not multiply the count: three Curves requests still stand for 2 strands.
    EXPECT_EQ(scene.context->fibreCount, 2);
}

TEST(RendermanEmit, MeshesAsPolygonsOrSubdivisionSurfaces)
{
    // The same mesh is rendered twice, and only the "subd" attribute decides which request it
    // becomes. All other expectations hold for both forms.
    for (bool subd : {false, true})
    {
        Scene scene;
        auto mesh = scene.add("skin", ZK::GeometryType::Mesh);
        put(*mesh, "P", AT::Vertex, std::vector<V3>{V3(0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0), V3(2, 0, 0)});
        put(*mesh, "N", AT::Vertex, std::vector<V3>(5, V3(0, 0, 1)));
        put(*mesh, "numFaceVertices", AT::Face, std::vector<int>{4, 3});
        // Seven corners over five points: the first four entries are the quad 0 1 2 3, the last
        // three the triangle 1 4 2, which shares the edge between points 1 and 2.
        put(*mesh, "vertexId", AT::FaceVarying, std::vector<int>{0, 1, 2, 3, 1, 4, 2});
        // One value per corner, in the order of vertexId, each equal to the x of the point at that
        // corner. Since there are 7 corners and 5 points, a mix-up of the two classes would show
        // in the count.
        put(*mesh, "u", AT::FaceVarying, std::vector<float>{0, 1, 1, 0, 1, 2, 1});
        if (subd)
            put(*mesh, "subd", AT::Constant, std::vector<int>{1});
        for (auto const& [from, to] : std::vector<std::pair<char const*, char const*>>{
                 {"P", "P"}, {"N", "N"}, {"u", "s"}})
            scene.result->mapAttribute(ZK::GeometryType::Mesh, from, to);
        std::string const rib = scene.render();
        // Only the renamed "s" is declared; P and N go out under their standard names without a
        // declaration.
        EXPECT_THAT(RenderTest::linesOf(rib, "Declare"), ElementsAre("Declare \"s\" \"facevarying float\""));
        std::string const request = subd ? "SubdivisionMesh" : "PointsGeneralPolygons";
        auto const found = RenderTest::linesOf(rib, request);
        ASSERT_EQ(found.size(), 1u) << rib;
        std::string const& line = found[0];
        if (subd)
        {
            // The four empty arrays are the tags of the subdivision surface and their arguments:
            // no creases, holes or other tags are given.
            EXPECT_EQ(line.rfind("SubdivisionMesh \"catmull-clark\" [4 3] [0 1 2 3 1 4 2] [] [] [] []", 0), 0u)
                << line;
        }
        else
        {
            // The first array counts the loops of each polygon. One loop each means faces without
            // holes; the vertex counts and the point indices follow it.
            EXPECT_THAT(RenderTest::nthArray(line, 0), ElementsAre(1, 1));
            EXPECT_THAT(RenderTest::nthArray(line, 1), ElementsAre(4, 3));
            EXPECT_THAT(RenderTest::nthArray(line, 2), ElementsAre(0, 1, 2, 3, 1, 4, 2));
        }
        // Positions and normals are per point, 5 * 3 = 15 floats, whereas "s" below has one value
        // for each of the 7 corners.
        EXPECT_EQ(RenderTest::parameter(line, "P").size(), 15u);
        EXPECT_EQ(RenderTest::parameter(line, "N").size(), 15u);
        EXPECT_THAT(RenderTest::parameter(line, "s"), ElementsAre(0, 1, 1, 0, 1, 2, 1));
        EXPECT_EQ(scene.context->meshCount, 1);
    }
}

TEST(RendermanEmit, PointsWithRadiusOrConstantWidth)
{
    for (bool radius : {false, true})
    {
        Scene scene;
        auto points = scene.add("dust", ZK::GeometryType::Particles);
        put(*points, "P", AT::Vertex, std::vector<V3>{V3(0), V3(1), V3(2)});
        // The attribute is on the object in both passes. Only when it is mapped to "radius" does
        // it reach the request, there under the name "width"; otherwise the constant fallback of
        // 0.02 is written.
        put(*points, "size", AT::Uniform, std::vector<float>{0.1f, 0.2f, 0.3f});
        scene.result->mapAttribute(ZK::GeometryType::Particles, "P", "P");
        if (radius)
            scene.result->mapAttribute(ZK::GeometryType::Particles, "size", "radius");
        std::string const rib = scene.render();
        std::string const line = RenderTest::linesOf(rib, "Points").at(0);
        EXPECT_EQ(RenderTest::parameter(line, "P").size(), 9u);
        if (radius)
        {
            EXPECT_THAT(RenderTest::parameter(line, "width"),
                        ElementsAre(0.1f, 0.2f, 0.3f));
            EXPECT_FALSE(RenderTest::hasParameter(line, "constantwidth"));
        }
        else
        {
            EXPECT_THAT(RenderTest::parameter(line, "constantwidth"), ElementsAre(0.02f));
        }
        EXPECT_TRUE(RenderTest::linesOf(rib, "Declare").empty()) << rib;
        // Particles are counted one by one, so a single object adds 3.
        EXPECT_EQ(scene.context->particleCount, 3);
    }
}

TEST(RendermanEmit, InstancesReferToRetainedSources)
{
    Scene scene;
    auto source = scene.add("leaf", ZK::GeometryType::Particles);
    put(*source, "P", AT::Vertex, std::vector<V3>{V3(0), V3(1)});
    // A source has to be marked on the object and also listed by name in the result. The instance
    // below finds it through its "instanceObject" string, which must equal the name given here.
    zkQuorData::markInstanceObjectReference(*source);
    scene.result->instanceReferences.insert("leaf");
    auto instance = scene.add("leaf_1", ZK::GeometryType::Instance);
    instance->setMetaDataString("instanceObject", "leaf");
    instance->setXform(Imath::M44f().setTranslation(V3(0, 5, 0)));
    put(*instance, "tint", AT::Constant, std::vector<V3>{V3(0.5f, 0.25f, 1)});
    // Per-strand class instead of constant: although mapped just like tint, it is expected in
    // neither build's output.
    put(*instance, "spread", AT::Uniform, std::vector<float>{3});
    scene.result->mapAttribute(ZK::GeometryType::Instance, "tint", "tint");
    scene.result->mapAttribute(ZK::GeometryType::Instance, "spread", "spread");
    // This instance names a source that does not exist. It still opens its attribute block but
    // gets no ObjectInstance request.
    auto orphan = scene.add("orphan_1", ZK::GeometryType::Instance);
    orphan->setMetaDataString("instanceObject", "nothing");
    scene.result->mapAttribute(ZK::GeometryType::Particles, "P", "P");
    scene.context->executionTimes = {1.0f, 2.0f};
    scene.context->motionTimes = {1.0f, 2.0f};
    std::string const rib = scene.render();

    std::vector<std::string> const order = RenderTest::requests(rib);
    ASSERT_GE(order.size(), 6u);
    // The source is retained first (motion-blurred like any points) and not
    // emitted again as an object of its own.
    EXPECT_EQ(order[2], "ObjectBegin");
    EXPECT_THAT(RenderTest::linesOf(rib, "ObjectBegin"), ElementsAre("ObjectBegin 1"));
    // One Points request per motion time, both inside the retained object. A second emission as an
    // ordinary object would make it four.
    EXPECT_EQ(RenderTest::linesOf(rib, "Points").size(), 2u);
    EXPECT_THAT(RenderTest::linesOf(rib, "Attribute"),
                ElementsAre("Attribute \"identifier\" \"string name\" [\"leaf_1\"]",
                            "Attribute \"identifier\" \"string name\" [\"orphan_1\"]"));
    auto const instances = RenderTest::linesOf(rib, "ObjectInstance");
    ASSERT_EQ(instances.size(), 1u);
#if QUOR_RENDERMAN_PRMAN
    EXPECT_EQ(instances[0], "ObjectInstance 1 \"tint\" [0.5 0.25 1]");
    EXPECT_THAT(RenderTest::linesOf(rib, "Declare"), ElementsAre("Declare \"tint\" \"constant color\""));
#else
    EXPECT_EQ(instances[0], "ObjectInstance 1");
    EXPECT_TRUE(RenderTest::linesOf(rib, "Declare").empty());
#endif
    // Its transform gets a motion block; the instance request does not.
    EXPECT_EQ(RenderTest::linesOf(rib, "MotionBegin").size(), 2u);
    auto const instanceAt = std::find(order.begin(), order.end(), "ObjectInstance");
    auto before = instanceAt - 1;
    // In the build that passes tint along, its declaration stands between the end of the
    // transform's motion block and the instance request, so declarations are stepped over.
    while (*before == "Declare")
        --before;
    EXPECT_EQ(*before, "MotionEnd");
    EXPECT_EQ(*(instanceAt + 1), "AttributeEnd");
    // The orphan is included in the count of instances. The points of the retained source are not
    // counted as particles.
    EXPECT_EQ(scene.context->instanceCount, 2);
    EXPECT_EQ(scene.context->particleCount, 0);
}

TEST(RendermanEmit, DamagedObjectsAreReportedNotHandedOver)
{
    Scene scene;
    auto fibres = twoCurves(scene);
    // Too few values for a per-strand attribute: left out, the rest goes.
    put(*fibres, "id", AT::Uniform, std::vector<float>{7});
    auto shortCurve = scene.add("stub", ZK::GeometryType::Fibres);
    // A cubic segment needs four vertices, so a strand of two cannot form one.
    put(*shortCurve, "P", AT::Vertex, std::vector<V3>(2, V3(0)));
    put(*shortCurve, "numVertices", AT::Uniform, std::vector<int>{2});
    auto badMesh = scene.add("torn", ZK::GeometryType::Mesh);
    put(*badMesh, "P", AT::Vertex, std::vector<V3>(3, V3(0)));
    put(*badMesh, "numFaceVertices", AT::Face, std::vector<int>{3});
    // The counts agree here, 3 corners and 3 indices; only the value -1 makes the mesh unusable.
    put(*badMesh, "vertexId", AT::FaceVarying, std::vector<int>{0, -1, 2});
    auto shortMesh = scene.add("short", ZK::GeometryType::Mesh);
    put(*shortMesh, "P", AT::Vertex, std::vector<V3>(3, V3(0)));
    // The face asks for 4 corners but vertexId supplies 3, so reading them would run past the end.
    put(*shortMesh, "numFaceVertices", AT::Face, std::vector<int>{4});
    put(*shortMesh, "vertexId", AT::FaceVarying, std::vector<int>{0, 1, 2});
    scene.add("bare", ZK::GeometryType::Mesh);
    std::string const rib = scene.render();

    auto const curves = RenderTest::linesOf(rib, "Curves");
    // Only hair is left: the stub is dropped as a whole, while the bad id costs hair just that one
    // parameter.
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_FALSE(RenderTest::hasParameter(curves[0], "fur_id"));
    EXPECT_TRUE(RenderTest::hasParameter(curves[0], "surf_n"));
    EXPECT_TRUE(RenderTest::linesOf(rib, "PointsGeneralPolygons").empty());
    EXPECT_THAT(scene.errors, HasSubstr("attribute \"id\" of hair holds 1 values where 2 are needed; left out"));
    EXPECT_THAT(scene.errors, HasSubstr("stub has a curve of 2 vertices"));
    EXPECT_THAT(scene.errors, HasSubstr("torn has a negative point index"));
    EXPECT_THAT(scene.errors, HasSubstr("short has fewer \"vertexId\" entries"));
    EXPECT_THAT(scene.errors, HasSubstr("bare lacks \"numFaceVertices\" or \"vertexId\""));
    // Every object still gets its block.
    EXPECT_EQ(RenderTest::linesOf(rib, "AttributeBegin").size(), 5u);
}

TEST(RendermanEmit, NothingWithoutResultOrMotionTimes)
{
    Scene scene;
    twoCurves(scene);
    // The execution time stays in place; the empty list of motion times alone is enough to keep
    // the curves out.
    scene.context->motionTimes.clear();
    EXPECT_TRUE(RenderTest::linesOf(scene.render(), "Curves").empty());
    Scene empty;
    // Only the context lets go of the result; the scene's own pointer still holds it.
    empty.context->result.reset();
    EXPECT_EQ(RenderTest::requests(empty.render()).size(), 2u);   // the RIB header only
}

} // namespace
