#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodes/zkQuorStrandModifier.h"

// A procedural wind. Each strand is carried into its reference placement
// ("motion_offset", "motion_rotation"), where every vertex after the root is
// pushed by a mix of a fixed wind direction and a turbulent noise direction,
// each segment keeping its length; the strand is then carried back.
class zkQuorMotion : public zkQuorStrandModifier<zkQuorMotion>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorMotion() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 155 us.
    static constexpr std::size_t kEngineGrain = 1;
    std::size_t engineGrain() const override { return kEngineGrain; }

    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);
};
