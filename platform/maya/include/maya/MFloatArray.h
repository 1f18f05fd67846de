/*
 * An array of floats that inherits its constructors from MQuorArray.
 */
#pragma once

#include "MQuorArray.h"

class MFloatArray : public MQuorArray<float>
{
public:
    using MQuorArray<float>::MQuorArray;
};
