/*
 * Decides under which Alembic scope an attribute is written and, in the default exporter, writes
 * attributes as arbitrary geometry parameters. The number of values rules: element counts are
 * taken once per export, a declared detail type holds only when its count fits, and the first
 * scope used for a name binds its later samples. An accepted attribute gets a cached parameter of
 * its element type and a sample at the current slot; parameters passed over this time are held, so
 * that sample indices stay equal to slots. setSampleSlot has to run before exportArbParams.
 */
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
    // Uniform and Face both end here: Alembic's uniform scope means one value per face on a mesh
    // and one per curve on curves.
    default:
        return AbcG::kUniformScope;
    }
}

std::set<std::string> const& alembicMeshWriterNames()
{
    static std::set<std::string> const names{"P", "N", "numFaceVertices", "vertexId", "u", "v"};
    return names;
}

std::set<std::string> const& alembicCurvesWriterNames()
{
    static std::set<std::string> const names{"P", "N", "numVertices", "s", "t", "width"};
    return names;
}

AlembicElementCounts alembicElementCounts(GeoObject const& object)
{
    AlembicElementCounts counts;
    // The sizes the writers see: each attribute at its own current time.
    auto sizeOf = [&](auto typed) {
        // A missing attribute, or one of another element type, counts as zero elements.
        return typed ? typed->readable(typed->time()).size() : std::size_t(0);
    };
    counts.mesh = object.getGeometryType() == GeometryType::Mesh;
    counts.points = sizeOf(object.getAttributeAs<Imath::V3f>(GeoObject::kPositions));
    if (counts.mesh)
    {
        counts.faces = sizeOf(object.getAttributeAs<int>(GeoObject::kNumFaceVertices));
        counts.corners = sizeOf(object.getAttributeAs<int>(GeoObject::kVertexId));
    }
    else
        counts.curves = sizeOf(object.getAttributeAs<int>(GeoObject::kNumVertices));
    return counts;
}

std::size_t alembicScopeSize(int scope, AlembicElementCounts const& counts)
{
    switch (scope)
    {
    case AbcG::kConstantScope:
        return 1;
    case AbcG::kUniformScope:
        return counts.mesh ? counts.faces : counts.curves;
    case AbcG::kVertexScope:
        return counts.points;
    case AbcG::kFacevaryingScope:
        // Curves have no face-vertices. The 0 keeps this scope from being chosen, because
        // alembicScopeFor matches only counts above zero.
        return counts.mesh ? counts.corners : 0;
    default:
        return 0;
    }
}

int alembicScopeFor(AttributeTypes::DetailType detail, std::size_t count, AlembicElementCounts const& counts)
{
    int const named = alembicScopeFromDetailType(detail);
    // On a cube with 8 points, 6 faces and 24 face-vertices, 24 values declared Vertex do not fit
    // the 8 points, so the search below settles on face-varying. Five values fit nothing and give
    // -1.
    if (count > 0 && alembicScopeSize(named, counts) == count)
        return named;
    // The order settles equal counts. On a lone triangle, 3 values declared Constant could be
    // points or face-vertices, and become points.
    for (int scope : {AbcG::kVertexScope, AbcG::kFacevaryingScope, AbcG::kUniformScope, AbcG::kConstantScope})
        if (count > 0 && alembicScopeSize(scope, counts) == count)
            return scope;
    return -1;
}

namespace
{

char const* scopeName(int scope)
{
    switch (scope)
    {
    case AbcG::kConstantScope:
        return "one for all";
    case AbcG::kUniformScope:
        return "one per face or curve";
    case AbcG::kVertexScope:
        return "one per point";
    case AbcG::kFacevaryingScope:
        return "one per face-vertex";
    default:
        return "no scope";
    }
}

} // namespace

bool alembicScopeAccepted(std::map<std::string, int>& made, std::string const& name, GeoObject const& object,
                          int scope, std::size_t count, AlembicElementCounts const& counts)
{
    std::string const what = "Alembic export: \"" + name + "\" of " + object.getName() + " ";
    // The test for a negative scope is needed for empty attributes: their scope is -1, whose size
    // of 0 would otherwise match their count of 0.
    if (scope < 0 || alembicScopeSize(scope, counts) != count)
    {
        ZK_LOG_ERROR(what + "holds " + std::to_string(count) + " values, which fit no element of the object; " +
                     "it is not written");
        return false;
    }
    // emplace leaves an existing entry alone, so first holds the scope of the first accepted
    // write, which is the one the parameter was made with.
    auto const first = made.emplace(name, scope).first;
    if (first->second != scope)
    {
        ZK_LOG_ERROR(what + "now holds " + scopeName(scope) + " but was written with " + scopeName(first->second) +
                     "; it is not written this time");
        return false;
    }
    return true;
}

