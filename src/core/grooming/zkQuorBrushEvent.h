#pragma once

#include "geometry/zkCurve.h"

#include <Imath/ImathVec.h>

#include <cstdint>
#include <string>

// One brush sample, as the grooming tool makes it from a mouse sample and the
// groom node hands it to the brush operations. A plain value: every parallel
// block of a stroke works on its own copy.
//
// Units: in comb, paint and populate modes `position`, `motion` and `radius`
// are world units and `position` lies on the groom's surface; in sculpt mode
// they are view pixels and `position` is the cursor (x, y, 0).
struct zkQuorBrushEvent
{
    using Vec3f = Imath::V3f;

    enum class BrushMode : std::int32_t
    {
        Comb = 0,
        Paint = 1,
        Populate = 2,
        Sculpt = 3
    };

    // The operation within each mode (`toolMode`), read through tool<T>().
    enum class CombTool : std::int32_t
    {
        Comb = 0,
        Direction = 1,
        Straighten = 2,
        Smooth = 3,
        Lift = 4,
        Move = 5,
        Scale = 6,
        Clump = 7,
        Twist = 8,
        Tangent = 9
    };
    enum class PaintTool : std::int32_t
    {
        Add = 0,
        Subtract = 1,
        Lerp = 2,
        MultiplyLerp = 3,
        Smooth = 4,
        Random = 5,
        Sample = 6
    };
    enum class PopulateTool : std::int32_t
    {
        Add = 0,
        Remove = 1,
        Scatter = 2
    };
    enum class SculptTool : std::int32_t
    {
        Sculpt = 0,
        Trim = 1
    };

    // A falloff curve of 1 along the whole strand and the tool's defaults.
    zkQuorBrushEvent();

    // The operation, as the tool enum of the event's mode. A value outside
    // the enum's range stays as it is and selects no operation.
    template <typename Tool>
    Tool tool() const
    {
        return static_cast<Tool>(toolMode);
    }

    bool valid;                   // set on every event the tool makes; no operation reads it
    Vec3f position;               // brush point (world) or cursor (pixels)
    Vec3f motion;                 // displacement of `position` since the previous event of the drag
    Vec3f normal;                 // world surface normal at `position`; unused in sculpt mode
    float radius;                 // world units, pixels in sculpt mode
    float softness;               // 0..1, shape of the distance falloff
    float randomness;             // 0..1, per-strand random attenuation
    float strength;               // signed: an inverted stroke is negative
    float baseStrength;           // profile factor at the root
    float tipStrength;            // profile factor at the tip
    float scatterDensity;         // populate mode
    bool fill;                    // the tool's fill command: applies to every (selected) strand
    float minimumStrandDistance;  // smallest root distance that move keeps
    float strandSegmentLength;    // populate mode
    BrushMode brushMode;          // the brush family
    std::int32_t toolMode;        // operation within the mode: a CombTool, PaintTool, PopulateTool or SculptTool
    void* view;                   // the host view of a sculpt event; only the caller's projection reads it
    bool obeySurfaceNormal;       // comb mode: strength follows how the strand faces `normal`
    bool disableSurfaceCollision; // no push back above the surface after an operation
    float paintValue;             // paint mode
    float tangentUWeight;         // tangent brush: weight of the strand's U tangent
    float tangentVWeight;         // tangent brush: weight of the strand's V tangent
    bool pinTip;                  // sculpt keeps the tip and lets the segment lengths change
    std::string paintAttribute;   // paint mode
    bool mirrored;                // act on the mirror image of the groom (sculpt, trim)
    std::int16_t mirrorAxis;      // 0 x, 1 y, 2 z: the axis the mirror plane is perpendicular to
    ZK::Curve<float> falloffCurve; // profile along the strand over the arc fraction 0..1;
                                   // prepared (preparePoints) before the operations run
};
