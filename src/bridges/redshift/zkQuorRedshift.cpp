// The Redshift integration's extension for zkQuorMaya shape nodes: every
// instance's graph is evaluated in process once per motion step, and the
// merged result is handed to the renderer as hair and polygon meshes with
// the instance's shading-group material.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>

#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MMatrix.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <redshift_maya.h>

#include "RSQuorObject.h"
#include "execution/zkQuorGraphExecution.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorRedshiftContext.h"

namespace
{

char const* const kNodeType = "zkQuorMaya";
unsigned int const kNodeTypeNumber = 123;
// Compared in Register with the version the loaded renderer reports; a difference only produces a
// warning.
int const kAPIVersion = 202502;

// Process-wide state, kept between the host's calls (which come one at a time).
RSScene* s_pScene = nullptr;
// One time per Eval call of the current frame, shared by all instances. Entry i belongs to entry i
// of the transforms that the same calls append to each context.
std::vector<MTime> s_transformationSamples;
// Keyed by GetName_DagNode. An entry is made by the first Eval call of a frame, filled by later
// Eval and ExportNode calls, and erased at the last ExportNode step.
std::map<std::string, std::shared_ptr<zkQuorRedshiftContext>> s_nodeData;
// Keyed by the node key plus "_" and the geometry object's name. Entries outlive the frame so that
// the next export refills the same Redshift object; PurgeAll drops them.
std::map<std::string, std::shared_ptr<RSQuorBaseObject>> s_objectData;

// The shape node behind an instance; null when it is no zkQuorMaya node.
zkQuorMaya* shapeNode(MDagPath const& path)
{
    MFnDependencyNode const fn(path.node());
    // The user node is null for Maya's built-in node types, and the cast then gives null as well.
    // The type name is checked too, because the static_cast below is only valid for this one node
    // class.
    auto* const node = dynamic_cast<ZK::QuorMayaExportInterface*>(fn.userNode());
    if (!node || fn.typeName() != MString(kNodeType))
        return nullptr;
    // The export interface is the node class's primary base.
    return static_cast<zkQuorMaya*>(node);
}

void warn(std::string const& text)
{
    RS_Log_Warning(text.c_str());
}

} // namespace

// The key of one instance of one node: full path, [instance], <handle hash>.
MString GetName_DagNode(MDagPath const& path)
{
    // Instance 0 of a shape at |a|b with handle hash 77 gives "|a|b[0]<77>". Eval and ExportNode
    // must both build the key here, or the samples of an instance would not be found again.
    MString key = path.fullPathName();
    key += "[";
    key += static_cast<int>(path.instanceNumber());
    key += "]<";
    key += MString(std::to_string(MObjectHandle(path.node()).hashCode()));
    key += ">";
    return key;
}

// The shading group the instance is a member of; null when there is none.
MObject GetConnectedShadingGroup(MDagPath const& path)
{
    MStatus status;
    MFnDagNode const fn(path, &status);
    if (!status)
        return MObject();
    MPlug const groups = fn.findPlug("instObjGroups", true, &status);
    if (!status || groups.isNull())
        return MObject();
    // instObjGroups has one element per instance, so two instances of the same shape can resolve
    // to different shading groups.
    MPlug const element = groups.elementByLogicalIndex(path.instanceNumber(), &status);
    if (!status)
        return MObject();
    MPlugArray destinations;
    // The flags ask for plugs this element feeds, not for plugs feeding it. The first shading
    // engine among them wins.
    element.connectedTo(destinations, false, true, &status);
    if (!status)
        return MObject();
    for (unsigned int i = 0; i < destinations.length(); ++i)
    {
        MObject const node = destinations[i].node();
        if (node.hasFn(MFn::kShadingEngine))
            return node;
    }
    return MObject();
}

