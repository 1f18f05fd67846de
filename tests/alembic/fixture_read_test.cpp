// Reading the archives written by the reference implementation: every value
// listed in the fixtures' README.
#include "AlembicTestUtil.h"

#include <cmath>

using namespace Alembic::AbcGeom;

namespace {

class FixtureRead : public ::testing::Test
{
protected:
    // A skip in SetUp keeps the test body from running, so the TEST_F tests below can open
    // fixtures without a check of their own.
    void SetUp() override { SKIP_WITHOUT_FIXTURES(); }
    static IArchive open(const std::string& name) { return IArchive(abctest::fixture(name)); }
};

// T cannot be deduced from the conditional type, so callers have to name it. int32_t selects the
// int32 sample type and any other T the float one. The copy into a vector lets a whole array be
// compared and printed in one expectation; the sample pointer must not be null.
template <class T>
std::vector<T> values(const std::shared_ptr<TypedArraySample<typename std::conditional<
                          std::is_same<T, int32_t>::value, Int32TPTraits, Float32TPTraits>::type>>& s)
{
    return std::vector<T>(s->get(), s->get() + s->size());
}

std::vector<Imath::V3f> points(const P3fArraySamplePtr& s) { return {s->get(), s->get() + s->size()}; }

void expectMatrix(const Imath::M44d& actual, const Imath::M44d& expected)
{
    // The small tolerance absorbs the rounding of sines and cosines; the streamed text tells which
    // element differs.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], 1e-9) << "element " << r << "," << c;
}

// Collects the object and its ancestors below the top, then combines their transforms from the
// outermost inwards. Objects that are not transforms are passed over, so a mesh can be given
// directly and yields the matrix its points need.
Imath::M44d worldMatrix(IObject o, const ISampleSelector& iss)
{
    // Starts out as the identity, which is also the result when there is no transform on the way
    // up.
    Imath::M44d world;
    std::vector<IObject> chain;
    for (; o.valid() && o.getFullName() != "/"; o = o.getParent())
        chain.push_back(o);
    // The chain was gathered from the leaf upwards, so it is walked in reverse: a parent's matrix
    // must be known before its child's is applied.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if (!IXform::matches(it->getHeader()))
            continue;
        IXform x(*it);
        const XformSample s = x.getSchema().getValue(iss);
        // Imath multiplies row vectors from the left, so the local matrix goes before the
        // parent's. A transform that does not inherit drops what was gathered so far and starts
        // again from its own matrix.
        world = s.getInheritsXforms() ? s.getMatrix() * world : s.getMatrix();
    }
    return world;
}

}  // namespace

// The values expected of one file. An empty application stands for a file without application and
// date entries, and maxSamples0 is the highest sample count expected on time sampling 0.
struct ArchiveInfoCase
{
    const char* file;
    const char* application;
    const char* description;
    uint32_t numTimeSamplings;
    index_t maxSamples0;
};

// Not derived from FixtureRead, so the test body has to do the skip itself.
class FixtureArchiveInfo : public ::testing::TestWithParam<ArchiveInfoCase>
{
};

TEST_P(FixtureArchiveInfo, ArchiveMetadataAndSamplings)
{
    SKIP_WITHOUT_FIXTURES();
    const ArchiveInfoCase& c = GetParam();
    IArchive a(abctest::fixture(c.file));
    std::string app, version, date, description;
    uint32_t api = 0;
    double fps = 0;
    GetArchiveInfo(a, app, version, api, date, description, fps);
    EXPECT_EQ(app, c.application);
    EXPECT_EQ(description, c.description);
    // The version text is expected of all the files, including those that name no application.
    EXPECT_EQ(version, "Alembic 1.8.12 (built Dec 17 2026 17:44:55)");
    // The number packs the version 1.8.12 as 1 * 10000 + 8 * 100 + 12.
    EXPECT_EQ(api, 10812u);
    // Application and date are present or absent together, so an empty application means an empty
    // date is expected.
    EXPECT_EQ(date, std::string(c.application).empty() ? "" : "Mon Jan  6 12:00:00 2025");
    EXPECT_EQ(a.getArchiveVersion(), 0);
    ASSERT_EQ(a.getNumTimeSamplings(), c.numTimeSamplings);
    // Sampling 0 is the default one that an archive has even without samples: uniform, one sample
    // per second, starting at 0.
    const TimeSamplingPtr ts0 = a.getTimeSampling(0);
    EXPECT_TRUE(ts0->getTimeSamplingType().isUniform());
    EXPECT_EQ(ts0->getTimeSamplingType().getTimePerCycle(), 1.0);
    EXPECT_EQ(ts0->getStoredTimes(), std::vector<chrono_t>{0.0});
    EXPECT_EQ(a.getMaxNumSamplesForTimeSamplingIndex(0), c.maxSamples0);
}

