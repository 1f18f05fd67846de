#pragma once

// The stand-in renderer behind the plug-in interface, for its driver and
// tests: a renderer with a current frame, an optional progress callback, an
// asset manager and a plug-in manager whose "GeomMayaHair" and
// "GeomStaticMesh" plug-ins record what they are asked and given.
#include "vrayplugins.h"

#include <string>
#include <vector>

namespace VRayStandIn
{

class VRAY_API Renderer : public VUtils::VRayRenderer
{
public:
    // withManager false: the renderer offers no plug-in manager interface.
    explicit Renderer(bool withProgress = true, bool withManager = true);
    ~Renderer() override;
    int getCurrentFrame() const override { return m_frame; }
    VUtils::ProgressCallback* getProgressCallback() const override;
    VUtils::VRayAssetManager* getAssetManager() const override;
    VUtils::PluginInterface* newInterface(VUtils::InterfaceID id) override;
    void setFrame(int frame) { m_frame = frame; }

    // Everything the renderer's plug-ins and callbacks saw, one line each.
    std::vector<std::string> const& events() const;
    // The renderer's plug-ins alive now, in creation order.
    std::vector<VUtils::Plugin*> plugins() const;
    // A plug-in as text: type and name, then per attached parameter its
    // type, count and, for each time, up to maxValues values (0: all).
    std::string describe(VUtils::Plugin* plugin, std::vector<double> const& times, std::size_t maxValues) const;
    std::string const& pluginType(VUtils::Plugin* plugin) const;
    std::string const& pluginName(VUtils::Plugin* plugin) const;
    // Messages sent to the progress callback.
    std::vector<std::string> const& progressMessages() const;

private:
    struct State;
    int m_frame = 0;
    State* m_state;
};

} // namespace VRayStandIn
