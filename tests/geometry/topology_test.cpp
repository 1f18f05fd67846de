/*
 * Builds small meshes by hand and checks the vertex, edge and triangle records that GeoTriMeshFn
 * links together, along with the geometric queries a triangle answers. The SingleTriangle tests
 * share a fixture that builds one right triangle anew for each test, so a test may overwrite its
 * UVs without affecting the next. The TriangleTopology tests build their own meshes, with
 * collinear points, larger polygons, shared edges or opposed winding. Triangle and edge pointers
 * lead into the arrays of the function set, which must outlive them.
 */
#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkTriangleTopology.h"
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using meshfixture::MeshData;
using meshfixture::V3;

namespace
{

// The tolerance is absolute and applies to each component alone, which suits the coordinates of
// about 1 used here.
void expectNear(V3 const& actual, V3 const& expected, float eps = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// One triangle (0,0,0), (1,0,0), (0,1,0) with u = (0, 1, 0), v = (0, 0, 1).
class SingleTriangle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MeshData data;
        data.P = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)};
        data.N = {V3(0, 0, 1), V3(0, 0, 1), V3(0, 0, 1)};
        data.faceCounts = {3};
        data.vertexIds = {0, 1, 2};
        // At every corner u equals x and v equals y, so dP/du must come out as +x and dP/dv as +y.
        data.u = {0, 1, 0};
        data.v = {0, 0, 1};
        fn = std::make_shared<ZK::GeoTriMeshFn>(meshfixture::makeMesh(data), "P", "N");
        ASSERT_TRUE(fn->isValid());
        // A fatal failure here ends SetUp before element 0 is touched and keeps the test body from
        // running, so the tests can use tri without a null check.
        ASSERT_EQ(fn->m_triangles.size(), 1u);
        tri = &fn->m_triangles[0];
    }

    // Owns the records; tri points into its m_triangles and must not be used after fn is released
    // or replaced.
    std::shared_ptr<ZK::GeoTriMeshFn> fn;
    ZK::Triangle* tri = nullptr;
};

TEST_F(SingleTriangle, RecordsAndFrame)
{
    EXPECT_FLOAT_EQ(tri->area(), 0.5f);
    expectNear(tri->m_normal, V3(0, 0, 1));
    expectNear(tri->m_dPdu, V3(1, 0, 0));
    expectNear(tri->m_dPdv, V3(0, 1, 0));
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(tri->getVertex(k)->m_index, k);
    expectNear(tri->project(V3(0.2f, 0.3f, 5.0f)), V3(0.2f, 0.3f, 0.0f));

    // Edge k joins corner k to corner k + 1; each vertex has two edges.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(tri->m_edges[k]->m_vertices[0]->m_index, std::size_t(k));
        EXPECT_EQ(tri->m_edges[k]->m_vertices[1]->m_index, std::size_t((k + 1) % 3));
        EXPECT_EQ(tri->m_edges[k]->m_triangles[0], tri);
        // A null second triangle marks a border edge, and a lone triangle has nothing but borders.
        EXPECT_EQ(tri->m_edges[k]->m_triangles[1], nullptr);
    }
    std::vector<ZK::TriVertex*> neighbours;
    fn->m_vertices[0].getConnectedVertices(neighbours);
    ASSERT_EQ(neighbours.size(), 2u);
    // The order is part of the check: vertex 0 meets edge 0, leading to vertex 1, before edge 2,
    // leading to vertex 2.
    EXPECT_EQ(neighbours[0]->m_index, 1u);
    EXPECT_EQ(neighbours[1]->m_index, 2u);
    std::vector<ZK::Triangle*> triangles;
    fn->m_vertices[2].getConnectedTriangles(triangles);
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_EQ(triangles[0], tri);

    // No edge leads from the vertex back to itself, so its own index finds nothing.
    EXPECT_EQ(fn->m_vertices[0].findConnectedEdgeWithVertexAtIndex(0), nullptr);
    EXPECT_EQ(fn->m_vertices[0].findConnectedEdgeWithVertexAtIndex(1), tri->m_edges[0]);
}

