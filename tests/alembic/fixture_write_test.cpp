// Archives written by this library, compared block for block with the
// fixtures written by the reference implementation from the same content.
#include "AlembicTestUtil.h"

#include <functional>

using namespace Alembic::AbcGeom;
using abctest::fixtureMetaData;

namespace {

// Serves as both the step and the start time wherever it is passed to TimeSampling, so sample s
// falls at (s + 1) / 24: 1/24, 2/24, 3/24. It stays a double because the times are part of what is
// compared.
const double kFrame = 1.0 / 24.0;

// The archive is a local, so it is closed when the writer returns; an archive with no objects
// still has to match in its own metadata and time samplings.
void writeEmpty(const std::string& path) { OArchive a(path, fixtureMetaData(false)); }

void writeXformIdentity(const std::string& path)
{
    OArchive a(path, fixtureMetaData(false));
    OXform root(a.getTop(), "root");
    // A default XformSample holds no ops, so this stores an identity transform as an explicit
    // sample instead of leaving the schema without one.
    root.getSchema().set(XformSample());
}

void writeTriangleStatic(const std::string& path)
{
    OArchive a(path, fixtureMetaData(false));
    OPolyMesh tri(a.getTop(), "tri");
    const std::vector<Imath::V3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The winding 0, 2, 1 runs clockwise seen from +Z. Reordering it would describe the same
    // triangle but change the index block.
    const std::vector<int32_t> indices = {0, 2, 1};
    const std::vector<int32_t> counts = {3};
    tri.getSchema().set(OPolyMeshSchema::Sample(p, indices, counts));
}

void writeMeshStatic(const std::string& path)
{
    OArchive a(path, fixtureMetaData(true, "static cube with normals, uvs, arbGeomParams and userProperties"));
    OPolyMesh cube(a.getTop(), "cube");
    const std::vector<Imath::V3f> p = {{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1},
                                       {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
    // Six faces of four corners give 24 indices into the 8 points.
    const std::vector<int32_t> indices = {2, 3, 1, 0, 4, 5, 3, 2, 6, 7, 5, 4,
                                          0, 1, 7, 6, 3, 5, 7, 1, 4, 2, 0, 6};
    const std::vector<int32_t> counts = {4, 4, 4, 4, 4, 4};
    const std::vector<Imath::V2f> uvVals = {{0.375f, 0}, {0.625f, 0}, {0.375f, 0.25f}, {0.625f, 0.25f},
                                            {0.375f, 0.5f}, {0.625f, 0.5f}, {0.375f, 0.75f},
                                            {0.625f, 0.75f}, {0.375f, 1}, {0.625f, 1}, {0.875f, 0},
                                            {0.875f, 0.25f}, {0.125f, 0}, {0.125f, 0.25f}};
    // One entry per face corner, parallel to indices, so a point can have different uvs on
    // different faces. Point 5 takes uv 5 in the second and third faces but uv 11 in the fifth,
    // which is how 8 points come to use 14 uv values.
    const std::vector<uint32_t> uvIndices = {2, 3, 1, 0, 4, 5, 3, 2, 6, 7, 5, 4,
                                             8, 9, 7, 6, 3, 11, 10, 1, 13, 2, 0, 12};
    std::vector<Imath::V3f> normals;
    // Each point is (±1, ±1, ±1) with length sqrt(3), so the division gives a unit normal, about
    // (-0.577, -0.577, 0.577) for point 0. The arithmetic stays in float because the exact bits
    // end up in the compared block.
    for (const auto& v : p)
        normals.push_back(v / std::sqrt(3.0f));
    OPolyMeshSchema& schema = cube.getSchema();
    // Must come before the first set: the name goes into the metadata of the uv property, which is
    // fixed once that property is created.
    schema.setUVSourceName("map1");
    schema.set(OPolyMeshSchema::Sample(
        p, indices, counts, OV2fGeomParam::Sample(uvVals, uvIndices, kFacevaryingScope),
        ON3fGeomParam::Sample(normals, kVertexScope)));

    OCompoundProperty arb = schema.getArbGeomParams();
    std::vector<Imath::V2f> uv2;
    // Four values for each of six faces give the 24 that facevarying scope needs without an index
    // array.
    for (int f = 0; f < 6; ++f)
        uv2.insert(uv2.end(), {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    // The parameters here are temporaries: each is created, given its single sample and released
    // within one statement. The order of these statements is the order of the properties in the
    // compound, so it has to follow the fixture.
    OV2fGeomParam(arb, "uv2", false, kFacevaryingScope, 1).set(OV2fGeomParam::Sample(uv2, kFacevaryingScope));
    const std::vector<int32_t> faceId = {100, 101, 102, 103, 104, 105};
    OInt32GeomParam(arb, "face_id", false, kUniformScope, 1).set(OInt32GeomParam::Sample(faceId, kUniformScope));
    std::vector<float> weights;
    // One weight per point, 0 to 0.875 in steps of 0.125, all exact in binary.
    for (int i = 0; i < 8; ++i)
        weights.push_back(0.125f * float(i));
    OFloatGeomParam(arb, "vertex_weight", false, kVertexScope, 1).set(OFloatGeomParam::Sample(weights, kVertexScope));
    const std::vector<Imath::C3f> tint = {{0.25f, 0.5f, 0.75f}};
    OC3fGeomParam(arb, "tint", false, kConstantScope, 1).set(OC3fGeomParam::Sample(tint, kConstantScope));
    const std::vector<double> temperature = {1234.5};
    ODoubleGeomParam(arb, "temperature", false, kConstantScope, 1).set(ODoubleGeomParam::Sample(temperature, kConstantScope));
    const std::vector<std::string> material = {"steel"};
    OStringGeomParam(arb, "material_name", false, kConstantScope, 1).set(OStringGeomParam::Sample(material, kConstantScope));

    OCompoundProperty user = schema.getUserProperties();
    OInt16Property(user, "priority").set(int16_t(-1234));
    OStringProperty(user, "label").set("test cube");
}

void writeXformAnim(const std::string& path)
{
    OArchive a(path, fixtureMetaData(true, "animated xform hierarchy with animated triangle", "24.000000"));
    // The returned index is what ties an object to this sampling; objects created without it use
    // the archive's default one.
    const uint32_t ts = a.addTimeSampling(TimeSampling(kFrame, kFrame));
    OXform parent(a.getTop(), "parent", ts);
    OXform scaled(parent, "child_scaled", ts);
    OPolyMesh tri(scaled, "tri", ts);
    // Left on the default sampling, as it gets one sample after the loop while its siblings get
    // three.
    OXform noInherit(parent, "child_noinherit");
    for (int s = 0; s < 3; ++s)
    {
        // Every sample must carry the same ops in the same order, with only the values changing.
        // For s = 2 they are a translation of (3, 1, -2) and a rotation of 60 degrees.
        XformSample ps;
        ps.addOp(XformOp(kTranslateOperation), Imath::V3d(1 + s, 0.5 * s, -2));
        ps.addOp(XformOp(kRotateYOperation), 30.0 * s);
        parent.getSchema().set(ps);
        XformSample cs;
        cs.addOp(XformOp(kScaleOperation), Imath::V3d(2, 2, 2));
        // The same scale is set three times, so this covers repeated equal samples next to the
        // changing ones of the parent.
        scaled.getSchema().set(cs);
        // Only the third point moves, to y = 1, 1.5 and 2; the topology is the same in each
        // sample.
        const std::vector<Imath::V3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 1 + 0.5f * float(s), 0}};
        const std::vector<int32_t> indices = {0, 2, 1};
        const std::vector<int32_t> counts = {3};
        tri.getSchema().set(OPolyMeshSchema::Sample(p, indices, counts));
    }
    XformSample ns;
    // Imath multiplies row vectors, so the translation sits in the last row. This is a 90 degree
    // turn about Z followed by (0, 3, 0): the point (1, 0, 0) goes to (0, 4, 0).
    ns.setMatrix(Imath::M44d(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1));
    ns.setInheritsXforms(false);
    noInherit.getSchema().set(ns);
}

void writeCurves(const std::string& path)
{
    OArchive a(path, fixtureMetaData(true, "three cubic b-spline curves on cyclic sampling"));
    // Two samples per cycle of length 1.0, starting at 1.0 and 1.25. The third sample opens the
    // next cycle, so the times are 1.0, 1.25 and 2.0.
    const uint32_t ts = a.addTimeSampling(TimeSampling(TimeSamplingType(2, 1.0), {1.0, 1.25}));
    OCurves hair(a.getTop(), "hair", ts);
    OCurvesSchema& schema = hair.getSchema();
    OCompoundProperty arb = schema.getArbGeomParams();
    // These two are kept as named objects because they receive a sample on each pass of the loop
    // below.
    OInt32GeomParam strandId(arb, "strand_id", false, kUniformScope, 1, ts);
    OFloatGeomParam stiffness(arb, "stiffness", false, kVertexScope, 1, ts);
    // The counts add up to 12, so positions, widths and stiffness need 12 entries, while the
    // uniform data needs 3.
    const std::vector<int32_t> nv = {4, 3, 5};
    std::vector<float> width, stiff;
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < nv[size_t(c)]; ++j)
        {
            width.push_back(0.5f - 0.0625f * float(j));
            stiff.push_back(1.0f - 0.25f * float(j));
        }
    const std::vector<Imath::V3f> normals(3, Imath::V3f(0, 0, 1));
    const std::vector<Imath::V2f> uvs = {{0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}};
    const std::vector<int32_t> ids = {7, 8, 9};
    for (int s = 0; s < 3; ++s)
    {
        std::vector<Imath::V3f> p;
        // Leans the curves further with each sample: the last point of the third curve (c = 2, j =
        // 4) has x = 2, 3 and 4 for s = 0, 1 and 2.
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < nv[size_t(c)]; ++j)
                p.emplace_back(float(c) + 0.25f * float(s * j), float(j), 0.0f);
        schema.set(OCurvesSchema::Sample(p, nv, kCubic, kNonPeriodic,
                                         OFloatGeomParam::Sample(width, kVertexScope),
                                         OV2fGeomParam::Sample(uvs, kUniformScope),
                                         ON3fGeomParam::Sample(normals, kUniformScope), kBsplineBasis));
        // Set once per curve sample, so the parameters have as many samples as the positions,
        // though their values never change.
        strandId.set(OInt32GeomParam::Sample(ids, kUniformScope));
        stiffness.set(OFloatGeomParam::Sample(stiff, kVertexScope));
    }
}

void writeCurvesAcyclic(const std::string& path)
{
    OArchive a(path, fixtureMetaData(true, "two linear curves on acyclic sampling"));
    // Acyclic sampling lists each time explicitly, so the list has to cover the three samples
    // written below.
    const uint32_t ts =
        a.addTimeSampling(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), {1.0, 1.5, 3.25}));
    OCurves lines(a.getTop(), "lines", ts);
    const std::vector<int32_t> nv = {2, 3};
    const std::vector<float> width = {0.125f};
    for (int s = 0; s < 3; ++s)
    {
        const float z = float(s);
        const std::vector<Imath::V3f> p = {{0, 0, z}, {1, 0, z}, {0, 1, z}, {1, 1, z}, {2, 1, z}};
        // The default-constructed uv and normal samples stand for absent data and are there so
        // that the basis can be passed after them. The single width applies to all 5 points
        // through constant scope.
        lines.getSchema().set(OCurvesSchema::Sample(p, nv, kLinear, kNonPeriodic,
                                                    OFloatGeomParam::Sample(width, kConstantScope),
                                                    OV2fGeomParam::Sample(), ON3fGeomParam::Sample(),
                                                    kNoBasis));
    }
}

