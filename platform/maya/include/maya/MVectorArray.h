/*
 * An array of MVector with the constructors of MQuorArray.
 */
#pragma once

#include "MQuorArray.h"
#include "MVector.h"

class MVectorArray : public MQuorArray<MVector>
{
public:
    using MQuorArray<MVector>::MQuorArray;
};
