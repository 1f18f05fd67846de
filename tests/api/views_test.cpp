// The read-only views of containers, objects and attributes, over a cache
// of hand-made objects read back through the library.
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "api_test_support.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "io/zkGeoCacheIO.h"

namespace
{

using namespace Quor::V1;
namespace Core = ZK::AttributeTypes;

// Adds an attribute holding one sample per pair of time and values; an empty list adds it without
// samples. Callers must name T, because it cannot be deduced from nested braces.
template <typename T>
void store(ZK::GeoObject& object, std::string const& name, Core::DetailType detail, Core::TemporalType temporal,
           std::vector<std::pair<float, std::vector<T>>> const& samples)
{
    auto attribute = std::make_shared<ZK::Attribute<T>>(detail, temporal);
    for (auto const& sample : samples)
        attribute->writable(sample.first) = sample.second;
    // The qualified name calls the base class function directly, past any function of the same
    // name in the object's class.
    object.ZK::AttributeContainer::addAttribute(name, attribute);
}

// "quad": one square face, moved by (10, 0, 0), with a float keyed at times
// 1 and 2, a colour, a time-keyed colour without samples and metadata; "hair": two strands of 3
// and 2 points; "bare": particles without points or transform.
std::shared_ptr<ZK::GeoContainer> handMade()
{
    auto container = std::make_shared<ZK::GeoContainer>();
    // An empty graph: the library loads only caches that hold one.
    container->getNodeProperties().append_child("quor-graph");

    auto quad = std::make_shared<ZK::GeoObject>("quad", ZK::GeometryType::Mesh);
    store<Imath::V3f>(*quad, "P", Core::Vertex, Core::Static,
                      {{0.0f, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}});
    // One face with 4 corners, so vertexId below needs exactly 4 entries, each an index into the 4
    // points.
    store<int>(*quad, "numFaceVertices", Core::Face, Core::Static, {{0.0f, {4}}});
    store<int>(*quad, "vertexId", Core::FaceVarying, Core::Static, {{0.0f, {0, 1, 2, 3}}});
    // The first two elements differ between the keys so that a blend shows: halfway they become 1
    // and 15, which the blending test expects.
    store<float>(*quad, "temp", Core::Uniform, Core::Dynamic,
                 {{1.0f, {0.0f, 10.0f, 0.0f, 0.0f}}, {2.0f, {2.0f, 20.0f, 0.0f, 0.0f}}});
    store<Imath::C3f>(*quad, "tint", Core::Constant, Core::Static, {{0.0f, {Imath::C3f(0.25f, 0.5f, 1.0f)}}});
    store<Imath::C3f>(*quad, "blank", Core::Vertex, Core::Dynamic, {});
    // A default matrix is the identity, so after setTranslation the transform does nothing but
    // move.
    Imath::M44f moved;
    moved.setTranslation(Imath::V3f(10.0f, 0.0f, 0.0f));
    quad->setXform(moved);
    // One entry for each metadata type. "word" is deliberately no number, since the metadata test
    // also reads it through the numeric getters.
    quad->setMetaDataString("word", "abc");
    quad->setMetaDataInt("count", 5);
    quad->setMetaDataBoolean("flag", true);
    quad->setMetaDataFloat("scale", 2.5f);
    quad->setMetaDataVector("axis", Imath::V3f(1.0f, 2.0f, 3.0f));
    container->addObject(quad);

    auto hair = std::make_shared<ZK::GeoObject>("hair", ZK::GeometryType::Fibres);
    // The strand sizes must add up to the number of points: 3 + 2 = 5 entries in P.
    store<int>(*hair, "numVertices", Core::Uniform, Core::Static, {{0.0f, {3, 2}}});
    store<Imath::V3f>(*hair, "P", Core::Vertex, Core::Static,
                      {{0.0f, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {5, 0, 0}, {5, 1, 0}}}});
    container->addObject(hair);

    container->addObject(std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Particles));
    return container;
}

// The file is written and loaded once, and the tests share that graph; each test takes new views
// of it in SetUp. A test that changes stored data must load a graph of its own.
class Views : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new ApiTest::ScratchDir;
        std::string const path = dir->file("views.fur");
        // If writing fails, this returns before the load and graph stays null, which SetUp then
        // reports for each test.
        ASSERT_TRUE(ZK::GeoCacheIO::write(handMade(), path.c_str()));
        graph = Graph::loadFromCacheFile(path);
    }
    static void TearDownTestSuite()
    {
        // A static pointer would otherwise hold the graph until the program exits, long after the
        // directory object is gone.
        graph.reset();
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(graph);
        // The steps go from graph to container to objects, with a check before each dereference,
        // so a failed load gives a test failure and not a crash.
        geo = graph->geo();
        ASSERT_TRUE(geo);
        quad = geo->get("quad");
        hair = geo->get("hair");
        bare = geo->get("bare");
        ASSERT_TRUE(quad && hair && bare);
    }

    static ApiTest::ScratchDir* dir;
    static std::shared_ptr<Graph> graph;
    std::shared_ptr<GeoContainer> geo;
    std::shared_ptr<GeoObject> quad, hair, bare;
};