TEST_F(SingleTriangle, TriangleUVs)
{
    float u = -1, v = -1;
    fn->m_vertices[1].getTriangleUV(tri, u, v);
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(v, 0.0f);

    // A vertex that is not a corner of the triangle gets (0, 0), which must also replace the 1
    // left in u by the call above.
    ZK::TriVertex stranger;
    stranger.m_index = 7;
    stranger.getTriangleUV(tri, u, v);
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);

    std::vector<float> us{0.1f, 0.2f, 0.3f}, vs{0.4f, 0.5f, 0.6f};
    tri->setUVs(us, vs);
    std::vector<float> outU, outV; // too short: grown to three
    tri->getUVs(outU, outV);
    EXPECT_EQ(outU, us);
    EXPECT_EQ(outV, vs);
}

TEST_F(SingleTriangle, DerivativesFollowTextureCoordinates)
{
    V3 du, dv;
    // All u equal: no direction of increasing v can be found across u.
    std::vector<float> us{0.5f, 0.5f, 0.5f}, vs{0.0f, 0.0f, 1.0f};
    tri->setUVs(us, vs);
    tri->dPdUV(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), du, dv);
    expectNear(dv, V3(0, 0, 0));
    // u increasing along -x: dP/du points that way, still unit length.
    us = {1.0f, 0.0f, 1.0f};
    vs = {0.0f, 0.0f, 2.0f};
    // dPdUV takes the positions as arguments but reads the UVs stored in the triangle, so they
    // have to be set first.
    tri->setUVs(us, vs);
    tri->dPdUV(V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0), du, dv);
    // u drops by 1 over 2 units of x, so the unscaled derivative would be (-2, 0, 0); the expected
    // length of 1 shows the normalisation.
    expectNear(du, V3(-1, 0, 0));
    expectNear(dv, V3(0, 1, 0));
}

struct SegmentCase
{
    char const* name;
    V3 a, b;
    bool hits;
    // Weights of corners 0, 1 and 2. On this triangle the point (x, y) has weights (1 - x - y, x,
    // y), so (0.2, 0.2) gives (0.6, 0.2, 0.2).
    V3 bary; // checked on hits
};

TEST_F(SingleTriangle, SegmentHits)
{
    // Two pairs of cases bracket the tolerances. The segment ending at z = 0.00005 reaches the
    // plane at t = 1.00005 and counts, while the one ending at 0.01 would need about 1.0101 and
    // misses. A first weight of 0 on the hypotenuse counts, while -0.001 just beyond it does not.
    SegmentCase const cases[] = {
        {"through the interior", V3(0.25f, 0.25f, 1), V3(0.25f, 0.25f, -1), true, V3(0.5f, 0.25f, 0.25f)},
        {"from below", V3(0.25f, 0.25f, -1), V3(0.25f, 0.25f, 1), true, V3(0.5f, 0.25f, 0.25f)},
        {"stops 0.00005 of its length short", V3(0.2f, 0.2f, 1), V3(0.2f, 0.2f, 0.00005f), true,
         V3(0.6f, 0.2f, 0.2f)},
        {"stops well short", V3(0.2f, 0.2f, 1), V3(0.2f, 0.2f, 0.01f), false, V3()},
        {"in the plane", V3(-1, 0.2f, 0), V3(2, 0.2f, 0), false, V3()},
        {"exactly on the hypotenuse", V3(0.5f, 0.5f, 1), V3(0.5f, 0.5f, -1), true, V3(0, 0.5f, 0.5f)},
        {"0.001 beyond the hypotenuse", V3(0.5005f, 0.5005f, 1), V3(0.5005f, 0.5005f, -1), false, V3()},
        {"beside the triangle", V3(2, 2, 1), V3(2, 2, -1), false, V3()},
    };
    for (SegmentCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No expected value is near -9, so an output left unwritten on a hit fails the checks.
        // After a miss the outputs are not looked at.
        V3 hit(-9), bary(-9);
        double t = -9;
        ASSERT_EQ(tri->intersects(c.a, c.b, hit, t, bary), c.hits);
        if (c.hits)
        {
            expectNear(bary, c.bary, 1e-4f);
            // The hit point and t must describe the same place on the segment, even where t
            // slightly exceeds 1.
            expectNear(hit, c.a + (c.b - c.a) * float(t), 1e-5f);
            EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
        }
    }
}

