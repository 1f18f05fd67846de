#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

namespace ZK
{
class GeoTriMeshFn;
struct Triangle;

// A triangle prepared for walking points across its edges: the inward planes
// of its three edges, the triangle across each edge (-1 at an open border)
// and the rotation that folds this triangle's plane onto that neighbour's.
struct WalkFace
{
    Imath::V3f edgePlanes[3];
    float edgeOffsets[3] = {0.0f, 0.0f, 0.0f};
    std::int64_t neighbours[3] = {-1, -1, -1};
    float faceOffset = 0.0f;
    Imath::Quatf hingeRotations[3];
    Imath::V3f faceNormal{0.0f, 0.0f, 0.0f};
    Triangle const* triangle = nullptr;

    WalkFace() = default;
    WalkFace(Triangle const& source, std::vector<Imath::V3f> const& positions);
};

// The walk faces of every triangle of a function set, in triangle order.
std::vector<WalkFace> walkFaces(GeoTriMeshFn const& mesh);

// Walks point C, which left triangle `face` by a step in its plane, across the
// surface: at each edge it has crossed it is folded onto the next triangle
// about that edge, or, at an open border or one that blocked(neighbour)
// refuses, slid back onto the edge. Stops inside a triangle or after
// maxSteps edges. Answers the triangle it ends on; C is moved there.
template <typename Blocked>
std::size_t walkAcrossSurface(std::vector<WalkFace> const& faces, std::size_t face, Imath::V3f& C,
                              Blocked const& blocked, int maxSteps = 100)
{
    for (int walk = 0; walk < maxSteps; ++walk)
    {
        WalkFace const& current = faces[face];
        int edge = 0;
        float nearest = current.edgePlanes[0].dot(C) + current.edgeOffsets[0];
        for (int e = 1; e < 3; ++e)
        {
            float const distance = current.edgePlanes[e].dot(C) + current.edgeOffsets[e];
            if (distance < nearest)
            {
                nearest = distance;
                edge = e;
            }
        }
        if (nearest >= 0.0f)
            break;
        Imath::V3f const E = C - current.edgePlanes[edge] * nearest;
        std::int64_t const neighbour = current.neighbours[edge];
        // Sliding on (rather than stopping at the first crossing) keeps a
        // point that overshoots a corner from ending outside the current
        // triangle's other edge.
        if (neighbour < 0 || blocked(static_cast<std::size_t>(neighbour)))
        {
            C = E;
            continue;
        }
        C = E + current.hingeRotations[edge].rotateVector(C - E);
        face = static_cast<std::size_t>(neighbour);
    }
    return face;
}

} // namespace ZK
