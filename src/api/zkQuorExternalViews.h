// The implementations of the public geometry views: each holds a shared
// pointer to the core object it shows and makes a new view for every view it
// hands out.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include "Quor/V1/Geometry.h"
#include "geometry/zkAttribute.h"

namespace ZK
{
class AttributeContainer;
class GeoContainer;
class GeoObject;
} // namespace ZK

namespace QuorInternal
{
namespace V1
{

using namespace Quor::V1;

// The core element type behind each public element type. The public types
// copy the core's layouts, so a core array is handed out as is.
template <typename T> struct CoreElement { using Type = T; };
template <> struct CoreElement<Vector3> { using Type = Imath::V3f; };
template <> struct CoreElement<Color3> { using Type = Imath::C3f; };
template <> struct CoreElement<Matrix44> { using Type = Imath::M44f; };

template <typename Public, typename Core>
constexpr bool sameLayout()
{
    return sizeof(Public) == sizeof(Core) && alignof(Public) == alignof(Core) &&
           std::is_standard_layout<Public>::value;
}
static_assert(sameLayout<Vector3, Imath::V3f>(), "Vector3 must be laid out like Imath::V3f");
static_assert(sameLayout<Color3, Imath::C3f>(), "Color3 must be laid out like Imath::C3f");
static_assert(sameLayout<Matrix44, Imath::M44f>(), "Matrix44 must be laid out like Imath::M44f");

class GeoContainerInternal : public GeoContainer
{
public:
    explicit GeoContainerInternal(std::shared_ptr<ZK::GeoContainer> container);

    std::size_t memUsage() const override;
    int numObjects() const override;
    std::shared_ptr<GeoObject> get(int index) const override;
    std::shared_ptr<GeoObject> get(std::string const& name) const override;
    bool contains(std::string const& name) const override;
    std::vector<std::string> objectNames() const override;

private:
    std::shared_ptr<ZK::GeoContainer> m_container;
};

class GeoObjectInternal : public GeoObject
{
public:
    explicit GeoObjectInternal(std::shared_ptr<ZK::GeoObject> object);

    std::string uuid() const override;
    int objectID() const override;
    std::string name() const override;
    GeometryType geometryType() const override;
    std::shared_ptr<AttributeContainer> attributes() const override;
    Box3 boundingBox(bool applyTransform) const override;
    Matrix44 xform() const override;
    bool hasXform() const override;
    std::size_t attributeDetailCount(DetailType detail) const override;
    int getMetaDataInt(std::string const& name, int defaultValue) const override;
    bool getMetaDataBoolean(std::string const& name, bool defaultValue) const override;
    float getMetaDataFloat(std::string const& name, float defaultValue) const override;
    Vector3 getMetaDataVector(std::string const& name, Vector3 defaultValue) const override;
    std::string getMetaDataString(std::string const& name, std::string const& defaultValue) const override;

    // Wraps an object; empty for an empty pointer.
    static std::shared_ptr<GeoObject> make(std::shared_ptr<ZK::GeoObject> object);

private:
    std::shared_ptr<ZK::GeoObject> m_object;
};

class AttributeContainerInternal : public AttributeContainer
{
public:
    explicit AttributeContainerInternal(std::shared_ptr<ZK::AttributeContainer> container);

    std::size_t memUsage() const override;
    bool interpolation() const override;
    int numAttributes() const override;
    std::shared_ptr<Attribute> get(std::string const& name) const override;
    bool contains(std::string const& name) const override;
    std::vector<std::string> attributeNames() const override;
    std::shared_ptr<TypedAttribute<int>> getInt(std::string const& name) const override;
    std::shared_ptr<TypedAttribute<float>> getFloat(std::string const& name) const override;
    std::shared_ptr<TypedAttribute<Vector3>> getVector(std::string const& name) const override;
    std::shared_ptr<TypedAttribute<Color3>> getColor(std::string const& name) const override;
    std::shared_ptr<TypedAttribute<Matrix44>> getMatrix(std::string const& name) const override;

private:
    std::shared_ptr<ZK::AttributeContainer> m_container;
};

class AttributeInternal : public Attribute
{
public:
    explicit AttributeInternal(std::shared_ptr<ZK::AttributeBase> attribute);

