/*
 * Gives the generic array a plug form that inherits the base's constructors.
 */
#pragma once

#include "MPlug.h"
#include "MQuorArray.h"

class MPlugArray : public MQuorArray<MPlug>
{
public:
    using MQuorArray<MPlug>::MQuorArray;
};
