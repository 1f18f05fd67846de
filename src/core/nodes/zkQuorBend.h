#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodes/zkQuorStrandModifier.h"

// Bends every strand of a fibres object progressively from root to tip:
// walking along the strand, the rest of it turns rigidly about the previous
// vertex, a step per segment, toward a target direction set per strand by a
// normal, an up vector and the bend direction. Segment lengths are kept and
// the root never moves.
class zkQuorBend : public zkQuorStrandModifier<zkQuorBend>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorBend() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 25 us.
    static constexpr std::size_t kEngineGrain = 4;
    std::size_t engineGrain() const override { return kEngineGrain; }

    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);
};
