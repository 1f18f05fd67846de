// Relaxation of the points scattered on a mesh: rounds of repulsion between
// neighbours, with each point walking along the rest surface across triangle
// edges.

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

#include "foundation/zkUtils.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorNodeSupport.h"
#include "nodes/zkQuorNodeRandom.h"
#include "nodes/zkQuorScatter.h"
#include "nodes/zkQuorScatterParameters.h"

namespace
{

using Vec3f = Imath::V3f;

constexpr float kEpsilon = 1.1920929e-07f;
constexpr int kMaxWalkSteps = 100;

Vec3f normalizedOrZero(Vec3f v)
{
    return v.normalize();
}

// Runs body over positions 0 to count - 1 of the accepted list.
template <typename Body>
void forEachAccepted(std::size_t count, Body const& body)
{
    tbb::parallel_for(zkQuorNode::Range(0, count, 1), body, tbb::auto_partitioner());
}

} // namespace

void zkQuorScatter::RelaxFace::computeEdgePlane(Vec3f const& a, Vec3f const& b, Vec3f const& opposite,
                                                Vec3f& normal, float& offset) const
{
    Vec3f const e = normalizedOrZero(b - a);
    Vec3f const m = normalizedOrZero(faceNormal.cross(e));
    Vec3f const h = (opposite - a) + (opposite - b);
    normal = h.dot(m) > 0.0f ? m : normalizedOrZero(-m);
    offset = -normal.dot(a);
}

void zkQuorScatter::RelaxFace::init(ZK::Triangle const* source, std::vector<Vec3f> const& positions)
{
    triangle = source;
    faceNormal = source->m_normal;
    Vec3f const c[3] = {positions[static_cast<std::size_t>(source->m_vertexIds[0])],
                        positions[static_cast<std::size_t>(source->m_vertexIds[1])],
                        positions[static_cast<std::size_t>(source->m_vertexIds[2])]};
    faceOffset = -faceNormal.dot(c[0]);
    for (int k = 0; k < 3; ++k)
    {
        computeEdgePlane(c[k], c[(k + 1) % 3], c[(k + 2) % 3], edgePlanes[k], edgeOffsets[k]);
        neighbours[k] = -1;
        hingeRotations[k] = Imath::Quatf();
        ZK::TriEdge const* edge = source->m_edges[k];
        if (!edge)
            continue;
        for (ZK::Triangle const* other : edge->m_triangles)
        {
            if (other && other->m_index != source->m_index)
            {
                neighbours[k] = other->m_index;
                hingeRotations[k].setRotation(faceNormal, other->m_normal);
                break;
            }
        }
    }
}

void zkQuorScatter::relax(int iterations, int seed)
{
    if (iterations <= 0 || m_accepted.empty())
        return;
    if (!m_meshFn)
    {
        error("Unable to access triangulated mesh for relax.");
        return;
    }
    std::size_t const count = m_accepted.size();
    m_relaxPositions.assign(count, Vec3f(0.0f));
    m_forces.assign(count, Vec3f(0.0f));
    m_obeyFaceSet = parameter(ZK::Scatter::parameters().relaxObeyFaceSet)->asBoolean();
    std::vector<ZK::Triangle> const& triangles = m_meshFn->m_triangles;
    m_relaxFaces.resize(triangles.size());
    tbb::parallel_for(Range(0, triangles.size(), 1024), [&](Range const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            m_relaxFaces[i].init(&triangles[i], m_meshFn->m_positions);
    });

    for (int round = 0; round < iterations; ++round)
    {
        forEachAccepted(count, [&](Range const& range) { setRelaxPositions(range, round); });
        m_relaxTree.generate(m_relaxPositions);
        forEachAccepted(count, [&](Range const& range) { computeRepelForce(range, seed); });
        forEachAccepted(count, [&](Range const& range) { updateRelaxedPositions(range); });
    }
    forEachAccepted(count, [&](Range const& range) { rebaseGeneratedPoints(range); });

    m_relaxTree.clear();
    m_relaxPositions.clear();
    m_forces.clear();
    m_relaxFaces.clear();
}

void zkQuorScatter::setRelaxPositions(Range const& range, int round)
{
    float const spacingArea = m_density * m_totalSize;
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        GeneratedPoint& point = *m_candidates[static_cast<std::size_t>(m_accepted[k])];
        m_relaxPositions[k] = point.position;
        if (round != 0)
            continue;
        // The spacing the point's local density asks for: the expected count,
        // a single-precision product truncated to int. It is at least one, so
        // a very thin density gives a wide but finite reach.
        float const expected = spacingArea * point.densityValue;
        float n = 1.0f;
        if (expected >= 2147483648.0f)
            n = static_cast<float>(std::numeric_limits<std::int32_t>::max());
        else if (expected >= 1.0f)
            n = static_cast<float>(static_cast<std::int32_t>(expected));
        point.relaxRadius = 2.0f * std::sqrt(m_totalSize / n);
    }
}

