#include "nodes/zkQuorShader.h"

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkAttributeValues.h"
#include "nodes/zkQuorModifierSupport.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorData.h"

using Imath::V3f;

namespace
{

struct ShaderParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<bool> doColor = addBoolean("doColor", "Color", true);
    ZK::DeclaredParameter<V3f> diffuseColor = addColor("diffuseColor", "Diffuse Color", V3f(1.0f, 1.0f, 1.0f));
    ZK::DeclaredParameter<bool> doHsv = addBoolean("doHsv", "Adjust HSV", false);
    ZK::DeclaredParameter<V3f> hsvAdjust = addColor("hsvAdjust", "HSV Adjustment", V3f(0.0f, 0.0f, 0.0f));
    ZK::DeclaredParameter<bool> doShift = addBoolean("doShift", "Color Shift", false);
    ZK::DeclaredParameter<float> maxHueShift = addFloat("maxHueShift", "Max Hue Shift", 0.05f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> maxSatShift = addFloat("maxSatShift", "Max Saturation Shift", 0.05f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> maxValShift = addFloat("maxValShift", "Max Value Shift", 0.05f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<bool> doOcclusion = addBoolean("doOcclusion", "Occlusion", false);
    ZK::DeclaredParameter<V3f> occlusionColor = addColor("occlusionColor", "Occlusion Color", V3f(0.7f, 0.7f, 0.7f));
    ZK::DeclaredParameter<bool> doOpacity = addBoolean("doOpacity", "Opacity", false);
    ZK::DeclaredParameter<V3f> baseOpacity = addColor("baseOpacity", "Base Opacity", V3f(0.78f, 0.78f, 0.78f));
    ZK::DeclaredParameter<V3f> tipOpacity = addColor("tipOpacity", "Tip Opacity", V3f(0.6f, 0.6f, 0.6f));
    ZK::DeclaredParameter<bool> doSpecular = addBoolean("doSpecular", "Specular", false);
    ZK::DeclaredParameter<float> Ks = addFloat("Ks", "Ks", 1.0f);
    ZK::DeclaredParameter<V3f> specularColor = addColor("specularColor", "Specular Color", V3f(1.0f, 1.0f, 1.0f));
};

// One attribute a switch writes: its name (that of its parameter), the name
// hosts emit, whether it is a colour (Vec3f) and whether it holds one value
// per vertex rather than per strand.
struct Output
{
    char const* name;
    char const* hostName;
    bool colour;
    bool perVertex;
};

// The attributes of each switch, in the order of the switches.
std::vector<Output> const& outputsOf(int group)
{
    static std::vector<Output> const outputs[] = {
        {{"diffuseColor", "diffuse_color", true, true}},
        {{"hsvAdjust", "hsv_adjust", true, false}},
        {{"maxHueShift", "max_hue_shift", false, false},
         {"maxSatShift", "max_sat_shift", false, false},
         {"maxValShift", "max_val_shift", false, false}},
        {{"occlusionColor", "occlusion_color", true, false}},
        {{"baseOpacity", "base_opacity", true, false}, {"tipOpacity", "tip_opacity", true, false}},
        {{"Ks", "Ks", false, false}, {"specularColor", "specular_color", true, false}},
    };
    return outputs[group];
}

// The attribute of that name and element type, made when it is missing or of
// another type, with its values at its current time resized to count (new
// values zero, existing ones kept).
template <typename T>
std::vector<T>* prepared(ZK::GeoObject& object, Output const& output, std::size_t count)
{
    auto attribute = object.getAttributeAs<T>(output.name);
    if (!attribute)
        attribute = object.addAttribute<T>(output.name,
                                           output.perVertex ? ZK::AttributeTypes::Vertex : ZK::AttributeTypes::Uniform,
                                           0, ZK::AttributeTypes::Static);
    std::vector<T>& values = ZK::writableValues(*attribute);
    values.resize(count, T(0));
    return &values;
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorShader::factory = ZK::QuorTypeFactory::create<zkQuorShader>();

ZK::NodeDeclaration const& zkQuorShader::declaration()
{
    static ZK::NodeDeclaration const declaration{"shader", "Shader", 1, 1, false, {}, ZK::Accepts::Fibres,
                                                ZK::declared<ShaderParameters>()};
    return declaration;
}

void zkQuorShader::initialize()
{
    zkQuorDeclaredNode<zkQuorShader>::initialize();
    auto const& p = ZK::declared<ShaderParameters>();
    ZK::DeclaredParameter<bool> const switches[kSwitchCount] = {p.doColor,     p.doHsv,     p.doShift,
                                                                p.doOcclusion, p.doOpacity, p.doSpecular};
    for (int i = 0; i < kSwitchCount; ++i)
        m_switches[i] = parameter(switches[i]);
}

void zkQuorShader::m_clear()
{
    m_layout = ZK::StrandLayout();
    for (bool& on : m_on)
        on = false;
    m_diffuseColor = m_hsvAdjust = m_occlusionColor = m_baseOpacity = m_tipOpacity = m_specularColor = nullptr;
    m_maxHueShift = m_maxSatShift = m_maxValShift = m_Ks = nullptr;
}

bool zkQuorShader::preObject()
{
    m_clear();
    std::shared_ptr<ZK::GeoObject> const object = getDataBlock()->object();
    std::vector<V3f> const* P = ZK::readableValues<V3f>(*object, ZK::GeoObject::kPositions, 0);
    if (!P)
        return false;
    ZK::GeometryType const type = object->getGeometryType();
    for (int group = 0; group < kSwitchCount; ++group)
    {
        m_on[group] = m_switches[group] && m_switches[group]->asBoolean();
        if (!m_on[group] || !output())
            continue;
        for (Output const& out : outputsOf(group))
            output()->mapAttribute(type, out.name, out.hostName);
    }
    m_layout = ZK::StrandLayout(*object, ZK::StrandLayout::Access::Read);
    std::size_t const strands = m_layout.strandCount();
    std::vector<V3f>** const colours[] = {&m_diffuseColor, &m_hsvAdjust, &m_occlusionColor,
                                          &m_baseOpacity,  &m_tipOpacity, &m_specularColor};
    std::vector<float>** const floats[] = {&m_maxHueShift, &m_maxSatShift, &m_maxValShift, &m_Ks};
    std::size_t colour = 0, number = 0;
    for (int group = 0; group < kSwitchCount; ++group)
        for (Output const& out : outputsOf(group))
        {
            std::size_t const count = out.perVertex ? P->size() : strands;
            if (out.colour)
                *colours[colour++] = m_on[group] ? prepared<V3f>(*object, out, count) : nullptr;
            else
                *floats[number++] = m_on[group] ? prepared<float>(*object, out, count) : nullptr;
        }
    return true;
}

void zkQuorShader::postObject()
{
    m_clear();
}

void zkQuorShader::engine(Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<ShaderParameters>();
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        ZK::StrandSlice strand;
        if (!m_layout.strand(i, strand) || !inGroup(m_layout.elementId(i)))
            continue;
        block.updateParametersUniformIndex(static_cast<int>(i));
        if (m_diffuseColor)
            for (std::size_t v = strand.root; v != strand.end(); ++v)
            {
                block.updateParametersVertexIndex(static_cast<int>(v));
                (*m_diffuseColor)[v] = q(p.diffuseColor);
            }
        block.updateParametersVertexIndex(static_cast<int>(strand.root));
        if (m_hsvAdjust)
            (*m_hsvAdjust)[i] = q(p.hsvAdjust);
        if (m_maxHueShift)
        {
            (*m_maxHueShift)[i] = q(p.maxHueShift);
            (*m_maxSatShift)[i] = q(p.maxSatShift);
            (*m_maxValShift)[i] = q(p.maxValShift);
        }
        if (m_occlusionColor)
            (*m_occlusionColor)[i] = q(p.occlusionColor);
        if (m_baseOpacity)
        {
            (*m_baseOpacity)[i] = q(p.baseOpacity);
            (*m_tipOpacity)[i] = q(p.tipOpacity);
        }
        if (m_Ks)
        {
            (*m_Ks)[i] = q(p.Ks);
            (*m_specularColor)[i] = q(p.specularColor);
        }
    }
}
