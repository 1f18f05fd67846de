/*
 * Turns a Quor graph into geometry that V-Ray can render. compileGeometry executes the graph at
 * the motion times, merges the samples into one result, and makes a child for each object it can
 * show: hair, mesh, or an instance sharing the plug-in of its source. Hair and mesh children own
 * the parameter objects their V-Ray plug-in reads, so those must outlive the plug-in.
 * clearGeometry returns the compiled geometry and drops the children, then the instance sources.
 * Once the samples have been executed, graph and context are given up, so a further
 * compileGeometry on the same instance makes nothing.
 */
#include "zkQuorVRayGeometry.h"

#include "zkQuorVRay.h"

#include "zkQuorRenderCommon.h"

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkLog.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkTriangleTopology.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"

#include <Imath/ImathMatrix.h>

#include <set>

namespace AT = ZK::AttributeTypes;

// getVectorList and getColorList reinterpret an attribute's array, which works only if element i
// starts at the same byte in both types.
static_assert(sizeof(Imath::V3f) == sizeof(VUtils::Vector), "vectors go to the renderer as they are");
static_assert(sizeof(Imath::V3f) == sizeof(VUtils::Color), "colours go to the renderer as they are");

namespace
{

void logError(std::string const& text)
{
    ZK::Log::instance()->error("zkQuorVRay: " + text, QUOR_VRAY_TAG, __FILE__, __LINE__);
}

// Declared without a general definition, so a list parameter of a type that has no V-Ray code here
// fails to link instead of carrying a wrong code.
template <typename T>
VUtils::VRayParameterType typeCode();
template <>
VUtils::VRayParameterType typeCode<int>()
{
    return VUtils::paramtype_int;
}
template <>
VUtils::VRayParameterType typeCode<float>()
{
    return VUtils::paramtype_float;
}
template <>
VUtils::VRayParameterType typeCode<Imath::V3f>()
{
    return VUtils::paramtype_vector;
}

template <typename T>
std::unique_ptr<zkQuorVRayListParam<T>> listOf(char const* name, ZK::GeoObject const& object, char const* attribute)
{
    return std::make_unique<zkQuorVRayListParam<T>>(name, object.getAttributeAs<T>(attribute));
}

// Sums the columns f[0], f[1] and f[2] weighted by x, y and z. With f[0] = (0, 1, 0) the vector
// (2, 0, 0) becomes (0, 2, 0).
VUtils::Vector apply(VUtils::Matrix const& m, VUtils::Vector const& v)
{
    return VUtils::Vector(m.f[0].x * v.x + m.f[1].x * v.y + m.f[2].x * v.z,
                          m.f[0].y * v.x + m.f[1].y * v.y + m.f[2].y * v.z,
                          m.f[0].z * v.x + m.f[1].z * v.y + m.f[2].z * v.z);
}

} // namespace

// Applies M first and the parent after it. Imath multiplies row vectors, so row c of M is the
// image of axis c and goes into column c here, and row 3 is the translation; the fourth column of
// M is not used. With a parent that scales by 2 and moves by (1, 0, 0), a translation of (3, 0, 0)
// in M ends up as (7, 0, 0).
VUtils::Transform zkQuorVRayCompose(VUtils::Transform const& parent, Imath::M44f const& M)
{
    VUtils::Transform own;
    for (int c = 0; c < 3; ++c)
        own.m.f[c] = VUtils::Vector(M[c][0], M[c][1], M[c][2]);
    own.offs = VUtils::Vector(M[3][0], M[3][1], M[3][2]);
    VUtils::Transform out;
    for (int c = 0; c < 3; ++c)
        out.m.f[c] = apply(parent.m, own.m.f[c]);
    VUtils::Vector const moved = apply(parent.m, own.offs);
    out.offs = VUtils::Vector(moved.x + parent.offs.x, moved.y + parent.offs.y, moved.z + parent.offs.z);
    return out;
}

