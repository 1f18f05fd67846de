#pragma once

// The stand-in integration's exporter for tests: it loads a translator
// library, translates host nodes through the translators registered for
// their types, keys the animated parameters at the frame's times and keeps
// every plug-in with the parameters attached to it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vraymaya.h"

namespace VRayMayaStandIn
{

class VRAYMAYA_API Exporter : public VRayMaya::ExportServices, public VRayMaya::TranslatorRegistry
{
public:
    Exporter();
    ~Exporter() override;

    // Loads a translator library and runs its initializeTranslators; false
    // (error() says why) when it cannot.
    bool load(std::string const& path);
    // Runs uninitializeTranslators and unloads the library.
    void unload();
    std::string const& error() const { return m_error; }
    bool serves(std::string const& nodeType) const { return m_translators.count(nodeType) != 0; }

    // Translates the node and keys its animated parameters at the key times
    // (cleared up to the first); null when no translator serves its type.
    VRayMaya::PluginInstance* exportNode(std::string const& nodeName, std::vector<double> const& keyTimes,
                                         unsigned char& outFlags);
    // The frame ended: clears the animated parameters' keys for good.
    void endExport();

    // The parameters attached to a plug-in, in attachment order.
    std::vector<VUtils::VRayPluginParameter*> parameters(VRayMaya::PluginInstance* plugin) const;
    VUtils::VRayPluginParameter* parameter(VRayMaya::PluginInstance* plugin, std::string const& name) const;
    std::vector<VUtils::VRayPluginParameter*> const& animated() const { return m_animated; }
    // A parameter's value as the scene text a plug-in reads at a time ("1",
    // "0.5", "a,b,c" for vectors and lists).
    static std::string valueText(VUtils::VRayPluginParameter* parameter, double time);

    // Services
    VRayMaya::PluginName* pluginName(MFnDependencyNode const& node, char const* suffix, int number) override;
    VRayMaya::PluginInstance* newPlugin(char const* type, VRayMaya::PluginName* name, bool& existed,
                                        int shared) override;
    VUtils::VRayPluginParameter* newParameterFromPlug(MPlug plug, char const* name, int kind, int, int) override;
    bool setParameter(VRayMaya::PluginInstance* plugin, VUtils::VRayPluginParameter* parameter) override;
    VUtils::VRayPluginParameter* newParameter(char const* name, int const* kind) override;
    void registerAnimatedParameter(VUtils::VRayPluginParameter* parameter) override;

    // Registry
    bool registerGeometryTranslator(char const* nodeType, VRayMaya::GeometryTranslatorCreator creator,
                                    VRayMaya::GeometryTranslatorDeleter deleter) override;
    bool unregisterGeometryTranslator(char const* nodeType) override;

private:
    struct Instance;
    struct Translator
    {
        VRayMaya::GeometryTranslatorCreator creator = nullptr;
        VRayMaya::GeometryTranslatorDeleter deleter = nullptr;
    };
    void* m_library = nullptr;
    std::string m_error;
    std::map<std::string, Translator> m_translators;
    std::vector<std::unique_ptr<Instance>> m_instances;
    std::vector<std::unique_ptr<VUtils::VRayPluginParameter>> m_owned;
    std::vector<VUtils::VRayPluginParameter*> m_animated;
};

} // namespace VRayMayaStandIn
