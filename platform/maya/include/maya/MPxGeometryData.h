// Base of data types that carry geometry (a plug-in's shape data).
#pragma once

#include "MPxData.h"

class MPxGeometryData : public MPxData
{
public:
    MPxGeometryData() = default;
    ~MPxGeometryData() override = default;
};
