// Common ground of the data types that carry one geometry object along the
// host's connections (feathers, braids). The object is shared, never copied.
// The byte forms hold the whole object (zkQuorGeoObjectStream); an empty
// instance writes nothing, and reading nothing leaves an instance as it was.
#pragma once

#include <memory>
#include <string>

#include <maya/MPxData.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

namespace ZK
{
class GeoObject;
}

class zkQuorMayaGeoObjectData : public MPxData
{
public:
    ~zkQuorMayaGeoObjectData() override;

    // Damaged data are reported through the log and refused; the held object stays.
    MStatus readASCII(MArgList const& argList, unsigned int& lastElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    // Shares the other instance's object when it is of the same data type.
    void copy(MPxData const& other) override;

protected:
    zkQuorMayaGeoObjectData() = default;

    std::shared_ptr<ZK::GeoObject> m_object;

private:
    MStatus m_readBytes(std::string const& bytes);
};