namespace
{

// The name the renderer knows a shading group's material by: name<hash>.
std::string materialLookupName(MObject const& shadingGroup)
{
    MString name = MFnDependencyNode(shadingGroup).name();
    name += "<";
    name += MString(std::to_string(MObjectHandle(shadingGroup).hashCode()));
    name += ">";
    return name.asUTF8();
}

std::shared_ptr<RSQuorBaseObject> makeObject(ZK::GeometryType type, std::string const& name,
                                             std::shared_ptr<zkQuorRedshiftContext> const& context,
                                             std::shared_ptr<ZK::GeoObject> const& object)
{
    // Everything that is not Fibres becomes a mesh object, so the caller has to filter out other
    // types first, as exportObjects does.
    if (type == ZK::GeometryType::Fibres)
        return std::make_shared<RSQuorHairObject>(name, context, object);
    return std::make_shared<RSQuorMeshObject>(name, context, object);
}

// Whether a kept object is of the kind a geometry type makes.
bool servesType(RSQuorBaseObject const& kept, ZK::GeometryType type)
{
    // The two tests must agree: a hair object serves Fibres only, and an object that is not hair
    // serves the rest.
    bool const hair = dynamic_cast<RSQuorHairObject const*>(&kept) != nullptr;
    return hair == (type == ZK::GeometryType::Fibres);
}

// Says why an instance had nothing to render.
void reportNoResult(MDagPath const& path)
{
    std::string const name = path.partialPathName().asChar();
    zkQuorMaya* const node = shapeNode(path);
    // A missing graph and a graph without a root node get the same message; the other message
    // means a graph exists but the context ended up without a result.
    std::shared_ptr<zkQuorGraph> const graph = node ? node->getGraph(false) : nullptr;
    if (!graph || !graph->rootNode())
        warn("zkQuor: " + name +
             " has no graph to render (a node in cache mode has none when the cache file of the frame is missing)");
    else
        warn("zkQuor: the graph of " + name + " gave no result at any motion step: nothing is rendered for it");
}

void exportObjects(RSMayaShapeInstance const& instance, std::string const& nodeKey,
                   std::shared_ptr<zkQuorRedshiftContext> const& context, RSMaterial* material)
{
    std::vector<float> const times = context->sampleTimes;
    for (std::shared_ptr<ZK::GeoObject> const& object : context->result->objects())
    {
        if (!object)
            continue;
        ZK::GeometryType const type = object->getGeometryType();
        if (type != ZK::GeometryType::Fibres && type != ZK::GeometryType::Mesh)
            continue;
        std::string const objectKey = nodeKey + "_" + object->getName();
        // A reference into the map: a new key starts as a null pointer, and assigning to kept
        // below stores the object for later frames.
        std::shared_ptr<RSQuorBaseObject>& kept = s_objectData[objectKey];
        // An object whose kind changed since it was made gets a new one.
        if (!kept || !servesType(*kept, type))
        {
            kept = makeObject(type, nodeKey, context, object);
            if (RSMeshBase* const mesh = kept->meshBase())
                mesh->SetDisplayName(instance.dagPath.partialPathName().asChar());
        }
        RSMeshBase* const mesh = kept->meshBase();
        if (!mesh)
            continue;
        // A kept object still points at the context and geometry of its previous export. Both are
        // replaced before the calls below, which work on the object's current members.
        kept->context = context;
        kept->object = object;
        kept->postUpdateContextAndObject(s_transformationSamples);
        mesh->SetHostValue1(instance.hostValue1);
        mesh->SetHostValue2(instance.hostValue2);
        mesh->SetHostInteger(instance.hostInteger);
        {
            // The list frees its storage at the end of this block, so its array must not be used
            // after it.
            RSQuorMaterialList const materials(material);
            mesh->SetMaterials(materials.array());
        }
        kept->material = material;
        kept->requirementHash = kept->computeMaterialRequirementsHash(material);
        kept->addConstantUserData();
        // The scene is null until Create has been called. Kept meshes are added again at each
        // export, not only when they are made.
        if (s_pScene)
            s_pScene->AddMesh(mesh);
        kept->doExport(times);
    }
}

} // namespace

