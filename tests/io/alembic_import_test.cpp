// Import of Alembic archives: traversal, transforms, meshes, curves, extra
// properties and time sampling, on the shared fixtures and on small archives
// written here for the cases the fixtures do not hold.
#include "io/zkAlembicIO.h"

#include "io_test_util.h"

#include <H5Cpp.h>
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

using namespace iotest;
using ZK::AlembicReader;
namespace AT = ZK::AttributeTypes;
namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;
using Imath::V3f;

namespace
{

constexpr float kTol = 1e-5f;

// Compares component by component. A failure is reported at these lines and not at the caller, so
// loops set a SCOPED_TRACE to show which case was running.
void expectNear(V3f const& a, V3f const& b, float tol = kTol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Imports every transform, mesh and curves object of an archive at a time,
// keyed by full name, accumulating world matrices down the hierarchy.
struct Importer
{
    float time = 0.0f;
    Imath::M44f parent;
    // The maps are borrowed and must outlive the walk. Being pointers, they are shared by all
    // copies of the importer, which also lets the const call operator fill them.
    std::map<std::string, std::shared_ptr<ZK::GeoObject>>* objects = nullptr;
    std::map<std::string, ZK::AlembicObjectImportResult>* results = nullptr;

    void operator()(AlembicReader::ObjectContext const& context) const
    {
        int const kind = context.type();
        // Kind 0, such as the top object or a plain group, is passed through: its children get the
        // same callback and parent matrix, and it makes no entry in either map.
        if (kind == 0)
        {
            context.visitChildren();
            return;
        }
        auto object = std::make_shared<ZK::GeoObject>(context.name(), ZK::GeometryType::None);
        (*results)[context.fullName()] = context.import(time, object, parent);
        (*objects)[context.fullName()] = object;
        // After the import a transform's xform() already includes its parent, so it becomes the
        // parent matrix for the next level. The walk does not go below objects of the other kinds.
        if (kind == 1)
        {
            // The matrix is changed in a copy, so siblings of this transform still see the parent
            // they had.
            Importer child = *this;
            child.parent = object->xform();
            context.visitChildren(child);
        }
    }
};

struct Imported
{
    std::map<std::string, std::shared_ptr<ZK::GeoObject>> objects;
    std::map<std::string, ZK::AlembicObjectImportResult> results;
};

// Imports a whole archive at one time and returns the objects and results by full name. The maps
// are read with [], which adds an empty entry for an unknown name: an object looked up under a
// wrong path is a null pointer, and its result is a default one. Tests therefore mostly check the
// result first.
Imported importAll(std::string const& path, float time)
{
    Imported out;
    AlembicReader reader(path);
    EXPECT_TRUE(reader.isValidAlembicArchive()) << reader.errorMessage();
    Importer importer;
    importer.time = time;
    importer.objects = &out.objects;
    importer.results = &out.results;
    reader.visit(importer);
    return out;
}

} // namespace

// ---------------------------------------------------------------- reader

TEST(AlembicReaderTest, BadFilesGiveAnInvalidArchiveAndNoVisit)
{
    IO_SKIP_WITHOUT_FIXTURES();
    for (std::string const name : {"not_alembic.abc", "truncated.abc", "unfrozen.abc", "no_such_file.abc"})
    {
        AlembicReader reader(fixture(name));
        EXPECT_FALSE(reader.isValidAlembicArchive()) << name;
        EXPECT_FALSE(reader.errorMessage().empty()) << name;
        // An invalid reader must not call back at all, not even for the top object, because a
        // callback could not tell that from an empty archive.
        int calls = 0;
        reader.visit([&](AlembicReader::ObjectContext const&) { ++calls; });
        EXPECT_EQ(calls, 0) << name;
    }
}

TEST(AlembicReaderTest, CallbackWithoutDescentSeesOnlyTheTop)
{
    IO_SKIP_WITHOUT_FIXTURES();
    AlembicReader reader(fixture("xform_anim.abc"));
    ASSERT_TRUE(reader.isValidAlembicArchive());
    std::vector<std::string> seen;
    // The callback does not call visitChildren(), so the walk ends at the top. Descent is the
    // callback's decision and not something that visit() does by itself.
    reader.visit([&](AlembicReader::ObjectContext const& c) {
        seen.push_back(c.fullName());
        EXPECT_EQ(c.type(), 0);
        auto object = std::make_shared<ZK::GeoObject>("top", ZK::GeometryType::None);
        // Importing the top object gives neither geometry nor a message: there is nothing to
        // import, and that is not an error.
        auto result = c.import(0.0f, object, Imath::M44f());
        EXPECT_FALSE(result.imported);
        EXPECT_TRUE(result.messages.empty());
    });
    EXPECT_THAT(seen, ::testing::ElementsAre("/"));
}

TEST(AlembicReaderTest, PreOrderWalkKindsAndHandedOverCallbacks)
{
    IO_SKIP_WITHOUT_FIXTURES();
    AlembicReader reader(fixture("xform_anim.abc"));
    std::vector<std::pair<std::string, int>> seen;
    std::function<void(AlembicReader::ObjectContext const&)> walk = [&](AlembicReader::ObjectContext const& c) {
        seen.emplace_back(c.fullName(), c.type());
        c.visitChildren();
    };
    reader.visit(walk);
    // A parent comes before its children, and siblings follow in stored order. In this archive
    // kind 0 is the top, 1 a transform and 2 a mesh.
    EXPECT_THAT(seen, ::testing::ElementsAre(std::make_pair(std::string("/"), 0),
                                             std::make_pair(std::string("/parent"), 1),
                                             std::make_pair(std::string("/parent/child_scaled"), 1),
                                             std::make_pair(std::string("/parent/child_scaled/tri"), 2),
                                             std::make_pair(std::string("/parent/child_noinherit"), 1)));

    // visitChildren(other) hands other to the children, whose own
    // visitChildren() continues with it.
    int otherCalls = 0;
    std::function<void(AlembicReader::ObjectContext const&)> other = [&](AlembicReader::ObjectContext const& c) {
        ++otherCalls;
        c.visitChildren();
    };
    // The outer callback takes the top alone. "other" then sees the four objects below it,
    // including the grandchildren it reaches through its own visitChildren().
    reader.visit([&](AlembicReader::ObjectContext const& c) { c.visitChildren(other); });
    EXPECT_EQ(otherCalls, 4);

    AlembicReader kinds(fixture("points.abc"));
    kinds.visit([](AlembicReader::ObjectContext const& c) {
        c.visitChildren([](AlembicReader::ObjectContext const& child) {
            EXPECT_EQ(child.type(), 4);
            auto object = std::make_shared<ZK::GeoObject>("p", ZK::GeometryType::None);
            auto result = child.import(0.0f, object, Imath::M44f());
            EXPECT_FALSE(result.imported);
            EXPECT_FALSE(result.hasNormals);
            // Points are left out, and the result says so.
            ASSERT_EQ(result.messages.size(), 1u);
            EXPECT_EQ(result.messages[0].type, ZK::AlembicIONotice);
            EXPECT_EQ(result.messages[0].text, "Left out /particles: points objects are not imported");
            EXPECT_EQ(object->numAttributes(), 0u);
        });
    });
}

// ---------------------------------------------------------------- meshes

TEST(AlembicMeshImportTest, StaticCubeWithNormalsUvsAndParameters)
{
    IO_SKIP_WITHOUT_FIXTURES();
    Imported in = importAll(fixture("mesh_static.abc"), 0.0f);
    ASSERT_TRUE(in.results["/cube"].imported);
    EXPECT_TRUE(in.results["/cube"].hasNormals);
    ZK::GeoObject const& cube = *in.objects["/cube"];

    // Six faces of four corners, hence the 24 entries of "vertexId" and of the uvs below.
    EXPECT_EQ(get<int>(cube, "numFaceVertices"), std::vector<int>(6, 4));
    auto const vertexId = get<int>(cube, "vertexId");
    ASSERT_EQ(vertexId.size(), 24u);
    EXPECT_THAT(std::vector<int>(vertexId.begin(), vertexId.begin() + 8), ::testing::ElementsAre(0, 1, 3, 2, 2, 3, 5, 4));

    auto const P = get<V3f>(cube, "P");
    auto const N = get<V3f>(cube, "N");
    ASSERT_EQ(P.size(), 8u);
    ASSERT_EQ(N.size(), 8u);
    // The cube is centred on the origin, so the normal of a point runs along its position.
    for (std::size_t i = 0; i < 8; ++i)
        expectNear(N[i], P[i] / std::sqrt(3.0f), 1e-6f);
    // "Pundef" and "Nundef" hold the same values as the points and normals of this import.
    EXPECT_EQ(get<V3f>(cube, "Pundef"), P);
    EXPECT_EQ(get<V3f>(cube, "Nundef"), N);

    // Indexed face-varying uvs, each face's corners reversed with the indices.
    auto const u = get<float>(cube, "u");
    auto const v = get<float>(cube, "v");
    ASSERT_EQ(u.size(), 24u);
    EXPECT_THAT(std::vector<float>(u.begin(), u.begin() + 4), ::testing::ElementsAre(0.375f, 0.625f, 0.625f, 0.375f));
    EXPECT_THAT(std::vector<float>(v.begin(), v.begin() + 4), ::testing::ElementsAre(0.0f, 0.0f, 0.25f, 0.25f));

    auto faceId = cube.getAttributeAs<int>("face_id");
    // getAttributeAs gives a null pointer when the attribute is missing or of another element
    // type, so each of these checks covers presence and type together.
    ASSERT_TRUE(faceId);
    EXPECT_EQ(faceId->detailType(), AT::Face);
    EXPECT_THAT(faceId->readable(0), ::testing::ElementsAre(100, 101, 102, 103, 104, 105));
    auto weight = cube.getAttributeAs<float>("vertex_weight");
    ASSERT_TRUE(weight);
    EXPECT_EQ(weight->detailType(), AT::Vertex);
    EXPECT_FLOAT_EQ(weight->readable(0)[7], 0.875f);
    auto tint = cube.getAttributeAs<V3f>("tint");
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->detailType(), AT::Constant);
    // A parameter that does not change over time becomes a Static attribute, whose values are read
    // at time 0.
    EXPECT_EQ(tint->temporalType(), AT::Static);
    EXPECT_EQ(tint->readable(0)[0], V3f(0.25f, 0.5f, 0.75f));
    // Float pairs, doubles, strings and 16-bit ints are not attribute types:
    // they are left out and named.
    for (char const* skipped : {"uv2", "temperature", "material_name", "priority", "label"})
        EXPECT_FALSE(cube.hasAttribute(skipped)) << skipped;
    auto const& messages = in.results["/cube"].messages;
    // All skipped parameters share one notice, each with its stored type and extent. The import
    // still counts as successful.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, ZK::AlembicIONotice);
    EXPECT_EQ(messages[0].text, "Not read from /cube: uv2 (float32_t[2]), temperature (float64_t[1]), material_name "
                                "(string[1]), priority (int16_t[1]), label (string[1])");
}

