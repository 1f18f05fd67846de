// The shape node's compute: the graph from the scene (graph mode) or from a
// cache file (cache mode), the context, the variables and the connected
// host geometry gathered at the current sample time.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include <boost/algorithm/string/predicate.hpp>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnSet.h>
#include <maya/MSelectionList.h>
#include <maya/MMatrix.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MObjectSetMessage.h>
#include <maya/MPlugArray.h>
#include <maya/MStringArray.h>

#include "foundation/zkFramePattern.h"
#include "foundation/zkUtils.h"
#include "geometry/zkGeoObject.h"
#include "foundation/zkID.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorStrandSystem.h"
#include "grooming/zkQuorCorrectiveGrooms.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaBraid.h"
#include "zkQuorMayaFeather.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaData.h"
#include "zkQuorMayaStrandData.h"
#include "zkQuorMayaUtils.h"

namespace
{

// The frame of a sample time: rounded half up.
int frameOf(float t)
{
    // Flooring first makes negative times round the same way as positive ones: 2.5 gives 2 + 1 =
    // 3, and -2.5 gives -3 + 1 = -2. A bare cast would truncate towards zero instead.
    float const floor = std::floor(t);
    return static_cast<int>(floor) + (t - floor >= 0.5f ? 1 : 0);
}

// The type id is compared before the static_cast, so data of another type and absent data both
// come back as null and callers need a single test.
zkQuorMayaData* quorData(MPxData* data)
{
    return data && data->typeId() == zkQuorMayaData::id ? static_cast<zkQuorMayaData*>(data) : nullptr;
}

// The node connected to a plug as its source; null when there is none.
MObject sourceNode(MPlug const& plug)
{
    // The two flags ask for the source side of the connection and leave out the destinations. An
    // input plug has at most one source, so the first entry is the one wanted.
    MPlugArray sources;
    if (!plug.connectedTo(sources, true, false) || sources.length() == 0)
        return MObject();
    return sources[0].node();
}

} // namespace

