// The V-Ray host integration's translator of zkQuorMaya shape nodes: one
// zkQuorVRay plug-in per node with the node's render attributes and region of
// interest, and two keyed parameters of its own: "sampleGenerator", whose key
// frames are the node's motion steps, and "file", whose value is the cache
// file the node writes for the frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <maya/MBoundingBox.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>

#include <vraymaya.h>

#include "zkQuorMayaExportInterface.h"

namespace
{

// The node behind a parameter. The integration may keep parameters after the
// node is deleted, so the node is found again through its handle on each use.
class NodeLink
{
public:
    explicit NodeLink(MObject const& node) : m_handle(node) {}
    // Yields null when the handle is dead or the node's user class does not implement the export
    // interface, so each caller tests the result before using it.
    ZK::QuorMayaExportInterface* get() const
    {
        if (!m_handle.isAlive())
            return nullptr;
        return dynamic_cast<ZK::QuorMayaExportInterface*>(MFnDependencyNode(m_handle.object()).userNode());
    }

private:
    MObjectHandle m_handle;
};

// The float list answers with the motion-step times, while the animated interface receives the key
// frames that fill it. Adding and clearing keys is also passed on to the node, so the node hears
// of the same steps.
class zkQuorVraySamplesParam : public VUtils::DefFloatListParam, public VUtils::AnimatedParameterInterface
{
public:
    explicit zkQuorVraySamplesParam(MObject const& node) : VUtils::DefFloatListParam("sampleGenerator"), m_node(node)
    {
    }

    VUtils::PluginInterface* newInterface(VUtils::InterfaceID id) override
    {
        // The cast picks the animated base of the object; every other id is left to the float
        // list's own lookup.
        if (id == VUtils::EXT_ANIMATED_PARAM)
            return static_cast<VUtils::AnimatedParameterInterface*>(this);
        return VUtils::DefFloatListParam::newInterface(id);
    }

    void createKeyFrame(double time, int flag) override
    {
        // A key with a nonzero flag is ignored by both the node and the list. Otherwise the time
        // is listed even when the node is gone.
        if (flag != 0)
            return;
        if (ZK::QuorMayaExportInterface* const node = m_node.get())
            node->EIaddStep(time);
        m_keyTimes.push_back(static_cast<float>(time));
    }

    void clearKeyFrames(double time, int) override
    {
        // Keys strictly before time are dropped and a key equal to it stays: of 1, 1.5 and 2, a
        // call with 1.5 keeps 1.5 and 2.
        m_keyTimes.erase(std::remove_if(m_keyTimes.begin(), m_keyTimes.end(),
                                        [time](float key) { return static_cast<double>(key) < time; }),
                         m_keyTimes.end());
        ZK::QuorMayaExportInterface* const node = m_node.get();
        if (node)
            node->EIclearUpUntil(time);
        // A time above 1e29 is a full clear: EIremove is called on the node as well, and keys
        // still in the list go whatever their time.
        if (time > 1e29)
        {
            if (node)
                node->EIremove();
            m_keyTimes.clear();
        }
    }

    VUtils::FloatRefList getFloatList(double) override
    {
        // The time argument is not used: the list covers whatever keys the last create or clear
        // left.
        return VUtils::FloatRefList(m_keyTimes.data(), static_cast<long>(m_keyTimes.size()));
    }

private:
    NodeLink m_node;
    std::vector<float> m_keyTimes;
};

// Keeps one key time instead of a list. The node is asked for its cache when the string is read,
// not when the key arrives, so createKeyFrame has to come before getString; until then the frame
// is 0.
class zkQuorVrayFileParam : public VUtils::DefStringParam, public VUtils::AnimatedParameterInterface
{
public:
    explicit zkQuorVrayFileParam(MObject const& node) : VUtils::DefStringParam("file", ""), m_node(node) {}

    VUtils::PluginInterface* newInterface(VUtils::InterfaceID id) override
    {
        if (id == VUtils::EXT_ANIMATED_PARAM)
            return static_cast<VUtils::AnimatedParameterInterface*>(this);
        return VUtils::DefStringParam::newInterface(id);
    }

    void createKeyFrame(double time, int flag) override
    {
        // The latest key with flag 0 replaces the one before it.
        if (flag == 0)
            m_keyTime = time;
    }

    // Clearing leaves m_keyTime alone, so a later getString still uses the last key.
    void clearKeyFrames(double, int) override {}
    int numKeyframesPerFrame() override { return 1; }

    VUtils::CharString getString(int index, double time) override
    {
        // A negative index returns the text as it stands. Any other index asks the node again on
        // each call, with the key time cut toward zero: 12.75 gives frame 12. When the node is
        // gone, the earlier text stays.
        if (index >= 0)
        {
            if (ZK::QuorMayaExportInterface* const node = m_node.get())
                replaceText(node->EIgenerateCache(static_cast<int>(std::trunc(m_keyTime)), true));
        }
        return VUtils::DefStringParam::getString(index, time);
    }

private:
    void replaceText(std::string const& text)
    {
        // The new buffer is filled before the old one is freed, so a failed allocation leaves the
        // old text in place. The extra byte carries the terminating zero. m_text is released with
        // delete[], so it has to come from new[].
        char* const copy = new char[text.size() + 1];
        std::memcpy(copy, text.c_str(), text.size() + 1);
        delete[] m_text;
        m_text = copy;
    }

