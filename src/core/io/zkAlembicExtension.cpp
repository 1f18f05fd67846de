#include "io/zkAlembicExtension.h"

#include "foundation/zkLog.h"
#include "geometry/zkGeoObject.h"

#include <algorithm>

namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;

namespace ZK
{

AlembicArbParamExporter::~AlembicArbParamExporter() = default;

void AlembicArbParamExporter::setSampleSlot(Abc::TimeSamplingPtr const& timeSampling, std::size_t slot)
{
    m_timeSampling = timeSampling;
    m_slot = slot;
}

int alembicScopeFromDetailType(AttributeTypes::DetailType detail)
{
    switch (detail)
    {
    case AttributeTypes::Constant:
        return AbcG::kConstantScope;
    case AttributeTypes::Vertex:
    case AttributeTypes::Varying:
        return AbcG::kVertexScope;
    case AttributeTypes::FaceVarying:
        return AbcG::kFacevaryingScope;
    default:
        return AbcG::kUniformScope;
    }
}

namespace
{

// Mesh corners are stored with each face reversed; face-varying values
// follow them. Values that do not hold one per face-vertex stay as they are.
template <typename T>
void reverseFaceCorners(GeoObject const& object, std::vector<T>& values)
{
    auto counts = object.getAttributeAs<int>(GeoObject::kNumFaceVertices);
    if (!counts)
        return;
    std::vector<int> const& c = counts->readable(counts->time());
    std::size_t total = 0;
    for (int n : c)
    {
        if (n < 0)
            return;
        total += static_cast<std::size_t>(n);
    }
    if (total != values.size())
        return;
    auto it = values.begin();
    for (int n : c)
    {
        std::reverse(it, it + n);
        it += n;
    }
}

} // namespace

AlembicDefaultArbParamExporter::AlembicDefaultArbParamExporter(std::set<std::string> const& excluded)
    : m_excluded(excluded)
{
}

AlembicDefaultArbParamExporter::~AlembicDefaultArbParamExporter() = default;

template <typename T, class PARAM>
void AlembicDefaultArbParamExporter::m_export(Abc::OCompoundProperty const& compound, std::string const& name,
                                              std::shared_ptr<AttributeBase> const& attribute, GeoObject const& object,
                                              std::map<std::string, std::shared_ptr<PARAM>>& cache,
                                              std::set<std::string>& written)
{
    auto typed = std::dynamic_pointer_cast<Attribute<T>>(attribute);
    if (!typed)
        return;
    int const scope = alembicScopeFromDetailType(typed->detailType());
    std::vector<T> values = typed->readable(typed->time());
    if (object.getGeometryType() == GeometryType::Mesh && typed->detailType() == AttributeTypes::FaceVarying)
        reverseFaceCorners(object, values);

    auto found = cache.find(name);
    if (found == cache.end())
    {
        if (compound.hasProperty(name))
        {
            ZK_LOG_ERROR("Alembic export: attribute \"" + name + "\" of " + object.getName() +
                         " changed its element type; its parameter keeps the first one");
            return;
        }
        found = cache.emplace(name, makeParam<PARAM>(compound, name, scope)).first;
    }
    setSlotSample(*found->second,
                  typename PARAM::Sample(typename PARAM::samp_type(values), static_cast<AbcG::GeometryScope>(scope)));
    written.insert(name);
}

template <class PARAM>
void AlembicDefaultArbParamExporter::m_hold(std::map<std::string, std::shared_ptr<PARAM>>& cache,
                                            std::set<std::string> const& written) const
{
    for (auto& entry : cache)
        if (!written.count(entry.first))
            holdSlotSample(*entry.second);
}

void AlembicDefaultArbParamExporter::exportArbParams(Abc::OCompoundProperty const& compound,
                                                     std::shared_ptr<GeoObject> const& object)
{
    if (!object)
        return;
    std::set<std::string> written;
    for (auto const& entry : object->attributes())
    {
        std::shared_ptr<AttributeBase> const& attribute = entry.second;
        if (!attribute || attribute->isHidden() || m_excluded.count(entry.first))
            continue;
        switch (attribute->type())
        {
        case AttributeTypes::Int:
            m_export<int>(compound, entry.first, attribute, *object, m_intParams, written);
            break;
        case AttributeTypes::Float:
            m_export<float>(compound, entry.first, attribute, *object, m_floatParams, written);
            break;
        case AttributeTypes::Vector:
            m_export<Imath::V3f>(compound, entry.first, attribute, *object, m_vec3Params, written);
            break;
        case AttributeTypes::Color:
            m_export<Imath::C3f>(compound, entry.first, attribute, *object, m_colorParams, written);
            break;
        default:
            break;
        }
    }
    // A parameter whose attribute is missing this time repeats its last sample.
    m_hold(m_intParams, written);
    m_hold(m_floatParams, written);
    m_hold(m_vec3Params, written);
    m_hold(m_colorParams, written);
}

void AlembicDefaultArbParamExporter::exportGroupArbParams(Abc::OCompoundProperty const&, std::string const&) {}

void AlembicDefaultArbParamExporter::exportUserProperties(Abc::OCompoundProperty const&,
                                                          std::shared_ptr<GeoObject> const&)
{
}

void AlembicDefaultArbParamExporter::exportGroupUserProperties(Abc::OCompoundProperty const&, std::string const&) {}

} // namespace ZK
