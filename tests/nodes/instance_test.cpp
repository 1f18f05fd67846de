/*
 * Evaluates an instance node on two blocks, the elements on input 0 and the source objects on
 * input 1, and checks what it places: transforms, chosen sources, inherited attributes, references
 * and bent copies. The helpers build particles, grids and blocks as input. Each test has one node,
 * whose settings stay in force from one run to the next, so a loop over cases must set again
 * whatever an earlier case changed. Instances come out sorted by element id, which the expected
 * lists rely on, and the last test holds that order, with names, placements and UUIDs, to be the
 * same at several thread counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include <boost/uuid/uuid.hpp>

#include "nodes/zkQuorInstance.h"
#include "nodes_fixture.h"

using namespace nodetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// Particles at (i, 0, 0) with normal +x, ids 10 i (or the given ids), s = i / 10.
std::shared_ptr<ZK::GeoObject> particles(int count, std::vector<float> ids = {}, std::string const& name = "pts")
{
    auto points = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Particles);
    std::vector<V3> P, N, colour;
    std::vector<float> s;
    for (int i = 0; i < count; ++i)
    {
        P.emplace_back(float(i), 0.0f, 0.0f);
        N.emplace_back(1.0f, 0.0f, 0.0f);
        // Only the first component varies with the point, which is enough to tell from which
        // element a colour was inherited.
        colour.emplace_back(float(i), 0.5f, 0.25f);
        s.push_back(0.1f * float(i));
        // Fills in just the ids the caller left out, since P has already grown by this point: with
        // two ids given and a count of 4, points 2 and 3 get 20 and 30.
        if (ids.size() < P.size())
            ids.push_back(10.0f * float(i));
    }
    setValues(*points, "P", P, AT::Vertex);
    setValues(*points, "N", N, AT::Vertex);
    setValues(*points, "id", ids, AT::Vertex);
    setValues(*points, "s", s, AT::Vertex);
    setValues(*points, "t", s, AT::Vertex);
    setValues(*points, "colour", colour, AT::Vertex);
    return points;
}

// A block holding the objects.
std::shared_ptr<zkQuorData> blockOf(std::vector<std::shared_ptr<ZK::GeoObject>> const& objects)
{
    auto block = std::make_shared<zkQuorData>();
    for (auto const& object : objects)
        block->addObject(object);
    return block;
}

// Small meshes as sources: a unit grid named source<k>.
std::shared_ptr<zkQuorData> sources(int count)
{
    std::vector<std::shared_ptr<ZK::GeoObject>> meshes;
    for (int k = 0; k < count; ++k)
        meshes.push_back(restGrid(1, 1, "source" + std::to_string(k)));
    auto block = blockOf(meshes);
    // Gives the source block a mapping of its own, so that RigidPlacementSharesTheSourceAttributes
    // can check that it reaches the result.
    block->mapAttribute(ZK::GeometryType::Mesh, "u", "s");
    return block;
}

struct InstanceFixture : public ::testing::Test
{
    InstanceFixture() { node = fixture.add<zkQuorInstance>("instance1"); }

    // Sets the parameter as an expression, so it takes constants such as "0.5" as well as "$P[0] *
    // 2 - 1". Returning the fixture lets calls be chained.
    InstanceFixture& set(char const* name, std::string const& expression)
    {
        node->getParameterPtr(name)->setExpr(expression);
        return *this;
    }

    // The order of the two blocks matters: input 0 supplies the places and input 1 the objects put
    // there. Parameters have to be set before the call.
    std::shared_ptr<zkQuorData> run(std::shared_ptr<ZK::GeoObject> const& elements,
                                    std::shared_ptr<zkQuorData> const& from)
    {
        return GraphFixture::run(node, {blockOf({elements}), from});
    }

    // The built instances (not the referenced sources), in output order.
    static std::vector<std::shared_ptr<ZK::GeoObject>> instances(zkQuorData const& block)
    {
        // Sources that come along only to be referred to carry the "instanceObjectReference" flag;
        // an object without it reads as false and is kept.
        std::vector<std::shared_ptr<ZK::GeoObject>> out;
        for (auto const& object : block.objects())
            if (!object->getMetaDataBoolean("instanceObjectReference", false))
                out.push_back(object);
        return out;
    }

    // The at() throws when the attribute has no values, which fails the test instead of reading
    // past the end.
    static float value(ZK::GeoObject const& object, char const* name) { return valuesOf<float>(object, name).at(0); }

    // The source each instance was made from, by its shared "P".
    static std::string sourceOf(ZK::GeoObject const& instance, zkQuorData const& from)
    {
        for (auto const& source : from.objects())
            if (valuesOf<V3>(*source, "P") == valuesOf<V3>(instance, "P") &&
                instance.getMetaDataString("name", "") == source->getMetaDataString("name", ""))
                return source->getName();
        return "";
    }

    GraphFixture fixture;
    std::shared_ptr<zkQuorInstance> node;
};

// Compares by distance, so the tolerance bounds the error of the whole vector and not of each
// component.
bool near(V3 const& a, V3 const& b, float tolerance = 1e-5f)
{
    return (a - b).length() <= tolerance;
}

} // namespace

TEST_F(InstanceFixture, TypeDescriptionAndParameters)
{
    ZK::TypeInfo const& info = zkQuorInstance::factory->info();
    EXPECT_EQ(info.typeName, "instance");
    EXPECT_EQ(info.niceName, "Instance");
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.minInputs, 2);
    EXPECT_EQ(info.maxInputs, 2);
    EXPECT_TRUE(info.newDataStream);
    auto const registry = zkQuorTypeRegistry::global();
    // Pins the place in the registry relative to "grow", so a type put between the two breaks
    // this.
    EXPECT_EQ(registry->getTypeIndex("instance"), registry->getTypeIndex("grow") + 1);
    EXPECT_EQ(node->inputName(0), "Input 0");
    EXPECT_EQ(node->inputName(1), "Input 1");
    // An index past the last input gives an empty name.
    EXPECT_EQ(node->inputName(2), "");
    EXPECT_TRUE(node->accepts(ZK::GeometryType::Mesh));
    EXPECT_TRUE(node->accepts(ZK::GeometryType::Particles));
    EXPECT_TRUE(node->accepts(ZK::GeometryType::Fibres));
    // Feathers can't serve as elements, although InstanceObjectsReferToTheirSources uses one as a
    // source.
    EXPECT_FALSE(node->accepts(ZK::GeometryType::Feather));
    EXPECT_STREQ(node->getLocalVariables()[3], "vertexCount");
    // Keyed by tab name, so the order of the tabs doesn't matter while the order of the parameters
    // within one does. A missing tab reads as an empty list and fails the match.
    std::map<std::string, std::vector<std::string>> tabs;
    for (auto const& tab : node->tabs())
        tabs[tab.name] = tab.parameterNames;
    EXPECT_THAT(tabs["Objects"], ElementsAre("sourceObjects", "object", "inherit", "deform", "generateAs"));
    EXPECT_THAT(tabs["Selection"], ElementsAre("pointSelection", "elementPointIndex"));
    // This default is why the instances turn to the element's normal in tests that leave the
    // alignment alone.
    EXPECT_EQ(node->getParameterPtr("alignment")->getExpr(), "$N");
    EXPECT_STREQ(node->getParameterPtr("generateAs")->enumOptions()[1], "As Instances (if supported)");
    EXPECT_TRUE(node->getParameterPtr("object")->expressionHint);
    EXPECT_FALSE(node->getParameterPtr("twist")->expressionHint);
}

// With everything at rest the instance's "ws" turns the axis of alignment
// onto the element's normal and moves it to the point; the instance shares
// its source's attributes and names its element.
TEST_F(InstanceFixture, RigidPlacementSharesTheSourceAttributes)
{
    auto const from = sources(1);
    auto const result = run(particles(2), from);
    ASSERT_TRUE(result) << fixture.graph->errorString();
    auto const built = instances(*result);
    ASSERT_EQ(built.size(), 2u);
    for (std::size_t i = 0; i < built.size(); ++i)
    {
        ZK::GeoObject const& instance = *built[i];
        EXPECT_THAT(instance.getName(), ::testing::StartsWith("pts_instance1_"));
        EXPECT_EQ(instance.getGeometryType(), ZK::GeometryType::Mesh);
        Imath::M44f const ws = instance.xform();
        // Imath multiplies row vectors, so row 3 of the matrix holds the translation and rows 0 to
        // 2 hold the images of the x, y and z axes.
        EXPECT_TRUE(near(V3(ws[3][0], ws[3][1], ws[3][2]), V3(float(i), 0.0f, 0.0f)));
        EXPECT_TRUE(near(V3(ws[1][0], ws[1][1], ws[1][2]), V3(1.0f, 0.0f, 0.0f))) << "the y axis follows N";
        EXPECT_FLOAT_EQ(value(instance, "parent_id"), 10.0f * float(i));
        EXPECT_FLOAT_EQ(value(instance, "parent_s"), 0.1f * float(i));
    }
    // These compare the attribute pointers, not the values: the geometry is shared, while
    // "parent_s" has to be separate because it differs per element.
    EXPECT_EQ(built[0]->getAttribute("P"), built[1]->getAttribute("P")) << "one source \"P\" for both";
    EXPECT_EQ(built[0]->getAttribute("numFaceVertices"), built[1]->getAttribute("numFaceVertices"));
    EXPECT_NE(built[0]->getAttribute("parent_s"), built[1]->getAttribute("parent_s"));
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Mesh, "u"), "s");
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Mesh, "parent_id"), "parent_id");
}

// Elements without ids all count as id 1; the element object, which other
// nodes downstream of the same input may read, is left without an "id".
TEST_F(InstanceFixture, ElementsWithoutIdsCountAsOneAndAreNotChanged)
{
    auto const points = particles(2);
    points->removeAttribute("id");
    auto const result = run(points, sources(1));
    ASSERT_TRUE(result) << fixture.graph->errorString();
    auto const built = instances(*result);
    ASSERT_EQ(built.size(), 2u);
    for (auto const& instance : built)
        EXPECT_FLOAT_EQ(value(*instance, "parent_id"), 1.0f);
    EXPECT_FALSE(points->hasAttribute("id"));
}

TEST_F(InstanceFixture, SourceChoices)
{
    auto const from = sources(3);
    std::vector<std::string> sourceNames;
    // The instances carry this metadata on from their source, which is how the loop below learns
    // which one was chosen.
    for (auto const& object : from->objects())
        object->setMetaDataString("name", object->getName());
    struct Case
    {
        // Mode 1 puts every source at each element, 2 takes the index from the "object" expression
        // and 3 cycles through the sources.
        int mode;
        char const* object;
        std::vector<std::string> expected;   // per instance, in output order
    };
    // Ids run backwards, so output order (by id) is element order reversed;
    // cycling goes by element index.
    std::vector<Case> const cases = {
        {0, "0", {"source0", "source0", "source0", "source0"}},
        {1, "0", {"source0", "source1", "source2", "source0", "source1", "source2", "source0", "source1",
                  "source2", "source0", "source1", "source2"}},
        {2, "$P[0] * 2 - 1", {"source2", "source2", "source1", "source0"}},
        {3, "0", {"source0", "source2", "source1", "source0"}},
    };
    // In mode 2, x = 0, 1, 2, 3 gives -1, 1, 3, 5, which is held to the range 0 to 2 as 0, 1, 2, 2
    // and reads 2, 2, 1, 0 in id order. In mode 3 the element indices give 0, 1, 2, 0, reversed to
    // 0, 2, 1, 0.
    for (Case const& c : cases)
    {
        node->getParameterPtr("sourceObjects")->setInt(c.mode);
        set("object", c.object);
        auto const result = run(particles(4, {3.0f, 2.0f, 1.0f, 0.0f}), from);
        ASSERT_TRUE(result) << fixture.graph->errorString();
        std::vector<std::string> chosen;
        for (auto const& instance : instances(*result))
            chosen.push_back(instance->getMetaDataString("name", ""));
        EXPECT_EQ(chosen, c.expected) << "mode " << c.mode;
    }
}

TEST_F(InstanceFixture, FibreSlotsAndPointSelection)
{
    // Two fibres of length 3 with 4 vertices each, so the vertices stand at z = 0, 1, 2, 3 and the
    // height of an instance tells its vertex.
    auto const fur = standingFibres({3.0f, 3.0f}, 4);
    setValues(*fur, "id", std::vector<float>{0.0f, 1.0f}, AT::Uniform);
    struct Case
    {
        // 0 places an instance at every selected vertex, 1 a single one per fibre at
        // "elementPointIndex".
        int instanceTo;
        // Held to the fibre's vertices: 7 lands on the last one, 3, and -4 on the first, 0.
        char const* elementPointIndex;
        // Selects where the result, cut to a whole number, is 1: 1.7 counts as 1, but 0.99 falls
        // to 0 and 2 stays 2, so both of those select nothing. A true comparison gives 1.
        char const* pointSelection;
        std::vector<float> heights;   // z of each instance, in output order
    };
    std::vector<Case> const cases = {
        {0, "0", "1", {0, 1, 2, 3, 0, 1, 2, 3}},
        {1, "2", "1", {2, 2}},
        {1, "7", "1", {3, 3}},
        {1, "-4", "1.7", {0, 0}},
        {1, "0", "0.99", {}},
        {1, "0", "2", {}},
        // Local variables: every second vertex of each strand.
        {0, "0", "$vertexNum % 2 == 0 && $vertexCount == 4 && $instanceCount == 4", {0, 2, 0, 2}},
    };
    for (Case const& c : cases)
    {
        node->getParameterPtr("instanceTo")->setInt(c.instanceTo);
        set("elementPointIndex", c.elementPointIndex);
        set("pointSelection", c.pointSelection);
        auto const result = run(fur, sources(1));
        ASSERT_TRUE(result) << fixture.graph->errorString();
        std::vector<float> heights;
        // Rounded to thousandths so that the heights can be compared exactly with the whole
        // numbers in the table.
        for (auto const& instance : instances(*result))
            heights.push_back(std::round(instance->xform()[3][2] * 1000.0f) / 1000.0f);
        EXPECT_EQ(heights, c.heights) << c.instanceTo << " " << c.elementPointIndex << " " << c.pointSelection;
    }
}

// Scale variation draws per record and a zero scale makes nothing; records
// with the same key (one element, several sources) draw alike.
TEST_F(InstanceFixture, ScaleTwistAndAlignmentVariation)
{
    set("scale", "[1, 0, 1]");
    // A zero on one axis is enough to drop an instance. The evaluation still succeeds and gives a
    // block without instances.
    auto const none = run(particles(3), sources(1));
    ASSERT_TRUE(none);
    EXPECT_TRUE(instances(*none).empty());

    set("scale", "[2, 2, 2]").set("scaleVariation", "0.5").set("twistVariation", "1").set("alignmentVariation", "0.3");
    // With both sources at each of the 20 elements there are 40 instances, and the two of one
    // element stand next to each other in the output.
    node->getParameterPtr("sourceObjects")->setInt(1);
    auto const varied = run(particles(20), sources(2));
    ASSERT_TRUE(varied);
    auto const built = instances(*varied);
    ASSERT_EQ(built.size(), 40u);
    std::set<float> lengths;
    for (std::size_t i = 0; i < built.size(); i += 2)
    {
        Imath::M44f const a = built[i]->xform();
        Imath::M44f const b = built[i + 1]->xform();
        // Turning doesn't change the length of a row, so the length of row 0 is the x scale
        // whatever the twist and alignment drew.
        float const length = V3(a[0][0], a[0][1], a[0][2]).length();
        // A scale of 2 varied by 0.5 lies between 2 x 0.5 = 1 and 2 x 1.5 = 3; the small margin is
        // for float rounding.
        EXPECT_GE(length, 1.0f - 1e-5f);
        EXPECT_LE(length, 3.0f + 1e-5f);
        lengths.insert(length);
        EXPECT_EQ(a, b) << "equal keys, equal draws";
    }
    // Shows that the elements draw different scales, with a bound loose enough not to depend on
    // the exact numbers drawn.
    EXPECT_GT(lengths.size(), 5u);
}

// The instances along one fibre each draw their own variation, also on a
// fibre whose id is large: 100 x id + slot taken in float would round the
// slot away above an id of 167,772 (at 1,000,000 the float steps are 8), so
// that every vertex's instance drew the same scale.
TEST_F(InstanceFixture, SlotsOfAFibreWithALargeIdDrawApart)
{
    auto const fur = standingFibres({3.0f}, 4);
    // For this id the product is 100,000,000. Adding the slots 0 to 3 in float would give that
    // same number four times, and so one draw for all the vertices.
    setValues(*fur, "id", std::vector<float>{1000000.0f}, AT::Uniform);
    node->getParameterPtr("instanceTo")->setInt(0);
    set("scaleVariation", "0.5");
    auto const result = run(fur, sources(1));
    ASSERT_TRUE(result) << fixture.graph->errorString();
    auto const built = instances(*result);
    ASSERT_EQ(built.size(), 4u);
    std::set<float> lengths;
    for (auto const& instance : built)
    {
        Imath::M44f const m = instance->xform();
        lengths.insert(V3(m[0][0], m[0][1], m[0][2]).length());
    }
    // Equal lengths fall together in the set, so a size of 4 means that each vertex drew a scale
    // of its own.
    EXPECT_EQ(lengths.size(), 4u);
}

TEST_F(InstanceFixture, InstanceObjectsReferToTheirSources)
{
    node->getParameterPtr("generateAs")->setInt(1);
    auto const from = sources(2);
    auto feather = restGrid(1, 1, "feather");
    // A grid relabelled as a feather is enough here, as only the type decides whether a source can
    // be referred to.
    feather->setGeometryType(ZK::GeometryType::Feather);
    from->addObject(feather);
    node->getParameterPtr("sourceObjects")->setInt(1);

    // Must run before the global is set below: without "supportsInstances" the option falls back
    // to building real meshes.
    auto const unsupported = run(particles(2), from);
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(instances(*unsupported).front()->getGeometryType(), ZK::GeometryType::Mesh);

    fixture.graph->setGlobalBoolean("supportsInstances", true);
    auto const result = run(particles(2), from);
    ASSERT_TRUE(result) << fixture.graph->errorString();
    // Counts references under the name of the source they point to and real objects under the name
    // of their type.
    std::map<std::string, int> kinds;
    for (auto const& instance : instances(*result))
    {
        if (instance->getGeometryType() == ZK::GeometryType::Instance)
            ++kinds[instance->getMetaDataString("instanceObject", "")];
        else
            ++kinds[ZK::GeoObject::typeStr(instance->getGeometryType())];
    }
    // Two particles with three sources make six objects. Meshes become references, while the
    // feather is still built as a real object at both points.
    EXPECT_EQ(kinds["source0"], 2);
    EXPECT_EQ(kinds["source1"], 2);
    EXPECT_EQ(kinds["Feather"], 2);
    // Each referenced source is listed once, although two instances point to it; the feather is
    // not listed.
    EXPECT_THAT(result->instanceReferences, ElementsAre("source0", "source1"));
    // The source itself travels in the result so that the references can be resolved, with the
    // flag by which instances() leaves it out.
    auto const referenced = result->getObject("source0");
    ASSERT_TRUE(referenced);
    EXPECT_TRUE(referenced->getMetaDataBoolean("instanceObjectReference", false));
}

TEST_F(InstanceFixture, InheritedAttributesAndConflicts)
{
    // The names are separated by spaces, and one that the elements don't have is passed over
    // without an error.
    node->getParameterPtr("inherit")->setString("colour missing s");
    auto const result = run(particles(3), sources(1));
    ASSERT_TRUE(result) << fixture.graph->errorString();
    auto const built = instances(*result);
    ASSERT_EQ(built.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(valuesOf<V3>(*built[i], "colour"), std::vector<V3>{V3(float(i), 0.5f, 0.25f)});
        // Exact comparison works because particles() computes the value with the same float
        // expression.
        EXPECT_EQ(valuesOf<float>(*built[i], "s"), std::vector<float>{0.1f * float(i)});
        EXPECT_FALSE(built[i]->hasAttribute("missing"));
    }

    node->getParameterPtr("inherit")->setString("N");
    // The grids already have an "N", so each of the 50 elements meets the same conflict. The run
    // fails, yet the message may appear only once.
    EXPECT_FALSE(run(particles(50), sources(1)));
    std::string const errors = node->errorText();
    std::size_t const first = errors.find("Can't inherit N as it already exists on the instance.");
    EXPECT_NE(first, std::string::npos) << errors;
    // Searching from just past the first hit finds a second report if there is one.
    EXPECT_EQ(errors.find("Can't inherit N", first + 1), std::string::npos) << "reported once";
}

// Deforming bends a source standing on the axis of alignment along its
// fibre: a point at height y lands at arc length y on the strand.
TEST_F(InstanceFixture, DeformFollowsTheFibre)
{
    // One fibre of length 4 along z with vertices at 0, 1, 2, 3 and 4. The source stands on y, so
    // the bend has to turn y into z.
    auto const fur = standingFibres({4.0f}, 5);
    auto line = std::make_shared<ZK::GeoObject>("line", ZK::GeometryType::Particles);
    setValues(*line, "P", std::vector<V3>{V3(0, 0, 0), V3(0, 1, 0), V3(0, 2.5f, 0)}, AT::Vertex);
    node->getParameterPtr("deform")->setBoolean(true);
    // The up vector lies across the fibre; one along z would be parallel to it and leave the turn
    // about the fibre undefined.
    node->getParameterPtr("upVector")->setExpr("[1, 0, 0]");
    auto const result = run(fur, blockOf({line}));
    ASSERT_TRUE(result) << fixture.graph->errorString();
    auto const built = instances(*result);
    ASSERT_EQ(built.size(), 1u);
    // The placement is already in the bent points, so a transform on top would apply it twice.
    EXPECT_EQ(built[0]->xform(), Imath::M44f());
    auto const P = valuesOf<V3>(*built[0], "P");
    ASSERT_EQ(P.size(), 3u);
    EXPECT_TRUE(near(P[0], V3(0, 0, 0), 1e-3f)) << P[0];
    EXPECT_TRUE(near(P[1], V3(0, 0, 1), 1e-3f)) << P[1];
    // A height of 2.5 falls between the vertices at 2 and 3, which checks that positions along the
    // strand are interpolated and not snapped to a vertex.
    EXPECT_TRUE(near(P[2], V3(0, 0, 2.5f), 1e-3f)) << P[2];
    // Bent points differ per instance, so "P" can't be shared with the source here as it is for
    // rigid placement.
    EXPECT_NE(built[0]->getAttribute("P"), line->getAttribute("P"));
}

TEST_F(InstanceFixture, MissingInputsMakeNothing)
{
    // Calls the graph directly because the second input is a block without objects. Having nothing
    // to place counts as success with an empty result, not as a failed evaluation.
    auto const noSources = GraphFixture::run(node, {blockOf({particles(3)}), std::make_shared<zkQuorData>()});
    ASSERT_TRUE(noSources);
    EXPECT_EQ(noSources->numObjects(), 0u);
    // This element has a normal but no "P", so there is no point to place anything at.
    auto bare = std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Particles);
    setValues(*bare, "N", std::vector<V3>{V3(1, 0, 0)}, AT::Vertex);
    auto const noPoints = run(bare, sources(1));
    ASSERT_TRUE(noPoints);
    EXPECT_EQ(noPoints->numObjects(), 0u);
    // Without ids every element is id 1; the input keeps its attributes.
    auto noIds = particles(3);
    noIds->removeAttribute("id");
    auto const result = run(noIds, sources(1));
    ASSERT_TRUE(result);
    EXPECT_EQ(instances(*result).size(), 3u);
    // The default id must not be written back to the input, which other nodes may read.
    EXPECT_FALSE(noIds->hasAttribute("id"));
}

// Sorted output: the same objects, names and placements at 1, 4 and 32 threads.
TEST_F(InstanceFixture, IdenticalAtAnyThreadCount)
{
    auto const fur = standingFibres(std::vector<float>(300, 2.0f), 6);
    std::vector<float> ids;
    // 37 and 300 have no common factor, so every id from 0 to 299 occurs once but out of order:
    // elements 8 and 9 get 296 and 33. Sorting by id therefore has real work to do.
    for (int i = 0; i < 300; ++i)
        ids.push_back(float((i * 37) % 300));
    setValues(*fur, "id", ids, AT::Uniform);
    node->getParameterPtr("instanceTo")->setInt(0);
    node->getParameterPtr("sourceObjects")->setInt(1);
    set("scaleVariation", "0.4").set("twistVariation", "0.5").set("alignmentVariation", "0.2");
    auto const from = sources(3);
    // Gathers everything in output order, so the comparisons below fail on a changed order as well
    // as on a changed value.
    auto describe = [&] {
        auto const result = run(fur, from);
        EXPECT_TRUE(result) << fixture.graph->errorString();
        std::vector<std::string> names;
        std::vector<Imath::M44f> placements;
        std::vector<boost::uuids::uuid> uuids;
        for (auto const& instance : instances(*result))
        {
            names.push_back(instance->getName());
            placements.push_back(instance->xform());
            // The UUIDs are compared between runs too, so they have to be repeatable from one run
            // to the next even though their layout is that of random ones.
            uuids.push_back(instance->getUUID());
        }
        return std::make_tuple(names, placements, uuids);
    };
    auto const one = withThreads(1, describe);
    // 300 fibres with 6 vertices and 3 sources make 5400 instances. Without this check three empty
    // results would agree with each other.
    EXPECT_EQ(std::get<0>(one).size(), 300u * 6u * 3u) << "the work was done";
    // The matrices are compared exactly, so the variation drawn for an instance must not depend on
    // which thread builds it or when.
    EXPECT_EQ(withThreads(4, describe), one);
    EXPECT_EQ(withThreads(32, describe), one);
    // Each instance has a UUID of its own, of the version-4 layout.
    std::set<boost::uuids::uuid> distinct(std::get<2>(one).begin(), std::get<2>(one).end());
    EXPECT_EQ(distinct.size(), std::get<2>(one).size());
    EXPECT_EQ(std::get<2>(one).front().version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(std::get<2>(one).front().variant(), boost::uuids::uuid::variant_rfc_4122);
}
