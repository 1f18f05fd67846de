#include "framework/zkQuorParameter.h"

#include <atomic>

#include "foundation/zkMurmurHash.h"
#include "framework/zkParameterText.h"
#include "framework/zkQuorParameterQuery.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "samplers/zkQuorSampler.h"
#include "samplers/zkQuorSamplerBinding.h"

unsigned long zkQuorParameter::version() const
{
    // Every part only grows, so the sum changes whenever one of them does.
    std::shared_ptr<ZK::QuorSampler> const current = m_sampler ? m_sampler : m_defaultSampler;
    return m_changes.load(std::memory_order_relaxed) + (current ? current->version() : 0);
}

zkQuorParameter::zkQuorParameter(std::string const& name, std::string const& label,
                                 ZK::ParameterType type, ZK::UIType uiType)
    : m_name(name), m_label(label), m_type(type), m_uiType(uiType),
      m_attachable(ZK::parameterTypeIsAttachable(type))
{
    if (ZK::parameterTypeIsExpression(type))
    {
        m_defaultSampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
        m_defaultSampler->initialize();
    }
}

zkQuorParameter::~zkQuorParameter() = default;

void zkQuorParameter::setBoolean(bool value)
{
    m_boolean = value;
    m_changed();
}

void zkQuorParameter::setString(std::string const& text)
{
    m_value = text;
    m_changed();
}

std::string zkQuorParameter::asString() const
{
    return ZK::ParameterText::expand(m_value);
}

void zkQuorParameter::setExpr(std::string const& text)
{
    if (!m_defaultSampler)
        return;
    m_defaultSampler->expressionParameter()->setString(text);
    m_dropBindings();
}

std::string zkQuorParameter::getExpr() const
{
    return m_defaultSampler ? m_defaultSampler->expressionParameter()->asString() : std::string();
}

std::string zkQuorParameter::rawExpr() const
{
    return m_defaultSampler ? m_defaultSampler->expressionParameter()->rawString() : std::string();
}

void zkQuorParameter::setInt(int value)
{
    setExpr(std::to_string(value));
}

void zkQuorParameter::setFloat(float value)
{
    setExpr(ZK::ParameterText::number(value));
}

void zkQuorParameter::setVector(Imath::V3f const& value)
{
    setExpr(ZK::ParameterText::vector(value));
}

std::shared_ptr<ZK::QuorSampler> zkQuorParameter::sampler() const
{
    if (m_sampler)
        return m_sampler;
    return m_defaultSampler;
}

void zkQuorParameter::setSampler(std::shared_ptr<ZK::QuorSampler> const& sampler)
{
    m_sampler = sampler;
    m_dropBindings();
}

int zkQuorParameter::samplerOutput() const
{
    return m_sampler ? m_samplerOutput : 0;
}

void zkQuorParameter::setSamplerOutput(int const& output)
{
    m_samplerOutput = output;
    m_dropBindings();
}

void zkQuorParameter::m_dropBindings()
{
    m_bindings.clear();
    m_changed();
}

std::shared_ptr<ZK::QuorSamplerBinding> zkQuorParameter::getDefaultSamplerBinding()
{
    BindingSlot& slot = m_bindings.local();
    std::shared_ptr<ZK::QuorSampler> const current = sampler();
    if (!current)
    {
        slot.binding.reset();
        return slot.binding;
    }
    unsigned long const generation = version();
    if (!slot.binding || slot.generation != generation)
    {
        slot.binding = current->prepare(UnboundSamplerContext::forThisThread(), samplerOutput());
        slot.generation = generation;
    }
    return slot.binding;
}

int zkQuorParameter::asInt()
{
    std::shared_ptr<ZK::QuorSamplerBinding> const binding = getDefaultSamplerBinding();
    return binding ? binding->evaluate().asInt() : 0;
}

float zkQuorParameter::asFloat()
{
    std::shared_ptr<ZK::QuorSamplerBinding> const binding = getDefaultSamplerBinding();
    return binding ? binding->evaluate().asFloat() : 0.0f;
}

Imath::V3f zkQuorParameter::asVector()
{
    std::shared_ptr<ZK::QuorSamplerBinding> const binding = getDefaultSamplerBinding();
    return binding ? binding->evaluate().asVector() : Imath::V3f(0.0f);
}

void zkQuorParameter::hash(ZK::MurmurHash& hash) const
{
    if (std::shared_ptr<ZK::QuorSampler> const current = sampler())
        current->hash(hash);
    std::int32_t const boolean = m_boolean ? 1 : 0;
    hash.append(&boolean, sizeof(boolean), sizeof(boolean));
    hash.append(m_value.c_str(), m_value.size() + 1, 1);
}
