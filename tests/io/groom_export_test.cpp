// The groom layout: groom parameters on fibres, version properties on every
// group, and the attributes the layout renames never written twice.
#include "io/zkAlembicIO.h"
#include "io/zkQuorEpicSupport.h"

#include "io_test_util.h"

#include <gmock/gmock.h>

using namespace iotest;
namespace AT = ZK::AttributeTypes;
namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;
using Imath::V3f;

namespace
{

// The cast picks the index constructor. A plain int would be ambiguous between the one taking a
// sample index and the one taking a time.
Abc::ISampleSelector at(int k) { return Abc::ISampleSelector(Alembic::Util::index_t(k)); }

// Two strands with 3 and 2 points, so per-strand attributes hold two values and per-point ones
// five. The sources are mostly floats under their plain names, which makes the exporter convert
// and rename them before the tests read them back.
std::shared_ptr<ZK::GeoObject> groomFibres()
{
    auto fibres = twoStrands("strands");
    // The fractions pin down the conversion to integers: 3.9 has to come back as 3 and -2.7 as -2,
    // which is truncation toward zero. Rounding down would give -3 for the second, and rounding to
    // nearest 4 and -3.
    put<float>(*fibres, "id", AT::Uniform, {3.9f, -2.7f});
    put<float>(*fibres, "groom_group_id", AT::Uniform, {1.0f, 2.0f});
    put<float>(*fibres, "groom_guide", AT::Uniform, {0.0f, 1.0f});
    put<V3f>(*fibres, "diffuseColor", AT::Vertex, std::vector<V3f>(5, V3f(1, 0.5f, 0)));
    // "s" and "t" are two scalar sources of one parameter, "groom_root_uv". The second strand's
    // pair becomes (0.2, 0.4).
    put<float>(*fibres, "s", AT::Uniform, {0.1f, 0.2f});
    put<float>(*fibres, "t", AT::Uniform, {0.3f, 0.4f});
    put<float>(*fibres, "width", AT::Vertex, {1, 1, 1, 1, 1});
    // An attribute without a groom name of its own: it has to pass through under the name it has
    // here, next to the renamed ones.
    put<float>(*fibres, "stiffness", AT::Uniform, {0.5f, 0.25f});
    return fibres;
}

// Writes an archive with node/strands (fibres) and node/inner/card (a mesh), one sample of each
// per frame, and returns its path. Failed writes are reported through EXPECT_TRUE, so the path
// comes back in that case too.
std::string writeGroom(std::vector<std::shared_ptr<ZK::GeoObject>> const& frames)
{
    std::string const path = tempPath("groom.abc");
    ZK::AlembicWriterOptions options;
    // Set before the options go to the writer's constructor. The factory is what selects the groom
    // layout the tests look for.
    options.exporterFactory = [] { return std::make_shared<ZK::AlembicEpicArbParamExporter>(); };
    ZK::AlembicWriter writer(path, options);
    // Neither group is given a transform here. The version properties are still expected on both,
    // so they can't depend on a caller writing a matrix.
    auto group = writer.createGroup("node");
    auto inner = group->createGroup("inner");
    auto strands = group->createObject("strands", ZK::GeometryType::Fibres);
    auto mesh = inner->createObject("card", ZK::GeometryType::Mesh);
    for (auto const& frame : frames)
    {
        EXPECT_TRUE(strands->write(frame));
        auto card = quadMesh("card");
        put<float>(*card, "u", AT::FaceVarying, {0, 1, 1, 0});
        put<float>(*card, "v", AT::FaceVarying, {0, 0, 1, 1});
        // "id" is a groom source on fibres. On the mesh it should appear neither as "groom_id" nor
        // under its own name.
        put<float>(*card, "id", AT::Face, {7});
        put<float>(*card, "uvTag", AT::Vertex, {1, 2, 3, 4});
        EXPECT_TRUE(mesh->write(card));
    }
    // The archive has to be closed before a test opens the path for reading.
    EXPECT_TRUE(writer.close());
    return path;
}

} // namespace

