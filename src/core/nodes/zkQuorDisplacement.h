#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkAttribute.h"
#include "nodes/zkQuorModifierSupport.h"

// Moves the points of meshes, particles and fibres along a direction, read
// either as an object-space vector or as coordinates in each element's
// tangent frame ("du", "N", "dv"), by weight times amount. Displaced meshes
// get new normals and a fresh cached mesh function set; displaced fibres get
// their "length" rewritten.
class zkQuorDisplacement : public zkQuorDeclaredNode<zkQuorDisplacement>
{
public:
    enum VectorSpace
    {
        kObjectSpace = 0,
        kTangentSpace = 1
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorDisplacement() override;

    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    void m_clear();
    bool m_gatherElements(ZK::GeoObject const& object);
    bool m_prepareTangents(std::shared_ptr<ZK::GeoObject> const& object);
    void m_computeMeshTangents(std::shared_ptr<ZK::GeoObject> const& object);
    void m_recomputeNormals(std::shared_ptr<ZK::GeoObject> const& object);
    void m_cacheFunctionSet(std::shared_ptr<ZK::GeoObject> const& object);

    std::shared_ptr<ZK::Attribute<Imath::V3f>> m_du;
    std::shared_ptr<ZK::Attribute<Imath::V3f>> m_dv;

    // Per-object tables, built in preObject.
    bool m_fibres = false;
    std::size_t m_count = 0;
    ZK::Modifiers::Strands m_strands;
    std::vector<Imath::V3f>* m_P = nullptr;
    std::vector<Imath::V3f> const* m_N = nullptr;
    std::vector<float> const* m_id = nullptr;
    std::vector<Imath::V3f> const* m_duValues = nullptr;
    std::vector<Imath::V3f> const* m_dvValues = nullptr;
};
