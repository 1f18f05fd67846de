// The host's progress window: one at a time, reserved before use.
#pragma once

#include "MStatus.h"
#include "MString.h"

class MProgressWindow
{
public:
    static bool reserve();
    static MStatus setProgressRange(int minValue, int maxValue);
    static MStatus setInterruptable(bool value);
    static MStatus setProgress(int progress);
    static MStatus setProgressStatus(MString const& text);
    static MStatus startProgress();
    static MStatus endProgress();
    static int progress();
};
