/*
 * Gives the feather data type its id, name and creator, and passes the geometry object in and out
 * as a shared pointer, which setFeather moves into m_object.
 */
#include "zkQuorMayaFeatherData.h"

#include "geometry/zkGeoObject.h"

MTypeId const zkQuorMayaFeatherData::id(0x1158E1);
MString const zkQuorMayaFeatherData::typeName("zkQuorMayaFeatherData");

void* zkQuorMayaFeatherData::creator()
{
    return new zkQuorMayaFeatherData;
}

MTypeId zkQuorMayaFeatherData::typeId() const
{
    return id;
}

MString zkQuorMayaFeatherData::name() const
{
    return typeName;
}

void zkQuorMayaFeatherData::setFeather(std::shared_ptr<ZK::GeoObject> feather)
{
    m_object = std::move(feather);
}

std::shared_ptr<ZK::GeoObject> zkQuorMayaFeatherData::getFeather() const
{
    return m_object;
}
