/*
 * Looks through an object's attributes whose names begin with a prefix and returns the name of the
 * first float or vector attribute that holds a NaN or an infinity, or an empty string if there is
 * none.
 */
#include "feathers/zkQuorObjectSettings.h"

#include <cmath>

#include <Imath/ImathVec.h>

#include "geometry/zkGeoObject.h"

namespace
{

bool finite(float value)
{
    return std::isfinite(value);
}

bool finite(Imath::V3f const& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

template <typename T>
bool allFinite(ZK::GeoObject const& object, std::string const& name)
{
    auto const attribute = object.getAttributeAs<T>(name);
    // An attribute that cannot be had as type T counts as finite.
    if (!attribute)
        return true;
    for (T const& value : attribute->readable(attribute->time()))
        if (!finite(value))
            return false;
    return true;
}

} // namespace

std::string firstNonFiniteSetting(ZK::GeoObject const& object, std::string const& prefix)
{
    for (auto const& entry : object.attributes())
    {
        std::string const& name = entry.first;
        // An empty prefix matches every name; entries with a null attribute are skipped.
        if (name.compare(0, prefix.size(), prefix) != 0 || !entry.second)
            continue;
        switch (entry.second->type())
        {
        case ZK::AttributeTypes::Float:
            if (!allFinite<float>(object, name))
                return name;
            break;
        case ZK::AttributeTypes::Vector:
            if (!allFinite<Imath::V3f>(object, name))
                return name;
            break;
        // Attributes of other types are not examined.
        default: break;
        }
    }
    return std::string();
}