// A sampling count of 1 means the default sampling alone; 2 means the file adds one of its own.
// curves.abc has 0 samples on sampling 0 because its data runs on sampling 1, while in
// xform_anim.abc one sample still sits on sampling 0.
const ArchiveInfoCase kArchiveInfoCases[] = {
    {"empty.abc", "", "", 1, 0},
    {"xform_identity.abc", "", "", 1, 1},
    {"triangle_static.abc", "", "", 1, 1},
    {"mesh_static.abc", "abc-fixture-gen 1.0", "static cube with normals, uvs, arbGeomParams and userProperties", 1, 1},
    {"xform_anim.abc", "abc-fixture-gen 1.0", "animated xform hierarchy with animated triangle", 2, 1},
    {"curves.abc", "abc-fixture-gen 1.0", "three cubic b-spline curves on cyclic sampling", 2, 0},
    {"curves_acyclic.abc", "abc-fixture-gen 1.0", "two linear curves on acyclic sampling", 2, 0},
    {"points.abc", "abc-fixture-gen 1.0", "five points with ids, widths and velocities", 1, 1},
    {"mesh_heterogeneous.abc", "abc-fixture-gen 1.0", "mesh whose topology changes between sample 1 and 2", 2, 0},
    {"groom_layout.abc", "abc-fixture-gen 1.0", "", 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Alembic, FixtureArchiveInfo, ::testing::ValuesIn(kArchiveInfoCases),
                         [](const ::testing::TestParamInfo<ArchiveInfoCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: "empty.abc" becomes "empty". Two files that
                             // differ only in extension would clash.
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// A damaged file and the exact message that opening it must give.
struct BrokenCase
{
    const char* file;
    const char* message;
};

class FixtureBroken : public ::testing::TestWithParam<BrokenCase>
{
};

// Damaged files give the format's own message, through the throwing
// constructor and as an invalid archive through the factory.
TEST_P(FixtureBroken, ClearError)
{
    SKIP_WITHOUT_FIXTURES();
    const BrokenCase& c = GetParam();
    const std::string path = abctest::fixture(c.file);
    // The factory does not throw: it hands back an invalid archive that carries the message. Using
    // that archive afterwards does throw, which the getTop() line checks.
    IArchive a = IFactory().getArchive(path);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(a.getErrorMessage(), c.message);
    EXPECT_THROW(a.getTop(), Exception);
    // EXPECT_THROW would not give access to the message, so the exception is caught by hand.
    // ADD_FAILURE covers the case that the constructor returns normally.
    try
    {
        IArchive thrown(path);
        ADD_FAILURE() << "opening " << c.file << " should fail";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// Where a message names the file it gives the bare file name, although the full path was passed
// in. The message for truncated.abc comes from the failed read and names no file.
const BrokenCase kBrokenCases[] = {
    {"not_alembic.abc", "Could not open as Ogawa file: not_alembic.abc"},
    {"truncated.abc", "Ogawa IStreams::read failed."},
    {"unfrozen.abc", "Ogawa file not cleanly closed while being written: unfrozen.abc"},
};

INSTANTIATE_TEST_SUITE_P(Alembic, FixtureBroken, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                             // Cut at the dot for the same reason as the names of the archive info
                             // cases.
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

TEST_F(FixtureRead, EmptyArchiveHasOnlyTheTop)
{
    IArchive a = open("empty.abc");
    IObject top = a.getTop();
    // The top object is named "ABC", but its full path is just "/"; worldMatrix relies on that
    // path to end its climb.
    EXPECT_EQ(top.getName(), "ABC");
    EXPECT_EQ(top.getFullName(), "/");
    EXPECT_EQ(top.getNumChildren(), 0u);
    EXPECT_EQ(top.getProperties().getNumProperties(), 0u);
    chrono_t start = -1, end = -1;
    // With no samples there is no time range, which is reported by the return value and not by an
    // exception.
    EXPECT_FALSE(GetArchiveStartAndEndTime(a, start, end));
}

TEST_F(FixtureRead, IdentityTransform)
{
    IArchive a = open("xform_identity.abc");
    ASSERT_EQ(a.getTop().getNumChildren(), 1u);
    IObject root = a.getTop().getChild(0);
    EXPECT_EQ(root.getFullName(), "/root");
    ASSERT_TRUE(IXform::matches(root.getHeader()));
    EXPECT_FALSE(IPolyMesh::matches(root.getHeader()));
    IXform x(root);
    const IXformSchema& s = x.getSchema();
    // A transform can have a sample and still no ops: the one sample here only says that it
    // inherits, and its matrix is the identity.
    EXPECT_TRUE(s.isConstantIdentity());
    EXPECT_TRUE(s.isConstant());
    EXPECT_EQ(s.getNumSamples(), 1u);
    EXPECT_EQ(s.getNumOps(), 0u);
    EXPECT_TRUE(s.getInheritsXforms());
    expectMatrix(s.getValue().getMatrix(), Imath::M44d());
}

TEST_F(FixtureRead, TriangleMesh)
{
    IArchive a = open("triangle_static.abc");
    IPolyMesh tri(a.getTop(), "tri");
    const IPolyMeshSchema& s = tri.getSchema();
    EXPECT_EQ(s.getTopologyVariance(), kConstantTopology);
    const IPolyMeshSchema::Sample sample = s.getValue();
    EXPECT_EQ(points(sample.getPositions()),
              (std::vector<Imath::V3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // The order is compared exactly as stored, so reading the face with the opposite winding would
    // fail here.
    EXPECT_EQ(values<int32_t>(sample.getFaceIndices()), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(values<int32_t>(sample.getFaceCounts()), (std::vector<int32_t>{3}));
    EXPECT_EQ(sample.getSelfBounds(), Imath::Box3d(Imath::V3d(0, 0, 0), Imath::V3d(1, 1, 0)));
    // Scalar-like means one element per sample. The single face gives one count, while its three
    // corners give three indices.
    EXPECT_TRUE(s.getFaceCountsProperty().isScalarLike());
    EXPECT_FALSE(s.getFaceIndicesProperty().isScalarLike());
    // Optional parameters that the file lacks come back as invalid objects; asking for them does
    // not throw.
    EXPECT_FALSE(s.getNormalsParam().valid());
    EXPECT_FALSE(s.getUVsParam().valid());
    EXPECT_FALSE(s.getArbGeomParams().valid());
}

TEST_F(FixtureRead, CubeWithParametersAndUserProperties)
{
    IArchive a = open("mesh_static.abc");
    IPolyMesh cube(a.getTop(), "cube");
    const IPolyMeshSchema& s = cube.getSchema();
    EXPECT_EQ(s.getTopologyVariance(), kConstantTopology);
    const IPolyMeshSchema::Sample sample = s.getValue();
    ASSERT_EQ(sample.getPositions()->size(), 8u);
    EXPECT_EQ((*sample.getPositions())[7], Imath::V3f(1, -1, -1));
    EXPECT_EQ(values<int32_t>(sample.getFaceIndices()),
              (std::vector<int32_t>{2, 3, 1, 0, 4, 5, 3, 2, 6, 7, 5, 4, 0, 1, 7, 6, 3, 5, 7, 1, 4, 2, 0, 6}));
    // The parentheses matter: this is six counts of 4, whereas braces would make the two-element
    // list 6, 4. The six quads account for the 24 indices above.
    EXPECT_EQ(values<int32_t>(sample.getFaceCounts()), (std::vector<int32_t>(6, 4)));
    EXPECT_EQ(sample.getSelfBounds(), Imath::Box3d(Imath::V3d(-1), Imath::V3d(1)));

    const IN3fGeomParam& normals = s.getNormalsParam();
    ASSERT_TRUE(normals.valid());
    EXPECT_FALSE(normals.isIndexed());
    EXPECT_EQ(normals.getScope(), kVertexScope);
    const IN3fGeomParam::Sample n = normals.getExpandedValue();
    ASSERT_EQ(n.getVals()->size(), 8u);
    // This is 1 / sqrt(3), the size of each component of a unit normal that points out of a cube
    // corner along the diagonal.
    const float k = 0.577350259f;
    EXPECT_NEAR((*n.getVals())[0].x, -k, 1e-7);
    EXPECT_NEAR((*n.getVals())[5].y, k, 1e-7);

    const IV2fGeomParam& uv = s.getUVsParam();
    ASSERT_TRUE(uv.valid());
    EXPECT_TRUE(uv.isIndexed());
    EXPECT_EQ(uv.getScope(), kFacevaryingScope);
    EXPECT_EQ(uv.getMetaData().get("sourceName"), "map1");
    // The indexed form keeps 14 distinct coordinates and 24 indices, one for each face corner. The
    // expanded form looks the indices up and so has 24 coordinates, in the order of the face
    // indices.
    const IV2fGeomParam::Sample indexed = uv.getIndexedValue();
    EXPECT_EQ(indexed.getVals()->size(), 14u);
    EXPECT_EQ(indexed.getIndices()->size(), 24u);
    const IV2fGeomParam::Sample expanded = uv.getExpandedValue();
    ASSERT_EQ(expanded.getVals()->size(), 24u);
    const std::vector<Imath::V2f> face0 = {{0.375f, 0.25f}, {0.625f, 0.25f}, {0.625f, 0}, {0.375f, 0}};
    const std::vector<Imath::V2f> face5 = {{0.125f, 0.25f}, {0.375f, 0.25f}, {0.375f, 0}, {0.125f, 0}};
    EXPECT_EQ(std::vector<Imath::V2f>(expanded.getVals()->get(), expanded.getVals()->get() + 4), face0);
    // Face 5 begins at corner 5 * 4 = 20, as all the faces before it have four corners.
    EXPECT_EQ(std::vector<Imath::V2f>(expanded.getVals()->get() + 20, expanded.getVals()->get() + 24), face5);

    ICompoundProperty arb = s.getArbGeomParams();
    ASSERT_EQ(arb.getNumProperties(), 6u);
    const char* names[] = {"uv2", "face_id", "vertex_weight", "tint", "temperature", "material_name"};
    const GeometryScope scopes[] = {kFacevaryingScope, kUniformScope, kVertexScope,
                                    kConstantScope, kConstantScope, kConstantScope};
    // The position of the header is checked along with its name and scope, so properties must be
    // listed in the order they have in the file.
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(arb.getPropertyHeader(i).getName(), names[i]);
        EXPECT_EQ(GetGeometryScope(arb.getPropertyHeader(i).getMetaData()), scopes[i]);
    }
    EXPECT_TRUE(IV2fGeomParam::matches(arb.getPropertyHeader(0)));
    EXPECT_TRUE(IInt32GeomParam::matches(arb.getPropertyHeader(1)));
    EXPECT_TRUE(IC3fGeomParam::matches(arb.getPropertyHeader(3)));
    // A colour and a vector are both three floats and differ only in the interpretation kept in
    // the metadata. Strict matching, the default, therefore rejects the vector type, and
    // kNoMatching accepts it.
    EXPECT_FALSE(IV3fGeomParam::matches(arb.getPropertyHeader(3)));
    EXPECT_TRUE(IV3fGeomParam::matches(arb.getPropertyHeader(3), kNoMatching));
    EXPECT_EQ(values<int32_t>(IInt32GeomParam(arb, "face_id").getExpandedValue().getVals()),
              (std::vector<int32_t>{100, 101, 102, 103, 104, 105}));
    // The weights are multiples of 1/8, which a float holds exactly, so they can be compared
    // without a tolerance.
    EXPECT_EQ(values<float>(IFloatGeomParam(arb, "vertex_weight").getExpandedValue().getVals()),
              (std::vector<float>{0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}));
    EXPECT_EQ((*IC3fGeomParam(arb, "tint").getExpandedValue().getVals())[0], Imath::C3f(0.25f, 0.5f, 0.75f));
    EXPECT_EQ((*IDoubleGeomParam(arb, "temperature").getExpandedValue().getVals())[0], 1234.5);
    const IStringGeomParam::Sample material = IStringGeomParam(arb, "material_name").getExpandedValue();
    ASSERT_EQ(material.getVals()->size(), 1u);
    EXPECT_EQ((*material.getVals())[0], "steel");
    const IV2fGeomParam::Sample uv2 = IV2fGeomParam(arb, "uv2").getExpandedValue();
    ASSERT_EQ(uv2.getVals()->size(), 24u);
    // Element 21 is the second corner of the last face.
    EXPECT_EQ((*uv2.getVals())[21], Imath::V2f(1, 1));

    ICompoundProperty user = s.getUserProperties();
    ASSERT_EQ(user.getNumProperties(), 2u);
    // The negative value shows that the 16-bit number is read with its sign.
    EXPECT_EQ(IInt16Property(user, "priority").getValue(), -1234);
    EXPECT_EQ(IStringProperty(user, "label").getValue(), "test cube");
}

TEST_F(FixtureRead, TransformHierarchyMatricesAndWorldPoints)
{
    IArchive a = open("xform_anim.abc");
    IObject parent = a.getTop().getChild("parent");
    ASSERT_TRUE(parent.valid());
    ASSERT_EQ(parent.getNumChildren(), 2u);
    EXPECT_EQ(parent.getChild(0).getName(), "child_scaled");
    EXPECT_EQ(parent.getChild(1).getName(), "child_noinherit");
    IObject tri = parent.getChild(0).getChild(0);
    EXPECT_EQ(tri.getFullName(), "/parent/child_scaled/tri");
    ASSERT_TRUE(IPolyMesh::matches(tri.getHeader()));

    IXform px(parent);
    const IXformSchema& ps = px.getSchema();
    EXPECT_EQ(ps.getNumSamples(), 3u);
    EXPECT_FALSE(ps.isConstant());
    EXPECT_FALSE(ps.isConstantIdentity());
    ASSERT_EQ(ps.getNumOps(), 2u);
    // Sample i of this sampling lies at (i + 1) / 24 seconds, so sample 2 is at 3/24 = 0.125.
    EXPECT_NEAR(ps.getTimeSampling()->getSampleTime(2), 3.0 / 24.0, 1e-15);
    // The argument's type decides how the selector works: an index_t picks a sample by number, a
    // floating-point value picks it by time.
    const XformSample s1 = ps.getValue(ISampleSelector(index_t(1)));
    EXPECT_EQ(s1.getOp(0).getType(), kTranslateOperation);
    EXPECT_EQ(s1.getOp(1).getType(), kRotateYOperation);
    EXPECT_EQ(s1.getOp(1).getAngle(), 30.0);
    // The cosine of 30 degrees, the parent's angle at sample 1. It is also the sine of 60 degrees,
    // the angle at sample 2.
    const double c = std::sqrt(3.0) / 2.0;
    // Rows 0 and 2 hold the turn about Y, with 0.5 as the sine of 30 degrees; the last row holds
    // the translation (2, 0.5, -2).
    expectMatrix(s1.getMatrix(), Imath::M44d(c, 0, -0.5, 0, 0, 1, 0, 0, 0.5, 0, c, 0, 2, 0.5, -2, 1));
    // The ops sit on sampling 0 while the transform runs on sampling 1.
    ICompoundProperty xformProps(parent.getProperties(), ".xform");
    IScalarProperty ops(xformProps, ".ops");
    // On the default sampling, with one sample per second, sample 2 falls at 2.0; on the
    // transform's own sampling it would be 0.125. Mixing up the two samplings would show here.
    EXPECT_EQ(ops.getTimeSampling()->getSampleTime(2), 2.0);
    // Channels are numbered through all the ops: 0 to 2 are the translation's x, y and z, and 3 is
    // the angle. Channel 2 is missing from the list because z stays at -2.
    IUInt32ArrayProperty animChans(xformProps, ".animChans");
    const UInt32ArraySamplePtr chans = animChans.getValue();
    EXPECT_EQ(std::vector<uint32_t>(chans->get(), chans->get() + chans->size()), (std::vector<uint32_t>{0, 1, 3}));

    const ISampleSelector at2(index_t(2));
    // At sample 2 the parent is turned by 60 degrees and moved to (3, 1, -2), and the child scales
    // by 2. Row 0 is thus 2 * (0.5, 0, -c) = (1, 0, -2c), while the translation is the parent's,
    // not scaled.
    expectMatrix(worldMatrix(parent.getChild(0), at2),
                 Imath::M44d(1, 0, -2 * c, 0, 0, 2, 0, 0, 2 * c, 0, 1, 0, 3, 1, -2, 1));
    IXform noInherit(parent.getChild(1));
    EXPECT_FALSE(noInherit.getSchema().getInheritsXforms());
    // A quarter turn about Z and a move of 3 along Y, with nothing of the parent's rotation or
    // translation in it: worldMatrix must have started afresh at this child.
    expectMatrix(worldMatrix(parent.getChild(1), at2),
                 Imath::M44d(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1));

    IPolyMesh mesh(tri);
    // Homogeneous means that the points move from sample to sample while faces and indices stay
    // the same.
    EXPECT_EQ(mesh.getSchema().getTopologyVariance(), kHomogenousTopology);
    const ISampleSelector at1(index_t(1));
    const P3fArraySamplePtr p = mesh.getSchema().getValue(at1).getPositions();
    const Imath::M44d world = worldMatrix(tri, at1);
    // Worked out by hand for sample 1. A point (1, 0, 0), scaled by 2 and turned by 30 degrees,
    // becomes (2c, 0, -1); adding the translation (2, 0.5, -2) gives (2 + 2c, 0.5, -3).
    const Imath::V3d expected[] = {{2, 0.5, -2}, {2 + c * 2, 0.5, -3}, {2, 3.5, -2}};
    for (size_t i = 0; i < 3; ++i)
    {
        Imath::V3d w;
        // multVecMatrix applies the translation as well, as positions need. The stored points are
        // floats, hence a wider tolerance than expectMatrix uses.
        world.multVecMatrix(Imath::V3d((*p)[i].x, (*p)[i].y, (*p)[i].z), w);
        EXPECT_NEAR((w - expected[i]).length(), 0.0, 1e-6) << "point " << i;
    }
    chrono_t start = 0, end = 0;
    ASSERT_TRUE(GetArchiveStartAndEndTime(a, start, end));
    // The range begins at the first animated sample, 1/24, although the default sampling, which
    // also holds a sample in this file, starts at 0.
    EXPECT_NEAR(start, 1.0 / 24.0, 1e-12);
    EXPECT_NEAR(end, 3.0 / 24.0, 1e-12);
}

TEST_F(FixtureRead, CyclicCurves)
{
    IArchive a = open("curves.abc");
    ICurves hair(a.getTop(), "hair");
    const ICurvesSchema& s = hair.getSchema();
    EXPECT_EQ(s.getTopologyVariance(), kHomogenousTopology);
    ASSERT_EQ(s.getNumSamples(), 3u);
    const TimeSamplingPtr ts = s.getTimeSampling();
    // The times 1.0, 1.25 and 2.0 fit a cycle of two samples that repeats every second: sample 2
    // is sample 0 plus one cycle.
    EXPECT_TRUE(ts->getTimeSamplingType().isCyclic());
    EXPECT_EQ(ts->getSampleTime(0), 1.0);
    EXPECT_EQ(ts->getSampleTime(1), 1.25);
    EXPECT_EQ(ts->getSampleTime(2), 2.0);
    // Selected by time, not by number: 2.0 seconds is where sample 2 lies.
    const ICurvesSchema::Sample s2 = s.getValue(ISampleSelector(2.0));
    EXPECT_EQ(s2.getNumCurves(), 3u);
    // The counts add up to the 12 points, and their running sum gives the start of each curve: 0,
    // 4 and 7. Point 4 of curve 2 is therefore element 7 + 4 = 11.
    EXPECT_EQ(values<int32_t>(s2.getCurvesNumVertices()), (std::vector<int32_t>{4, 3, 5}));
    EXPECT_EQ(s2.getType(), kCubic);
    EXPECT_EQ(s2.getWrap(), kNonPeriodic);
    EXPECT_EQ(s2.getBasis(), kBsplineBasis);
    ASSERT_EQ(s2.getPositions()->size(), 12u);
    EXPECT_EQ((*s2.getPositions())[11], Imath::V3f(4, 4, 0));  // curve 2, point 4, sample 2
    EXPECT_EQ(s2.getSelfBounds(), Imath::Box3d(Imath::V3d(0), Imath::V3d(4, 4, 0)));

    const IFloatGeomParam::Sample w = s.getWidthsParam().getExpandedValue();
    EXPECT_EQ(s.getWidthsParam().getScope(), kVertexScope);
    // One width per point: each curve starts at 0.5 and loses 0.0625 per point, so the places
    // where 0.5 returns mark the starts at 0, 4 and 7.
    EXPECT_EQ(values<float>(w.getVals()),
              (std::vector<float>{0.5f, 0.4375f, 0.375f, 0.3125f, 0.5f, 0.4375f, 0.375f, 0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f}));
    EXPECT_EQ(s.getNormalsParam().getScope(), kUniformScope);
    EXPECT_EQ(s.getUVsParam().getScope(), kUniformScope);
    EXPECT_EQ((*s.getUVsParam().getExpandedValue().getVals())[1], Imath::V2f(0.5f, 0.5f));
    ICompoundProperty arb = s.getArbGeomParams();
    IInt32GeomParam strandId(arb, "strand_id");
    // The parameter counts three samples although its value does not change. Asking for sample 2
    // must still give the value that all of them share.
    EXPECT_EQ(strandId.getNumSamples(), 3u);
    EXPECT_TRUE(strandId.isConstant());
    EXPECT_EQ(values<int32_t>(strandId.getExpandedValue(ISampleSelector(index_t(2))).getVals()),
              (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(values<float>(IFloatGeomParam(arb, "stiffness").getExpandedValue().getVals())[3], 0.25f);
}

TEST_F(FixtureRead, AcyclicCurvesAndPoints)
{
    IArchive a = open("curves_acyclic.abc");
    ICurves lines(a.getTop(), "lines");
    const ICurvesSchema& s = lines.getSchema();
    EXPECT_TRUE(s.getTimeSampling()->getTimeSamplingType().isAcyclic());
    // Acyclic times follow no pattern, so they are stored one by one; time 1.5 is the second of
    // them and selects sample 1.
    EXPECT_EQ(s.getTimeSampling()->getStoredTimes(), (std::vector<chrono_t>{1.0, 1.5, 3.25}));
    const ICurvesSchema::Sample s1 = s.getValue(ISampleSelector(1.5));
    EXPECT_EQ(s1.getType(), kLinear);
    // Linear curves have no basis, unlike the cubic ones in curves.abc.
    EXPECT_EQ(s1.getBasis(), kNoBasis);
    EXPECT_EQ((*s1.getPositions())[4], Imath::V3f(2, 1, 1));
    EXPECT_EQ(s.getWidthsParam().getScope(), kConstantScope);
    // Constant scope means a single width for all the curves together.
    EXPECT_EQ(values<float>(s.getWidthsParam().getExpandedValue().getVals()), (std::vector<float>{0.125f}));

    IArchive pa = open("points.abc");
    IPoints particles(pa.getTop(), "particles");
    const IPointsSchema::Sample p = particles.getSchema().getValue();
    ASSERT_EQ(p.getPositions()->size(), 5u);
    EXPECT_EQ((*p.getPositions())[4], Imath::V3f(4, 0, 0));
    EXPECT_EQ(std::vector<uint64_t>(p.getIds()->get(), p.getIds()->get() + 5),
              (std::vector<uint64_t>{100, 101, 102, 103, 104}));
    EXPECT_EQ((*p.getVelocities())[2], Imath::V3f(0, 1, 0));
    EXPECT_EQ(p.getSelfBounds(), Imath::Box3d(Imath::V3d(0), Imath::V3d(4, 0, 0)));
    const IFloatGeomParam& widths = particles.getSchema().getWidthsParam();
    EXPECT_EQ(widths.getName(), ".widths");
    // The points carry their widths with varying scope, which here amounts to one value for each
    // of the five points.
    EXPECT_EQ(widths.getScope(), kVaryingScope);
    EXPECT_EQ(values<float>(widths.getExpandedValue().getVals()),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.25f}));
}

TEST_F(FixtureRead, HeterogeneousMeshMapsLogicalToStoredSamples)
{
    IArchive a = open("mesh_heterogeneous.abc");
    IPolyMesh morph(a.getTop(), "morph");
    const IPolyMeshSchema& s = morph.getSchema();
    EXPECT_EQ(s.getTopologyVariance(), kHeterogenousTopology);
    ASSERT_EQ(s.getNumSamples(), 4u);
    // The change comes between samples 1 and 2, from one triangle on 3 points to two triangles on
    // 4 points. Samples 0 and 1 must agree, as must 2 and 3, even where the file stores a repeated
    // array once.
    const size_t expectedPoints[] = {3, 3, 4, 4};
    const size_t expectedIndices[] = {3, 3, 6, 6};
    // index_t makes the selector below take i as a sample number.
    for (index_t i = 0; i < 4; ++i)
    {
        const IPolyMeshSchema::Sample sample = s.getValue(ISampleSelector(i));
        EXPECT_EQ(sample.getPositions()->size(), expectedPoints[i]) << "sample " << i;
        EXPECT_EQ(sample.getFaceIndices()->size(), expectedIndices[i]) << "sample " << i;
    }
    EXPECT_EQ(values<int32_t>(s.getValue(ISampleSelector(index_t(3))).getFaceIndices()),
              (std::vector<int32_t>{0, 3, 2, 0, 2, 1}));
    IBox3dProperty bounds = s.getSelfBoundsProperty();
    // Constant here speaks of the value, not of the count: the bounds stay the same while the
    // property still reports four samples.
    EXPECT_TRUE(bounds.isConstant());
    EXPECT_EQ(bounds.getNumSamples(), 4u);
}

TEST_F(FixtureRead, GroomLayout)
{
    IArchive a = open("groom_layout.abc");
    IXform group(a.getTop(), "groom_grp");
    const IXformSchema& xs = group.getSchema();
    ICompoundProperty groupArb = xs.getArbGeomParams();
    // This compound exists but is empty, so it is valid with no properties. In triangle_static.abc
    // the compound is absent and the object itself is invalid.
    ASSERT_TRUE(groupArb.valid());
    EXPECT_EQ(groupArb.getNumProperties(), 0u);
    ICompoundProperty user = xs.getUserProperties();
    EXPECT_EQ(IInt16Property(user, "groom_version_major").getValue(), 1);
    EXPECT_EQ(IInt16Property(user, "groom_version_minor").getValue(), 4);
    EXPECT_EQ(IStringProperty(user, "groom_tool").getValue(), "fixture-gen");
    EXPECT_FALSE(xs.getInheritsXforms());
    Imath::M44d m;
    // setTranslation sets the whole matrix to a pure translation, here 10 units along Y.
    m.setTranslation(Imath::V3d(0, 10, 0));
    expectMatrix(xs.getValue().getMatrix(), m);

    ICurves strands(group, "strands");
    const ICurvesSchema& cs = strands.getSchema();
    const ICurvesSchema::Sample sample = cs.getValue();
    EXPECT_EQ(sample.getBasis(), kNoBasis);
    EXPECT_EQ(values<int32_t>(sample.getCurvesNumVertices()), (std::vector<int32_t>{3, 2}));
    ICompoundProperty arb = cs.getArbGeomParams();
    ASSERT_EQ(arb.getNumProperties(), 4u);
    IV2fGeomParam rootUv(arb, "groom_root_uv");
    // The root coordinates sit on the default sampling and start at 0, while the curves start at
    // 1/24. A parameter's sampling must be read from the parameter, not taken from its schema.
    EXPECT_EQ(rootUv.getTimeSampling()->getSampleTime(0), 0.0);
    EXPECT_EQ(cs.getTimeSampling()->getSampleTime(0), 1.0 / 24.0);
    EXPECT_EQ((*rootUv.getExpandedValue().getVals())[1], Imath::V2f(0.5f, 0.75f));
    // Two values for two curves; both curves belong to group 3.
    EXPECT_EQ(values<int32_t>(IInt32GeomParam(arb, "groom_group_id").getExpandedValue().getVals()),
              (std::vector<int32_t>{3, 3}));
    const IV3fGeomParam color(arb, "groom_color");
    EXPECT_EQ(color.getScope(), kVertexScope);
    EXPECT_EQ((*color.getExpandedValue().getVals())[1], Imath::V3f(1, 0.5f, 0));
    ICompoundProperty curveUser = cs.getUserProperties();
    ASSERT_TRUE(curveUser.valid());
    EXPECT_EQ(curveUser.getNumProperties(), 0u);
    // Widths per point for curves of 3 and 2 points, so the second curve starts over at element 3
    // with 0.5.
    EXPECT_EQ(values<float>(cs.getWidthsParam().getExpandedValue().getVals()),
              (std::vector<float>{0.5f, 0.25f, 0.125f, 0.5f, 0.25f}));
}

TEST_F(FixtureRead, SchemaKindsAndMissingChildren)
{
    IArchive a = open("xform_anim.abc");
    IObject top = a.getTop();
    // A missing child is reported in three ways: the header lookup returns null, getChild by name
    // returns an invalid object, and constructing an IObject by name throws. An index out of range
    // throws too.
    EXPECT_EQ(top.getChildHeader("nope"), nullptr);
    EXPECT_FALSE(top.getChild("nope").valid());
    EXPECT_THROW(IObject(top, "nope"), Exception);
    EXPECT_THROW(top.getChild(size_t(5)), Exception);
    IObject parent = top.getChild(0);
    EXPECT_EQ(parent.getMetaData().get("schema"), "AbcGeom_Xform_v3");
    // Wrapping an object with a schema it does not have fails cleanly.
    EXPECT_THROW(IPolyMesh(parent, kWrapExisting), Exception);
    // The property exists, but not as an array of 32-bit integers, so opening it with this type
    // must throw.
    EXPECT_THROW(IInt32ArrayProperty(ICompoundProperty(parent.getProperties(), ".xform"), ".inherits"), Exception);
}
