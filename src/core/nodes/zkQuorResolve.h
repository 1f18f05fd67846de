#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/zkKDTree.h"
#include "nodes/zkQuorStrandModifier.h"

namespace ZK
{
class GeoTriMeshFn;
}

// Cleans up shaped fibres: smooths their directions through a direction
// field sampled from all strands of the object (each strand is regrown from
// its root with its own segment lengths along the field), and pushes strands
// out of the first mesh of the second input, restoring segment lengths after
// every pass. Roots never move. The work is done in each strand's reference
// placement and carried back; "length" is rewritten.
class zkQuorResolve : public zkQuorStrandModifier<zkQuorResolve>
{
public:
    struct FieldSample
    {
        Imath::V3f direction;
        Imath::V3f smoothDirection;
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorResolve() override;

    bool pre() override;
    void post() override;
    bool preObject() override;
    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);

private:
    std::shared_ptr<ZK::GeoTriMeshFn> m_collisionMesh;
    std::vector<Imath::V3f> m_fieldPositions;
    std::vector<FieldSample> m_fieldSamples;
    std::shared_ptr<ZK::KDTree<float>> m_fieldTree;
};
