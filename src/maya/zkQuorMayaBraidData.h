// The host data type that carries one braid geometry object from the braid
// node's "outputData" to its readers while a scene is open.
#pragma once

#include <memory>

#include "zkQuorMayaGeoObjectData.h"

class zkQuorMayaBraidData : public zkQuorMayaGeoObjectData
{
public:
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();

    // Shares the object (no copy); readers that change it deep-copy it first.
    void setBraid(std::shared_ptr<ZK::GeoObject> braid);
    std::shared_ptr<ZK::GeoObject> getBraid() const;

    static MTypeId const id;
    static MString const typeName;
};
