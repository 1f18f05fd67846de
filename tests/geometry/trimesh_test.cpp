/*
 * Exercises ZK::GeoTriMeshFn on small grids whose answers can be worked out by hand: building from
 * mesh attributes, closest-point and segment queries, normals and derivatives, and the transforms
 * from a rest pose to the current one. Meshes come from meshfixture, are altered through their
 * data or attributes where a test needs it, and are then handed to the constructor. The kd-tree
 * and the transforms are built on demand and kept, so some tests let threads released together by
 * runTogether make the first request. Failed queries are checked to leave their outputs as they
 * were.
 */
#include "geometry/zkGeoTriMeshFn.h"
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>

using meshfixture::MeshData;
using meshfixture::V3;

namespace
{

// Compares component by component with an absolute tolerance, because positions and normals here
// come out of float arithmetic. Tests that need exact equality use EXPECT_EQ on the vectors
// instead.
void expectNear(V3 const& actual, V3 const& expected, float eps = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Runs body on count threads that start together.
void runTogether(int count, std::function<void(int)> const& body)
{
    // Counts the threads that have arrived. It works as a one-shot barrier: no body starts before
    // the count is complete, which makes the threads' first calls overlap far more often than
    // plain thread creation would.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            // Each thread must count itself before it waits. In the opposite order no thread would
            // ever get past the loop. The index i is captured by value since the loop variable
            // changes while the threads run.
            ++ready;
            while (ready.load() < count)
                std::this_thread::yield();
            body(i);
        });
    // The threads hold references to ready, count and body, so they have to end before this
    // function returns. Joining also makes their writes visible to the caller, which then reads
    // the results without a lock.
    for (std::thread& t : threads)
        t.join();
}

// Gives each test a fresh flat grid of 4 by 3 unit quads in z = 0, so state built by one test,
// such as the tree, can't reach another.
class GridMesh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fn = std::make_shared<ZK::GeoTriMeshFn>(meshfixture::makeGrid(4, 3), "P", "N");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use fn
        // without checking it again.
        ASSERT_TRUE(fn->isValid());
    }
    std::shared_ptr<ZK::GeoTriMeshFn> fn;
};

TEST_F(GridMesh, Construction)
{
    // 4 by 3 quads have 5 * 4 = 20 corners, and two triangles per quad give 12 * 2 = 24.
    EXPECT_EQ(fn->numVertices(), 20u);
    EXPECT_EQ(fn->numTriangles(), 24u);
    EXPECT_EQ(fn->m_bounds.min, V3(0, 0, 0));
    EXPECT_EQ(fn->m_bounds.max, V3(4, 3, 0));
    // Compares addresses, not values: the result must point into m_vertices itself. Index 19 is
    // the last vertex, and 20, one past the end, must give null.
    EXPECT_EQ(fn->getVertexPtr(19), &fn->m_vertices[19]);
    EXPECT_EQ(fn->getVertexPtr(20), nullptr);
    EXPECT_EQ(fn->m_kdTree, nullptr); // built on first use
    // Every triangle of the grid faces +z and keeps its quad's ordinal.
    for (ZK::Triangle const& t : fn->m_triangles)
    {
        expectNear(t.m_normal, V3(0, 0, 1));
        EXPECT_EQ(t.m_faceIndex, t.m_index / 2);
    }
}

TEST_F(GridMesh, ClosestPointProjectsOntoThePlane)
{
    // The outputs start with values that the right answer doesn't have, so an output left
    // unwritten shows up in the checks below.
    V3 point(-1), normal(-1), bary(-1);
    int triangle = -1;
    V3 const p(2.3f, 1.6f, 0.7f);
    ASSERT_TRUE(fn->closestPoint(p, point, normal, bary, triangle, nullptr));
    expectNear(point, V3(2.3f, 1.6f, 0));
    expectNear(normal, V3(0, 0, 1));
    // Quad (2, 1) is face 6; its second triangle (A, C, D) holds the point.
    EXPECT_EQ(triangle, 13);
    // Quads are numbered along x first: quad (2, 1) is 1 * 4 + 2 = 6, and its triangles are 12 and
    // 13. Within the quad the point is at (0.3, 0.6), above the diagonal, hence the second
    // triangle.
    EXPECT_EQ(fn->m_triangles[std::size_t(triangle)].m_faceIndex, 6);
    ZK::Triangle const& t = fn->m_triangles[std::size_t(triangle)];
    // Weighting the triangle's corners with bary must lead back to the closest point. This ties
    // the order of the weights to the order of getVertex.
    V3 rebuilt = *t.getVertex(0)->m_position * bary.x + *t.getVertex(1)->m_position * bary.y +
                 *t.getVertex(2)->m_position * bary.z;
    expectNear(rebuilt, point);
}

