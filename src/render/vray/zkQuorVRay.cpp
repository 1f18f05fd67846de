/*
 * Registers the zkQuorVRay geometry plug-in with V-Ray and runs its life over a render. V-Ray
 * reaches the descriptions through getLibDesc, and a plug-in made from them binds its parameters
 * to members. preRenderBegin fetches the plug-in manager, frameBegin then loads the frame's cache
 * into a graph with a filled context, and newInstance hands all three to a renderer instance. If
 * one of the three is absent newInstance makes nothing, which is how a failed frame stays empty.
 */
#include "zkQuorVRay.h"

#include "zkQuorVRayGeometry.h"

#include "zkQuorRenderCommon.h"

#include "foundation/zkLog.h"
#include "graph/zkQuorGraph.h"

#include <exception>

namespace
{

constexpr char const* kDescription = "Quor fur, hair and feathers as a V-Ray procedural geometry plug-in";

// The scalar defaults repeat the initial values of the zkQuorVRay members, and the names must
// match the strings the constructor binds; a parameter added here needs a binding there before
// beginFrame can see it.
VUtils::VRayParameterListDesc makeParameters()
{
    VUtils::VRayParameterListDesc d;
    d.addParamFloat("density", 1.0f, -1, "Render Density");
    d.addParamFloat("length", 1.0f, -1, "Render Length");
    d.addParamFloat("width", 1.0f, -1, "Render Width");
    d.addParamFloat("sampleGenerator", 1.0f, 0, "Sample Generator ( ignore )");
    d.addParamInt("verbosity", 0, -1, "Verbosity");
    d.addParamString("file", "", -1, "Cache File Name");
    d.addParamString("imageSearchPath", "", -1, "Texture Search Path");
    d.addParamBool("dynamicHairTesselation", true, -1, "Dynamic Hair Tesselation");
    d.addParamFloat("segmentLength", 4.0f, -1, "Segement Length");
    d.addParamBool("obeyROI", false, -1, "Obey Region Of Interest");
    d.addParamVector("minROI", VUtils::Vector(0, 0, 0), -1, "Min ROI");
    d.addParamVector("maxROI", VUtils::Vector(0, 0, 0), -1, "Max ROI");
    return d;
}

VUtils::VRayParameterListDesc const zkQuorVRay_Params = makeParameters();

class UserPluginDesc : public VUtils::PluginDesc
{
public:
    VUtils::PluginID getPluginID() override { return 0x0BC74F25; }
    char const* getName() override { return "zkQuorVRay"; }
    VUtils::PluginBase* newPlugin(VUtils::PluginHost*) override
    {
        // zkQuorVRay has two V-Ray bases, so the cast names the one through which PluginBase is
        // reached; getPlugin() uses the same one, so both answer the same pointer.
        return static_cast<VUtils::VRayStaticGeomSource*>(new zkQuorVRay(zkQuorVRay_Params));
    }
    void deletePlugin(VUtils::PluginBase* plugin) override { delete plugin; }
    bool supportsInterface(VUtils::InterfaceID id) override
    {
        return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::EXT_STATIC_GEOM_SOURCE;
    }
    char const* getDescription() override { return kDescription; }
    char const* getDeprecation() override { return nullptr; }
    char const* getAliases() override { return nullptr; }
    char const* getCategory() override { return nullptr; }
};

UserPluginDesc s_pluginDesc;

class LibDesc : public VUtils::LibDesc
{
public:
    char const* getName() override { return "zkQuorVRay"; }
    char const* getText() override { return kDescription; }
    int enumPluginDescs(VUtils::EnumPluginDescCallback callback, void* userData) override
    {
        if (callback)
            callback(&s_pluginDesc, userData);
        return 1;
    }
    int getAPIMajorVersion() override { return 7; }
    VUtils::PluginBase* getPlugin() override { return nullptr; }
};

LibDesc s_libDesc;

} // namespace

VRAY_EXPORT VUtils::LibDesc* getLibDesc()
{
    return &s_libDesc;
}

