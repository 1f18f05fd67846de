// What a host hands a stroke besides its strands and events: the view a
// sculpt event was made in, and how populate events plant strands.
#pragma once

#include <memory>

#include <Imath/ImathVec.h>

struct zkQuorBrushEvent;

// The view of a sculpt event: between world points and view pixels. Called
// from several threads at once: an implementation must be safe for that.
class zkQuorStrokeView
{
public:
    virtual ~zkQuorStrokeView() = default;
    // The pixel a world point falls on.
    virtual void worldToView(Imath::V3f const& world, short& x, short& y) const = 0;
    // The near and far ends of the view ray through a pixel.
    virtual void viewToWorld(short x, short y, Imath::V3f& nearPoint, Imath::V3f& farPoint) const = 0;
    // The direction the camera looks in (world), not necessarily of unit length.
    virtual Imath::V3f viewDirection() const = 0;
    virtual bool orthographic() const = 0;
};

// Finds the view of a sculpt event (its `view` handle is the host's).
class zkQuorStrokeProjection
{
public:
    virtual ~zkQuorStrokeProjection() = default;
    // The event's view, or null when it has none.
    virtual std::unique_ptr<zkQuorStrokeView> viewOf(zkQuorBrushEvent const& event) const = 0;
};

// How populate events plant strands.
struct zkQuorPopulateSettings
{
    bool conformNewStrands = false;    // new strands follow the surface's combing
    bool populateAtMeshPoints = false; // add plants strands at mesh points, not under the brush
    float initialStrandLength = 1.0f;
    float strandSegmentLength = 0.1f;
};
