/*
 * An array of doubles that inherits its constructors from MQuorArray.
 */
#pragma once

#include "MQuorArray.h"

class MDoubleArray : public MQuorArray<double>
{
public:
    using MQuorArray<double>::MQuorArray;
};
