/*
 * An array of callback ids that inherits its constructors from MQuorArray.
 */
#pragma once

#include "MQuorArray.h"
#include "MTypes.h"

class MCallbackIdArray : public MQuorArray<MCallbackId>
{
public:
    using MQuorArray<MCallbackId>::MQuorArray;
};
