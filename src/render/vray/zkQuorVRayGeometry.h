#pragma once

#include <vrayplugins.h>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/zkAttribute.h"

class zkQuorApplicationContext;
class zkQuorData;
class zkQuorGraph;

namespace ZK
{
class GeoObject;
} // namespace ZK

// The renderer transform of an object: the parent's transform applied after
// the object's own matrix (row-vector form: rows 0 to 2 are the images of
// the axes, row 3 the translation).
VUtils::Transform zkQuorVRayCompose(VUtils::Transform const& parent, Imath::M44f const& own);

// A list parameter that reads a core attribute at the time the renderer asks
// for: the attribute's own elements, handed out without copying, so one
// parameter serves every motion time. Without an attribute it answers its
// count of copies of a constant.
template <typename T>
class zkQuorVRayListParam : public VUtils::VRayPluginParameter
{
public:
    zkQuorVRayListParam(char const* name, std::shared_ptr<ZK::Attribute<T>> attribute, float constant = 0.0f,
                        long count = -1);

    char const* getName() override { return m_name; }
    VUtils::VRayParameterType getType(int, double) override { return m_type; }
    int getCount(double) override { return static_cast<int>(m_count); }
    VUtils::IntRefList getIntList(double time) override;
    VUtils::FloatRefList getFloatList(double time) override;
    VUtils::VectorRefList getVectorList(double time) override;
    VUtils::ColorRefList getColorList(double time) override;
    bool hasAttribute() const { return m_attribute != nullptr; }

private:
    char const* m_name;
    std::shared_ptr<ZK::Attribute<T>> m_attribute;
    VUtils::VRayParameterType m_type = VUtils::paramtype_unspecified;
    long m_count = 0;
    float m_constant = 0.0f;
};

// One child of an instance: the renderer plug-in that holds its geometry,
// one transform per motion sample, its user attributes and what its plug-in
// compiled for it.
class zkQuorVRayGeometryInstance
{
public:
    explicit zkQuorVRayGeometryInstance(VUtils::NewInstanceParameters const& parameters);
    virtual ~zkQuorVRayGeometryInstance();

    std::vector<VUtils::Transform> transforms;
    VUtils::Plugin* plugin = nullptr;
    VUtils::StringManager* stringManager = nullptr;
    VUtils::VRayUserAttributes userAttributes;
    VUtils::VRayStaticGeometry* compiledGeometry = nullptr;
    VUtils::NewInstanceParameters parameters;
};

// A "GeomMayaHair" child: its parameter objects and the plug-in manager that
// made its plug-in, which deletes it with the child.
class zkQuorVRayHairInstance : public zkQuorVRayGeometryInstance
{
public:
    zkQuorVRayHairInstance(VUtils::VRayPluginManager* manager, VUtils::NewInstanceParameters const& parameters,
                           std::shared_ptr<ZK::GeoObject> const& object, bool dynamicHairTesselation,
                           float segmentLength);
    ~zkQuorVRayHairInstance() override;
    void fillMapChannels(zkQuorData const& data, ZK::GeoObject const& object);

    std::unique_ptr<zkQuorVRayListParam<Imath::V3f>> vertices;
    std::unique_ptr<zkQuorVRayListParam<int>> numVertices;
    std::unique_ptr<zkQuorVRayListParam<float>> widths;
    std::vector<std::unique_ptr<zkQuorVRayListParam<Imath::V3f>>> colourLists;
    VUtils::DefIntParam dynamicGeometry{"dynamic_geometry", 1};
    VUtils::DefIntParam geomSplines{"geom_splines", 0};
    VUtils::DefFloatParam tesselationMult;
    VUtils::DefHairMapChannelsParam mapChannels{"map_channels"};

private:
    VUtils::VRayPluginManager* m_manager;
};

// A "GeomStaticMesh" child.
class zkQuorVRayMeshInstance : public zkQuorVRayGeometryInstance
{
public:
    zkQuorVRayMeshInstance(VUtils::VRayPluginManager* manager, VUtils::NewInstanceParameters const& parameters,
                           std::shared_ptr<ZK::GeoObject> const& object);
    ~zkQuorVRayMeshInstance() override;
    // Faces, face normals and map channels from the object's triangles;
    // false (reported) when the mesh does not hold together.
    bool fillFaces(zkQuorData& data, std::shared_ptr<ZK::GeoObject> const& object);

    std::unique_ptr<zkQuorVRayListParam<Imath::V3f>> vertices;
    VUtils::DefIntListParam faces{"faces"};
    std::unique_ptr<zkQuorVRayListParam<Imath::V3f>> normals;
    VUtils::DefIntListParam faceNormals{"faceNormals"};
    VUtils::DefMapChannelsParam mapChannels{"map_channels"};
    VUtils::DefStringListParam mapChannelNames{"map_channels_names"};
    VUtils::DefIntParam dynamicGeometry{"dynamic_geometry", 1};

private:
    VUtils::VRayPluginManager* m_manager;
};

// A renderer instance of a zkQuorVRay plug-in. Its first compile executes the
// frame's graph at the renderer's motion times, merges the later results into
// the first and makes one child per object: hair, static meshes, and
// instances that share the plug-in of the object they name. Instance
// prototypes are not rendered in place.
class zkQuorVRayStaticGeometry : public VUtils::BaseInstance, public VUtils::GeometryGenerator
{
public:
    zkQuorVRayStaticGeometry(VUtils::NewInstanceParameters const& parameters, std::shared_ptr<zkQuorGraph> graph,
                             std::shared_ptr<zkQuorApplicationContext> context, VUtils::VRayPluginManager* manager);
    ~zkQuorVRayStaticGeometry() override;

    void compileGeometry(VUtils::VRayRenderer* renderer, VUtils::RayServerInterface* rayServer,
                         VUtils::Transform const* transforms, double const* times, int count) override;
    void clearGeometry(VUtils::VRayRenderer* renderer, VUtils::RayServerInterface* rayServer) override;
    void updateMaterial(VUtils::MaterialInterface* material, VUtils::BSDFInterface* bsdf, int renderID,
                        VUtils::VolumetricInterface* volume, VUtils::LightList* lights, int objectID) override;
    void* getShadeData(void*) override { return nullptr; }
    void* getShadeInstance(void*) override { return nullptr; }

    // The children of one result, in the order of its objects: each with its
    // transforms (the object's own, if any, under the parent's at each of
    // the times), its user attributes and, where its plug-in can make one,
    // its compiled geometry.
    void addChildren(VUtils::VRayRenderer* renderer, VUtils::RayServerInterface* rayServer,
                     std::shared_ptr<zkQuorData> const& result, VUtils::Transform const* transforms,
                     double const* times, int count);
    std::shared_ptr<zkQuorVRayGeometryInstance> generateInstanceGeometry(VUtils::VRayRenderer* renderer,
                                                                         std::shared_ptr<ZK::GeoObject> object,
                                                                         std::shared_ptr<zkQuorData> data);

    std::vector<float> const& sampleTimes() const { return m_sampleTimes; }
    std::vector<std::shared_ptr<zkQuorVRayGeometryInstance>> const& children() const { return m_children; }

private:
    std::shared_ptr<zkQuorGraph> m_graph;
    std::shared_ptr<zkQuorApplicationContext> m_context;
    VUtils::VRayPluginManager* m_manager;
    std::vector<float> m_sampleTimes;
    std::vector<std::shared_ptr<zkQuorVRayGeometryInstance>> m_children;
    std::unordered_map<std::string, std::shared_ptr<zkQuorVRayGeometryInstance>> m_instanceSources;
    VUtils::NewInstanceParameters m_parameters;
};
