// The records of a triangle mesh function set are the same whichever number
// of threads builds them: every list in its documented order.

#include "geometry/zkGeoTriMeshFn.h"
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using meshfixture::MeshData;
using meshfixture::V3;

namespace
{

using Ids = std::vector<std::int64_t>;

// The links of a function set as indices into its arrays (-1 for null).
struct Links
{
    std::vector<Ids> vertexTriangles, vertexEdges;
    std::vector<Ids> edges;     // first end, second end, creating triangle, other triangle
    std::vector<Ids> triangles; // three corner ids, three edges, face index

    bool operator==(Links const& o) const
    {
        return vertexTriangles == o.vertexTriangles && vertexEdges == o.vertexEdges && edges == o.edges &&
               triangles == o.triangles;
    }
};

Links linksOf(ZK::GeoTriMeshFn const& fn)
{
    auto triangle = [&](ZK::Triangle const* t) -> std::int64_t { return t ? t - fn.m_triangles.data() : -1; };
    auto edge = [&](ZK::TriEdge const* e) -> std::int64_t { return e ? e - fn.m_edges.data() : -1; };
    auto vertex = [&](ZK::TriVertex const* v) -> std::int64_t { return v ? v - fn.m_vertices.data() : -1; };
    Links links;
    for (ZK::TriVertex const& v : fn.m_vertices)
    {
        links.vertexTriangles.emplace_back();
        for (ZK::Triangle const* t : v.m_triangles)
            links.vertexTriangles.back().push_back(triangle(t));
        links.vertexEdges.emplace_back();
        for (ZK::TriEdge const* e : v.m_edges)
            links.vertexEdges.back().push_back(edge(e));
    }
    for (ZK::TriEdge const& e : fn.m_edges)
        links.edges.push_back({vertex(e.m_vertices[0]), vertex(e.m_vertices[1]), triangle(e.m_triangles[0]),
                               triangle(e.m_triangles[1])});
    for (ZK::Triangle const& t : fn.m_triangles)
    {
        links.triangles.push_back({t.m_vertexIds[0], t.m_vertexIds[1], t.m_vertexIds[2], edge(t.m_edges[0]),
                                   edge(t.m_edges[1]), edge(t.m_edges[2]), t.m_faceIndex});
        EXPECT_EQ(t.m_index, triangle(&t));
    }
    return links;
}

// The links by their definition, one corner after the other: polygons fanned
// from their first face-vertex; edge k of a triangle joins corners k and
// k + 1; an edge is made by the first corner joining its two vertices (a
// corner joining a vertex to itself always makes one), and every later
// corner joining them makes its triangle the edge's other triangle.
Links expectedLinks(MeshData const& data)
{
    Links links;
    links.vertexTriangles.resize(data.P.size());
    links.vertexEdges.resize(data.P.size());
    std::map<std::pair<int, int>, std::int64_t> edgeOf;
    std::size_t offset = 0;
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f)
    {
        std::size_t const n = std::size_t(data.faceCounts[f]);
        for (std::size_t j = 1; j + 1 < n; ++j)
        {
            std::int64_t const t = std::int64_t(links.triangles.size());
            int const ids[3] = {data.vertexIds[offset], data.vertexIds[offset + j], data.vertexIds[offset + j + 1]};
            Ids record = {ids[0], ids[1], ids[2], -1, -1, -1, std::int64_t(f)};
            for (int k = 0; k < 3; ++k)
            {
                int const a = ids[k], b = ids[(k + 1) % 3];
                links.vertexTriangles[std::size_t(a)].push_back(t);
                auto const key = std::make_pair(std::min(a, b), std::max(a, b));
                auto const found = edgeOf.find(key);
                std::int64_t e;
                if (a != b && found != edgeOf.end())
                {
                    e = found->second;
                    links.edges[std::size_t(e)][3] = t;
                }
                else
                {
                    e = std::int64_t(links.edges.size());
                    links.edges.push_back({a, b, t, -1});
                    links.vertexEdges[std::size_t(a)].push_back(e);
                    links.vertexEdges[std::size_t(b)].push_back(e);
                    if (a != b)
                        edgeOf[key] = e;
                }
                record[3 + std::size_t(k)] = e;
            }
            links.triangles.push_back(record);
        }
        offset += n;
    }
    return links;
}

