// Evaluation of the groom's "outputData": load the stored strands, keep them
// bound to the input mesh's rest pose, apply strand layers and dynamics and
// publish the output and the stored strands as strand data.
#include <iostream>
#include <set>

#include <maya/MArrayDataHandle.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnSet.h>
#include <maya/MNodeMessage.h>
#include <maya/MObjectSetMessage.h>
#include <maya/MSelectionList.h>
#include <maya/MTime.h>
#include <maya/MViewport2Renderer.h>

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorStrandSystem.h"
#include "grooming/zkQuorGroomLayers.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaStrandData.h"
#include "zkQuorMayaUtils.h"

namespace
{

// Seed of the strand layers' per-strand draws.
std::uint64_t constexpr kLayerSeed = 1927;

// The grooms whose evaluation runs on this thread: a groom met again as a
// strand layer of one of them would wait for itself.
thread_local std::set<zkQuorMayaGroom const*> t_evaluating;

// Marks a groom as being evaluated for as long as the object lives. The destructor takes the mark
// away on whichever return path compute leaves by.
struct Evaluating
{
    explicit Evaluating(zkQuorMayaGroom const* groom) : m_groom(groom) { t_evaluating.insert(groom); }
    ~Evaluating() { t_evaluating.erase(m_groom); }
    zkQuorMayaGroom const* m_groom;
};

// The node of the plug's first source connection, or null.
MObject sourceNode(MPlug const& plug)
{
    // A plug without a source and a failed query both give a null object, so callers need just one
    // test.
    MStatus status;
    MPlug const source = plug.source(&status);
    if (!status || source.isNull())
        return MObject();
    return source.node();
}

// The strand system a strand data object holds, or empty.
std::shared_ptr<zkQuorStrandSystem> strandsOf(MObject const& data)
{
    if (data.isNull())
        return nullptr;
    MStatus status;
    MFnPluginData fn(data, &status);
    if (!status)
        return nullptr;
    // Plugin data of another type makes the cast yield null, which ends in an empty result rather
    // than a wrong pointer.
    auto const* strands = dynamic_cast<zkQuorMayaStrandData const*>(fn.constData(&status));
    return status && strands ? strands->getStrandSystem() : nullptr;
}

} // namespace

// Returns the mesh node, not its mesh data, so that getInputReference can look up further plugs on
// it. A null object means there is nothing to bind to.
MObject zkQuorMayaGroom::getInputGeometry()
{
    MPlug const plug = plugFor(m_inputGeometry);
    if (!plug.isConnected())
        return MObject();
    MObject const node = sourceNode(plug);
    if (node.isNull() || !node.hasFn(MFn::kMesh))
        return MObject();
    MStatus status;
    MPlug const outMesh = MFnDependencyNode(node).findPlug("outMesh", true, &status);
    MObject mesh;
    // Reading outMesh makes Maya bring the mesh up to date, and a node that yields no mesh data is
    // treated as no input.
    if (!status || outMesh.getValue(mesh) != MStatus::kSuccess || mesh.isNull())
        return MObject();
    return node;
}

// A missing reference is a normal case: rebind passes the null object on and binds without one.
MObject zkQuorMayaGroom::getInputReference()
{
    MObject const mesh = getInputGeometry();
    if (mesh.isNull())
        return MObject();
    MFnDependencyNode const fn(mesh);
    MStatus status;
    MPlug const plug = fn.findPlug("referenceObject", true, &status);
    if (!status || !plug.isConnected())
        return MObject();
    MObject const reference = sourceNode(plug);
    if (reference.isNull())
        return MObject();
    if (!reference.hasFn(MFn::kMesh))
    {
        ZK::QuorMayaUtils::logError("Reference object for " + fn.name().str() +
                                    " isn't valid, it should be a mesh but is actually a " + reference.apiTypeStr() +
                                    ", defaulting to NO reference object.");
        return MObject();
    }
    return reference;
}

// Reading outputData from the data block runs compute when the plug is dirty. The lock is held
// throughout and std::mutex isn't recursive, so code reached from a groom's compute must not call
// this on the same groom.
std::shared_ptr<zkQuorStrandSystem> zkQuorMayaGroom::getOutputStrandSystem()
{
    std::lock_guard<std::mutex> const lock(outputMutex);
    if (thisMObject().isNull())
        return nullptr;
    MDataBlock block = forceCache();
    MStatus status;
    MDataHandle const handle = block.inputValue(m_outputData, &status);
    if (!status)
        return nullptr;
    return strandsOf(handle.data());
}

