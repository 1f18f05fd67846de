/*
 * Builds an attribute whose short values carry names. create comes first, then one addField per
 * name and value pair; fieldName looks up by value and fieldIndex by name.
 */
#pragma once

#include "MFnAttribute.h"

class MFnEnumAttribute : public MFnAttribute
{
public:
    MFnEnumAttribute() = default;
    MFnEnumAttribute(MObject const& attribute, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kEnumAttribute; }

    /* defaultValue is a field's value, not its position, and is given before addField has named
       it. */
    MObject create(MString const& longName, MString const& shortName, short defaultValue = 0,
                   MStatus* status = nullptr);
    MStatus addField(MString const& name, short value);
    MString fieldName(short value, MStatus* status = nullptr) const;
    short fieldIndex(MString const& name, MStatus* status = nullptr) const;
    MStatus setDefault(short value);
};
