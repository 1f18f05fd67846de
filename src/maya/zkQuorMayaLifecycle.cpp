// The shape node's life: identity and version at creation, the update
// counter, the host callbacks that bump it, and the node's small answers to
// the host.
#include <iostream>

#include <boost/uuid/uuid_io.hpp>

#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MMessage.h>
#include <maya/MNodeCacheSetupInfo.h>
#include <maya/MNodeMessage.h>
#include <maya/MViewport2Renderer.h>

#include "foundation/zkProductVersion.h"
#include "foundation/zkUuid.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"

// The callbacks added by watch carry this node as client data, so they must be gone before the
// node is.
zkQuorMaya::~zkQuorMaya()
{
    for (auto const& entry : m_callbacks)
        MMessage::removeCallback(entry.second);
}

void zkQuorMaya::postConstructor()
{
    // Only the placeholder text "void" is replaced; a node that already has another identity keeps
    // it. The version below is overwritten each time.
    MPlug uuid = plugFor(m_uuid);
    if (uuid.asString() == "void")
        uuid.setValue(MString(boost::uuids::to_string(ZK::uuidGenerator::generate())));
    plugFor(m_pluginVersion).setValue(MString(ZK::getProductVersionString()));
    setRenderable(true);
    setExistWithoutOutConnections(true);
    // Two opposite corners give a fixed box, 131072 units on each side, that does not depend on
    // the strands.
    m_displayBox.expand(MPoint(-65536.0, -65536.0, -65536.0));
    m_displayBox.expand(MPoint(65536.0, 65536.0, 65536.0));
    m_generatingSamples = false;
    // The "self" entry marks the callback as installed, so running this again does not register it
    // twice.
    if (m_callbacks.find("self") == m_callbacks.end())
    {
        MObject self = thisMObject();
        // No client data is passed: this callback finds its node through the object it is handed
        // and checks the type there.
        MCallbackId const id = MNodeMessage::addNodeDirtyPlugCallback(self, zkQuorMayaNodeDirtyCallback, nullptr);
        m_callbacks.emplace("self", id);
    }
}

int zkQuorMaya::increaseUpdateValue()
{
    MPlug plug = MFnDependencyNode(thisMObject()).findPlug("update", true);
    // Wraps around, so 1023 is followed by 0. What counts is that the value differs from the
    // previous one, not how large it is.
    int const value = (plug.asInt() + 1) % 1024;
    plug.setValue(value);
    return value;
}

void zkQuorMaya::forceUpdate()
{
    increaseUpdateValue();
    // The counter makes the change visible to the dependency graph, and this call makes the
    // viewport rebuild its geometry; true says the topology may have changed as well.
    MHWRender::MRenderer::setGeometryDrawDirty(thisMObject(), true);
}

void zkQuorMaya::updateDisplayCacheCurrentSize()
{
    // The shift divides by 1048576 and rounds down, so a total of 3000000 is stored as 2.
    plugFor(m_displayCacheCurrentSize).setValue(static_cast<int>(m_resultCache.total() >> 20));
}

int zkQuorMaya::getDisplayCacheCurrentSize()
{
    return MFnDependencyNode(thisMObject()).findPlug("displayCacheCurrentSize", true).asInt();
}

// Decides for the two data plugs itself and leaves the rest to the base class. A data plug is
// written only when it holds an object, and a failed read is returned as a failure.
MStatus zkQuorMaya::shouldSave(MPlug const& plug, bool& isSaving)
{
    MObject const attribute = plug.attribute();
    if (attribute == m_outputData || attribute == m_dataStor)
    {
        if (attribute == m_dataStor)
        {
            // Brings the stored description up to date with the live graph.
            MObject output;
            plugFor(m_outputData).getValue(output);
        }
        MObject value;
        // Read only after the evaluation above, so that the test sees the refreshed description.
        if (plug.getValue(value) != MStatus::kSuccess)
        {
            std::cerr << "shouldSave: MPlug::getValue";
            return MStatus::kFailure;
        }
        isSaving = !value.isNull();
        return MStatus::kSuccess;
    }
    return ZK::QuorMayaExportInterface::shouldSave(plug, isSaving);
}

