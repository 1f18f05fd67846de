/*
 * Derives plain values from geometry and keeps no state: strand directions from neighbouring
 * points, and a mesh point's coordinates from its triangles.
 */
#include "geometry/zkGeometricAttributes.h"

#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkTriangleTopology.h"

namespace ZK
{

void strandTangents(Imath::V3f const* points, std::size_t n, Imath::V3f* tangents)
{
    if (n == 1)
        tangents[0] = Imath::V3f(0.0f);
    if (n < 2)
        return;
    // The output must not overlap points, since each step still reads the previous point.
    tangents[0] = (points[1] - points[0]).normalize();
    // The first segment serves twice: (0,0,0), (2,0,0), (2,3,0) give (1,0,0), (1,0,0), (0,1,0).
    for (std::size_t i = 1; i < n; ++i)
        tangents[i] = (points[i] - points[i - 1]).normalize();
}

Imath::V3f pointTextureCoordinate(GeoTriMeshFn const& mesh, std::size_t i)
{
    TriVertex const* vertex = i < mesh.numVertices() ? mesh.getVertexPtr(i) : nullptr;
    // The empty test also keeps count below from being zero.
    if (!vertex || vertex->m_triangles.empty())
        return Imath::V3f(0.0f);
    float sumU = 0.0f;
    float sumV = 0.0f;
    // Triangles weigh equally whatever their size: u of 0.2, 0.2 and 0.8 gives 0.4.
    for (Triangle const* triangle : vertex->m_triangles)
    {
        float u = 0.0f;
        float v = 0.0f;
        vertex->getTriangleUV(triangle, u, v);
        sumU += u;
        sumV += v;
    }
    float const count = static_cast<float>(vertex->m_triangles.size());
    return Imath::V3f(sumU / count, sumV / count, 0.0f);
}

} // namespace ZK
