// The brushes that move a strand as a whole about its root: direction turns
// it within the tangent plane of its root, move slides the root across the
// surface and carries the strand along.
#include "grooming/zkQuorBrush.h"

#include "grooming/zkQuorBrushDetail.h"
#include "strands/zkQuorStrand.h"
#include "strands/zkQuorStrandSystem.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathMatrixAlgo.h>

#include <vector>

using namespace ZK::BrushDetail;

namespace
{

// offset * R as a point (w = 1, divided by the resulting w).
Vec3f turn(Imath::M44f const& R, Vec3f const& offset)
{
    Vec3f out;
    R.multVecMatrix(offset, out);
    return out;
}

constexpr int kMoveIterations = 10;

} // namespace

void zkQuorBrush::direction(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength)
{
    if (!strand || strand->positions.size() <= 1 || !finite(strength) || !finite(event.motion) ||
        !finite(strand->surfaceNormal) || !editable(*strand))
        return;
    std::vector<Vec3f>& p = strand->positions;
    std::size_t const n = p.size();

    Vec3f const m = toRawVector(*strand, event.motion);
    float const blend = strength * m.length();
    Vec3f const dir = m.normalized();
    Vec3f const& normal = strand->surfaceNormal;

    // The brush heading and the strand heading, both in the plane
    // perpendicular to the normal.
    Vec3f const side = dir.cross(normal).normalized();
    Vec3f const forward = normal.cross(side).normalized();
    Vec3f const heading = (p[n - 1] - p[0]).normalized();
    Vec3f const side2 = heading.cross(normal).normalized();
    Vec3f const forward2 = normal.cross(side2).normalized();
    // A strand standing along its normal has no heading to turn from.
    if (forward2.length2() == 0.0f)
        return;

    Vec3f const target = (forward2 * (1.0f - blend) + forward * blend).normalized();
    Imath::M44f const R = Imath::rotationMatrix(forward2, target);
    Vec3f const p0 = p[0];
    for (std::size_t i = 1; i < n; ++i)
        setRawPosition(*strand, i, p0 + turn(R, p[i] - p0));
}

// Roots of other strands are read from the system's deformed root points, the
// snapshot its root query searches: they were taken before the pass, and no
// move of the pass writes them, so strands moving at the same time are never
// read half-written.
void zkQuorBrush::move(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength,
                       unsigned long strandIndex)
{
    if (!strand || strand->positions.empty() || !finite(strength) || !finite(event.motion) ||
        !finite(event.minimumStrandDistance) || !finite(strand->surfaceNormal) || !editable(*strand))
        return;
    std::vector<Vec3f>& p = strand->positions;
    zkQuorStrandSystem* system = strand->owner;

    Vec3f const oldRoot = p[0];
    Vec3f const oldNormal = strand->surfaceNormal;
    Vec3f t = oldRoot + toRawVector(*strand, event.motion) * strength;
    Vec3f surfaceNormal = oldNormal;
    Vec3f facing = oldNormal;

    // A projection depends on nothing but the point and normal it starts
    // from (the facing direction is fixed): the last one is remembered, so
    // that projecting from the same state again costs nothing.
    bool projected = false;
    Vec3f fromPoint(0.0f), fromNormal(0.0f), closest(0.0f), normal(0.0f);
    auto projectOnSurface = [&]() {
        if (!system)
            return;
        if (!projected || t != fromPoint || surfaceNormal != fromNormal)
        {
            projected = true;
            fromPoint = t;
            fromNormal = surfaceNormal;
            closest = t;
            normal = surfaceNormal;
            Vec3f barycentric(0.0f);
            int face = -1;
            system->closestPointOnSurface(t, closest, normal, barycentric, face, &facing);
        }
        if (finite(closest) && finite(normal))
        {
            t = closest;
            surfaceNormal = normal;
        }
    };

    float const spacing = event.minimumStrandDistance;
    // One list per thread, reused: a stroke moves many strands per task.
    thread_local std::vector<ZK::TDistancedIndex<float>> crowd;
    for (int iteration = 0; iteration < kMoveIterations; ++iteration)
    {
        // Each iteration depends only on the point and normal it starts from:
        // once one ends where it began, every later one would repeat it.
        Vec3f const startPoint = t;
        Vec3f const startNormal = surfaceNormal;
        projectOnSurface();
        if (!(spacing > 0.0f) || !system)
            break;
        system->getPointsInRadius(t, spacing, crowd, &surfaceNormal);
        if (crowd.empty())
            break;
        std::vector<Vec3f> const& roots = system->deformedRootPoints;
        for (ZK::TDistancedIndex<float> const& entry : crowd)
        {
            if (entry.index == strandIndex || entry.index >= roots.size())
                continue;
            Vec3f const away = t - roots[entry.index];
            float const f = (spacing - away.length()) / spacing;
            if (f > 0.0f)
                t += away * (f * f);
        }
        projectOnSurface();
        if (t == startPoint && surfaceNormal == startNormal)
            break;
    }

    setRawPosition(*strand, 0, t);
    Imath::M44f const R = Imath::rotationMatrix(oldNormal, surfaceNormal);
    for (std::size_t i = 1; i < p.size(); ++i)
        setRawPosition(*strand, i, t + turn(R, p[i] - oldRoot));
    strand->surfaceNormal = surfaceNormal;
}