namespace
{

// The values of a float or Vec3 attribute as vectors, a float v as (v, v, v).
bool asVectors(ZK::AttributeBase const& attribute, std::vector<VUtils::Vector>& out)
{
    out.clear();
    if (attribute.type() == AT::Vector)
    {
        auto const& typed = static_cast<ZK::Attribute<Imath::V3f> const&>(attribute);
        auto const& values = typed.readable(typed.time());
        out.reserve(values.size());
        for (Imath::V3f const& v : values)
            out.emplace_back(v.x, v.y, v.z);
        return true;
    }
    if (attribute.type() == AT::Float)
    {
        auto const& typed = static_cast<ZK::Attribute<float> const&>(attribute);
        auto const& values = typed.readable(typed.time());
        out.reserve(values.size());
        for (float v : values)
            out.emplace_back(v, v, v);
        return true;
    }
    return false;
}

// Accepts exactly the types asVectors can convert, so callers that test this first need not look
// at what asVectors answers.
bool isFloatOrVector(ZK::AttributeBase const& attribute)
{
    return attribute.type() == AT::Float || attribute.type() == AT::Vector;
}

} // namespace

// --- List parameters

template <typename T>
zkQuorVRayListParam<T>::zkQuorVRayListParam(char const* name, std::shared_ptr<ZK::Attribute<T>> attribute,
                                            float constant, long count)
    : m_name(name), m_attribute(std::move(attribute)), m_constant(constant)
{
    // The count is taken at the attribute's current time, while the getters read the size again at
    // the time they are asked for.
    if (m_attribute)
    {
        m_type = typeCode<T>();
        m_count = static_cast<long>(m_attribute->readable(m_attribute->time()).size());
    }
    else if (count >= 0)
    {
        m_type = typeCode<T>();
        m_count = count;
    }
}

// An int attribute answers its own array at the requested time; in other cases the list is m_count
// copies of the constant, cut to an integer, so 0.05 becomes 0. The array is looked up under if
// constexpr because the other instantiations hold values of another type and would not compile
// here.
template <typename T>
VUtils::IntRefList zkQuorVRayListParam<T>::getIntList(double time)
{
    if constexpr (std::is_same_v<T, int>)
    {
        if (m_attribute)
        {
            // compileGeometry narrows the motion times from double to float in the same way, so a
            // motion time asked for here gives the very value the graph was executed at.
            auto const& values = m_attribute->readable(static_cast<float>(time));
            return VUtils::IntRefList(values.data(), static_cast<long>(values.size()));
        }
    }
    return VUtils::IntRefList(std::make_shared<std::vector<int>>(m_count, static_cast<int>(m_constant)));
}

template <typename T>
VUtils::FloatRefList zkQuorVRayListParam<T>::getFloatList(double time)
{
    if constexpr (std::is_same_v<T, float>)
    {
        if (m_attribute)
        {
            auto const& values = m_attribute->readable(static_cast<float>(time));
            return VUtils::FloatRefList(values.data(), static_cast<long>(values.size()));
        }
    }
    return VUtils::FloatRefList(std::make_shared<std::vector<float>>(m_count, m_constant));
}

template <typename T>
VUtils::VectorRefList zkQuorVRayListParam<T>::getVectorList(double time)
{
    if constexpr (std::is_same_v<T, Imath::V3f>)
    {
        if (m_attribute)
        {
            auto const& values = m_attribute->readable(static_cast<float>(time));
            return VUtils::VectorRefList(reinterpret_cast<VUtils::Vector const*>(values.data()),
                                         static_cast<long>(values.size()));
        }
    }
    return VUtils::VectorRefList(std::make_shared<std::vector<VUtils::Vector>>(
        m_count, VUtils::Vector(m_constant, m_constant, m_constant)));
}

