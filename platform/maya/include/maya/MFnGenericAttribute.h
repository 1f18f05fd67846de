/*
 * Builds an attribute that accepts several kinds of data. create takes no type, so each accepted
 * kind is added afterwards by its own call.
 */
#pragma once

#include "MFnAttribute.h"
#include "MFnData.h"
#include "MFnNumericData.h"
#include "MTypeId.h"

class MFnGenericAttribute : public MFnAttribute
{
public:
    MFnGenericAttribute() = default;
    MFnGenericAttribute(MObject const& attribute, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kGenericAttribute; }

    MObject create(MString const& longName, MString const& shortName, MStatus* status = nullptr);
    MStatus addDataAccept(MFnData::Type type);
    MStatus addDataAccept(MTypeId const& id);
    /* Numeric kinds need their own enum: MFnData::kNumeric and MFnNumericData::kBoolean are both 1
       yet mean different things. */
    MStatus addNumericDataAccept(MFnNumericData::Type type);
};