TEST_F(GridMesh, ClosestPointOnASharedDiagonalReportsTheLowerTriangle)
{
    V3 point, normal, bary;
    int triangle = -1;
    // The point lies over the middle of quad (1, 1), which is 1 * 4 + 1 = 5, on the edge both
    // triangles share. Both are equally near, so this pins the tie-break that keeps the answer
    // repeatable.
    ASSERT_TRUE(fn->closestPoint(V3(1.5f, 1.5f, 0.25f), point, normal, bary, triangle, nullptr));
    EXPECT_EQ(triangle, 10); // quad 5's triangles are 10 and 11
    expectNear(point, V3(1.5f, 1.5f, 0));
}

TEST_F(GridMesh, ClosestPointSkipsTrianglesFacingAway)
{
    // The sevens are markers: a query that finds nothing must return false and leave the outputs
    // alone, so a caller may keep earlier values in them.
    V3 point(7), normal(7), bary(7);
    int triangle = 7;
    // The last argument is an optional direction that the triangle's normal has to agree with. The
    // grid faces +z, so down rules out every triangle and up none; a null pointer turns the filter
    // off.
    V3 down(0, 0, -1);
    EXPECT_FALSE(fn->closestPoint(V3(1.2f, 1.1f, 1), point, normal, bary, triangle, &down));
    EXPECT_EQ(point, V3(7));
    EXPECT_EQ(triangle, 7);
    V3 up(0, 0, 1);
    EXPECT_TRUE(fn->closestPoint(V3(1.2f, 1.1f, 1), point, normal, bary, triangle, &up));
}

TEST_F(GridMesh, SegmentHitsNearTheEnd)
{
    // The last argument of intersects sets how much is searched: a positive number limits the
    // search to the surroundings of that many vertices near b, 0 searches nothing, and -1 takes
    // the whole mesh.
    V3 hit, normal, bary;
    int triangle = -1;
    // Crosses the plane at x = 2, near b.
    ASSERT_TRUE(fn->intersects(V3(2.0f, 1.5f, 1), V3(2.1f, 1.5f, -0.1f), hit, normal, bary, triangle, nullptr, 6));
    EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
    // z falls from 1 to -0.1, so the plane is reached after 1 / 1.1 of the segment, where x has
    // grown by 0.1 / 1.1, to about 2.0909.
    EXPECT_NEAR(hit.x, 2.0f + 0.1f / 1.1f, 1e-5f);
    expectNear(normal, V3(0, 0, 1));

    EXPECT_FALSE(fn->intersects(V3(2.0f, 1.5f, 1), V3(2.1f, 1.5f, -0.1f), hit, normal, bary, triangle, nullptr, 0));

    // Crosses the plane at x = 1, far from b = (3.9, 0.5, -3); only the
    // whole-mesh search finds it.
    V3 const a(0.7f, 0.5f, 1), b(3.9f, 0.5f, -3);
    EXPECT_FALSE(fn->intersects(a, b, hit, normal, bary, triangle, nullptr, 4));
    ASSERT_TRUE(fn->intersects(a, b, hit, normal, bary, triangle, nullptr, -1));
    // z falls from 1 to -3, so the crossing is a quarter of the way along: x = 0.7 + 3.2 / 4 =
    // 1.5.
    expectNear(hit, V3(1.5f, 0.5f, 0));
    // A segment hitting nothing.
    EXPECT_FALSE(fn->intersects(V3(1, 1, 1), V3(1, 1, 0.5f), hit, normal, bary, triangle, nullptr, -1));
}

TEST(TriMesh, SmallMeshesSearchEveryVertex)
{
    // One quad (4 vertices) with a far-away point: the 6-nearest search
    // takes all of them and still finds the surface.
    MeshData data = meshfixture::gridData(1, 1);
    ZK::GeoTriMeshFn fn(meshfixture::makeMesh(data), "P", "N");
    V3 point, normal, bary;
    int triangle = -1;
    ASSERT_TRUE(fn.closestPoint(V3(0.9f, 0.2f, 50), point, normal, bary, triangle, nullptr));
    expectNear(point, V3(0.9f, 0.2f, 0));
    // At (0.9, 0.2) x is larger than y, which puts the point below the quad's diagonal and in its
    // first triangle.
    EXPECT_EQ(triangle, 0);
}

