/*
 * Holds one braid object through a shared pointer: setBraid moves the given pointer into m_object,
 * and getBraid returns another pointer to that same object, or null when none is set.
 */
#include "zkQuorMayaBraidData.h"

#include "geometry/zkGeoObject.h"

MTypeId const zkQuorMayaBraidData::id(0x1158E2);
MString const zkQuorMayaBraidData::typeName("zkQuorMayaBraidData");

void* zkQuorMayaBraidData::creator()
{
    return new zkQuorMayaBraidData;
}

MTypeId zkQuorMayaBraidData::typeId() const
{
    return id;
}

MString zkQuorMayaBraidData::name() const
{
    return typeName;
}

void zkQuorMayaBraidData::setBraid(std::shared_ptr<ZK::GeoObject> braid)
{
    m_object = std::move(braid);
}

std::shared_ptr<ZK::GeoObject> zkQuorMayaBraidData::getBraid() const
{
    return m_object;
}
