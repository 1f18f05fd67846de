// Convert: strands to fibres and back, braids to fibres, and feathers, whose
// generation this build does not have, refused with a node error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "feathers/feather_fixtures.h"
#include "geometry/mesh_fixtures.h"
#include "node_fixtures.h"
#include "io/zkAlembicIO.h"
#include "nodes/zkQuorConvert.h"

#include <alembic/AbcGeom.h>
#include <filesystem>
#include <unistd.h>

using namespace nodetest;

namespace
{

// One strand's rotation as nine floats, the value expected in motion_rotation when a strand has no
// placement on a surface.
std::vector<float> const kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A guide set of three strands (3, 1 and 4 vertices) whose middle strand then
// loses its vertices: four strands in all.
std::shared_ptr<zkQuorStrandSystem> guidesWithGaps()
{
    // Each entry holds a root, a direction, a vertex count and the distance between vertices.
    // Strand 0 steps 0.5 along y, so its second vertex is expected at (0, 0.5, 0).
    std::vector<StrandSpec> specs = {{V3f(0.0f), V3f(0.0f, 1.0f, 0.0f), 3, 0.5f},
                                     {V3f(1.0f, 0.0f, 0.0f), V3f(0.0f, 1.0f, 0.0f), 2, 1.0f},
                                     {V3f(2.0f, 0.0f, 0.0f), V3f(0.0f, 1.0f, 0.0f), 1, 1.0f},
                                     {V3f(3.0f, 0.0f, 0.0f), V3f(0.0f, 0.0f, 1.0f), 4, 1.0f}};
    auto system = strandSet(specs, 1, {});
    system->name = "guides";
    // Emptying the positions leaves the strand in its slot, so the strands behind it keep the
    // indices 2 and 3. Ids counted over the written strands, instead of taken from these indices,
    // would fail the tests.
    system->strands[1].positions.clear();
    return system;
}

// Supplies the surface for the second input. The result of getTriMeshFn is dropped here: the call
// is made for its effect on the block, not for its value.
std::shared_ptr<zkQuorData> groundBlock()
{
    auto block = std::make_shared<zkQuorData>();
    auto const grid = meshfixture::makeGrid(6, 6);
    block->addObject(grid);
    block->getTriMeshFn(grid);
    return block;
}

// The points lie one unit apart along z, so the count sets the length: 8 points reach z = 7, while
// a single point spans nothing and yields no fibres.
std::shared_ptr<ZK::GeoObject> braid(std::string const& name, int points)
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Braid);
    std::vector<V3f> P;
    for (int i = 0; i < points; ++i)
        P.emplace_back(0.0f, 0.0f, float(i));
    setValues(*object, "P", P, AT::Vertex, AT::Dynamic);
    // Both entries have y = 1, at x = 0 and x = 1, so the same flat ramp can serve for profile,
    // rotation and width.
    std::vector<V3f> const flat = {V3f(0.0f, 1.0f, 0.0f), V3f(1.0f, 1.0f, 0.0f)};
    for (char const* ramp : {"braid_profile", "braid_rotation", "braid_curve_width_ramp"})
        setValues(*object, ramp, flat, AT::Constant);
    setValues(*object, "braid_density", std::vector<float>{10.0f}, AT::Constant);
    return object;
}

} // namespace

