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

// Distance under which two points count as coincident, so that computeRepelForce() draws a random
// direction instead of using their difference.
constexpr float kEpsilon = 1.1920929e-07f;
constexpr int kMaxWalkSteps = 100;

// Imath's normalize() leaves a zero vector at zero instead of dividing by its length. The argument
// is a copy, so the caller's vector keeps its length.
Vec3f normalizedOrZero(Vec3f v)
{
    return v.normalize();
}

// Runs body over positions 0 to count - 1 of the accepted list; a point's work
// is a neighbour query or a short walk, so a few hundred per task.
template <typename Body>
void forEachAccepted(std::size_t count, Body const& body)
{
    tbb::parallel_for(zkQuorNode::Range(0, count, 256), body, tbb::auto_partitioner());
}

} // namespace

// Each round has three passes, and each must finish before the next starts. Forces are computed
// from the snapshot in m_relaxPositions while moves go to the points themselves, so no force sees
// a neighbour that has already moved, however the ranges are split between threads.
void zkQuorScatter::relax(Tables const& tables, int iterations, int seed)
{
    if (iterations <= 0 || m_accepted.empty())
        return;
    if (!tables.meshFn)
    {
        error("Unable to access triangulated mesh for relax.");
        return;
    }
    std::size_t const count = m_accepted.size();
    m_relaxPositions.assign(count, Vec3f(0.0f));
    m_forces.assign(count, Vec3f(0.0f));
    m_obeyFaceSet = parameter(ZK::Scatter::parameters().relaxObeyFaceSet)->asBoolean();
    // Indexed like m_triangles, so a point's element selects both its triangle and its walk face.
    // One table serves all rounds, as the rounds move points and not the mesh.
    m_relaxFaces = ZK::walkFaces(*tables.meshFn);

    for (int round = 0; round < iterations; ++round)
    {
        forEachAccepted(count, [&](Range const& range) { setRelaxPositions(tables, range, round); });
        // The tree has to follow the fresh snapshot in every round, or the queries would find
        // neighbours by where they were a round ago.
        m_relaxTree.generate(m_relaxPositions);
        forEachAccepted(count, [&](Range const& range) { computeRepelForce(range, seed); });
        forEachAccepted(count, [&](Range const& range) { updateRelaxedPositions(tables, range); });
    }
    // Weights, normal and s, t are refreshed just once, from the final positions. Until then the
    // rounds keep using the normals the points came in with.
    forEachAccepted(count, [&](Range const& range) { rebaseGeneratedPoints(tables, range); });

    m_relaxTree.clear();
    m_relaxPositions.clear();
    m_forces.clear();
    m_relaxFaces.clear();
}

