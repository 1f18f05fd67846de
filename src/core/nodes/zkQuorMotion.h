#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorModifierSupport.h"

// A procedural wind. Each strand is carried into its reference placement
// ("motion_offset", "motion_rotation"), where every vertex after the root is
// pushed by a mix of a fixed wind direction and a turbulent noise direction,
// each segment keeping its length; the strand is then carried back.
class zkQuorMotion : public zkQuorDeclaredNode<zkQuorMotion>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorMotion() override;

    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    void m_clear();

    // Per-object tables, built in preObject. Without a placement (fibres read
    // back from a cache do not store it) strands are deformed where they are.
    ZK::Modifiers::Strands m_strands;
};
