#pragma once

#include <memory>
#include <string>

#include "nodes/zkQuorStrandModifier.h"

// Turns every strand of a fibres object about its root: an inclination tilts
// it toward (or away from) an up direction and a roll tilts it sideways, both
// measured from a per-strand normal; a per-vertex weight scales how far each
// vertex follows. Distances from the root do not change.
class zkQuorDirection : public zkQuorStrandModifier<zkQuorDirection>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorDirection() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 9 us.
    static constexpr std::size_t kEngineGrain = 16;
    std::size_t engineGrain() const override { return kEngineGrain; }

    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);
};
