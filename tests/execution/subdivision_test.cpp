/*
 * Tests mesh refinement on small meshes whose results can be worked out by hand, plus two larger
 * grids for threading and cancellation. Helpers build a mesh with the attributes refinement reads;
 * each test then adjusts it, passes it to subdivideMesh or buildMesh with explicit limits, and
 * reads the resulting attributes back. An input that is not refined comes back as the same
 * pointer, so many checks compare pointers, not contents. Tests that touch the environment or the
 * output streams change state of the whole process and restore it before they end.
 */
#include "execution/zkQuorSubdivision.h"
#include <boost/uuid/uuid.hpp>

#include "foundation/zkMurmurHash.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "execution/test_attributes.h"
#include "cancelled_evaluation.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace ZK;
using namespace ZK::AttributeTypes;
using TestAttributes::put;
using TestAttributes::values;
using Limits = zkQuorSubdivision::Limits;

namespace
{

// A mesh with everything subdivision reads: positions doubling as rest
// positions, normals along z, and per-corner "u", "v" taken from x and y.
std::shared_ptr<GeoObject> makeMesh(std::string const& name, std::vector<Imath::V3f> const& points,
                                    std::vector<int> const& counts, std::vector<int> const& ids)
{
    auto mesh = std::make_shared<GeoObject>(name, GeometryType::Mesh);
    put(*mesh, "P", Vertex, points);
    put(*mesh, "Pundef", Vertex, points);
    put(*mesh, "N", Vertex, std::vector<Imath::V3f>(points.size(), Imath::V3f(0, 0, 1)));
    put(*mesh, "Nundef", Vertex, std::vector<Imath::V3f>(points.size(), Imath::V3f(0, 0, 1)));
    put(*mesh, "numFaceVertices", Face, counts);
    put(*mesh, "vertexId", FaceVarying, ids);
    // Built per corner by looking up the point behind each id, so ids must already be valid
    // indices here. Tests that need bad ids overwrite "vertexId" afterwards. In the unit quad,
    // corner 2 uses point (1, 1, 0) and gets u = 1, v = 1.
    std::vector<float> u, v;
    for (int id : ids)
    {
        u.push_back(points[id].x);
        v.push_back(points[id].y);
    }
    put(*mesh, "u", FaceVarying, u);
    put(*mesh, "v", FaceVarying, v);
    return mesh;
}

std::shared_ptr<GeoObject> makeQuad()
{
    return makeMesh("quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4}, {0, 1, 2, 3});
}

std::shared_ptr<GeoObject> makeTriangle()
{
    return makeMesh("triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3}, {0, 1, 2});
}

// A closed mesh centred on the origin: 8 points, 6 quads, 24 corners. Its symmetry is what lets
// the interpolation test expect the refined positions to sum to zero.
std::shared_ptr<GeoObject> makeCube()
{
    return makeMesh("cube",
                    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                    {4, 4, 4, 4, 4, 4},
                    {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7});
}

// A grid of columns x rows unit quads in the plane z = 0.
std::shared_ptr<GeoObject> makeGrid(int columns, int rows)
{
    // Points are stored row by row with columns + 1 per row, so the point at (x, y) has index y *
    // (columns + 1) + x. Faces follow the same order with columns per row.
    std::vector<Imath::V3f> points;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            points.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
    std::vector<int> counts, ids;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            // a is the lower left point and the corners run counter-clockwise. With 2 columns, the
            // quad at x = 1, y = 1 has a = 4 and corners 4, 5, 8, 7.
            int const a = y * (columns + 1) + x;
            counts.push_back(4);
            ids.insert(ids.end(), {a, a + 1, a + columns + 2, a + columns + 1});
        }
    return makeMesh("grid", points, counts, ids);
}

// Stores the wanted level on the mesh itself. The limits passed to subdivideMesh can still lower
// it.
void requestLevel(GeoObject& mesh, int level)
{
    put(mesh, "quorSubdivisionIterations", Constant, std::vector<int>{level});
}

// Members are indices into the input mesh's elements. A mesh needs at least one such set before
// refinement writes "faceIndex".
void addSet(GeoObject& mesh, std::string const& name, int flags, std::vector<int> const& members)
{
    put(mesh, name, Set, members)->setFlags(flags);
}

// Averages the corner positions of one face. The caller supplies where the face's corners begin,
// because the counts of earlier faces are not summed here; for refined meshes, where all faces are
// quads, that is 4 * face.
Imath::V3f faceCentre(GeoObject const& mesh, std::size_t face, std::size_t firstCorner)
{
    auto const& P = values<Imath::V3f>(mesh, "P");
    auto const& ids = values<int>(mesh, "vertexId");
    int const count = values<int>(mesh, "numFaceVertices")[face];
    Imath::V3f sum(0, 0, 0);
    for (int c = 0; c < count; ++c)
        sum += P[ids[firstCorner + c]];
    return sum / static_cast<float>(count);
}

// Remembers an environment variable and puts it back on scope exit, including the state of not
// being set, so a failing test cannot leak its values into later ones. Only the name's pointer is
// kept, so the name must outlive the guard; string literals do.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(char const* name) : m_name(name)
    {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // once setenv changes the variable.
        if (char const* value = std::getenv(name))
            m_saved = value;
    }
    ~EnvironmentGuard()
    {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }
    void set(char const* value)
    {
        if (value)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_saved;
};

// Two refinements of one mesh with element sets agree on every attribute
// refinement writes.
void expectSameRefinement(GeoObject const& actual, GeoObject const& expected)
{
    // Compares for exact equality, floats included: the tests using this demand identical results
    // whatever the thread count or cancellation state, so a tolerance would hide a difference.
    for (char const* name : {"faceIndex", "vertexId", "numFaceVertices"})
        EXPECT_EQ(values<int>(actual, name), values<int>(expected, name)) << name;
    for (char const* name : {"P", "N"})
        EXPECT_EQ(values<Imath::V3f>(actual, name), values<Imath::V3f>(expected, name)) << name;
    for (char const* name : {"u", "v"})
        EXPECT_EQ(values<float>(actual, name), values<float>(expected, name)) << name;
}

// The first value is the highest level, the second whether clamping is logged. This is only a
// ceiling: a mesh without a requested level is still refined twice, which is why later tests
// expect 16 faces and 25 vertices from one quad.
Limits const kUpToFive{5, false};

} // namespace

// Expected sizes follow from splitting. The first level turns an n-sided face into n quads, and
// each further level multiplies the faces by four. New vertices are the old vertices plus one per
// edge and one per face: the quad gives 4 + 4 + 1 = 9, then 9 + 12 + 4 = 25; the triangle gives 3
// + 3 + 1 = 7, then 7 + 9 + 3 = 19.
struct CountCase
{
    char const* mesh;
    std::function<std::shared_ptr<GeoObject>()> make;
    int level;
    std::size_t faces, corners, vertices;
};

TEST(Subdivision, RefinedCountsOfKnownMeshes)
{
    CountCase const cases[] = {
        {"quad", makeQuad, 1, 4, 16, 9},         {"quad", makeQuad, 2, 16, 64, 25},
        {"quad", makeQuad, 3, 64, 256, 81},      {"triangle", makeTriangle, 1, 3, 12, 7},
        {"triangle", makeTriangle, 2, 12, 48, 19}, {"cube", makeCube, 1, 24, 96, 26},
        {"cube", makeCube, 2, 96, 384, 98},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.mesh) + " level " + std::to_string(c.level));
        auto mesh = c.make();
        requestLevel(*mesh, c.level);
        auto result = zkQuorSubdivision::subdivideMesh(mesh, kUpToFive);
        ASSERT_TRUE(result);
        ASSERT_NE(result, mesh);
        EXPECT_EQ(result->getName(), c.mesh);
        EXPECT_EQ(result->getGeometryType(), GeometryType::Mesh);