void zkQuorMayaGroom::setStrandSystem(std::shared_ptr<zkQuorStrandSystem> system)
{
    strandSystem = std::move(system);
    if (strandSystem)
        strandSystem->name = name().str();
    // The new strands have to be bound to the mesh in the next evaluation, which only happens
    // while this flag is set. A null system is possible too: compute then loads the stored strands
    // again.
    inputDirty = true;
    force_update();
}

void zkQuorMayaGroom::loadStoredStrands()
{
    MStatus status;
    MPlug const stored = MFnDependencyNode(thisMObject()).findPlug("zkDataStor", true, &status);
    MObject data;
    if (status)
        stored.getValue(data);
    if (!data.isNull())
    {
        // Data that holds no strand system leaves the member empty; compute then skips its strand
        // steps.
        strandSystem = strandsOf(data);
        return;
    }
    // Nothing stored yet: a groom of no strands, read from an object that
    // holds the records of no strands (it gives the system its identity).
    auto empty = std::make_shared<zkQuorStrandSystem>(nullptr);
    empty->name = name().str();
    strandSystem = std::make_shared<zkQuorStrandSystem>(empty->object(nullptr));
}

// Needs a strand system. The flag is cleared only at the end, so a missing mesh or missing texture
// coordinates leave it set and the next evaluation tries again.
void zkQuorMayaGroom::rebind()
{
    MObject const mesh = getInputGeometry();
    if (mesh.isNull())
        return;
    MObject const reference = getInputReference();
    std::shared_ptr<ZK::GeoObject> const object = zkQuorMayaContext::retrieveObject(mesh, reference, nullptr);
    if (!object || !object->hasAttribute("u") || !object->hasAttribute("v"))
    {
        ZK::QuorMayaUtils::logError(MFnDependencyNode(mesh).name().str() +
                                    " is missing valid U and/or V coordinates - unable to conform strands to this "
                                    "surface.");
        return;
    }
    auto surface = std::make_shared<ZK::GeoTriMeshFn>(object, "Pundef", "Nundef");
    surface->buildTransforms();
    strandSystem->setSurface(surface, true);
    inputDirty = false;
}

// Returns a layered system, or null when no layer took effect, in which case compute goes on with
// the groom's own strands. The strands must already be bound, since each layer is bound to the
// same surface.
std::shared_ptr<zkQuorStrandSystem> zkQuorMayaGroom::applyLayers()
{
    MPlug const layers = plugFor(m_strandLayers);
    if (!applyStrandLayers() || layers.numElements() == 0 || !strandSystem->surface)
        return nullptr;
    std::shared_ptr<ZK::GeoTriMeshFn> const surface = strandSystem->surface;
    // Layers are applied to a system built from the groom's records, not to the groom's own one.
    // Otherwise each evaluation would add the layers on top of the previous result, and they would
    // end up in the stored strands.
    auto layered = std::make_shared<zkQuorStrandSystem>(strandSystem->object(nullptr));
    layered->setSurface(surface, false);

    MPlug const weights = plugFor(m_strandLayerWeights);
    bool applied = false;
    unsigned int const count = layers.numElements();
    for (unsigned int i = 0; i < count; ++i)
    {
        MStatus status;
        // Physical indices run over the existing elements without gaps: with logical elements 0
        // and 5, i is 0 and then 1.
        MPlug const element = layers.elementByPhysicalIndex(i, &status);
        if (!status)
            continue;
        float weight = 1.0f;
        MPlug const weightPlug = weights.elementByPhysicalIndex(i, &status);
        // A layer beyond the end of the weight array keeps 1.0: with three layers and two weights,
        // the third has full weight.
        if (status && i < weights.numElements())
            weight = weightPlug.asFloat();
        MObject const layer = sourceNode(element);
        if (layer.isNull())
            continue;
        if (layer.hasFn(MFn::kSet))
        {
            std::shared_ptr<zkQuorStrandSystem> const guides = retrieveGuideSet(layer);
            if (!guides || guides->strands.empty())
                continue;
            // This system was made by retrieveGuideSet just now, so it can be bound directly,
            // unlike the groom layers below, which need a copy.
            guides->setSurface(surface, false);
            zkQuorApplyLayer(GuideDeformationBlock(layered, guides, weight, kLayerSeed));
            applied = true;
            continue;
        }
        MFnDependencyNode const fn(layer);
        // The type check makes the cast of the user node below valid; other node types are passed
        // over.
        if (fn.typeId() != id)
            continue;
        auto* other = static_cast<zkQuorMayaGroom*>(fn.userNode(&status));
        if (!status || !other)
            continue;
        // Must come before the other groom's output is asked for. If A has layer B and B has layer
        // A, evaluating A reaches B, which finds A in the set and skips it instead of blocking on
        // A's lock.
        if (t_evaluating.count(other))
        {
            ZK::QuorMayaUtils::logError(fn.name().str() + " is a strand layer of " + name().str() +
                                        " and depends on it in turn; the layer is skipped.");
            continue;
        }
        // The callback registration takes a non-const object, hence the copy.
        MObject watched = layer;
        watchOnce(fn.name().str(), [&] {
            return MNodeMessage::addNodeDirtyPlugCallback(watched, zkQuorMayaStrandInputDirtyCallback, this);
        });
        // Fetched after the callback is registered, so a layer that has no strands yet can still
        // report later changes.
        std::shared_ptr<zkQuorStrandSystem> const source = other->getOutputStrandSystem();
        if (!source || source->strands.empty())
            continue;
        // The other groom's strands stay bound to its own mesh: the layer
        // binds a copy of them to this groom's surface.
        auto const bound = std::make_shared<zkQuorStrandSystem>(source->object(nullptr));
        bound->setSurface(surface, false);
        zkQuorApplyLayer(GroomDeformationBlock(layered, bound, weight, kLayerSeed));
        applied = true;
    }
    return applied ? layered : nullptr;
}

