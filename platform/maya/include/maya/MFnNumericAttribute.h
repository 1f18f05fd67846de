/*
 * Builds numeric attributes, single or with three children, and sets their default and limits.
 * Values pass through double whatever the unitType, and the setters act on the attribute that the
 * function set currently holds.
 */
#pragma once

#include "MFnAttribute.h"
#include "MFnNumericData.h"

class MFnNumericAttribute : public MFnAttribute
{
public:
    MFnNumericAttribute() = default;
    MFnNumericAttribute(MObject const& attribute, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kNumericAttribute; }

    MObject create(MString const& longName, MString const& shortName, MFnNumericData::Type unitType,
                   double defaultValue = 0.0, MStatus* status = nullptr);
    // Three float children named longName + "R", "G", "B".
    MObject createColor(MString const& longName, MString const& shortName, MStatus* status = nullptr);
    // Three double children named longName + "X", "Y", "Z".
    MObject createPoint(MString const& longName, MString const& shortName, MStatus* status = nullptr);

    MFnNumericData::Type unitType(MStatus* status = nullptr) const;
    // The bool, int and float forms all end in the double one, so true is stored as 1.0. The int
    // form also keeps setDefault(1) from being ambiguous, since int converts equally well to bool,
    // float and double.
    MStatus setDefault(bool value) { return setDefault(value ? 1.0 : 0.0); }
    MStatus setDefault(int value) { return setDefault(static_cast<double>(value)); }
    MStatus setDefault(float value) { return setDefault(static_cast<double>(value)); }
    MStatus setDefault(double value);
    // One value for each child of a three-part attribute, such as createColor or createPoint
    // makes.
    MStatus setDefault(double a, double b, double c);
    MStatus getDefault(double& value) const;
    MStatus setMin(double value);
    MStatus setMax(double value);
    MStatus setSoftMin(double value);
    MStatus setSoftMax(double value);
    // The hard and soft limits are four separate optional settings; ask the matching has method
    // before relying on the value from a get method.
    bool hasMin() const;
    bool hasMax() const;
    bool hasSoftMin() const;
    bool hasSoftMax() const;
    MStatus getMin(double& value) const;
    MStatus getMax(double& value) const;
    MStatus getSoftMin(double& value) const;
    MStatus getSoftMax(double& value) const;
};
