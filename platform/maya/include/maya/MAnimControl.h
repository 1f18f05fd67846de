/*
 * Gives static access to the host's current time and its time range, all as MTime.
 */
#pragma once

#include "MStatus.h"
#include "MTime.h"

class MAnimControl
{
public:
    static MTime currentTime();
    static MStatus setCurrentTime(MTime const& time);
    static MTime minTime();
    static MTime maxTime();
    static MStatus setMinMaxTime(MTime const& minimum, MTime const& maximum);
};
