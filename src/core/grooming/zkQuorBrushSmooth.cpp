// The smooth brush: turns each segment of a strand toward the mean direction
// of its neighbours at the same arc length. Neighbours are read while their
// own smooth runs, so the result goes to the strand's work positions and the
// stroke copies it back once every strand is done.
#include "grooming/zkQuorBrush.h"

#include "foundation/zkUtils.h"
#include "grooming/zkQuorBrushDetail.h"
#include "strands/zkQuorStrand.h"
#include "strands/zkQuorStrandSystem.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathMatrixAlgo.h>

#include <array>
#include <cstring>
#include <vector>

using namespace ZK::BrushDetail;

namespace
{

constexpr int kMaxNeighbours = 21;

// What a neighbour contributes, the same at every vertex: the strand it is,
// its weight c * w and the rotation that carries its normal onto ours. The
// rotation's last row and column are those of the identity, so a vector
// turned as a point is the vector times its upper 3 x 3 part.
using Neighbour = zkQuorStrand::Turned;

Imath::M33f upper(Imath::M44f const& m)
{
    return Imath::M33f(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}


bool sameBits(Vec3f const& a, Vec3f const& b)
{
    return std::memcmp(&a, &b, sizeof(Vec3f)) == 0;
}

} // namespace

void zkQuorBrush::smooth(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength,
                         zkQuorBrushCaller* caller)
{
    if (!strand || strand->positions.size() <= 1 || !finite(strength) || !finite(event.motion) ||
        !editable(*strand))
        return;
    float const m = toRawVector(*strand, event.motion).length() * strength;
    if (!(m > 0.0f) || !finite(m))
        return;
    ensureLengthTables(*strand);
    // This strand's tables and work positions are read and written only at
    // the end: their loads start now, behind the neighbour search.
    __builtin_prefetch(strand->arcLengths.data());
    __builtin_prefetch(strand->segmentLengths.data());
    __builtin_prefetch(strand->scratchPositions.data(), 1);
    std::vector<Vec3f> const& p = strand->positions;
    std::size_t const n = p.size();

    // Neighbours: the nearest roots within the radius, this strand's own
    // root among them, each facing this strand's normal.
    // Kept per thread: a neighbour's rotation starts as the identity, which
    // a fresh array would write 21 times over on every call.
    thread_local std::array<Neighbour, kMaxNeighbours> neighbours;
    int count = 0;
    zkQuorStrandSystem* system = strand->owner;
    float const radius = event.radius;
    Vec3f const& normal = strand->surfaceNormal;
    if (caller && caller->rootTree && system && !system->strands.empty() && radius > 0.0f && finite(radius) &&
        finite(normal))
    {
        thread_local std::vector<ZK::TDistancedIndex<float>> found;
        found.clear();
        caller->rootTree->nearestInRadiusQuery(p[0] + strand->staticOffset, radius, kMaxNeighbours, found);
        float const radius2 = radius * radius;
        for (ZK::TDistancedIndex<float> const& entry : found)
            if (entry.index < system->strands.size())
                system->strands[entry.index].prefetchTangents();
        for (ZK::TDistancedIndex<float> const& entry : found)
        {
            if (entry.index >= system->strands.size() || count == kMaxNeighbours)
                continue;
            zkQuorStrand& other = system->strands[entry.index];
            float const c = other.surfaceNormal.dot(normal);
            if (!(c > 0.0f))
                continue;
            float const w = 1.0f - entry.distance / radius2;
            // Neighbours often share a normal: the rotation is the previous
            // neighbour's then.
            Neighbour& next = neighbours[static_cast<std::size_t>(count)];
            next.strand = &other;
            next.weight = c * w;
            if (count > 0 && sameBits(other.surfaceNormal, neighbours[static_cast<std::size_t>(count - 1)].strand->surfaceNormal))
                next.rotation = neighbours[static_cast<std::size_t>(count - 1)].rotation;
            else
                next.rotation = upper(Imath::rotationMatrix(other.surfaceNormal, normal));
            ++count;
        }
    }

    // The neighbours' turned tangents at this strand's arc lengths, summed
    // per vertex in the neighbours' order.
    thread_local std::vector<float> sums;
    sums.assign(3 * (n - 1), 0.0f);
    float* const sx = sums.data();
    float* const sy = sx + (n - 1);
    float* const sz = sy + (n - 1);
    zkQuorStrand::sumTurnedTangents(strand->arcLengths.data() + 1, n - 1, neighbours.data(),
                                    static_cast<std::size_t>(count), sx, sy, sz);

    std::vector<Vec3f>& work = strand->scratchPositions;
    work.resize(n);
    work[0] = p[0];
    for (std::size_t j = 1; j < n; ++j)
    {
        Vec3f const mean = ZK::unitVector(Vec3f(sx[j - 1], sy[j - 1], sz[j - 1]));
        Vec3f const d = ZK::unitVector(p[j] - p[j - 1]);
        Vec3f const e = ZK::unitVector(mean * m + d * (1.0f - m));
        work[j] = work[j - 1] + e * strand->segmentLengths[j];
    }
}
