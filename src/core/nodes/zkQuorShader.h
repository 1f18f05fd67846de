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

    void m_clear();

    // The six switches, in declaration order.
    std::shared_ptr<zkQuorParameter> m_switches[kSwitchCount];

    // Per-object tables, built in preObject: the strands, the switches as
    // they stand for this object and the arrays the engine writes.
    ZK::StrandLayout m_layout;
    bool m_on[kSwitchCount] = {};
    std::vector<Imath::V3f>* m_diffuseColor = nullptr;
    std::vector<Imath::V3f>* m_hsvAdjust = nullptr;
    std::vector<float>* m_maxHueShift = nullptr;
    std::vector<float>* m_maxSatShift = nullptr;
    std::vector<float>* m_maxValShift = nullptr;
    std::vector<Imath::V3f>* m_occlusionColor = nullptr;
    std::vector<Imath::V3f>* m_baseOpacity = nullptr;
    std::vector<Imath::V3f>* m_tipOpacity = nullptr;
    std::vector<float>* m_Ks = nullptr;
    std::vector<Imath::V3f>* m_specularColor = nullptr;
};
