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
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 4.5 us, of 11 displaced by noise 2 us.
    static constexpr std::size_t kEngineGrain = 32;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    // What preObject gathers of the current object for the engine: the
    // elements (points, or strands) and the positions it moves in place, and
    // the tangent frame. Read and never written by the engine itself; the
    // positions and strand lengths it names are the object's own.
    struct Tables
    {
        bool fibres = false;
        std::size_t count = 0;
        ZK::Modifiers::Strands strands;
        std::vector<Imath::V3f>* P = nullptr;
        std::vector<Imath::V3f> const* N = nullptr;
        std::vector<float> const* id = nullptr;
        std::shared_ptr<ZK::Attribute<Imath::V3f>> du;
        std::shared_ptr<ZK::Attribute<Imath::V3f>> dv;
        std::vector<Imath::V3f> const* duValues = nullptr;
        std::vector<Imath::V3f> const* dvValues = nullptr;
    };

    bool gatherElements(Tables& tables, ZK::GeoObject const& object);
    bool prepareTangents(Tables& tables, std::shared_ptr<ZK::GeoObject> const& object);
    void computeMeshTangents(Tables& tables, std::shared_ptr<ZK::GeoObject> const& object);
    void displace(Tables const& tables, Range const& range);
    void recomputeNormals(std::shared_ptr<ZK::GeoObject> const& object);
    void cacheFunctionSet(std::shared_ptr<ZK::GeoObject> const& object);

    // The current object's tables, set by preObject only.
    Tables m_tables;
};
