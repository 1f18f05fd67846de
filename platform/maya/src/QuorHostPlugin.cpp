// Plug-in nodes, data and registration; loading plug-in libraries; messages;
// the renderer's dirty notices; time control; the control interface.
#include <dlfcn.h>

#include <algorithm>
#include <iostream>

#include <maya/MAnimControl.h>
#include <maya/MCallbackIdArray.h>
#include <maya/MDGMessage.h>
#include <maya/MEventMessage.h>
#include <maya/MFnPlugin.h>
#include <maya/MNodeCacheSetupInfo.h>
#include <maya/MNodeMessage.h>
#include <maya/MObjectSetMessage.h>
#include <maya/MPlugArray.h>
#include <maya/MObjectArray.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>
#include <maya/MSceneMessage.h>
#include <maya/MStringArray.h>
#include <maya/MViewport2Renderer.h>

#include <quorhost/QuorHostControl.h>

#include "QuorHostScene.h"

using QuorHost::report;

using QuorHost::Scene;

namespace
{


} // namespace

// ---------------------------------------------------------------------------
// MPxNode

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;

void MPxNode::postConstructor() {}

MStatus MPxNode::compute(MPlug const&, MDataBlock&)
{
    return MStatus::kUnknownParameter;
}

void MPxNode::copyInternalData(MPxNode*) {}

void MPxNode::getCacheSetup(MEvaluationNode const&, MNodeCacheDisablingInfo&, MNodeCacheSetupInfo& setup,
                            MObjectArray&) const
{
    setup.setPreference(MNodeCacheSetupInfo::kWantToCacheByDefault, true);
}

MStatus MPxNode::shouldSave(MPlug const& plug, bool& isSaving)
{
    // The host's default: storable attributes whose value differs from the default, or that are connected.
    isSaving = QuorHost::Handles::attribute(plug) && QuorHost::Handles::attribute(plug)->storable;
    return MStatus::kSuccess;
}

MObject MPxNode::thisMObject() const
{
    return m_hostNode ? QuorHost::nodeObject(m_hostNode->shared_from_this()) : MObject();
}

MString MPxNode::name() const
{
    return m_hostNode ? MString(m_hostNode->name) : MString();
}

MTypeId MPxNode::typeId() const
{
    return MTypeId(m_hostNode ? m_hostNode->type->id : 0u);
}

MString MPxNode::typeName() const
{
    return m_hostNode ? MString(m_hostNode->type->name) : MString();
}

MDataBlock MPxNode::forceCache()
{
    MDataBlock block;
    if (m_hostNode)
        QuorHost::Handles::node(block) = m_hostNode->shared_from_this();
    return block;
}

void MPxNode::setExistWithoutInConnections(bool flag)
{
    m_existWithoutIn = flag;
}

void MPxNode::setExistWithoutOutConnections(bool flag)
{
    m_existWithoutOut = flag;
}

MStatus MPxNode::addAttribute(MObject const& attribute)
{
    Scene& scene = Scene::get();
    QuorHost::NodeType* type = scene.initializing;
    if (!type)
        return MStatus(MStatus::kFailure, "Attributes are added while a node type initializes");
    if (!QuorHost::Handles::attribute(attribute) || QuorHost::Handles::attribute(attribute)->added)
        return MStatus(MStatus::kInvalidParameter, "The attribute is null or added already");
    QuorHost::Attribute& a = *QuorHost::Handles::attribute(attribute);
    for (QuorHost::NodeType const* t = type; t; t = t->base)
        for (QuorHost::AttributePtr const& existing : t->attributes)
            if (existing->longName == a.longName || existing->shortName == a.shortName ||
                existing->longName == a.shortName || existing->shortName == a.longName)
                return MStatus(MStatus::kInvalidParameter,
                               "Attribute name " + a.longName + " is already used on " + type->name);
    a.added = true;
    for (QuorHost::AttributePtr const& child : a.children)
        child->added = true;
    type->attributes.push_back(QuorHost::Handles::attribute(attribute));
    return MStatus::kSuccess;
}