    std::size_t memUsage() const override;
    std::size_t numElements() const override;
    bool hidden() const override;
    int flags() const override;
    DataType dataType() const override;
    DetailType detailType() const override;
    TemporalType temporalType() const override;
    std::shared_ptr<TypedAttribute<int>> asInt() const override;
    std::shared_ptr<TypedAttribute<float>> asFloat() const override;
    std::shared_ptr<TypedAttribute<Vector3>> asVector() const override;
    std::shared_ptr<TypedAttribute<Color3>> asColor() const override;
    std::shared_ptr<TypedAttribute<Matrix44>> asMatrix() const override;

    // The typed view of the attribute when its element type is exactly T's
    // core type; empty otherwise (and for an empty pointer).
    template <typename T>
    static std::shared_ptr<TypedAttribute<T>> typed(std::shared_ptr<ZK::AttributeBase> const& attribute);

protected:
    std::shared_ptr<ZK::AttributeBase> m_attribute;
};

// A typed view: the untyped operations through the AttributeInternal part,
// the typed ones over the core attribute of the matching element type.
template <typename T>
class TypedAttributeInternal : public TypedAttribute<T>, public AttributeInternal
{
public:
    using Core = typename CoreElement<T>::Type;
    static_assert(sameLayout<T, Core>(), "a public element type must share its core type's layout");

    explicit TypedAttributeInternal(std::shared_ptr<ZK::Attribute<Core>> attribute)
        : AttributeInternal(attribute), m_typed(std::move(attribute))
    {
    }

    std::size_t memUsage() const override { return AttributeInternal::memUsage(); }
    std::size_t numElements() const override { return AttributeInternal::numElements(); }
    bool hidden() const override { return AttributeInternal::hidden(); }
    int flags() const override { return AttributeInternal::flags(); }
    DataType dataType() const override { return AttributeInternal::dataType(); }
    DetailType detailType() const override { return AttributeInternal::detailType(); }
    TemporalType temporalType() const override { return AttributeInternal::temporalType(); }
    std::shared_ptr<TypedAttribute<int>> asInt() const override { return AttributeInternal::asInt(); }
    std::shared_ptr<TypedAttribute<float>> asFloat() const override { return AttributeInternal::asFloat(); }
    std::shared_ptr<TypedAttribute<Vector3>> asVector() const override { return AttributeInternal::asVector(); }
    std::shared_ptr<TypedAttribute<Color3>> asColor() const override { return AttributeInternal::asColor(); }
    std::shared_ptr<TypedAttribute<Matrix44>> asMatrix() const override { return AttributeInternal::asMatrix(); }

    ElementSpan<T> get(float time) const override
    {
        // The core's reader answers an attribute without samples with an
        // empty array, and keeps the arrays it hands out in place (a blend
        // kept apart from the samples until newer ones push it out).
        std::vector<Core> const& values = m_typed->readable(time);
        ElementSpan<T> span;
        span.count = values.size();
        span.data = values.empty() ? nullptr : reinterpret_cast<T const*>(values.data());
        return span;
    }

    int typeSize() const override { return static_cast<int>(sizeof(T)); }

    void getSampleTimes(std::vector<float>& times) const override { m_typed->getSampleTimes(times); }

private:
    std::shared_ptr<ZK::Attribute<Core>> m_typed;
};

template <typename T>
std::shared_ptr<TypedAttribute<T>> AttributeInternal::typed(std::shared_ptr<ZK::AttributeBase> const& attribute)
{
    auto core = std::dynamic_pointer_cast<ZK::Attribute<typename CoreElement<T>::Type>>(attribute);
    if (!core)
        return {};
    return std::make_shared<TypedAttributeInternal<T>>(std::move(core));
}

} // namespace V1
} // namespace QuorInternal
