/*
 * Builds attributes for angles, distances and times, so that the value carries a kind of unit and
 * not just a number. The third argument of create decides which overload runs.
 */
#pragma once

#include "MFnAttribute.h"
#include "MTime.h"

class MFnUnitAttribute : public MFnAttribute
{
public:
    enum Type
    {
        kInvalid,
        kAngle,
        kDistance,
        kTime,
        kLast
    };

    MFnUnitAttribute() = default;
    MFnUnitAttribute(MObject const& attribute, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kUnitAttribute; }

    MObject create(MString const& longName, MString const& shortName, Type unitType, double defaultValue = 0.0,
                   MStatus* status = nullptr);
    /* Needs no unitType, because an MTime default already says that the attribute is a time. */
    MObject create(MString const& longName, MString const& shortName, MTime const& defaultValue,
                   MStatus* status = nullptr);
    Type unitType(MStatus* status = nullptr) const;
    MStatus setDefault(double value);
};
