/*
 * Translates calls on the public geometry interface into calls on the core objects and converts
 * only what differs between the two. Vectors, boxes and matrices are copied by component,
 * enumerators are cast by number, and a failed lookup comes back as an empty pointer. Control runs
 * from a container to its objects, from an object to its attributes, and from an attribute to a
 * typed view that gives access to the samples. Each wrapper shares ownership of its core object,
 * so it stays usable after the view it came from is gone. Wrappers dereference their pointer
 * unchecked, so null is sorted out before one is constructed.
 */
#include "zkQuorExternalViews.h"

#include <boost/uuid/uuid_io.hpp>

#include "geometry/zkAttributeContainer.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"

namespace QuorInternal
{
namespace V1
{

namespace
{

// Copies a single value by component. Whole sample arrays don't come through here: the typed views
// hand those out in place, relying on the layout assertions in the header.
Vector3 toPublic(Imath::V3f const& v)
{
    Vector3 result;
    result.x = v.x;
    result.y = v.y;
    result.z = v.z;
    return result;
}

} // namespace

// --- GeoContainerInternal

GeoContainerInternal::GeoContainerInternal(std::shared_ptr<ZK::GeoContainer> container)
    : m_container(std::move(container))
{
}

std::size_t GeoContainerInternal::memUsage() const
{
    return m_container->memUsage();
}

int GeoContainerInternal::numObjects() const
{
    return static_cast<int>(m_container->numObjects());
}

// Valid indices run from 0 to numObjects() - 1. With three objects, -1 and 3 both give an empty
// pointer without reaching the core.
std::shared_ptr<GeoObject> GeoContainerInternal::get(int index) const
{
    if (index < 0 || index >= numObjects())
        return {};
    return GeoObjectInternal::make(m_container->getObject(index));
}

// An unknown name needs no test here, because make turns the core's null pointer into an empty
// view.
std::shared_ptr<GeoObject> GeoContainerInternal::get(std::string const& name) const
{
    return GeoObjectInternal::make(m_container->getObject(name));
}

// Uses the same lookup as get(name), so it is true exactly when that call would return a view, but
// it builds none.
bool GeoContainerInternal::contains(std::string const& name) const
{
    return m_container->getObject(name) != nullptr;
}

std::vector<std::string> GeoContainerInternal::objectNames() const
{
    return m_container->objectNames();
}

// --- GeoObjectInternal

GeoObjectInternal::GeoObjectInternal(std::shared_ptr<ZK::GeoObject> object) : m_object(std::move(object)) {}

// Holds the null check for both get overloads. The constructor stores what it is given, and the
// other methods dereference it directly.
std::shared_ptr<GeoObject> GeoObjectInternal::make(std::shared_ptr<ZK::GeoObject> object)
{
    if (!object)
        return {};
    return std::make_shared<GeoObjectInternal>(std::move(object));
}

// The text is Boost's hyphenated hexadecimal form, 36 characters long.
std::string GeoObjectInternal::uuid() const
{
    return boost::uuids::to_string(m_object->getUUID());
}

int GeoObjectInternal::objectID() const
{
    return m_object->getObjectId();
}

std::string GeoObjectInternal::name() const
{
    return m_object->getName();
}

// The cast carries the number over, so the public and the core enumeration must give the same
// number to the same kind. A value inserted in the middle of only one of them would silently
// change what callers see.
GeometryType GeoObjectInternal::geometryType() const
{
    return static_cast<GeometryType>(m_object->getGeometryType());
}

// A core object is itself an attribute container, so the view is built from the same pointer.
// Holding on to the attributes therefore keeps the whole object alive.
std::shared_ptr<AttributeContainer> GeoObjectInternal::attributes() const
{
    return std::make_shared<AttributeContainerInternal>(m_object);
}

// The corners are copied without a test for emptiness. Imath marks an empty box by a min above its
// max, and such a box reaches the caller in that form.
Box3 GeoObjectInternal::boundingBox(bool applyTransform) const
{
    Imath::Box3f const box = m_object->boundingBox(applyTransform);
    Box3 result;
    result.min = toPublic(box.min);
    result.max = toPublic(box.max);
    return result;
}

// Row and column indices are kept, so a translation, which Imath stores in the last row, is found
// in x[3][0] to x[3][2].
Matrix44 GeoObjectInternal::xform() const
{
    Imath::M44f const m = m_object->xform();
    Matrix44 result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.x[i][j] = m[i][j];
    return result;
}

bool GeoObjectInternal::hasXform() const
{
    return m_object->hasXform();
}

// Here the cast goes from the public enumeration to the core's, under the same rule of equal
// numbers as in geometryType.
std::size_t GeoObjectInternal::attributeDetailCount(DetailType detail) const
{
    return static_cast<std::size_t>(
        m_object->getAttributeDetailCount(static_cast<ZK::AttributeTypes::DetailType>(detail)));
}

int GeoObjectInternal::getMetaDataInt(std::string const& name, int defaultValue) const
{
    return m_object->getMetaDataInt(name, defaultValue);
}

bool GeoObjectInternal::getMetaDataBoolean(std::string const& name, bool defaultValue) const
{
    return m_object->getMetaDataBoolean(name, defaultValue);
}

float GeoObjectInternal::getMetaDataFloat(std::string const& name, float defaultValue) const
{
    return m_object->getMetaDataFloat(name, defaultValue);
}

// The default makes the round trip through Imath's type, since the core returns either it or the
// stored value as a V3f.
Vector3 GeoObjectInternal::getMetaDataVector(std::string const& name, Vector3 defaultValue) const
{
    return toPublic(
        m_object->getMetaDataVector(name, Imath::V3f(defaultValue.x, defaultValue.y, defaultValue.z)));
}

std::string GeoObjectInternal::getMetaDataString(std::string const& name, std::string const& defaultValue) const
{
    return m_object->getMetaDataString(name, defaultValue);
}

// --- AttributeContainerInternal

AttributeContainerInternal::AttributeContainerInternal(std::shared_ptr<ZK::AttributeContainer> container)
    : m_container(std::move(container))
{
}

std::size_t AttributeContainerInternal::memUsage() const
{
    return m_container->memUsage();
}

bool AttributeContainerInternal::interpolation() const
{
    return m_container->getInterpolation();
}

int AttributeContainerInternal::numAttributes() const
{
    return static_cast<int>(m_container->numAttributes());
}

std::shared_ptr<Attribute> AttributeContainerInternal::get(std::string const& name) const
{
    std::shared_ptr<ZK::AttributeBase> attribute = m_container->getAttribute(name);
    if (!attribute)
        return {};
    return std::make_shared<AttributeInternal>(std::move(attribute));
}

bool AttributeContainerInternal::contains(std::string const& name) const
{
    return m_container->getAttribute(name) != nullptr;
}

// The names come in the iteration order of the core's map, and nothing is filtered out here,
// whatever an attribute's hidden flag says.
std::vector<std::string> AttributeContainerInternal::attributeNames() const
{
    std::vector<std::string> names;
    names.reserve(m_container->numAttributes());
    for (auto const& entry : m_container->attributes())
        names.push_back(entry.first);
    return names;
}

// A missing attribute and one of another element type both give an empty pointer. Nothing is
// converted: asking getInt for a float attribute yields no view.
std::shared_ptr<TypedAttribute<int>> AttributeContainerInternal::getInt(std::string const& name) const
{
    return AttributeInternal::typed<int>(m_container->getAttribute(name));
}

std::shared_ptr<TypedAttribute<float>> AttributeContainerInternal::getFloat(std::string const& name) const
{
    return AttributeInternal::typed<float>(m_container->getAttribute(name));
}

// The match is on the element type, not on its size. A colour attribute is refused here although
// it also consists of three floats.
std::shared_ptr<TypedAttribute<Vector3>> AttributeContainerInternal::getVector(std::string const& name) const
{
    return AttributeInternal::typed<Vector3>(m_container->getAttribute(name));
}

std::shared_ptr<TypedAttribute<Color3>> AttributeContainerInternal::getColor(std::string const& name) const
{
    return AttributeInternal::typed<Color3>(m_container->getAttribute(name));
}

std::shared_ptr<TypedAttribute<Matrix44>> AttributeContainerInternal::getMatrix(std::string const& name) const
{
    return AttributeInternal::typed<Matrix44>(m_container->getAttribute(name));
}

// --- AttributeInternal

AttributeInternal::AttributeInternal(std::shared_ptr<ZK::AttributeBase> attribute)
    : m_attribute(std::move(attribute))
{
}

std::size_t AttributeInternal::memUsage() const
{
    return m_attribute->memUsage();
}

std::size_t AttributeInternal::numElements() const
{
    return m_attribute->numElements();
}

bool AttributeInternal::hidden() const
{
    return m_attribute->isHidden();
}

int AttributeInternal::flags() const
{
    return m_attribute->flags();
}

DataType AttributeInternal::dataType() const
{
    return static_cast<DataType>(m_attribute->type());
}

DetailType AttributeInternal::detailType() const
{
    return static_cast<DetailType>(m_attribute->detailType());
}

TemporalType AttributeInternal::temporalType() const
{
    return static_cast<TemporalType>(m_attribute->temporalType());
}

// Makes a further view over the same core attribute. It works from a typed view too, because the
// shared base part keeps the untyped pointer.
std::shared_ptr<TypedAttribute<int>> AttributeInternal::asInt() const
{
    return typed<int>(m_attribute);
}

std::shared_ptr<TypedAttribute<float>> AttributeInternal::asFloat() const
{
    return typed<float>(m_attribute);
}

std::shared_ptr<TypedAttribute<Vector3>> AttributeInternal::asVector() const
{
    return typed<Vector3>(m_attribute);
}

std::shared_ptr<TypedAttribute<Color3>> AttributeInternal::asColor() const
{
    return typed<Color3>(m_attribute);
}

std::shared_ptr<TypedAttribute<Matrix44>> AttributeInternal::asMatrix() const
{
    return typed<Matrix44>(m_attribute);
}

} // namespace V1
} // namespace QuorInternal

// The typed views over Imath's own element types: twins of the public ones
// that no operation hands out, made here so that their type information is
// part of the library.
template class Quor::V1::TypedAttribute<Imath::V3f>;
template class Quor::V1::TypedAttribute<Imath::C3f>;
template class Quor::V1::TypedAttribute<Imath::M44f>;
// For these types CoreElement falls back to its primary template, so the public and the core
// element are the same type and the pointer cast in get changes nothing.
template class QuorInternal::V1::TypedAttributeInternal<Imath::V3f>;
template class QuorInternal::V1::TypedAttributeInternal<Imath::C3f>;
template class QuorInternal::V1::TypedAttributeInternal<Imath::M44f>;