// Works in three stages: choose or load m_graph, fill it from the scene inputs, then wrap it in a
// new zkQuorMayaData for the output. m_graph may be null after the first stage (cache mode with no
// file on disk); the second stage is then skipped and the output still gets a data object, holding
// a null graph.
MStatus zkQuorMaya::compute(MPlug const& plug, MDataBlock& block)
{
    // Any other attribute is refused with kUnknownParameter, Maya's way of saying that this
    // compute doesn't handle the plug.
    if (plug.attribute() != m_outputData)
        return MStatus::kUnknownParameter;

    float const t = static_cast<float>(block.inputValue(m_time).asTime().value());
    // The gather methods below stamp their objects with m_sampleTime, so it has to be set before
    // any of them runs.
    m_sampleTime = t;
    int const frame = frameOf(t);
    // While samples are generated, the guide map outlives a single compute so that successive
    // times add samples to the same objects. In an ordinary compute it starts empty, which drops
    // guides whose inputs have since been disconnected.
    if (!m_generatingSamples)
        m_guideMap.clear();

    bool const cacheMode = fileMode() == 1;
    bool gather = true;
    if (cacheMode)
    {
        // A cache is normally taken as it is; scene inputs are gathered over it when this override
        // is on. Graph mode leaves gather true.
        gather = getOverrideCacheWithInputs();
        std::string const pattern = getCacheFileName();
        std::string path;
        std::string refused;
        // The pattern is expanded with the rounded frame, so times 10.5 and 11.0 both read the
        // file of frame 11. A pattern that is refused isn't fatal: its text is used literally as
        // the path.
        if (!ZK::formatFramePattern(pattern, frame, path, refused))
        {
            ZK::QuorMayaUtils::logError("The cache file name of " + name().str() + " is read as it stands: " + refused);
            path = pattern;
        }
        if (ZK::FileExists(path))
        {
            // While samples are generated, a graph that is already loaded is kept, because reading
            // the file again would replace the graph and lose the samples gathered so far.
            if (!m_generatingSamples || !m_graph)
            {
                m_graph = std::make_shared<zkQuorGraph>();
                if (!m_graph->initWithCache(path))
                    ZK::QuorMayaUtils::logError("Cannot read the cache file " + path + " of " + name().str());
                m_graph->setSampleTime(t);
            }
        }
        else
        {
            // Dropping the graph keeps an earlier frame's cache from being passed on as if it
            // belonged to this frame.
            m_graph.reset();
            ZK::QuorMayaUtils::logError(path + " doesn't exists, please check your input!");
        }
    }
    else if (zkQuorMayaData* stored = quorData(block.inputValue(m_dataStor).asPluginData());
             !m_graph || (stored && stored->readFromText() && stored->getGraph() && stored->getGraph() != m_graph))
    {
        // The node shares the stored data's graph: edits reach the scene
        // file. A description set on the node since (setAttr) replaces the
        // graph it held; the data written below is the node's own again.
        m_graph = stored ? stored->getGraph() : nullptr;
        // This happens when nothing is stored yet or the stored data has no graph; the node then
        // starts from a new one.
        if (!m_graph)
            m_graph = std::make_shared<zkQuorGraph>();
        std::string const uuid = plugFor(m_uuid).asString().str();
        ZK::ID const id(uuid);
        // The text has to survive a round trip: it is parsed, written out again and compared
        // regardless of case. The length of 36 demands the hyphenated form, so the same 32 digits
        // without hyphens are refused and the graph keeps its own id.
        if (uuid.size() == 36 && boost::iequals(id.toString(), uuid))
        {
            boost::uuids::uuid bytes{};
            std::copy(id.bytes().begin(), id.bytes().end(), bytes.begin());
            m_graph->setUUID(bytes);
        }
        else
            ZK::QuorMayaUtils::logError("zkQuorMaya: the uuid \"" + uuid + "\" of " + name().str() +
                                        " is not a UUID; its graph keeps its own");
    }

    if (m_graph)
    {
        // The context carries the viewport settings and the region of interest, and getContext
        // refreshes them from the node at this call.
        if (std::shared_ptr<zkQuorMayaContext> const context = getContext())
            m_graph->setContext(context);
        m_graph->setGlobalString("graph_owner", name().str());
        if (gather)
        {
            // Clearing is limited to ordinary computes. While samples are generated, the graph has
            // to keep what the computes for the other times put in it.
            if (!m_generatingSamples)
            {
                if (cacheMode)
                    m_graph->emptyObjects(false);
                else
                    m_graph->empty();
            }
            m_graph->setSampleTime(t);
            MDagPath path;
            // For an instanced shape this is the path of one of its instances. Without a DAG path
            // the variable is left as it was.
            if (MDagPath::getAPathTo(thisMObject(), path) == MStatus::kSuccess)
                m_graph->setGlobalString("global_name", path.fullPathName().str());
            // The order from here on matters: gatherGrooms and gatherGuideSets fill m_guideMap,
            // guidesIntoContainer carries the map into the graph, and the correctives come last
            // because they are applied to the graph and look for their targets there.
            gatherVariables();
            gatherGeometry(block);
            zkQuorCorrectiveGroomMap correctives;
            zkQuorCorrectiveWeightMap weights;
            // With graphMode false, in cache mode, the connected grooms supply just their
            // correctives, so ordinary grooms don't write over those of the cache.
            gatherGrooms(block, !cacheMode, correctives, weights);
            gatherGuideSets();
            guidesIntoContainer();
            applyCorrectiveGrooms(correctives, weights);
        }
    }

    MStatus status;
    MDataHandle output = block.outputValue(plug, &status);
    if (!status)
    {
        std::cerr << "zkQuorMaya : error getting outputData data handle" << std::endl;
        return MStatus::kFailure;
    }
    MDataHandle stored = block.outputValue(m_dataStor, &status);
    if (!status)
    {
        std::cerr << "zkQuorMaya : error getting m_dataStor data handle" << std::endl;
        return MStatus::kFailure;
    }
    MFnPluginData fn;
    MObject const object = fn.create(zkQuorMayaData::id, &status);
    if (!status)
    {
        std::cerr << "zkQuorMaya : error creating zkQuorMayaData";
        return MStatus::kFailure;
    }
    zkQuorMayaData* data = quorData(fn.data(&status));
    if (!status || !data)
    {
        std::cerr << "zkQuorMaya : error getting proxy zkQuorMayaData";
        return MStatus::kFailure;
    }
    // Both plugs below are given this one object, so in graph mode the output and the stored
    // description refer to the same graph.
    data->setGraph(m_graph);
    output.set(object);
    // In cache mode the stored description is left alone; otherwise the graph read from the cache
    // file would replace the one saved with the scene.
    if (!cacheMode)
        stored.set(object);
    // Marks the output as up to date, so Maya doesn't compute it again until an input dirties it.
    block.setClean(plug);
    return MStatus::kSuccess;
}