        auto const& counts = values<int>(*result, "numFaceVertices");
        EXPECT_EQ(counts.size(), c.faces);
        for (int n : counts)
            EXPECT_EQ(n, 4);
        auto const& ids = values<int>(*result, "vertexId");
        EXPECT_EQ(ids.size(), c.corners);
        // The number of distinct ids together with the smallest and largest shows that the ids run
        // from 0 to vertices - 1 without gaps, so no refined point is left unused.
        std::set<int> used(ids.begin(), ids.end());
        EXPECT_EQ(used.size(), c.vertices);
        EXPECT_EQ(*used.begin(), 0);
        EXPECT_EQ(*used.rbegin(), static_cast<int>(c.vertices) - 1);

        struct Expected
        {
            char const* name;
            DetailType detail;
            std::size_t count;
        };
        Expected const expected[] = {{"numFaceVertices", Face, c.faces}, {"vertexId", FaceVarying, c.corners},
                                     {"P", Vertex, c.vertices},          {"Pundef", Vertex, c.vertices},
                                     {"N", Vertex, c.vertices},          {"Nundef", Vertex, c.vertices},
                                     {"u", FaceVarying, c.corners},      {"v", FaceVarying, c.corners}};
        // Matching the total number of attributes as well as each entry shows that nothing extra
        // was written. "faceIndex" is absent because these meshes have no element sets.
        EXPECT_EQ(result->numAttributes(), std::size(expected));
        for (auto const& e : expected)
        {
            auto attribute = result->getAttribute(e.name);
            ASSERT_TRUE(attribute) << e.name;
            EXPECT_EQ(attribute->detailType(), e.detail) << e.name;
            EXPECT_EQ(attribute->temporalType(), Static) << e.name;
            EXPECT_EQ(attribute->numElements(), e.count) << e.name;
        }
        EXPECT_FALSE(result->hasAttribute("faceIndex"));
    }
}

