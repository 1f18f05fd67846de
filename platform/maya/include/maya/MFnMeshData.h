#pragma once

#include "MFnData.h"

class MFnMeshData : public MFnData
{
public:
    MFnMeshData() = default;
    MFnMeshData(MObject const& data, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kMeshData; }

    // A new, empty mesh data object that MFnMesh::create can fill.
    MObject create(MStatus* status = nullptr);
};
