/*
 * Wraps a string as a data object, for instance as the default of a typed attribute, and reads or
 * replaces its text.
 */
#pragma once

#include "MFnData.h"
#include "MString.h"

class MFnStringData : public MFnData
{
public:
    MFnStringData() = default;
    MFnStringData(MObject const& data, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kStringData; }

    MObject create(MString const& text, MStatus* status = nullptr);
    /* Lets a caller pass just a status; the data object then starts with an empty string. */
    MObject create(MStatus* status = nullptr) { return create(MString(), status); }
    MString string(MStatus* status = nullptr) const;
    MStatus set(MString const& text);
};