TEST(Subdivision, LevelDefaultsToTwoAndNonPositiveLevelsKeepTheInput)
{
    // With no level on the mesh and default limits, the quad is refined twice: 4 * 4 = 16 faces.
    auto quad = makeQuad();
    auto result = zkQuorSubdivision::subdivideMesh(quad, Limits{});
    EXPECT_EQ(values<int>(*result, "numFaceVertices").size(), 16u);

    struct Case
    {
        int request, limit;
    };
    // A level of zero or less, whether it comes from the mesh or from the limit, means no
    // refinement, and the input pointer itself is returned.
    for (Case c : {Case{0, 2}, Case{-1, 2}, Case{2, 0}, Case{2, -3}})
    {
        SCOPED_TRACE(std::to_string(c.request) + " under " + std::to_string(c.limit));
        auto mesh = makeQuad();
        requestLevel(*mesh, c.request);
        EXPECT_EQ(zkQuorSubdivision::subdivideMesh(mesh, Limits{c.limit, true}), mesh);
    }
}

TEST(Subdivision, ClampingIsLoggedOnlyWhenAsked)
{
    auto mesh = makeQuad();
    // The request of 4 exceeds the limit of 2 used below, so both calls must stop at 16 faces
    // instead of 256. Only the log output may differ between them.
    requestLevel(*mesh, 4);

    ::testing::internal::CaptureStdout();
    auto quiet = zkQuorSubdivision::subdivideMesh(mesh, Limits{2, false});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(values<int>(*quiet, "numFaceVertices").size(), 16u);

    ::testing::internal::CaptureStdout();
    auto loud = zkQuorSubdivision::subdivideMesh(mesh, Limits{2, true});
    std::string const out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Quor"), std::string::npos);
    EXPECT_NE(out.find("Clamping quad subdivision level to 2.\n"), std::string::npos) << out;
    EXPECT_EQ(values<int>(*loud, "numFaceVertices").size(), 16u);

    // A request equal to the limit is not clamped, so even with logging on nothing is printed.
    requestLevel(*mesh, 2);
    ::testing::internal::CaptureStdout();
    zkQuorSubdivision::subdivideMesh(mesh, Limits{2, true});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Subdivision, LimitsFromEnvironment)
{
    // Both guards must exist before the loop changes anything, as they save the values found at
    // construction.
    EnvironmentGuard maxLevel("QUOR_MAX_SUBDIVISIONS");
    EnvironmentGuard warn("QUOR_WARN_HIGH_SUBDIVISIONS");
    struct Case
    {
        char const* maxText;
        char const* warnText;
        int level;
        bool warns;
    };
    // Unset variables give level 2 without a warning. Levels above 5 are cut to 5, even when the
    // number is too large for an int. Parsing stops at the first character that is not part of a
    // number, so "4x" gives 4 and "abc" gives 0. A negative level is kept, which later means no
    // refinement. The warning needs a nonzero number: "10" turns it on, "yes" does not.
    Case const cases[] = {
        {nullptr, nullptr, 2, false}, {"7", nullptr, 5, false}, {"3", "1", 3, true},  {"4x", "10", 4, true},
        {"abc", "0", 0, false},       {"", "", 0, false},       {"-1", "yes", -1, false},
        {"99999999999999999999", nullptr, 5, false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.maxText ? c.maxText : "(unset)") + " / " + (c.warnText ? c.warnText : "(unset)"));
        maxLevel.set(c.maxText);
        warn.set(c.warnText);
        Limits const limits = Limits::fromEnvironment();
        EXPECT_EQ(limits.maxLevel, c.level);
        EXPECT_EQ(limits.warnWhenClamped, c.warns);
    }
}

