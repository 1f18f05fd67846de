#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodes/zkQuorStrandModifier.h"

// Makes strands irregular: every vertex after the root is pushed sideways,
// perpendicular to its incoming segment, by a vector noise sampled along a
// path that starts at the strand's rest root and runs near its rest normal.
class zkQuorScraggle : public zkQuorStrandModifier<zkQuorScraggle>
{
public:
    enum Space
    {
        kSpaceLength = 0,
        kSpaceParameter = 1
    };
    enum Distribution
    {
        kRandom = 0,
        kUniform = 1
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorScraggle() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 55 us.
    static constexpr std::size_t kEngineGrain = 2;
    std::size_t engineGrain() const override { return kEngineGrain; }

    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);
};
