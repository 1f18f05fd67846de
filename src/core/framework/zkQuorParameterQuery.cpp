#include "framework/zkQuorParameterQuery.h"

#include <algorithm>

#include <tbb/enumerable_thread_specific.h>

#include "foundation/zkLog.h"
#include "framework/zkQuorParameter.h"
#include "samplers/zkQuorSampler.h"
#include "samplers/zkQuorSamplerBinding.h"

void UnboundSamplerContext::error(std::string const& text)
{
    ZK_LOG_ERROR(text);
}

std::shared_ptr<UnboundSamplerContext> const& UnboundSamplerContext::forThisThread()
{
    static tbb::enumerable_thread_specific<std::shared_ptr<UnboundSamplerContext>> contexts(
        [] { return std::make_shared<UnboundSamplerContext>(); });
    return contexts.local();
}

zkQuorParameterQuery::zkQuorParameterQuery(zkQuorParameter* parameter,
                                           std::shared_ptr<ZK::QuorSamplerContext> const& context)
    : m_context(context)
{
    if (!parameter || !context)
    {
        m_valid = false;
        return;
    }
    switch (parameter->type())
    {
    case ZK::kParameterBoolean: m_boolean = parameter->asBoolean(); return;
    case ZK::kParameterString: m_text = parameter->asString(); return;
    default: break;
    }
    m_sampler = parameter->sampler();
    m_samplerOutput = parameter->samplerOutput();
    if (m_sampler)
        m_binding = m_sampler->prepare(context, m_samplerOutput);
}

int zkQuorParameterQuery::asInt() const
{
    return m_valid && m_binding ? m_binding->evaluate().asInt() : 0;
}

bool zkQuorParameterQuery::isConstant() const
{
    ZK::QuorSample value;
    return !m_valid || !m_binding || m_binding->constantValue(value);
}

bool zkQuorParameterQuery::vectorRange(int const* index, int first, int count, Imath::V3f* out) const
{
    if (count < 0)
        return false;
    if (!m_valid || !m_binding)
    {
        std::fill(out, out + count, Imath::V3f(0.0f));
        return true;
    }
    return m_binding->evaluateRange(index, first, count, out);
}

float zkQuorParameterQuery::asFloat() const
{
    return m_valid && m_binding ? m_binding->evaluate().asFloat() : 0.0f;
}

Imath::V3f zkQuorParameterQuery::asVector() const
{
    return m_valid && m_binding ? m_binding->evaluate().asVector() : Imath::V3f(0.0f);
}
