#include "geometry/zkTriangleTopology.h"

#include "geometry/zkAttribute.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ZK
{

namespace
{

Imath::V3d toDouble(Imath::V3f const& v)
{
    return Imath::V3d(v.x, v.y, v.z);
}

// Orders the three corners by the given parameter (ties keep corner order)
// and returns the unit direction, across the triangle, along which that
// parameter stays constant and the other parameter increases. With key = u
// this is dP/dv, with key = v it is dP/du.
Imath::V3f isoDirection(Imath::V3f const* p, float const* key, float const* other)
{
    // A stable sort of the three corners, done as std::stable_sort does it
    // (corners 0 and 1 ordered, then merged from the back with corner 2), so
    // that keys that do not order (NaN) give the same corners too; it runs
    // for every triangle of a vertex whenever a mesh is built.
    int lo = 0, mid = 1, hi = 2;
    if (key[1] < key[0])
        std::swap(lo, mid);
    if (key[2] < key[mid])
    {
        hi = mid;
        if (key[2] < key[lo])
        {
            mid = lo;
            lo = 2;
        }
        else
            mid = 2;
    }
    float const span = key[hi] - key[lo];
    if (span < FLT_EPSILON)
        return Imath::V3f(0.0f, 0.0f, 0.0f);
    float const s = (key[mid] - key[lo]) / span;
    Imath::V3f const q = p[lo] * (1.0f - s) + p[hi] * s;
    float const otherQ = (1.0f - s) * other[lo] + s * other[hi];
    Imath::V3f const d = other[mid] < otherQ ? q - p[mid] : p[mid] - q;
    return d.normalized();
}

} // namespace

// ---------------------------------------------------------------------------
// TriVertex

void TriVertex::getTriangleUV(Triangle const* t, float& u, float& v) const
{
    u = 0.0f;
    v = 0.0f;
    if (!t)
        return;
    for (int k = 0; k < 3; ++k)
    {
        if (t->m_vertexIds[k] >= 0 && static_cast<std::size_t>(t->m_vertexIds[k]) == m_index)
        {
            u = t->m_u[k];
            v = t->m_v[k];
            return;
        }
    }
}

TriEdge* TriVertex::findConnectedEdgeWithVertexAtIndex(std::size_t index) const
{
    for (TriEdge* edge : m_edges)
    {
        for (TriVertex const* end : edge->m_vertices)
        {
            if (end && end != this && end->m_index == index)
                return edge;
        }
    }
    return nullptr;
}

void TriVertex::getConnectedVertices(std::vector<TriVertex*>& out) const
{
    out.resize(m_edges.size());
    for (std::size_t i = 0; i < m_edges.size(); ++i)
    {
        TriEdge const* edge = m_edges[i];
        out[i] = edge->m_vertices[0] == this ? edge->m_vertices[1] : edge->m_vertices[0];
    }
}

void TriVertex::getConnectedTriangles(std::vector<Triangle*>& out) const
{
    out = m_triangles;
}

// ---------------------------------------------------------------------------
// Triangle

TriVertex* Triangle::getVertex(std::size_t k) const
{
    if (k > 2 || !m_edges[k])
        return nullptr;
    TriEdge const* edge = m_edges[k];
    TriVertex* first = edge->m_vertices[0];
    TriVertex* second = edge->m_vertices[1];
    if (first && static_cast<std::int64_t>(first->m_index) == m_vertexIds[k])
        return first;
    if (second && static_cast<std::int64_t>(second->m_index) == m_vertexIds[k])
        return second;
    // Not reachable for records built by the function set; fall back to the
    // side of the edge this triangle was built on.
    return edge->m_triangles[1] == this ? second : first;
}

float Triangle::area() const
{
    Imath::V3f const& p0 = *getVertex(0)->m_position;
    Imath::V3f const& p1 = *getVertex(1)->m_position;
    Imath::V3f const& p2 = *getVertex(2)->m_position;
    return 0.5f * ((p1 - p0).cross(p2 - p0)).length();
}

Imath::V3f Triangle::project(Imath::V3f const& p) const
{
    Imath::V3f const& p0 = *getVertex(0)->m_position;
    float const nn = m_normal.dot(m_normal);
    if (nn == 0.0f)
        return p;
    return p - m_normal * ((p - p0).dot(m_normal) / nn);
}

bool Triangle::intersects(Imath::V3f const& a, Imath::V3f const& b, Imath::V3f& hit, double& t,
                          Imath::V3f& bary) const
{
    return intersects(*getVertex(0)->m_position, *getVertex(1)->m_position, *getVertex(2)->m_position, a, b, hit, t,
                      bary);
}

bool Triangle::intersects(Imath::V3f const& c0, Imath::V3f const& c1, Imath::V3f const& c2, Imath::V3f const& a,
                          Imath::V3f const& b, Imath::V3f& hit, double& t, Imath::V3f& bary)
{
    Imath::V3d const p0 = toDouble(c0);
    Imath::V3d const p1 = toDouble(c1);
    Imath::V3d const p2 = toDouble(c2);
    Imath::V3d const e1 = p1 - p0;
    Imath::V3d const e2 = p2 - p0;
    Imath::V3d const n = e1.cross(e2).normalized();

    Imath::V3d const da = toDouble(a);
    Imath::V3d const d = toDouble(b) - da;
    double const dn = d.dot(n);
    if (std::fabs(dn) < DBL_EPSILON)
        return false;

    t = -((da - p0).dot(n)) / dn;
    if (t < -0.0001 || t > 1.0001)
        return false;

    Imath::V3d const h = da + d * t;
    hit = Imath::V3f(static_cast<float>(h.x), static_cast<float>(h.y), static_cast<float>(h.z));

    Imath::V3d const w = h - p0;
    double const d11 = e1.dot(e1);
    double const d12 = e1.dot(e2);
    double const d22 = e2.dot(e2);
    double const w1 = e1.dot(w);
    double const w2 = e2.dot(w);
    double const den = d11 * d22 - d12 * d12;
    double const b1 = (d22 * w1 - d12 * w2) / den;
    double const b2 = (d11 * w2 - d12 * w1) / den;
    if (b1 < -0.0001 || b1 > 1.0001)
        return false;
    if (b2 < -0.0001 || b1 + b2 > 1.0001)
        return false;

    bary = Imath::V3f(static_cast<float>(1.0 - b1 - b2), static_cast<float>(b1), static_cast<float>(b2));
    return true;
}

void Triangle::closestPoint(Imath::V3f const& p, Imath::V3f& closest, Imath::V3f& bary) const
{
    closestPoint(*getVertex(0)->m_position, *getVertex(1)->m_position, *getVertex(2)->m_position, p, closest, bary);
}

void Triangle::closestPoint(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2, Imath::V3f const& p,
                            Imath::V3f& closest, Imath::V3f& bary)
{
    // Region-based point-to-triangle distance: the plane of the triangle is
    // split into seven regions by the lines of its edges; the parameters
    // (s, t) of the nearest point are solved per region.
    Imath::V3f const e0 = p1 - p0;
    Imath::V3f const e1 = p2 - p0;
    Imath::V3f const diff = p0 - p;

    float const a = e0.dot(e0);
    float const b = e0.dot(e1);
    float const c = e1.dot(e1);
    float const d = e0.dot(diff);
    float const e = e1.dot(diff);
    float const det = a * c - b * b;
    float s = b * e - c * d;
    float t = b * d - a * e;

    auto clampedRatio = [](float numer, float denom) {
        // numer / denom limited to [0, 1], for numer >= 0.
        return numer >= denom ? 1.0f : numer / denom;
    };

    if (s + t <= det)
    {
        if (s < 0.0f)
        {
            if (t < 0.0f) // region 4
            {
                if (d < 0.0f)
                {
                    t = 0.0f;
                    s = clampedRatio(-d, a);
                }
                else
                {
                    s = 0.0f;
                    t = e >= 0.0f ? 0.0f : clampedRatio(-e, c);
                }
            }
            else // region 3
            {
                s = 0.0f;
                t = e >= 0.0f ? 0.0f : clampedRatio(-e, c);
            }
        }
        else if (t < 0.0f) // region 5
        {
            t = 0.0f;
            s = d >= 0.0f ? 0.0f : clampedRatio(-d, a);
        }
        else // region 0, the interior
        {
            float const inv = 1.0f / det;
            s *= inv;
            t *= inv;
        }
    }
    else
    {
        float const denom = a - 2.0f * b + c;
        // Regions 2 and 6 lie beyond corners 2 and 1: the nearest point is on
        // the far edge (along's parameter) or on the edge from the base corner
        // to that corner (other's parameter, along then 0).
        auto cornerRegion = [&](float tmp0, float tmp1, float linear, float quadratic, float& along,
                                float& other) {
            if (tmp1 > tmp0)
            {
                along = clampedRatio(tmp1 - tmp0, denom);
                other = 1.0f - along;
            }
            else
            {
                along = 0.0f;
                other = tmp1 <= 0.0f ? 1.0f : (linear >= 0.0f ? 0.0f : -linear / quadratic);
            }
        };
        if (s < 0.0f) // region 2
            cornerRegion(b + d, c + e, e, c, s, t);
        else if (t < 0.0f) // region 6
            cornerRegion(b + e, a + d, d, a, t, s);
        else // region 1
        {
            float const numer = c + e - b - d;
            if (numer <= 0.0f)
            {
                s = 0.0f;
                t = 1.0f;
            }
            else
            {
                s = clampedRatio(numer, denom);
                t = 1.0f - s;
            }
        }
    }

    closest = p0 + e0 * s + e1 * t;
    bary = Imath::V3f(1.0f - s - t, s, t);
}

void Triangle::dPdUV(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2, Imath::V3f& dPdu,
                     Imath::V3f& dPdv) const
{
    Imath::V3f const p[3] = {p0, p1, p2};
    dPdv = isoDirection(p, m_u, m_v);
    dPdu = isoDirection(p, m_v, m_u);
}

void Triangle::dPdUV(std::vector<Imath::V3f> const& P, Imath::V3f& dPdu, Imath::V3f& dPdv) const
{
    for (std::int32_t id : m_vertexIds)
    {
        if (id < 0 || static_cast<std::size_t>(id) >= P.size())
        {
            dPdu = dPdv = Imath::V3f(0.0f, 0.0f, 0.0f);
            return;
        }
    }
    dPdUV(P[m_vertexIds[0]], P[m_vertexIds[1]], P[m_vertexIds[2]], dPdu, dPdv);
}

void Triangle::dPdUV(std::shared_ptr<Attribute<Imath::V3f>> P, Imath::V3f& dPdu, Imath::V3f& dPdv) const
{
    if (!P)
    {
        dPdu = dPdv = Imath::V3f(0.0f, 0.0f, 0.0f);
        return;
    }
    dPdUV(P->readable(P->time()), dPdu, dPdv);
}

void Triangle::complete(std::vector<Imath::V3f> const& P)
{
    dPdUV(P, m_dPdu, m_dPdv);
    Imath::V3f const& p0 = *getVertex(0)->m_position;
    Imath::V3f const& p1 = *getVertex(1)->m_position;
    Imath::V3f const& p2 = *getVertex(2)->m_position;
    m_normal = (p1 - p0).cross(p2 - p0).normalized();
}

void Triangle::complete(std::shared_ptr<Attribute<Imath::V3f>> P)
{
    static std::vector<Imath::V3f> const none;
    complete(P ? P->readable(P->time()) : none);
}

void Triangle::setUVs(std::vector<float>& u, std::vector<float>& v)
{
    for (std::size_t k = 0; k < 3; ++k)
    {
        if (k < u.size())
            m_u[k] = u[k];
        if (k < v.size())
            m_v[k] = v[k];
    }
}

void Triangle::getUVs(std::vector<float>& u, std::vector<float>& v) const
{
    if (u.size() < 3)
        u.resize(3);
    if (v.size() < 3)
        v.resize(3);
    for (std::size_t k = 0; k < 3; ++k)
    {
        u[k] = m_u[k];
        v[k] = m_v[k];
    }
}

} // namespace ZK
