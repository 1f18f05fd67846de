/*
 * Builds an attribute that holds one kind of non-numeric or array data, chosen either from
 * MFnData::Type or by the id of a plug-in data type.
 */
#pragma once

#include "MFnAttribute.h"
#include "MFnData.h"
#include "MTypeId.h"

class MFnTypedAttribute : public MFnAttribute
{
public:
    MFnTypedAttribute() = default;
    MFnTypedAttribute(MObject const& attribute, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kTypedAttribute; }

    // defaultValue is a data object, not a raw value: for kString, pass what MFnStringData::create
    // returns. The null object means that no default is given.
    MObject create(MString const& longName, MString const& shortName, MFnData::Type dataType,
                   MObject const& defaultValue = MObject::kNullObj, MStatus* status = nullptr);
    // An attribute holding a plug-in data type.
    MObject create(MString const& longName, MString const& shortName, MTypeId const& id,
                   MObject const& defaultValue = MObject::kNullObj, MStatus* status = nullptr);
    MFnData::Type attrType(MStatus* status = nullptr) const;
    MStatus setDefault(MObject const& value);
};
