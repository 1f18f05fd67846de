/*
 * An array of unsigned int with the constructors of MQuorArray.
 */
#pragma once

#include "MQuorArray.h"

class MUintArray : public MQuorArray<unsigned int>
{
public:
    using MQuorArray<unsigned int>::MQuorArray;
};
