#pragma once
// Helpers shared by the schema sources.

#include "alembic/geom/Schema.h"

namespace Alembic {
namespace AbcGeom {
namespace detail {

// The optional property `name` of `parent` when it has the type of PROP.
template <class PROP>
PROP optionalArray(const ICompoundProperty& parent, const std::string& name)
{
    const PropertyHeader* h = parent.getPropertyHeader(name);
    if (h && PROP::matches(*h, kNoMatching))
        return PROP(parent, name);
    return PROP();
}

template <class PARAM>
PARAM optionalParam(const ICompoundProperty& parent, const std::string& name)
{
    const PropertyHeader* h = parent.getPropertyHeader(name);
    if (h && PARAM::matches(*h, kNoMatching))
        return PARAM(parent, name);
    return PARAM();
}

// A sample of an optional property, or null when it is absent.
template <class PROP>
typename PROP::sample_ptr_type optionalValue(const PROP& prop, const ISampleSelector& iss)
{
    if (!prop.valid() || prop.getNumSamples() == 0)
        return nullptr;
    return prop.getValue(iss);
}

// The positions' metadata of the geometry schemas.
inline MetaData positionsMetaData(GeometryScope scope)
{
    MetaData md;
    SetGeometryScope(md, scope);
    return md;
}

inline Imath::Box3d readBounds(const IBox3dProperty& prop, const ISampleSelector& iss)
{
    if (!prop.valid() || prop.getNumSamples() == 0)
        return Imath::Box3d();
    return prop.getValue(iss);
}

}  // namespace detail
}  // namespace AbcGeom
}  // namespace Alembic