template <typename T>
VUtils::ColorRefList zkQuorVRayListParam<T>::getColorList(double time)
{
    if constexpr (std::is_same_v<T, Imath::V3f>)
    {
        if (m_attribute)
        {
            auto const& values = m_attribute->readable(static_cast<float>(time));
            return VUtils::ColorRefList(reinterpret_cast<VUtils::Color const*>(values.data()),
                                        static_cast<long>(values.size()));
        }
    }
    return VUtils::ColorRefList(
        std::make_shared<std::vector<VUtils::Color>>(m_count, VUtils::Color(m_constant, m_constant, m_constant)));
}

template class zkQuorVRayListParam<int>;
template class zkQuorVRayListParam<float>;
template class zkQuorVRayListParam<Imath::V3f>;

// --- Children

zkQuorVRayGeometryInstance::zkQuorVRayGeometryInstance(VUtils::NewInstanceParameters const& p)
    : stringManager(p.stringManager), parameters(p)
{
}

zkQuorVRayGeometryInstance::~zkQuorVRayGeometryInstance() = default;

// Makes the GeomMayaHair plug-in and gives it pointers to parameters this object owns. Without a
// manager, or if the plug-in cannot be made, plugin stays null and generateInstanceGeometry drops
// the object.
zkQuorVRayHairInstance::zkQuorVRayHairInstance(VUtils::VRayPluginManager* manager,
                                               VUtils::NewInstanceParameters const& p,
                                               std::shared_ptr<ZK::GeoObject> const& object,
                                               bool dynamicHairTesselation, float segmentLength)
    : zkQuorVRayGeometryInstance(p), tesselationMult("geom_tesselation_mult", segmentLength), m_manager(manager)
{
    vertices = listOf<Imath::V3f>("hair_vertices", *object, "P");
    numVertices = listOf<int>("num_hair_vertices", *object, "numVertices");
    auto const width = object->getAttributeAs<float>("width");
    // Without a width attribute every point gets 0.05: 12 points give 12 widths. The count comes
    // from vertices, which must therefore be made first.
    widths = width ? std::make_unique<zkQuorVRayListParam<float>>("widths", width)
                   : std::make_unique<zkQuorVRayListParam<float>>("widths", nullptr, 0.05f,
                                                                  vertices->getCount(0.0));
    geomSplines.setInt(dynamicHairTesselation ? 1 : 0);
    plugin = manager ? manager->newPlugin("GeomMayaHair", nullptr) : nullptr;
    if (!plugin)
        return;
    plugin->setParameter(vertices.get());
    plugin->setParameter(numVertices.get());
    plugin->setParameter(widths.get());
    // Pairs of V-Ray parameter name and Quor attribute name. For an attribute the object lacks,
    // the parameter is not set at all.
    for (auto const& [name, attribute] : {std::pair<char const*, char const*>{"colors", "diffuseColor"},
                                          {"incandescence", "incandescence"},
                                          {"transparency", "transparency"},
                                          {"strand_uvw", "uvw"}})
    {
        if (!object->getAttributeAs<Imath::V3f>(attribute))
            continue;
        // The plug-in gets a plain pointer to the new list. colourLists holds the lists through
        // unique_ptr, so its growth moves the handles and not the lists, and the pointers given
        // out earlier stay valid.
        colourLists.push_back(listOf<Imath::V3f>(name, *object, attribute));
        plugin->setParameter(colourLists.back().get());
    }
    plugin->setParameter(&dynamicGeometry);
    plugin->setParameter(&geomSplines);
    plugin->setParameter(&tesselationMult);
    // Still empty at this point; fillMapChannels adds the channels to the same object later.
    plugin->setParameter(&mapChannels);
}

zkQuorVRayHairInstance::~zkQuorVRayHairInstance()
{
    // Runs before the members are destroyed, so the plug-in is gone before the parameters it
    // points to.
    if (plugin && m_manager)
        m_manager->deletePlugin(plugin);
}

