/*
 * An array of MFloatVector that inherits its constructors from MQuorArray.
 */
#pragma once

#include "MFloatVector.h"
#include "MQuorArray.h"

class MFloatVectorArray : public MQuorArray<MFloatVector>
{
public:
    using MQuorArray<MFloatVector>::MQuorArray;
};
