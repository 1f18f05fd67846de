#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodes/zkQuorStrandModifier.h"

// Winds every strand of a fibres object around its own path like a coil
// spring: each vertex after the root is offset in the plane of the strand's
// side and up axes, by an angle that grows with arc length (one turn per
// "Length") and an amplitude that follows a root-to-tip profile.
class zkQuorCurl : public zkQuorStrandModifier<zkQuorCurl>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorCurl() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 90 us.
    static constexpr std::size_t kEngineGrain = 1;
    std::size_t engineGrain() const override { return kEngineGrain; }

    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);

protected:
    // Checks the per-strand "N" the up frames start from.
    ZK::Modifiers::NoTables lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                         std::string& problem) override;
};