TEST(GroomExportTest, FibresCarryTheGroomParameters)
{
    // Two identical frames, so a parameter written with each of them has two samples. The first
    // check reads sample 1, which would be missing if only the first frame were exported.
    std::string const path = writeGroom({groomFibres(), groomFibres()});
    Abc::IArchive archive(path);
    AbcG::ICurves strands(archive.getTop().getChild("node"), "strands");
    Abc::ICompoundProperty arb = strands.getSchema().getArbGeomParams();

    AbcG::IInt32GeomParam id(arb, "groom_id");
    EXPECT_EQ(id.getScope(), AbcG::kUniformScope);
    EXPECT_EQ(id.getNumSamples(), 2u);
    auto ids = id.getExpandedValue(at(1)).getVals();
    EXPECT_THAT(std::vector<int>(ids->begin(), ids->end()), ::testing::ElementsAre(3, -2));
    auto groups = AbcG::IInt32GeomParam(arb, "groom_group_id").getExpandedValue(at(0)).getVals();
    EXPECT_THAT(std::vector<int>(groups->begin(), groups->end()), ::testing::ElementsAre(1, 2));
    auto guides = AbcG::IInt32GeomParam(arb, "groom_guide").getExpandedValue(at(0)).getVals();
    EXPECT_THAT(std::vector<int>(guides->begin(), guides->end()), ::testing::ElementsAre(0, 1));
    AbcG::IV2fGeomParam rootUV(arb, "groom_root_uv");
    EXPECT_EQ(rootUV.getScope(), AbcG::kUniformScope);
    // Element 1 is the second strand: its u comes from s[1] = 0.2 and its v from t[1] = 0.4.
    // Swapped sources or a shifted index would show here.
    EXPECT_EQ((*rootUV.getExpandedValue(at(0)).getVals())[1], Imath::V2f(0.2f, 0.4f));
    AbcG::IV3fGeomParam color(arb, "groom_color");
    EXPECT_EQ(color.getScope(), AbcG::kVertexScope);
    // One colour per point, 3 + 2 = 5 over the two strands.
    EXPECT_EQ(color.getExpandedValue(at(0)).getVals()->size(), 5u);
    // Groom parameters share the geometry's sampling.
    EXPECT_EQ(*color.getTimeSampling(), *strands.getSchema().getTimeSampling());
    EXPECT_EQ(AbcG::IFloatGeomParam(arb, "stiffness").getNumSamples(), 2u);
    // Source names that were renamed or that belong to the curves' own schema must not turn up a
    // second time among the arbitrary parameters. A null header means that no property has the
    // name.
    for (char const* absent : {"id", "diffuseColor", "s", "t", "width", "P", "N", "numVertices"})
        EXPECT_EQ(arb.getPropertyHeader(absent), nullptr) << absent;
    // The float sources of the group and guide parameters are not copied as
    // they are: the names hold the integer parameters alone.
    for (char const* integer : {"groom_group_id", "groom_guide"})
    {
        Abc::PropertyHeader const* header = arb.getPropertyHeader(integer);
        ASSERT_NE(header, nullptr) << integer;
        // Looking up the name alone can't tell the two apart, since source and parameter share it.
        // The type recorded in the header does.
        EXPECT_TRUE(AbcG::IInt32GeomParam::matches(*header)) << integer;
        EXPECT_FALSE(AbcG::IFloatGeomParam::matches(*header)) << integer;
    }
    EXPECT_EQ(arb.getNumProperties(), 6u);  // five groom parameters and "stiffness"

    // A mesh gets only the default parameters: every attribute outside the
    // ten names, its topology and uvs included.
    AbcG::IPolyMesh card(archive.getTop().getChild("node").getChild("inner"), "card");
    Abc::ICompoundProperty meshArb = card.getSchema().getArbGeomParams();
    for (char const* present : {"uvTag", "vertexId", "numFaceVertices", "u", "v"})
        EXPECT_NE(meshArb.getPropertyHeader(present), nullptr) << present;
    for (char const* absent : {"id", "P", "N"})
        EXPECT_EQ(meshArb.getPropertyHeader(absent), nullptr) << absent;
    // Equals the number of names checked for presence above, so together the checks leave no room
    // for an extra parameter.
    EXPECT_EQ(meshArb.getNumProperties(), 5u);
    // The uvs are expected twice: as the schema's own UV parameter and as the plain "u" and "v"
    // attributes.
    EXPECT_TRUE(card.getSchema().getUVsParam().valid());
    for (std::size_t i = 0; i < meshArb.getNumProperties(); ++i)
        EXPECT_THAT(meshArb.getPropertyHeader(i).getName(), ::testing::Not(::testing::StartsWith("groom_")));
}