void zkQuorVRayHairInstance::fillMapChannels(zkQuorData const& data, ZK::GeoObject const& object)
{
    auto const counts = object.getAttributeAs<int>("numVertices");
    if (!counts)
        return;
    std::vector<int> const& strandSizes = counts->readable(counts->time());
    std::size_t vertexTotal = 0;
    // A negative size counts as zero; cast directly it would turn into a huge unsigned number.
    for (int n : strandSizes)
        vertexTotal += static_cast<std::size_t>(std::max(n, 0));

    static std::set<std::string> const skipped = {"P", "N", "s", "t", "length", "strandu"};
    std::vector<std::string> names;
    data.getMappedAttributes(ZK::GeometryType::Fibres, names);
    int index = 0;
    for (std::string const& name : names)
    {
        std::shared_ptr<ZK::AttributeBase> const attribute = object.getAttribute(name);
        if (skipped.count(name) || !attribute || !isFloatOrVector(*attribute))
            continue;
        AT::DetailType const detail = attribute->detailType();
        if (detail != AT::Uniform && detail != AT::Vertex && detail != AT::Varying)
            continue;
        VUtils::DefHairMapChannelsParam::HairChannel channel;
        asVectors(*attribute, channel.verts);
        // For strands of 3 and 4 points, a uniform attribute needs 2 values and a vertex or
        // varying one needs 7. Any other number would let counts and values run apart, so the
        // attribute is reported and left out.
        std::size_t const expected = detail == AT::Uniform ? strandSizes.size() : vertexTotal;
        if (channel.verts.size() != expected)
        {
            logError("attribute \"" + name + "\" of " + object.getName() + " holds " +
                     std::to_string(channel.verts.size()) + " values where " + std::to_string(expected) +
                     " are needed; left out of the map channels");
            continue;
        }
        // Raised only for a channel that is kept, so the indices run 1, 2, 3 without gaps whatever
        // was left out.
        channel.index = ++index;
        channel.name = name;
        // The counts must add up to the number of values: strands of 3 and 4 points give {1, 1}
        // for a uniform attribute and {3, 4} otherwise.
        channel.counts = detail == AT::Uniform ? std::vector<int>(strandSizes.size(), 1) : strandSizes;
        mapChannels.keyframe(0.0).channels.push_back(std::move(channel));
    }
}

// Makes the GeomStaticMesh plug-in with its points and normals as lists over P and N. The face and
// map channel parameters are attached before they have content; fillFaces fills them afterwards
// through the same objects, whose addresses the plug-in already has.
zkQuorVRayMeshInstance::zkQuorVRayMeshInstance(VUtils::VRayPluginManager* manager,
                                               VUtils::NewInstanceParameters const& p,
                                               std::shared_ptr<ZK::GeoObject> const& object)
    : zkQuorVRayGeometryInstance(p), m_manager(manager)
{
    vertices = listOf<Imath::V3f>("vertices", *object, "P");
    normals = listOf<Imath::V3f>("normals", *object, "N");
    plugin = manager ? manager->newPlugin("GeomStaticMesh", nullptr) : nullptr;
    if (!plugin)
        return;
    for (VUtils::VRayPluginParameter* parameter :
         std::initializer_list<VUtils::VRayPluginParameter*>{vertices.get(), &faces, normals.get(), &faceNormals,
                                                             &mapChannels, &mapChannelNames, &dynamicGeometry})
        plugin->setParameter(parameter);
}

zkQuorVRayMeshInstance::~zkQuorVRayMeshInstance()
{
    if (plugin && m_manager)
        m_manager->deletePlugin(plugin);
}