AlembicDefaultArbParamExporter::AlembicDefaultArbParamExporter(std::set<std::string> const& excluded)
    : m_excluded(excluded)
{
}

AlembicDefaultArbParamExporter::~AlembicDefaultArbParamExporter() = default;

template <typename T, class PARAM>
void AlembicDefaultArbParamExporter::exportAttribute(Abc::OCompoundProperty const& compound, std::string const& name,
                                              std::shared_ptr<AttributeBase> const& attribute, GeoObject const& object,
                                              AlembicElementCounts const& counts,
                                              std::map<std::string, std::shared_ptr<PARAM>>& cache,
                                              std::set<std::string>& written)
{
    auto typed = std::dynamic_pointer_cast<Attribute<T>>(attribute);
    if (!typed)
        return;
    // This is a copy, because the reversal below reorders the values and the object's own
    // attribute must keep its order.
    std::vector<T> values = typed->readable(typed->time());
    int const scope = alembicScopeFor(typed->detailType(), values.size(), counts);
    if (!scopeAccepted(name, object, scope, values.size(), counts))
        return;
    if (counts.mesh && scope == AbcG::kFacevaryingScope)
    {
        if (auto faceCounts = object.getAttributeAs<int>(GeoObject::kNumFaceVertices))
            alembicReverseFaceCorners(faceCounts->readable(faceCounts->time()), values);
    }

    auto found = cache.find(name);
    if (found == cache.end())
    {
        // A name that this type's cache lacks but the compound has belongs to a parameter of
        // another element type. A second property of the same name cannot be made beside it, so
        // the attribute is passed over and hold() repeats the first parameter's last sample.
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
    // Attributes refused above do not get here, so their parameters count as missing in this slot
    // and are held.
    written.insert(name);
}

// Brings each cached parameter that got no sample in this slot up to slot + 1 samples. Otherwise
// its next sample would land at too low an index and be read at the wrong time.
template <class PARAM>
void AlembicDefaultArbParamExporter::hold(std::map<std::string, std::shared_ptr<PARAM>>& cache,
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
    AlembicElementCounts const counts = alembicElementCounts(*object);
    // Shared by the four caches, because an attribute name is written through at most one of them
    // in a call.
    std::set<std::string> written;
    for (auto const& entry : object->attributes())
    {
        std::shared_ptr<AttributeBase> const& attribute = entry.second;
        if (!attribute || attribute->isHidden() || m_excluded.count(entry.first))
            continue;
        switch (attribute->type())
        {
        case AttributeTypes::Int:
            exportAttribute<int>(compound, entry.first, attribute, *object, counts, m_intParams, written);
            break;
        case AttributeTypes::Float:
            exportAttribute<float>(compound, entry.first, attribute, *object, counts, m_floatParams, written);
            break;
        case AttributeTypes::Vector:
            exportAttribute<Imath::V3f>(compound, entry.first, attribute, *object, counts, m_vec3Params, written);
            break;
        case AttributeTypes::Color:
            exportAttribute<Imath::C3f>(compound, entry.first, attribute, *object, counts, m_colorParams, written);
            break;
        default:
            break;
        }
    }
    // A parameter whose attribute is missing this time repeats its last sample.
    hold(m_intParams, written);
    hold(m_floatParams, written);
    hold(m_vec3Params, written);
    hold(m_colorParams, written);
}

// The default exporter adds nothing to groups, and the empty bodies here and below just complete
// the interface.
void AlembicDefaultArbParamExporter::exportGroupArbParams(Abc::OCompoundProperty const&, std::string const&) {}

void AlembicDefaultArbParamExporter::exportUserProperties(Abc::OCompoundProperty const&,
                                                          std::shared_ptr<GeoObject> const&)
{
}

void AlembicDefaultArbParamExporter::exportGroupUserProperties(Abc::OCompoundProperty const&, std::string const&) {}

} // namespace ZK