TEST(GroomExportTest, EveryGroupCarriesTheGroomVersion)
{
    std::string const path = writeGroom({groomFibres()});
    Abc::IArchive archive(path);
    Abc::IObject node = archive.getTop().getChild("node");
    // One group directly under the top and one nested in it, so the properties can't be tied to
    // the outermost level.
    for (Abc::IObject group : {node, node.getChild("inner")})
    {
        AbcG::IXform xform(group);
        Abc::ICompoundProperty user = xform.getSchema().getUserProperties();
        ASSERT_TRUE(user.valid()) << group.getFullName();
        // Opening a property that is absent or of another type throws in Alembic, so these lines
        // check the name and the 16-bit type as well as the value.
        EXPECT_EQ(Abc::IInt16Property(user, "groom_version_major").getValue(), 1);
        EXPECT_EQ(Abc::IInt16Property(user, "groom_version_minor").getValue(), 4);
        EXPECT_EQ(Abc::IStringProperty(user, "groom_tool").getValue(), "quor");
        EXPECT_TRUE(xform.getSchema().getArbGeomParams().valid());
    }
}

// Sources that are missing, of the wrong length or of the wrong type leave out their own parameter
// while the writes still succeed.
TEST(GroomExportTest, MissingSourcesLeaveTheirParameterOut)
{
    auto fibres = twoStrands("strands");
    // "s" has three values for two strands and "t" exactly two. The surplus value doesn't
    // disqualify the pair: "groom_root_uv" is still expected, with two elements.
    std::vector<float> s(3, 0.5f), t(2, 0.25f);
    put<float>(*fibres, "s", AT::Uniform, s);
    put<float>(*fibres, "t", AT::Uniform, t);
    // One id per point on two strands fits the per-strand "groom_id" not.
    put<float>(*fibres, "id", AT::Uniform, {1, 2, 3, 4, 5});
    // A matrix can't be turned into an integer per strand, so "groom_guide" must be left out
    // although the source has the right name.
    put<Imath::M44f>(*fibres, "groom_guide", AT::Uniform, {Imath::M44f()});
    // Has "s" but no "t". Half a pair must not produce a "groom_root_uv" with made-up coordinates.
    auto only = twoStrands("only");
    put<float>(*only, "s", AT::Uniform, {1, 2});

    std::string const path = tempPath("partial.abc");
    {
        // The block ends the writer's life before the archive is opened for reading below.
        ZK::AlembicWriterOptions options;
        options.exporterFactory = [] { return std::make_shared<ZK::AlembicEpicArbParamExporter>(); };
        ZK::AlembicWriter writer(path, options);
        auto group = writer.createGroup("g");
        EXPECT_TRUE(group->createObject("strands", ZK::GeometryType::Fibres)->write(fibres));
        EXPECT_TRUE(group->createObject("only", ZK::GeometryType::Fibres)->write(only));
        EXPECT_TRUE(writer.close());
    }
    Abc::IArchive archive(path);
    Abc::IObject g = archive.getTop().getChild("g");
    Abc::ICompoundProperty arb = AbcG::ICurves(g, "strands").getSchema().getArbGeomParams();
    EXPECT_EQ(AbcG::IV2fGeomParam(arb, "groom_root_uv").getExpandedValue(at(0)).getVals()->size(), 2u);
    // "groom_id" fails on its length and "groom_guide" on its type, while "groom_group_id" and
    // "groom_color" have no source at all.
    for (char const* absent : {"groom_id", "groom_group_id", "groom_guide", "groom_color"})
        EXPECT_EQ(arb.getPropertyHeader(absent), nullptr) << absent;
    Abc::ICompoundProperty onlyArb = AbcG::ICurves(g, "only").getSchema().getArbGeomParams();
    EXPECT_EQ(onlyArb.getPropertyHeader("groom_root_uv"), nullptr);
}