void writePoints(const std::string& path)
{
    OArchive a(path, fixtureMetaData(true, "five points with ids, widths and velocities"));
    OPoints particles(a.getTop(), "particles");
    std::vector<Imath::V3f> p;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 5; ++i)
    {
        p.emplace_back(float(i), 0.0f, 0.0f);
        ids.push_back(uint64_t(100 + i));
    }
    const std::vector<Imath::V3f> v(5, Imath::V3f(0, 1, 0));
    const std::vector<float> widths = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f};
    // Positions, ids, velocities and widths each have 5 entries, one per point.
    particles.getSchema().set(OPointsSchema::Sample(p, ids, v, OFloatGeomParam::Sample(widths, kVaryingScope)));
}

void writeMeshHeterogeneous(const std::string& path)
{
    OArchive a(path, fixtureMetaData(true, "mesh whose topology changes between sample 1 and 2"));
    const uint32_t ts = a.addTimeSampling(TimeSampling(kFrame, kFrame));
    OPolyMesh morph(a.getTop(), "morph", ts);
    const std::vector<Imath::V3f> p1 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<int32_t> i1 = {0, 2, 1}, c1 = {3};
    const std::vector<Imath::V3f> p2 = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<int32_t> i2 = {0, 3, 2, 0, 2, 1}, c2 = {3, 3};
    // Samples 0 and 1 are the triangle, 2 and 3 the quad split into two triangles. Points, indices
    // and counts switch together, and each shape is written twice, so both a change and a repeat
    // occur.
    for (int s = 0; s < 4; ++s)
        morph.getSchema().set(s < 2 ? OPolyMeshSchema::Sample(p1, i1, c1)
                                    : OPolyMeshSchema::Sample(p2, i2, c2));
}