// Writes two results: the finished strands to outputData, and the groom's own system, without
// layers or incoming strands, to the data store.
MStatus zkQuorMayaGroom::publish(MDataBlock& block, MPlug const& plug, std::shared_ptr<zkQuorStrandSystem> output)
{
    struct Target
    {
        MObject attribute;
        std::shared_ptr<zkQuorStrandSystem> system;
        char const* handleError;
        char const* createError;
        char const* proxyError;
    };
    Target const targets[] = {
        {m_outputData, output, "zkQuorMayaGroom : error getting outputData data handle\n",
         "zkQuorMayaGroom : error creating zkQuorMayaStrandData", "zkQuorMayaGroom : error getting proxy zkQuorMayaStrandData"},
        {m_dataStor, strandSystem, "zkQuorMayaGroom : error getting dataStor data handle\n",
         "zkQuorMayaGroom : error creating zkQuorMayaStrandData for data stor",
         "zkQuorMayaGroom : error getting proxy zkQuorMayaStrandData for data stor"},
    };
    for (Target const& target : targets)
    {
        MStatus status;
        MDataHandle handle = block.outputValue(target.attribute, &status);
        if (!status)
        {
            std::cerr << target.handleError;
            return MStatus::kFailure;
        }
        MFnPluginData fn;
        MObject const data = fn.create(zkQuorMayaStrandData::id, &status);
        if (!status)
        {
            std::cerr << target.createError;
            return MStatus::kFailure;
        }
        auto* strands = dynamic_cast<zkQuorMayaStrandData*>(fn.data(&status));
        if (!status || !strands)
        {
            std::cerr << target.proxyError;
            return MStatus::kFailure;
        }
        strands->setStrandSystem(target.system);
        handle.set(data);
    }
    // Reached only when both results have been written; a failure above returns with the plug not
    // marked clean.
    block.setClean(plug);
    // Tells the viewport and the shape's listeners about the new result. The true marks a change
    // of topology, since the number of strands or vertices may differ from the last draw.
    MHWRender::MRenderer::setGeometryDrawDirty(thisMObject(), true);
    childChanged(kBoundingBoxChanged);
    childChanged(kObjectChanged);
    return MStatus::kSuccess;
}