// Turns the node's prefixed attributes into graph variables, floats in the first pass and vectors
// in the second. It needs m_graph to be set, which compute has checked before calling it.
void zkQuorMaya::gatherVariables()
{
    MFnDependencyNode const node(thisMObject());
    for (char const* prefix : {"quorVariableF", "quorVariableV"})
    {
        // "quorVariable" is 12 characters long, so index 12 holds the letter that tells the two
        // prefixes apart.
        bool const vector = prefix[12] == 'V';
        MStringArray const names = ZK::QuorMayaUtils::findAttributesByPrefix(thisMObject(), prefix, false);
        for (unsigned int i = 0; i < names.length(); ++i)
        {
            MStatus status;
            MPlug const plug = node.findPlug(names[i], true, &status);
            if (!status || plug.isNull())
                continue;
            // The variable takes the piece after the first underscore: quorVariableF_gain splits
            // into quorVariableF and gain, and the graph gets "gain". A name without an underscore
            // gives a single piece and is passed over.
            MStringArray pieces;
            names[i].split('_', pieces);
            if (pieces.length() < 2)
                continue;
            if (vector)
                m_graph->addVariable(pieces[1].str(),
                                     Imath::V3f(plug.child(0).asFloat(), plug.child(1).asFloat(), plug.child(2).asFloat()),
                                     ZK::AttributeTypes::Dynamic);
            else
                m_graph->addVariable(pieces[1].str(), plug.asFloat(), ZK::AttributeTypes::Dynamic);
        }
    }
}

