// The feather system on scenes whose answer is known: two crossing flat
// feathers end in layers by rank, a feather through a sphere ends outside it;
// degenerate feathers and collision meshes give sound results, and the result
// does not depend on the thread count.
#include "feathers/zkQuorFeatherSystem.h"

#include "feather_fixtures.h"
#include "feathers/zkQuorFeather.h"
#include "geometry/zkGeoTriMeshFn.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <iostream>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using namespace feathertest;

// Wraps a mesh for closest point queries with its own "P" and "N". The tree is asked for here,
// before the set is queried or handed to a system.
std::shared_ptr<ZK::GeoTriMeshFn> functionSet(std::shared_ptr<ZK::GeoObject> const& mesh)
{
    auto fn = std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N");
    fn->getKdTree();
    return fn;
}

// Segment a-b against triangle (p, q, r), ends excluded.
bool segmentCrossesTriangle(V3f const& a, V3f const& b, V3f const& p, V3f const& q, V3f const& r)
{
    // Solves a + t * d = p + u * e1 + v * e2 by cross and dot products (% is the Imath cross
    // product). A determinant near zero means the segment runs parallel to the triangle or the
    // triangle has no area, and both count as no crossing, so a segment lying in the plane is not
    // a hit.
    V3f const d = b - a;
    V3f const e1 = q - p, e2 = r - p;
    V3f const h = d % e2;
    float const det = e1.dot(h);
    if (std::fabs(det) < 1e-12f)
        return false;
    float const f = 1.0f / det;
    V3f const s = a - p;
    // u and v are the weights of q and r. A hit needs both to be at least 0 and their sum at most
    // 1, so points on the triangle's edges count.
    float const u = f * s.dot(h);
    if (u < 0.0f || u > 1.0f)
        return false;
    V3f const qv = s % e1;
    float const v = f * d.dot(qv);
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float const t = f * e2.dot(qv);
    // The margin leaves out hits at the segment's own ends, so a barb that merely touches the
    // surface with a vertex is not counted as crossing it.
    return t > 1e-6f && t < 1.0f - 1e-6f;
}

// How many segments of the fibres generated from `barbs` cross the surface
// spanned by the rows of `surface` (its feather mesh, split into triangles).
int crossings(std::shared_ptr<ZK::GeoObject> const& barbs, std::shared_ptr<ZK::GeoObject> const& surface)
{
    // The fibres are generated anew from the current "P" at each call, so the same function
    // measures the scene before and after resolving. The rachis strand is tested along with the
    // barbs.
    auto fibres = zkQuorFeather(barbs, 0.0f).generate(0.0f, false);
    std::vector<V3f> const P = valuesOf<V3f>(*fibres, "P");
    std::vector<int> const counts = valuesOf<int>(*fibres, "numVertices");
    std::vector<V3f> const S = valuesOf<V3f>(*surface, "P");
    int const k = int(S.size() / 3);
    int found = 0;
    std::size_t first = 0;
    // Strands lie packed in P, so `first` moves on by each strand's own vertex count.
    for (int n : counts)
    {
        for (int j = 1; j < n; ++j)
        {
            V3f const a = P[first + j - 1], b = P[first + j];
            // Two vanes lie between the three rows, and each has k - 1 cells split along the
            // diagonal c0-c2. The `||` counts a segment that meets this diagonal once for its
            // cell. A hit on an edge between two cells can count in both, so the tests ask only
            // whether the count is zero.
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i + 1 < k; ++i)
                {
                    V3f const c0 = S[r * k + i], c1 = S[(r + 1) * k + i], c2 = S[(r + 1) * k + i + 1],
                              c3 = S[r * k + i + 1];
                    if (segmentCrossesTriangle(a, b, c0, c1, c2) || segmentCrossesTriangle(a, b, c0, c2, c3))
                        ++found;
                }
        }
        first += std::size_t(n);
    }
    return found;
}

// Two flat feathers: A in the plane z = 0, B tilted through it (root below A,
// tip above), both 1 long and 0.5 wide.
struct CrossingScene
{
    std::shared_ptr<ZK::GeoObject> a;
    std::shared_ptr<ZK::GeoObject> b;
    CrossingScene()
    {
        // With k = 8 the rachis root is point 8, the index that the root checks in the tests read.
        int const k = 8;
        a = makeFeather("a", templateRows(k), templateRows(k));
        std::vector<V3f> tilted = templateRows(k);
        // The tilt depends on y alone: z goes from -0.2 at the root through 0 at y = 0.5 to 0.2 at
        // the tip, so the feathers cross halfway along.
        for (V3f& p : tilted)
            p = V3f(p.x, p.y, -0.2f + 0.4f * p.y);
        b = makeFeather("b", tilted, templateRows(k));
    }
};

