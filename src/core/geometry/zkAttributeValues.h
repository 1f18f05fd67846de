#pragma once

#include <cstddef>
#include <vector>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"

// Checked access to the elements of an object's attributes at their own
// current time, resolved once before the loops that index them.
namespace ZK
{

// The elements of an attribute at its own current time, to be written in
// place. A sample that does not exist yet at that time is created and filled
// with the values read there first, so writers never index an empty sample.
// Must not run concurrently with other uses of the attribute.
template <typename T>
std::vector<T>& writableValues(Attribute<T>& attribute)
{
    float const t = attribute.time();
    std::vector<T> const& current = attribute.readable(t);
    std::vector<T>& sample = attribute.writable(t);
    if (&sample != &current)
        sample = current;
    return sample;
}

// The elements of the named attribute at its current time when it exists with
// element type T and holds at least minimum elements; null otherwise.
template <typename T>
std::vector<T> const* readableValues(GeoObject const& object, char const* name, std::size_t minimum)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute)
        return nullptr;
    std::vector<T> const& values = attribute->readable(attribute->time());
    return values.size() >= minimum ? &values : nullptr;
}

// The number of elements of the named attribute of element type T at its
// current time; 0 without one.
template <typename T>
std::size_t valueCount(GeoObject const& object, char const* name)
{
    std::vector<T> const* values = readableValues<T>(object, name, 0);
    return values ? values->size() : 0;
}

// As readableValues, for writing in place (see writableValues). An attribute
// without any sample is not given one.
template <typename T>
std::vector<T>* writableValues(GeoObject const& object, char const* name, std::size_t minimum)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute || !attribute->hasSamples() || attribute->readable(attribute->time()).size() < minimum)
        return nullptr;
    return &writableValues(*attribute);
}

} // namespace ZK
