/*
 * Holds the behaviour shared by the geometry data types: the four read and write hooks report
 * success without touching their arguments, and copy shares the pointer.
 */
#include "zkQuorMayaGeoObjectData.h"

zkQuorMayaGeoObjectData::~zkQuorMayaGeoObjectData() = default;

MStatus zkQuorMayaGeoObjectData::readBinary(std::istream&, unsigned int)
{
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGeoObjectData::readASCII(MArgList const&, unsigned int&)
{
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGeoObjectData::writeBinary(std::ostream&)
{
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGeoObjectData::writeASCII(std::ostream&)
{
    return MStatus::kSuccess;
}

void zkQuorMayaGeoObjectData::copy(MPxData const& other)
{
    // Equal type ids are what make the static_cast below valid; otherwise this instance keeps its
    // object.
    if (other.typeId() != typeId())
        return;
    m_object = static_cast<zkQuorMayaGeoObjectData const&>(other).m_object;
}