// Walks the connected inputs and hands each to the reader for its kind of node. The readers write
// through inputObject, so the objects land in m_graph under the source node's name without its
// namespace. Inputs that have no connection, or a source of another kind, add nothing.
void zkQuorMaya::gatherGeometry(MDataBlock& block)
{
    MArrayDataHandle elements = block.inputArrayValue(m_inputGeometry);
    MPlug const array = plugFor(m_inputGeometry);
    unsigned int const count = elements.elementCount();
    for (unsigned int j = 0; j < count; ++j)
    {
        // The handle and the plug are both addressed by physical index, which has no gaps. If only
        // logical elements 0 and 5 exist, count is 2 and j runs over 0 and 1.
        elements.jumpToArrayElement(j);
        MStatus status;
        MPlug const element = array.elementByPhysicalIndex(j, &status);
        if (!status)
            continue;
        // The value itself isn't used. Asking for it makes Maya bring the connection up to date
        // before the source node is read directly.
        MObject value;
        element.getValue(value);
        MObject const node = sourceNode(element);
        if (node.isNull())
            continue;
        MFnDependencyNode const fn(node);
        std::string const name = zkQuorMayaContext::handleObjectNames(fn.name()).str();
        watch(node, name);

        if (node.hasFn(MFn::kMesh))
        {
            // Adds the subdivision and UV set attributes where they are missing, so that they are
            // on the mesh when retrieveObject looks for them.
            zkQuorMayaContext::addAttributesToMesh(node);
            MObject mesh;
            MPlug const outMesh = fn.findPlug("outMesh", true, &status);
            if (!status || outMesh.getValue(mesh) != MStatus::kSuccess || mesh.isNull())
                continue;
            MObject reference;
            // An unconnected referenceObject leaves the reference null, which retrieveObject takes
            // to mean that the mesh's own shape is the undeformed one.
            MPlug const referencePlug = fn.findPlug("referenceObject", true, &status);
            if (status && referencePlug.isConnected())
                reference = sourceNode(referencePlug);
            if (!reference.isNull() && !reference.hasFn(MFn::kMesh))
            {
                ZK::QuorMayaUtils::logMessage("Reference object for " + fn.name().str() +
                                              " isn't valid, it should be a mesh but is actually a " +
                                              reference.apiTypeStr() + ", defaulting to NO reference object.");
                reference = MObject();
            }
            std::shared_ptr<ZK::GeoObject> const object = inputObject(name, ZK::GeometryType::Mesh);
            // inputObject has already put the object into the graph. When the mesh can't be read,
            // for instance because a face has no UVs, the object must come out again or the graph
            // would keep an unfilled one.
            if (!zkQuorMayaContext::retrieveObject(node, reference, object))
                m_graph->removeObject(name);
        }
        else if (fn.typeId() == ZK::QuorMayaUtils::XGenSplineNodeTypeID)
            gatherXGenSplines(node, name);
        else if (fn.typeId() == zkQuorMayaFeather::id)
            gatherFeather(fn);
        else if (fn.typeId() == zkQuorMayaBraid::id)
            gatherBraid(fn);
    }
}

// Sorts the connected grooms in two: correctives are collected by the name of their target for
// applyCorrectiveGrooms, the others become guides in m_guideMap. The first loop brings each
// connection up to date and notes its source node, the second reads the strand data. Both count
// physical elements, so index m means the same input in each.
void zkQuorMaya::gatherGrooms(MDataBlock& block, bool graphMode, zkQuorCorrectiveGroomMap& correctives,
                                zkQuorCorrectiveWeightMap& weights)
{
    MArrayDataHandle elements = block.inputArrayValue(m_inputStrandData);
    MPlug const array = plugFor(m_inputStrandData);
    unsigned int const count = elements.elementCount();
    // The groom node behind each element, in element order.
    std::vector<MObject> sources(count);
    for (unsigned int m = 0; m < count; ++m)
    {
        MStatus status;
        MPlug const element = array.elementByPhysicalIndex(m, &status);
        // The entry in sources stays null here, and the second loop passes over elements with a
        // null source.
        if (!status)
            continue;
        MObject value;
        element.getValue(value);
        sources[m] = sourceNode(element);
    }
    for (unsigned int m = 0; m < count; ++m)
    {
        elements.jumpToArrayElement(m);
        MPxData* const data = elements.inputValue().asPluginData();
        // The cast gives null for absent data and for data of another type, so either leaves
        // system null and the element is skipped.
        auto const* strands = dynamic_cast<zkQuorMayaStrandData const*>(data);
        std::shared_ptr<zkQuorStrandSystem> const system = strands ? strands->getStrandSystem() : nullptr;
        if (!system || sources[m].isNull())
            continue;
        MFnDependencyNode const fn(sources[m]);
        std::string const name = zkQuorMayaContext::handleObjectNames(fn.name()).str();
        system->name = name;

        MStatus status;
        MPlug const corrective = fn.findPlug("correctiveGroom", true, &status);
        // A corrective changes another groom and isn't one itself: each path through this block
        // ends in continue, so it never reaches the guide map, even when its target is empty or
        // its plugs are missing.
        if (status && corrective.asBool())
        {
            MStatus targetStatus;
            MStatus weightStatus;
            MPlug const targetPlug = fn.findPlug("correctiveGroomTarget", true, &targetStatus);
            MPlug const weightPlug = fn.findPlug("correctiveGroomWeight", true, &weightStatus);
            if (!targetStatus || !weightStatus)
                continue;
            std::string const target = targetPlug.asString().str();
            if (target.empty())
                continue;
            // System and weight are pushed together so that equal positions belong together. Two
            // correctives for "fringe" weighing 0.5 and 1 give two systems under "fringe" and the
            // weights {0.5, 1} in the same order.
            correctives[target].push_back(system);
            weights[target].push_back(weightPlug.asFloat());
            continue;
        }
        if (!graphMode)
            continue;
        // This is a reference to the map's slot, so the object made below is stored in the map by
        // the assignment alone.
        std::shared_ptr<ZK::GeoObject>& object = m_guideMap[name];
        if (!object)
            object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Strands);
        // While samples are generated, the strands are added at the current time beside the
        // earlier samples; otherwise the object is emptied first so that nothing of its former
        // content remains.
        if (m_generatingSamples)
            object->setSampleTime(m_sampleTime);
        else
            object->empty();
        system->object(object);
    }
}

