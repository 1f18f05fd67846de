/*
 * Names the host array of MPoint and inherits its constructors.
 */
#pragma once

#include "MPoint.h"
#include "MQuorArray.h"

class MPointArray : public MQuorArray<MPoint>
{
public:
    using MQuorArray<MPoint>::MQuorArray;
};