// The order matters: load the strands, copy the settings, bind to the mesh, then layer and
// simulate. Layers need the surface that rebind sets, and the simulation works on the layered
// result if there is one.
MStatus zkQuorMayaGroom::compute(MPlug const& plug, MDataBlock& block)
{
    if (plug.partialName() != "outputData" && plug.partialName() != "od")
        return MStatus::kUnknownParameter;
    // Set before the inputs are read, so that a groom reached through them or through a layer
    // already finds this one marked.
    Evaluating const evaluating(this);

    // Kept in a member because retrieveGuideSet samples its curves at this time.
    currentTime = static_cast<float>(block.inputValue(m_time).asTime().value());
    // The mesh value itself is dropped; the read makes Maya evaluate the connection, and rebind
    // fetches the mesh through the plug.
    block.inputValue(m_inputGeometry).asMesh();
    MObject const input = block.inputValue(m_inputData).data();

    // Happens on the first evaluation and after the system has been set to null.
    if (!strandSystem)
        loadStoredStrands();
    std::shared_ptr<zkQuorStrandSystem> current = strandSystem;
    if (strandSystem)
    {
        strandSystem->radiusOfInfluence = getRadiusOfInfluence();
        // The square is kept alongside the radius and must be updated with it: 3 gives 9.
        strandSystem->radiusOfInfluenceSquared = strandSystem->radiusOfInfluence * strandSystem->radiusOfInfluence;
        strandSystem->partRandomness = getPartRandomness();
        strandSystem->automaticParting = plugFor(m_automaticParting).asBool();
        strandSystem->automaticPartingAngleThreshold = plugFor(m_automaticPartingAngleThreshold).asFloat();
        strandSystem->automaticPartingReferencePosition = plugFor(m_automaticPartingReferencePosition).asFloat();
        if (inputDirty)
            rebind();
        strandSystem->name = name().str();
        if (std::shared_ptr<zkQuorStrandSystem> layered = applyLayers())
            current = layered;
        current = simulate(current);
    }
    // Connected strand data replaces the layered and simulated result, but not the stored strands.
    // If the connection carries no strand system, the computed result stays.
    if (plugFor(m_inputData).isConnected())
        if (std::shared_ptr<zkQuorStrandSystem> incoming = strandsOf(input))
            current = incoming;
    return publish(block, plug, current);
}

// ---------------------------------------------------------------------------
// Guide sets as strand layers

std::shared_ptr<zkQuorStrandSystem> zkQuorMayaGroom::retrieveGuideSet(MObject set)
{
    // Builds a new strand system from the guide curves in a set on each call, adding attributes to
    // each visited curve on the way. Any outcome other than Found gives null, and applyLayers
    // skips the set.
    MFnDependencyNode const setNode(set);
    std::string const name = zkQuorMayaContext::handleObjectNames(setNode.name()).str();
    if (zkQuorMayaContext::visitGuideCurves(set, name, [this](MObject curve) { addAttributesToGuide(curve); }) !=
        zkQuorMayaContext::GuideCurves::Found)
        return nullptr;
    addAttributesToGuideSet(set);
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Strands);
    object->setSampleTime(currentTime);
    MStatus status;
    MPlug const stepPlug = setNode.findPlug("stepSize", true, &status);
    // Keeps the step positive: 0 or -1 becomes 0.001 and 0.5 stays as it is. A set without the
    // attribute uses 0.1.
    double const step = status ? std::max(0.001, stepPlug.asDouble()) : 0.1;
    zkQuorMayaContext::retrieveGuideSet(set, object, step);
    // Covers curves joining or leaving the set, which is separate from the attribute changes
    // watched in addAttributesToGuideSet.
    watchOnce(name, [&] { return MObjectSetMessage::addSetMembersModifiedCallback(set, zkQuorMayaGroomSetChangedCallback, this); });
    return std::make_shared<zkQuorStrandSystem>(object);
}

void zkQuorMayaGroom::addAttributesToGuideSet(MObject set)
{
    zkQuorMayaContext::addAttributesToGuideSet(set);
    // The suffix keeps this key apart from the one retrieveGuideSet uses for the same set, as both
    // callbacks are needed.
    std::string const key = MFnDependencyNode(set).name().str() + "_Attributes";
    watchOnce(key, [&] { return MNodeMessage::addNodeDirtyPlugCallback(set, zkQuorMayaStrandInputDirtyCallback, this); });
}

void zkQuorMayaGroom::addAttributesToGuide(MObject curveShape)
{
    zkQuorMayaContext::addAttributesToGuide(curveShape);
    // Edits to the curve shape are watched here; the transform above it gets its own callback
    // below, because moving the transform leaves the shape node's own plugs alone.
    watchOnce(MFnDependencyNode(curveShape).name().str(), [&] {
        return MNodeMessage::addNodeDirtyPlugCallback(curveShape, zkQuorMayaStrandInputDirtyCallback, this);
    });
    MDagPath path;
    // A shape without a DAG path has no transform to watch, so the callback on the shape is all it
    // gets.
    if (MDagPath::getAPathTo(curveShape, path) != MStatus::kSuccess)
        return;
    MObject transform = path.transform();
    if (transform.isNull())
        return;
    watchOnce(MFnDependencyNode(transform).name().str(), [&] {
        return MNodeMessage::addNodeDirtyPlugCallback(transform, zkQuorMayaStrandInputDirtyCallback, this);
    });
}
