#include "framework/zkQuorParameter.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "foundation/zkMurmurHash.h"
#include "framework/zkParameterText.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"

namespace
{

std::mutex s_defaultSamplersLock;
zkQuorParameter::DefaultSamplerMaker s_defaultSamplerMaker = nullptr;

// The default expression sampler of an expression text. Parameters of the
// same text share one, and a shared sampler never changes: a parameter given
// another text takes that text's sampler. Graphs hold thousands of
// parameters, most of them at a handful of texts, and every copy of a graph
// makes all of them again. The table holds the samplers weakly, so that
// those no parameter uses any more go, and is swept of them as it grows.
std::shared_ptr<ZK::QuorSampler> expressionSamplerFor(std::string const& text)
{
    static std::unordered_map<std::string, std::weak_ptr<ZK::QuorSampler>> samplers;
    static std::size_t sweepAt = 1024;
    std::lock_guard<std::mutex> const guard(s_defaultSamplersLock);
    if (!s_defaultSamplerMaker)
        return nullptr;
    std::weak_ptr<ZK::QuorSampler>& slot = samplers[text];
    if (std::shared_ptr<ZK::QuorSampler> existing = slot.lock())
        return existing;
    std::shared_ptr<ZK::QuorSampler> sampler = s_defaultSamplerMaker(text);
    slot = sampler;
    if (samplers.size() >= sweepAt)
    {
        for (auto it = samplers.begin(); it != samplers.end();)
            it = it->second.expired() ? samplers.erase(it) : std::next(it);
        sweepAt = std::max<std::size_t>(1024, 2 * samplers.size());
    }
    return sampler;
}

} // namespace

unsigned long zkQuorParameter::version() const
{
    // Every part only grows, so the sum changes whenever one of them does. A
    // default sampler never changes (a new text brings another one, and
    // counts as a change of the parameter).
    return m_changes.load(std::memory_order_relaxed) + (m_sampler ? m_sampler->version() : 0);
}

zkQuorParameter::zkQuorParameter(std::string const& name, std::string const& label,
                                 ZK::ParameterType type, ZK::UIType uiType)
    : m_name(name), m_label(label), m_type(type), m_uiType(uiType),
      m_attachable(ZK::parameterTypeIsAttachable(type))
{
    if (ZK::parameterTypeIsExpression(type))
        m_expression = "0";
}

zkQuorParameter::~zkQuorParameter() = default;

void zkQuorParameter::setBoolean(bool value)
{
    m_boolean = value;
    changed();
}

void zkQuorParameter::setString(std::string const& text)
{
    m_value = text;
    changed();
}

std::string zkQuorParameter::asString() const
{
    return ZK::ParameterText::expand(m_value);
}

void zkQuorParameter::setExpr(std::string const& text)
{
    if (!ZK::parameterTypeIsExpression(m_type))
        return;
    m_expression = text;
    m_defaultSampler.reset();
    m_defaultReady.store(false, std::memory_order_relaxed);
    dropBindings();
}

std::string zkQuorParameter::getExpr() const
{
    return ZK::ParameterText::expand(m_expression);
}

std::string zkQuorParameter::rawExpr() const
{
    return m_expression;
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
    return defaultSampler();
}

void zkQuorParameter::setDefaultSamplerMaker(DefaultSamplerMaker maker)
{
    std::lock_guard<std::mutex> const guard(s_defaultSamplersLock);
    s_defaultSamplerMaker = maker;
}

// Made on first request, from whichever thread comes first: most copies of a
// graph never read most of their parameters' samplers, and the texts they
// start from (drawn seeds, say) are often replaced at once.
std::shared_ptr<ZK::QuorSampler> const& zkQuorParameter::defaultSampler() const
{
    if (!m_defaultReady.load(std::memory_order_acquire) && ZK::parameterTypeIsExpression(m_type))
    {
        static std::mutex lock;
        std::lock_guard<std::mutex> const guard(lock);
        if (!m_defaultReady.load(std::memory_order_relaxed))
        {
            m_defaultSampler = expressionSamplerFor(m_expression);
            m_defaultReady.store(true, std::memory_order_release);
        }
    }
    return m_defaultSampler;
}

void zkQuorParameter::setSampler(std::shared_ptr<ZK::QuorSampler> const& sampler)
{
    m_sampler = sampler;
    dropBindings();
}

int zkQuorParameter::samplerOutput() const
{
    return m_sampler ? m_samplerOutput : 0;
}

void zkQuorParameter::setSamplerOutput(int output)
{
    m_samplerOutput = output;
    dropBindings();
}

void zkQuorParameter::dropBindings()
{
    m_bindings.clear();
    changed();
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
