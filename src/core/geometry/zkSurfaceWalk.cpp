/*
 * Turns mesh triangles into records that walkAcrossSurface can step through without reading the
 * mesh's edges. walkFaces fills them in parallel, each task writing only its own elements; the
 * constructor derives the edge planes from the positions, then takes neighbours and hinge
 * rotations from the edges. Records point into mesh.m_triangles, so that vector must outlive them
 * unmoved.
 */
#include "geometry/zkSurfaceWalk.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "geometry/zkGeoTriMeshFn.h"

namespace ZK
{

namespace
{

using V3f = Imath::V3f;

V3f normalizedOrZero(V3f v)
{
    return v.normalize();
}

// The plane of edge a-b, perpendicular to the face, facing the opposite corner.
void edgePlane(V3f const& faceNormal, V3f const& a, V3f const& b, V3f const& opposite, V3f& normal, float& offset)
{
    V3f const e = normalizedOrZero(b - a);
    V3f const m = normalizedOrZero(faceNormal.cross(e));
    V3f const h = (opposite - a) + (opposite - b);
    // Facing the opposite corner makes distances positive inside, whichever way the corners wind.
    normal = h.dot(m) > 0.0f ? m : normalizedOrZero(-m);
    offset = -normal.dot(a);
}

} // namespace

WalkFace::WalkFace(Triangle const& source, std::vector<V3f> const& positions)
    : faceNormal(source.m_normal), triangle(&source)
{
    V3f const c[3] = {positions[static_cast<std::size_t>(source.m_vertexIds[0])],
                      positions[static_cast<std::size_t>(source.m_vertexIds[1])],
                      positions[static_cast<std::size_t>(source.m_vertexIds[2])]};
    faceOffset = -faceNormal.dot(c[0]);
    for (int k = 0; k < 3; ++k)
    {
        // Side k = 2 runs from corner 2 to corner 0, with corner 1 opposite; m_edges[k] must be
        // that same side.
        edgePlane(faceNormal, c[k], c[(k + 1) % 3], c[(k + 2) % 3], edgePlanes[k], edgeOffsets[k]);
        TriEdge const* edge = source.m_edges[k];
        if (!edge)
            continue;
        for (Triangle const* other : edge->m_triangles)
        {
            if (other && other->m_index != source.m_index)
            {
                // Later used to index the faces, so m_index must equal the triangle's position in
                // m_triangles. Where several others share the edge, the first listed wins.
                neighbours[k] = other->m_index;
                hingeRotations[k].setRotation(faceNormal, other->m_normal);
                break;
            }
        }
    }
}

std::vector<WalkFace> walkFaces(GeoTriMeshFn const& mesh)
{
    std::vector<Triangle> const& triangles = mesh.m_triangles;
    std::vector<WalkFace> faces(triangles.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1024),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              faces[i] = WalkFace(triangles[i], mesh.m_positions);
                      });
    return faces;
}

} // namespace ZK