TEST(AlembicMeshImportTest, HeterogeneousTopologyIsRefusedUntouched)
{
    IO_SKIP_WITHOUT_FIXTURES();
    Imported in = importAll(fixture("mesh_heterogeneous.abc"), 0.1f);
    auto const& result = in.results["/morph"];
    // Between samples of differing topology points cannot be matched, so the import fails as a
    // whole. It must do so before adding anything: the object is checked to have no attributes.
    EXPECT_FALSE(result.imported);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].type, ZK::AlembicIOError);
    EXPECT_EQ(result.messages[0].text, "Heterogeneous topology - cannot import");
    EXPECT_EQ(in.objects["/morph"]->numAttributes(), 0u);
}

// ---------------------------------------------------------------- transforms

TEST(AlembicXformImportTest, HierarchyAtKeysAndBetweenThem)
{
    IO_SKIP_WITHOUT_FIXTURES();
    struct Case
    {
        float time;
        float triY;                 // tri point 2 local y
        V3f translation;            // /parent
        float angleDegrees;         // /parent rotation about Y
    };
    // The keys lie at 1/24, 2/24 and 3/24 s. Time 1.5/24 is midway between the first two: x goes
    // from 1 to 2 and gives 1.5, and the angle from 0 to 30 degrees gives 15. At 5 s, far past the
    // end, the last key holds.
    for (Case const& c : {Case{1.0f / 24, 1.0f, {1, 0, -2}, 0.0f}, Case{2.0f / 24, 1.5f, {2, 0.5f, -2}, 30.0f},
                         Case{1.5f / 24, 1.25f, {1.5f, 0.25f, -2}, 15.0f}, Case{3.0f / 24, 2.0f, {3, 1, -2}, 60.0f},
                         Case{5.0f, 2.0f, {3, 1, -2}, 60.0f}})
    {
        SCOPED_TRACE(c.time);
        Imported in = importAll(fixture("xform_anim.abc"), c.time);
        float const a = c.angleDegrees * float(M_PI) / 180.0f;
        Imath::M44f const parent = in.objects["/parent"]->xform();
        // Imath multiplies row vectors, so row 0 is the image of the x axis and row 3 the
        // translation. Turning about y by a sends x to (cos a, 0, -sin a).
        expectNear(V3f(parent[0][0], parent[0][1], parent[0][2]), V3f(std::cos(a), 0, -std::sin(a)));
        expectNear(V3f(parent[2][0], parent[2][1], parent[2][2]), V3f(std::sin(a), 0, std::cos(a)));
        expectNear(V3f(parent[3][0], parent[3][1], parent[3][2]), c.translation);

        ZK::GeoObject const& tri = *in.objects["/parent/child_scaled/tri"];
        auto const P = get<V3f>(tri, "P");
        ASSERT_EQ(P.size(), 3u);
        EXPECT_FLOAT_EQ(P[2].y, c.triY);
        // The mesh's "ws" is its parents' world matrix: scale 2 inside /parent.
        V3f world;
        // The points stay in local space and only "ws" carries the hierarchy. Point 1 is taken
        // along x to twice the turned axis, plus the translation of /parent.
        tri.xform().multVecMatrix(P[1], world);
        expectNear(world, V3f(2 * std::cos(a), 0, -2 * std::sin(a)) + c.translation);

        Imath::M44f const noInherit = in.objects["/parent/child_noinherit"]->xform();
        // The importer hands /parent's matrix to this child too, and the import has to ignore it.
        // The expected matrix is therefore the same for each time in the table, although /parent
        // moves.
        EXPECT_EQ(noInherit, Imath::M44f(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1));
    }
}