// Builds the index lists and map channels from the triangulated mesh. Answers false, with nothing
// written to the parameters, when the topology does not hold together.
bool zkQuorVRayMeshInstance::fillFaces(zkQuorData& data, std::shared_ptr<ZK::GeoObject> const& object)
{
    ZK::GeoTriMeshFn const mesh(object, "P", "N");
    if (!mesh.isValid())
    {
        logError(object->getName() + " is not a mesh that holds together; no faces for it");
        return false;
    }
    static std::set<std::string> const skipped = {"P",  "N", "Pundef",          "Nundef",   "s", "t",
                                                  "numFaceVertices", "vertexId", "u", "v", "faceindex"};
    std::vector<std::string> names;
    data.getMappedAttributes(ZK::GeometryType::Mesh, names);
    std::vector<std::pair<std::string, std::vector<VUtils::Vector>>> kept;
    for (std::string const& name : names)
    {
        std::shared_ptr<ZK::AttributeBase> const attribute = object->getAttribute(name);
        if (skipped.count(name) || !attribute || !isFloatOrVector(*attribute) ||
            attribute->detailType() != AT::Vertex)
            continue;
        kept.emplace_back(name, std::vector<VUtils::Vector>());
        asVectors(*attribute, kept.back().second);
        // Values are looked up by vertex id below, so an attribute shorter than the points could
        // be read past its end. Extra values are accepted and ignored.
        if (kept.back().second.size() < mesh.m_positions.size())
        {
            logError("attribute \"" + name + "\" of " + object->getName() + " holds fewer values than points; left out");
            kept.pop_back();
        }
    }

    std::size_t const triangles = mesh.numTriangles();
    // Channel 0 is the texture coordinates, kept attribute j becomes channel j + 1, and
    // mapChannelNames follows the same order, so entry i names channel i.
    mapChannels.channels.assign(kept.size() + 1, {});
    mapChannelNames.strings.assign(1, "uvw_channel");
    faces.ints.reserve(3 * triangles);
    faceNormals.ints.reserve(3 * triangles);
    VUtils::DefMapChannelsParam::MapChannel& uvw = mapChannels.channels[0];
    uvw.faces.reserve(3 * triangles);
    uvw.verts.reserve(3 * triangles);
    for (std::size_t k = 0; k < triangles; ++k)
    {
        ZK::Triangle const& t = mesh.m_triangles[k];
        for (int c = 0; c < 3; ++c)
        {
            faces.ints.push_back(t.m_vertexIds[c]);
            faceNormals.ints.push_back(t.m_vertexIds[c]);
            // u and v are stored per triangle corner, so a point shared by two triangles may have
            // two coordinates. Every corner therefore gets an entry of its own: triangle 2 uses
            // entries 6, 7 and 8.
            uvw.faces.push_back(static_cast<int>(3 * k) + c);
            uvw.verts.emplace_back(t.m_u[c], t.m_v[c], 0.0f);
        }
    }
    for (std::size_t j = 0; j < kept.size(); ++j)
    {
        VUtils::DefMapChannelsParam::MapChannel& channel = mapChannels.channels[j + 1];
        channel.index = static_cast<int>(j + 1);
        mapChannelNames.strings.push_back(kept[j].first);
        channel.faces.reserve(3 * triangles);
        channel.verts.reserve(3 * triangles);
        for (std::size_t k = 0; k < triangles; ++k)
            for (int c = 0; c < 3; ++c)
            {
                channel.faces.push_back(static_cast<int>(3 * k) + c);
                // Point values are copied out to the corners to fit the same numbering as uvw; a
                // quad of 4 points and 2 triangles gives 6 entries.
                channel.verts.push_back(kept[j].second[static_cast<std::size_t>(mesh.m_triangles[k].m_vertexIds[c])]);
            }
    }
    return true;
}

// --- The renderer instance

zkQuorVRayStaticGeometry::zkQuorVRayStaticGeometry(VUtils::NewInstanceParameters const& parameters,
                                                   std::shared_ptr<zkQuorGraph> graph,
                                                   std::shared_ptr<zkQuorApplicationContext> context,
                                                   VUtils::VRayPluginManager* manager)
    : m_graph(std::move(graph)), m_context(std::move(context)), m_manager(manager), m_parameters(parameters)
{
    init(parameters);
}