TEST(TriMesh, EmptyMeshAnswersNothing)
{
    MeshData data;
    ZK::GeoTriMeshFn fn(meshfixture::makeMesh(data), "P", "N");
    // A mesh without points is valid, unlike the refused ones in BadMeshDataIsRefused. Its queries
    // simply find nothing and keep the markers set below.
    EXPECT_TRUE(fn.isValid());
    V3 point(3), normal(3), bary(3);
    int triangle = 3;
    EXPECT_FALSE(fn.closestPoint(V3(0), point, normal, bary, triangle, nullptr));
    EXPECT_FALSE(fn.intersects(V3(0, 0, 1), V3(0, 0, -1), point, normal, bary, triangle, nullptr, -1));
    EXPECT_EQ(point, V3(3));
    EXPECT_EQ(triangle, 3);
    EXPECT_EQ(fn.getVertexPtr(0), nullptr);
    EXPECT_TRUE(fn.m_bounds.isEmpty());
}

TEST(TriMesh, NamedAttributesFallBackAndMissingDataHasDefaults)
{
    // No normals: computed from the faces. Short "u": missing corners read 0.
    MeshData data = meshfixture::gridData(1, 1);
    data.N.clear();
    data.u = {0.5f, 0.5f};
    auto mesh = meshfixture::makeMesh(data);
    ZK::GeoTriMeshFn fn(mesh, "Pundef", "Nundef");
    ASSERT_TRUE(fn.isValid());
    for (ZK::TriVertex const& v : fn.m_vertices)
        expectNear(v.m_normal, V3(0, 0, 1));
    // The values of "u" go by face-vertex. Triangle 0 uses face-vertices 0, 1 and 2, and only the
    // first two have a value, so the third corner reads 0.
    EXPECT_EQ(fn.m_triangles[0].m_u[1], 0.5f);
    EXPECT_EQ(fn.m_triangles[0].m_u[2], 0.0f);

    // A named position attribute takes precedence over "P".
    meshfixture::setValues(*mesh, "Pundef", ZK::AttributeTypes::Vertex,
                           std::vector<V3>{V3(0, 0, 1), V3(1, 0, 1), V3(1, 1, 1), V3(0, 1, 1)});
    ZK::GeoTriMeshFn rest(mesh, "Pundef", "Nundef");
    EXPECT_EQ(rest.m_positions[2], V3(1, 1, 1));
}

// One way to spoil a mesh. spoil edits the plain data before the mesh is made, spoilObject the
// finished object's attributes; either may be null. message is a part of the expected error text,
// not all of it.
struct BadMeshCase
{
    char const* name;
    std::function<void(MeshData&)> spoil;
    std::function<void(ZK::GeoObject&)> spoilObject;
    char const* message;
};

TEST(TriMesh, BadMeshDataIsRefused)
{
    // All cases start from a 2 by 2 grid with 9 points, 4 faces and 16 face-vertices. The counts
    // in the messages follow from that: setting the last face to 7 asks for 4 + 4 + 4 + 7 = 19
    // face-vertices where 16 exist.
    BadMeshCase const cases[] = {
        {"vertex index beyond the points", [](MeshData& d) { d.vertexIds[5] = 9; }, nullptr,
         "vertex index 9 at face-vertex 5 is outside the 9 points"},
        {"negative vertex index", [](MeshData& d) { d.vertexIds[0] = -1; }, nullptr, "vertex index -1"},
        {"faces need more face-vertices than given", [](MeshData& d) { d.faceCounts[3] = 7; }, nullptr,
         "\"vertexId\" holds 16"},
        {"negative face size", [](MeshData& d) { d.faceCounts[1] = -4; }, nullptr, "negative vertex count"},
        {"normals of the wrong length", [](MeshData& d) { d.N.pop_back(); }, nullptr,
         "normal attribute holds 8 values for 9 points"},
        {"no positions", nullptr, [](ZK::GeoObject& o) { o.removeAttribute("P"); }, "no position attribute"},
        {"no face topology", nullptr, [](ZK::GeoObject& o) { o.removeAttribute("vertexId"); }, "no face topology"},
        {"short faceIndex", nullptr,
         [](ZK::GeoObject& o) {
             meshfixture::setValues(o, "faceIndex", ZK::AttributeTypes::Face, std::vector<int>{1, 2});
         },
         "\"faceIndex\" holds 2 values for 4 faces"},
    };
    for (BadMeshCase const& c : cases)
    {
        // Adds the case's name to any failure below, since all cases share the same lines.
        SCOPED_TRACE(c.name);
        MeshData data = meshfixture::gridData(2, 2);
        if (c.spoil)
            c.spoil(data);
        auto mesh = meshfixture::makeMesh(data);
        if (c.spoilObject)
            c.spoilObject(*mesh);

        ::testing::internal::CaptureStderr();
        // Refusal happens in the constructor, so only this line runs while stderr is captured. The
        // capture has to end before the next case starts one, as only one can be active at a time.
        ZK::GeoTriMeshFn fn(mesh, "P", "N");
        std::string const log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fn.isValid());
        EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;

        // A refused mesh must stay usable as an object: it holds no triangles, and its queries
        // return false rather than reaching into half-built data.
        EXPECT_TRUE(fn.m_triangles.empty());
        EXPECT_EQ(fn.getVertexPtr(0), nullptr);
        V3 point, normal, bary;
        int triangle = -1;
        EXPECT_FALSE(fn.closestPoint(V3(0.5f, 0.5f, 1), point, normal, bary, triangle, nullptr));
        EXPECT_FALSE(fn.intersects(V3(0.5f, 0.5f, 1), V3(0.5f, 0.5f, -1), point, normal, bary, triangle, nullptr, -1));
    }
}

