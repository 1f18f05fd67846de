// The mesh collision pass of the strand dynamics: keeps the predicted
// vertices out of the collision meshes.
#include "grooming/zkQuorDynamicStrandSystem.h"

#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorDynamicStrand.h"

#include <cfloat>

using Vec3f = zkQuorDynamicStrandSystem::Vec3f;

namespace
{
// Neighbouring mesh vertices whose triangles a sweep tests.
constexpr int kSweepVertices = 9;

bool overlaps(Imath::Box3f const& a, Imath::Box3f const& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis])
            return false;
    }
    return true;
}
} // namespace

void zkQuorDynamicStrandSystem::step_ExternalCollisions(Range const& range, zkQuorSimulationInfo const&)
{
    for (std::size_t a = range.begin(); a != range.end(); ++a)
        m_collideStrand(*dynamicStrands[static_cast<std::size_t>(activeStrands[a])], false);
}

void zkQuorDynamicStrandSystem::m_settleCollisions(Range const& range, zkQuorSimulationInfo const&)
{
    for (std::size_t a = range.begin(); a != range.end(); ++a)
        m_collideStrand(*dynamicStrands[static_cast<std::size_t>(activeStrands[a])], true);
}

void zkQuorDynamicStrandSystem::m_collideStrand(zkQuorDynamicStrand& strand, bool settle)
{
    constexpr float eps = FLT_EPSILON;
    std::vector<Vec3f>& predicted = strand.predicted;
    std::vector<Vec3f> const& start = strand.positions;
    std::size_t const n = predicted.size();
    strand.collided.assign(n, false);
    if (n < 2)
        return;
    Imath::Box3f box;
    for (Vec3f const& p : predicted)
        box.extendBy(p);

    for (std::shared_ptr<CollisionMesh> const& slot : collisionMeshes)
    {
        if (!slot || !slot->mesh || !overlaps(slot->bounds, box))
            continue;
        ZK::GeoTriMeshFn& mesh = *slot->mesh;
        float const friction = slot->friction;
        float const offset = slot->offset;
        for (std::size_t i = 1; i < n; ++i)
        {
            Vec3f& p = predicted[i];
            Vec3f const& x = start[i];
            // Back along the motion; the swept end lies `offset` beyond p.
            Vec3f d = (x - p).normalized();
            Vec3f const e = p - d * (offset + eps);
            Vec3f hit(0.0f), normal(0.0f), bary(0.0f);
            int face = -1;
            if (mesh.intersects(x, e, hit, normal, bary, face, &d, kSweepVertices))
            {
                Vec3f const K = hit + d * eps - e;
                Vec3f const nn = normal.normalized();
                p += K * friction + nn * (2.0f * (1.0f - friction) * nn.dot(K));
                strand.collided[i] = true;
                if (!settle)
                    continue;
            }
            else if (strand.collided[i] && !settle)
                continue;
            // Inside test. When settling, every vertex takes it, also one the
            // sweep moved: the blended normal of the response can leave a
            // vertex just behind a facet.
            Vec3f closest(0.0f), m(0.0f);
            if (!mesh.closestPoint(p, closest, m, bary, face, nullptr))
                continue;
            Vec3f const D = p - (closest + m * (offset + eps));
            if (D.normalized().dot(m) < 0.0f)
            {
                p = closest + m * (offset + 2.0f * eps);
                strand.collided[i] = true;
            }
        }
    }
}
