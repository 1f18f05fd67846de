#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodes/zkQuorStrandModifier.h"

class zkQuorStrandSystem;

namespace ZK
{
class QuorTypeFactory;
} // namespace ZK

// Combs fibres along a groom (the strand system, of type 0, on the input named
// "groom"): each fibre asks the groom which of its strands influence its
// reference root, with the groom's parting applied, then turns every segment,
// root to tip, toward the weighted groom direction carried into the fibre's
// normal frame. Segment lengths never change and the root never moves.
//
//   pre        takes and checks the groom
//   preObject  prepares "partRegion" when the groom has part regions, and
//              gathers the fibre arrays and the groom once per object
//   engine     combs the strands of a range
//   post       releases the groom
struct zkQuorCombTables : zkQuorSystemTables
{
    // The fibres' "partRegion", written per strand when the object has it.
    std::vector<float>* partRegion = nullptr;
};

class zkQuorComb : public zkQuorSystemModifier<zkQuorComb, zkQuorCombTables>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorComb();
    ~zkQuorComb() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 180 us.
    static constexpr std::size_t kEngineGrain = 1;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    bool preObject() override;
    void modify(ZK::Modifiers::Strands const& gathered, zkQuorCombTables const& tables, Range const& range);
    void initialize() override;

protected:
    zkQuorCombTables lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                  std::string& problem) override;
};
