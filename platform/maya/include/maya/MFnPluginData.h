/*
 * Makes data objects of plug-in types and gives access to the MPxData behind them, found by the
 * type id that the plug-in registered.
 */
#pragma once

#include "MFnData.h"
#include "MTypeId.h"

class MPxData;

class MFnPluginData : public MFnData
{
public:
    MFnPluginData() = default;
    MFnPluginData(MObject const& data, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kPluginData; }

    // A new data object of a registered plug-in data type.
    MObject create(MTypeId const& id, MStatus* status = nullptr);
    MTypeId typeId(MStatus* status = nullptr) const;
    // Not const, so a const function set can reach the data only through constData. The data
    // object keeps ownership; do not delete the pointer.
    MPxData* data(MStatus* status = nullptr);
    MPxData const* constData(MStatus* status = nullptr) const;
};