zkQuorVRayStaticGeometry::~zkQuorVRayStaticGeometry()
{
    // Geometry still compiled when the renderer deletes the instance goes
    // back to the plug-in that made it.
    for (auto const& child : m_children)
    {
        if (!child || !child->plugin || !child->compiledGeometry)
            continue;
        if (auto* source = dynamic_cast<VUtils::StaticGeomSourceInterface*>(
                child->plugin->newInterface(VUtils::EXT_STATIC_GEOM_SOURCE)))
            source->deleteInstance(child->compiledGeometry);
        child->compiledGeometry = nullptr;
    }
}

// Executes the graph at the motion times and builds the children from the merged result. The order
// at the end matters: addChildren still reads the hair settings from m_context, so the context is
// dropped after it, while the graph can go earlier because the children are made from the result
// alone.
void zkQuorVRayStaticGeometry::compileGeometry(VUtils::VRayRenderer* renderer, VUtils::RayServerInterface* rayServer,
                                               VUtils::Transform const* transforms, double const* times, int count)
{
    VUtils::BaseInstance::compileGeometry(renderer, rayServer, transforms, times, count);
    if (!m_graph || !m_context || !transforms || !times)
        return;
    VUtils::ProgressCallback* const progress = renderer ? renderer->getProgressCallback() : nullptr;
    // Where the render's messages are read, and in the system's log.
    auto const report = [progress](std::string const& text) {
        if (progress)
            progress->error("%s", text.c_str());
        ZK::Log::instance()->error(text, QUOR_VRAY_TAG, __FILE__, __LINE__);
    };
    std::vector<float> const sampleTimes(times, times + std::max(count, 0));
    std::string const refused = QuorRender::checkSampleTimes("motion times", sampleTimes);
    if (!refused.empty())
    {
        report("zkQuorVRay: " + refused + "; nothing is rendered");
        return;
    }
    try
    {
        zkQuorGraphExecution execution(m_graph);
        std::shared_ptr<zkQuorData> result;
        for (float const t : sampleTimes)
        {
            m_sampleTimes.push_back(t);
            // result is carried from one time to the next, so the samples end up in one set of
            // objects; the call answers the names of what it could not merge.
            for (std::string const& name : QuorRender::executeSample(execution, m_context, t, result))
                logError("samples of " + name + " at time " + std::to_string(t) +
                         " left out: their element counts differ from the first sample's");
        }
        if (!QuorRender::hasGeometry(result.get()))
        {
            // A node without a graph writes one without a root: say so rather than render nothing in silence.
            report("zkQuorVRay: " +
                   QuorRender::nothingToRender(std::string(), !result, execution.graph()->errorString()));
        }
        std::string const statistics = m_context->generateStatistics(result);
        if (!statistics.empty())
            ZK::Log::instance()->message(statistics, QUOR_VRAY_TAG);
        m_graph.reset();
        m_context->flushTextureCache();

        addChildren(renderer, rayServer, result, transforms, times, count);
    }
    catch (std::exception const& e)
    {
        // Children added before the exception stay in m_children, where clearGeometry and the
        // destructor still find them.
        m_graph.reset();
        logError(std::string("the geometry could not be made: ") + e.what());
    }
    m_context.reset();
}

