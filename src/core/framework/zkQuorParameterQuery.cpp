/*
 * Binds one parameter to a sampler context and answers typed reads of it. The constructor either
 * copies a Boolean or String value or has the parameter's sampler prepare a binding; numeric reads
 * then evaluate that binding, for one element or a whole run, and give zero without one. What they
 * read goes through check or checkAll, which hold it to the parameter's value rule. The const
 * reads share two mutable members: m_checkReads, settled at the first check, and m_refused, which
 * limits a query to one reported refusal.
 */
#include "framework/zkQuorParameterQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <immintrin.h>

#include <tbb/enumerable_thread_specific.h>

#include "foundation/zkLog.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"

void UnboundSamplerContext::error(std::string const& text)
{
    ZK_LOG_ERROR(text);
}

std::shared_ptr<UnboundSamplerContext> const& UnboundSamplerContext::forThisThread()
{
    // One slot per thread, filled by the lambda when that thread first calls local(). The
    // container does not move a slot once made, so the returned reference stays good while other
    // threads add theirs.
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
    // These two cases return before a binding or m_parameter is set, so a numeric read of such a
    // query gives 0 although valid() is true.
    case ZK::kParameterBoolean: m_boolean = parameter->asBoolean(); return;
    case ZK::kParameterString: m_text = parameter->asString(); return;
    default: break;
    }
    m_sampler = parameter->sampler();
    m_samplerOutput = parameter->samplerOutput();
    if (m_sampler)
        m_binding = m_sampler->prepare(context, m_samplerOutput);
    ZK::ParameterType const type = parameter->type();
    // An Int or Float sample repeats its number in all three components, so the rule needs to see
    // only x.
    m_scalar = type == ZK::kParameterInt || type == ZK::kParameterFloat;
    m_parameter = parameter;
}

void zkQuorParameterQuery::check(Imath::V3f const& value) const
{
    if (m_checkReads == Check::Unknown)
    {
        // Asked at the first read, once the variables the binding reads
        // exist: preparing it earlier would bind them too soon.
        ZK::QuorSample constant;
        m_checkReads = m_binding->constantValue(constant) ? Check::No : Check::Yes;
        if (m_checkReads == Check::No)
            return;
    }
    ZK::ValueRule const& rule = m_parameter->valueRule;
    if (!(m_scalar ? rule.keeps(value.x) : rule.keeps(value)))
        refuse(value);
}

void zkQuorParameterQuery::refuse(Imath::V3f const& value) const
{
    // One bad parameter would otherwise be reported again for each element of a loop.
    if (m_refused)
        return;
    m_refused = true;
    ZK::ValueRule const& rule = m_parameter->valueRule;
    std::string const& name = m_parameter->name();
    m_context->refuse(m_scalar ? ZK::valueRefusal(name, value.x, rule) : ZK::valueRefusal(name, value, rule));
}

int zkQuorParameterQuery::asInt() const
{
    if (!m_valid || !m_binding)
        return 0;
    // Evaluation comes before the check, so the binding has already run once when check asks it
    // for a constant value.
    ZK::QuorSample const value = m_binding->evaluate();
    // The rule sees the value before truncation: 0.9 is checked as 0.9 although the caller
    // receives 0.
    if (m_checkReads != Check::No)
        check(value.asVector());
    return value.asInt();
}

bool zkQuorParameterQuery::isConstant() const
{
    ZK::QuorSample value;
    return !m_valid || !m_binding || m_binding->constantValue(value);
}