void zkQuorScatter::computeRepelForce(Range const& range, int seed)
{
    std::int32_t const base = ZK::NodeRandom::baseSeed(seed, id());
    std::vector<ZK::TDistancedIndex<float>> neighbours;
    Imath::Rand48 generator;
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        m_forces[k] = Vec3f(0.0f);
        GeneratedPoint const& point = *m_candidates[static_cast<std::size_t>(m_accepted[k])];
        Vec3f const& P = m_relaxPositions[k];
        Vec3f const& N = point.normal;
        neighbours.clear();
        m_relaxTree.radiusQuery(P, point.relaxRadius, neighbours);
        for (std::size_t b = 0; b < neighbours.size(); ++b)
        {
            generator = ZK::elementRandom(base, static_cast<std::int32_t>(b));
            std::size_t const index = neighbours[b].index;
            GeneratedPoint const* other = m_candidates[static_cast<std::size_t>(m_accepted[index])];
            if (index == k || !other || other->normal.dot(N) < 0.0f)
                continue;
            Vec3f Q = m_relaxPositions[index];
            if (other->element != point.element)
                Q = Q - N * (Q - P).dot(N);
            Vec3f d = P - Q;
            float const h = d.length();
            float const w = 1.0f - h / other->relaxRadius;
            if (w <= 0.0f)
                continue;
            if (h < kEpsilon)
            {
                do
                {
                    d.x = static_cast<float>(2.0 * generator.nextf() - 1.0);
                    d.y = static_cast<float>(2.0 * generator.nextf() - 1.0);
                    d.z = static_cast<float>(2.0 * generator.nextf() - 1.0);
                } while (d.length2() > 1.0f);
            }
            m_forces[k] += normalizedOrZero(d) * (w * w * other->relaxRadius);
        }
    }
}

void zkQuorScatter::updateRelaxedPositions(Range const& range)
{
    bool const obeyFaceSet = m_faceSetOn && m_obeyFaceSet;
    std::vector<ZK::Triangle> const& triangles = m_meshFn->m_triangles;
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        GeneratedPoint& point = *m_candidates[static_cast<std::size_t>(m_accepted[k])];
        std::size_t face = static_cast<std::size_t>(point.element);
        Vec3f const& n = m_relaxFaces[face].faceNormal;
        Vec3f step = m_forces[k] * 0.25f;
        step -= n * n.dot(step);
        Vec3f C = point.position + step;

        for (int walk = 0; walk < kMaxWalkSteps; ++walk)
        {
            RelaxFace const& current = m_relaxFaces[face];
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
            Vec3f const E = C - current.edgePlanes[edge] * nearest;
            std::int64_t const neighbour = current.neighbours[edge];
            // An open border, or the border of the face set the points obey:
            // the point slides along it. Sliding on (rather than stopping at
            // the first crossing) keeps a point that overshoots a corner from
            // ending outside the current triangle's other edge.
            if (neighbour < 0 ||
                (obeyFaceSet &&
                 !m_faceSet.count(static_cast<std::int32_t>(triangles[static_cast<std::size_t>(neighbour)].m_faceIndex))))
            {
                C = E;
                continue;
            }
            Imath::Quatf const& hinge = current.hingeRotations[edge];
            C = E + hinge.rotateVector(C - E);
            face = static_cast<std::size_t>(neighbour);
        }
        point.position = C;
        point.element = face;
    }
}

void zkQuorScatter::rebaseGeneratedPoints(Range const& range)
{
    std::vector<ZK::Triangle> const& triangles = m_meshFn->m_triangles;
    std::vector<Vec3f> const& rest = m_meshFn->m_positions;
    auto const NundefAttribute = currentObject()->getAttributeAs<Vec3f>("Nundef");
    std::vector<Vec3f> const& Nundef = NundefAttribute->readable(NundefAttribute->time());
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        GeneratedPoint& point = *m_candidates[static_cast<std::size_t>(m_accepted[k])];
        ZK::Triangle const& triangle = triangles[static_cast<std::size_t>(point.element)];
        std::size_t const i[3] = {static_cast<std::size_t>(triangle.m_vertexIds[0]),
                                  static_cast<std::size_t>(triangle.m_vertexIds[1]),
                                  static_cast<std::size_t>(triangle.m_vertexIds[2])};
        Vec3f weights;
        ZK::computeBarycentricCoordinates(rest[i[0]], rest[i[1]], rest[i[2]], point.position, weights);
        point.weights = weights;
        point.normal = (Nundef[i[0]] * weights.x + Nundef[i[1]] * weights.y + Nundef[i[2]] * weights.z).normalize();
        point.s = weights.x * triangle.m_u[0] + weights.y * triangle.m_u[1] + weights.z * triangle.m_u[2];
        point.t = weights.x * triangle.m_v[0] + weights.y * triangle.m_v[1] + weights.z * triangle.m_v[2];
    }
}