// Bit patterns of every value a function set computes, with its transforms
// and some surface queries.
std::vector<std::uint32_t> valuesOf(ZK::GeoTriMeshFn& fn)
{
    std::vector<std::uint32_t> bits;
    auto put = [&bits](float const* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
        {
            std::uint32_t b;
            std::memcpy(&b, &values[i], sizeof b);
            bits.push_back(b);
        }
    };
    fn.buildTransforms();
    for (ZK::TriVertex const& v : fn.m_vertices)
    {
        put(v.m_normal.getValue(), 3);
        put(v.m_dPdu.getValue(), 3);
        put(v.m_dPdv.getValue(), 3);
    }
    for (ZK::Triangle const& t : fn.m_triangles)
    {
        put(t.m_normal.getValue(), 3);
        put(t.m_dPdu.getValue(), 3);
        put(t.m_dPdv.getValue(), 3);
        put(t.m_u, 3);
        put(t.m_v, 3);
        for (Imath::M33f const& m : t.m_cornerRotations)
            put(m.getValue(), 9);
    }
    put(fn.m_bounds.min.getValue(), 3);
    put(fn.m_bounds.max.getValue(), 3);
    for (V3 const& p : fn.m_positions)
    {
        V3 point(0.0f), normal(0.0f), bary(0.0f);
        int triangle = -1;
        V3 const above = p + V3(0.1f, 0.2f, 0.4f);
        bits.push_back(fn.closestPoint(above, point, normal, bary, triangle, nullptr) ? 1u : 0u);
        bits.push_back(fn.surelyAbove(p + V3(0.0f, 0.0f, 2.0f)) ? 1u : 0u);
        bits.push_back(std::uint32_t(triangle));
        put(point.getValue(), 3);
        put(normal.getValue(), 3);
    }
    return bits;
}

// Face-vertex data of a polygon list; P gets a point per vertex id used.
MeshData polygons(std::vector<std::vector<int>> const& faces, int pointCount)
{
    MeshData data;
    for (int i = 0; i < pointCount; ++i)
        data.P.emplace_back(float(i % 4) + 0.1f * float(i / 4), float(i / 4), 0.05f * float(i % 3));
    for (auto const& face : faces)
    {
        data.faceCounts.push_back(int(face.size()));
        for (int id : face)
        {
            data.vertexIds.push_back(id);
            data.u.push_back(data.P[std::size_t(id)].x * 0.25f);
            data.v.push_back(data.P[std::size_t(id)].y * 0.25f);
        }
    }
    return data;
}

// A grid whose faces come in a scrambled order, every third one wound the
// other way: large enough for the build to be split among threads.
MeshData scrambledGrid(int nx, int ny)
{
    MeshData grid = meshfixture::gridData(nx, ny);
    std::size_t const faces = grid.faceCounts.size();
    MeshData data = grid;
    data.vertexIds.clear();
    data.u.clear();
    data.v.clear();
    for (std::size_t f = 0; f < faces; ++f)
    {
        std::size_t const from = (f * 7919) % faces;
        int corners[4] = {0, 1, 2, 3};
        if (f % 3 == 0)
            std::reverse(corners, corners + 4);
        for (int c : corners)
        {
            std::size_t const at = 4 * from + std::size_t(c);
            data.vertexIds.push_back(grid.vertexIds[at]);
            data.u.push_back(grid.u[at]);
            data.v.push_back(grid.v[at]);
        }
    }
    for (V3& p : data.P)
        p.z = 0.3f * std::sin(p.x) * std::cos(0.7f * p.y);
    return data;
}

