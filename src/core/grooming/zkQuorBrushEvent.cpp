/*
 * Gives an event its neutral defaults, still marked invalid and without a view, and a constant
 * curve that weights root and tip alike.
 */
#include "grooming/zkQuorBrushEvent.h"

zkQuorBrushEvent::zkQuorBrushEvent()
    : valid(false)
    , position(0.0f)
    , motion(0.0f)
    , normal(0.0f)
    , radius(1.0f)
    , softness(0.5f)
    , randomness(0.0f)
    , strength(1.0f)
    , baseStrength(1.0f)
    , tipStrength(1.0f)
    , scatterDensity(1.0f)
    , fill(false)
    , minimumStrandDistance(0.0f)
    , strandSegmentLength(0.1f)
    , brushMode(BrushMode::Comb)
    , toolMode(0)
    , view(nullptr)
    , obeySurfaceNormal(false)
    , disableSurfaceCollision(false)
    , paintValue(1.0f)
    , tangentUWeight(1.0f)
    , tangentVWeight(0.0f)
    , pinTip(false)
    , mirrored(false)
    , mirrorAxis(0)
{
    falloffCurve.addPoint(0.0f, 1.0f, ZK::Curve<float>::Linear);
    falloffCurve.addPoint(1.0f, 1.0f, ZK::Curve<float>::Linear);
    // Comes after both points are in, because the brush operations expect to read a prepared
    // curve.
    falloffCurve.preparePoints();
}
