// Feather objects as the authoring node writes them: three rows of k points
// (edge, rachis, edge) over a flat template, every ramp present.
#pragma once

#include "geometry/zkGeoObject.h"
#include "strands/strand_fixtures.h"

#include <cmath>

#include <memory>
#include <string>
#include <vector>

namespace feathertest
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;
using strandtest::setValues;
using strandtest::valuesOf;

// Nine ramp names that makeFeather first sets flat to zero. Four of them then get other values, so
// the five left at zero are curvature, linearity and the length, direction and azimuth variations.
// A name added here starts at zero in the feathers that makeFeather builds.
inline char const* const kRamps[] = {"feather_barb_density_curve",     "feather_barb_curvature",
                                     "feather_barb_linearity",         "feather_barb_width",
                                     "feather_barb_length_variation",  "feather_barb_direction_variation",
                                     "feather_barb_azimuth_variation", "feather_rachii_width",
                                     "feather_profile"};

// Writes a flat ramp: two points with the position in x (0 and 1) and the same value in y. A
// "_scalar" companion of 1 goes with it, so the ramp comes in the pair of attributes the feathers
// carry.
inline void setRamp(ZK::GeoObject& feather, std::string const& name, float value)
{
    setValues(feather, name, std::vector<V3f>{V3f(0.0f, value, 0.0f), V3f(1.0f, value, 0.0f)}, AT::Varying);
    setValues(feather, name + "_scalar", std::vector<float>{1.0f}, AT::Constant);
}

inline void setFloat(ZK::GeoObject& feather, std::string const& name, float value)
{
    setValues(feather, name, std::vector<float>{value}, AT::Uniform);
}

// The template rows (x = -halfWidth, 0, +halfWidth; y from 0 to length in
// k points), in the plane z = 0.
inline std::vector<V3f> templateRows(int k, float halfWidth = 0.25f, float length = 1.0f)
{
    // Rows are stored one after the other, so point i of row r is at r * k + i. The rachis root is
    // therefore P[k] and its tip P[2k - 1]; for k = 6 these are 6 and 11. k must be at least 2:
    // with k = 1 the division is 0 / 0 and y becomes NaN.
    std::vector<V3f> P;
    for (float x : {-halfWidth, 0.0f, halfWidth})
        for (int i = 0; i < k; ++i)
            P.emplace_back(x, length * float(i) / float(k - 1), 0.0f);
    return P;
}

// A procedural feather: "P" = placed rows, "Pundef" = the template, ramps
// with the authoring node's flat values (density 1, profile 1, width 1,
// rachis width 0.01, no variation, no curvature).
inline std::shared_ptr<ZK::GeoObject> makeFeather(std::string const& name, std::vector<V3f> const& P,
                                                  std::vector<V3f> const& rest)
{
    // P and rest should hold the same number of points, since both normal sets are sized from P.
    // The normals are +z for each point even when P holds turned rows.
    auto feather = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Feather);
    setValues(*feather, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*feather, "Pundef", rest, AT::Vertex);
    setValues(*feather, "N", std::vector<V3f>(P.size(), V3f(0, 0, 1)), AT::Vertex);
    setValues(*feather, "Nundef", std::vector<V3f>(P.size(), V3f(0, 0, 1)), AT::Vertex);
    // The zeroing loop has to come first: the four calls after it write the same names again, and
    // a later loop would wipe them out.
    for (char const* ramp : kRamps)
        setRamp(*feather, ramp, 0.0f);
    setRamp(*feather, "feather_barb_density_curve", 1.0f);
    setRamp(*feather, "feather_barb_width", 1.0f);
    setRamp(*feather, "feather_profile", 1.0f);
    setRamp(*feather, "feather_rachii_width", 0.01f);
    return feather;
}

inline std::shared_ptr<ZK::GeoObject> makeFeather(std::string const& name = "wing", int k = 6)
{
    return makeFeather(name, templateRows(k), templateRows(k));
}

// The template moved by `offset` after a turn about y by `angle` (radians).
inline std::vector<V3f> placedRows(int k, float angle, V3f const& offset, float halfWidth = 0.25f,
                                   float length = 1.0f)
{
    std::vector<V3f> P = templateRows(k, halfWidth, length);
    // The turn comes before the offset, so the rachis (x = z = 0) stays a straight line above the
    // offset. A quarter turn sends the edge at x = -0.25 to z = +0.25.
    float const c = std::cos(angle), s = std::sin(angle);
    for (V3f& p : P)
        p = V3f(c * p.x + s * p.z, p.y, -s * p.x + c * p.z) + offset;
    return P;
}

// A closed UV sphere with outward normals.
inline std::shared_ptr<ZK::GeoObject> sphereMesh(V3f const& centre, float radius, int rings = 24, int segments = 32)
{
    auto mesh = std::make_shared<ZK::GeoObject>("sphere", ZK::GeometryType::Mesh);
    std::vector<V3f> P, N;
    std::vector<int> counts, ids;
    P.push_back(centre + V3f(0, -radius, 0));
    N.push_back(V3f(0, -1, 0));
    for (int r = 1; r < rings; ++r)
    {
        // phi runs up from the bottom pole. The poles (r = 0 and r = rings) are single points
        // added outside the loop, as a ring there would hold `segments` copies of one point.
        float const phi = float(M_PI) * float(r) / float(rings);
        for (int s = 0; s < segments; ++s)
        {
            float const theta = 2.0f * float(M_PI) * float(s) / float(segments);
            V3f const n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
            P.push_back(centre + radius * n);
            N.push_back(n);
        }
    }
    P.push_back(centre + V3f(0, radius, 0));
    N.push_back(V3f(0, 1, 0));
    int const top = int(P.size()) - 1;
    // Index of point s on ring r, counted from 1 because the bottom pole is point 0. The modulo
    // closes the seam: with 32 segments, ring(1, 32) is ring(1, 0) = 1.
    auto ring = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s)
    {
        counts.push_back(3);
        ids.insert(ids.end(), {0, ring(1, s + 1), ring(1, s)});
        counts.push_back(3);
        ids.insert(ids.end(), {top, ring(rings - 1, s), ring(rings - 1, s + 1)});
    }
    // Quads join ring r to ring r + 1, so the last r is rings - 2. With 24 rings and 32 segments
    // that makes 22 * 32 = 704 quads beside the 64 cap triangles.
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            counts.push_back(4);
            ids.insert(ids.end(), {ring(r, s), ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s)});
        }
    setValues(*mesh, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*mesh, "N", N, AT::Vertex, AT::Dynamic);
    setValues(*mesh, "numFaceVertices", counts, AT::Face);
    setValues(*mesh, "vertexId", ids, AT::FaceVarying);
    return mesh;
}

} // namespace feathertest