void zkQuorMaya::gatherGuideSets()
{
    MPlug const array = plugFor(m_guideSets);
    for (unsigned int j = 0; j < array.numElements(); ++j)
    {
        MObject const set = sourceNode(array.elementByPhysicalIndex(j));
        // The status of handleGuideSet isn't looked at, so a set that yields no guides doesn't
        // keep the remaining sets from being read.
        if (!set.isNull() && set.hasFn(MFn::kSet))
            handleGuideSet(set);
    }
}

MStatus zkQuorMaya::handleGuideSet(MObject set)
{
    MFnDependencyNode const setNode(set);
    std::string const name = zkQuorMayaContext::handleObjectNames(setNode.name()).str();
    // Besides finding the curves, the visit runs the callback on them, which adds their guide
    // attributes and starts watching them. A set that reports None counts as success and one with
    // no curve among its members as failure; neither gets an entry in m_guideMap.
    switch (zkQuorMayaContext::visitGuideCurves(set, name, [this](MObject curve) { addAttributesToGuide(curve); }))
    {
    case zkQuorMayaContext::GuideCurves::None:
        return MStatus::kSuccess;
    case zkQuorMayaContext::GuideCurves::NoneAmongMembers:
        return MStatus::kFailure;
    case zkQuorMayaContext::GuideCurves::Found:
        break;
    }
    addAttributesToGuideSet(set);
    std::shared_ptr<ZK::GeoObject>& object = m_guideMap[name];
    if (!object)
        object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Strands);
    if (!m_generatingSamples)
        object->empty();
    object->setSampleTime(m_sampleTime);
    MPlug step;
    MStatus status;
    step = setNode.findPlug("stepSize", true, &status);
    // The lower bound keeps the step positive: 0 or a negative value becomes 0.001. A set without
    // the attribute uses 0.1.
    double const stepSize = status && !step.isNull() ? std::max(step.asDouble(), 0.001) : 0.1;
    zkQuorMayaContext::retrieveGuideSet(set, object, stepSize);
    // Guides that join or leave the set change the node's input too.
    if (m_callbacks.find(name) == m_callbacks.end())
        m_callbacks.emplace(name, MObjectSetMessage::addSetMembersModifiedCallback(set, zkQuorMayaSetChangedCallback, this));
    return MStatus::kSuccess;
}

