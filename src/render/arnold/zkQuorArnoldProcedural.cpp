// The node library entry and the procedural methods of zkQuorArnold. All
// evaluation happens in ProceduralInit: the cache of the frame is loaded as a
// graph and executed once per sample time; the renderer then asks for the
// children one index at a time. Nothing is thrown across these entry points:
// a failure is reported through the renderer's error channel and the node
// makes no children.
#include "zkQuorArnold.h"

#include "zkQuorRenderCommon.h"

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkProductVersion.h"
#include "foundation/zkUtils.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

namespace
{

// Set once per process by the first node that prints the banner. It is atomic because nodes may be
// initialised on several threads, and the mutex below lets just one of them get as far as
// printing.
std::atomic<bool> quor_info_written{false};
std::mutex g_QuorArnoldInitializationLock;

// The tables are built by lambdas so that each method is assigned by name and not by its position
// in the struct. They have static storage because NodeLoader hands the renderer a pointer to
// s_methods, which in turn points at these two.
AtCommonMethods const s_commonMethods = [] {
    AtCommonMethods methods;
    methods.Parameters = zkQuorArnoldParameters;
    return methods;
}();

AtProceduralNodeMethods const s_proceduralMethods = [] {
    AtProceduralNodeMethods methods;
    methods.ProceduralInit = zkQuorArnoldProceduralInit;
    methods.ProceduralCleanup = zkQuorArnoldProceduralCleanup;
    methods.ProceduralNumNodes = zkQuorArnoldProceduralNumNodes;
    methods.ProceduralGetNode = zkQuorArnoldProceduralGetNode;
    return methods;
}();

AtNodeMethods const s_methods = {&s_commonMethods, &s_proceduralMethods};

void banner()
{
    if (quor_info_written.load())
        return;
    // The flag is tested again under the lock: two threads can both pass the first test, and the
    // one that waited here must find the flag set and leave without printing a second banner.
    std::lock_guard<std::mutex> guard(g_QuorArnoldInitializationLock);
    if (quor_info_written.load())
        return;
    quor_info_written.store(true);
    static_cast<void>(ZK::FileExists("dummy"));
    zkQuorArnoldInfo("Quor v" + ZK::getProductVersionString() + ", built on " __DATE__ " at " __TIME__);
    zkQuorArnoldInfo("Copyright (c) the Quor developers. All rights reserved.");
}

// All values of a float array over its keys and elements, in index order.
std::vector<float> values(AtArray const* array)
{
    std::vector<float> out;
    // One key of three elements and three keys of one element both give three values, so a caller
    // may lay its list out either way.
    std::uint32_t const count = AiArrayGetNumElements(array) * AiArrayGetNumKeys(array);
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out.push_back(AiArrayGetFlt(array, i));
    return out;
}

bool parallelInit()
{
    char const* const value = std::getenv("QUOR_ARNOLD_SERIAL_INIT");
    // Base 0 accepts decimal, octal and hexadecimal, so "1" and "0x1" both turn parallel
    // initialisation off. An unset variable, "0", "2" or text that is no number leaves it on.
    return !(value && std::strtol(value, nullptr, 0) == 1);
}

// Returns 1 and hands the data over through userData, or returns 0 after reporting why. Until the
// release at the end the unique_ptr owns everything, so an early return or an exception frees the
// half-filled data.
int initialise(AtNode* node, void** userData)
{
    auto data = std::make_unique<ProceduralData>();
    data->node = node;
    data->context = std::make_shared<zkQuorArnoldContext>();
    zkQuorArnoldContext& context = *data->context;

    data->frame = AiNodeGetInt(node, AtString("frame"));
    data->verbosity = AiNodeGetInt(node, AtString("verbosity"));
    // Verbosity 0 asks for nothing of the procedural's own to be printed.
    if (data->verbosity > 0)
        banner();
    data->density = AiNodeGetFlt(node, AtString("density"));
    data->width = AiNodeGetFlt(node, AtString("width"));
    data->length = AiNodeGetFlt(node, AtString("length"));
    AtString const fileName = AiNodeGetStr(node, AtString("filename"));
    data->fileName = fileName.empty() ? std::string() : fileName.c_str();
    AtString const searchPath = AiNodeGetStr(node, AtString("imageSearchPath"));
    data->imageSearchPath = searchPath.empty() ? std::string() : searchPath.c_str();
    bool const frameRelative = AiNodeGetBool(node, AtString("frameRelativeSamples"));
    bool const deformSamples = AiNodeGetBool(node, AtString("setDeformTimeSamples"));
    bool const frameRelativeDeform = AiNodeGetBool(node, AtString("setFrameRelativeDeformTimeSamples"));

    // An array without keys is no array at all: one sample at time 0.
    AtArray const* const samples = AiNodeGetArray(node, AtString("samples"));
    if (!samples || AiArrayGetNumKeys(samples) == 0)
    {
        data->sampleTimes.push_back(0.0f);
    }
    else
    {
        float const frame = static_cast<float>(data->frame);
        // With frame 10 and frameRelativeSamples on, a sample of -0.25 is evaluated at 9.75. The
        // deform times are taken from the raw value v, not from that sum: setDeformTimeSamples
        // keeps v as it is and wins if both deform flags are set, while the frame-relative flag
        // turns 9.75 into -0.25.
        for (float v : values(samples))
        {
            if (deformSamples)
                context.deformTimeSamples.push_back(v);
            else if (frameRelativeDeform)
                context.deformTimeSamples.push_back(v - frame);
            data->sampleTimes.push_back(frameRelative ? v + frame : v);
        }
    }
    std::vector<float> const region = values(AiNodeGetArray(node, AtString("regionOfInterest")));
    // The first problem found is the one reported, and all checks run before the cache is touched.
    // The times checked are the final ones, after any frame offset.
    std::string problem = QuorRender::checkSampleTimes("samples", data->sampleTimes);
    if (problem.empty())
        problem = QuorRender::checkScaleFactors("", data->density, data->length, data->width);
    // Just a list of six values is checked. With another length, setRegionOfInterest switches the
    // region off, and that is not an error.
    if (problem.empty() && region.size() == 6)
        problem = QuorRender::checkRegionOfInterest("regionOfInterest", region);
    if (!problem.empty())
    {
        zkQuorArnoldError(problem + "; nothing is rendered");
        return 0;
    }
    QuorRender::setRegionOfInterest(context, region);
    std::vector<float> const customMotion = values(AiNodeGetArray(node, AtString("customMotionStartAndEnd")));

    // Must come before framePath, which gives percent signs printf's meaning and would take the
    // start of a blank marker for a directive.
    data->fileName = QuorRender::restoreBlanks(data->fileName);
    std::string why;
    if (!QuorRender::framePath(data->fileName, data->frame, data->cachePath, why))
    {
        zkQuorArnoldError("Cannot put frame " + std::to_string(data->frame) + " into the file name " + data->fileName +
                          ": " + why);
        return 0;
    }
    zkQuorArnoldInfo("Reading " + data->cachePath);
    std::string reason;
    switch (QuorRender::loadCache(data->cachePath, data->graph, reason))
    {
    case QuorRender::CacheLoad::Missing:
        zkQuorArnoldError("No cache file " + data->cachePath + " for frame " + std::to_string(data->frame));
        return 0;
    case QuorRender::CacheLoad::Failed:
        // The reason can be empty even for a failed load, hence the test before the colon is
        // added.
        zkQuorArnoldError("Cannot load the cache file " + data->cachePath + (reason.empty() ? "" : ": " + reason));
        return 0;
    case QuorRender::CacheLoad::Loaded: break;
    }

    // The context has to be complete before the first addSample call below, since that is where
    // the graph is evaluated with it.
    context.density = data->density;
    context.length = data->length;
    context.width = data->width;
    context.verbosity = data->verbosity;
    // These two are optional user parameters, looked up first because zkQuorArnoldParameters does
    // not declare them. A node without them keeps the context's defaults of 0.
    if (AiNodeLookUpUserParameter(node, AtString("mode")))
        context.curveMode = AiNodeGetInt(node, AtString("mode"));
    if (AiNodeLookUpUserParameter(node, AtString("min_pixel_width")))
        context.minPixelWidth = AiNodeGetFlt(node, AtString("min_pixel_width"));
    context.setImageSearchPath(data->imageSearchPath);

    AtNode const* const camera = AiUniverseGetCamera(AiNodeGetUniverse(node));
    float const S = camera ? AiNodeGetFlt(camera, AtString("shutter_start")) : 0.0f;
    float const E = camera ? AiNodeGetFlt(camera, AtString("shutter_end")) : 0.0f;
    float const ms = AiNodeGetFlt(node, AtString("motion_start"));
    float const me = AiNodeGetFlt(node, AtString("motion_end"));
    // A shutter of no length, which is also what a missing camera gives (0 to 0), leaves the
    // node's own motion range in force. The tolerance scales with the shutter start, so at a start
    // of 0 the end must be exactly 0.
    if (std::fabs(E - S) <= std::numeric_limits<float>::epsilon() * std::fabs(S))
    {
        context.motionStart = ms;
        context.motionEnd = me;
    }
    else
    {
        // The range grows to cover both sources: a shutter of -0.25 to 0.25 and a node range of
        // -0.1 to 0.3 give -0.25 to 0.3.
        context.motionStart = std::min(S, ms);
        context.motionEnd = std::max(E, me);
    }
    // An explicit pair replaces whatever was worked out above. Fewer than two values are ignored,
    // and values after the second are not read.
    if (customMotion.size() >= 2)
    {
        context.motionStart = customMotion[0];
        context.motionEnd = customMotion[1];
    }

    // One execution serves all sample times, and its graph is asked for the error text afterwards
    // if nothing came out.
    auto const execution = std::make_shared<zkQuorGraphExecution>(data->graph);
    for (float time : data->sampleTimes)
        context.addSample(execution, time);
    if (!QuorRender::hasGeometry(context.result.get()))
    {
        // A node without a graph writes one without a root: say so rather than render nothing in silence.
        zkQuorArnoldError(
            QuorRender::nothingToRender(data->cachePath, !context.result, execution->graph()->errorString()));
    }
    if (data->verbosity > 0)
        context.printCount();
    // No evaluation follows, so the graph lets go of the context and the textures are dropped. The
    // children are made from the result alone.
    data->graph->setContext(nullptr);
    context.flushTextureCache();
    context.destroyTextureCache();
    // Fills the object list that numNodes and getObject answer from, so it has to run before the
    // renderer asks for the number of children.
    context.organizeGeneratedObjects();
    *userData = data.release();
    // Ownership passes to the renderer only after the last step that can throw. From here on
    // zkQuorArnoldProceduralCleanup is what deletes the data.
    return 1;
}

} // namespace