MStatus MPxNode::attributeAffects(MObject const& whenChanges, MObject const& isAffected)
{
    QuorHost::NodeType* type = Scene::get().initializing;
    if (!type || !QuorHost::Handles::attribute(whenChanges) || !QuorHost::Handles::attribute(isAffected) || !QuorHost::Handles::attribute(whenChanges)->added ||
        !QuorHost::Handles::attribute(isAffected)->added)
        return MStatus(MStatus::kInvalidParameter, "Both attributes must be added to the node type first");
    type->affects.emplace_back(QuorHost::Handles::attribute(whenChanges).get(), QuorHost::Handles::attribute(isAffected).get());
    for (QuorHost::AttributePtr const& child : QuorHost::Handles::attribute(whenChanges)->children)
        type->affects.emplace_back(child.get(), QuorHost::Handles::attribute(isAffected).get());
    return MStatus::kSuccess;
}

MStatus MPxNode::inheritAttributesFrom(MString const& parentClassName)
{
    QuorHost::NodeType* type = Scene::get().initializing;
    QuorHost::NodeType* parent = Scene::get().findType(parentClassName.str());
    if (!type || !parent || !type->attributes.empty())
        return MStatus::kInvalidParameter;
    type->base = parent;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// MPxData defaults

MStatus MPxData::readASCII(MArgList const&, unsigned int&)
{
    return MStatus::kNotImplemented;
}

MStatus MPxData::readBinary(std::istream&, unsigned int)
{
    return MStatus::kNotImplemented;
}

MStatus MPxData::writeASCII(std::ostream&)
{
    return MStatus::kNotImplemented;
}

MStatus MPxData::writeBinary(std::ostream&)
{
    return MStatus::kNotImplemented;
}

// ---------------------------------------------------------------------------
// MFnPlugin

MFnPlugin::MFnPlugin(MObject& object, char const* vendor, char const* version, char const* requiredApiVersion,
                     MStatus* status)
{
    if (!QuorHost::Handles::plugin(object))
    {
        report(status, MStatus(MStatus::kInvalidParameter, "The object is no plug-in"));
        return;
    }
    m_object = object;
    QuorHost::Plugin& plugin = *QuorHost::Handles::plugin(object);
    if (vendor && std::string(vendor) != "Unknown")
        plugin.vendor = vendor;
    if (version && std::string(version) != "Unknown")
        plugin.version = version;
    if (requiredApiVersion)
        plugin.apiVersion = requiredApiVersion;
    report(status, MStatus::kSuccess);
}

MString MFnPlugin::vendor(MStatus* status) const
{
    report(status, QuorHost::Handles::plugin(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return QuorHost::Handles::plugin(m_object) ? MString(QuorHost::Handles::plugin(m_object)->vendor) : MString();
}

MString MFnPlugin::version(MStatus* status) const
{
    report(status, QuorHost::Handles::plugin(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return QuorHost::Handles::plugin(m_object) ? MString(QuorHost::Handles::plugin(m_object)->version) : MString();
}

MString MFnPlugin::apiVersion(MStatus* status) const
{
    report(status, QuorHost::Handles::plugin(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return QuorHost::Handles::plugin(m_object) ? MString(QuorHost::Handles::plugin(m_object)->apiVersion) : MString();
}

MString MFnPlugin::name(MStatus* status) const
{
    report(status, QuorHost::Handles::plugin(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return QuorHost::Handles::plugin(m_object) ? MString(QuorHost::Handles::plugin(m_object)->name) : MString();
}

MString MFnPlugin::loadPath(MStatus* status) const
{
    report(status, QuorHost::Handles::plugin(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    if (!QuorHost::Handles::plugin(m_object))
        return MString();
    std::string const& path = QuorHost::Handles::plugin(m_object)->path;
    std::size_t const slash = path.rfind('/');
    return MString(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

namespace
{

MStatus registerNodeType(QuorHost::Plugin* owner, MString const& typeName, MTypeId const& typeId,
                         MCreatorFunction creator, MInitializeFunction initialize, char const* base,
                         MCreatorFunction uiCreator, MString const* classification)
{
    Scene& scene = Scene::get();
    if (!owner)
        return MStatus(MStatus::kInvalidParameter, "The function set has no plug-in");
    if (typeName.isEmpty() || !creator || !initialize)
        return MStatus(MStatus::kInvalidParameter, "A node type needs a name, a creator and an initializer");
    if (scene.findType(typeName.str()))
        return MStatus(MStatus::kInvalidParameter, "Node type name " + typeName.str() + " is already in use");
    if (scene.findType(typeId.id()))
        return MStatus(MStatus::kInvalidParameter, "Node type id is already in use");
    auto type = std::make_unique<QuorHost::NodeType>();
    type->name = typeName.str();
    type->id = typeId.id();
    type->base = scene.findType(base);
    type->dag = type->base->dag;
    type->shape = type->base->shape;
    type->apiType = type->dag ? MFn::kPluginShape : MFn::kPluginDependNode;
    type->creator = creator;
    type->initialize = initialize;
    type->uiCreator = uiCreator;
    type->owner = owner;
    if (classification)
        type->classification = classification->str();
    QuorHost::NodeType* raw = type.get();
    scene.types[typeName.str()] = std::move(type);
    scene.initializing = raw;
    MStatus const status = initialize();
    scene.initializing = nullptr;
    if (!status)
    {
        scene.types.erase(typeName.str());
        return MStatus(MStatus::kFailure, "The initializer of " + typeName.str() + " failed");
    }
    return MStatus::kSuccess;
}

} // namespace

MStatus MFnPlugin::registerNode(MString const& typeName, MTypeId const& typeId, MCreatorFunction creatorFunction,
                                MInitializeFunction initFunction, MPxNode::Type type, MString const* classification)
{
    if (type == MPxNode::kSurfaceShape)
        return registerShape(typeName, typeId, creatorFunction, initFunction, nullptr, classification);
    return registerNodeType(QuorHost::Handles::plugin(m_object).get(), typeName, typeId, creatorFunction, initFunction, "node", nullptr,
                            classification);
}

MStatus MFnPlugin::registerShape(MString const& typeName, MTypeId const& typeId, MCreatorFunction creatorFunction,
                                 MInitializeFunction initFunction, MCreatorFunction uiCreatorFunction,
                                 MString const* classification)
{
    return registerNodeType(QuorHost::Handles::plugin(m_object).get(), typeName, typeId, creatorFunction, initFunction, "surfaceShape",
                            uiCreatorFunction, classification);
}

MStatus MFnPlugin::deregisterNode(MTypeId const& typeId)
{
    Scene& scene = Scene::get();
    QuorHost::NodeType* type = scene.findType(typeId.id());
    if (!type || !type->creator || type->owner != QuorHost::Handles::plugin(m_object).get())
        return MStatus(MStatus::kInvalidParameter, "No node type of this plug-in has that id");
    if (type->instances > 0)
        return MStatus(MStatus::kFailure, "Nodes of type " + type->name + " are still in the scene");
    scene.types.erase(type->name);
    return MStatus::kSuccess;
}

MStatus MFnPlugin::registerData(MString const& typeName, MTypeId const& typeId, MCreatorFunction creatorFunction,
                                MPxData::Type type)
{
    Scene& scene = Scene::get();
    if (!QuorHost::Handles::plugin(m_object) || typeName.isEmpty() || !creatorFunction)
        return MStatus(MStatus::kInvalidParameter, "A data type needs a plug-in, a name and a creator");
    if (scene.dataTypes.count(typeName.str()) || scene.findDataType(typeId.id()))
        return MStatus(MStatus::kInvalidParameter, "Data type " + typeName.str() + " or its id is already in use");
    QuorHost::DataType data;
    data.name = typeName.str();
    data.id = typeId.id();
    data.creator = creatorFunction;
    data.kind = type;
    data.owner = QuorHost::Handles::plugin(m_object).get();
    scene.dataTypes[data.name] = data;
    return MStatus::kSuccess;
}

MStatus MFnPlugin::deregisterData(MTypeId const& typeId)
{
    Scene& scene = Scene::get();
    for (auto it = scene.dataTypes.begin(); it != scene.dataTypes.end(); ++it)
        if (it->second.id == typeId.id() && it->second.owner == QuorHost::Handles::plugin(m_object).get())
        {
            scene.dataTypes.erase(it);
            return MStatus::kSuccess;
        }
    return MStatus(MStatus::kInvalidParameter, "No data type of this plug-in has that id");
}

MStatus MFnPlugin::registerCommand(MString const& commandName, MCreatorFunction creatorFunction,
                                   MCreateSyntaxFunction createSyntaxFunction)
{
    Scene& scene = Scene::get();
    if (!QuorHost::Handles::plugin(m_object) || commandName.isEmpty() || !creatorFunction)
        return MStatus(MStatus::kInvalidParameter, "A command needs a plug-in, a name and a creator");
    if (QuorHost::commandExists(commandName.str()))
        return MStatus(MStatus::kInvalidParameter, "Command " + commandName.str() + " exists already");
    QuorHost::CommandType command;
    command.name = commandName.str();
    command.creator = creatorFunction;
    command.syntax = createSyntaxFunction;
    command.owner = QuorHost::Handles::plugin(m_object).get();
    scene.commands[command.name] = command;
    return MStatus::kSuccess;
}

MStatus MFnPlugin::deregisterCommand(MString const& commandName)
{
    Scene& scene = Scene::get();
    auto const found = scene.commands.find(commandName.str());
    if (found == scene.commands.end() || found->second.owner != QuorHost::Handles::plugin(m_object).get())
        return MStatus(MStatus::kInvalidParameter, "No command of this plug-in is named " + commandName.str());
    scene.commands.erase(found);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Messages

MStatus MMessage::removeCallback(MCallbackId id)
{
    return Scene::get().removeCallback(id) ? MStatus::kSuccess : MStatus(MStatus::kInvalidParameter, "No such callback");
}

MStatus MMessage::removeCallbacks(MCallbackIdArray& ids)
{
    MStatus result = MStatus::kSuccess;
    for (unsigned int i = 0; i < ids.length(); ++i)
        if (!Scene::get().removeCallback(ids[i]))
            result = MStatus::kInvalidParameter;
    return result;
}

MStatus MMessage::nodeCallbacks(MObject&, MCallbackIdArray&)
{
    return MStatus::kNotImplemented;
}

namespace
{

MCallbackId addNodeCallback(QuorHost::Callback::Kind kind, MObject& node, void* function, void* clientData,
                            MStatus* status)
{
    if (!QuorHost::Handles::node(node) || !QuorHost::Handles::node(node)->alive || !function)
    {
        report(status, MStatus(MStatus::kInvalidParameter, "A node callback needs a node and a function"));
        return 0;
    }
    QuorHost::Callback callback;
    callback.kind = kind;
    callback.node = QuorHost::Handles::node(node);
    callback.function = function;
    callback.clientData = clientData;
    report(status, MStatus::kSuccess);
    return Scene::get().addCallback(callback);
}

MCallbackId addGlobalCallback(QuorHost::Callback::Kind kind, void* function, void* clientData, int message,
                              std::string const& name, MStatus* status)
{
    if (!function)
    {
        report(status, MStatus::kInvalidParameter);
        return 0;
    }
    QuorHost::Callback callback;
    callback.kind = kind;
    callback.function = function;
    callback.clientData = clientData;
    callback.message = message;
    callback.name = name;
    report(status, MStatus::kSuccess);
    return Scene::get().addCallback(callback);
}

} // namespace

MCallbackId MNodeMessage::addNodeDirtyPlugCallback(MObject& node, MNodePlugFunction function, void* clientData,
                                                   MStatus* status)
{
    return addNodeCallback(QuorHost::Callback::DirtyPlug, node, reinterpret_cast<void*>(function), clientData, status);
}

MCallbackId MObjectSetMessage::addSetMembersModifiedCallback(MObject& node, MNodeFunction function,
                                                            void* clientData, MStatus* status)
{
    if (!node.hasFn(MFn::kSet))
    {
        report(status, MStatus(MStatus::kInvalidParameter, "The node is not an object set"));
        return 0;
    }
    return addNodeCallback(QuorHost::Callback::SetMembersModified, node, reinterpret_cast<void*>(function), clientData,
                           status);
}

MCallbackId MNodeMessage::addNameChangedCallback(MObject& node, MNodeStringFunction function, void* clientData,
                                                 MStatus* status)
{
    return addNodeCallback(QuorHost::Callback::NameChanged, node, reinterpret_cast<void*>(function), clientData,
                           status);
}

MCallbackId MNodeMessage::addNodePreRemovalCallback(MObject& node, MNodeFunction function, void* clientData,
                                                    MStatus* status)
{
    return addNodeCallback(QuorHost::Callback::PreRemoval, node, reinterpret_cast<void*>(function), clientData,
                           status);
}

MCallbackId MDGMessage::addNodeAddedCallback(MNodeFunction function, MString const& nodeType, void* clientData,
                                             MStatus* status)
{
    return addGlobalCallback(QuorHost::Callback::NodeAdded, reinterpret_cast<void*>(function), clientData, 0,
                             nodeType.str(), status);
}

MCallbackId MDGMessage::addNodeRemovedCallback(MNodeFunction function, MString const& nodeType, void* clientData,
                                               MStatus* status)
{
    return addGlobalCallback(QuorHost::Callback::NodeRemoved, reinterpret_cast<void*>(function), clientData, 0,
                             nodeType.str(), status);
}

MCallbackId MDGMessage::addConnectionCallback(MPlugFunction function, void* clientData, MStatus* status)
{
    return addGlobalCallback(QuorHost::Callback::ConnectionMade, reinterpret_cast<void*>(function), clientData, 0,
                             std::string(), status);
}

MCallbackId MDGMessage::addTimeChangeCallback(MTimeFunction function, void* clientData, MStatus* status)
{
    return addGlobalCallback(QuorHost::Callback::TimeChange, reinterpret_cast<void*>(function), clientData, 0,
                             std::string(), status);
}

MCallbackId MSceneMessage::addCallback(Message message, MBasicFunction function, void* clientData, MStatus* status)
{
    return addGlobalCallback(QuorHost::Callback::SceneEvent, reinterpret_cast<void*>(function), clientData, message,
                             std::string(), status);
}

namespace
{
char const* const kEvents[] = {"timeChanged", "SelectionChanged", "NameChanged", "SceneOpened"};
}

MCallbackId MEventMessage::addEventCallback(MString const& event, MBasicFunction function, void* clientData,
                                            MStatus* status)
{
    if (std::find(std::begin(kEvents), std::end(kEvents), event.str()) == std::end(kEvents))
    {
        report(status, MStatus(MStatus::kInvalidParameter, "Unknown event " + event.str()));
        return 0;
    }
    return addGlobalCallback(QuorHost::Callback::NamedEvent, reinterpret_cast<void*>(function), clientData, 0,
                             event.str(), status);
}

void MEventMessage::getEventNames(MStringArray& names)
{
    names.clear();
    for (char const* event : kEvents)
        names.append(event);
}

// ---------------------------------------------------------------------------
// Renderer and time

namespace MHWRender
{

MRenderer* MRenderer::theRenderer(bool)
{
    static MRenderer renderer;
    return &renderer;
}

MStatus MRenderer::setGeometryDrawDirty(MObject object, bool)
{
    if (!QuorHost::Handles::node(object) || !QuorHost::Handles::node(object)->alive)
        return MStatus::kInvalidParameter;
    ++QuorHost::Handles::node(object)->drawDirtyCount;
    return MStatus::kSuccess;
}

} // namespace MHWRender

MTime MAnimControl::currentTime()
{
    return MTime(Scene::get().time(), MTime::uiUnit());
}

MStatus MAnimControl::setCurrentTime(MTime const& time)
{
    Scene::get().setTime(time.as(MTime::uiUnit()));
    return MStatus::kSuccess;
}

namespace
{
double g_minTime = 1.0;
double g_maxTime = 120.0;
} // namespace

MTime MAnimControl::minTime()
{
    return MTime(g_minTime, MTime::uiUnit());
}

MTime MAnimControl::maxTime()
{
    return MTime(g_maxTime, MTime::uiUnit());
}

MStatus MAnimControl::setMinMaxTime(MTime const& minimum, MTime const& maximum)
{
    if (minimum.as(MTime::uiUnit()) > maximum.as(MTime::uiUnit()))
        return MStatus::kInvalidParameter;
    g_minTime = minimum.as(MTime::uiUnit());
    g_maxTime = maximum.as(MTime::uiUnit());
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Control interface

namespace QuorHost
{

namespace
{

typedef MStatus (*EntryPoint)(MObject);

std::string pluginName(std::string const& path)
{
    std::size_t const slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t const dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

MObject pluginObject(std::unique_ptr<Plugin> const& plugin)
{
    MObject object;
    // The scene owns the plug-in; the handle only refers to it.
    QuorHost::Handles::plugin(object) = std::shared_ptr<Plugin>(std::shared_ptr<Plugin>(), plugin.get());
    return object;
}

} // namespace

MStatus loadPlugin(std::string const& path, std::string* nameOut)
{
    Scene& scene = Scene::get();
    std::string const name = pluginName(path);
    if (scene.plugins.count(name))
        return MStatus(MStatus::kInvalidParameter, "Plug-in " + name + " is already loaded");
    // The library stays mapped after it is closed: plug-ins built on the core
    // keep process-wide singletons and thread-local state of the task
    // scheduler that must not vanish under its worker threads.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
    {
        char const* error = dlerror();
        return MStatus(MStatus::kFailure, "Cannot load plug-in " + path + ": " + (error ? error : "unknown error"));
    }
    auto initialize = reinterpret_cast<EntryPoint>(dlsym(handle, "initializePlugin"));
    auto uninitialize = reinterpret_cast<EntryPoint>(dlsym(handle, "uninitializePlugin"));
    if (!initialize || !uninitialize)
    {
        dlclose(handle);
        return MStatus(MStatus::kFailure, "Plug-in " + path + " has no initializePlugin or uninitializePlugin");
    }
    auto plugin = std::make_unique<Plugin>();
    plugin->name = name;
    plugin->path = path;
    plugin->handle = handle;
    MObject object = pluginObject(plugin);
    Plugin* raw = plugin.get();
    scene.plugins[name] = std::move(plugin);
    scene.fireScene(MSceneMessage::kBeforePluginLoad);
    scene.loading = raw;
    MStatus const status = initialize(object);
    scene.loading = nullptr;
    if (!status)
    {
        // What the plug-in registered before it failed stays registered, as
        // the host keeps it; the library stays open for it.
        scene.display(2, "initializePlugin function failed (" + name + ")");
        return status;
    }
    if (nameOut)
        *nameOut = name;
    scene.fireScene(MSceneMessage::kAfterPluginLoad);
    return MStatus::kSuccess;
}

MStatus unloadPlugin(std::string const& name)
{
    Scene& scene = Scene::get();
    auto const found = scene.plugins.find(name);
    if (found == scene.plugins.end())
        return MStatus(MStatus::kInvalidParameter, "Plug-in " + name + " is not loaded");
    Plugin* plugin = found->second.get();
    for (NodePtr const& node : scene.nodes())
        if (node->type->owner == plugin)
            return MStatus(MStatus::kFailure,
                           "Plug-in " + name + " is in use: node " + node->name + " is of one of its types");
    scene.fireScene(MSceneMessage::kBeforePluginUnload);
    auto uninitialize = reinterpret_cast<EntryPoint>(dlsym(plugin->handle, "uninitializePlugin"));
    MObject object = pluginObject(found->second);
    MStatus const status = uninitialize(object);
    if (!status)
    {
        scene.display(2, "uninitializePlugin function failed (" + name + ")");
        return status;
    }
    // Whatever the plug-in left registered goes with its library.
    std::vector<std::string> left;
    for (auto it = scene.types.begin(); it != scene.types.end();)
        if (it->second->owner == plugin)
        {
            left.push_back("node type " + it->first);
            it = scene.types.erase(it);
        }
        else
            ++it;
    for (auto it = scene.dataTypes.begin(); it != scene.dataTypes.end();)
        if (it->second.owner == plugin)
        {
            left.push_back("data type " + it->first);
            it = scene.dataTypes.erase(it);
        }
        else
            ++it;
    for (auto it = scene.commands.begin(); it != scene.commands.end();)
        if (it->second.owner == plugin)
        {
            left.push_back("command " + it->first);
            it = scene.commands.erase(it);
        }
        else
            ++it;
    for (std::string const& item : left)
        scene.display(1, "Plug-in " + name + " left its " + item + " registered");
    void* handle = plugin->handle;
    scene.plugins.erase(found);
    scene.fireScene(MSceneMessage::kAfterPluginUnload);
    dlclose(handle);
    return left.empty() ? MStatus(MStatus::kSuccess) : MStatus(MStatus::kFailure, "The plug-in left registrations");
}

std::vector<std::string> loadedPlugins()
{
    std::vector<std::string> names;
    for (auto const& entry : Scene::get().plugins)
        names.push_back(entry.first);
    return names;
}

void newScene()
{
    Scene::get().clear();
}

void addScriptPath(std::string const& folder)
{
    Scene::get().scriptPaths.push_back(folder);
}

void setMayaState(MGlobal::MMayaState state)
{
    Scene::get().mayaState = state;
}

std::vector<std::string> const& displayedErrors()
{
    return Scene::get().errors;
}

std::vector<std::string> const& displayedWarnings()
{
    return Scene::get().warnings;
}

std::vector<std::string> const& displayedInfo()
{
    return Scene::get().infos;
}

void clearDisplay()
{
    Scene::get().errors.clear();
    Scene::get().warnings.clear();
    Scene::get().infos.clear();
}

void setEcho(bool echo)
{
    Scene::get().echo = echo;
}

std::string lastResult()
{
    return Scene::get().result.text();
}

int geometryDrawDirtyCount(MObject const& node)
{
    return QuorHost::Handles::node(node) ? QuorHost::Handles::node(node)->drawDirtyCount : 0;
}

} // namespace QuorHost
