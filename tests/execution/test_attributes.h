#pragma once

#include "geometry/zkGeoObject.h"

#include <memory>
#include <string>
#include <vector>

// Small helpers for building and reading test objects attribute by attribute.
namespace TestAttributes
{

// Replaces the named attribute by a static one holding values.
template <typename T>
std::shared_ptr<ZK::Attribute<T>> put(ZK::GeoObject& object, std::string const& name,
                                      ZK::AttributeTypes::DetailType detail, std::vector<T> const& values)
{
    auto attribute = object.addAttribute<T>(name, detail, 0, ZK::AttributeTypes::Static);
    attribute->writable(attribute->time()) = values;
    return attribute;
}

// The named attribute's values at its time; empty when it is missing or of another type.
template <typename T>
std::vector<T> const& values(ZK::GeoObject const& object, std::string const& name)
{
    static std::vector<T> const none;
    auto attribute = object.getAttributeAs<T>(name);
    return attribute ? attribute->readable(attribute->time()) : none;
}

} // namespace TestAttributes