void zkQuorVRayStaticGeometry::addChildren(VUtils::VRayRenderer* renderer, VUtils::RayServerInterface* rayServer,
                                           std::shared_ptr<zkQuorData> const& result,
                                           VUtils::Transform const* transforms, double const* times, int count)
{
    if (!result || !transforms || !times)
        return;
    for (std::shared_ptr<ZK::GeoObject> const& object : result->objects())
    {
        // An instance source is there for the instance objects that name it;
        // made a child of its own it would also render where it was modelled,
        // a copy no node placed.
        if (!object || object->getMetaDataBoolean("instanceObjectReference", false))
            continue;
        std::shared_ptr<zkQuorVRayGeometryInstance> const child =
            generateInstanceGeometry(renderer, object, result);
        if (!child)
            continue;

        child->transforms.clear();
        if (object->hasXform())
        {
            // One transform is needed per motion time, so the object is set to each time in turn
            // and its matrix placed under the renderer's: 3 times give 3 transforms.
            for (int j = 0; j < count; ++j)
            {
                object->setSampleTime(static_cast<float>(times[j]));
                child->transforms.push_back(zkQuorVRayCompose(transforms[j], object->xform()));
            }
        }
        else
        {
            child->transforms.assign(transforms, transforms + count);
        }

        std::vector<std::string> names;
        result->getMappedAttributes(object->getGeometryType(), names);
        for (std::string const& name : names)
        {
            std::shared_ptr<ZK::AttributeBase> const attribute = object->getAttribute(name);
            // Constant attributes travel as user attributes keyed by the renderer's string ids;
            // without a string manager there is no key, and they are skipped.
            if (!attribute || attribute->detailType() != AT::Constant || !child->stringManager)
                continue;
            int const id = child->stringManager->getStringID(name.c_str());
            if (attribute->type() == AT::Float)
            {
                auto const& typed = static_cast<ZK::Attribute<float> const&>(*attribute);
                auto const& values = typed.readable(typed.time());
                if (!values.empty())
                    child->userAttributes[id] = VUtils::UserAttributeValue(values.front());
            }
            else if (attribute->type() == AT::Vector)
            {
                auto const& typed = static_cast<ZK::Attribute<Imath::V3f> const&>(*attribute);
                auto const& values = typed.readable(typed.time());
                if (!values.empty())
                    child->userAttributes[id] =
                        VUtils::UserAttributeValue(VUtils::Color(values[0].x, values[0].y, values[0].z));
            }
        }
        // Stored before compiling, so that clearGeometry ends the frame of a child even when it
        // has no compiled geometry.
        m_children.push_back(child);

        auto* const source = child->plugin ? dynamic_cast<VUtils::StaticGeomSourceInterface*>(
                                                 child->plugin->newInterface(VUtils::EXT_STATIC_GEOM_SOURCE))
                                           : nullptr;
        if (!source)
            continue;
        // Copied last, so a value the renderer gave this instance replaces an attribute of the
        // same name from the graph.
        if (m_parameters.userAttributes)
            for (auto const& [id, value] : *m_parameters.userAttributes)
                child->userAttributes[id] = value;
        // The child's copy of the parameters points at the child's own map, so the instance made
        // next sees the merged attributes.
        child->parameters.userAttributes = &child->userAttributes;
        child->compiledGeometry = source->newInstance(child->parameters);
        if (child->compiledGeometry)
            child->compiledGeometry->compileGeometry(renderer, rayServer, child->transforms.data(), times,
                                                     count);
    }
}

