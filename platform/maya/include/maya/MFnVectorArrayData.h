/*
 * Wraps an array of vectors as a data object and reads it back; array() returns the whole array by
 * value.
 */
#pragma once

#include "MFnData.h"
#include "MVectorArray.h"

class MFnVectorArrayData : public MFnData
{
public:
    MFnVectorArrayData() = default;
    MFnVectorArrayData(MObject const& data, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kVectorArrayData; }

    MObject create(MVectorArray const& values, MStatus* status = nullptr);
    MVectorArray array(MStatus* status = nullptr) const;
    /* Builds the full array to count it, so keep one array() result when both the length and the
       elements are needed. */
    unsigned int length(MStatus* status = nullptr) const { return array(status).length(); }
};
