#pragma once

#include <vrayplugins.h>

#include <memory>
#include <string>

#include "framework/zkQuorApplicationContext.h"

class zkQuorGraph;

// The evaluation context of one frame of a zkQuorVRay plug-in: instances are
// supported; the hair settings go to every hair child.
class zkQuorVRayContext : public zkQuorApplicationContext
{
public:
    bool supportsInstances() const override { return true; }

    bool dynamicHairTesselation = true;
    float segmentLength = 4.0f;
};

// The geometry plug-in zkQuorVRay. At every frame start it loads the cache
// file of the frame as a graph and gives it a context filled from the
// plug-in's parameters; every renderer instance made during the frame then
// executes that graph at the renderer's motion times (zkQuorVRayStaticGeometry).
// A frame whose cache cannot be read, or whose file pattern the frame does
// not fit, is reported and renders nothing from this plug-in.
class zkQuorVRay : public VUtils::VRayStaticGeomSource, public VUtils::VRaySceneModifierInterface
{
public:
    explicit zkQuorVRay(VUtils::VRayParameterListDesc const& desc);
    ~zkQuorVRay() override;

    VUtils::PluginInterface* newInterface(VUtils::InterfaceID id) override;
    VUtils::PluginBase* getPlugin() override { return static_cast<VUtils::VRayStaticGeomSource*>(this); }
    VUtils::VRayStaticGeometry* newInstance(VUtils::NewInstanceParameters const& parameters) override;
    void deleteInstance(VUtils::VRayStaticGeometry* geometry) override;
    void preRenderBegin(VUtils::VRayRenderer* renderer) override;
    void postRenderEnd(VUtils::VRayRenderer* renderer) override;
    void renderBegin(VUtils::VRayRenderer*) override {}
    void renderEnd(VUtils::VRayRenderer*) override {}
    void frameBegin(VUtils::VRayRenderer* renderer) override;
    void frameEnd(VUtils::VRayRenderer* renderer) override;

    std::shared_ptr<zkQuorGraph> graph() const { return m_graph; }
    std::shared_ptr<zkQuorApplicationContext> context() const { return m_context; }
    std::string const& cachePath() const { return m_cachePath; }

private:
    void beginFrame(VUtils::VRayRenderer* renderer);
    void cleanUp();

    float m_density = 1.0f;
    float m_length = 1.0f;
    float m_width = 1.0f;
    int m_verbosity = 0;
    VUtils::CharString m_file;
    VUtils::CharString m_imageSearchPath;
    int m_dynamicHairTesselation = 1;
    float m_segmentLength = 4.0f;
    int m_obeyROI = 0;
    VUtils::Vector m_minROI;
    VUtils::Vector m_maxROI;
    VUtils::VRayPluginManager* m_pluginManager = nullptr;
    std::shared_ptr<zkQuorGraph> m_graph;
    std::shared_ptr<zkQuorApplicationContext> m_context;
    std::string m_cachePath;
};

// Log lines of the plug-in carry this source tag.
#define QUOR_VRAY_TAG "Quor VRay"