void writeGroomLayout(const std::string& path)
{
    OArchive a(path, fixtureMetaData(true));
    const uint32_t ts = a.addTimeSampling(TimeSampling(kFrame, kFrame));
    OXform group(a.getTop(), "groom_grp", ts);
    // The result is dropped on purpose: asking for the compound creates it, so the file gets an
    // empty one. The same goes for the user properties of the strands below.
    group.getSchema().getArbGeomParams();
    OCompoundProperty user = group.getSchema().getUserProperties();
    OInt16Property(user, "groom_version_major").set(int16_t(1));
    OInt16Property(user, "groom_version_minor").set(int16_t(4));
    OStringProperty(user, "groom_tool").set("fixture-gen");

    OCurves strands(group, "strands", ts);
    OCurvesSchema& schema = strands.getSchema();
    OCompoundProperty arb = schema.getArbGeomParams();
    schema.getUserProperties();
    // One uv per curve, used twice: for groom_root_uv here and for the curves' own uvs at the end.
    const std::vector<Imath::V2f> uvs = {{0.25f, 0.75f}, {0.5f, 0.75f}};
    OV2fGeomParam(arb, "groom_root_uv", false, kUniformScope, 1).set(OV2fGeomParam::Sample(uvs, kUniformScope));
    const std::vector<int32_t> id = {0, 1}, groupId = {3, 3};
    OInt32GeomParam(arb, "groom_id", false, kUniformScope, 1).set(OInt32GeomParam::Sample(id, kUniformScope));
    OInt32GeomParam(arb, "groom_group_id", false, kUniformScope, 1).set(OInt32GeomParam::Sample(groupId, kUniformScope));
    // Five colours for the 3 + 2 vertices of the two strands, stored as plain V3f and not as a
    // colour type.
    const std::vector<Imath::V3f> color = {{1, 0, 0}, {1, 0.5f, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}};
    OV3fGeomParam(arb, "groom_color", false, kVertexScope, 1).set(OV3fGeomParam::Sample(color, kVertexScope));

    XformSample xs;
    Imath::M44d m;
    m.setTranslation(Imath::V3d(0, 10, 0));
    xs.setMatrix(m);
    xs.setInheritsXforms(false);
    // Set only after the user properties and the child object have been created, whereas
    // writeMeshStatic sets its schema first. Keep this order, since it can affect how the file is
    // laid out.
    group.getSchema().set(xs);

    const std::vector<Imath::V3f> p = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<int32_t> nv = {3, 2};
    const std::vector<Imath::V3f> n(2, Imath::V3f(0, 0, 1));
    const std::vector<float> width = {0.5f, 0.25f, 0.125f, 0.5f, 0.25f};
    schema.set(OCurvesSchema::Sample(p, nv, kCubic, kNonPeriodic, OFloatGeomParam::Sample(width, kVertexScope),
                                     OV2fGeomParam::Sample(uvs, kUniformScope),
                                     ON3fGeomParam::Sample(n, kUniformScope), kNoBasis));
}

