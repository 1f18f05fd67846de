/*
 * Evaluates shading parameters over strands and stores the results in attributes of the fibres
 * object, mapped to the names hosts emit. preObject comes first: it reads the switches, makes and
 * sizes the attributes of the groups that are on, and keeps the strand layout with pointers to
 * their value arrays. engine then fills one range of strands through those pointers, a null
 * pointer meaning that the group is off. Since the arrays have their size by then, the ranges
 * write by index and never resize them. postObject drops the layout and the pointers.
 */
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

// With the defaults just the diffuse colour is written, as doColor is the one switch that starts
// on.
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
    // Indexed by the Switch value, so the rows must keep the order of that enum. preObject also
    // walks them in sequence to fill its pointer lists, so an entry added or moved here needs the
    // same change there.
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
    // An attribute that already exists may have another size: three values resized to five keep
    // the first three and gain two zeros, while a resize to two drops the last.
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
    // Entry i must be the parameter of Switch value i, because preObject pairs m_switches[i] with
    // outputsOf(i).
    ZK::DeclaredParameter<bool> const switches[kSwitchCount] = {p.doColor,     p.doHsv,     p.doShift,
                                                                p.doOcclusion, p.doOpacity, p.doSpecular};
    for (int i = 0; i < kSwitchCount; ++i)
        m_switches[i] = parameter(switches[i]);
}

// Returns false, with the layout and outputs left empty, when the object has no positions to read.
// The members are set at the very end, once every array is prepared.
bool zkQuorShader::preObject()
{
    m_layout = ZK::StrandLayout();
    m_outputs = Outputs();
    std::shared_ptr<ZK::GeoObject> const object = getDataBlock()->object();
    std::vector<V3f> const* P = ZK::readableValues<V3f>(*object, ZK::GeoObject::kPositions, 0);
    if (!P)
        return false;
    ZK::GeometryType const type = object->getGeometryType();
    bool on[kSwitchCount] = {};
    for (int group = 0; group < kSwitchCount; ++group)
    {
        // A null switch counts as off. Without an output a group that is on stays on: its values
        // are still written, and just the name mapping is skipped.
        on[group] = m_switches[group] && m_switches[group]->asBoolean();
        if (!on[group] || !output())
            continue;
        for (Output const& out : outputsOf(group))
            output()->mapAttribute(type, out.name, out.hostName);
    }
    ZK::StrandLayout layout(*object, ZK::StrandLayout::Access::Read);
    std::size_t const strands = layout.strandCount();
    Outputs outputs;
    // These two lists pair with the entries of outputsOf by position, colours and floats counted
    // apart. Ks, for example, is the fourth float entry, after the three shifts, so its array
    // lands in floats[3].
    std::vector<V3f>** const colours[] = {&outputs.diffuseColor, &outputs.hsvAdjust,  &outputs.occlusionColor,
                                          &outputs.baseOpacity,  &outputs.tipOpacity, &outputs.specularColor};
    std::vector<float>** const floats[] = {&outputs.maxHueShift, &outputs.maxSatShift, &outputs.maxValShift,
                                           &outputs.Ks};
    std::size_t colour = 0, number = 0;
    for (int group = 0; group < kSwitchCount; ++group)
        for (Output const& out : outputsOf(group))
        {
            std::size_t const count = out.perVertex ? P->size() : strands;
            // An entry of a group that is off still advances its counter and stores null; skipping
            // it would shift the later entries into the wrong pointers.
            if (out.colour)
                *colours[colour++] = on[group] ? prepared<V3f>(*object, out, count) : nullptr;
            else
                *floats[number++] = on[group] ? prepared<float>(*object, out, count) : nullptr;
        }
    m_layout = std::move(layout);
    m_outputs = outputs;
    return true;
}

void zkQuorShader::postObject()
{
    // The pointers lead into the processed object's attributes, so they are not kept beyond it.
    m_layout = ZK::StrandLayout();
    m_outputs = Outputs();
}

namespace
{

// The values of p at the elements `at`, written to out at the indices given.
template <typename T>
void store(ZK::ParameterReader const& q, ZK::DeclaredParameter<T> p, ZK::ElementIndices const& at,
           int const* indices, ZK::ParameterValues<T>& values, std::vector<T>& out)
{
    // The k-th value belongs to the k-th selected strand, not to strand k: if strands 8 and 10 are
    // selected, values[1] goes to out[10]. The caller's buffer is reused from one output to the
    // next.
    q(p, at, values);
    for (int k = 0; k < at.count(); ++k)
        out[static_cast<std::size_t>(indices[k])] = values[static_cast<std::size_t>(k)];
}

} // namespace

void zkQuorShader::engine(Range const& range)
{
    shade(m_layout, range, m_outputs);
}

void zkQuorShader::shade(ZK::StrandLayout const& layout, Range const& range, Outputs const& outputs)
{
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<ShaderParameters>();
    std::vector<int> elements, roots;
    std::vector<ZK::StrandSlice> slices;
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        ZK::StrandSlice strand;
        // Strands without a slice or outside the node's group are left out, so their elements keep
        // what the attribute held before, or zero where it is new. The three lists stay parallel:
        // entry k of each describes the same strand.
        if (!layout.strand(i, strand) || !inGroup(layout.elementId(i)))
            continue;
        elements.push_back(static_cast<int>(i));
        roots.push_back(static_cast<int>(strand.root));
        slices.push_back(strand);
    }
    ZK::ParameterValues<V3f> colours;
    ZK::ParameterValues<float> numbers;
    if (outputs.diffuseColor)
        for (std::size_t k = 0; k != elements.size(); ++k)
        {
            q(p.diffuseColor, ZK::ElementIndices::vertices(elements[k], roots[k], static_cast<int>(slices[k].count)),
              colours);
            // The values count from the strand's root, the attribute from the object's first
            // vertex: with root 40 and 5 vertices, colours[0] to colours[4] go to elements 40 to
            // 44.
            for (std::size_t v = slices[k].root; v != slices[k].end(); ++v)
                (*outputs.diffuseColor)[v] = colours[v - slices[k].root];
        }
    // One value per strand, at its root; each output is written before the
    // next is evaluated, as the attributes are read by the expressions that follow.
    ZK::ElementIndices const at = ZK::ElementIndices::strands(elements.data(), roots.data(),
                                                              static_cast<int>(elements.size()));
    if (outputs.hsvAdjust)
        store(q, p.hsvAdjust, at, elements.data(), colours, *outputs.hsvAdjust);
    // The pointers of one group are set or null together, so testing the first covers the rest.
    if (outputs.maxHueShift)
    {
        store(q, p.maxHueShift, at, elements.data(), numbers, *outputs.maxHueShift);
        store(q, p.maxSatShift, at, elements.data(), numbers, *outputs.maxSatShift);
        store(q, p.maxValShift, at, elements.data(), numbers, *outputs.maxValShift);
    }
    if (outputs.occlusionColor)
        store(q, p.occlusionColor, at, elements.data(), colours, *outputs.occlusionColor);
    if (outputs.baseOpacity)
    {
        store(q, p.baseOpacity, at, elements.data(), colours, *outputs.baseOpacity);
        store(q, p.tipOpacity, at, elements.data(), colours, *outputs.tipOpacity);
    }
    if (outputs.Ks)
    {
        store(q, p.Ks, at, elements.data(), numbers, *outputs.Ks);
        store(q, p.specularColor, at, elements.data(), colours, *outputs.specularColor);
    }
}