namespace
{

// Whether the rule keeps every read of `values` (the first component of each,
// or all three), without a branch a value: the rule as one closed interval.
// False where some value may be refused.
bool allKept(ZK::ValueRule const& rule, Imath::V3f const* values, int count, bool scalar)
{
    // Starting from the largest finite floats puts an infinity outside the interval, which leaves
    // the decision to rule.keeps in checkAll.
    float low = -3.4028235e38f;
    float high = 3.4028235e38f;
    if (rule.hasMinimum)
    {
        // std::max would keep low when compared with a NaN and so drop the limit silently;
        // answering false sends the values to the one by one test.
        if (std::isnan(rule.minimum))
            return false;
        // An excluded minimum moves up to the next float: with minimum 0 excluded, low is the
        // smallest float above 0, and v >= low then means v > 0.
        low = std::max(low, rule.minimumIncluded ? rule.minimum : std::nextafter(rule.minimum, std::numeric_limits<float>::infinity()));
    }
    if (rule.hasMaximum)
    {
        if (std::isnan(rule.maximum))
            return false;
        high = std::min(high, rule.maximum);
    }
    float const* const v = &values[0].x;
    std::size_t const n = std::size_t(count) * 3;
    bool kept = true;
    std::size_t i = 0;
    if (scalar)
    {
        for (; i < n; i += 3)
            kept &= (v[i] >= low) & (v[i] <= high);
        return kept;
    }
    // Four values an instruction; a NaN fails both comparisons.
    __m128 const lows = _mm_set1_ps(low);
    __m128 const highs = _mm_set1_ps(high);
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // A group of four straddles vectors, which is harmless because all components share the same
    // bounds. Five vectors are 15 floats: three rounds take 12 and the loop below takes the last
    // 3.
    for (; i + 4 <= n; i += 4)
    {
        __m128 const four = _mm_loadu_ps(v + i);
        inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(four, lows), _mm_cmple_ps(four, highs)));
    }
    kept = _mm_movemask_ps(inside) == 0xf;
    for (; i < n; ++i)
        kept &= (v[i] >= low) & (v[i] <= high);
    return kept;
}

} // namespace

bool zkQuorParameterQuery::vectorRange(int const* index, int first, int count, Imath::V3f* out) const
{
    if (count < 0)
        return false;
    if (!m_valid || !m_binding)
    {
        std::fill(out, out + count, Imath::V3f(0.0f));
        return true;
    }
    // Returning before checkAll leaves the query's flags as they were, so the caller's element by
    // element reads do the checking.
    if (!m_binding->evaluateRange(index, first, count, out))
        return false;
    checkAll(out, count);
    return true;
}

bool zkQuorParameterQuery::elementValues(int const* uniformCell, ZK::IndexSequence const& uniform,
                                         int const* vertexCell, ZK::IndexSequence const& vertex, int count,
                                         Imath::V3f* out) const
{
    if (count < 0)
        return false;
    if (!m_valid || !m_binding)
    {
        std::fill(out, out + count, Imath::V3f(0.0f));
        return true;
    }
    // The two arrays are matched by position: sequences[0] drives cells[0], the uniform index, and
    // sequences[1] the vertex index.
    int const* const cells[2] = {uniformCell, vertexCell};
    ZK::IndexSequence const sequences[2] = {uniform, vertex};
    if (!m_binding->evaluateElements(cells, sequences, 2, count, out))
        return false;
    checkAll(out, count);
    return true;
}

void zkQuorParameterQuery::checkAll(Imath::V3f const* out, int count) const
{
    if (count == 0 || m_refused)
        return;
    // The first read settles whether reads are checked; the rest are held to
    // the rule here, in one pass, up to the first refused value.
    check(out[0]);
    if (m_checkReads == Check::No || m_refused)
        return;
    ZK::ValueRule const& rule = m_parameter->valueRule;
    // A false answer here means only that some value may break the rule; the loop below decides
    // with rule.keeps and stops at the lowest offending index, the one single reads would have met
    // first.
    if (allKept(rule, out + 1, count - 1, m_scalar))
        return;
    for (int i = 1; i < count; ++i)
        if (!(m_scalar ? rule.keeps(out[i].x) : rule.keeps(out[i])))
        {
            refuse(out[i]);
            break;
        }
}

float zkQuorParameterQuery::asFloat() const
{
    if (!m_valid || !m_binding)
        return 0.0f;
    ZK::QuorSample const value = m_binding->evaluate();
    if (m_checkReads != Check::No)
        check(value.asVector());
    return value.asFloat();
}

Imath::V3f zkQuorParameterQuery::asVector() const
{
    if (!m_valid || !m_binding)
        return Imath::V3f(0.0f);
    ZK::QuorSample const value = m_binding->evaluate();
    if (m_checkReads != Check::No)
        check(value.asVector());
    return value.asVector();
}