struct WriteCase
{
    // Names the reference fixture and also the temporary file that the writer produces.
    const char* fixture;
    std::function<void(const std::string&)> write;
};

const WriteCase kCases[] = {
    {"empty.abc", writeEmpty},
    {"xform_identity.abc", writeXformIdentity},
    {"triangle_static.abc", writeTriangleStatic},
    {"mesh_static.abc", writeMeshStatic},
    {"xform_anim.abc", writeXformAnim},
    {"curves.abc", writeCurves},
    {"curves_acyclic.abc", writeCurvesAcyclic},
    {"points.abc", writePoints},
    {"mesh_heterogeneous.abc", writeMeshHeterogeneous},
    {"groom_layout.abc", writeGroomLayout},
};

// Found by googletest through argument-dependent lookup, so it has to stay in the same namespace
// as WriteCase. Failures then show the fixture name instead of raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.fixture; }

class FixtureWrite : public ::testing::TestWithParam<WriteCase>
{
};

}  // namespace

// The same content written by this library gives the fixture's blocks in
// the fixture's structure (keys, hashes, header records, time samplings and
// metadata included; only the numbering of the metadata table may differ)
// and a file of the same size.
TEST_P(FixtureWrite, MatchesReferenceBlocks)
{
    SKIP_WITHOUT_FIXTURES();
    const WriteCase& c = GetParam();
    const std::string path = abctest::tempPath(c.fixture);
    // The writer's archive is destroyed before this returns, so the file is complete when it is
    // read below.
    c.write(path);
    const std::string expected = abctest::CanonicalTree(abctest::fixture(c.fixture)).str();
    const std::string actual = abctest::CanonicalTree(path).str();
    // Not fatal, so a wrong size still lets the tree comparison run and show where the files
    // differ.
    EXPECT_EQ(abctest::readBytes(path).size(), abctest::readBytes(abctest::fixture(c.fixture)).size());
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Alembic, FixtureWrite, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             // Test names may not contain dots, so "mesh_static.abc" becomes
                             // "mesh_static". The part before the first dot must be unique among
                             // the cases.
                             std::string n = info.param.fixture;
                             return n.substr(0, n.find('.'));
                         });
