/*
 * Builds small scenes of meshes, strands and other objects, evaluates one import node over them
 * and checks the block that comes out. Objects enter through the graph's addObject, the node's
 * "geometry" and "type" parameters choose among them, and GraphFixture::run hands back the result,
 * or a null pointer when the evaluation fails; the graph's error string then says why. Tests whose
 * scene differs from case to case build a local GraphFixture inside the loop, so that the objects
 * and errors of one case don't reach the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nodes/zkQuorImport.h"
#include "nodes_fixture.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"

using namespace nodetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace
{

// Keeps the block's order, so an ElementsAre on the result checks the output order as well as the
// names.
std::vector<std::string> objectNames(zkQuorData const& block)
{
    std::vector<std::string> names;
    for (auto const& object : block.objects())
        names.push_back(object->getName());
    return names;
}

struct ImportFixture : public ::testing::Test
{
    // Adds a node under the same name on each call and sets both parameters, so successive calls
    // in a test share the graph's objects while no setting carries over.
    std::shared_ptr<zkQuorData> runImport(std::string const& selection, int type)
    {
        auto node = fixture.add<zkQuorImport>("import1");
        node->getParameterPtr("geometry")->setString(selection);
        node->getParameterPtr("type")->setInt(type);
        return GraphFixture::run(node);
    }

    GraphFixture fixture;
};

// A Maya-like context: evaluations run in display mode.
class DisplayContext : public zkQuorApplicationContext
{
public:
    // The value 1 is what makes the import leave a "subd" mesh at its own points in
    // SubdividesOnlyWhenTheContextAllowsIt.
    int evaluationMode() const override { return 1; }
};

} // namespace

TEST_F(ImportFixture, TypeDescriptionAndParameters)
{
    ZK::TypeInfo const& info = zkQuorImport::factory->info();
    EXPECT_EQ(info.typeName, "import");
    EXPECT_EQ(info.niceName, "Import");
    EXPECT_EQ(info.kind, 1);
    // The import takes its objects from the graph, not from another node, hence no inputs.
    EXPECT_EQ(info.maxInputs, 0);
    EXPECT_TRUE(info.newDataStream);
    auto node = fixture.add<zkQuorImport>("import1");
    auto const geometry = node->getParameterPtr("geometry");
    EXPECT_EQ(geometry->label(), "Selection");
    EXPECT_EQ(geometry->asString(), "*");
    EXPECT_EQ(geometry->uiType(), ZK::kUIObjectList);
    auto const type = node->getParameterPtr("type");
    EXPECT_EQ(type->label(), "Type");
    EXPECT_STREQ(type->enumOptions()[5], "XGen Interactive Groom");
    // A null pointer ends the option list. Options 0 to 5 are the valid types, so index 6 is the
    // terminator and may be read.
    EXPECT_EQ(type->enumOptions()[6], nullptr);
    EXPECT_EQ(zkQuorTypeRegistry::global()->getTypeIndex("import"), 0);
}

TEST_F(ImportFixture, GeometryCopiesEveryMeshWithIdentityTransformAndRegistersItsFunctionSet)
{
    auto body = restGrid(2, 2, "body");
    // The move makes the reset visible: with an identity transform on the source, a copy that kept
    // its transform would pass too.
    Imath::M44f moved;
    moved.setTranslation(V3(5.0f, 0.0f, 0.0f));
    body->setXform(moved);
    fixture.graph->addObject(body);
    fixture.graph->addObject(restGrid(1, 1, "head"));
    // The name matches "*", but strands are not meshes, so a geometry import has to pass this
    // object over.
    fixture.graph->addObject(strandtest::strandsObject({3, 3}, 0, "hair"));

    auto const result = runImport("*", zkQuorImport::kGeometry);
    ASSERT_TRUE(result);
    EXPECT_THAT(objectNames(*result), ElementsAre("body", "head"));
    auto const copy = result->getObject("body");
    EXPECT_NE(copy, body);
    EXPECT_EQ(copy->xform(), Imath::M44f());
    EXPECT_EQ(body->xform(), moved) << "the container's object is not changed";
    EXPECT_THAT(result->meshFunctionSetNames, ElementsAre("body", "head"));
    // Names and function sets run in parallel, so index 0 belongs to "body". The lookup takes the
    // copy in the result, not the container's object.
    EXPECT_EQ(result->getTriMeshFn(copy), result->meshFunctionSets[0]);
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Mesh, "u"), "s");
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Mesh, "v"), "t");
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Mesh, "N"), "N");

    // A second run in the same graph gives the same two names, which would fail if the first had
    // added its copies to the container or taken objects out of it.
    auto const again = runImport("*", zkQuorImport::kGeometry);
    ASSERT_TRUE(again);
    EXPECT_THAT(objectNames(*again), ElementsAre("body", "head"));
}

// The function set of a mesh is built once while the mesh stays the same:
// a copy of it (as every execution makes) finds the same one; a changed
// point, or another time, gets a new one over the changed mesh.
TEST_F(ImportFixture, UnchangedMeshesReuseTheirFunctionSet)
{
    auto body = restGrid(3, 2, "body");
    fixture.graph->addObject(body);
    auto const first = runImport("body", zkQuorImport::kGeometry);
    ASSERT_TRUE(first && first->meshFunctionSets.size() == 1u);

    // The copy has the same name, and the size check below shows that it takes the place of the
    // first "body" instead of standing beside it.
    fixture.graph->addObject(body->deepCopy());
    auto const copied = runImport("body", zkQuorImport::kGeometry);
    ASSERT_TRUE(copied && copied->meshFunctionSets.size() == 1u);
    EXPECT_EQ(copied->meshFunctionSets[0], first->meshFunctionSets[0]);
    EXPECT_NE(copied->getObject("body"), first->getObject("body")) << "each execution still has its own copy";

    auto moved = body->deepCopy();
    // Editing a deep copy leaves the points of the first run as they were. P refers into the
    // copy's own samples, so the change goes into the graph with it.
    std::vector<V3>& P = moved->getAttributeAs<V3>("P")->writable(0.0f);
    P[0] += V3(0.0f, 0.0f, 0.5f);
    fixture.graph->addObject(moved);
    auto const changed = runImport("body", zkQuorImport::kGeometry);
    ASSERT_TRUE(changed && changed->meshFunctionSets.size() == 1u);
    EXPECT_NE(changed->meshFunctionSets[0], first->meshFunctionSets[0]);
    // Guards against a new function set being built while the imported mesh still holds the old
    // points.
    EXPECT_EQ(changed->getObject("body")->getAttributeAs<V3>("P")->readable(0.0f)[0], P[0]);
}

TEST_F(ImportFixture, SelectionMatchesWholeNamesCaseSensitively)
{
    // The "?" stands for exactly one character: body1 and bodyA match, body12 has one character
    // too many, and Body1 differs in its capital.
    for (char const* name : {"body1", "bodyA", "body12", "Body1"})
        fixture.graph->addObject(restGrid(1, 1, name));
    auto const result = runImport("body?", zkQuorImport::kGeometry);
    ASSERT_TRUE(result);
    EXPECT_THAT(objectNames(*result), ElementsAre("body1", "bodyA"));
}

TEST_F(ImportFixture, NoMatchReportsTheSelection)
{
    struct Case
    {
        std::string selection;
        int type;
        int hairAType = 0;   // the "system_type" of hairA
        std::string because; // the error after the first one
    };
    // Meshes asked for where only strands match; an unknown type; guides none
    // of which carries the guide system type; a groom whose stored system
    // type is neither a groom nor a guide set, which says so.
    for (Case const& c : {Case{"hair*", zkQuorImport::kGeometry, 0, ""}, Case{"*", 7, 0, ""}, Case{"*", -1, 0, ""},
                          Case{"hair*", zkQuorImport::kGuides, 0, ""},
                          Case{"hairA", zkQuorImport::kGroom, 99,
                               "( import1 in None ) Strands object 'hairA' is not imported: \"system_type\" holds 99, "
                               "neither a groom (0) nor a guide set (1)\n"}})
    {
        // The whole error string is compared below, so a message left over from an earlier case
        // would break the match.
        GraphFixture local;
        local.graph->addObject(strandtest::strandsObject({3}, c.hairAType, "hairA"));
        auto hairB = strandtest::strandsObject({3}, 0, "hairB");
        // A missing "system_type" can pass for a groom but not for a guide set, so the guides case
        // finds nothing: hairA holds 0 and hairB holds no value.
        hairB->removeAttribute("system_type");
        local.graph->addObject(hairB);
        auto node = local.add<zkQuorImport>("import1");
        node->getParameterPtr("geometry")->setString(c.selection);
        node->getParameterPtr("type")->setInt(c.type);
        EXPECT_FALSE(GraphFixture::run(node)) << c.selection << " " << c.type;
        EXPECT_EQ(local.graph->errorString(),
                  "( import1 in None ) No input objects match requested geometry (" + c.selection + ")\n" + c.because);
    }
}

TEST_F(ImportFixture, GroomTakesTheFirstStrandsObjectOfTheGroomSystemType)
{
    // System type 1 marks a guide set. It stands first so that taking simply the first strands
    // object would give the wrong name.
    fixture.graph->addObject(strandtest::strandsObject({3, 3}, 1, "guides"));
    auto groom = strandtest::strandsObject({4, 4, 4}, 0, "groom");
    // Without the attribute the object still counts as a groom, the same as a stored 0.
    groom->removeAttribute("system_type");
    fixture.graph->addObject(groom);
    fixture.graph->addObject(strandtest::strandsObject({2}, 0, "later"));

    auto const result = runImport("*", zkQuorImport::kGroom);
    ASSERT_TRUE(result);
    // Strands arrive as the block's strand system and not in its object list.
    EXPECT_EQ(result->numObjects(), 0u);
    ASSERT_TRUE(result->strandSystem);
    EXPECT_EQ(result->strandSystem->name, "groom");
    EXPECT_EQ(result->strandSystem->strands.size(), 3u);

    auto const guides = runImport("*", zkQuorImport::kGuides);
    ASSERT_TRUE(guides && guides->strandSystem);
    EXPECT_EQ(guides->strandSystem->name, "guides");
}

// A damaged groom fails the evaluation instead of leaving the nodes that
// read it to work without its strands; each is a good groom spoilt one way.
TEST_F(ImportFixture, DamagedGroomFailsTheEvaluation)
{
    // The lambdas below capture nothing, which is what lets them convert to a plain function
    // pointer; one with a capture would not compile here.
    struct Case
    {
        char const* what;
        void (*spoil)(ZK::GeoObject&);
    };
    // The good groom has 4 + 4 + 4 = 12 points on three strands. Counts of 4, 4, 3 account for
    // only 11 of them, and the last case gives "s" one value where three strands need three.
    Case const cases[] = {
        {"no P", [](ZK::GeoObject& o) { o.removeAttribute("P"); }},
        {"no numVertices", [](ZK::GeoObject& o) { o.removeAttribute("numVertices"); }},
        {"counts as floats",
         [](ZK::GeoObject& o) {
             o.removeAttribute("numVertices");
             strandtest::setValues(o, "numVertices", std::vector<float>{4, 4, 4});
         }},
        {"counts short of P", [](ZK::GeoObject& o) { strandtest::setValues(o, "numVertices", std::vector<int>{4, 4, 3}); }},
        {"short s", [](ZK::GeoObject& o) {
             strandtest::setValues(o, "s", std::vector<float>{0});
             strandtest::setValues(o, "t", std::vector<float>{0, 0, 0});
         }},
    };
    for (Case const& c : cases)
    {
        // Every case expects the same message, so the trace is what tells a failing one apart.
        SCOPED_TRACE(c.what);
        GraphFixture local;
        auto groom = strandtest::strandsObject({4, 4, 4}, 0, "groom");
        c.spoil(*groom);
        local.graph->addObject(groom);
        auto node = local.add<zkQuorImport>("import1");
        node->getParameterPtr("geometry")->setString("groom");
        node->getParameterPtr("type")->setInt(zkQuorImport::kGroom);
        EXPECT_FALSE(GraphFixture::run(node));
        EXPECT_EQ(local.graph->errorString(), "( import1 in None ) Groom \"groom\" is damaged and was not imported\n");
    }
}

TEST_F(ImportFixture, CopiesKeepTheirTransformAndRecordTheirRenames)
{
    struct Case
    {
        int type;
        ZK::GeometryType objectType;
        std::vector<std::pair<std::string, std::string>> renames;
    };
    // Each pair is the name asked for and the name it maps to; feathers and braids share this
    // list.
    std::vector<std::pair<std::string, std::string>> const surface = {{"P", "P"}, {"N", "N"}, {"u", "s"}, {"v", "t"}};
    Case const cases[] = {
        {zkQuorImport::kFeather, ZK::GeometryType::Feather, surface},
        {zkQuorImport::kBraid, ZK::GeometryType::Braid, surface},
        {zkQuorImport::kXGenInteractiveGroom,
         ZK::GeometryType::Fibres,
         {{"P", "P"}, {"id", "fur_id"}, {"N", "surf_n"}, {"s", "surf_s"}, {"t", "surf_t"}, {"length", "length"}}},
    };
    for (Case const& c : cases)
    {
        GraphFixture local;
        auto object = std::make_shared<ZK::GeoObject>("thing", c.objectType);
        setValues(*object, "P", std::vector<V3>{V3(1.0f)}, AT::Vertex);
        Imath::M44f transform;
        // Meshes come out with an identity transform, but these types keep theirs, so the scale
        // must survive the copy.
        transform.setScale(V3(2.0f));
        object->setXform(transform);
        local.graph->addObject(object);
        // The selection stays at its default "*", which matches this mesh by name; only the type
        // keeps it out of the result.
        local.graph->addObject(restGrid(1, 1, "mesh"));
        auto node = local.add<zkQuorImport>("import1");
        node->getParameterPtr("type")->setInt(c.type);
        auto const result = GraphFixture::run(node);
        ASSERT_TRUE(result) << c.type;
        EXPECT_THAT(objectNames(*result), ElementsAre("thing"));
        EXPECT_EQ(result->getObject("thing")->xform(), transform);
        // The object carries only "P", so the renames are recorded whether or not the attribute is
        // present.
        for (auto const& rename : c.renames)
            EXPECT_EQ(result->getAttributeMapping(c.objectType, rename.first), rename.second) << c.type;
    }
}

TEST_F(ImportFixture, SubdividesOnlyWhenTheContextAllowsIt)
{
    auto mesh = restGrid(2, 2, "body");
    setValues(*mesh, "subd", std::vector<int>{1}, AT::Constant);
    // Counted before any import, as the number that subdivision must exceed and that the display
    // run must give back exactly.
    std::size_t const points = valuesOf<V3>(*mesh, "P").size();

    fixture.graph->addObject(mesh);
    auto const subdivided = runImport("body", zkQuorImport::kGeometry);
    ASSERT_TRUE(subdivided);
    EXPECT_GT(valuesOf<V3>(*subdivided->getObject("body"), "P").size(), points);

    // The first run used the graph's own context. Replacing it changes nothing in the mesh, so the
    // difference in points comes from the evaluation mode alone.
    fixture.graph->setContext(std::make_shared<DisplayContext>());
    auto const plain = runImport("body", zkQuorImport::kGeometry);
    ASSERT_TRUE(plain);
    EXPECT_EQ(valuesOf<V3>(*plain->getObject("body"), "P").size(), points);
}
