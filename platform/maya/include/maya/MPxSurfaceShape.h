#pragma once

#include "MBoundingBox.h"
#include "MPxNode.h"
#include "MSelectionMask.h"

class MPxSurfaceShape : public MPxNode
{
public:
    // What changed in a shape, for childChanged.
    enum MChildChanged
    {
        kObjectChanged = 0,
        kBoundingBoxChanged = 1
    };

    MPxSurfaceShape() = default;
    ~MPxSurfaceShape() override = default;

    Type type() const override { return kSurfaceShape; }
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    virtual MSelectionMask getShapeSelectionMask() const { return MSelectionMask(MSelectionMask::kSelectAll); }

    void setRenderable(bool flag) { m_renderable = flag; }
    bool isRenderable() const { return m_renderable; }
    void childChanged(MChildChanged state = kObjectChanged) { (void)state; }

private:
    bool m_renderable = false;
};