    double m_keyTime = 0.0;
    NodeLink m_node;
};

class zkQuorMayaVRayTranslator : public VRayMaya::GeometryTranslator
{
public:
    ~zkQuorMayaVRayTranslator() override {}

    // Without the export interface node stays null, and the plug-in then gets the attributes in
    // the table but no keyed parameters and no region of interest.
    VRayMaya::PluginInstance* translateGeometry(VRay4MayaPluginInfo::Params& params, int,
                                                VRay4MayaPluginInfo::Params::OutFlags& outFlags) override
    {
        VRayMaya::ExportServices& services = *params.services;
        MFnDependencyNode const fn(params.node);
        ZK::QuorMayaExportInterface* node = nullptr;
        if (MPxNode* const user = fn.userNode())
            node = dynamic_cast<ZK::QuorMayaExportInterface*>(user);

        VRayMaya::PluginName* const name = services.pluginName(fn, "@zkQuorVray", -1);
        bool existed = false;
        VRayMaya::PluginInstance* const plugin =
            services.newPlugin("zkQuorVRay", name, existed, (params.flags >> 2) & 1);

        if (node)
        {
            // Both parameters are created from the node's MObject and handed to the services;
            // nothing here deletes them. Each is set on the plug-in and also registered as
            // animated.
            VUtils::VRayPluginParameter* const samples = new zkQuorVraySamplesParam(params.node);
            services.setParameter(plugin, samples);
            services.registerAnimatedParameter(samples);
            VUtils::VRayPluginParameter* const file = new zkQuorVrayFileParam(params.node);
            services.setParameter(plugin, file);
            services.registerAnimatedParameter(file);
        }

        struct Row
        {
            char const* attribute;
            char const* parameter;
            int kind;
        };
        // Maps a node attribute to a plug-in parameter and its kind, so another plain attribute
        // needs one more row. An attribute the node lacks is skipped and its parameter is not set.
        static Row const rows[] = {{"verbosity", "verbosity", 3},
                                   {"renderDensity", "density", 19},
                                   {"renderWidth", "width", 19},
                                   {"renderLength", "length", 19},
                                   {"imageSearchPath", "imageSearchPath", 7},
                                   {"vrayDynamicHairTesselation", "dynamicHairTesselation", 3},
                                   {"vraySegmentLength", "segmentLength", 19}};
        for (Row const& row : rows)
        {
            if (!fn.hasAttribute(row.attribute))
                continue;
            MPlug const plug = fn.findPlug(row.attribute, false);
            if (plug.isNull())
                continue;
            if (VUtils::VRayPluginParameter* const parameter =
                    services.newParameterFromPlug(plug, row.parameter, row.kind, 0, 0))
                services.setParameter(plugin, parameter);
        }

        if (node)
        {
            MBoundingBox const box = node->EIROI();
            int const intKind = 0;
            int const vectorKind = 16;
            if (VUtils::VRayPluginParameter* const obey = services.newParameter("obeyROI", &intKind))
            {
                // The value goes in through the settable interface. A parameter that offers none
                // is still attached below, just without this value.
                if (auto* const settable = static_cast<VUtils::VRaySettableParamInterface*>(
                        obey->newInterface(VUtils::EXT_SETTABLE_PARAM)))
                    settable->setInt(node->EIobeyROI() ? 1 : 0, -1, 0.0);
                services.setParameter(plugin, obey);
            }
            MPoint const corners[2] = {box.min(), box.max()};
            char const* const names[2] = {"minROI", "maxROI"};
            // Index i pairs the box minimum with "minROI" and the maximum with "maxROI"; Maya's
            // double coordinates are narrowed to float.
            for (int i = 0; i < 2; ++i)
                if (VUtils::VRayPluginParameter* const corner = services.newParameter(names[i], &vectorKind))
                {
                    if (auto* const settable = static_cast<VUtils::VRaySettableParamInterface*>(
                            corner->newInterface(VUtils::EXT_SETTABLE_PARAM)))
                        settable->setVector(VUtils::Vector(static_cast<float>(corners[i].x),
                                                           static_cast<float>(corners[i].y),
                                                           static_cast<float>(corners[i].z)),
                                            -1, 0.0);
                    services.setParameter(plugin, corner);
                }
        }

        // Bit 0 alone is rewritten and the other bits keep their values: 6 becomes 7 when the
        // plug-in existed and stays 6 when it did not.
        outFlags.bits[0] = static_cast<unsigned char>((outFlags.bits[0] & ~1u) | (existed ? 1u : 0u));
        if (name)
            name->release();
        return plugin;
    }
};

// Registered together with commonDeleter, so a translator is both allocated and freed by this
// library.
VRayMaya::GeometryTranslator* zkQuorMayaCreator() { return new zkQuorMayaVRayTranslator(); }

void commonDeleter(VRayMaya::GeometryTranslator* translator) { delete translator; }

} // namespace

extern "C"
{

// C linkage keeps the name unmangled and the visibility attribute exports it, so it can be looked
// up by name in the loaded library.
__attribute__((visibility("default"))) void initializeTranslators(VRayMaya::TranslatorRegistry* registry)
{
    if (registry)
        registry->registerGeometryTranslator("zkQuorMaya", zkQuorMayaCreator, commonDeleter);
}

__attribute__((visibility("default"))) void uninitializeTranslators(VRayMaya::TranslatorRegistry* registry)
{
    // The name has to match the one used at registration.
    if (registry)
        registry->unregisterGeometryTranslator("zkQuorMaya");
}

} // extern "C"