TEST(TriMesh, NormalsAndDerivativesFromTheCurrentPoints)
{
    auto fn = std::make_shared<ZK::GeoTriMeshFn>(meshfixture::makeGrid(2, 2), "P", "N");
    // Tilt the plane: z = x. Normals follow after recomputeNormals.
    for (V3& p : fn->m_positions)
        p.z = p.x;
    // The loop above writes m_positions directly, and nothing derived from them follows by itself.
    // Normals, derivatives and the tree are each refreshed by an explicit call.
    fn->recomputeNormals();
    // The tilted plane contains the directions (1, 0, 1) and (0, 1, 0); their cross product is
    // (-1, 0, 1), which still points upwards.
    V3 const tilted = V3(-1, 0, 1).normalized();
    for (ZK::TriVertex const& v : fn->m_vertices)
        expectNear(v.m_normal, tilted);

    // Takes a range of vertices so that it can be run in parallel; here one range covers them all.
    fn->buildVertexDerivatives(tbb::blocked_range<std::size_t>(0, fn->m_vertices.size()));
    for (ZK::TriVertex const& v : fn->m_vertices)
    {
        expectNear(v.m_dPdu, V3(1, 0, 1).normalized());
        expectNear(v.m_dPdv, V3(0, 1, 0));
    }

    // The tree follows the points once rebuilt.
    fn->rebuildKdTree();
    V3 point, normal, bary;
    int triangle = -1;
    // Starting half a unit along the normal from (1, 1, 1), the nearest point on the plane is (1,
    // 1, 1) again.
    ASSERT_TRUE(fn->closestPoint(V3(1.0f, 1.0f, 1.0f) + tilted * 0.5f, point, normal, bary, triangle, nullptr));
    expectNear(point, V3(1, 1, 1), 1e-4f);
    expectNear(normal, tilted);
}

// A grid whose rest pose lies in z = 0 and whose current pose is the rest
// pose turned a quarter turn about x and lifted by 5.
class DeformedGrid : public ::testing::Test
{
protected:
    // Maps +y to +z and +z to -y. As a pure rotation it serves for points and normals alike; the
    // lift by 5 is added to points only.
    static V3 turn(V3 const& p) { return V3(p.x, -p.z, p.y); }

    void SetUp() override
    {
        MeshData data = meshfixture::gridData(3, 2);
        mesh = meshfixture::makeMesh(data);
        std::vector<V3> P, N;
        for (std::size_t i = 0; i < data.P.size(); ++i)
        {
            P.push_back(turn(data.P[i]) + V3(0, 0, 5));
            N.push_back(turn(data.N[i]));
        }
        // The rest pose goes into "Pundef" and "Nundef" and the turned pose into "P" and "N".
        // buildTransforms compares these two pairs.
        meshfixture::setValues(*mesh, "Pundef", ZK::AttributeTypes::Vertex, data.P);
        meshfixture::setValues(*mesh, "Nundef", ZK::AttributeTypes::Vertex, data.N);
        meshfixture::setValues(*mesh, "P", ZK::AttributeTypes::Vertex, P);
        meshfixture::setValues(*mesh, "N", ZK::AttributeTypes::Vertex, N);
    }