TEST(FeatherSystem, HigherRankEndsInFront)
{
    CrossingScene scene;
    // Both directions are counted, because barbs of one feather can pierce the other's surface
    // while the reverse count is zero.
    int const before = crossings(scene.b, scene.a) + crossings(scene.a, scene.b);
    EXPECT_GT(before, 0) << "the scene starts crossed";

    // Resolving writes the moved points back into the objects that were added, which is why the
    // scene itself is read again afterwards.
    zkQuorFeatherSystem system;
    system.addFeather(scene.a, 1.0f);
    system.addFeather(scene.b, 0.0f);
    system.resolveIntersections(40, 0.05f, 0.6f, 1.0f, 2, 0.1f, 0.3f);

    int const after = crossings(scene.b, scene.a) + crossings(scene.a, scene.b);
    std::cout << "crossing barb segments: " << before << " before, " << after << " after resolving" << std::endl;
    EXPECT_EQ(0, after);

    // Both roots stay where they were.
    std::vector<V3f> const A = valuesOf<V3f>(*scene.a, "P");
    std::vector<V3f> const B = valuesOf<V3f>(*scene.b, "P");
    // The comparison is exact: the roots must keep their very values, not just stay close.
    EXPECT_EQ(V3f(0.0f), A[8]);
    EXPECT_EQ(V3f(0.0f, 0.0f, -0.2f), B[8]);
}

// Feathers placed by their transforms meet in the world, wherever their own
// spaces put their points: two feathers that cross in the world are layered
// even when their roots, each read in its own space, lie far apart.
TEST(FeatherSystem, FeathersPlacedByTransformsAreLayeredWhereTheyMeet)
{
    // The same crossing scene, but b's points are stored 100 units away in x and its transform
    // brings them back. Taken from raw points the feathers would never meet.
    CrossingScene scene;
    std::vector<V3f> shifted = valuesOf<V3f>(*scene.b, "P");
    for (V3f& p : shifted)
        p += V3f(100.0f, 0.0f, 0.0f);
    auto b = makeFeather("b", shifted, templateRows(8));
    Imath::M44f back;
    back.setTranslation(V3f(-100.0f, 0.0f, 0.0f));
    b->setXform(back);
    // `crossings` reads the rows of its surface straight from "P", so the shift is undone by hand
    // here. The lambda reads b again at each call and thus shows its current state. Floats near
    // 100 are about 7.6e-6 apart, so x comes back slightly rounded while y and z are untouched.
    auto world = [&] {
        std::vector<V3f> P = valuesOf<V3f>(*b, "P");
        for (V3f& p : P)
            p -= V3f(100.0f, 0.0f, 0.0f);
        return makeFeather("bw", P, templateRows(8));
    };
    int const before = crossings(world(), scene.a) + crossings(scene.a, world());
    EXPECT_GT(before, 0) << "the scene starts crossed";

    zkQuorFeatherSystem system;
    system.addFeather(scene.a, 1.0f);
    system.addFeather(b, 0.0f);
    system.resolveIntersections(40, 0.05f, 0.6f, 1.0f, 2, 0.1f, 0.3f);
    EXPECT_EQ(0, crossings(world(), scene.a) + crossings(scene.a, world()));
    // The expected x is 100, not 0: results must be written back in the feather's own space.
    EXPECT_EQ(V3f(100.0f, 0.0f, -0.2f), valuesOf<V3f>(*b, "P")[8]) << "the root stays, in its own space";
}

TEST(FeatherSystem, FeatherThroughASphereEndsOutside)
{
    // The sphere covers y from 0.4 to 0.8 around the rachis. With 12 points per row the spacing is
    // 1/11, so rachis points 5 to 8 (y = 0.45 to 0.73) start inside. The edge rows at x = +-0.25
    // lie beyond its radius of 0.2.
    auto sphere = functionSet(sphereMesh(V3f(0.0f, 0.6f, 0.0f), 0.2f));
    auto feather = makeFeather("f", templateRows(12), templateRows(12));
    // From an inside point the way to the closest surface point runs along the outward normal, so
    // the dot product is positive. For p = (0, 0.7, 0), C is about (0, 0.8, 0) and n about (0, 1,
    // 0), giving 0.1. A query that finds nothing counts as outside.
    auto inside = [&] {
        int count = 0;
        for (V3f const& p : valuesOf<V3f>(*feather, "P"))
        {
            V3f C, n, bary;
            int triangle = -1;
            if (sphere->closestPoint(p, C, n, bary, triangle, nullptr) && n.dot(C - p) > 0.0f)
                ++count;
        }
        return count;
    };
    int const before = inside();
    EXPECT_GT(before, 0);
    zkQuorFeatherSystem system;
    system.setCollisionObject(sphere);
    system.addFeather(feather, 0.0f);
    system.resolveIntersections(40, 0.1f, 0.3f, 1.0f, 1, 0.05f, 0.1f);
    int const after = inside();
    std::cout << "points inside the sphere: " << before << " before, " << after << " after resolving" << std::endl;
    EXPECT_EQ(0, after);
    EXPECT_EQ(V3f(0.0f), valuesOf<V3f>(*feather, "P")[12]) << "the root stays";
}