void zkQuorMaya::addAttributesToGuideSet(MObject set)
{
    zkQuorMayaContext::addAttributesToGuideSet(set);
    // Every attribute of the set (its step size, its influences) shapes the
    // guides, so any change of it makes the node evaluate again.
    std::string const key = MFnDependencyNode(set).name().str() + "_Attributes";
    // Both callbacks below share one key, so the test has to come before the pair. Tested between
    // them, the first entry would hide the second and renames of the set would go unnoticed.
    if (m_callbacks.find(key) != m_callbacks.end())
        return;
    m_callbacks.emplace(key, MNodeMessage::addNodeDirtyPlugCallback(set, zkQuorMayaConnectedNodeDirtyCallback, this));
    m_callbacks.emplace(key, MNodeMessage::addNameChangedCallback(set, zkQuorMayaNodeNameChangedCallback, this));
}

void zkQuorMaya::addAttributesToGuide(MObject curveShape)
{
    zkQuorMayaContext::addAttributesToGuide(curveShape);
    std::string const name = MFnDependencyNode(curveShape).name().str();
    if (m_callbacks.find(name) == m_callbacks.end())
        m_callbacks.emplace(name, MNodeMessage::addNodeDirtyPlugCallback(curveShape,
                                                                         zkQuorMayaConnectedNodeDirtyCallback, this));
    MDagPath path;
    if (MDagPath::getAPathTo(curveShape, path) == MStatus::kSuccess)
    {
        // The transform is watched as well as the shape, so that moving the curve as a whole also
        // makes the node evaluate again. Curves under one transform share a single callback.
        MObject transform = path.transform();
        std::string const transformName = MFnDependencyNode(transform).name().str();
        if (!transform.isNull() && m_callbacks.find(transformName) == m_callbacks.end())
            m_callbacks.emplace(transformName, MNodeMessage::addNodeDirtyPlugCallback(
                                                   transform, zkQuorMayaConnectedNodeDirtyCallback, this));
    }
}

// XGen's splines are taken through their serialised form: the render data is written to a memory
// stream and the bytes are handed to retrieveXGenSplines. If the output can't be had, the method
// returns before it makes an object.
void zkQuorMaya::gatherXGenSplines(MObject node, std::string const& name)
{
    MStatus status;
    MPlug const out = MFnDependencyNode(node).findPlug("outRenderData", true, &status);
    MObject value;
    if (!status || out.isNull() || out.getValue(value) != MStatus::kSuccess || value.isNull())
        return;
    MFnPluginData fn(value, &status);
    MPxData* data = status ? fn.data(&status) : nullptr;
    // The type is checked before writing because the reader expects the byte layout of this one
    // data type.
    if (!data || data->typeId() != ZK::QuorMayaUtils::XGenSplineDataTypeID)
        return;
    std::ostringstream stream;
    data->writeBinary(stream);
    std::string bytes = stream.str();
    std::shared_ptr<ZK::GeoObject> const object = inputObject(name, ZK::GeometryType::Fibres);
    if (!zkQuorMayaContext::retrieveXGenSplines(node, bytes, object))
        m_graph->removeObject(name);
}

std::shared_ptr<ZK::GeoObject> zkQuorMaya::inputObject(std::string const& name, ZK::GeometryType type)
{
    // Inputs whose names differ only by namespace share their object. One of
    // another kind is replaced, never converted into: a mesh written over
    // fibres (or fibres over a mesh) would be neither.
    std::shared_ptr<ZK::GeoObject> object = m_graph->getObject(name);
    // A new object is made both when the name is unknown and when its object is of another kind.
    // An object that fits is reused, which lets it collect samples over several computes.
    if (!object || object->getGeometryType() != type)
    {
        object = std::make_shared<ZK::GeoObject>(name, type);
        m_graph->addObject(object);
    }
    // Set for reused objects too, so that what the caller writes next lands at the current sample
    // time.
    object->setSampleTime(m_sampleTime);
    return object;
}