TEST(Subdivision, AllowedAndRequested)
{
    struct Case
    {
        int setting, mode;
        bool allowed;
    };
    // A setting of 0 allows both modes; otherwise the setting has to equal the mode.
    for (Case c : {Case{2, 2, true}, Case{2, 1, false}, Case{0, 1, true}, Case{0, 2, true}, Case{1, 1, true},
                   Case{1, 2, false}})
        EXPECT_EQ(zkQuorSubdivision::isAllowed(c.setting, c.mode), c.allowed) << c.setting << " " << c.mode;

    // Only the first element of an integer "subd" counts, so {1, 0} asks for subdivision. A
    // missing or empty attribute, or one holding floats, does not.
    auto mesh = makeQuad();
    EXPECT_FALSE(zkQuorSubdivision::isRequested(*mesh));
    put(*mesh, "subd", Constant, std::vector<int>{0});
    EXPECT_FALSE(zkQuorSubdivision::isRequested(*mesh));
    put(*mesh, "subd", Constant, std::vector<int>{1, 0});
    EXPECT_TRUE(zkQuorSubdivision::isRequested(*mesh));
    put(*mesh, "subd", Constant, std::vector<int>{});
    EXPECT_FALSE(zkQuorSubdivision::isRequested(*mesh));
    put(*mesh, "subd", Constant, std::vector<float>{1.0f});
    EXPECT_FALSE(zkQuorSubdivision::isRequested(*mesh));
}

TEST(Subdivision, InterpolatesVertexAndFaceVaryingData)
{
    // Purely linear splitting would leave the cube's corners at distance 1 on each axis. The
    // strict bound therefore shows that positions are smoothed, and the zero sum that the
    // smoothing treats all sides alike.
    auto cube = zkQuorSubdivision::subdivideMesh(makeCube(), kUpToFive);
    Imath::V3f sum(0, 0, 0);
    for (auto const& p : values<Imath::V3f>(*cube, "P"))
    {
        EXPECT_LT(std::abs(p.x), 1.0f);
        EXPECT_LT(std::abs(p.y), 1.0f);
        EXPECT_LT(std::abs(p.z), 1.0f);
        sum += p;
    }
    EXPECT_NEAR(sum.length(), 0.0f, 1e-4f);
    // Both poses started out equal, so they stay equal only if they are refined with the same
    // weights.
    EXPECT_EQ(values<Imath::V3f>(*cube, "Pundef"), values<Imath::V3f>(*cube, "P"));

    // Normals blend like positions: a constant normal stays exactly as it is.
    auto quad = zkQuorSubdivision::subdivideMesh(makeQuad(), kUpToFive);
    for (auto const& n : values<Imath::V3f>(*quad, "N"))
        EXPECT_NEAR((n - Imath::V3f(0, 0, 1)).length(), 0.0f, 1e-6f);

    // Texture coordinates are bilinear inside each face: at level 2 a unit
    // quad's corners land on the quarter grid, and each refined face spans one cell.
    auto const& u = values<float>(*quad, "u");
    auto const& v = values<float>(*quad, "v");
    ASSERT_EQ(u.size(), 64u);
    std::set<float> us;
    for (std::size_t corner = 0; corner < u.size(); ++corner)
    {
        // Scaling by 4 turns quarter steps into whole numbers: u = 0.75 becomes 3, and any
        // smoothing of the coordinates would show up as a distance from the nearest integer.
        float const cu = u[corner] * 4.0f, cv = v[corner] * 4.0f;
        EXPECT_NEAR(cu, std::round(cu), 1e-5f);
        EXPECT_NEAR(cv, std::round(cv), 1e-5f);
        us.insert(std::round(cu));
    }
    EXPECT_EQ(us, (std::set<float>{0, 1, 2, 3, 4}));
    for (std::size_t face = 0; face < 16; ++face)
    {
        // Starting from the opposite ends of the range works because the quad's coordinates lie
        // between 0 and 1.
        float lo = 1, hi = 0;
        for (std::size_t c = 0; c < 4; ++c)
        {
            lo = std::min(lo, u[4 * face + c]);
            hi = std::max(hi, u[4 * face + c]);
        }
        EXPECT_NEAR(hi - lo, 0.25f, 1e-5f);
    }
}