TEST(FeatherSystem, DegenerateInputsGiveSoundResults)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<V3f> withNaN = templateRows(4);
    // With k = 4, point 6 is in the rachis row (row 1, point 2), so the NaN sits on the rachis
    // rather than on an edge.
    withNaN[6].x = nan;
    // `good` lies 0.01 in front of `other`, so two readable, almost coincident feathers are
    // resolved alongside the bad ones. `flat` has three full rows but no extent, and the four
    // points of `few` cannot form three rows.
    auto good = makeFeather("good", placedRows(6, 0.0f, V3f(0.0f, 0.0f, 0.01f)), templateRows(6));
    auto other = makeFeather("other", templateRows(6), templateRows(6));
    auto flat = makeFeather("flat", std::vector<V3f>(12, V3f(0.0f)), std::vector<V3f>(12, V3f(0.0f)));
    auto broken = makeFeather("nan", withNaN, templateRows(4));
    auto few = makeFeather("few", std::vector<V3f>(4, V3f(0.0f)), std::vector<V3f>(4, V3f(0.0f)));

    // An empty mesh and an open one (a single quad) as collision objects.
    auto empty = std::make_shared<ZK::GeoObject>("empty", ZK::GeometryType::Mesh);
    auto quad = std::make_shared<ZK::GeoObject>("quad", ZK::GeometryType::Mesh);
    // The quad lies in the plane y = 0.5 and cuts `good` and `other` halfway along. It has no "N",
    // and the empty mesh has no attributes set at all.
    setValues(*quad, "P", std::vector<V3f>{V3f(-1, 0.5f, -1), V3f(1, 0.5f, -1), V3f(1, 0.5f, 1), V3f(-1, 0.5f, 1)},
              AT::Vertex, AT::Dynamic);
    setValues(*quad, "numFaceVertices", std::vector<int>{4}, AT::Face);
    setValues(*quad, "vertexId", std::vector<int>{0, 1, 2, 3}, AT::FaceVarying);
    // The feathers are shared by both rounds, so the round with the quad starts from whatever the
    // round with the empty mesh left.
    for (auto const& mesh : {empty, quad})
    {
        // Keeps whatever the function set prints about such meshes out of the test output; the
        // text is not checked.
        testing::internal::CaptureStderr();
        auto fn = std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N");
        testing::internal::GetCapturedStderr();
        zkQuorFeatherSystem system;
        system.setCollisionObject(fn);
        for (auto const& feather : {good, other, flat, broken, few})
            system.addFeather(feather, 0.0f);
        system.resolveIntersections(5, 0.1f, 0.5f, 1.0f, 2, 0.1f, 0.1f);
        for (auto const& feather : {good, other, flat})
            for (V3f const& p : valuesOf<V3f>(*feather, "P"))
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << mesh->getName();
        EXPECT_TRUE(std::isnan(valuesOf<V3f>(*broken, "P")[6].x)) << "an unreadable feather is left as it is";
    }
}

TEST(FeatherSystem, SameResultAtAnyThreadCount)
{
    // Builds the whole scene anew for each run, since resolving moves the feathers in place and a
    // reused scene would start from the previous result. Ranks repeat 0, 1, 2, so ten feathers
    // share each rank and ties are covered too.
    auto resolveWith = [](int threads) {
        std::vector<std::shared_ptr<ZK::GeoObject>> objects;
        zkQuorFeatherSystem system;
        for (int i = 0; i < 30; ++i)
        {
            auto feather = makeFeather("f", placedRows(6, 0.2f * float(i), V3f(0.05f * float(i % 6), 0, 0.02f * i)),
                                       templateRows(6));
            objects.push_back(feather);
            system.addFeather(feather, float(i % 3));
        }
        // The arena limits how many threads the parallel work inside the call may use.
        tbb::task_arena(threads).execute([&] { system.resolveIntersections(4, 0.1f, 0.5f, 1.0f, 2, 0.1f, 0.1f); });
        std::vector<V3f> all;
        for (auto const& object : objects)
        {
            std::vector<V3f> const P = valuesOf<V3f>(*object, "P");
            all.insert(all.end(), P.begin(), P.end());
        }
        return all;
    };
    std::vector<V3f> const one = resolveWith(1);
    // The unmoved points, built by the same expressions as in the lambda. Without this check the
    // comparison below would also hold for a system that moves nothing.
    std::vector<V3f> start;
    for (int i = 0; i < 30; ++i)
    {
        std::vector<V3f> const P = placedRows(6, 0.2f * float(i), V3f(0.05f * float(i % 6), 0, 0.02f * i));
        start.insert(start.end(), P.begin(), P.end());
    }
    // memcmp reads one.size() points from both arrays, so the sizes have to agree first.
    ASSERT_EQ(start.size(), one.size());
    EXPECT_NE(0, std::memcmp(start.data(), one.data(), one.size() * sizeof(V3f))) << "the feathers were moved";
    for (int threads : {4, 32})
    {
        std::vector<V3f> const other = resolveWith(threads);
        // Compares bits, not values: even 0 against -0 would fail. This is sound because V3f is
        // three floats without padding.
        EXPECT_EQ(0, std::memcmp(one.data(), other.data(), one.size() * sizeof(V3f))) << threads << " threads";
    }
}

} // namespace