// The names and types here must match the strings and getters used in initialise, as nothing ties
// the two together at compile time.
void zkQuorArnoldParameters(AtList* params, AtNodeEntry* entry)
{
    AiNodeParamInt(params, -1, "frame", 1);
    AiNodeParamInt(params, -1, "verbosity", 0);
    AiNodeParamFlt(params, -1, "density", 1.0f);
    AiNodeParamFlt(params, -1, "width", 1.0f);
    AiNodeParamFlt(params, -1, "length", 1.0f);
    AiNodeParamStr(params, -1, "filename", "");
    AiNodeParamStr(params, -1, "imageSearchPath", "");
    AiNodeParamBool(params, -1, "frameRelativeSamples", false);
    AiNodeParamBool(params, -1, "setDeformTimeSamples", false);
    AiNodeParamBool(params, -1, "setFrameRelativeDeformTimeSamples", false);
    // The arrays start without keys or elements. A node that leaves them alone is therefore
    // evaluated once at time 0, without a region of interest or a custom motion range.
    AiNodeParamArray(params, -1, "samples", AiArrayAllocate(0, 0, AI_TYPE_FLOAT));
    AiNodeParamArray(params, -1, "customMotionStartAndEnd", AiArrayAllocate(0, 0, AI_TYPE_FLOAT));
    AiNodeParamArray(params, -1, "regionOfInterest", AiArrayAllocate(0, 0, AI_TYPE_FLOAT));
    AiMetaDataSetBool(entry, AtString(), AtString("parallel_init"), parallelInit());
}

