#pragma once

#include <cstddef>

#include <Imath/ImathVec.h>

// Attributes derived from an object's geometry for renderers and later
// nodes: unit tangents along strands and per-point texture coordinates of a
// triangle mesh.
namespace ZK
{
class GeoTriMeshFn;

// The unit tangents of a strand of n points: at the root the direction to the
// next point, at every other point the direction from the previous one,
// normalised as Imath does (a zero segment gives a zero tangent). A single
// point gets a zero tangent.
void strandTangents(Imath::V3f const* points, std::size_t n, Imath::V3f* tangents);

// The texture coordinates of mesh point i: the means of the u and of the v of
// its corners in the triangles that use it, as (u, v, 0); (0, 0, 0) for a
// point no triangle uses or one the mesh does not have.
Imath::V3f pointTextureCoordinate(GeoTriMeshFn const& mesh, std::size_t i);

} // namespace ZK
