// A 3D view of the host. The stand-in has one view, 640 x 480 pixels, looking
// from its fixed perspective camera at (0, 0, 10) down the -Z axis, with a
// focal length of 480 pixels; pixel (320, 240) sees the origin.
#pragma once

#include "MDagPath.h"
#include "MPoint.h"
#include "MStatus.h"

class M3dView
{
public:
    M3dView() = default;
    static M3dView active3dView(MStatus* status = nullptr);

    int portWidth(MStatus* status = nullptr) const;
    int portHeight(MStatus* status = nullptr) const;
    // The pixel a world point projects to; false when it lies behind the camera.
    bool worldToView(MPoint const& world, short& x, short& y, MStatus* status = nullptr) const;
    // The near and far points (on the near and far clipping planes) of the
    // ray through a pixel.
    MStatus viewToWorld(short x, short y, MPoint& nearPoint, MPoint& farPoint) const;
    // The view's camera (the stand-in's one camera: an empty path).
    MStatus getCamera(MDagPath& camera);
};