// Runs the node without setting "conversion", so this also fixes strands to fibres as the default.
// The three strands written have 3 + 1 + 4 = 8 vertices, the size expected of a per-vertex array.
TEST(Convert, StrandsToFibresWritesEveryStrandWithVertices)
{
    NodeInGraph convert("convert");
    auto const input = blockWithSystem(guidesWithGaps());
    auto const result = convert.run({input});
    ASSERT_TRUE(result);
    auto const fur = result->getObject("guides_fur");
    ASSERT_TRUE(fur);
    EXPECT_EQ(fur->getGeometryType(), ZK::GeometryType::Fibres);
    EXPECT_EQ(valuesOf<int>(*fur, "numVertices"), (std::vector<int>{3, 1, 4}));
    // A rootID is the sum of the counts before it: 0, then 0 + 3 = 3, then 3 + 1 = 4. The empty
    // strand adds neither an entry nor an offset.
    EXPECT_EQ(valuesOf<int>(*fur, "rootID"), (std::vector<int>{0, 3, 4}));
    // The ids are indices into the strand system, stored as floats, so the gap at 1 stays visible.
    EXPECT_EQ(valuesOf<float>(*fur, "id"), (std::vector<float>{0.0f, 2.0f, 3.0f}));
    std::vector<float> const strandu = valuesOf<float>(*fur, "strandu");
    // Asserted, because the next lines index into the vector. strandu runs from 0 to 1 within a
    // strand: the last strand starts at entry 4, so entry 5 is the second of its four vertices, at
    // 1/3. A lone vertex has no span to divide by and gets 0.
    ASSERT_EQ(strandu.size(), 8u);
    EXPECT_EQ(strandu[3], 0.0f);  // the one-vertex strand
    EXPECT_FLOAT_EQ(strandu[2], 1.0f);
    EXPECT_FLOAT_EQ(strandu[5], 1.0f / 3.0f);
    std::vector<V3f> const P = valuesOf<V3f>(*fur, "P");
    EXPECT_EQ(P[1], V3f(0.0f, 0.5f, 0.0f));
    // Entry 7 is the fourth vertex of the last strand: its root (3, 0, 0) plus three unit steps
    // along z.
    EXPECT_EQ(P[7], V3f(3.0f, 0.0f, 3.0f));
    // Guides without a surface: no placement.
    EXPECT_EQ(valuesOf<V3f>(*fur, "motion_offset"), std::vector<V3f>(3, V3f(0.0f)));
    std::vector<float> rotations;
    for (int i = 0; i < 3; ++i)
        rotations.insert(rotations.end(), kIdentity.begin(), kIdentity.end());
    // Nine floats for each of the three strands written, 27 in all, in one flat array.
    EXPECT_EQ(valuesOf<float>(*fur, "motion_rotation"), rotations);
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "id"), "fur_id");
    // The conversion adds the fibres and leaves the strand system on the result beside them.
    EXPECT_TRUE(result->strandSystem);
}