    void expectTurned(ZK::GeoTriMeshFn const& fn) const
    {
        auto const& rest = mesh->getAttributeAs<V3>("Pundef")->readable(0);
        // The sizes must match before the loop indexes both arrays. For example, rest point (1, 2,
        // 0) turns into (1, 0, 2), is lifted to (1, 0, 7), and so has the translation (0, -2, 7).
        ASSERT_EQ(fn.m_vertexTranslations.size(), rest.size());
        for (std::size_t i = 0; i < rest.size(); ++i)
            expectNear(fn.m_vertexTranslations[i], turn(rest[i]) + V3(0, 0, 5) - rest[i]);
        for (ZK::Triangle const& t : fn.m_triangles)
            for (Imath::M33f const& m : t.m_cornerRotations)
                for (V3 const& axis : {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), V3(0.3f, -0.4f, 0.8f)})
                    expectNear(axis * m, turn(axis));
    }

    std::shared_ptr<ZK::GeoObject> mesh;
};

TEST_F(DeformedGrid, CornerRotationsTurnTheRestFrameIntoTheCurrentFrame)
{
    ZK::GeoTriMeshFn fn(mesh, "Pundef", "Nundef");
    ASSERT_TRUE(fn.buildTransforms());
    expectTurned(fn);
    ASSERT_NE(fn.m_kdTree, nullptr);
    // The rest pose's derivatives were filled in by the vertex pass.
    expectNear(fn.m_vertices[0].m_dPdu, V3(1, 0, 0));
}

TEST_F(DeformedGrid, BuildsOnceWhenManyThreadsAskAtOnce)
{
    for (int round = 0; round < 20; ++round)
    {
        // Only the first call on an object can race, so each round needs a new one.
        auto fn = std::make_shared<ZK::GeoTriMeshFn>(mesh, "Pundef", "Nundef");
        std::vector<std::shared_ptr<ZK::KDTree<float>>> trees(16);
        // Elements are int because threads write neighbouring ones at the same time. A
        // vector<bool> packs its elements into shared words, which would make those writes a data
        // race.
        std::vector<int> results(16, -1);
        runTogether(16, [&](int i) {
            results[std::size_t(i)] = fn->buildTransforms() ? 1 : 0;
            trees[std::size_t(i)] = fn->getKdTree();
        });
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(results[std::size_t(i)], 1);
            EXPECT_EQ(trees[std::size_t(i)], trees[0]);
        }
        expectTurned(*fn);

        // A second call does nothing: edits made since stay.
        fn->m_vertexTranslations[0] = V3(42);
        EXPECT_TRUE(fn->buildTransforms());
        EXPECT_EQ(fn->m_vertexTranslations[0], V3(42));
    }
}

TEST_F(DeformedGrid, WithoutARestPoseNothingMoves)
{
    // Removing just the normals is enough: a rest pose needs both attributes. This counts as
    // success with zero translations and identity rotations, unlike the mismatch tested next.
    mesh->removeAttribute("Nundef");
    ZK::GeoTriMeshFn fn(mesh, "Pundef", "Nundef");
    EXPECT_TRUE(fn.buildTransforms());
    EXPECT_EQ(fn.m_vertexTranslations, std::vector<V3>(fn.m_vertices.size(), V3(0)));
    for (ZK::Triangle const& t : fn.m_triangles)
        for (Imath::M33f const& m : t.m_cornerRotations)
            EXPECT_EQ(m, Imath::M33f());
}

TEST_F(DeformedGrid, MismatchedPoseIsReportedAndLeftUndeformed)
{
    meshfixture::setValues(*mesh, "Nundef", ZK::AttributeTypes::Vertex, std::vector<V3>(3, V3(0, 0, 1)));
    // Built from "P" and "N", which are intact, so construction succeeds. The short "Nundef" only
    // matters once buildTransforms reads the rest pose.
    ZK::GeoTriMeshFn fn(mesh, "P", "N");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(fn.buildTransforms());
    std::string const log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"Nundef\" holds 3 values for 12 points"), std::string::npos) << log;
    EXPECT_EQ(fn.m_vertexTranslations, std::vector<V3>(12, V3(0)));
    for (ZK::Triangle const& t : fn.m_triangles)
        EXPECT_EQ(t.m_cornerRotations[0], Imath::M33f());
    EXPECT_FALSE(fn.buildTransforms()); // the answer stays
}

