#pragma once
// Helpers shared by the schema sources.

#include "alembic/geom/Schema.h"

namespace Alembic {
namespace AbcGeom {
namespace detail {

// The optional property or geometry parameter `name` of `parent` when it
// has the type of PROP; invalid otherwise.
template <class PROP>
PROP optionalProperty(const ICompoundProperty& parent, const std::string& name)
{
    const PropertyHeader* h = parent.getPropertyHeader(name);
    if (h && PROP::matches(*h, kNoMatching))
        return PROP(parent, name);
    return PROP();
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

// Moves those of the optional properties and parameters `props` that were
// created to time sampling `index`.
template <class... PROPS>
void setTimeSamplingOfCreated(uint32_t index, PROPS&... props)
{
    ((props.valid() ? props.setTimeSampling(index) : void()), ...);
}

// Writes `value` when the sample has it, else repeats the previous one.
template <class PROP, class VALUE>
void setOrRepeat(PROP& prop, bool has, const VALUE& value)
{
    if (has)
        prop.set(value);
    else
        prop.setFromPrevious();
}

// Creates an optional parameter or array property at its first use, pads
// the samples it missed with empty ones, and repeats the previous sample
// when a later one lacks it.
template <class PARAM>
void setOptionalParam(PARAM& param, const OCompoundProperty& parent, const std::string& name,
                      const typename PARAM::Sample& sample, size_t samplesBefore,
                      uint32_t tsIndex, GeometryScope defaultScope,
                      const MetaData& md = MetaData())
{
    if (!param.valid())
    {
        if (!sample.valid())
            return;
        const GeometryScope scope =
            sample.getScope() == kUnknownScope ? defaultScope : sample.getScope();
        param = PARAM(parent, name, sample.hasIndices(), scope, 1, tsIndex, md);
        for (size_t i = 0; i < samplesBefore; ++i)
            param.set(typename PARAM::Sample(typename PARAM::samp_type(), scope));
    }
    setOrRepeat(param, sample.valid(), sample);
}

template <class PROP>
void setOptionalArray(PROP& prop, const OCompoundProperty& parent, const std::string& name,
                      const typename PROP::sample_type& sample, bool has, size_t samplesBefore,
                      uint32_t tsIndex)
{
    if (!prop.valid())
    {
        if (!has)
            return;
        prop = PROP(parent, name, tsIndex);
        for (size_t i = 0; i < samplesBefore; ++i)
            prop.set(typename PROP::sample_type());
    }
    setOrRepeat(prop, has, sample);
}

}  // namespace detail
}  // namespace AbcGeom
}  // namespace Alembic