ApiTest::ScratchDir* Views::dir = nullptr;
std::shared_ptr<Graph> Views::graph;

TEST_F(Views, ContainerLookups)
{
    // The graph's own variables object comes along with the stored objects.
    int const count = geo->numObjects();
    ASSERT_EQ(count, 4);
    // Bad indices on both sides of the range and an empty name give null, not an exception.
    EXPECT_EQ(geo->get(-1), nullptr);
    EXPECT_EQ(geo->get(count), nullptr);
    EXPECT_EQ(geo->get(""), nullptr);
    EXPECT_FALSE(geo->contains(""));
    EXPECT_FALSE(geo->contains("nobody"));
    EXPECT_TRUE(geo->contains("hair"));
    EXPECT_GT(geo->memUsage(), 0u);

    std::vector<std::string> names = geo->objectNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bare", "hair", "quad", "quor_variables_internal"}));
    // Unsorted, the names come in the order of the container's name index,
    // the order the objects went in: the graph's variables object, then the
    // stored objects as the cache file holds them.
    EXPECT_EQ(geo->objectNames(), (std::vector<std::string>{"quor_variables_internal", "quad", "hair", "bare"}));
    // IDs follow the index from 0 to 3, and looking an object up by its own name must lead back to
    // the same uuid.
    for (int i = 0; i < count; ++i)
    {
        std::shared_ptr<GeoObject> const object = geo->get(i);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->objectID(), i);
        EXPECT_EQ(geo->get(object->name())->uuid(), object->uuid());
    }
    // Two calls, two views of one object.
    EXPECT_NE(geo->get("quad"), geo->get("quad"));
}

TEST_F(Views, TypedViewsExistOnlyForTheStoredElementType)
{
    std::shared_ptr<AttributeContainer> const attributes = quad->attributes();
    // P exists but holds vectors, so asking for floats gives null just as a missing name does. The
    // typed getter never converts.
    EXPECT_EQ(attributes->getFloat("P"), nullptr);
    EXPECT_EQ(attributes->getInt("missing"), nullptr);
    EXPECT_EQ(attributes->get("missing"), nullptr);
    EXPECT_FALSE(attributes->contains("missing"));

    std::shared_ptr<TypedAttribute<Vector3>> const P = attributes->getVector("P");
    ASSERT_TRUE(P);
    // Three floats of 4 bytes.
    EXPECT_EQ(P->typeSize(), 12);
    EXPECT_EQ(P->dataType(), DataType::Vector);
    EXPECT_EQ(P->asInt(), nullptr);
    EXPECT_TRUE(P->asVector());

    // size is the bytes of one element. typed records whether the typed getter found the attribute
    // by name, worked out while the list is built.
    struct Case
    {
        char const* name;
        DataType type;
        int size;
        bool typed;
    };
    for (Case const& c : {Case{"numFaceVertices", DataType::Int, 4, bool(attributes->getInt("numFaceVertices"))},
                          Case{"temp", DataType::Float, 4, bool(attributes->getFloat("temp"))},
                          Case{"tint", DataType::Color, 12, bool(attributes->getColor("tint"))},
                          Case{"ws", DataType::Matrix, 64, bool(attributes->getMatrix("ws"))}})
    {
        std::shared_ptr<Attribute> const attribute = attributes->get(c.name);
        ASSERT_TRUE(attribute) << c.name;
        EXPECT_EQ(attribute->dataType(), c.type) << c.name;
        EXPECT_TRUE(c.typed) << c.name;
        // All five casts are tried and exactly one may succeed with the right size. Sizes alone
        // would not tell the types apart: int and float both take 4 bytes, vector and colour both
        // 12. A cast that wrongly succeeded would bring the count to 2.
        int matches = 0;
        if (auto const t = attribute->asInt())
            matches += t->typeSize() == c.size;
        if (auto const t = attribute->asFloat())
            matches += t->typeSize() == c.size;
        if (auto const t = attribute->asVector())
            matches += t->typeSize() == c.size;
        if (auto const t = attribute->asColor())
            matches += t->typeSize() == c.size;
        if (auto const t = attribute->asMatrix())
            matches += t->typeSize() == c.size;
        EXPECT_EQ(matches, 1) << c.name;
    }

    // The view is a temporary and is gone after this line, so the reads below rely on the elements
    // staying with the graph.
    ElementSpan<Color3> const tint = attributes->getColor("tint")->get(0.0f);
    ASSERT_EQ(tint.count, 1u);
    EXPECT_EQ(tint.data[0].r, 0.25f);
    EXPECT_EQ(tint.data[0].b, 1.0f);

    std::shared_ptr<Attribute> const temp = attributes->get("temp");
    EXPECT_EQ(temp->numElements(), 4u);
    EXPECT_EQ(temp->detailType(), DetailType::Uniform);
    EXPECT_EQ(temp->temporalType(), TemporalType::Dynamic);
    EXPECT_FALSE(temp->hidden());
    EXPECT_GT(temp->memUsage(), 0u);
    EXPECT_TRUE(attributes->interpolation());
    // The count is signed and size() is not; the cast keeps the comparison free of a sign
    // mismatch.
    EXPECT_EQ(static_cast<std::size_t>(attributes->numAttributes()), attributes->attributeNames().size());
}

