/*
 * Builds an attribute that stands for a connection between nodes rather than a value, which is why
 * create takes names only, with no type or default.
 */
#pragma once

#include "MFnAttribute.h"

class MFnMessageAttribute : public MFnAttribute
{
public:
    MFnMessageAttribute() = default;
    MFnMessageAttribute(MObject const& attribute, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kMessageAttribute; }

    MObject create(MString const& longName, MString const& shortName, MStatus* status = nullptr);
};
