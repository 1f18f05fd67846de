// The stand-in's one 3D view and its fixed perspective camera.
#include <maya/M3dView.h>
#include <maya/MFnCamera.h>
#include <quorhost/QuorHostTools.h>

#include "QuorHostScene.h"

using namespace QuorHost;

namespace
{

int const kWidth = 640;
int const kHeight = 480;
// In pixels: seen from 10 units away, one world unit in the plane z = 0 covers 480 / 10 = 48
// pixels, which equals kOrthoScale, so both cameras show that plane at the same size.
double const kFocal = 480.0;
double const kEyeZ = 10.0;
double const kNear = 0.1;
double const kFar = 10000.0;
double const kOrthoScale = 48.0; // pixels per world unit

// One choice for the whole process: M3dView and MFnCamera both read it through orthographic().
QuorHost::ViewCamera g_camera = QuorHost::ViewCamera::Perspective;

bool orthographic()
{
    return g_camera == QuorHost::ViewCamera::Orthographic;
}

} // namespace

void QuorHost::setViewCamera(ViewCamera camera)
{
    g_camera = camera;
}

QuorHost::ViewCamera QuorHost::viewCamera()
{
    return g_camera;
}

M3dView M3dView::active3dView(MStatus* status)
{
    report(status, MStatus::kSuccess);
    return M3dView();
}

int M3dView::portWidth(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return kWidth;
}

int M3dView::portHeight(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return kHeight;
}

// Leaves x and y untouched on failure. The point (1, 0, 0) lands at x = 320 + 480 * 1 / 10 = 368
// with either camera.
bool M3dView::worldToView(MPoint const& world, short& x, short& y, MStatus* status) const
{
    double const w = world.w != 0.0 ? world.w : 1.0;
    // The orthographic depth is the constant 480 / 48 = 10, so the same formula below serves both
    // cameras.
    double const depth = orthographic() ? kFocal / kOrthoScale : kEyeZ - world.z / w;
    // A point level with the perspective eye or behind it has no projection.
    if (depth <= 0.0)
    {
        report(status, MStatus::kFailure);
        return false;
    }
    x = static_cast<short>(kWidth / 2 + kFocal * (world.x / w) / depth);
    y = static_cast<short>(kHeight / 2 + kFocal * (world.y / w) / depth);
    report(status, MStatus::kSuccess);
    return true;
}

// Inverse of worldToView: a pixel becomes the two ends of its ray. In perspective x = 368 gives dx
// = 0.1, so the near point has x = 0.01 at z = 9.9.
MStatus M3dView::viewToWorld(short x, short y, MPoint& nearPoint, MPoint& farPoint) const
{
    if (orthographic())
    {
        double const wx = (x - kWidth / 2) / kOrthoScale;
        double const wy = (y - kHeight / 2) / kOrthoScale;
        nearPoint = MPoint(wx, wy, kEyeZ - kNear);
        farPoint = MPoint(wx, wy, kEyeZ - kFar);
        return MStatus::kSuccess;
    }
    double const dx = (x - kWidth / 2) / kFocal;
    double const dy = (y - kHeight / 2) / kFocal;
    nearPoint = MPoint(dx * kNear, dy * kNear, kEyeZ - kNear);
    farPoint = MPoint(dx * kFar, dy * kFar, kEyeZ - kFar);
    return MStatus::kSuccess;
}

MStatus M3dView::getCamera(MDagPath& camera)
{
    // An empty path is enough, as the MFnCamera constructor ignores the path it is given.
    camera = MDagPath();
    return MStatus::kSuccess;
}

MFnCamera::MFnCamera(MDagPath const&, MStatus* status)
{
    report(status, MStatus::kSuccess);
}

bool MFnCamera::isOrtho(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return orthographic();
}

MVector MFnCamera::viewDirection(MSpace::Space, MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return MVector(0.0, 0.0, -1.0);
}

MPoint MFnCamera::eyePoint(MSpace::Space, MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return MPoint(0.0, 0.0, kEyeZ);
}
