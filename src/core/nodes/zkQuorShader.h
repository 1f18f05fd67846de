#pragma once

#include <memory>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkStrandLayout.h"

// Stores shading values on fibres for the renderers: a per-vertex diffuse
// colour and, per strand, an HSV adjustment, hue, saturation and value
// shifts, an occlusion colour, base and tip opacities and a specular weight
// and colour. Six switches choose the groups written; each written attribute
// is mapped to the name hosts and renderers emit. The values are the
// parameters evaluated per strand (per vertex for the diffuse colour), so
// any of them may be driven by expressions or samplers.
class zkQuorShader : public zkQuorDeclaredNode<zkQuorShader>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    // Engine tasks of about 100 us: a strand of 100 vertices takes about 9 us.
    static constexpr std::size_t kEngineGrain = 8;
    std::size_t engineGrain() const override { return kEngineGrain; }

    void initialize() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    enum Switch
    {
        kColor,
        kHsv,
        kShift,
        kOcclusion,
        kOpacity,
        kSpecular,
        kSwitchCount
    };

    // The values the engine writes, one array per output of the groups
    // switched on (null for the others).
    struct Outputs
    {
        std::vector<Imath::V3f>* diffuseColor = nullptr;
        std::vector<Imath::V3f>* hsvAdjust = nullptr;
        std::vector<float>* maxHueShift = nullptr;
        std::vector<float>* maxSatShift = nullptr;
        std::vector<float>* maxValShift = nullptr;
        std::vector<Imath::V3f>* occlusionColor = nullptr;
        std::vector<Imath::V3f>* baseOpacity = nullptr;
        std::vector<Imath::V3f>* tipOpacity = nullptr;
        std::vector<float>* Ks = nullptr;
        std::vector<Imath::V3f>* specularColor = nullptr;
    };

    void shade(ZK::StrandLayout const& layout, Range const& range, Outputs const& outputs);

    // The six switches, in declaration order.
    std::shared_ptr<zkQuorParameter> m_switches[kSwitchCount];

    // The current fibres' layout and the arrays the engine writes, set by
    // preObject only.
    ZK::StrandLayout m_layout;
    Outputs m_outputs;
};