struct BuildCase
{
    char const* name;
    MeshData data;
};

std::vector<BuildCase> buildCases()
{
    std::vector<BuildCase> cases = {
        {"quads with a border", meshfixture::gridData(3, 2)},
        // A pentagon and a hexagon sharing an edge, a lone triangle, and
        // faces too small to make a triangle.
        {"polygons", polygons({{0, 1, 2, 6, 5}, {2, 3, 7, 11, 10, 6}, {8, 9, 4}, {1, 0}, {}}, 12)},
        // Edge 0-1 is shared by three triangles, one of them wound the
        // other way; vertex 5 is used by no face.
        {"non-manifold edge and an unused vertex", polygons({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {2, 1, 4}}, 6)},
        {"mixed winding", polygons({{0, 1, 5, 4}, {1, 2, 6, 5}, {6, 7, 3, 2}, {4, 5, 9, 8}, {10, 9, 5, 6}}, 12)},
        // A face that repeats a vertex, and a triangle joining a vertex to
        // itself, next to ordinary faces.
        {"repeated vertex id", polygons({{0, 1, 1, 2}, {1, 3, 2}, {2, 3, 3}, {3, 2, 4, 5}}, 6)},
        {"scrambled grid", scrambledGrid(40, 30)},
    };
    // Rest and current pose for the transforms: the rest pose lies flat.
    for (BuildCase& c : cases)
        c.data.N.assign(c.data.P.size(), V3(0.0f, 0.0f, 1.0f));
    return cases;
}

std::shared_ptr<ZK::GeoObject> deformedMesh(MeshData const& data)
{
    auto mesh = meshfixture::makeMesh(data);
    std::vector<V3> rest = data.P;
    for (V3& p : rest)
        p.z = 0.0f;
    meshfixture::setValues(*mesh, "Pundef", ZK::AttributeTypes::Vertex, rest);
    meshfixture::setValues(*mesh, "Nundef", ZK::AttributeTypes::Vertex, data.N);
    return mesh;
}

TEST(TriMeshBuild, SameRecordsOnOneThreadAndOnMany)
{
    for (BuildCase const& c : buildCases())
    {
        SCOPED_TRACE(c.name);
        auto const mesh = deformedMesh(c.data);
        Links const expected = expectedLinks(c.data);
        ASSERT_FALSE(expected.triangles.empty());
        ASSERT_FALSE(expected.edges.empty());

        std::vector<std::uint32_t> values[2];
        int const threads[2] = {1, 16};
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE(threads[run]);
            tbb::task_arena(threads[run]).execute([&] {
                ZK::GeoTriMeshFn fn(mesh, "P", "N");
                ASSERT_TRUE(fn.isValid());
                EXPECT_TRUE(linksOf(fn) == expected);
                values[run] = valuesOf(fn);
            });
        }
        EXPECT_FALSE(values[0].empty());
        EXPECT_TRUE(values[0] == values[1]);
    }
}

// Without a normal attribute the vertex normals are summed over each
// vertex's triangles in order: the same bits on any number of threads.
TEST(TriMeshBuild, ComputedNormalsDoNotDependOnThreads)
{
    MeshData data = scrambledGrid(40, 30);
    data.N.clear();
    auto const mesh = meshfixture::makeMesh(data);
    std::vector<std::uint32_t> normals[2];
    int const threads[2] = {1, 16};
    for (int run = 0; run < 2; ++run)
        tbb::task_arena(threads[run]).execute([&] {
            ZK::GeoTriMeshFn fn(mesh, "P", "N");
            for (ZK::TriVertex const& v : fn.m_vertices)
                for (int k = 0; k < 3; ++k)
                {
                    std::uint32_t b;
                    std::memcpy(&b, &v.m_normal[k], sizeof b);
                    normals[run].push_back(b);
                }
        });
    ASSERT_EQ(normals[0].size(), 3 * data.P.size());
    EXPECT_TRUE(normals[0] == normals[1]);
}

} // namespace