TEST(AlembicXformBlendTest, WeightsEndsAndShorterArc)
{
    using Blend = ZK::PropertyInterpolationTraits<AbcG::IXformSchema>;
    // Both keys have the same rotation, so the halfway matrix shows how the parts blend:
    // translation 0 and 2 give 1, scales (1, 2, 3) and (3, 2, 1) give (2, 2, 2), and the rotation
    // stays as it is.
    Imath::M44f A, B;
    A.translate(V3f(0, 0, 0));
    A.rotate(V3f(0.3f, 0.2f, 0.1f));
    A.scale(V3f(1, 2, 3));
    B.translate(V3f(2, 0, 0));
    B.rotate(V3f(0.3f, 0.2f, 0.1f));
    B.scale(V3f(3, 2, 1));
    EXPECT_TRUE(Blend::interpolate(A, B, 0.0f).equalWithAbsError(A, 1e-5f));
    EXPECT_TRUE(Blend::interpolate(A, B, 1.0f).equalWithAbsError(B, 1e-5f));
    Imath::M44f half;
    half.translate(V3f(1, 0, 0));
    half.rotate(V3f(0.3f, 0.2f, 0.1f));
    half.scale(V3f(2, 2, 2));
    EXPECT_TRUE(Blend::interpolate(A, B, 0.5f).equalWithAbsError(half, 1e-5f));

    // Keys at 170 and -170 degrees about Z meet at 180 degrees, not at 0.
    Imath::M44f R1, R2;
    // The short way from 170 to -170 degrees is 20 degrees through 180, where the cosine is -1.
    // Averaging the angles would give 0 and a cosine of +1; averaging the matrix elements would
    // give cos 170, about -0.985, which the tolerance also rejects.
    R1.rotate(V3f(0, 0, 170.0f * float(M_PI) / 180.0f));
    R2.rotate(V3f(0, 0, -170.0f * float(M_PI) / 180.0f));
    Imath::M44f const mid = Blend::interpolate(R1, R2, 0.5f);
    EXPECT_NEAR(mid[0][0], -1.0f, 1e-5f);
    EXPECT_NEAR(mid[1][1], -1.0f, 1e-5f);

    // A key scaled to zero has no rotation: the keys blend element by element.
    Imath::M44f zero;
    zero.scale(V3f(0, 0, 0));
    // Halfway between zero scale and the identity each diagonal element of the 3x3 part is 0.5.
    // The corner element is 1 in both keys and stays 1, so the result is still an affine matrix.
    Imath::M44f const grown = Blend::interpolate(zero, Imath::M44f(), 0.5f);
    EXPECT_NEAR(grown[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(grown[3][3], 1.0f, 1e-6f);
}

// ---------------------------------------------------------------- sampling

TEST(AlembicSamplingTest, WeightAndIndexAroundTwoSamples)
{
    auto const ts = std::make_shared<Abc::TimeSampling>(1.0, 0.0);  // samples at 0 and 1
    struct Case
    {
        float time;
        long floor, ceil;
        float weight;
    };
    // A time within a small distance of a sample is taken as that sample: 0.00005 gives index 0
    // and 0.99995 gives index 1, each with weight 0. In between, 0.25 gives both indices and
    // weight 0.25. Times before the first or after the last sample are held at the end.
    for (Case const c : {Case{0.0f, 0, 0, 0.0f}, Case{0.00005f, 0, 0, 0.0f}, Case{0.25f, 0, 1, 0.25f},
                         Case{0.99995f, 1, 1, 0.0f}, Case{-1.0f, 0, 0, 0.0f}, Case{7.0f, 1, 1, 0.0f}})
    {
        // Both start at -1, which is no valid index, so an output that was left unset would show.
        long f = -1, k = -1;
        float const w = ZK::getWeightAndIndex(c.time, ts, 2, f, k);
        EXPECT_EQ(f, c.floor) << c.time;
        EXPECT_EQ(k, c.ceil) << c.time;
        EXPECT_NEAR(w, c.weight, 1e-6f) << c.time;
    }
    long f = -1, k = -1;
    // With one sample there is nothing to blend: both indices are 0 for a time that would
    // otherwise lie halfway.
    EXPECT_EQ(ZK::getWeightAndIndex(0.5f, ts, 1, f, k), 0.0f);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(k, 0);
}

// ---------------------------------------------------------------- curves

TEST(AlembicCurvesImportTest, CyclicCurvesAtKeysAndBetween)
{
    IO_SKIP_WITHOUT_FIXTURES();
    struct Case
    {
        float time;
        float slope;  // x of point j of curve c is c + slope * j
    };
    // 1.125 lies between the times 1 and 1.25 and gets the mean slope of 0 and 0.25. 9 lies after
    // the last sample and keeps its slope of 0.5.
    for (Case const c : {Case{1.0f, 0.0f}, Case{1.125f, 0.125f}, Case{1.25f, 0.25f}, Case{2.0f, 0.5f}, Case{9.0f, 0.5f}})
    {
        SCOPED_TRACE(c.time);
        Imported in = importAll(fixture("curves.abc"), c.time);
        auto const& result = in.results["/hair"];
        ASSERT_TRUE(result.imported);
        EXPECT_TRUE(result.hasNormals);
        ZK::GeoObject const& hair = *in.objects["/hair"];
        auto const P = get<V3f>(hair, "P");
        ASSERT_EQ(P.size(), 12u);
        // Points run curve by curve, with 4, 3 and 5 to a curve. P[3] is point 3 of curve 0, and
        // P[11] is point 4 of curve 2, at x = 2 + 4 * slope.
        expectNear(P[3], V3f(3 * c.slope, 3, 0));
        expectNear(P[11], V3f(2 + 4 * c.slope, 4, 0));
        EXPECT_THAT(get<int>(hair, "numVertices"), ::testing::ElementsAre(4, 3, 5));
        // The index of each curve's first point, summed from the counts: 0, then 4, then 4 + 3 =
        // 7. The attribute is hidden, so the export leaves it out and the import makes it anew.
        EXPECT_THAT(get<int>(hair, "rootID"), ::testing::ElementsAre(0, 4, 7));
        EXPECT_TRUE(hair.getAttribute("rootID")->isHidden());
        EXPECT_THAT(get<float>(hair, "id"), ::testing::ElementsAre(0, 1, 2));
        // Position along the curve by point number, j / (n - 1): four points give 0, 1/3, 2/3, 1
        // and three give 0, 0.5, 1. It does not depend on the distances between points.
        auto const strandu = get<float>(hair, "strandu");
        EXPECT_THAT(std::vector<float>(strandu.begin(), strandu.begin() + 7),
                    ::testing::ElementsAre(0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 0.0f, 0.5f, 1.0f));
        // Neighbouring points differ by (slope, 1, 0), so a segment is sqrt(1 + slope * slope)
        // long. Curve 2 has five points and so four segments.
        float const segment = std::sqrt(1.0f + c.slope * c.slope);
        EXPECT_NEAR(get<float>(hair, "length")[2], 4 * segment, 1e-5f);
        // On curves "Pundef" holds one root point per curve and not one value per point, as it
        // does on meshes. The roots have j = 0, so the slope does not move them.
        EXPECT_THAT(get<V3f>(hair, "Pundef"), ::testing::ElementsAre(V3f(0, 0, 0), V3f(1, 0, 0), V3f(2, 0, 0)));
        EXPECT_THAT(get<V3f>(hair, "N"), ::testing::Each(V3f(0, 0, 1)));
        EXPECT_THAT(get<float>(hair, "s"), ::testing::ElementsAre(0.0f, 0.5f, 1.0f));
        EXPECT_THAT(get<float>(hair, "t"), ::testing::Each(0.5f));
        EXPECT_FLOAT_EQ(get<float>(hair, "width")[3], 0.3125f);
        EXPECT_EQ(get<float>(hair, "motion_rotation").size(), 27u);
        EXPECT_EQ(hair.getAttribute("strand_id")->detailType(), AT::Uniform);
        EXPECT_THAT(get<int>(hair, "strand_id"), ::testing::ElementsAre(7, 8, 9));
        EXPECT_EQ(hair.getAttribute("stiffness")->detailType(), AT::Vertex);
        EXPECT_FLOAT_EQ(get<float>(hair, "stiffness")[3], 0.25f);
    }
}

TEST(AlembicCurvesImportTest, AcyclicSamplingAndConstantWidth)
{
    IO_SKIP_WITHOUT_FIXTURES();
    Imported in = importAll(fixture("curves_acyclic.abc"), 1.25f);
    ZK::GeoObject const& lines = *in.objects["/lines"];
    EXPECT_FALSE(in.results["/lines"].hasNormals);
    expectNear(get<V3f>(lines, "P")[4], V3f(2, 1, 0.5f));
    // A single width for all points is given to every point.
    EXPECT_THAT(get<float>(lines, "width"), ::testing::Each(0.125f));
    // The stored value is one for all, yet the attribute is per point, so code that reads "width"
    // meets one layout whatever the file held.
    EXPECT_EQ(lines.getAttribute("width")->detailType(), AT::Vertex);
    EXPECT_TRUE(in.results["/lines"].messages.empty());
    EXPECT_THAT(get<float>(lines, "s"), ::testing::ElementsAre(0, 0));
}

TEST(AlembicCurvesImportTest, GroomLayoutUnderAGroup)
{
    IO_SKIP_WITHOUT_FIXTURES();
    Imported in = importAll(fixture("groom_layout.abc"), 1.0f / 24);
    ZK::GeoObject const& strands = *in.objects["/groom_grp/strands"];
    V3f root;
    // The points are local to the strands; only the object's matrix, gathered from the group
    // above, places the root in the world.
    strands.xform().multVecMatrix(get<V3f>(strands, "P")[0], root);
    EXPECT_EQ(root, V3f(0, 10, 0));
    EXPECT_THAT(get<int>(strands, "groom_group_id"), ::testing::ElementsAre(3, 3));
    EXPECT_EQ(get<V3f>(strands, "groom_color").size(), 5u);
    EXPECT_FALSE(strands.hasAttribute("groom_root_uv"));
}

// ---------------------------------------------------------------- written here

namespace
{

// Two triangles over four points: faces (0 1 2) and (0 2 3); uvs per point,
// a face-varying float parameter, animated int and float properties and a
// parameter whose count fits nothing. Samples at 0 and 1 seconds.
std::string writeTwoTriangles()
{
    std::string const path = tempPath("tris.abc");
    Abc::OArchive archive(path);
    // Index of a sampling with samples at 0 s and 1 s. It is handed to the mesh and to each
    // property below, since a property without it would fall back to the archive's default
    // sampling.
    uint32_t const ts = archive.addTimeSampling(Abc::TimeSampling(1.0, 0.0));
    AbcG::OPolyMesh mesh(archive.getTop(), "tris", ts);
    std::vector<V3f> const P{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<int32_t> const indices{0, 1, 2, 0, 2, 3}, counts{3, 3};
    // u is 0, 0.25, 0.5 and 0.75 for points 0 to 3, so the u value of a corner tells which point
    // it was looked up from.
    std::vector<Imath::V2f> const uvs{{0, 0}, {0.25f, 0}, {0.5f, 0}, {0.75f, 0}};
    Abc::OCompoundProperty arb = mesh.getSchema().getArbGeomParams();
    Abc::OCompoundProperty user = mesh.getSchema().getUserProperties();
    AbcG::OFloatGeomParam fv(arb, "fv", false, AbcG::kFacevaryingScope, 1, ts);
    AbcG::OInt32GeomParam count(arb, "count", false, AbcG::kUniformScope, 1, ts);
    // Declared per face, but it will get seven values, which match neither 2 faces, 4 points, 6
    // corners nor a single value.
    AbcG::OFloatGeomParam seven(arb, "seven", false, AbcG::kUniformScope, 1, ts);
    Abc::OFloatProperty heat(user, "heat", ts);
    for (int s = 0; s < 2; ++s)
    {
        AbcG::OPolyMeshSchema::Sample sample(Abc::P3fArraySample(P), Abc::Int32ArraySample(indices),
                                             Abc::Int32ArraySample(counts),
                                             AbcG::OV2fGeomParam::Sample(Abc::V2fArraySample(uvs), AbcG::kVertexScope));
        mesh.getSchema().set(sample);
        std::vector<float> const fvValues{10, 11, 12, 20, 21, 22};
        fv.set(AbcG::OFloatGeomParam::Sample(Abc::FloatArraySample(fvValues), AbcG::kFacevaryingScope));
        // The int goes from 1 to 2, and "heat" below from 1 to 3. Points, uvs and "fv" are the
        // same in both samples.
        std::vector<int32_t> const c{1 + s, 1 + s};
        count.set(AbcG::OInt32GeomParam::Sample(Abc::Int32ArraySample(c), AbcG::kUniformScope));
        std::vector<float> const s7(7, 1.0f);
        seven.set(AbcG::OFloatGeomParam::Sample(Abc::FloatArraySample(s7), AbcG::kUniformScope));
        heat.set(1.0f + 2.0f * s);
    }
    archive.close();
    return path;
}

} // namespace

TEST(AlembicPropertyImportTest, FaceVaryingFollowsCornersAndValuesBlend)
{
    // Time 0.5 s is midway between the two samples, so the animated values have to blend.
    Imported in = importAll(writeTwoTriangles(), 0.5f);
    ASSERT_TRUE(in.results["/tris"].imported);
    ZK::GeoObject const& tris = *in.objects["/tris"];
    // The stored faces (0 1 2) and (0 2 3) are each reversed, giving 2 1 0 and 3 2 0. The order of
    // the faces does not change.
    EXPECT_THAT(get<int>(tris, "vertexId"), ::testing::ElementsAre(2, 1, 0, 3, 2, 0));
    // The face-varying parameter moves with its corners.
    auto fv = tris.getAttributeAs<float>("fv");
    ASSERT_TRUE(fv);
    EXPECT_EQ(fv->detailType(), AT::FaceVarying);
    EXPECT_THAT(fv->readable(0), ::testing::ElementsAre(12, 11, 10, 22, 21, 20));
    // Per-point uvs are looked up through the point of each corner.
    EXPECT_THAT(get<float>(tris, "u"), ::testing::ElementsAre(0.5f, 0.25f, 0.0f, 0.75f, 0.5f, 0.0f));
    // An int animated from 1 to 2 read half way is 1.5 truncated.
    auto count = tris.getAttributeAs<int>("count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->detailType(), AT::Face);
    // The stored values change over time, so the attribute is Dynamic and is read at its own
    // time() instead of at 0.
    EXPECT_EQ(count->temporalType(), AT::Dynamic);
    EXPECT_THAT(count->readable(count->time()), ::testing::ElementsAre(1, 1));
    auto heat = tris.getAttributeAs<float>("heat");
    ASSERT_TRUE(heat);
    EXPECT_EQ(heat->detailType(), AT::Constant);
    EXPECT_FLOAT_EQ(heat->readable(heat->time())[0], 2.0f);
    // Seven values fit no element, so no attribute is made; the mesh is imported without it.
    EXPECT_FALSE(tris.hasAttribute("seven"));
}

TEST(AlembicCurvesImportTest, OneVertexStrandSitsAtParameterZero)
{
    std::string const path = tempPath("single.abc");
    {
        Abc::OArchive archive(path);
        AbcG::OCurves curves(archive.getTop(), "c");
        std::vector<V3f> const P{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        std::vector<int32_t> const counts{1, 2};
        curves.getSchema().set(AbcG::OCurvesSchema::Sample(Abc::P3fArraySample(P), Abc::Int32ArraySample(counts)));
        archive.close();
    }
    Imported in = importAll(path, 0.0f);
    ZK::GeoObject const& c = *in.objects["/c"];
    // A strand of one point would divide by n - 1 = 0, so its parameter is set to 0. The second
    // strand runs from 0 to 1 as usual. The lengths follow the same rule: no segment gives 0.
    EXPECT_THAT(get<float>(c, "strandu"), ::testing::ElementsAre(0.0f, 0.0f, 1.0f));
    EXPECT_THAT(get<float>(c, "length"), ::testing::ElementsAre(0.0f, 1.0f));
    EXPECT_THAT(get<V3f>(c, "Pundef"), ::testing::ElementsAre(V3f(0, 0, 0), V3f(1, 0, 0)));
}

TEST(AlembicMeshImportTest, BrokenTopologyAndDamagedParametersAreReported)
{
    struct Case
    {
        char const* name;
        std::vector<int32_t> indices;
        std::vector<int32_t> counts;
        // For the "baduv" case index 9 goes beyond the two values; the other cases keep valid uv
        // indices, so that their topology alone is at fault.
        std::vector<uint32_t> uvIndices;  // indexed uvs over 2 values
        char const* message;
    };
    // "outside" names point 7 of three. "short" asks for four corners where three are stored.
    // "negative" adds up correctly, -3 + 6 = 3, so comparing the sum with the number of indices
    // would not catch it.
    for (Case const& c :
         {Case{"outside", {0, 1, 7}, {3}, {0, 1, 0}, "Failed to get topology information from object"},
          Case{"short", {0, 1, 2}, {4}, {0, 1, 0}, "Failed to get topology information from object"},
          Case{"negative", {0, 1, 2}, {-3, 6}, {0, 1, 0}, "Failed to get topology information from object"},
          Case{"baduv", {0, 1, 2}, {3}, {0, 1, 9}, nullptr}})
    {
        SCOPED_TRACE(c.name);
        std::string const path = tempPath(std::string(c.name) + ".abc");
        {
            Abc::OArchive archive(path);
            AbcG::OPolyMesh mesh(archive.getTop(), "m");
            std::vector<V3f> const P{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            std::vector<Imath::V2f> const uvVals{{0, 0}, {1, 1}};
            AbcG::OV2fGeomParam::Sample uvs(Abc::V2fArraySample(uvVals), Abc::UInt32ArraySample(c.uvIndices),
                                           AbcG::kFacevaryingScope);
            mesh.getSchema().set(AbcG::OPolyMeshSchema::Sample(Abc::P3fArraySample(P), Abc::Int32ArraySample(c.indices),
                                                               Abc::Int32ArraySample(c.counts), uvs));
            archive.close();
        }
        Imported in = importAll(path, 0.0f);
        auto const& result = in.results["/m"];
        // Bad uvs of the schema fail the whole import, just as bad topology does. An arbitrary
        // parameter with a bad index is only left out, as
        // NormalsUvsAndIndexedParametersOfEveryScope shows.
        EXPECT_FALSE(result.imported);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].type, ZK::AlembicIOError);
        // For broken topology the message is fixed and the object must stay empty. For the uvs
        // only the object's name is looked for in the text, and nothing is said about its
        // attributes.
        if (c.message)
        {
            EXPECT_EQ(result.messages[0].text, c.message);
            EXPECT_EQ(in.objects["/m"]->numAttributes(), 0u);
        }
        else
            EXPECT_THAT(result.messages[0].text, ::testing::HasSubstr("/m"));
    }
}

// ---------------------------------------------------------------- scopes

namespace
{

// Two curves of 3 and 2 points with widths, normals and uvs of the given
// values (their count decides what they are given for).
std::string writeCurvesWith(std::string const& name, std::vector<float> const& widths,
                            std::vector<V3f> const& normals, std::vector<Imath::V2f> const& uvs,
                            AbcG::GeometryScope scope)
{
    // Widths, normals and uvs share the one scope argument. There are 2 curves and 5 points, so
    // the counts that fit are 1, 2 and 5.
    std::string const path = tempPath(name + ".abc");
    Abc::OArchive archive(path);
    AbcG::OCurves curves(archive.getTop(), "c");
    std::vector<V3f> const P{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}};
    std::vector<int32_t> const counts{3, 2};
    AbcG::OCurvesSchema::Sample sample{Abc::P3fArraySample(P), Abc::Int32ArraySample(counts)};
    sample.setWidths(AbcG::OFloatGeomParam::Sample(Abc::FloatArraySample(widths), scope));
    sample.setNormals(AbcG::ON3fGeomParam::Sample(Abc::N3fArraySample(normals), scope));
    sample.setUVs(AbcG::OV2fGeomParam::Sample(Abc::V2fArraySample(uvs), scope));
    curves.getSchema().set(sample);
    archive.close();
    return path;
}

} // namespace

// Widths, normals and uvs per curve, per point or one for all are read into
// the attributes fibres carry; counts that fit nothing are named.
TEST(AlembicCurvesImportTest, ParametersOfEveryScope)
{
    V3f const up(0, 0, 1), side(1, 0, 0);
    struct Case
    {
        char const* name;
        AbcG::GeometryScope scope;
        std::vector<float> widths;
        std::vector<V3f> normals;
        std::vector<Imath::V2f> uvs;
        std::vector<float> width;  // expected per point; empty: no "width"
        std::vector<V3f> N;        // expected, of the detail below
        AT::DetailType normalDetail;
        std::vector<float> s;
        char const* notice;
    };
    // One width or one per curve is spread over the points, 0.5 three times and 0.25 twice. A
    // single normal is repeated for each curve, while five stay per point. Uvs become one per
    // curve, taken at its root: of five values those at points 0 and 3, so s is 0.1 and 0.4.
    for (Case const& c : {
             Case{"constant", AbcG::kConstantScope, {0.5f}, {up}, {{0.25f, 0.75f}},
                  {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {up, up}, AT::Uniform, {0.25f, 0.25f}, nullptr},
             Case{"uniform", AbcG::kUniformScope, {0.5f, 0.25f}, {up, side}, {{0.25f, 0}, {0.5f, 0}},
                  {0.5f, 0.5f, 0.5f, 0.25f, 0.25f}, {up, side}, AT::Uniform, {0.25f, 0.5f}, nullptr},
             Case{"vertex", AbcG::kVertexScope, {1, 2, 3, 4, 5}, {up, up, side, side, up},
                  {{0.1f, 0}, {0.2f, 0}, {0.3f, 0}, {0.4f, 0}, {0.5f, 0}}, {1, 2, 3, 4, 5},
                  {up, up, side, side, up}, AT::Vertex, {0.1f, 0.4f}, nullptr},
             Case{"misfit", AbcG::kVaryingScope, {1, 2, 3, 4}, {up, up, up, up}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
                  {}, {V3f(0), V3f(0)}, AT::Uniform, {0, 0},
                  "Not read from /c: N (4 normals fit no element), uv (4 values fit no element), width (4 widths "
                  "fit no element)"},
         })
    {
        SCOPED_TRACE(c.name);
        Imported in = importAll(writeCurvesWith(c.name, c.widths, c.normals, c.uvs, c.scope), 0.0f);
        auto const& result = in.results["/c"];
        ASSERT_TRUE(result.imported);
        ZK::GeoObject const& curves = *in.objects["/c"];
        EXPECT_EQ(get<float>(curves, "width"), c.width);
        EXPECT_EQ(get<V3f>(curves, "N"), c.N);
        // "Nundef" follows "N" in the misfit case too, where both hold zero vectors, one per
        // curve.
        EXPECT_EQ(get<V3f>(curves, "Nundef"), c.N);
        EXPECT_EQ(curves.getAttribute("N")->detailType(), c.normalDetail);
        // False for the misfit, although "N" exists there: the zero vectors fill the attribute and
        // are not normals that came from the file.
        EXPECT_EQ(result.hasNormals, c.notice == nullptr);
        EXPECT_EQ(get<float>(curves, "s"), c.s);
        if (c.notice)
        {
            // The three refused parameters are gathered in one notice, and the curves are still
            // imported.
            ASSERT_EQ(result.messages.size(), 1u);
            EXPECT_EQ(result.messages[0].type, ZK::AlembicIONotice);
            EXPECT_EQ(result.messages[0].text, c.notice);
        }
        else
            EXPECT_TRUE(result.messages.empty());
    }
}

// Mesh normals per corner or per face become point normals (the normalised
// sum around each point); uvs per face or one for all reach every corner;
// indexed parameters are read through their indices.
TEST(AlembicMeshImportTest, NormalsUvsAndIndexedParametersOfEveryScope)
{
    std::string const path = tempPath("scopes.abc");
    {
        Abc::OArchive archive(path);
        // Two triangles (0 1 2) and (0 2 3) folded along the edge 0-2.
        std::vector<V3f> const P{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
        std::vector<int32_t> const indices{0, 1, 2, 0, 2, 3}, counts{3, 3};
        V3f const a(0, 0, 1), b(0, 1, 0);
        // Corners 0 to 2 belong to the first face and have normal a, the other three have b.
        // Points 0 and 2 lie in both faces and get (a + b) normalised, (0, 1, 1) / sqrt(2); point
        // 1 gets a alone and point 3 gets b. The normals per face lead to the same sums.
        std::vector<V3f> const cornerNormals{a, a, a, b, b, b};
        std::vector<V3f> const faceNormals{a, b};
        std::vector<Imath::V2f> const faceUVs{{0.25f, 0.5f}, {0.75f, 0.5f}};
        std::vector<Imath::V2f> const oneUV{{0.5f, 0.125f}};
        // The vectors are held by reference and must outlive the loop, which they do as locals of
        // the enclosing block.
        struct Mesh
        {
            char const* name;
            std::vector<V3f> const& normals;
            AbcG::GeometryScope normalScope;
            std::vector<Imath::V2f> const& uvs;
            AbcG::GeometryScope uvScope;
        };
        for (Mesh const& m : {Mesh{"corners", cornerNormals, AbcG::kFacevaryingScope, faceUVs, AbcG::kUniformScope},
                              Mesh{"faces", faceNormals, AbcG::kUniformScope, oneUV, AbcG::kConstantScope}})
        {
            AbcG::OPolyMesh mesh(archive.getTop(), m.name);
            AbcG::OPolyMeshSchema::Sample sample(
                Abc::P3fArraySample(P), Abc::Int32ArraySample(indices), Abc::Int32ArraySample(counts),
                AbcG::OV2fGeomParam::Sample(Abc::V2fArraySample(m.uvs), m.uvScope),
                AbcG::ON3fGeomParam::Sample(Abc::N3fArraySample(m.normals), m.normalScope));
            // An indexed per-corner float and an indexed per-point colour.
            Abc::OCompoundProperty arb = mesh.getSchema().getArbGeomParams();
            // The fourth argument declares the parameter as indexed, so its samples carry values
            // and indices. Indices 0 0 0 1 1 1 over 10 and 20 give each face one value, which the
            // reversal of its corners leaves unchanged.
            AbcG::OFloatGeomParam fv(arb, "fv", true, AbcG::kFacevaryingScope, 1);
            std::vector<float> const fvVals{10, 20};
            std::vector<uint32_t> const fvIndices{0, 0, 0, 1, 1, 1};
            fv.set(AbcG::OFloatGeomParam::Sample(Abc::FloatArraySample(fvVals), Abc::UInt32ArraySample(fvIndices),
                                                 AbcG::kFacevaryingScope));
            // An index outside its values leaves out that parameter alone.
            AbcG::OFloatGeomParam damaged(arb, "damaged", true, AbcG::kVertexScope, 1);
            std::vector<uint32_t> const outside{0, 1, 0, 9};
            AbcG::OFloatGeomParam::Sample damagedSample(Abc::FloatArraySample(fvVals), Abc::UInt32ArraySample(outside),
                                                        AbcG::kVertexScope);
            damaged.set(damagedSample);
            AbcG::OC3fGeomParam tint(arb, "tint", true, AbcG::kVertexScope, 1);
            std::vector<Imath::C3f> const tintVals{{1, 0, 0}, {0, 1, 0}};
            // Expands to colour 1, 0, 0, 1 for points 0 to 3. The colours are read back as V3f
            // attributes.
            std::vector<uint32_t> const tintIndices{1, 0, 0, 1};
            tint.set(AbcG::OC3fGeomParam::Sample(Abc::C3fArraySample(tintVals), Abc::UInt32ArraySample(tintIndices),
                                                 AbcG::kVertexScope));
            mesh.getSchema().set(sample);
        }
        archive.close();
    }
    Imported in = importAll(path, 0.0f);
    V3f const bisector = V3f(0, 1, 1).normalized();
    for (char const* name : {"/corners", "/faces"})
    {
        SCOPED_TRACE(name);
        auto const& result = in.results[name];
        ASSERT_TRUE(result.imported);
        EXPECT_TRUE(result.hasNormals);
        // The bad index costs only its own parameter: the one notice names it, and the import
        // still succeeds with its other parameters.
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].text, "Not read from " + std::string(name) +
                                               ": damaged (index 9 of damaged lies outside its 2 values)");
        ZK::GeoObject const& mesh = *in.objects[name];
        EXPECT_FALSE(mesh.hasAttribute("damaged"));
        auto const N = get<V3f>(mesh, "N");
        ASSERT_EQ(N.size(), 4u);
        expectNear(N[0], bisector);
        expectNear(N[1], V3f(0, 0, 1));
        expectNear(N[2], bisector);
        expectNear(N[3], V3f(0, 1, 0));
        EXPECT_EQ(get<V3f>(mesh, "Nundef"), N);
        // Corners reversed per face, as "vertexId" is.
        EXPECT_THAT(get<float>(mesh, "fv"), ::testing::ElementsAre(10, 10, 10, 20, 20, 20));
        EXPECT_EQ(mesh.getAttribute("fv")->detailType(), AT::FaceVarying);
        EXPECT_THAT(get<V3f>(mesh, "tint"), ::testing::ElementsAre(V3f(0, 1, 0), V3f(1, 0, 0), V3f(1, 0, 0),
                                                                  V3f(0, 1, 0)));
        EXPECT_EQ(mesh.getAttribute("tint")->detailType(), AT::Vertex);
    }
    // One uv per face reaches its three corners, 0.25 for the first and 0.75 for the second. The
    // other mesh has a single uv for all, so each v is 0.125.
    EXPECT_THAT(get<float>(*in.objects["/corners"], "u"), ::testing::ElementsAre(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f));
    EXPECT_THAT(get<float>(*in.objects["/faces"], "v"), ::testing::Each(0.125f));
}

// A triangle has as many points as face-vertices: a parameter declared per
// face-vertex stays per face-vertex, its values on the corners they were
// written for (read per point, point 1 would get the value of corner 1,
// which belongs to point 2).
TEST(AlembicMeshImportTest, ValuesAsManyAsPointsAndCornersFollowTheirDeclaredScope)
{
    std::string const path = tempPath("one_triangle.abc");
    {
        Abc::OArchive archive(path);
        AbcG::OPolyMesh mesh(archive.getTop(), "tri");
        std::vector<V3f> const P{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // The corners start at point 1, so corner number and point number differ: 10 belongs to
        // point 1, 20 to point 2 and 30 to point 0. With indices 0 1 2 a mix-up of the two could
        // not be told from the values.
        std::vector<int32_t> const indices{1, 2, 0}, counts{3};
        std::vector<Imath::V2f> const uvs{{0.1f, 0}, {0.2f, 0}, {0.3f, 0}};
        Abc::OCompoundProperty arb = mesh.getSchema().getArbGeomParams();
        AbcG::OFloatGeomParam corner(arb, "corner", false, AbcG::kFacevaryingScope, 1);
        std::vector<float> const values{10, 20, 30};
        corner.set(AbcG::OFloatGeomParam::Sample(Abc::FloatArraySample(values), AbcG::kFacevaryingScope));
        mesh.getSchema().set(AbcG::OPolyMeshSchema::Sample(
            Abc::P3fArraySample(P), Abc::Int32ArraySample(indices), Abc::Int32ArraySample(counts),
            AbcG::OV2fGeomParam::Sample(Abc::V2fArraySample(uvs), AbcG::kFacevaryingScope)));
        archive.close();
    }
    Imported in = importAll(path, 0.0f);
    ZK::GeoObject const& tri = *in.objects["/tri"];
    // Corners reversed: the object's corners are points 0, 2, 1.
    EXPECT_THAT(get<int>(tri, "vertexId"), ::testing::ElementsAre(0, 2, 1));
    EXPECT_EQ(tri.getAttribute("corner")->detailType(), AT::FaceVarying);
    // The corners now name points 0, 2, 1, and the values 30, 20, 10 are those written for just
    // these points. The uvs have to move the same way.
    EXPECT_THAT(get<float>(tri, "corner"), ::testing::ElementsAre(30, 20, 10));
    EXPECT_THAT(get<float>(tri, "u"), ::testing::ElementsAre(0.3f, 0.2f, 0.1f));
}

// ---------------------------------------------------------------- inherits

// A transform that stops inheriting its parent's at its second sample: each
// sample composes as it says, and between the two the world matrices blend.
TEST(AlembicXformImportTest, InheritsIsReadPerSample)
{
    std::string const path = tempPath("inherits.abc");
    {
        Abc::OArchive archive(path);
        uint32_t const ts = archive.addTimeSampling(Abc::TimeSampling(1.0, 0.0));
        AbcG::OXform parent(archive.getTop(), "parent", ts);
        AbcG::OXform child(parent, "child", ts);
        for (int s = 0; s < 2; ++s)
        {
            AbcG::XformSample p;
            p.addOp(AbcG::XformOp(AbcG::kTranslateOperation), Imath::V3d(4, 0, 0));
            parent.getSchema().set(p);
            AbcG::XformSample c;
            c.addOp(AbcG::XformOp(AbcG::kTranslateOperation), Imath::V3d(0, 1, 0));
            // The child adds its parent's x of 4 at sample 0 but not at sample 1. Its own
            // translation is y = 1 in both.
            c.setInheritsXforms(s == 0);
            child.getSchema().set(c);
        }
        archive.close();
    }
    // World x is 4 at the first sample and 0 at the second, and the blend of the two world
    // matrices gives 2 halfway. Reading the flag once for the whole animation would give the same
    // x at all three times.
    for (auto const& [time, x] : std::vector<std::pair<float, float>>{{0.0f, 4.0f}, {0.5f, 2.0f}, {1.0f, 0.0f}})
    {
        SCOPED_TRACE(time);
        Imported in = importAll(path, time);
        Imath::M44f const world = in.objects["/parent/child"]->xform();
        expectNear(V3f(world[3][0], world[3][1], world[3][2]), V3f(x, 1, 0));
    }
}

// ---------------------------------------------------------------- instances

// An instance is imported as the object it stands for, under its own path;
// one whose target cannot be read is left out with a notice.
TEST(AlembicReaderTest, InstancesImportAsTheirTarget)
{
    std::string const path = tempPath("instances.abc");
    {
        Abc::OArchive archive(path);
        AbcG::OXform src(archive.getTop(), "src");
        AbcG::OCurves hair(src, "hair");
        std::vector<V3f> const P{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 2, 0}};
        std::vector<int32_t> const counts{2, 2};
        hair.getSchema().set(AbcG::OCurvesSchema::Sample(Abc::P3fArraySample(P), Abc::Int32ArraySample(counts)));
        AbcG::OXform dst(archive.getTop(), "dst");
        for (auto const& [name, source] : {std::make_pair("hair_instance", "/src/hair"),
                                           std::make_pair("lost", "/src/gone")})
        {
            Abc::MetaData md;
            // Alembic marks an instance by this metadata entry and keeps the path of its target in
            // ".instanceSource". Only a path is stored, so it can name an object that does not
            // exist, as /src/gone does.
            md.set("isInstance", "1");
            Abc::OObject instance(dst, name, md);
            Abc::OStringProperty(instance.getProperties(), ".instanceSource").set(source);
        }
        archive.close();
    }
    Imported in = importAll(path, 0.0f);
    auto const& result = in.results["/dst/hair_instance"];
    ASSERT_TRUE(result.imported);
    ZK::GeoObject const& hair = *in.objects["/dst/hair_instance"];
    // The name is the instance's own, while the points and counts come from /src/hair.
    EXPECT_EQ(hair.getName(), "hair_instance");
    EXPECT_THAT(get<int>(hair, "numVertices"), ::testing::ElementsAre(2, 2));
    EXPECT_EQ(get<V3f>(hair, "P"), get<V3f>(*in.objects["/src/hair"], "P"));

    // The importer of the test visits objects of kind 0 without importing
    // them: import the broken one directly.
    AlembicReader reader(path);
    std::vector<ZK::AlembicIOMessage> messages;
    reader.visit([&](AlembicReader::ObjectContext const& top) {
        top.visitChildren([&](AlembicReader::ObjectContext const& group) {
            group.visitChildren([&](AlembicReader::ObjectContext const& child) {
                // Skips the sibling that can be read. The return leaves only this callback, so the
                // walk goes on to the next child.
                if (child.name() != "lost")
                    return;
                // An instance whose target cannot be found has kind 0. Unlike the top object, it
                // gives a message when it is imported.
                EXPECT_EQ(child.type(), 0);
                auto object = std::make_shared<ZK::GeoObject>("lost", ZK::GeometryType::None);
                messages = child.import(0.0f, object, Imath::M44f()).messages;
            });
        });
    });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, ZK::AlembicIONotice);
    EXPECT_EQ(messages[0].text, "Left out the instance /dst/lost: its target /src/gone is missing or would contain "
                                "the instance itself");
}

// An object whose schema is none the reader knows (here a curve whose schema
// name is damaged) is not dropped without a word: the archive and the object
// are named. Plain groups, with no schema, say nothing.
TEST(AlembicReaderTest, ObjectsOfAnUnknownSchemaAreNamed)
{
    std::string const path = tempPath("unknown_schema.abc");
    {
        Abc::OArchive archive(path);
        Abc::MetaData damaged;
        // The object is marked with a schema name that belongs to no known kind. The group above
        // it gets no metadata at all and stands for the silent case.
        damaged.set("schema", "AbcGeom_Cxrve_v2");
        Abc::OObject group(archive.getTop(), "group");
        Abc::OObject curve(group, "hair", damaged);
        archive.close();
    }
    // This message goes to standard output and is not part of an import result: the importer
    // passes over kind 0 without importing it, so a result would not be seen.
    testing::internal::CaptureStdout();
    Imported const in = importAll(path, 0.0f);
    std::string const said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Alembic archive " + path + ": /group/hair is not read: its schema \"AbcGeom_Cxrve_v2\" is "
                        "none of those of meshes, curves, points and transforms"),
              std::string::npos)
        << said;
    // The search text ends right after "/group", so the line about /group/hair does not match it.
    EXPECT_EQ(said.find("/group is not read"), std::string::npos) << said;
}

