#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "nodes/zkQuorStrandModifier.h"
#include "strands/zkQuorStrandSystem.h"

namespace ZK
{
class QuorTypeFactory;
} // namespace ZK

// Makes fibres follow a guide set (input 1's strand system of type 1). Each
// fibre asks the guide set which guides influence its reference root; for
// every such guide a copy of the fibre runs along the guide, keeping its
// offset from the guide root carried along the guide's bends, twisted about
// the guide and drawn toward it by the guide's attraction profile; the copies
// are blended into the fibre vertex by vertex. Roots never move.
//
//   pre        takes and checks the guide set
//   preObject  gathers the fibre arrays and the guide set's tables once per
//              object
//   engine     shapes the strands of a range
//   post       releases the guide set
struct zkQuorGuideTables : zkQuorSystemTables
{
    // The guides' "twist", "randomAttraction" and "randomTwist".
    std::vector<float> const* twist = nullptr;
    std::vector<float> const* randomAttraction = nullptr;
    std::vector<float> const* randomTwist = nullptr;
    // What every fibre that follows a guide reads of it the same way, read
    // once: its root point and unit root tangent, its tangent at the tip,
    // its curve's values table (null or empty for a guide read through its
    // own queries), and its attraction profile's value where the profile
    // has the same value everywhere.
    struct Start
    {
        Imath::V3f root;
        Imath::V3f tangent;
        Imath::V3f tip;
        ZK::CurveValues const* curve = nullptr;
        bool flatProfile = false;
        float profile = 0.0f;
    };
    std::vector<Start> starts;
    // What the guide weight query reads of the guides.
    zkQuorStrandSystem::GuideWeightTables weights;
};

class zkQuorGuide : public zkQuorSystemModifier<zkQuorGuide, zkQuorGuideTables>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorGuide();
    ~zkQuorGuide() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 170 us.
    static constexpr std::size_t kEngineGrain = 1;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    void modify(ZK::Modifiers::Strands const& gathered, zkQuorGuideTables const& tables, Range const& range);

protected:
    zkQuorGuideTables lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                   std::string& problem) override;
};