// Answers a child whose plug-in has begun its frame, or null. Instances recurse into their source,
// so a source may itself be an instance.
std::shared_ptr<zkQuorVRayGeometryInstance> zkQuorVRayStaticGeometry::generateInstanceGeometry(
    VUtils::VRayRenderer* renderer, std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data)
{
    if (!object)
        return nullptr;
    // A context of another type has no hair settings; the values used instead equal the defaults
    // of zkQuorVRayContext.
    auto const* const context = dynamic_cast<zkQuorVRayContext const*>(m_context.get());
    switch (object->getGeometryType())
    {
    case ZK::GeometryType::Fibres:
    {
        auto const P = object->getAttributeAs<Imath::V3f>("P");
        auto const counts = object->getAttributeAs<int>("numVertices");
        if (P && counts)
        {
            std::vector<std::size_t> offsets;
            // back() is reached only after strandOffsets has succeeded. Sizes 3 and 4 need exactly
            // 7 points; with fewer, the strands would run past the end of P.
            if (!QuorRender::strandOffsets(counts->readable(counts->time()), offsets) ||
                offsets.back() != P->readable(P->time()).size())
            {
                logError(object->getName() + ": its strand sizes do not add up to its points; no hair for it");
                return nullptr;
            }
        }
        auto hair = std::make_shared<zkQuorVRayHairInstance>(
            m_manager, m_parameters, object, context ? context->dynamicHairTesselation : true,
            context ? context->segmentLength : 4.0f);
        if (!hair->plugin)
            return nullptr;
        if (data)
            hair->fillMapChannels(*data, *object);
        hair->plugin->frameBegin(renderer);
        return hair;
    }
    case ZK::GeometryType::Mesh:
    {
        auto mesh = std::make_shared<zkQuorVRayMeshInstance>(m_manager, m_parameters, object);
        if (!mesh->plugin)
            return nullptr;
        mesh->plugin->frameBegin(renderer);
        zkQuorData empty;
        if (!mesh->fillFaces(data ? *data : empty, object))
        {
            // frameBegin has already run for this plug-in, so it is paired with frameEnd before
            // the child goes.
            mesh->plugin->frameEnd(renderer);
            return nullptr;
        }
        return mesh;
    }
    case ZK::GeometryType::Instance:
    {
        std::string const name = object->getMetaDataString("instanceObject", "nullptr");
        // One source per name is built and shared: 100 instances of one mesh make 100 children and
        // a single plug-in. A source that could not be built is remembered as null and not tried
        // again.
        auto found = m_instanceSources.find(name);
        if (found == m_instanceSources.end())
        {
            // Remembered before it is built, so an object that names itself
            // (directly or through others) finds an empty source.
            found = m_instanceSources.emplace(name, nullptr).first;
            std::shared_ptr<zkQuorVRayGeometryInstance> source;
            // The text nullptr stands for an instance without a source, and a name not listed in
            // instanceReferences is not followed.
            if (name != "nullptr" && data && data->instanceReferences.count(name))
                source = generateInstanceGeometry(renderer, data->getObject(name), data);
            // Building the source may have added entries to the map, so the iterator is looked up
            // anew.
            found = m_instanceSources.find(name);
            found->second = source;
        }
        if (!found->second)
            return nullptr;
        // A plain holder that borrows the plug-in. Its defaulted destructor leaves the plug-in
        // alone; the hair or mesh child kept in m_instanceSources deletes it, so that entry must
        // outlive the holders.
        auto instance = std::make_shared<zkQuorVRayGeometryInstance>(m_parameters);
        instance->plugin = found->second->plugin;
        return instance;
    }
    default: return nullptr;
    }
}

void zkQuorVRayStaticGeometry::clearGeometry(VUtils::VRayRenderer* renderer, VUtils::RayServerInterface* rayServer)
{
    VUtils::BaseInstance::clearGeometry(renderer, rayServer);
    for (auto const& child : m_children)
    {
        if (!child || !child->plugin)
            continue;
        if (child->compiledGeometry)
        {
            child->compiledGeometry->clearGeometry(renderer, rayServer);
            if (auto* source = dynamic_cast<VUtils::StaticGeomSourceInterface*>(
                    child->plugin->newInterface(VUtils::EXT_STATIC_GEOM_SOURCE)))
                source->deleteInstance(child->compiledGeometry);
            child->compiledGeometry = nullptr;
        }
        // Once per child: a plug-in that several instance children share
        // ends its frame once for each of them.
        child->plugin->frameEnd(renderer);
    }
    // Children go first, since instance children use plug-ins that the sources own and delete.
    m_children.clear();
    m_instanceSources.clear();
}

// Passes the material on to the children with compiled geometry; the others have nothing to shade.
void zkQuorVRayStaticGeometry::updateMaterial(VUtils::MaterialInterface* material, VUtils::BSDFInterface* bsdf,
                                              int renderID, VUtils::VolumetricInterface* volume,
                                              VUtils::LightList* lights, int objectID)
{
    for (auto const& child : m_children)
        if (child && child->compiledGeometry)
            child->compiledGeometry->updateMaterial(material, bsdf, renderID, volume, lights, objectID);
}