TEST(TriMesh, FirstQueriesFromManyThreadsShareOneTree)
{
    auto fn = std::make_shared<ZK::GeoTriMeshFn>(meshfixture::makeGrid(20, 20), "P", "N");
    // Threads count their failures here and the main thread checks the total after the join, which
    // gives one result instead of thousands of assertions from 16 threads.
    std::atomic<int> wrong{0};
    runTogether(16, [&](int i) {
        for (int j = 0; j < 200; ++j)
        {
            // Points stay inside the 20 by 20 grid: x reaches about 10.1 and y about 13.9. Each
            // therefore has its closest point straight below, at the same x and y.
            V3 const p(0.05f * float(j % 400) + 0.013f * float(i), 0.07f * float(j % 280), 1.0f);
            V3 point, normal, bary;
            int triangle = -1;
            if (!fn->closestPoint(p, point, normal, bary, triangle, nullptr) ||
                (point - V3(p.x, p.y, 0)).length() > 1e-4f)
                ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

// A point the bound calls surely above is never pushed by a closest-point
// answer: (closest - p) . normal <= 0, on flat, tilted and curved meshes.
TEST(TriMesh, SurelyAboveOnlyDecidesPointsNoQueryPushes)
{
    // The heights of a test surface and what to expect from surelyAbove on it. The answer may be
    // false for a point that is above, but never true for one that a query would push.
    struct Case
    {
        char const* name;
        float bump;   // height of the waves on the grid
        float tilt;   // the grid's heights rise by tilt per unit of x
        bool decides; // points well above are decided
    };
    Case const cases[] = {{"flat", 0.0f, 0.0f, true},
                          {"tilted", 0.0f, 0.4f, true},
                          {"waved", 0.1f, 0.0f, true},
                          {"folded", 1.5f, 0.0f, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshData data = meshfixture::gridData(6, 6);
        for (V3& p : data.P)
            p.z = c.tilt * p.x + c.bump * std::sin(1.7f * p.x) * std::cos(1.1f * p.y);
        // Normals supplied for a flat grid wouldn't fit the new heights.
        data.N.clear(); // normals from the triangles
        auto fn = std::make_shared<ZK::GeoTriMeshFn>(meshfixture::makeMesh(data), "P", "N");
        ASSERT_TRUE(fn->isValid());
        EXPECT_FALSE(fn->surelyAbove(V3(3, 3, 100))) << "undecided before the tree exists";
        // Builds the tree, and with it whatever surelyAbove needs to decide; before that it
        // answers false.
        fn->getKdTree();

        int decided = 0;
        std::uint32_t seed = 7;
        // A small generator with a fixed seed makes failures repeatable. The upper 24 bits fit a
        // float exactly, so the result lies in [0, 1).
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int n = 0; n < 4000; ++n)
        {
            // x and y run from -1 to 7, one unit past the grid on each side, and z from -3 to 6,
            // so points beside and below the surface are tried too.
            V3 const p(-1.0f + 8.0f * next(), -1.0f + 8.0f * next(), -3.0f + 9.0f * next());
            if (!fn->surelyAbove(p))
                continue;
            ++decided;
            V3 closest, normal, bary;
            int triangle = -1;
            if (fn->closestPoint(p, closest, normal, bary, triangle, nullptr))
            {
                // For a point 2 above the flat grid, closest - p is (0, 0, -2) and the product
                // with the normal is -2: no push. A positive value would mean the point is behind
                // the surface.
                EXPECT_LE((closest - p).dot(normal), 0.0f) << p;
            }
        }
        if (c.decides)
        {
            EXPECT_GT(decided, 0);
            // An upper limit on the surface's height: 2.4 for the tilted case, 0.1 for the waved
            // one. Three units above it must be decided, or the bound would be correct but
            // useless.
            float const top = c.tilt * 6.0f + c.bump;
            EXPECT_TRUE(fn->surelyAbove(V3(3, 3, top + 3.0f)));
        }
        else
            EXPECT_EQ(decided, 0);
        // Below the surface is never decided.
        EXPECT_FALSE(fn->surelyAbove(V3(3, 3, -0.01f + 3.0f * c.tilt)));
    }

    // Just above a flat grid still counts; on it, it does not.
    auto flat = std::make_shared<ZK::GeoTriMeshFn>(meshfixture::makeGrid(4, 3), "P", "N");
    flat->getKdTree();
    EXPECT_TRUE(flat->surelyAbove(V3(2, 1, 0.01f)));
    EXPECT_FALSE(flat->surelyAbove(V3(2, 1, 0.0f)));
}
