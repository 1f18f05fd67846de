// Curve ramps: a compound array attribute whose elements each hold a
// position, a value and an interpolation (the children name_Position,
// name_FloatValue and name_Interp).
#pragma once

#include "MFloatArray.h"
#include "MIntArray.h"
#include "MObject.h"
#include "MPlug.h"
#include "MStatus.h"
#include "MString.h"

class MRampAttribute
{
public:
    enum MInterpolation
    {
        kNone = 0,
        kLinear = 1,
        kSmooth = 2,
        kSpline = 3
    };

    MRampAttribute() = default;
    // Fails for a plug whose attribute is not a ramp.
    MRampAttribute(MPlug const& plug, MStatus* status = nullptr);
    MRampAttribute(MObject const& node, MObject const& attribute, MStatus* status = nullptr);

    // A new curve ramp attribute (children name_Position, name_FloatValue, name_Interp).
    static MObject createCurveRamp(MString const& longName, MString const& shortName, MStatus* status = nullptr);

    bool isCurveRamp(MStatus* status = nullptr) const;
    unsigned int getNumEntries(MStatus* status = nullptr) const;
    // In logical index order; indices holds each entry's logical index.
    void getEntries(MIntArray& indices, MFloatArray& positions, MFloatArray& values, MIntArray& interps,
                    MStatus* status = nullptr) const;
    void addEntries(MFloatArray const& positions, MFloatArray const& values, MIntArray const& interps,
                    MStatus* status = nullptr);
    // Removes the entries of these logical indices.
    void deleteEntries(MIntArray const& indices, MStatus* status = nullptr);
    // Replaces every entry.
    MStatus setRamp(MFloatArray const& values, MFloatArray const& positions, MIntArray const& interps);
    MStatus setRamp(float value, float position = 0.0f, int interp = kLinear);

private:
    MPlug m_plug;
};