TEST(Subdivision, ElementSetsAndFaceIndex)
{
    // Two unit quads side by side that share the edge from point 1 to point 4; face 0 lies left of
    // x = 1 and face 1 right of it.
    auto mesh = makeMesh("pair", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {4, 4},
                         {0, 1, 4, 3, 1, 2, 5, 4});
    addSet(*mesh, "rightFace", 2, {1});
    addSet(*mesh, "corners", 1, {0, 2, 5});
    put(*mesh, "plainInts", Face, std::vector<int>{7, 8});

    auto result = zkQuorSubdivision::subdivideMesh(mesh, kUpToFive);
    struct Expected
    {
        char const* name;
        std::vector<int> members;
    };
    // Sets come through with their members unchanged: they still name elements of the input mesh,
    // not refined ones. "faceIndex" is what links a refined face to its original. Both sets end up
    // with flags 2, although "corners" went in with 1.
    for (auto const& e : {Expected{"rightFace", {1}}, Expected{"corners", {0, 2, 5}}})
    {
        auto set = result->getAttributeAs<int>(e.name);
        ASSERT_TRUE(set) << e.name;
        EXPECT_EQ(set->flags(), 2) << e.name;
        EXPECT_EQ(set->detailType(), Set) << e.name;
        EXPECT_EQ(set->readable(0.0f), e.members) << e.name;
    }
    // An integer face attribute is not enough to be carried over; it has to be a set.
    EXPECT_FALSE(result->hasAttribute("plainInts"));

    auto const& faceIndex = values<int>(*result, "faceIndex");
    ASSERT_EQ(faceIndex.size(), 32u);
    EXPECT_EQ(result->getAttribute("faceIndex")->detailType(), Face);
    // The pair is symmetric about x = 1, so the shared edge stays there after smoothing and the
    // side on which a refined face's centre lies tells its original face.
    for (std::size_t f = 0; f < faceIndex.size(); ++f)
        EXPECT_EQ(faceIndex[f], faceCentre(*result, f, 4 * f).x < 1.0f ? 0 : 1) << f;

    // A single quad: every refined face comes from face 0.
    auto quad = makeQuad();
    addSet(*quad, "all", 2, {0});
    auto refinedQuad = zkQuorSubdivision::subdivideMesh(quad, kUpToFive);
    EXPECT_EQ(values<int>(*refinedQuad, "faceIndex"), std::vector<int>(16, 0));
}

TEST(Subdivision, FaceIndexIsExactOnLargeMeshesAndIndependentOfThreads)
{
    // 10,000 faces become 160,000 at level 2, enough work to be shared among threads. The set is
    // added only so that "faceIndex" is written; 9999 is the last valid face.
    int const columns = 100, rows = 100;
    auto grid = makeGrid(columns, rows);
    addSet(*grid, "some", 2, {5, 9999});

    std::shared_ptr<GeoObject> serial, parallel;
    // The arenas cap the concurrency at 1 and 8, so the same input is refined once serially and
    // once with up to eight threads.
    tbb::task_arena(1).execute([&] { serial = zkQuorSubdivision::subdivideMesh(grid, kUpToFive); });
    tbb::task_arena(8).execute([&] { parallel = zkQuorSubdivision::subdivideMesh(grid, kUpToFive); });

    auto const& faceIndex = values<int>(*parallel, "faceIndex");
    ASSERT_EQ(faceIndex.size(), 16u * columns * rows);
    for (std::size_t f = 0; f < faceIndex.size(); ++f)
    {
        // Cutting the centre down to whole numbers yields the original column and row. A centre at
        // (37.6, 4.1) belongs to face 4 * 100 + 37 = 437. ASSERT stops at the first mismatch
        // instead of printing up to 160,000 of them.
        Imath::V3f const c = faceCentre(*parallel, f, 4 * f);
        int const expected = static_cast<int>(c.y) * columns + static_cast<int>(c.x);
        ASSERT_EQ(faceIndex[f], expected) << "refined face " << f;
    }
    expectSameRefinement(*serial, *parallel);
}