// The parameter list gets the addresses of the members, and beginFrame then reads plain members
// instead of looking parameters up by name.
zkQuorVRay::zkQuorVRay(VUtils::VRayParameterListDesc const& desc) : VUtils::VRayStaticGeomSource(desc)
{
    m_paramList.setParamCache("density", &m_density);
    m_paramList.setParamCache("length", &m_length);
    m_paramList.setParamCache("width", &m_width);
    m_paramList.setParamCache("verbosity", &m_verbosity);
    m_paramList.setParamCache("file", &m_file);
    m_paramList.setParamCache("imageSearchPath", &m_imageSearchPath);
    m_paramList.setParamCache("dynamicHairTesselation", &m_dynamicHairTesselation);
    m_paramList.setParamCache("segmentLength", &m_segmentLength);
    m_paramList.setParamCache("obeyROI", &m_obeyROI);
    m_paramList.setParamCache("minROI", &m_minROI);
    m_paramList.setParamCache("maxROI", &m_maxROI);
}

zkQuorVRay::~zkQuorVRay()
{
    cleanUp();
}

// The interfaces are separate bases of this object and may lie at different addresses. The cast
// picks the base that belongs to the id, so the caller can go from PluginInterface down to what it
// asked for.
VUtils::PluginInterface* zkQuorVRay::newInterface(VUtils::InterfaceID id)
{
    switch (id)
    {
    case VUtils::EXT_VRAY_PLUGIN: return static_cast<VUtils::VRayPluginInterface*>(this);
    case VUtils::EXT_STATIC_GEOM_SOURCE: return static_cast<VUtils::StaticGeomSourceInterface*>(this);
    case VUtils::EXT_SCENE_MODIFIER: return static_cast<VUtils::VRaySceneModifierInterface*>(this);
    default: return VUtils::VRayStaticGeomSource::newInterface(id);
    }
}

VUtils::VRayStaticGeometry* zkQuorVRay::newInstance(VUtils::NewInstanceParameters const& parameters)
{
    // Holds after a refused or failed frame, before frameBegin, or when preRenderBegin found no
    // manager. Otherwise the instance shares ownership of graph and context, so they outlive a
    // cleanUp() for as long as it holds them.
    if (!m_graph || !m_context || !m_pluginManager)
        return nullptr;
    return new zkQuorVRayStaticGeometry(parameters, m_graph, m_context, m_pluginManager);
}

void zkQuorVRay::deleteInstance(VUtils::VRayStaticGeometry* geometry)
{
    delete geometry;
}

void zkQuorVRay::preRenderBegin(VUtils::VRayRenderer* renderer)
{
    if (!renderer)
        return;
    auto* const managerInterface =
        dynamic_cast<VUtils::PluginManagerInterface*>(renderer->newInterface(VUtils::EXT_PLUGIN_MANAGER));
    if (managerInterface)
        m_pluginManager = managerInterface->getPluginManager();
}

void zkQuorVRay::postRenderEnd(VUtils::VRayRenderer*)
{
    m_pluginManager = nullptr;
}

void zkQuorVRay::frameBegin(VUtils::VRayRenderer* renderer)
{
    try
    {
        beginFrame(renderer);
    }
    catch (std::exception const& e)
    {
        // The exception may come after the graph was loaded but before its context was filled;
        // dropping both keeps newInstance from rendering a half-prepared frame.
        cleanUp();
        ZK::Log::instance()->error(std::string("zkQuorVRay: the frame could not start: ") + e.what(), QUOR_VRAY_TAG,
                                   __FILE__, __LINE__);
    }
}

