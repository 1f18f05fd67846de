#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Blends the fibres of its first input toward the fibres of its second
// input, vertex by vertex: each vertex moves along the line to the vertex of
// the same index in the matching object of the second input.
class zkQuorBlend : public zkQuorDeclaredNode<zkQuorBlend>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorBlend() override;

    bool pre() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    void m_clear();
    // The fibres object of input 1 that pairs with the current object: the
    // one that input 1 visits at the same position of its own per-object pass.
    std::shared_ptr<ZK::GeoObject> m_target(int objectIndex) const;

    // Per-object tables, built in preObject.
    ZK::Modifiers::Strands m_strands;
    std::vector<Imath::V3f> const* m_targetPositions = nullptr;
};
