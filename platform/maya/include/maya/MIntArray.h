/*
 * Gives the generic array an int form that inherits the base's constructors.
 */
#pragma once

#include "MQuorArray.h"

class MIntArray : public MQuorArray<int>
{
public:
    using MQuorArray<int>::MQuorArray;
};