void zkQuorVRay::beginFrame(VUtils::VRayRenderer* renderer)
{
    VUtils::VRayStaticGeomSource::frameBegin(renderer);
    VUtils::VRayAssetManager* const assets = VUtils::getVRayAssetManager(renderer);
    VUtils::ProgressCallback* const progress = renderer ? renderer->getProgressCallback() : nullptr;
    // Where the render's messages are read, and in the system's log.
    auto const refuse = [this, progress](std::string const& problem) {
        // Drops whatever graph is still held, so a refused frame cannot render the one before it.
        cleanUp();
        std::string const text = "zkQuorVRay: " + problem + "; nothing is rendered for this frame";
        if (progress)
            progress->error("%s", text.c_str());
        ZK::Log::instance()->error(text, QUOR_VRAY_TAG, __FILE__, __LINE__);
    };
    if (m_file.empty())
        return refuse("no cache file given (file)");
    std::string problem = QuorRender::checkScaleFactors("", m_density, m_length, m_width);
    // Corners that are not obeyed do not refuse a frame. The test also waits for the scale factors
    // to pass, as problem holds one message.
    if (problem.empty() && m_obeyROI != 0)
        problem = QuorRender::checkRegionOfInterest(
            "minROI/maxROI", {m_minROI.x, m_minROI.y, m_minROI.z, m_maxROI.x, m_maxROI.y, m_maxROI.z});
    if (!problem.empty())
        return refuse(problem);

    int const frame = renderer ? renderer->getCurrentFrame() : 0;
    std::string const pattern = QuorRender::restoreBlanks(m_file);
    std::string path;
    std::string why;
    if (!QuorRender::framePath(pattern, frame, path, why))
    {
        // Reading the previous frame's cache instead would render the wrong frame.
        return refuse("cannot put frame " + std::to_string(frame) + " into the file name " + pattern + " (" + why +
                      ")");
    }
    // cleanUp() leaves this path alone: after a frame refused further up, cachePath() still names
    // the file of an earlier frame.
    m_cachePath = assets ? assets->resolvePath(path.c_str(), progress) : path;

    if (progress)
        progress->info("zkQuorVRay: reading %s", m_cachePath.c_str());
    else
        ZK::Log::instance()->message("zkQuorVRay: reading " + m_cachePath, QUOR_VRAY_TAG);

    std::string reason;
    QuorRender::loadCache(m_cachePath, m_graph, reason);
    // Success is judged by the graph alone; reason merely adds detail. With the reason "bad
    // header" the message ends in "! (bad header)", without one it ends in "!".
    if (!m_graph)
    {
        m_context.reset();
        std::string const failure =
            "Failed to read a valid graph from " + m_cachePath + "!" + (reason.empty() ? "" : " (" + reason + ")");
        // Where the render's messages are read, and in the system's log.
        if (progress)
            progress->error("%s", failure.c_str());
        ZK::Log::instance()->error(failure, QUOR_VRAY_TAG, __FILE__, __LINE__);
        return;
    }

    // Kept under its own type as well, because dynamicHairTesselation and segmentLength do not
    // exist in the base class m_context points to. Both pointers share one object.
    auto const context = std::make_shared<zkQuorVRayContext>();
    m_context = context;
    context->outputUVW = true;
    m_graph->setContext(m_context);
    context->density = m_density;
    context->length = m_length;
    context->width = m_width;
    context->verbosity = m_verbosity;
    context->setImageSearchPath(m_imageSearchPath);
    context->owner = m_graph->getGlobalString("graph_owner", std::string());
    context->dynamicHairTesselation = m_dynamicHairTesselation == 1;
    context->segmentLength = m_segmentLength;
    context->useRegionOfInterest = m_obeyROI != 0;
    // Filled even when the region is not obeyed, in which case the corners were not checked; code
    // that uses the box must look at useRegionOfInterest first.
    context->regionOfInterest = Imath::Box3f(Imath::V3f(m_minROI.x, m_minROI.y, m_minROI.z),
                                             Imath::V3f(m_maxROI.x, m_maxROI.y, m_maxROI.z));
}

void zkQuorVRay::frameEnd(VUtils::VRayRenderer*)
{
    cleanUp();
}

void zkQuorVRay::cleanUp()
{
    // The graph lets go of the context before the handles are reset, because a renderer instance
    // may still own the graph and could otherwise keep the context alive through it. Empty handles
    // are accepted, so this can be called twice in a row.
    if (m_graph)
        m_graph->setContext(nullptr);
    m_graph.reset();
    m_context.reset();
}
