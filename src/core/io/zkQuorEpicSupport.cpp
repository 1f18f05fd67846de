/*
 * Writes the attributes of fibres objects a second way, under groom names with the types and
 * scopes of that layout, next to what the default exporter writes. Each export first runs the
 * default exporter, which is told to leave out the source attributes, and then converts those into
 * typed parameters. The parameter handles are members that live across calls: the first call with
 * usable values creates a parameter, and later calls add samples to it or repeat the last one.
 * Group properties are likewise created once and set on each call.
 */
#include "io/zkQuorEpicSupport.h"

#include "foundation/zkLog.h"
#include "geometry/zkGeoObject.h"

#include <cmath>
#include <limits>

namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;

namespace ZK
{

namespace
{

// Names handed to the default exporter as excluded. Of these, s, t, id, groom_group_id,
// groom_guide and diffuseColor are read again in exportArbParams and written in groom form.
std::set<std::string> epicExcluded()
{
    return {"id", "P", "N", "numVertices", "width", "s", "t", "groom_group_id", "groom_guide", "diffuseColor"};
}

// Converting a float outside the int range is undefined in C++, so such values are clamped first
// and NaN becomes 0. The upper test uses 2147483648 because the largest int, 2147483647, has no
// exact float form. In range, 2.7 gives 2 and -2.7 gives -2.
int truncated(float value)
{
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// Integer values of a float attribute (truncated toward zero) or an int one.
bool readIntegers(GeoObject const& object, char const* name, std::vector<std::int32_t>& out)
{
    if (auto floats = object.getAttributeAs<float>(name))
    {
        std::vector<float> const& values = floats->readable(floats->time());
        out.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            out[i] = truncated(values[i]);
        return true;
    }
    if (auto ints = object.getAttributeAs<int>(name))
    {
        std::vector<int> const& values = ints->readable(ints->time());
        out.assign(values.begin(), values.end());
        return true;
    }
    // Here out still holds whatever the caller had in it, so only the return value tells whether
    // its content belongs to this attribute.
    return false;
}

// Accepts a colour stored either as a vector or as a colour type and gives V3f for both, since
// groom_color has a single parameter type. The vector form is tried first.
bool readColors(GeoObject const& object, char const* name, std::vector<Imath::V3f>& out)
{
    if (auto vectors = object.getAttributeAs<Imath::V3f>(name))
    {
        out = vectors->readable(vectors->time());
        return true;
    }
    if (auto colors = object.getAttributeAs<Imath::C3f>(name))
    {
        std::vector<Imath::C3f> const& values = colors->readable(colors->time());
        out.assign(values.begin(), values.end());
        return true;
    }
    return false;
}

} // namespace

AlembicEpicArbParamExporter::AlembicEpicArbParamExporter() : AlembicDefaultArbParamExporter(epicExcluded()) {}

AlembicEpicArbParamExporter::~AlembicEpicArbParamExporter() = default;

void AlembicEpicArbParamExporter::exportArbParams(Abc::OCompoundProperty const& compound,
                                                  std::shared_ptr<GeoObject> const& object)
{
    AlembicDefaultArbParamExporter::exportArbParams(compound, object);
    if (!object || object->getGeometryType() != GeometryType::Fibres)
        return;
    GeoObject const& fibres = *object;
    AlembicElementCounts const counts = alembicElementCounts(fibres);

    // Sets this slot's sample of a groom parameter, creating it at first use;
    // a parameter without values this time repeats its last sample.
    auto put = [&](auto& handle, char const* name, AbcG::GeometryScope scope, bool has, auto const& values) {
        using Param = typename std::decay_t<decltype(handle)>::element_type;
        // Missing values and a count that scopeAccepted rejects for this scope are treated alike.
        // A parameter that was never created stays absent.
        if (!has || !scopeAccepted(name, fibres, scope, values.size(), counts))
        {
            if (handle)
                holdSlotSample(*handle);
            return;
        }
        if (!handle)
        {
            // A name already present in the compound can't be created again. The handle stays
            // null, so this parameter is skipped and the others still go out.
            if (compound.hasProperty(name))
            {
                ZK_LOG_ERROR(std::string("Alembic export: ") + name + " of " + fibres.getName() +
                             " is already taken");
                return;
            }
            handle = makeParam<Param>(compound, name, scope);
        }
        setSlotSample(*handle, typename Param::Sample(typename Param::samp_type(values), scope));
    };

    std::vector<Imath::V2f> rootUV;
    auto s = fibres.getAttributeAs<float>("s");
    auto t = fibres.getAttributeAs<float>("t");
    if (s && t)
    {
        std::vector<float> const& sv = s->readable(s->time());
        std::vector<float> const& tv = t->readable(t->time());
        // Cut to the shorter list so that each uv has both halves: 100 values of s and 98 of t
        // give 98 pairs, and put then checks that number against the element counts.
        rootUV.resize(std::min(sv.size(), tv.size()));
        for (std::size_t i = 0; i < rootUV.size(); ++i)
            rootUV[i] = Imath::V2f(sv[i], tv[i]);
    }
    put(m_rootUV, "groom_root_uv", AbcG::kUniformScope, s && t, rootUV);

    // One buffer serves all three reads. A failed read leaves the previous attribute's values in
    // it, so has must be passed along with it each time.
    std::vector<std::int32_t> ints;
    bool has = readIntegers(fibres, "id", ints);
    put(m_id, "groom_id", AbcG::kUniformScope, has, ints);
    has = readIntegers(fibres, "groom_group_id", ints);
    put(m_groupId, "groom_group_id", AbcG::kUniformScope, has, ints);
    has = readIntegers(fibres, "groom_guide", ints);
    put(m_guide, "groom_guide", AbcG::kUniformScope, has, ints);

    std::vector<Imath::V3f> colors;
    has = readColors(fibres, "diffuseColor", colors);
    put(m_color, "groom_color", AbcG::kVertexScope, has, colors);
}

// The properties are created in the compound of the first call. Later calls don't use their
// compound argument and set a further value on the same properties.
void AlembicEpicArbParamExporter::exportGroupUserProperties(Abc::OCompoundProperty const& compound,
                                                            std::string const&)
{
    if (!m_versionMajor)
        m_versionMajor = std::make_shared<Abc::OInt16Property>(compound, "groom_version_major");
    m_versionMajor->set(std::int16_t(1));
    if (!m_versionMinor)
        m_versionMinor = std::make_shared<Abc::OInt16Property>(compound, "groom_version_minor");
    m_versionMinor->set(std::int16_t(4));
    if (!m_tool)
        m_tool = std::make_shared<Abc::OStringProperty>(compound, "groom_tool");
    m_tool->set(std::string("quor"));
}

} // namespace ZK
