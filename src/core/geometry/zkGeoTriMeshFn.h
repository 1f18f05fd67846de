#pragma once

#include "geometry/zkKDTree.h"
#include "geometry/zkTriangleTopology.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>
#include <tbb/blocked_range.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZK
{

class GeoObject;
template <typename T> class Attribute;

// A polygon mesh turned into triangles linked by adjacency, with the surface
// queries the generators, modifiers and samplers work against: closest point,
// segment hits, vertex normals and derivatives, a k-d tree over the vertices,
// and per-corner rotations from the rest pose to the current pose.
//
// Polygons are fanned from their first face-vertex. The mesh data are checked
// on construction: an incomplete or inconsistent mesh (missing topology or
// positions, a vertex index out of range, attributes of the wrong length)
// is reported through the log and leaves an empty function set whose
// isValid() is false and whose queries answer nothing.
//
// Threads: the queries (closestPoint, intersects, getVertexPtr, the records)
// are read-only. getKdTree and buildTransforms build their structures once,
// whichever thread comes first, and may be called from many threads at once.
// recomputeNormals, rebuildKdTree and moving m_positions need the function
// set to themselves.
class GeoTriMeshFn : public std::enable_shared_from_this<GeoTriMeshFn>
{
public:
    using Vec3f = Imath::V3f;
    using Vec3Attribute = std::shared_ptr<Attribute<Imath::V3f>>;

    // Builds the topology over the named position and normal attributes,
    // falling back to "P" and "N" when the mesh lacks them. Without any
    // normal attribute the vertex normals are computed from the triangles.
    GeoTriMeshFn(std::shared_ptr<GeoObject> mesh, std::string positionName, std::string normalName);
    ~GeoTriMeshFn();

    GeoTriMeshFn(GeoTriMeshFn const&) = delete;
    GeoTriMeshFn& operator=(GeoTriMeshFn const&) = delete;

    // False when the mesh data were refused at construction.
    bool isValid() const { return m_valid; }

    // Vertex i, or null when i is not below the vertex count.
    TriVertex* getVertexPtr(std::size_t i);
    TriVertex const* getVertexPtr(std::size_t i) const;

    // Vertex normals from the current m_positions: area-weighted sums of the
    // face normals, normalised. The mesh attributes are not touched.
    void recomputeNormals();

    // Unit dP/du and dP/dv of the vertices in r from the triangles using them.
    void buildVertexDerivatives(tbb::blocked_range<std::size_t> const& r);

    // Once per function set: the per-vertex translations P - Pundef and the
    // per-corner rotations from the rest frame ("Pundef", "Nundef") to the
    // current frame ("P", "N"), then the k-d tree. Without a rest pose the
    // translations are zero and the rotations identity. Returns false (with
    // an error line) when the pose attributes do not match the mesh; the
    // function set is then left without deformation, as without a rest pose.
    bool buildTransforms();
    void buildTransformForVertex(tbb::blocked_range<std::size_t> const& r, Vec3Attribute P, Vec3Attribute Pundef,
                                 Vec3Attribute N, Vec3Attribute Nundef);
    void buildTransformForTriangle(tbb::blocked_range<std::size_t> const& r, Vec3Attribute P,
                                   Vec3Attribute Pundef, Vec3Attribute N, Vec3Attribute Nundef);

    // The k-d tree over m_positions, built on first use.
    std::shared_ptr<KDTree<float>> getKdTree();
    // Drops the tree and builds it again over the current m_positions.
    void rebuildKdTree();

    // The point of the surface nearest to p among the triangles of the 6
    // vertices nearest to p. With direction, triangles facing away from it are
    // skipped. On success point, normal (blend of the vertex normals), bary
    // (weights of corners 0, 1, 2) and triangle (its index) are written.
    bool closestPoint(Vec3f const& p, Vec3f& point, Vec3f& normal, Vec3f& bary, int& triangle,
                      Vec3f* direction);
    // The nearest hit along the segment a-b among the triangles of the
    // maxVertices vertices nearest to b (all vertices when negative).
    bool intersects(Vec3f const& a, Vec3f const& b, Vec3f& hit, Vec3f& normal, Vec3f& bary, int& triangle,
                    Vec3f* direction, int maxVertices);

    // True when p lies so far out along the surface's normals that no point c
    // closestPoint could answer has (c - p) . normal > 0: p is above the
    // surface wherever it is measured. False (undecided) otherwise, for
    // instance on a strongly curved surface. Needs the k-d tree (getKdTree),
    // which builds the bound with it.
    bool surelyAbove(Vec3f const& p) const;

    std::size_t numVertices() const { return m_vertices.size(); }
    std::size_t numTriangles() const { return m_triangles.size(); }

    std::vector<Imath::V3f> m_positions;
    std::vector<TriVertex> m_vertices;
    std::vector<TriEdge> m_edges;
    std::vector<Triangle> m_triangles;
    std::shared_ptr<GeoObject> m_object;
    std::shared_ptr<KDTree<float>> m_kdTree;
    std::atomic<bool> m_transformsBuilt{false};
    std::mutex m_transformsMutex;
    std::vector<Imath::V3f> m_vertexTranslations;
    Imath::Box3f m_bounds;

private:
    bool buildTables(std::string const& positionName, std::string const& normalName);
    void clearTables();
    // How the corners of the triangles link up, worked out from their
    // vertex ids alone for triangles of three distinct vertices: a corner is
    // (triangle t, k), numbered 3 t + k, and edge k of a triangle joins
    // corners k and k + 1. An edge is created by the first corner joining
    // its two vertices; it knows that corner's triangle and the last other
    // triangle using it.
    struct CornerLinks
    {
        using Index = std::uint32_t;
        static constexpr Index none = ~Index(0);
        static constexpr std::size_t kBlock = 256; // triangles per block of the edge numbering

        CornerLinks(std::size_t vertices, std::size_t triangles);
        // False when the corners or the vertices cannot be numbered by Index.
        bool indexable() const;
        // Fills everything below ids; needs ids.
        void findEdges();
        Index edgeCount() const { return blockEdges.back(); }

        std::size_t vertexCount, triangleCount;
        std::unique_ptr<Index[]> ids;                // per corner, its vertex
        std::vector<Index> firstUse;                 // per vertex, into users; one more than the vertices
        std::unique_ptr<Index[]> users;              // triangles of each vertex, ascending
        std::unique_ptr<Index[]> creator;            // per corner, the corner creating its edge
        std::unique_ptr<Index[]> lastUser;           // per corner, the last other triangle with its edge
        std::vector<Index> blockEdges;               // edges created before each block of triangles
        std::unique_ptr<Index[]> edgeAt;             // per creating corner, its edge
    };
    // The vertex and edge records of the filled triangles, one corner after
    // the other, and each triangle's frame; any triangles.
    void linkTrianglesInOrder();
    // The same records from the links, on many threads: the edges, in the
    // reserved m_edges, with the addresses the vertex and triangle records
    // will have; and the lists of the vertices [first, last) once their
    // records exist (the edge records may still be under construction).
    void buildEdges(CornerLinks const& links);
    void linkVertices(CornerLinks const& links, std::size_t first, std::size_t last);
    // The triangles used by the k vertices nearest to p, by ascending index,
    // without those facing away from direction; false when there are none.
    bool candidateTriangles(Vec3f const& p, std::size_t k, Vec3f const* direction,
                              std::vector<Triangle const*>& out);
    Vec3f blendedNormal(Triangle const& t, Vec3f const& bary) const;
    // The cone of the vertex normals and the surface's height along its
    // axis, for surelyAbove.
    void buildAboveBound();
    // Position of corner k of a triangle of this function set (the same
    // point as t.getVertex(k)->m_position, without the walk through edges).
    Vec3f const& corner(Triangle const& t, int k) const
    {
        return m_positions[static_cast<std::size_t>(t.m_vertexIds[k])];
    }

    bool m_valid = false;
    bool m_transformsOk = true; // written before m_transformsBuilt is set
    std::atomic<bool> m_kdTreeBuilt{false};
    std::mutex m_kdTreeMutex;
    // Unit axis of the normals' cone, largest distance of a vertex normal
    // from it (no bound when not finite), and the highest vertex along it.
    Imath::V3d m_normalAxis{0.0, 0.0, 0.0};
    double m_normalSpread = 0.0;
    double m_heightAlongAxis = 0.0;
    Imath::Box3d m_aboveBox;
    double m_boundsScale = 1.0;
    bool m_aboveBound = false;
    // Per vertex, the unit diagonal dP/du + dP/dv on the current pose; only
    // alive while buildTransforms runs.
    std::vector<Imath::V3f> m_deformedDiagonals;
    // Per vertex, the rotation of its corners as nine values row by row
    // (m_vertexRotationCount of them), and per triangle its dP/du, dP/dv on
    // m_positions and on the current pose; alive with m_deformedDiagonals.
    // Plain values, so that the arrays are not written before the vertex
    // pass writes them.
    std::unique_ptr<float[]> m_vertexRotations;
    std::size_t m_vertexRotationCount = 0;
    std::unique_ptr<Imath::V3f[]> m_triangleDerivatives;
};

} // namespace ZK