struct ClosestCase
{
    char const* name;
    V3 p, closest, bary;
};

TEST_F(SingleTriangle, ClosestPointPerRegion)
{
    // The nearest point can lie inside, on one of three edges or at one of three corners, and each
    // has a case. On an edge the opposite corner weighs 0: (-1, 0.25, 0) lands on edge 0-2 with
    // weights 0.75, 0 and 0.25.
    ClosestCase const cases[] = {
        {"above the interior", V3(0.25f, 0.25f, 3), V3(0.25f, 0.25f, 0), V3(0.5f, 0.25f, 0.25f)},
        {"beyond corner 0", V3(-1, -2, 1), V3(0, 0, 0), V3(1, 0, 0)},
        {"beyond corner 1", V3(3, -1, 0), V3(1, 0, 0), V3(0, 1, 0)},
        {"beyond corner 2", V3(-0.5f, 4, 0), V3(0, 1, 0), V3(0, 0, 1)},
        {"beyond edge 0-1", V3(0.5f, -1, 0.5f), V3(0.5f, 0, 0), V3(0.5f, 0.5f, 0)},
        {"beyond edge 0-2", V3(-1, 0.25f, 0), V3(0, 0.25f, 0), V3(0.75f, 0, 0.25f)},
        {"beyond the hypotenuse", V3(1, 1, -1), V3(0.5f, 0.5f, 0), V3(0, 0.5f, 0.5f)},
    };
    for (ClosestCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        V3 closest, bary;
        tri->closestPoint(c.p, closest, bary);
        expectNear(closest, c.closest);
        expectNear(bary, c.bary);
        // Weights that add up to 1 let per-corner values be blended without scaling them.
        EXPECT_NEAR(bary.x + bary.y + bary.z, 1.0f, 1e-6f);
    }
}

TEST(TriangleTopology, DegenerateTriangleHasNoAreaNormalOrHits)
{
    MeshData data;
    // The points lie on one line, so the cross product of any two sides is zero, and area and
    // normal with it.
    data.P = {V3(0, 0, 0), V3(1, 1, 1), V3(2, 2, 2)};
    data.N = {V3(0, 0, 1), V3(0, 0, 1), V3(0, 0, 1)};
    data.faceCounts = {3};
    data.vertexIds = {0, 1, 2};
    ZK::GeoTriMeshFn fn(meshfixture::makeMesh(data), "P", "N");
    ASSERT_EQ(fn.m_triangles.size(), 1u);
    ZK::Triangle const& t = fn.m_triangles[0];
    EXPECT_EQ(t.area(), 0.0f);
    expectNear(t.m_normal, V3(0, 0, 0));
    V3 hit, bary;
    double param = 0;
    // The segment passes through (0.5, 0.5, 0.5), which lies on the collapsed triangle, and still
    // must not count as a hit.
    EXPECT_FALSE(t.intersects(V3(1, 0, 0), V3(0, 1, 1), hit, param, bary));
    // Without a plane there is nothing to project onto: the point stays
    // where it is (dividing by the zero normal's length gave NaN).
    EXPECT_EQ(t.project(V3(1, 0, 0)), V3(1, 0, 0));
}