extern "C"
{

__attribute__((visibility("default"))) void Register(MStringArray& typeNames, MUintArray& typeNumbers)
{
    if (RS_GetAPIVersion() != kAPIVersion)
        MGlobal::displayWarning("zkQuor: Redshift API mismatch, this may lead to errors and/or instability.  Please "
                                "ensure you're using the version of Redshift used to build this release of Quor.");
    // The two arrays run in parallel: the name and the number appended here must stay at matching
    // positions.
    typeNames.append(kNodeType);
    typeNumbers.append(kNodeTypeNumber);
}

__attribute__((visibility("default"))) void Create(void*, void*, void*, void*, RSScene* scene)
{
    s_pScene = scene;
}

__attribute__((visibility("default"))) void Eval(RSMayaShapeInstance const* instances, std::size_t count,
                                                 MTime const& time, int notFirst)
{
    // The first call of a frame starts over: old sample times go, and each instance gets a fresh
    // context with the node's current render settings. Later calls only append, so three motion
    // steps leave three transforms per context and three sample times.
    if (notFirst == 0)
    {
        s_transformationSamples.clear();
        for (std::size_t i = 0; i < count; ++i)
        {
            MDagPath const& path = instances[i].dagPath;
            std::string const key = GetName_DagNode(path).asChar();
            // Erased before the node check, so an instance that no longer resolves to a node keeps
            // no context from an earlier frame and is skipped below.
            s_nodeData.erase(key);
            zkQuorMaya* const node = shapeNode(path);
            if (!node)
                continue;
            std::shared_ptr<zkQuorMayaContext> const mayaContext = node->getContext();
            auto context = std::make_shared<zkQuorRedshiftContext>();
            context->width = node->getRenderWidth();
            context->density = node->getRenderDensity();
            context->length = node->getRenderLength();
            context->setImageSearchPath(node->getImageSearchPath());
            // The region applies only when the node obeys it and the Maya context exists and has
            // it switched on; otherwise the new context's defaults stay.
            if (node->getRenderObeyRegionOfInterest() && mayaContext && mayaContext->useRegionOfInterest)
            {
                context->useRegionOfInterest = true;
                context->regionOfInterest = mayaContext->regionOfInterest;
            }
            s_nodeData[key] = context;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        MDagPath const& path = instances[i].dagPath;
        auto const found = s_nodeData.find(GetName_DagNode(path).asChar());
        if (found == s_nodeData.end() || !found->second)
            continue;
        float matrix[4][4];
        // The world matrix is stored in Maya's own convention, without the z mirroring that
        // ZKConvertMatrix applies.
        path.inclusiveMatrix().get(matrix);
        found->second->transforms.push_back(Imath::M44f(matrix));
    }
    // Outside the loop on purpose of the pairing: one time per call, however many instances there
    // are.
    s_transformationSamples.push_back(time);
}

__attribute__((visibility("default"))) void ExportNode(RSMayaShapeInstance const& instance, MTime const& time,
                                                       int step, int steps)
{
    MDagPath const& path = instance.dagPath;
    std::string const key = GetName_DagNode(path).asChar();
    float const t = static_cast<float>(time.value());
    auto found = s_nodeData.find(key);
    if (found != s_nodeData.end() && found->second)
    {
        // Each step adds its own execution of the graph, tagged with that step's time, to the
        // context Eval prepared.
        if (zkQuorMaya* const node = shapeNode(path))
            found->second->addSample(std::make_shared<zkQuorGraphExecution>(node->getGraph(true)), t);
    }
    // Only the last step goes on to export. With steps = 3, steps 0 and 1 just add their sample;
    // with steps = 1, step 0 does both.
    if (step + 1 != steps)
        return;

    RSMaterial* material = RS_Material_Get(materialLookupName(GetConnectedShadingGroup(path)).c_str());
    if (!material)
        material = RS_Material_GetGlobalInvalid();
    found = s_nodeData.find(key);
    // An instance for which Eval made no context ends here silently; reportNoResult is for those
    // that had one but gained no result.
    if (found == s_nodeData.end())
        return;
    std::shared_ptr<zkQuorRedshiftContext> const context = found->second;
    if (context && context->result)
        exportObjects(instance, key, context, material);
    else
        reportNoResult(path);
    // Drops the map's hold on the context. Kept objects share ownership of it, so it lives on
    // until their next export or PurgeAll.
    s_nodeData.erase(key);
}

__attribute__((visibility("default"))) void QueryMaterials(RSMayaShapeInstance const* instances, std::size_t count,
                                                           MObjectArray& shadingGroups)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        MObject const group = GetConnectedShadingGroup(instances[i].dagPath);
        // Instances without a shading group add nothing, and a group shared by several instances
        // is appended once for each of them.
        if (!group.isNull())
            shadingGroups.append(group);
    }
}

__attribute__((visibility("default"))) void PurgeAll()
{
    // Releases the kept objects along with the contexts they share; the next export finds no
    // entries and makes new ones.
    s_objectData.clear();
    s_nodeData.clear();
}

} // extern "C"
