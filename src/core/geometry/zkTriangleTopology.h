#pragma once

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZK
{

template <typename T> class Attribute;

struct Triangle;
struct TriEdge;

// The records of a triangulated mesh, built and owned by ZK::GeoTriMeshFn.
// They are plain structures linked by raw pointers into the function set's
// arrays; positions live in the function set's position array. Once the
// function set is built every read-only operation may run on any number of
// threads.

// One mesh point with the triangles and edges that use it.
struct TriVertex
{
    std::vector<Triangle*> m_triangles;   // triangles using this vertex, in build order
    std::vector<TriEdge*> m_edges;        // edges ending at this vertex, in creation order
    std::size_t m_index = 0;              // position index, the value triangles refer to
    Imath::V3f* m_position = nullptr;     // into the function set's position array
    Imath::V3f m_normal{0.0f, 0.0f, 0.0f};
    Imath::V3f m_dPdu{0.0f, 0.0f, 0.0f};  // unit direction of increasing u (zero until computed)
    Imath::V3f m_dPdv{0.0f, 0.0f, 0.0f};  // unit direction of increasing v (zero until computed)

    // u and v of this vertex as a corner of t; 0, 0 when it is not a corner.
    void getTriangleUV(Triangle const* t, float& u, float& v) const;
    // The first edge whose other end has the given index; null when none
    // (and always null for this vertex's own index).
    TriEdge* findConnectedEdgeWithVertexAtIndex(std::size_t index) const;
    // For each edge in order, its end that is not this vertex.
    void getConnectedVertices(std::vector<TriVertex*>& out) const;
    void getConnectedTriangles(std::vector<Triangle*>& out) const;
};

// An edge between two vertices, known to up to two triangles.
struct TriEdge
{
    // The ends, in the direction in which the creating triangle runs along it.
    TriVertex* m_vertices[2] = {nullptr, nullptr};
    // The creating triangle, and the other triangle that shares the edge (null
    // on a border; the last one built when more than two share it).
    Triangle* m_triangles[2] = {nullptr, nullptr};
};

// One triangle: corner vertex ids, texture coordinates, edges and its frame.
struct Triangle
{
    // Rest-to-deformed rotation at each corner (row-vector convention),
    // identity until the function set builds its transforms.
    Imath::M33f m_cornerRotations[3];
    std::int32_t m_vertexIds[3] = {0, 0, 0};
    float m_u[3] = {0.0f, 0.0f, 0.0f};
    float m_v[3] = {0.0f, 0.0f, 0.0f};
    TriEdge* m_edges[3] = {nullptr, nullptr, nullptr}; // edge k joins corner k to corner (k + 1) mod 3
    std::int64_t m_index = 0;      // position in the function set's triangle array
    std::int64_t m_faceIndex = 0;  // polygon this triangle came from
    Imath::V3f m_normal{0.0f, 0.0f, 0.0f};  // unit face normal, zero when degenerate
    Imath::V3f m_dPdu{0.0f, 0.0f, 0.0f};
    Imath::V3f m_dPdv{0.0f, 0.0f, 0.0f};

    // Half the length of (p1 - p0) x (p2 - p0).
    float area() const;
    // The vertex at corner k (0, 1 or 2): the end of edge k whose index is
    // m_vertexIds[k], so the answer does not depend on how consistently the
    // neighbouring faces are wound.
    TriVertex* getVertex(std::size_t k) const;
    // Orthogonal projection of p onto the triangle's plane.
    Imath::V3f project(Imath::V3f const& p) const;
    // Hit test of the segment a-b against both faces, in double precision.
    // t receives the segment parameter as soon as the plane is crossed; hit
    // the point, bary the weights of corners 0, 1 and 2.
    bool intersects(Imath::V3f const& a, Imath::V3f const& b, Imath::V3f& hit, double& t, Imath::V3f& bary) const;
    // The point of the triangle nearest to p, with its barycentric weights.
    void closestPoint(Imath::V3f const& p, Imath::V3f& closest, Imath::V3f& bary) const;
    // The same two tests for explicit corner positions, for callers that
    // hold the positions array and want to skip the walk through the edges.
    static bool intersects(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2, Imath::V3f const& a,
                           Imath::V3f const& b, Imath::V3f& hit, double& t, Imath::V3f& bary);
    static void closestPoint(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2,
                             Imath::V3f const& p, Imath::V3f& closest, Imath::V3f& bary);
    // Unit directions of increasing u and v (zero where undefined) for the
    // given corner positions and this triangle's texture coordinates.
    void dPdUV(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2, Imath::V3f& dPdu,
               Imath::V3f& dPdv) const;
    // The same with the corner positions read from P at its current time;
    // zero when P lacks a corner's value.
    void dPdUV(std::shared_ptr<Attribute<Imath::V3f>> P, Imath::V3f& dPdu, Imath::V3f& dPdv) const;
    void dPdUV(std::vector<Imath::V3f> const& P, Imath::V3f& dPdu, Imath::V3f& dPdv) const;
    // Sets the derivatives from P and the unit normal from the corner positions.
    void complete(std::shared_ptr<Attribute<Imath::V3f>> P);
    void complete(std::vector<Imath::V3f> const& P);
    // Copy the corner texture coordinates from / into the first three
    // elements of u and v, which must hold at least three elements.
    void setUVs(std::vector<float>& u, std::vector<float>& v);
    void getUVs(std::vector<float>& u, std::vector<float>& v) const;
};

} // namespace ZK