TEST(TriangleTopology, FacesAreFannedFromTheirFirstVertex)
{
    // A quad A B C D, a face of two vertices, then a triangle.
    MeshData data;
    data.P = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0), V3(2, 0, 0)};
    data.N.assign(5, V3(0, 0, 1));
    data.faceCounts = {4, 2, 3};
    // The skipped face still uses up entries 4 and 5, so the last triangle has to start reading at
    // entry 6.
    data.vertexIds = {0, 1, 2, 3, /* skipped */ 4, 1, /* triangle */ 1, 4, 2};
    // The 9s belong to the skipped face and would show up below if its UVs were read by mistake.
    data.u = {0, 1, 1, 0, 9, 9, 0.1f, 0.2f, 0.3f};
    data.v = {0, 0, 1, 1, 9, 9, 0.4f, 0.5f, 0.6f};
    ZK::GeoTriMeshFn fn(meshfixture::makeMesh(data), "P", "N");
    ASSERT_TRUE(fn.isValid());
    ASSERT_EQ(fn.m_triangles.size(), 3u);

    struct Expected
    {
        int ids[3];
        // Index of the source polygon, skipped ones included: the third triangle comes from face
        // 2.
        std::int64_t face;
        float u[3];
    } const expected[] = {
        {{0, 1, 2}, 0, {0, 1, 1}},
        {{0, 2, 3}, 0, {0, 1, 0}},
        {{1, 4, 2}, 2, {0.1f, 0.2f, 0.3f}},
    };
    for (std::size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ZK::Triangle const& t = fn.m_triangles[i];
        EXPECT_EQ(t.m_index, std::int64_t(i));
        EXPECT_EQ(t.m_faceIndex, expected[i].face);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(t.m_vertexIds[k], expected[i].ids[k]);
            EXPECT_EQ(t.m_u[k], expected[i].u[k]);
        }
    }

    // The diagonal A-C belongs to both triangles of the quad.
    ZK::TriEdge const* diagonal = fn.m_triangles[0].m_edges[2];
    EXPECT_EQ(diagonal, fn.m_triangles[1].m_edges[0]);
    EXPECT_EQ(diagonal->m_triangles[0], &fn.m_triangles[0]);
    EXPECT_EQ(diagonal->m_triangles[1], &fn.m_triangles[1]);
    // The edge keeps the direction of the triangle that made it, here 2 -> 0, although the second
    // triangle runs along it as 0 -> 2.
    EXPECT_EQ(diagonal->m_vertices[0]->m_index, 2u);
    EXPECT_EQ(diagonal->m_vertices[1]->m_index, 0u);
    // Edge 1-2 is shared by the first and the last triangle.
    EXPECT_EQ(fn.m_triangles[0].m_edges[1], fn.m_triangles[2].m_edges[2]);
    EXPECT_EQ(fn.m_vertices[0].m_triangles.size(), 2u);
    // Three triangles have nine sides; the diagonal and edge 1-2 are each shared by two, which
    // leaves seven.
    EXPECT_EQ(fn.m_edges.size(), 7u);
}

TEST(TriangleTopology, CornersFollowVertexIdsOnInconsistentlyWoundFaces)
{
    // Both triangles run along the edge 0 -> 1, so the second one meets the
    // edge from the "wrong" side; its corners must still be its own vertices.
    MeshData data;
    data.P = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(0, -1, 0)};
    data.N.assign(4, V3(0, 0, 1));
    data.faceCounts = {3, 3};
    data.vertexIds = {0, 1, 2, 0, 1, 3};
    ZK::GeoTriMeshFn fn(meshfixture::makeMesh(data), "P", "N");
    ASSERT_EQ(fn.m_triangles.size(), 2u);
    ZK::Triangle const& second = fn.m_triangles[1];
    // An edge is matched by its two vertices in either direction, so equal direction does not
    // create a second one.
    EXPECT_EQ(second.m_edges[0], fn.m_triangles[0].m_edges[0]);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(second.getVertex(k)->m_index, std::size_t(second.m_vertexIds[k]));
    // (0,0,0), (1,0,0), (0,-1,0) winds clockwise seen from +z.
    expectNear(second.m_normal, V3(0, 0, -1));
    // The opposed winding flips the normal but leaves the area positive.
    EXPECT_FLOAT_EQ(second.area(), 0.5f);
    V3 closest, bary;
    second.closestPoint(V3(0.25f, -0.25f, 1), closest, bary);
    expectNear(closest, V3(0.25f, -0.25f, 0));
    // The weights follow vertices 0, 1 and 3: 0.25 of (1, 0, 0) plus 0.25 of (0, -1, 0) gives the
    // point above.
    expectNear(bary, V3(0.5f, 0.25f, 0.25f));
}

} // namespace
