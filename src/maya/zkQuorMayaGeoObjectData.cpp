#include "zkQuorMayaGeoObjectData.h"

#include <istream>
#include <ostream>

#include <maya/MArgList.h>

#include "foundation/zkString.h"
#include "geometry/zkGeoObject.h"
#include "io/zkQuorGeoObjectStream.h"
#include "zkQuorMayaUtils.h"

zkQuorMayaGeoObjectData::~zkQuorMayaGeoObjectData() = default;

MStatus zkQuorMayaGeoObjectData::readBytes(std::string const& bytes)
{
    std::string error;
    std::shared_ptr<ZK::GeoObject> object = zkQuorGeoObjectStream::read(bytes, error);
    if (!object)
    {
        ZK::QuorMayaUtils::logError(name().str() + ": the stored object was not read: " + error);
        return MStatus::kFailure;
    }
    m_object = object;
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGeoObjectData::readBinary(std::istream& in, unsigned int length)
{
    if (length == 0)
        return MStatus::kSuccess;
    std::string bytes(length, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(length));
    if (in.gcount() != static_cast<std::streamsize>(length))
    {
        ZK::QuorMayaUtils::logError(name().str() + ": the stored object was not read: the data end after " +
                                    std::to_string(in.gcount()) + " of " + std::to_string(length) + " bytes");
        return MStatus::kFailure;
    }
    return readBytes(bytes);
}

MStatus zkQuorMayaGeoObjectData::readASCII(MArgList const& argList, unsigned int& lastElement)
{
    if (argList.length() <= lastElement)
        return MStatus::kSuccess;
    MStatus status;
    MString const text = argList.asString(lastElement, &status);
    if (!status)
        return MStatus::kSuccess;
    std::string bytes;
    if (!ZK::String::base64_decode(text.str(), bytes))
    {
        ZK::QuorMayaUtils::logError(name().str() + ": the stored object was not read: the text is not base64");
        return MStatus::kFailure;
    }
    MStatus const read = readBytes(bytes);
    if (read)
        ++lastElement;
    return read;
}

MStatus zkQuorMayaGeoObjectData::writeBinary(std::ostream& out)
{
    if (!m_object)
        return MStatus::kSuccess;
    std::string const bytes = zkQuorGeoObjectStream::write(*m_object);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.fail() || out.bad() ? MStatus::kFailure : MStatus::kSuccess;
}

MStatus zkQuorMayaGeoObjectData::writeASCII(std::ostream& out)
{
    if (!m_object)
        return MStatus::kSuccess;
    std::string const bytes = zkQuorGeoObjectStream::write(*m_object);
    out << '"'
        << ZK::String::base64_encode(reinterpret_cast<unsigned char const*>(bytes.data()),
                                     static_cast<std::uint32_t>(bytes.size()))
        << '"';
    return out.fail() || out.bad() ? MStatus::kFailure : MStatus::kSuccess;
}

void zkQuorMayaGeoObjectData::copy(MPxData const& other)
{
    if (other.typeId() != typeId())
        return;
    m_object = static_cast<zkQuorMayaGeoObjectData const&>(other).m_object;
}