void zkQuorScatter::setRelaxPositions(Tables const& tables, Range const& range, int round)
{
    float const spacingArea = tables.density * tables.totalSize;
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        // k numbers the accepted points and indexes the scratch arrays; m_accepted[k] gives the
        // candidate behind it.
        GeneratedPoint& point = *m_outputs.candidates[static_cast<std::size_t>(m_accepted[k])];
        m_relaxPositions[k] = point.position;
        if (round != 0)
            continue;
        // The spacing the point's local density asks for: the expected count,
        // a single-precision product truncated to int. It is at least one, so
        // a very thin density gives a wide but finite reach.
        float const expected = spacingArea * point.densityValue;
        // Stays at one for an expected count below one, and also for a NaN, which fails both
        // comparisons. The first test keeps values of 2^31 and above away from the int cast, where
        // they would be undefined.
        float n = 1.0f;
        if (expected >= 2147483648.0f)
            n = static_cast<float>(std::numeric_limits<std::int32_t>::max());
        else if (expected >= 1.0f)
            n = static_cast<float>(static_cast<std::int32_t>(expected));
        // With a total size of 100 and an expected count of 25.7, n is 25, each point's share is 4
        // and the radius is 2 * sqrt(4) = 4.
        point.relaxRadius = 2.0f * std::sqrt(tables.totalSize / n);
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
        GeneratedPoint const& point = *m_outputs.candidates[static_cast<std::size_t>(m_accepted[k])];
        Vec3f const& P = m_relaxPositions[k];
        Vec3f const& N = point.normal;
        neighbours.clear();
        m_relaxTree.radiusQuery(P, point.relaxRadius, neighbours);
        for (std::size_t b = 0; b < neighbours.size(); ++b)
        {
            // Seeded anew from the neighbour's place in the query result, so a draw does not
            // depend on how many draws came before it or on which thread runs the range.
            generator = ZK::elementRandom(base, static_cast<std::int32_t>(b));
            std::size_t const index = neighbours[b].index;
            GeneratedPoint const* other = m_outputs.candidates[static_cast<std::size_t>(m_accepted[index])];
            // The query also finds the point itself. Neighbours whose normal faces away, such as
            // those on the other side of a thin sheet, do not push.
            if (index == k || !other || other->normal.dot(N) < 0.0f)
                continue;
            Vec3f Q = m_relaxPositions[index];
            // A neighbour on another triangle is first flattened into the plane through P across
            // N. With P at the origin and N = (0, 1, 0), Q = (1, 0.5, 0) becomes (1, 0, 0), so the
            // distance is 1.
            if (other->element != point.element)
                Q = Q - N * (Q - P).dot(N);
            Vec3f d = P - Q;
            float const h = d.length();
            // The weight falls from 1 at contact to 0 at the neighbour's radius, not the point's
            // own. For h = 1 and a radius of 4 it is 0.75, and the push below has length 0.75 *
            // 0.75 * 4 = 2.25.
            float const w = 1.0f - h / other->relaxRadius;
            if (w <= 0.0f)
                continue;
            if (h < kEpsilon)
            {
                // Draws from a cube until the vector lies in the unit ball, which favours no
                // direction. Without it, points on the same spot would have no direction to part
                // in.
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

void zkQuorScatter::updateRelaxedPositions(Tables const& tables, Range const& range)
{
    bool const obeyFaceSet = tables.faceSetOn && m_obeyFaceSet;
    std::vector<ZK::Triangle> const& triangles = tables.meshFn->m_triangles;
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        GeneratedPoint& point = *m_outputs.candidates[static_cast<std::size_t>(m_accepted[k])];
        std::size_t face = static_cast<std::size_t>(point.element);
        Vec3f const& n = m_relaxFaces[face].faceNormal;
        // A quarter of the force is applied per round: a push of length 2.25 asks for a move of
        // 0.5625. The part along the face normal is then removed, so the walk sets out in the
        // triangle's plane.
        Vec3f step = m_forces[k] * 0.25f;
        step -= n * n.dot(step);
        Vec3f C = point.position + step;

        // The face set the points obey is a border they slide along.
        face = ZK::walkAcrossSurface(
            m_relaxFaces, face, C,
            [&](std::size_t neighbour) {
                // True makes the edge a border. The set holds mesh face numbers, so the triangle
                // is mapped to its face before the lookup.
                return obeyFaceSet &&
                       !tables.faceSet.count(static_cast<std::int32_t>(triangles[neighbour].m_faceIndex));
            },
            kMaxWalkSteps);
        // Position and element must change together: the next round takes the face normal from the
        // element, and rebaseGeneratedPoints() computes the weights against that triangle.
        point.position = C;
        point.element = face;
    }
}

void zkQuorScatter::rebaseGeneratedPoints(Tables const& tables, Range const& range)
{
    std::vector<ZK::Triangle> const& triangles = tables.meshFn->m_triangles;
    std::vector<Vec3f> const& rest = tables.meshFn->m_positions;
    auto const NundefAttribute = currentObject()->getAttributeAs<Vec3f>("Nundef");
    std::vector<Vec3f> const& Nundef = NundefAttribute->readable(NundefAttribute->time());
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        GeneratedPoint& point = *m_outputs.candidates[static_cast<std::size_t>(m_accepted[k])];
        ZK::Triangle const& triangle = triangles[static_cast<std::size_t>(point.element)];
        std::size_t const i[3] = {static_cast<std::size_t>(triangle.m_vertexIds[0]),
                                  static_cast<std::size_t>(triangle.m_vertexIds[1]),
                                  static_cast<std::size_t>(triangle.m_vertexIds[2])};
        Vec3f weights;
        ZK::computeBarycentricCoordinates(rest[i[0]], rest[i[1]], rest[i[2]], point.position, weights);
        point.weights = weights;
        point.normal = (Nundef[i[0]] * weights.x + Nundef[i[1]] * weights.y + Nundef[i[2]] * weights.z).normalize();
        // Texture coordinates are stored per triangle corner, not per vertex. Weights (0.5, 0.25,
        // 0.25) with corner values 0, 1 and 1 give s = 0.5.
        point.s = weights.x * triangle.m_u[0] + weights.y * triangle.m_u[1] + weights.z * triangle.m_u[2];
        point.t = weights.x * triangle.m_v[0] + weights.y * triangle.m_v[1] + weights.z * triangle.m_v[2];
    }
}