TEST_F(Views, UuidsAreLowerCaseHexInFiveGroups)
{
    // regex_match must cover the whole string, so braces, capitals or extra characters fail. The
    // groups add up to 32 digits.
    std::regex const form("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    for (auto const& object : {quad, hair, bare})
        EXPECT_TRUE(std::regex_match(object->uuid(), form)) << object->uuid();
    EXPECT_NE(quad->uuid(), hair->uuid());
}

TEST_F(Views, BoundsAndTransforms)
{
    Box3 const local = quad->boundingBox(false);
    Box3 const world = quad->boundingBox(true);
    EXPECT_EQ(local.min.x, 0.0f);
    EXPECT_EQ(local.max.y, 1.0f);
    // The transform moves x by 10, so the square spans 0 to 1 locally and 10 to 11 in the world,
    // while y stays the same.
    EXPECT_EQ(world.min.x, local.min.x + 10.0f);
    EXPECT_EQ(world.max.x, local.max.x + 10.0f);
    EXPECT_EQ(world.min.y, local.min.y);
    EXPECT_TRUE(quad->hasXform());
    Matrix44 const moved = quad->xform();
    // The translation sits in the last row, so the x offset is at [3][0] and not at [0][3].
    EXPECT_EQ(moved.x[3][0], 10.0f);
    EXPECT_EQ(moved.x[0][0], 1.0f);

    // An empty box is turned inside out, with its minimum at the largest float and its maximum at
    // the lowest. Both flags must give exactly these values.
    for (bool applyTransform : {false, true})
    {
        Box3 const box = bare->boundingBox(applyTransform);
        EXPECT_TRUE(box.isEmpty());
        EXPECT_EQ(box.min.x, std::numeric_limits<float>::max());
        EXPECT_EQ(box.max.z, -std::numeric_limits<float>::max());
    }
    EXPECT_FALSE(bare->hasXform());
    // An object without a transform still answers with the identity, so callers can use the matrix
    // without asking hasXform first.
    Matrix44 const identity = bare->xform();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(identity.x[i][j], i == j ? 1.0f : 0.0f);
}

TEST_F(Views, ReadingBetweenKeysBlendsAndKeepsTheBlend)
{
    // A view of its own: the blend is stored in the loaded graph.
    std::shared_ptr<Graph> const own = Graph::loadFromCacheFile(dir->file("views.fur"));
    std::shared_ptr<TypedAttribute<float>> const temp = own->geo()->get("quad")->attributes()->getFloat("temp");
    ASSERT_TRUE(temp);
    std::vector<float> times;

    // Times outside the keys take the nearest key: time 0 gives the 10 of key 1, and time 3 gives
    // the 20 of key 2.
    ElementSpan<float> const before = temp->get(0.0f);
    ElementSpan<float> const after = temp->get(3.0f);
    ASSERT_EQ(before.count, 4u);
    ASSERT_EQ(after.count, 4u);
    EXPECT_EQ(before.data[1], 10.0f);
    EXPECT_EQ(after.data[1], 20.0f);
    // Reads outside the keys add no sample, so the two original times are still all there is.
    temp->getSampleTimes(times);
    EXPECT_EQ(times, (std::vector<float>{1.0f, 2.0f}));

    // Halfway between the keys: 0 and 2 give 1, 10 and 20 give 15.
    ElementSpan<float> const middle = temp->get(1.5f);
    ASSERT_EQ(middle.count, 4u);
    EXPECT_FLOAT_EQ(middle.data[0], 1.0f);
    EXPECT_FLOAT_EQ(middle.data[1], 15.0f);
    temp->getSampleTimes(times);
    // Reading has added a sample at 1.5, in time order. A read can therefore change the graph,
    // which matters to code that counts or lists samples.
    EXPECT_EQ(times, (std::vector<float>{1.0f, 1.5f, 2.0f}));
    // The stored blend is handed out again, not recomputed.
    EXPECT_EQ(temp->get(1.5f).data, middle.data);

    // A static attribute answers its one sample at any time.
    std::shared_ptr<TypedAttribute<Vector3>> const P = own->geo()->get("quad")->attributes()->getVector("P");
    // Equal data pointers show that both times get the very same stored sample, not two copies
    // with equal values.
    EXPECT_EQ(P->get(-7.0f).data, P->get(42.0f).data);
    EXPECT_EQ(P->get(42.0f).count, 4u);
}

TEST_F(Views, MetadataReadsWithDefaults)
{
    EXPECT_EQ(quad->getMetaDataInt("count", 7), 5);
    // The default is used when the key is missing. A key that exists but does not parse gives 0 or
    // false instead, as the reads of "word" show.
    EXPECT_EQ(quad->getMetaDataInt("n", 7), 7);
    EXPECT_EQ(quad->getMetaDataInt("word", 7), 0);   // not a number
    EXPECT_EQ(quad->getMetaDataFloat("scale", 1.0f), 2.5f);
    EXPECT_EQ(quad->getMetaDataFloat("word", 1.0f), 0.0f);
    EXPECT_TRUE(quad->getMetaDataBoolean("flag", false));
    EXPECT_FALSE(quad->getMetaDataBoolean("word", true));
    EXPECT_TRUE(quad->getMetaDataBoolean("n", true));
    EXPECT_EQ(quad->getMetaDataString("word", "x"), "abc");
    EXPECT_EQ(quad->getMetaDataString("n", "x"), "x");
    Vector3 const axis = quad->getMetaDataVector("axis", Vector3{});
    EXPECT_EQ(axis.x, 1.0f);
    EXPECT_EQ(axis.z, 3.0f);
    // No metadata was set on "bare", so the caller's vector comes back.
    Vector3 const fallback = bare->getMetaDataVector("axis", Vector3{4.0f, 5.0f, 6.0f});
    EXPECT_EQ(fallback.y, 5.0f);
}

TEST_F(Views, DetailCountsFollowTheGeometryType)
{
    struct Case
    {
        std::shared_ptr<GeoObject> object;
        DetailType detail;
        std::size_t count;
    };
    // The hair has 2 strands and 5 points, and no faces, so both face details count 0. The quad
    // has 1 face with 4 corners, and its Uniform count of 4 matches the four values stored in
    // "temp". The numbers 0 and 42 cast to the enum must count 0 too.
    for (Case const& c : {Case{hair, DetailType::Constant, 1}, Case{hair, DetailType::Uniform, 2},
                          Case{hair, DetailType::Vertex, 5}, Case{hair, DetailType::Varying, 5},
                          Case{hair, DetailType::Face, 0}, Case{hair, DetailType::FaceVarying, 0},
                          Case{quad, DetailType::Uniform, 4}, Case{quad, DetailType::Face, 1},
                          Case{quad, DetailType::FaceVarying, 4}, Case{bare, DetailType::Vertex, 0},
                          Case{quad, static_cast<DetailType>(0), 0}, Case{quad, static_cast<DetailType>(42), 0}})
        EXPECT_EQ(c.object->attributeDetailCount(c.detail), c.count)
            << c.object->name() << " detail " << static_cast<int>(c.detail);
}

TEST_F(Views, AnAttributeWithoutSamplesGivesAnEmptySpan)
{
    std::shared_ptr<TypedAttribute<Color3>> const blank = quad->attributes()->getColor("blank");
    ASSERT_TRUE(blank);
    // The typed view exists even without samples, and a null pointer with count 0 lets a loop over
    // the span simply do nothing.
    ElementSpan<Color3> const span = blank->get(1.0f);
    EXPECT_EQ(span.count, 0u);
    EXPECT_EQ(span.data, nullptr);
    EXPECT_EQ(blank->numElements(), 0u);
    // Starts with a value in it to show that getSampleTimes replaces the contents of the vector
    // and does not append to them.
    std::vector<float> times{9.0f};
    blank->getSampleTimes(times);
    EXPECT_TRUE(times.empty());
}

} // namespace
