/*
 * Turns a strand into its simulation copy: the raw positions and placement are taken over first,
 * then the world positions and the rest pose are derived from them, segment by segment from the
 * root.
 */
#include "grooming/zkQuorDynamicStrand.h"

void zkQuorDynamicStrand::copyTransformation(zkQuorStrand* source)
{
    if (!source)
        return;
    placementRotation = source->placementRotation;
    inversePlacement = source->inversePlacement;
    placementTranslation = source->placementTranslation;
    surfaceNormal = source->surfaceNormal;
    normal = source->normal;
    face = source->face;
    barycentric = source->barycentric;
}

void zkQuorDynamicStrand::initialize(zkQuorStrand* source)
{
    if (!source)
        return;
    std::vector<Vec3f> const& raw = source->positions;
    std::size_t const n = raw.size();

    // The raw positions as they are, without the source's position offset:
    // the placement already carries the root onto the surface, so the world
    // positions of this strand and of its source agree.
    setAllRawPositions(raw);
    // Has to precede the loop below, which reads this strand's own inverse placement and surface
    // normal.
    copyTransformation(source);

    predicted.assign(n, Vec3f(0.0f));
    restPositions.assign(n, Vec3f(0.0f));
    positions.assign(n, Vec3f(0.0f));
    velocities.assign(n, Vec3f(0.0f));
    corrections.assign(n, Vec3f(0.0f));
    restRotations.assign(n, Quatf());
    restLengths.assign(n, 0.0f);
    sampleSpacing.assign(n, DefaultSampleSpacing);
    collided.assign(n, false);

    Imath::M33f const& inverse = inversePlacement;
    for (std::size_t k = 0; k < n; ++k)
    {
        Vec3f const world = source->getDeformedPosition(k);
        predicted[k] = world;
        positions[k] = world;
        restPositions[k] = raw[k];
        if (k == 0)
            continue;
        Vec3f const segment = world - positions[k - 1];
        restLengths[k] = segment.length();
        // The first segment has no predecessor, so its bend is measured from the surface normal.
        // Both directions are turned into the raw frame, which keeps the rest bend independent of
        // the placement; two segments in line give the identity.
        Vec3f const parent = k == 1 ? surfaceNormal : (positions[k - 1] - positions[k - 2]) * inverse;
        restRotations[k] = rotationBetween(parent, segment * inverse);
    }
}