TEST(Subdivision, CarriesQualifyingUserAttributesOnly)
{
    auto mesh = makeQuad();
    // The quad has four vertices, so four values qualify by size and the two in
    // "quorAttribute_short" do not. By type, float and V3f are carried while int and C3f are
    // dropped. By name, the case-sensitive prefix needs more after it than an underscore or a
    // blank.
    std::vector<float> const perVertex{0.0f, 1.0f, 2.0f, 3.0f};
    put(*mesh, "quorAttribute_weight", Vertex, perVertex);
    put(*mesh, "quorAttribute__double", Vertex, perVertex);
    put(*mesh, "quorAttributeX_y", Vertex, perVertex);
    put(*mesh, "quorAttribute_colour", Vertex, std::vector<Imath::V3f>(4, Imath::V3f(1, 2, 3)));
    put(*mesh, "quorAttribute", Vertex, perVertex);
    put(*mesh, "quorAttribute_", Vertex, perVertex);
    put(*mesh, "quorAttribute_ ", Vertex, perVertex);
    put(*mesh, "quorAttribute_ids", Vertex, std::vector<int>{0, 1, 2, 3});
    put(*mesh, "quorAttribute_short", Vertex, std::vector<float>{1.0f, 2.0f});
    put(*mesh, "quorAttribute_tint", Vertex, std::vector<Imath::C3f>(4, Imath::C3f(1, 1, 1)));
    put(*mesh, "quorattribute_lower", Vertex, perVertex);
    put(*mesh, "Cd", Vertex, std::vector<Imath::V3f>(4));
    addSet(*mesh, "quorAttribute_set", 2, {0});

    auto result = zkQuorSubdivision::subdivideMesh(mesh, kUpToFive);
    struct Case
    {
        char const* name;
        bool carried;
    };
    Case const cases[] = {{"quorAttribute_weight", true},  {"quorAttribute__double", true},
                          {"quorAttributeX_y", true},      {"quorAttribute_colour", true},
                          {"quorAttribute", false},        {"quorAttribute_", false},
                          {"quorAttribute_ ", false},      {"quorAttribute_ids", false},
                          {"quorAttribute_short", false},  {"quorAttribute_tint", false},
                          {"quorattribute_lower", false},  {"Cd", false}};
    for (auto const& c : cases)
        EXPECT_EQ(result->hasAttribute(c.name), c.carried) << c.name;

    auto weight = result->getAttributeAs<float>("quorAttribute_weight");
    ASSERT_TRUE(weight);
    EXPECT_EQ(weight->detailType(), Vertex);
    // 25 is the vertex count of a quad refined twice, so the values were interpolated to the new
    // vertices and not just copied.
    EXPECT_EQ(weight->readable(0.0f).size(), 25u);
    for (auto const& colour : values<Imath::V3f>(*result, "quorAttribute_colour"))
        EXPECT_NEAR((colour - Imath::V3f(1, 2, 3)).length(), 0.0f, 1e-5f);

    // An element set is carried as a set, never as a user attribute.
    auto set = result->getAttributeAs<int>("quorAttribute_set");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->detailType(), Set);
}

TEST(Subdivision, LeavesTheInputAloneAndCarriesNothingElse)
{
    auto mesh = makeCube();
    mesh->setXform(Imath::M44f().setTranslation(Imath::V3f(1, 2, 3)));
    mesh->setMetaDataString("owner", "host");
    put(*mesh, "subd", Constant, std::vector<int>{1});
    // The hash taken before and after stands in for comparing the attributes one by one, to show
    // that refinement only read the input.
    MurmurHash before;
    mesh->hash(before);

    auto result = zkQuorSubdivision::subdivideMesh(mesh, kUpToFive);
    MurmurHash after;
    mesh->hash(after);
    EXPECT_EQ(before, after);
    // The result is an object of its own, with a new id and without the transform or metadata.
    // Lacking "subd", it also does not ask to be subdivided a second time.
    EXPECT_NE(result->getUUID(), mesh->getUUID());
    EXPECT_FALSE(result->hasXform());
    EXPECT_FALSE(result->hasAttribute("subd"));
    EXPECT_EQ(result->getMetaDataString("owner", "none"), "none");
}

TEST(Subdivision, ReadsAttributesAtTheirOwnTime)
{
    auto mesh = makeQuad();
    // Gives "P" two samples, at times 0 and 1, that differ only in z. With the sample time at 1
    // the refined points must have z = 5, while the static "Pundef" is still read with its own z =
    // 0.
    auto P = mesh->addAttribute<Imath::V3f>("P", Vertex, 0, Dynamic);
    P->writable(0.0f) = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    P->writable(1.0f) = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    mesh->setSampleTime(1.0f);
    auto result = zkQuorSubdivision::subdivideMesh(mesh, kUpToFive);
    for (auto const& p : values<Imath::V3f>(*result, "P"))
        EXPECT_FLOAT_EQ(p.z, 5.0f);
    for (auto const& p : values<Imath::V3f>(*result, "Pundef"))
        EXPECT_FLOAT_EQ(p.z, 0.0f);
}

