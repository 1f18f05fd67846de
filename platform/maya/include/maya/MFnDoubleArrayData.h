/*
 * Wraps an array of doubles as a data object and reads it back; array() returns the whole array by
 * value.
 */
#pragma once

#include "MDoubleArray.h"
#include "MFnData.h"

class MFnDoubleArrayData : public MFnData
{
public:
    MFnDoubleArrayData() = default;
    MFnDoubleArrayData(MObject const& data, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kDoubleArrayData; }

    MObject create(MDoubleArray const& values, MStatus* status = nullptr);
    MDoubleArray array(MStatus* status = nullptr) const;
    /* Fetches the full array just to count it, so a loop should keep one array() result instead of
       calling length() on each pass. */
    unsigned int length(MStatus* status = nullptr) const { return array(status).length(); }
};
