#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodes/zkQuorStrandModifier.h"

// Blends the fibres of its first input toward the fibres of its second
// input, vertex by vertex: each vertex moves along the line to the vertex of
// the same index in the matching object of the second input.
class zkQuorBlend : public zkQuorStrandModifier<zkQuorBlend>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorBlend() override;

    bool pre() override;
    bool preObject() override;
    void postObject() override;
    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);

protected:
    // The target's positions, which must hold every vertex index used here.
    void lookUpArrays(ZK::GeoObject const& object, std::string& problem) override;

private:
    // The fibres object of input 1 that pairs with the current object: the
    // one that input 1 visits at the same position of its own per-object pass.
    std::shared_ptr<ZK::GeoObject> m_target(int objectIndex) const;

    // The current object's blend target and its positions, from preObject.
    std::shared_ptr<ZK::GeoObject> m_targetObject;
    std::vector<Imath::V3f> const* m_targetPositions = nullptr;
};
