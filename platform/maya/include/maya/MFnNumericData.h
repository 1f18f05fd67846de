/*
 * Names the numeric types, including the two-, three- and four-part ones, that numeric and generic
 * attributes are declared with.
 */
#pragma once

#include "MFnData.h"

class MFnNumericData : public MFnData
{
public:
    enum Type
    {
        kInvalid = 0,
        kBoolean,
        kByte,
        kChar,
        kShort,
        k2Short,
        k3Short,
        kLong,
        /* An alias: kInt and kLong are both 7, so a switch cannot have a case for each. The count
           goes on from there, making k2Long 8. */
        kInt = kLong,
        k2Long,
        k2Int = k2Long,
        k3Long,
        k3Int = k3Long,
        kInt64,
        kAddr,
        kFloat,
        k2Float,
        k3Float,
        kDouble,
        k2Double,
        k3Double,
        k4Double,
        kLast
    };

    MFn::Type type() const override { return MFn::kNumericData; }
};
