#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkStrandLayout.h"

// Writes the per-vertex "width" of fibres: a profile from a base width near
// the root to a tip width at the tip, scaled per strand by a width, a random
// variation and the graph's width factor (the global "width"), then
// multiplied and floored at a minimum width.
class zkQuorWidth : public zkQuorDeclaredNode<zkQuorWidth>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    bool pre() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    // Per-object tables, built in preObject.
    ZK::StrandLayout m_layout;
    std::vector<float>* m_width = nullptr;
    double m_widthFactor = 1.0;
    std::int64_t m_seed = 0;
};