void zkQuorMaya::getCacheSetup(MEvaluationNode const& evaluationNode, MNodeCacheDisablingInfo& disablingInfo,
                               MNodeCacheSetupInfo& cacheSetupInfo, MObjectArray& monitoredAttributes) const
{
    ZK::QuorMayaExportInterface::getCacheSetup(evaluationNode, disablingInfo, cacheSetupInfo, monitoredAttributes);
    // Comes after the base class call, so this preference is the one that stands.
    cacheSetupInfo.setPreference(MNodeCacheSetupInfo::kWantToCacheByDefault, false);
}

MSelectionMask zkQuorMaya::getShapeSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectHairSystems);
}

bool zkQuorMaya::isBounded() const
{
    return true;
}

// Installs a dirty and a rename callback on another node, both pointing back to this one. A name
// that is already known is skipped, so watching it again adds nothing.
void zkQuorMaya::watch(MObject node, std::string const& name)
{
    if (m_callbacks.find(name) != m_callbacks.end())
        return;
    m_callbacks.emplace(name, MNodeMessage::addNodeDirtyPlugCallback(node, zkQuorMayaObjectDirtyCallback, this));
    m_callbacks.emplace(name, MNodeMessage::addNameChangedCallback(node, zkQuorMayaNodeNameChangedCallback, this));
}

// ---------------------------------------------------------------------------
// Callbacks

namespace
{

// A text shorter than the prefix does not match, and case matters: "quorWidth" starts with "quor",
// "Quor" and "quo" do not.
bool startsWith(MString const& text, char const* prefix)
{
    return text.str().compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The node a callback was installed for; null unless it is a live zkQuorMaya.
zkQuorMaya* owner(void* clientData)
{
    auto* node = static_cast<zkQuorMaya*>(clientData);
    return node && node->typeId() == zkQuorMaya::id ? node : nullptr;
}

} // namespace

// Reacts only to the stored description and to attributes whose long name starts with "quor". The
// filter also stops a loop: forceUpdate writes the "update" plug, which dirties it but does not
// pass the test.
void zkQuorMayaNodeDirtyCallback(MObject& node, MPlug& plug, void*)
{
    MStatus status;
    MFnDependencyNode fn(node, &status);
    if (!status || fn.typeId() != zkQuorMaya::id)
        return;
    // A description set on the node (setAttr) is its graph from now on: it
    // evaluates again to take it.
    if (plug.attribute() != zkQuorMaya::m_dataStor &&
        !startsWith(plug.partialName(false, false, false, false, false, true), "quor"))
        return;
    MPxNode* user = fn.userNode(&status);
    if (status && user)
        static_cast<zkQuorMaya*>(user)->forceUpdate();
}

// Other attributes of a watched node are ignored, so unrelated edits on it do not cause an
// evaluation.
void zkQuorMayaObjectDirtyCallback(MObject&, MPlug& plug, void* clientData)
{
    zkQuorMaya* node = owner(clientData);
    if (!node)
        return;
    MString const name = MFnAttribute(plug.attribute()).name();
    if (startsWith(name, "aiSubdiv") || startsWith(name, "quor") || startsWith(name, "feather"))
        node->forceUpdate();
}

// Unlike the callback above, this one does not look at the plug: any dirty plug of the node
// triggers an update.
void zkQuorMayaConnectedNodeDirtyCallback(MObject&, MPlug&, void* clientData)
{
    if (zkQuorMaya* node = owner(clientData))
        node->forceUpdate();
}

void zkQuorMayaSetChangedCallback(MObject&, void* clientData)
{
    if (zkQuorMaya* node = owner(clientData))
        node->forceUpdate();
}

void zkQuorMayaNodeNameChangedCallback(MObject&, MString const&, void* clientData)
{
    if (zkQuorMaya* node = owner(clientData))
        node->forceUpdate();
}
