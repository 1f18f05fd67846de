// Ray and closest-normal queries on meshes, by brute force over the faces
// (each polygon a fan of triangles).
#include <cmath>
#include <limits>

#include <maya/MFnMesh.h>
#include <maya/MPointArray.h>
#include <maya/MVector.h>

namespace
{

// Turns a homogeneous point into a plain vector by dividing by w, so (2, 4, 6) with w = 2 becomes
// (1, 2, 3). A w of zero is treated as 1 to avoid the division.
MVector toVector(MPoint const& p)
{
    return MVector(p.x / (p.w != 0.0 ? p.w : 1.0), p.y / (p.w != 0.0 ? p.w : 1.0), p.z / (p.w != 0.0 ? p.w : 1.0));
}

double dot(MVector const& a, MVector const& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Calls f(face, triangle, a, b, c) for every fan triangle.
template <typename F> void forEachTriangle(MFnMesh const& mesh, MSpace::Space space, F&& f)
{
    MPointArray points;
    MIntArray counts;
    MIntArray vertices;
    // If either read fails, f is never called, so a query ends as it would on an empty mesh.
    if (!mesh.getPoints(points, space) || !mesh.getVertices(counts, vertices))
        return;
    unsigned int offset = 0;
    for (unsigned int face = 0; face < counts.length(); ++face)
    {
        int const n = counts[face];
        // Each triangle shares the face's first vertex: a quad gives corners (0, 1, 2) as triangle
        // 0 and (0, 2, 3) as triangle 1. A face with fewer than three vertices gives none.
        for (int k = 1; k + 1 < n; ++k)
            f(static_cast<int>(face), k - 1, toVector(points[static_cast<unsigned int>(vertices[offset])]),
              toVector(points[static_cast<unsigned int>(vertices[offset + static_cast<unsigned int>(k)])]),
              toVector(points[static_cast<unsigned int>(vertices[offset + static_cast<unsigned int>(k) + 1])]));
        // The vertex list is flat across faces, so this must advance by n even when the face
        // produced no triangle.
        offset += static_cast<unsigned int>(n);
    }
}

MVector closestOnTriangle(MVector const& p, MVector const& a, MVector const& b, MVector const& c)
{
    // Ericson, "Real-Time Collision Detection", closest point on a triangle.
    MVector const ab = b - a, ac = c - a, ap = p - a;
    // The signs of these projections tell which corner, edge or interior region p falls in; the
    // tests below rely on their order.
    double const d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    MVector const bp = p - b;
    double const d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    double const vc = d1 * d4 - d3 * d2;
    // The divisor d1 - d3 equals the squared length of ab, so the edge must not have zero length.
    // getClosestNormal skips zero-area triangles before calling.
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return a + ab * (d1 / (d1 - d3));
    MVector const cp = p - c;
    double const d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    double const vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return a + ac * (d2 / (d2 - d6));
    double const va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Only the interior is left, where va, vb and vc are proportional to the weights of a, b and
    // c. With a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25,0.25,1) they are 0.5, 0.25 and
    // 0.25, giving (0.25,0.25,0).
    double const denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

} // namespace

// Keeps the hit with the smallest |t| over all fan triangles. The direction is not normalized, so
// t and maxParam count in multiples of its length: direction (0,0,2) reaches a plane 4 units away
// at t = 2. On a miss the hit outputs stay untouched.
bool MFnMesh::closestIntersection(MFloatPoint const& raySource, MFloatVector const& rayDirection, MIntArray const*,
                                  MIntArray const*, bool, MSpace::Space space, float maxParam,
                                  bool testBothDirections, MMeshIsectAccelParams*, MFloatPoint& hitPoint,
                                  float* hitRayParam, int* hitFace, int* hitTriangle, float* hitBary1,
                                  float* hitBary2, float tolerance, MStatus* status)
{
    if (status)
        *status = MStatus::kSuccess;
    MVector const origin(raySource.x, raySource.y, raySource.z);
    MVector const direction(rayDirection.x, rayDirection.y, rayDirection.z);
    double best = std::numeric_limits<double>::max();
    bool hit = false;
    forEachTriangle(*this, space, [&](int face, int triangle, MVector const& a, MVector const& b, MVector const& c) {
        // Moeller-Trumbore.
        MVector const e1 = b - a, e2 = c - a;
        MVector const p = direction ^ e2;
        double const det = dot(e1, p);
        // Near zero, the ray is parallel to the triangle or the triangle is degenerate. Taking the
        // absolute value lets hits from either side count.
        if (std::fabs(det) < 1e-12)
            return;
        MVector const s = origin - a;
        double const u = dot(s, p) / det;
        MVector const q = s ^ e1;
        double const v = dot(direction, q) / det;
        double const tol = static_cast<double>(tolerance);
        // The tolerance widens the triangle in barycentric units, not in distance.
        if (u < -tol || v < -tol || u + v > 1.0 + tol)
            return;
        double const t = dot(e2, q) / det;
        if ((!testBothDirections && t < 0.0) || std::fabs(t) > static_cast<double>(maxParam))
            return;
        // On a tie the earlier triangle wins.
        if (std::fabs(t) >= std::fabs(best))
            return;
        best = t;
        hit = true;
        MVector const at = origin + direction * t;
        hitPoint = MFloatPoint(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
        if (hitRayParam)
            *hitRayParam = static_cast<float>(t);
        if (hitFace)
            *hitFace = face;
        if (hitTriangle)
            *hitTriangle = triangle;
        // The weights belong to a and b in that order; c's weight is v, the remainder to 1.
        if (hitBary1)
            *hitBary1 = static_cast<float>(1.0 - u - v);
        if (hitBary2)
            *hitBary2 = static_cast<float>(u);
    });
    return hit;
}

// Returns the flat normal of the nearest fan triangle, not one blended from vertex normals.
MStatus MFnMesh::getClosestNormal(MPoint const& toThisPoint, MVector& theNormal, MSpace::Space space,
                                  int* closestPolygon, MMeshIsectAccelParams*) const
{
    MVector const p = toVector(toThisPoint);
    double best = std::numeric_limits<double>::max();
    bool found = false;
    forEachTriangle(*this, space, [&](int face, int, MVector const& a, MVector const& b, MVector const& c) {
        MVector const n = (b - a) ^ (c - a);
        // A zero-area triangle has no normal to return.
        if (n.length() == 0.0)
            return;
        MVector const d = closestOnTriangle(p, a, b, c) - p;
        // Squared distance is enough for comparing and saves the root.
        double const distance = dot(d, d);
        if (distance >= best)
            return;
        best = distance;
        found = true;
        theNormal = n.normal();
        if (closestPolygon)
            *closestPolygon = face;
    });
    // Also reached when every triangle was skipped as degenerate; theNormal and closestPolygon are
    // then unchanged.
    return found ? MStatus::kSuccess : MStatus(MStatus::kFailure, "The mesh has no faces");
}