// The strand system writes its per-strand attributes for every strand; the
// fibres hold only the strands with vertices, and so must those attributes,
// or no exporter takes them. The placement stays out of exports.
TEST(Convert, StrandsToFibresKeepsPerStrandAttributesOfTheStrandsWritten)
{
    auto system = guidesWithGaps();
    // Four values, one for each strand of the system including the empty one. The entries at index
    // 1, 0.6 and V3f(1), are the ones that must drop out.
    auto weight = std::make_shared<ZK::Attribute<float>>(AT::Uniform, AT::Static);
    weight->writable(0.0f) = {0.5f, 0.6f, 0.7f, 0.8f};
    system->strandAttributes.addAttribute("weight", weight);
    auto tint = std::make_shared<ZK::Attribute<V3f>>(AT::Uniform, AT::Static);
    tint->writable(0.0f) = {V3f(0.0f), V3f(1.0f), V3f(2.0f), V3f(3.0f)};
    system->strandAttributes.addAttribute("tint", tint);

    NodeInGraph convert("convert");
    auto const result = convert.run({blockWithSystem(system)});
    ASSERT_TRUE(result);
    auto const fur = result->getObject("guides_fur");
    ASSERT_TRUE(fur);
    EXPECT_EQ(valuesOf<float>(*fur, "weight"), (std::vector<float>{0.5f, 0.7f, 0.8f}));
    EXPECT_EQ(valuesOf<V3f>(*fur, "tint"), (std::vector<V3f>{V3f(0.0f), V3f(2.0f), V3f(3.0f)}));
    // Every per-strand attribute now fits the three strands written.
    for (auto const& entry : fur->attributes())
    {
        if (entry.second->detailType() == AT::Uniform)
        {
            // Divisibility is tested instead of equality, so an attribute with several numbers per
            // strand passes too. One still sized for four strands fails, since 4 % 3 is 1.
            EXPECT_EQ(entry.second->numElements() % 3u, 0u) << entry.first;
        }
    }

    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    std::filesystem::path const dir =
        std::filesystem::temp_directory_path() / ("quor_convert_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string const path = (dir / "converted.abc").string();
    {
        // The writer lives in its own scope and is closed there, so the file is complete before
        // the archive below opens it.
        ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
        auto object = writer.createGroup("g")->createObject("guides_fur", ZK::GeometryType::Fibres);
        ASSERT_TRUE(object);
        EXPECT_TRUE(object->write(fur));
        EXPECT_TRUE(writer.close());
    }
    Alembic::Abc::IArchive archive(path);
    // Read back through Alembic's own classes, so the check does not depend on this program's
    // reader.
    Alembic::AbcGeom::ICurves curves(archive.getTop().getChild("g"), "guides_fur");
    Alembic::Abc::ICompoundProperty arb = curves.getSchema().getArbGeomParams();
    for (char const* written : {"weight", "tint", "staticLength", "id", "length"})
        EXPECT_NE(arb.getPropertyHeader(written), nullptr) << written;
    for (char const* hidden : {"motion_offset", "motion_rotation", "rootID"})
        EXPECT_EQ(arb.getPropertyHeader(hidden), nullptr) << hidden;
    Alembic::AbcGeom::IFloatGeomParam::Sample weights;
    // getExpanded resolves indices if the parameter has them, so the size is the number of values
    // the curves see, one for each of three strands.
    Alembic::AbcGeom::IFloatGeomParam(arb, "weight").getExpanded(weights);
    EXPECT_EQ(weights.getVals()->size(), 3u);
    std::filesystem::remove_all(dir);
}

TEST(Convert, StrandsToFibresFailures)
{
    {
        // A groom needs a surface.
        auto groom = guidesWithGaps();
        // Type 0 is the groom here. The fixture's guides converted without a surface, so changing
        // this one field is what makes the second input necessary.
        groom->systemType = 0;
        NodeInGraph convert("convert");
        EXPECT_FALSE(convert.run({blockWithSystem(groom)}));
        EXPECT_NE(convert.node->errorText().find("Please make sure an object is connected to the second input."),
                  std::string::npos);
    }
    {
        // Bound to a surface, it converts, and the strands sit on it.
        auto groom = guidesWithGaps();
        groom->systemType = 0;
        NodeInGraph convert("convert");
        auto const result = convert.run({blockWithSystem(groom), groundBlock()});
        ASSERT_TRUE(result) << convert.node->errorText();
        auto const fur = result->getObject("guides_fur");
        ASSERT_TRUE(fur);
        // The empty strand is left out of a groom as it is out of guides: three counts for four
        // strands.
        EXPECT_EQ(valuesOf<int>(*fur, "numVertices").size(), 3u);
        // Only finiteness is asked of the bound positions; the exact placement on the grid is not
        // fixed by this test.
        EXPECT_TRUE(allFinite(valuesOf<V3f>(*fur, "P")));
    }
    {
        // No strand system, or one without strands: nothing is converted,
        // without an error.
        NodeInGraph convert("convert");
        auto const result = convert.run({blockWith({})});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->numObjects(), 0u);
        // A groom with a surface but no strands: the surface is supplied so that the missing-input
        // error cannot be the reason for the empty result.
        auto empty = std::make_shared<zkQuorStrandSystem>(nullptr);
        empty->systemType = 0;
        auto const none = convert.run({blockWithSystem(empty), groundBlock()});
        ASSERT_TRUE(none);
        // The same node has run twice by now, so this covers the block without a system as well as
        // the empty system.
        EXPECT_FALSE(convert.node->isError());
        EXPECT_EQ(none->numObjects(), 0u);
    }
}