// Carries the guides gathered in m_guideMap into the graph. The graph gets an object of its own
// for each name, written through a strand system that reads the map's object. It has to run after
// both guide sources have been gathered and before the correctives are applied.
void zkQuorMaya::guidesIntoContainer()
{
    for (auto const& entry : m_guideMap)
    {
        if (!entry.second)
            continue;
        // Set before the strand system is built on the object, so that it works at the current
        // time.
        entry.second->setSampleTime(m_sampleTime);
        zkQuorStrandSystem system(entry.second);
        std::shared_ptr<ZK::GeoObject> object = m_graph->getObject(entry.first);
        if (!object)
        {
            object = std::make_shared<ZK::GeoObject>(entry.first, ZK::GeometryType::Strands);
            m_graph->addObject(object);
        }
        if (m_generatingSamples)
            object->setSampleTime(m_sampleTime);
        else
            object->empty();
        system.object(object);
    }
}

std::shared_ptr<zkQuorGraph> zkQuorMaya::getGraphNonConst(bool copy)
{
    // Held for the evaluation and the copy alike, so two threads don't run them at once through
    // this method. The mutex isn't recursive: code that already holds m_graphLock must not call
    // this.
    std::lock_guard<std::mutex> const lock(m_graphLock);
    MDataBlock block = forceCache();
    std::shared_ptr<zkQuorGraph> graph;
    // Asking for the output's value runs compute when the output is dirty, so the graph is
    // current. Without data of the node's own type the result is null.
    if (zkQuorMayaData* data = quorData(block.inputValue(m_outputData).asPluginData()))
        graph = data->getGraph();
    // Without copy the caller gets the node's live graph, and changes made to it are changes to
    // the node's own.
    if (copy && graph)
        graph = graph->copy();
    return graph;
}

std::shared_ptr<zkQuorGraph> zkQuorMaya::getGraph(bool copy) const
{
    // Evaluation goes through the data block and may change the node, so the const is cast away
    // here rather than at each caller.
    return const_cast<zkQuorMaya*>(this)->getGraphNonConst(copy);
}

void zkQuorMaya::copyInternalData(MPxNode* source)
{
    // Only another node of this type has a graph to copy.
    if (!source || source->typeId() != id)
        return;
    // The duplicate gets a new graph filled from the source's encoded text, so the two nodes don't
    // share one and editing either leaves the other alone. If the source has no graph, the new one
    // stays as constructed.
    m_graph = std::make_shared<zkQuorGraph>();
    if (std::shared_ptr<zkQuorGraph> const graph = static_cast<zkQuorMaya*>(source)->getGraph(false))
        m_graph->decode64(graph->encode64());
}

std::shared_ptr<zkQuorMayaContext> zkQuorMaya::getContext() const
{
    std::lock_guard<std::mutex> const lock(m_contextLock);
    // One context is made on first use and then kept. Each call refreshes that same object, so
    // earlier holders of the pointer see the new settings too.
    if (!m_context)
        m_context = std::make_shared<zkQuorMayaContext>();
    zkQuorMayaContext& context = *m_context;
    context.length = getViewportLength();
    context.density = getViewportDensity();
    context.width = getViewportWidth();
    context.setImageSearchPath(getImageSearchPath());
    context.node = const_cast<zkQuorMaya*>(this);
    // Display style 0 gives the value 2, and any other style gives 0.
    context.subdivisionEvaluationValue = getSubdDisplayStyle() == 0 ? 2 : 0;
    context.featherExpansion = getFeatherDisplayStyle() == 1;
    regionOfInterestInto(context);
    return m_context;
}

