// What a viewport refresh tells the drawing code: the display style.
#pragma once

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
    virtual ~MFrameContext() = default;

    unsigned int getDisplayStyle() const { return m_displayStyle; }

private:
    unsigned int m_displayStyle;
};

} // namespace MHWRender