TEST(Convert, FibresToStrands)
{
    auto const first = grownFibres(row(4, 0.0f, 1.0f, 5, 0.25f), "first");
    // An attribute the node would otherwise fill from its parameters; the value set here has to
    // survive the conversion.
    setValues(*first, "weight", std::vector<float>(4, 0.5f));
    auto const second = grownFibres(row(2, 0.0f, 1.0f), "second");
    NodeInGraph convert("convert");
    convert.setInt("conversion", zkQuorConvert::kFibresToStrands);
    convert.setInt("strandType", 1);
    convert.set("guideInnerRadius", 0.3f);
    convert.setInt("maxNumberOfGuideInfluences", 5);
    auto const result = convert.run({blockWith({first, second})});
    ASSERT_TRUE(result);
    auto const system = result->strandSystem;
    ASSERT_TRUE(system);
    // Of several fibre objects the first becomes the system: its name with "_strands" added and
    // its 4 strands, not the 6 of both objects together.
    EXPECT_EQ(system->name, "first_strands");
    EXPECT_EQ(system->systemType, 1);
    EXPECT_EQ(system->strands.size(), 4u);
    EXPECT_EQ(system->maxNumberOfGuideInfluences, 5u);
    // The fibres are consumed: the result holds the strand system and passes neither input object
    // on.
    EXPECT_EQ(result->numObjects(), 0u);
    // Attributes already there keep their values; missing ones get the
    // parameters' values.
    EXPECT_EQ(valuesOf<float>(*first, "weight"), std::vector<float>(4, 0.5f));
    // The missing attributes are written onto the input object itself, one value per strand. The
    // parameter guideInnerRadius arrives under the attribute name innerRadius.
    EXPECT_EQ(valuesOf<float>(*first, "innerRadius"), std::vector<float>(4, 0.3f));
    EXPECT_EQ(valuesOf<float>(*first, "twist"), std::vector<float>(4, 0.0f));

    // Attached to a surface, the strands take its normal.
    auto const third = grownFibres({{V3f(1.0f, 1.0f, 0.0f), V3f(0.0f, 0.6f, 0.8f), 3, 1.0f},
                                    {V3f(2.0f, 2.0f, 0.0f), V3f(0.0f, 0.0f, 1.0f), 1, 1.0f}},
                                   "third");
    NodeInGraph attach("convert");
    attach.setInt("conversion", zkQuorConvert::kFibresToStrands);
    attach.setBool("attachInputCurves", true);
    attach.set("radiusOfInfluence", 2.0f);
    auto const attached = attach.run({blockWith({third}), groundBlock()});
    ASSERT_TRUE(attached && attached->strandSystem);
    EXPECT_EQ(attached->strandSystem->radiusOfInfluence, 2.0f);
    // The first strand grew along the tilted (0, 0.6, 0.8), so its normal shows the replacement by
    // the grid's +z. The second has a single vertex and is attached as well.
    EXPECT_EQ(valuesOf<V3f>(*third, "N"), std::vector<V3f>(2, V3f(0.0f, 0.0f, 1.0f)));

    // Fibres whose counts run past their points cannot become strands.
    auto const torn = grownFibres(row(2, 0.0f, 1.0f), "torn");
    // Two strands that claim 5 + 9 = 14 points, more than the object holds. The node must refuse
    // them before reading past the end of P.
    setValues(*torn, "numVertices", std::vector<int>{5, 9});
    NodeInGraph refuse("convert");
    refuse.setInt("conversion", zkQuorConvert::kFibresToStrands);
    EXPECT_FALSE(refuse.run({blockWith({torn})}));
    EXPECT_NE(refuse.node->errorText().find("The fibres torn do not describe their strands"), std::string::npos)
        << refuse.node->errorText();
}

