// The data types that carry one geometry object along the host's
// connections (feathers from the feather node's "outputData", braids from the
// braid node's) to their readers while a scene is open. The object is shared,
// never copied. They never go into a scene: their byte forms are empty, and
// reading one leaves an instance as it was.
#pragma once

#include <memory>
#include <utility>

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

    // Nothing is read or written; each succeeds.
    MStatus readASCII(MArgList const& argList, unsigned int& lastElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    // Shares the other instance's object when it is of the same data type.
    void copy(MPxData const& other) override;

    // Shares the object (no copy); readers that change it deep-copy it first.
    void setObject(std::shared_ptr<ZK::GeoObject> object) { m_object = std::move(object); }
    std::shared_ptr<ZK::GeoObject> const& object() const { return m_object; }

protected:
    zkQuorMayaGeoObjectData() = default;

    std::shared_ptr<ZK::GeoObject> m_object;
};

// The data type of one kind of object; Kind gives its type id and name.
template <typename Kind>
class zkQuorMayaObjectData : public zkQuorMayaGeoObjectData
{
public:
    MTypeId typeId() const override { return id; }
    MString name() const override { return typeName; }

    static inline MTypeId const id{Kind::id};
    static inline MString const typeName{Kind::typeName};
};

struct zkQuorMayaFeatherKind
{
    static constexpr unsigned int id = 0x1158E1;
    static constexpr char const* typeName = "zkQuorMayaFeatherData";
};

struct zkQuorMayaBraidKind
{
    static constexpr unsigned int id = 0x1158E2;
    static constexpr char const* typeName = "zkQuorMayaBraidData";
};

class zkQuorMayaFeatherData final : public zkQuorMayaObjectData<zkQuorMayaFeatherKind>
{
public:
    static void* creator() { return new zkQuorMayaFeatherData; }
    void setFeather(std::shared_ptr<ZK::GeoObject> feather) { setObject(std::move(feather)); }
    std::shared_ptr<ZK::GeoObject> getFeather() const { return object(); }
};

class zkQuorMayaBraidData final : public zkQuorMayaObjectData<zkQuorMayaBraidKind>
{
public:
    static void* creator() { return new zkQuorMayaBraidData; }
    void setBraid(std::shared_ptr<ZK::GeoObject> braid) { setObject(std::move(braid)); }
    std::shared_ptr<ZK::GeoObject> getBraid() const { return object(); }
};