TEST(Subdivision, UnusableMeshesAreHandedBackWithAnError)
{
    struct Case
    {
        char const* what;
        std::function<void(GeoObject&)> spoil;
    };
    // Each entry breaks one thing on an otherwise valid quad. Id 4 is one past the last of the
    // four points, and a count of 5 exceeds the four corners. The counts {2, 2} do add up to four
    // corners, so that case fails on the face size alone.
    Case const cases[] = {
        {"no rest positions", [](GeoObject& m) { m.removeAttribute("Pundef"); }},
        {"no normals", [](GeoObject& m) { m.removeAttribute("N"); }},
        {"float positions", [](GeoObject& m) { put(m, "P", Vertex, std::vector<float>(4)); }},
        {"short normals", [](GeoObject& m) { put(m, "Nundef", Vertex, std::vector<Imath::V3f>(3)); }},
        {"no u", [](GeoObject& m) { m.removeAttribute("u"); }},
        {"short v", [](GeoObject& m) { put(m, "v", FaceVarying, std::vector<float>(3)); }},
        {"no vertexId", [](GeoObject& m) { m.removeAttribute("vertexId"); }},
        {"vertex out of range", [](GeoObject& m) { put(m, "vertexId", FaceVarying, std::vector<int>{0, 1, 2, 4}); }},
        {"negative vertex", [](GeoObject& m) { put(m, "vertexId", FaceVarying, std::vector<int>{0, 1, -2, 3}); }},
        {"counts longer than corners", [](GeoObject& m) { put(m, "numFaceVertices", Face, std::vector<int>{5}); }},
        {"two-corner faces",
         [](GeoObject& m) { put(m, "numFaceVertices", Face, std::vector<int>{2, 2}); }},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto mesh = makeQuad();
        c.spoil(*mesh);
        ::testing::internal::CaptureStderr();
        // The caller gets its own mesh back instead of null, so it can carry on with the unrefined
        // one; the message on stderr is the only sign of failure.
        EXPECT_EQ(zkQuorSubdivision::subdivideMesh(mesh, kUpToFive), mesh);
        std::string const err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Mesh \"quad\" cannot be subdivided"), std::string::npos) << err;
    }

    // A mesh without faces has nothing to refine.
    auto empty = makeMesh("empty", {}, {}, {});
    EXPECT_EQ(zkQuorSubdivision::subdivideMesh(empty, kUpToFive), empty);
    // There is no mesh to hand back for a null input, so the result is null too.
    EXPECT_FALSE(zkQuorSubdivision::subdivideMesh(nullptr, kUpToFive));
}

namespace
{

// A quad marked for subdivision whose rest pose lies one unit below its current pose.
std::shared_ptr<GeoObject> makeMarkedQuad(int subd)
{
    auto quad = makeQuad();
    put(*quad, "subd", Constant, std::vector<int>{subd});
    // Deliberately a copy and not a reference: lowering these points must leave "P" as it is. "P"
    // stays at z = 0 and "Pundef" gets z = -1, so a test can tell from z which pose was used.
    std::vector<Imath::V3f> rest = values<Imath::V3f>(*quad, "P");
    for (auto& p : rest)
        p.z -= 1.0f;
    put(*quad, "Pundef", Vertex, rest);
    return quad;
}

} // namespace

