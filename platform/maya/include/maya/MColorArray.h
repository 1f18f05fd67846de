/*
 * An array of MColor that inherits its constructors from MQuorArray.
 */
#pragma once

#include "MColor.h"
#include "MQuorArray.h"

class MColorArray : public MQuorArray<MColor>
{
public:
    using MQuorArray<MColor>::MQuorArray;
};