TEST(Convert, BraidsAndFeathersToFibres)
{
    NodeInGraph convert("convert");
    convert.setInt("conversion", zkQuorConvert::kBraidsToFibres);
    // The one-point braid is passed along with a good one to show that it is skipped without
    // failing the run.
    auto const result = convert.run({blockWith({braid("plait", 8), braid("stub", 1)})});
    ASSERT_TRUE(result);
    auto const fibres = result->getObject("plait_expanded");
    ASSERT_TRUE(fibres);
    EXPECT_EQ(fibres->getGeometryType(), ZK::GeometryType::Fibres);
    EXPECT_GT(valuesOf<int>(*fibres, "numVertices").size(), 0u);
    EXPECT_FALSE(result->getObject("stub_expanded"));
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "width"), "width");

    // The graph's "density" scales the fibres of a braid as its own does.
    std::size_t const fibreCount = valuesOf<int>(*fibres, "numVertices").size();
    // One density on either side of the count found without setting the global value. The
    // comparisons are strict, so a node that ignores the graph's density fails both.
    for (float const density : {0.5f, 2.0f})
    {
        NodeInGraph scaled("convert");
        scaled.graph->setGlobalFloat("density", density);
        scaled.setInt("conversion", zkQuorConvert::kBraidsToFibres);
        auto const denser = scaled.run({blockWith({braid("plait", 8)})});
        ASSERT_TRUE(denser && denser->getObject("plait_expanded")) << density;
        std::size_t const count = valuesOf<int>(*denser->getObject("plait_expanded"), "numVertices").size();
        if (density < 1.0f)
            EXPECT_LT(count, fibreCount);
        else
            EXPECT_GT(count, fibreCount);
    }

    // Without braids: the new stream alone, no export names.
    NodeInGraph none("convert");
    none.setInt("conversion", zkQuorConvert::kBraidsToFibres);
    auto const empty = none.run({blockWith({})});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->numObjects(), 0u);
    EXPECT_EQ(empty->getAttributeMapping(ZK::GeometryType::Fibres, "width"), "");

    // Feathers: a procedural feather gives its barbs and rachis as fibres; a
    // feather whose rows cannot be read and a custom feather give nothing.
    NodeInGraph feathers("convert");
    feathers.setInt("conversion", zkQuorConvert::kFeathersToFibres);
    auto const feather = feathertest::makeFeather("wing", 6);
    // A feather object with no attributes added, so it has no rows to read.
    auto const broken = std::make_shared<ZK::GeoObject>("stump", ZK::GeometryType::Feather);
    auto const custom = feathertest::makeFeather("quill", 6);
    // Built like "wing" apart from this flag, so the flag alone accounts for its missing output.
    custom->setMetaDataBoolean("customFeatherGeometry", true);
    auto const expanded = feathers.run({blockWith({feather, broken, custom})});
    ASSERT_TRUE(expanded);
    EXPECT_FALSE(feathers.node->isError());
    auto const barbs = expanded->getObject("wing_expanded");
    ASSERT_TRUE(barbs);
    EXPECT_EQ(barbs->getGeometryType(), ZK::GeometryType::Fibres);
    EXPECT_GT(valuesOf<int>(*barbs, "numVertices").size(), 1u);
    EXPECT_FALSE(expanded->getObject("stump_expanded"));
    EXPECT_FALSE(expanded->getObject("quill_expanded"));
    EXPECT_EQ(expanded->numObjects(), 1u);
    EXPECT_EQ(expanded->getAttributeMapping(ZK::GeometryType::Fibres, "feather_part"), "feather_part");

    NodeInGraph unknown("convert");
    // A value with no conversion behind it: the run succeeds and gives a block without objects,
    // even though the input has a feather that could be expanded.
    unknown.setInt("conversion", 7);
    auto const untouched = unknown.run({blockWith({feather})});
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->numObjects(), 0u);
}

TEST(Convert, SameResultAtAnyThreadCount)
{
    std::vector<StrandSpec> specs;
    // A sheet of 60 columns and 50 rows, 0.01 apart. The counts cycle through 3 to 7 vertices, so
    // the offset of a strand in the output cannot be had by multiplying its index.
    for (int i = 0; i < 3000; ++i)
        specs.push_back({V3f(0.01f * float(i % 60), 0.01f * float(i / 60), 0.0f), V3f(0.0f, 0.0f, 1.0f), 3 + i % 5,
                         0.1f});
    expectSameAtAnyThreadCount(
        [&] {
            // Built anew on each call, so that no run sees what an earlier one left in its input.
            auto system = strandSet(specs, 0, {});
            NodeInGraph convert("convert");
            auto const result = convert.run({blockWithSystem(system), groundBlock()});
            // A failed or empty run gives an empty vector instead of dereferencing a missing
            // object.
            return result && result->numObjects() ? positions(result->getObject(0)) : std::vector<V3f>();
        },
        // Nothing converted would give no positions at all.
        {V3f(-1.0f)});
}
