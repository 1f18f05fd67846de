// A 3D view of the host. The stand-in has one view, which counts its refreshes, 640 x 480 pixels, looking
// from its fixed perspective camera at (0, 0, 10) down the -Z axis, with a
// focal length of 480 pixels; pixel (320, 240) sees the origin. Tests may
// make the camera orthographic (quorhost/QuorHostTools.h).
#pragma once

#include "MDagPath.h"
#include "MPoint.h"
#include "MStatus.h"

class QWidget;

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
    // Redraws this view, or every view when all is set; force redraws even
    // what is not dirty.
    MStatus refresh(bool all = false, bool force = false);
    static void scheduleRefreshAllViews();

    // The views of the host (the stand-in has one) and the Qt widget of a
    // view (null when the host runs without its interface).
    static unsigned int numberOf3dViews();
    static MStatus get3dView(unsigned int index, M3dView& view);
    QWidget* widget(MStatus* status = nullptr) const;
};
