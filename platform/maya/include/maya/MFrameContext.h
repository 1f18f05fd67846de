// What a viewport refresh tells the drawing code: the display style and the
// camera of the view being drawn.
#pragma once

#include "MDagPath.h"
#include "MStatus.h"

namespace MHWRender
{

class MFrameContext
{
public:
    // Bits of getDisplayStyle().
    enum DisplayStyle
    {
        kGouraudShaded = 1,
        kWireFrame = 2,
        kBoundingBox = 4,
        kTextured = 8,
        kDefaultMaterial = 16,
        kXrayJoint = 32,
        kXray = 64,
        kTwoSidedLighting = 128,
        kFlatShaded = 256,
        kShadeActiveOnly = 512,
        kXrayActiveComponents = 1024,
        kBackfaceCulling = 2048,
        kSmoothWireframe = 4096
    };

    // Made by the host's viewport for each refresh.
    explicit MFrameContext(unsigned int displayStyle) : m_displayStyle(displayStyle) {}
    // A frame drawn through the given camera (the stand-in's view camera is
    // the empty path).
    MFrameContext(unsigned int displayStyle, MDagPath const& camera) : m_displayStyle(displayStyle), m_camera(camera) {}
    virtual ~MFrameContext() = default;

    unsigned int getDisplayStyle() const { return m_displayStyle; }
    MDagPath getCurrentCameraPath(MStatus* status = nullptr) const
    {
        if (status)
            *status = MStatus::kSuccess;
        return m_camera;
    }

private:
    unsigned int m_displayStyle;
    MDagPath m_camera;
};

} // namespace MHWRender