void zkQuorMaya::regionOfInterestInto(zkQuorMayaContext& context) const
{
    MObject const node = sourceNode(plugFor(m_regionOfInterest));
    if (node.isNull())
    {
        context.useRegionOfInterest = false;
        auto const range = m_callbacks.equal_range("roi");
        // The callbacks have to be removed from Maya before the entries are erased, because their
        // ids are kept nowhere else in this method.
        for (auto it = range.first; it != range.second; ++it)
            MMessage::removeCallback(it->second);
        m_callbacks.erase("roi");
        return;
    }
    // One callback is enough; while the entry exists, later calls don't register another.
    if (m_callbacks.find("roi") == m_callbacks.end())
    {
        MObject watched = node;
        m_callbacks.emplace("roi", MNodeMessage::addNodeDirtyPlugCallback(watched, zkQuorMayaConnectedNodeDirtyCallback,
                                                                          const_cast<zkQuorMaya*>(this)));
    }
    MFnDependencyNode const fn(node);
    auto triple = [&](char const* name, float scale) {
        MStatus status;
        MPlug const plug = fn.findPlug(name, false, &status);
        // A missing attribute reads as zero: without a center the box sits at the origin, and
        // without a size it shrinks to a point.
        if (!status || plug.isNull() || plug.numChildren() < 3)
            return Imath::V3f(0.0f);
        return Imath::V3f(plug.child(0).asFloat(), plug.child(1).asFloat(), plug.child(2).asFloat()) * scale;
    };
    Imath::V3f const center = triple("center", 1.0f);
    // Scaling by one half turns the full size into the distance from the centre to each side.
    // Center (1, 0, 0) with size (2, 2, 2) gives a box from (0, -1, -1) to (2, 1, 1).
    Imath::V3f const half = triple("size", 0.5f);
    Imath::Box3f box(center - half, center + half);
    // The region is placed by its whole transform chain: all eight corners go
    // to world space and the box is their bounds, so rotated, mirrored or
    // parented regions keep a proper box.
    MDagPath path;
    if (MDagPath::getAPathTo(node, path) == MStatus::kSuccess)
    {
        MMatrix const world = path.inclusiveMatrix();
        // A default Box3f is empty, so the first corner sets the bounds and the others widen them.
        Imath::Box3f placed;
        for (int corner = 0; corner < 8; ++corner)
        {
            // The three low bits of the counter choose the side on each axis: corner 5 is binary
            // 101 and takes max x, min y and max z.
            MPoint const p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                           corner & 4 ? box.max.z : box.min.z);
            MPoint const q = p * world;
            placed.extendBy(Imath::V3f(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)));
        }
        box = placed;
    }
    context.useRegionOfInterest = true;
    context.regionOfInterest = box;
}

// ---------------------------------------------------------------------------
// Corrective grooms and the node's grooms

short zkQuorMaya::correctiveGroomHandling() const
{
    return static_cast<short>(plugFor(m_correctiveGroomHandling).asInt());
}

void zkQuorMaya::applyCorrectiveGrooms(
    std::map<std::string, std::vector<std::shared_ptr<zkQuorStrandSystem>>>& correctives,
    std::map<std::string, std::vector<float>>& weights)
{
    // A handling value of 0 or less turns correctives off; they are still gathered but not
    // applied.
    if (correctives.empty() || correctiveGroomHandling() <= 0 || !m_graph)
        return;
    zkQuorApplyCorrectiveGrooms(*m_graph, correctives, weights);
}

MStringArray zkQuorMaya::listOfGrooms()
{
    MStringArray names;
    // Evaluates the node if its output is dirty, so the names are those of the current inputs.
    std::shared_ptr<zkQuorGraph> const graph = getGraph(false);
    if (!graph)
        return names;
    for (std::shared_ptr<ZK::GeoObject> const& object : graph->objects())
    {
        if (!object || object->getGeometryType() != ZK::GeometryType::Strands)
            continue;
        std::shared_ptr<ZK::Attribute<int>> const type = object->getAttributeAs<int>("system_type");
        // Strands without a system_type, or with an empty one, count as type 0 and are listed. Any
        // other type is left out.
        int const systemType =
            type && type->numElements() > 0 ? type->readable(type->time()).front() : 0;
        if (systemType == 0)
            names.append(MString(object->getName().c_str()));
    }
    return names;
}
