// The host's 3D views. The stand-in has one view, which counts its refreshes.
#pragma once

#include "MStatus.h"

class M3dView
{
public:
    M3dView() = default;

    static M3dView active3dView(MStatus* status = nullptr);
    // Redraws this view, or every view when all is set; force redraws even
    // what is not dirty.
    MStatus refresh(bool all = false, bool force = false);
    static void scheduleRefreshAllViews();
};