// An archive of the HDF5 back end is named as such.
TEST(AlembicReaderTest, HdfArchiveIsNamed)
{
    std::string const path = tempPath("hdf5.abc");
    {
        // An HDF5 file with only this group is enough to be recognised; it holds no Alembic
        // objects. The inner block closes the file before the reader opens it.
        H5::H5File file(path, H5F_ACC_TRUNC);
        file.createGroup("ABC");
    }
    AlembicReader reader(path);
    EXPECT_FALSE(reader.isValidAlembicArchive());
    EXPECT_THAT(reader.errorMessage(), ::testing::HasSubstr("hdf5.abc uses the HDF5 back end; only Ogawa archives are read"));
}

namespace
{

// Reads eight bytes at an offset that need not be aligned, hence memcpy instead of a cast. Ogawa
// stores its numbers in little-endian order, which matches the host's order on the usual
// platforms. The caller keeps at + 8 within the buffer.
std::uint64_t wordIn(std::vector<char> const& bytes, std::uint64_t at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    return word;
}

void putWord(std::vector<char>& bytes, std::uint64_t at, std::uint64_t word)
{
    std::memcpy(bytes.data() + at, &word, 8);
}

} // namespace

// An object whose data the archive does not hold (its group lost, emptied or
// given a count the file cannot hold) is named with its archive, not read as
// an object without properties or children.
TEST(AlembicReaderTest, ObjectsWhoseDataIsMissingAreNamed)
{
    std::string const written = tempPath("whole.abc");
    {
        Abc::OArchive archive(written);
        AbcG::OXform group(archive.getTop(), "grp");
        AbcG::OPolyMesh mesh(group, "tris");
        std::vector<V3f> const P{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        std::vector<int32_t> const indices{0, 1, 2}, counts{3};
        mesh.getSchema().set(AbcG::OPolyMeshSchema::Sample(Abc::P3fArraySample(P), Abc::Int32ArraySample(indices),
                                                           Abc::Int32ArraySample(counts)));
        archive.close();
    }
    std::ifstream in(written, std::ios::binary);
    std::vector<char> const whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Root group child 2 is the top object; an object group lists its
    // properties, then its children.
    std::uint64_t const top = wordIn(whole, 8 + wordIn(whole, 8) + 8 * 2);
    // The address of the entry for child 1: past the count and past child 0, the properties.
    // groupAt and meshAt are where a position is stored, while group and mesh are the positions
    // themselves, where each group's count lies.
    std::uint64_t const groupAt = top + 8 + 8;
    std::uint64_t const group = wordIn(whole, groupAt);
    std::uint64_t const meshAt = group + 8 + 8;
    std::uint64_t const mesh = wordIn(whole, meshAt);

    struct Case
    {
        char const* name;
        std::uint64_t at;
        std::uint64_t word;
        char const* object;
    };
    // Writing 0 at a group's position empties it, and 1 << 40 there claims far more children than
    // the file has bytes. The last case changes the entry in the parent, so the mesh's own data is
    // intact but no longer reached.
    for (Case const& c : {Case{"top_emptied", top, 0, "/"}, Case{"group_emptied", group, 0, "/grp"},
                          Case{"mesh_count_past_the_file", mesh, std::uint64_t(1) << 40, "/grp/tris"},
                          Case{"mesh_group_lost", meshAt, 0, "/grp/tris"}})
    {
        // Each case starts from the undamaged bytes, so the damages do not add up.
        std::vector<char> damaged = whole;
        putWord(damaged, c.at, c.word);
        std::string const path = tempPath(std::string(c.name) + ".abc");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before importAll opens it.
        std::ofstream(path, std::ios::binary).write(damaged.data(), std::streamsize(damaged.size()));
        testing::internal::CaptureStderr();
        // The damage lies below the archive's header, so the archive still opens as valid, which
        // importAll expects. The trouble shows only when the object is reached.
        Imported const read = importAll(path, 0.0f);
        std::string const said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Alembic archive " + path + ": " + c.object + " cannot be read: Invalid object data: the "
                            "archive holds neither the properties nor the children of " + c.object),
                  std::string::npos)
            << c.name << ": " << said;
        // Nothing is made of the object it cannot read.
        EXPECT_EQ(read.objects.count(c.object), 0u) << c.name;
    }
    // The archive undamaged reads whole, without a word.
    testing::internal::CaptureStderr();
    // The same file without damage, as a counter-check: it shows that the messages above come from
    // the changed words and not from the way the archive was written.
    Imported const read = importAll(written, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(read.objects.count("/grp/tris"), 1u);
    EXPECT_TRUE(read.results.at("/grp/tris").imported);
}
