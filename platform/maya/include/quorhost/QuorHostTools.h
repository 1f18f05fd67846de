// The stand-in host's tools and its 3D view as the tests drive them: the
// view's camera, the view's Qt widget, the current tool context and pointer
// input to it.
#pragma once

#include <string>

#include <maya/MEvent.h>
#include <maya/MStatus.h>

class MPxContext;
class QWidget;

namespace MHWRender
{
class MUIDrawManager;
}

namespace QuorHost
{

// The one view's fixed camera looks from (0, 0, 10) down -Z, 640 x 480
// pixels. Perspective: a focal length of 480 pixels. Orthographic: 48
// pixels per world unit. Pixel (320, 240) sees the origin in both.
enum class ViewCamera
{
    Perspective,
    Orthographic
};
void setViewCamera(ViewCamera camera);
ViewCamera viewCamera();

// The Qt widget of the view (M3dView::widget); null, as in batch mode, until set.
void setViewWidget(QWidget* widget);
QWidget* viewWidget();

// The context a context command made under this name; null when there is none.
MPxContext* findContext(std::string const& name);
// The current tool ("setToolTo"); null when none is set.
MPxContext* currentContext();
std::string currentContextName();

// Pointer input to the current tool in view pixels, as the host delivers it:
// each call makes the event, a fresh draw manager and a frame through the
// view's camera, and runs the handler. What the handler drew is copied to
// drawn when given. Fails when no tool is current.
MStatus press(short x, short y, MEvent::MouseButtonType button = MEvent::kLeftMouse, int modifiers = 0,
              MHWRender::MUIDrawManager* drawn = nullptr);
MStatus drag(short x, short y, MEvent::MouseButtonType button = MEvent::kLeftMouse, int modifiers = 0,
             MHWRender::MUIDrawManager* drawn = nullptr);
MStatus release(short x, short y, MEvent::MouseButtonType button = MEvent::kLeftMouse, int modifiers = 0,
                MHWRender::MUIDrawManager* drawn = nullptr);
MStatus movePointer(short x, short y, MHWRender::MUIDrawManager* drawn = nullptr);

// How often tools marked their settings display dirty (MToolsInfo::setDirtyFlag).
int toolSettingsDirtyCount();

} // namespace QuorHost
