// The host data type that carries one feather geometry object from the feather
// node's "outputData" to its readers while a scene is open.
#pragma once

#include <memory>

#include "zkQuorMayaGeoObjectData.h"

class zkQuorMayaFeatherData : public zkQuorMayaGeoObjectData
{
public:
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();

    // Shares the object (no copy); readers that change it deep-copy it first.
    void setFeather(std::shared_ptr<ZK::GeoObject> feather);
    std::shared_ptr<ZK::GeoObject> getFeather() const;

    static MTypeId const id;
    static MString const typeName;
};
