#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodes/zkQuorStrandModifier.h"

// Blends the fibres of its first input toward the fibres of its second
// input, vertex by vertex: each vertex moves along the line to the vertex of
// the same index in the matching object of the second input.
struct zkQuorBlendTables
{
    // The object's blend target, and its positions.
    std::shared_ptr<ZK::GeoObject> target;
    std::vector<Imath::V3f> const* targetPositions = nullptr;
};

class zkQuorBlend : public zkQuorStrandModifier<zkQuorBlend, zkQuorBlendTables>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorBlend() override;
    // A strand of 100 vertices takes about 1 us: a thousand take too little time to gain from more threads.
    static constexpr std::size_t kEngineGrain = kDefaultEngineGrain;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    bool preObject() override;
    void modify(ZK::Modifiers::Strands const& gathered, zkQuorBlendTables const& tables, Range const& range);

protected:
    // The target and its positions, which must hold every vertex index used
    // here.
    zkQuorBlendTables lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                   std::string& problem) override;

private:
    // The fibres object of input 1 that pairs with the current object: the
    // one that input 1 visits at the same position of its own per-object pass.
    std::shared_ptr<ZK::GeoObject> pairedTarget(int objectIndex) const;
};