// The user data is cleared before anything can fail, so after a failed start the other methods see
// null: the count is 0 and the clean-up deletes nothing.
int zkQuorArnoldProceduralInit(AtNode* node, void** userData)
{
    if (!node || !userData)
        return 0;
    *userData = nullptr;
    try
    {
        return initialise(node, userData);
    }
    catch (std::exception const& e)
    {
        zkQuorArnoldError(std::string("The procedural could not start: ") + e.what());
    }
    catch (...)
    {
        zkQuorArnoldError("The procedural could not start");
    }
    return 0;
}

int zkQuorArnoldProceduralCleanup(AtNode const*, void* userData)
{
    // Deleting null does nothing, so this also holds for a node whose init failed.
    delete static_cast<ProceduralData*>(userData);
    return 1;
}

int zkQuorArnoldProceduralNumNodes(AtNode const*, void* userData)
{
    auto const* data = static_cast<ProceduralData const*>(userData);
    if (!data || !data->context)
        return 0;
    // The renderer counts in int, so a larger list is cut at the largest int instead of wrapping
    // to a negative count.
    return static_cast<int>(std::min<std::size_t>(data->context->numNodes(), std::numeric_limits<int>::max()));
}

// Makes one child in two steps, geometry first and then its transform. A null from generateObject
// skips the transform and is passed on to the renderer.
AtNode* zkQuorArnoldProceduralGetNode(AtNode const*, void* userData, int index)
{
    auto* data = static_cast<ProceduralData*>(userData);
    if (!data || !data->context)
        return nullptr;
    try
    {
        // A negative index is caught before the cast, which would turn -1 into a huge unsigned
        // index.
        std::shared_ptr<ZK::GeoObject> const object =
            index < 0 ? nullptr : data->context->getObject(static_cast<std::size_t>(index));
        if (!object)
        {
            zkQuorArnoldError("Can't find object at index " + std::to_string(index) + "!");
            return nullptr;
        }
        AtNode* const child = data->context->generateObject(data->node, object);
        if (child)
            data->context->applyTransform(child, object);
        return child;
    }
    catch (std::exception const& e)
    {
        zkQuorArnoldError(std::string("Cannot make the child at index ") + std::to_string(index) + ": " + e.what());
    }
    return nullptr;
}

// The renderer calls this with a rising index until it returns false. The library holds one node,
// so index 0 fills in the entry and index 1 ends the loop.
AI_EXPORT_LIB bool NodeLoader(int index, AtNodeLib* node)
{
    if (index > 0 || !node)
        return false;
    node->node_type = AI_NODE_SHAPE_PROCEDURAL;
    node->output_type = AI_TYPE_NONE;
    node->name = "zkQuorArnold";
    node->methods = &s_methods;
    // strncpy writes no terminator when the text fills the space it is given, so the last byte is
    // kept back and set by hand.
    std::strncpy(node->version, AI_VERSION, sizeof(node->version) - 1);
    node->version[sizeof(node->version) - 1] = '\0';
    return true;
}
