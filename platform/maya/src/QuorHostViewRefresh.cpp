// Redraw requests of the 3D view: the stand-in has nothing to redraw.
#include <maya/M3dView.h>

MStatus M3dView::refresh(bool, bool)
{
    return MStatus::kSuccess;
}