TEST(Subdivision, BuildMeshSubdividesOnlyWhenAllowedAndAsked)
{
    struct Case
    {
        char const* what;
        int subd, setting, mode;
        std::size_t vertices;
    };
    // 25 vertices mean refined, 4 mean left alone. Refinement needs both the setting to allow the
    // mode and "subd" to be exactly 1: a mark of 2 is refused even under setting 0, which allows
    // the mode.
    Case const cases[] = {
        {"base context", 1, 2, 2, 25},    {"display mode, render setting", 1, 2, 1, 4},
        {"every mode", 1, 0, 1, 25},      {"display setting in display mode", 1, 1, 1, 25},
        {"not marked", 0, 2, 2, 4},       {"marked with 2", 2, 0, 2, 4},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto quad = makeMarkedQuad(c.subd);
        auto function = zkQuorSubdivision::buildMesh(quad, c.setting, c.mode, false, Limits{});
        ASSERT_TRUE(function);
        EXPECT_EQ(function->numVertices(), c.vertices);
        // The function refers to the input mesh itself exactly when nothing was refined; otherwise
        // it holds the refined mesh.
        EXPECT_EQ(function->m_object == quad, c.vertices == 4);
        EXPECT_TRUE(function->m_transformsBuilt.load());
    }

    // Setting 0 permits subdivision, but a mesh with no "subd" attribute at all must still be used
    // as it is.
    auto unmarked = makeQuad();
    auto function = zkQuorSubdivision::buildMesh(unmarked, 0, 2, false, Limits{});
    ASSERT_TRUE(function);
    EXPECT_EQ(function->m_object, unmarked);
}

TEST(Subdivision, BuildMeshChoosesThePose)
{
    // The flag picks between "P" at z = 0 and "Pundef" at z = -1. Flat input stays flat under
    // refinement, so each point can be compared with a single value.
    for (bool current : {false, true})
    {
        SCOPED_TRACE(current ? "current pose" : "rest pose");
        auto function = zkQuorSubdivision::buildMesh(makeMarkedQuad(1), 2, 2, current, Limits{});
        ASSERT_TRUE(function);
        for (auto const& p : function->m_positions)
            EXPECT_FLOAT_EQ(p.z, current ? 0.0f : -1.0f);
    }

    // Without a rest pose the current one serves.
    auto quad = makeMarkedQuad(0);
    quad->removeAttribute("Pundef");
    quad->removeAttribute("Nundef");
    auto function = zkQuorSubdivision::buildMesh(quad, 2, 2, false, Limits{});
    ASSERT_TRUE(function);
    for (auto const& p : function->m_positions)
        EXPECT_FLOAT_EQ(p.z, 0.0f);
}

TEST(Subdivision, BuildMeshRefusesUnusableMeshes)
{
    EXPECT_FALSE(zkQuorSubdivision::buildMesh(nullptr, 2, 2, false, Limits{}));
    // Also marked with 0, so the failure comes from building the function and not from
    // subdividing. Unlike subdivideMesh, which hands the input back, buildMesh returns null here.
    auto broken = makeMarkedQuad(0);
    broken->removeAttribute("vertexId");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(zkQuorSubdivision::buildMesh(broken, 2, 2, false, Limits{}));
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

// A body mesh refined while a failing node elsewhere cancels the evaluation is
// kept for every later evaluation (imported meshes are cached by content), so
// each way of building it refines the whole mesh, as outside an evaluation.
TEST(Subdivision, RefinesWholeInACancelledEvaluation)
{
    // 900 faces, refined to 14,400. The set makes "faceIndex" available to the comparison, with
    // 899 being the last face, and "subd" is there for buildMesh, which refines only marked
    // meshes.
    auto grid = makeGrid(30, 30);
    put(*grid, "subd", Constant, std::vector<int>{1});
    addSet(*grid, "some", 2, {5, 899});

    struct Builder
    {
        char const* what;
        std::function<std::shared_ptr<GeoObject>()> build;
    };
    Builder const builders[] = {
        {"subdivideMesh", [&] { return zkQuorSubdivision::subdivideMesh(grid, kUpToFive); }},
        {"buildMesh",
         [&] {
             // Setting 0 allows the mode used here, so "subd" alone decides. The refined mesh is
             // taken out of the function to be compared like the other builder's result.
             auto function = zkQuorSubdivision::buildMesh(grid, 0, 2, false, kUpToFive);
             return function ? function->m_object : nullptr;
         }},
    };
    for (auto const& builder : builders)
    {
        SCOPED_TRACE(builder.what);
        // The reference is built first, outside the cancelled evaluation, by the same builder that
        // then runs inside it.
        std::shared_ptr<GeoObject> const expected = builder.build();
        std::shared_ptr<GeoObject> cancelled;
        ASSERT_TRUE(CancelledEvaluation::run([&] { cancelled = builder.build(); }));
        ASSERT_TRUE(expected && cancelled);
        // If refinement had been skipped, both results would be the input grid and comparing them
        // would prove nothing.
        ASSERT_NE(expected, grid);
        expectSameRefinement(*cancelled, *expected);
    }
}
