#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>
#include <tbb/concurrent_vector.h>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkStrandLayout.h"

namespace ZK
{
class GeoTriMeshFn;
}

// Names a set of elements (points of meshes, particles and feathers, strands
// of fibres) so that later nodes can restrict their work to them. Membership
// is tested per element: inside a sphere, on a side of or near a mesh given at
// the second input, or an expression. The geometry is not changed; the group
// joins the data block passed on.
class zkQuorGroup : public zkQuorDeclaredNode<zkQuorGroup>
{
public:
    enum Mode
    {
        kBoundingVolume = 0,
        kBoundingObject = 1,
        kExpression = 2
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorGroup() override;

    bool pre() override;
    bool preObject() override;
    void engine(Range const& range) override;
    void postObject() override;
    void post() override;
    void getDrawables(std::shared_ptr<zkQuorData> const& data, std::vector<Imath::V3f>& points) override;

private:
    // What preObject gathers of the current object for the engine, read and
    // never written by it.
    struct Tables
    {
        std::vector<Imath::V3f> const* tested = nullptr;
        std::vector<Imath::V3f> const* offsets = nullptr;
        std::vector<float> const* rotations = nullptr;
        std::vector<float> const* floatIds = nullptr;
        ZK::StrandLayout strands;   // fibres tested at their roots
        bool perVertex = false;
        bool addOffset = false;
        bool rotate = false;
        Imath::M44f world;
    };

    void clearObject();
    // Adds the ids of the elements of the range that are members.
    void testElements(Tables const& tables, Range const& range, tbb::concurrent_vector<int>& members);

    std::shared_ptr<zkQuorData::Group> m_group;
    std::shared_ptr<ZK::GeoTriMeshFn> m_boundingMesh;
    // The current object's tables, set by preObject only.
    Tables m_tables;
    tbb::concurrent_vector<int> m_members;
};
