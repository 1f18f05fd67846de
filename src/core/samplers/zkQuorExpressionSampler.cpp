#include "samplers/zkQuorExpressionSampler.h"

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"

#include <algorithm>
#include <cctype>

namespace ZK
{

namespace
{

// The variable name of an expression that is one variable and nothing else
// ("$P", " $Nundef "); empty for any other text.
std::string soleVariable(std::string const& text)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t const end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos || text[begin] != '$' || end <= begin)
        return std::string();
    ++begin;
    if (!(std::isalpha(static_cast<unsigned char>(text[begin])) || text[begin] == '_'))
        return std::string();
    for (std::size_t i = begin; i <= end; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
            return std::string();
    return text.substr(begin, end + 1 - begin);
}

} // namespace

QuorExpressionSampler::QuorExpressionSampler(int numFloatInputs, int numVectorInputs)
    : m_numFloatInputs(numFloatInputs > 0 ? numFloatInputs : 0),
      m_numVectorInputs(numVectorInputs > 0 ? numVectorInputs : 0)
{
    m_expression = createParameterString("expression", "0", "Expression", kUIDefault);
    if (m_numFloatInputs > 0 || m_numVectorInputs > 0)
        setTab("Inputs");
    for (int i = 0; i < m_numFloatInputs; ++i)
    {
        std::string const index = std::to_string(i);
        auto parameter = createParameterFloat("float" + index, 0.0f, "Float Input " + index, kUIDefault);
        parameter->expressionHint = true;
        m_floatInputs.push_back(parameter);
    }
    for (int i = 0; i < m_numVectorInputs; ++i)
    {
        std::string const index = std::to_string(i);
        m_vectorInputs.push_back(createParameterVector("vector" + index, Imath::V3f(0.0f),
                                                       "Vector Input " + index, kUIDefault));
    }
    createOutput("result", "Result", AttributeTypes::Vector);
}

QuorExpressionSampler::~QuorExpressionSampler() = default;

std::shared_ptr<QuorSamplerBinding> QuorExpressionSampler::prepare(
    std::shared_ptr<QuorSamplerContext> const& context, int output)
{
    return std::make_shared<QuorExpressionSamplerBinding>(
        std::static_pointer_cast<QuorExpressionSampler>(shared_from_this()), context, output);
}

QuorExpressionSamplerBinding::QuorExpressionSamplerBinding(
    std::shared_ptr<QuorExpressionSampler> const& sampler,
    std::shared_ptr<QuorSamplerContext> const& context, int output)
    : QuorSamplerBinding(sampler, context, output)
{
    std::string text = sampler ? sampler->expressionParameter()->asString() : std::string();
    if (text.empty())
        text = "0";
    std::shared_ptr<zkQuorParameterContext> const parameterContext =
        context ? context->parameterContext() : std::shared_ptr<zkQuorParameterContext>();
    m_expression = std::make_unique<zkQuorParameterExpr>(text, parameterContext, &tempVars());
    if (!sampler)
        return;
    for (int i = 0; i < sampler->numFloatInputs(); ++i)
    {
        std::string const index = std::to_string(i);
        m_floatBindings.push_back(getParameterBinding("float" + index));
        m_floatVars.push_back(createTempVar("f" + index));
    }
    for (int i = 0; i < sampler->numVectorInputs(); ++i)
    {
        std::string const index = std::to_string(i);
        m_vectorBindings.push_back(getParameterBinding("vector" + index));
        m_vectorVars.push_back(createTempVar("v" + index));
    }
}

QuorExpressionSamplerBinding::~QuorExpressionSamplerBinding() = default;

void QuorExpressionSamplerBinding::m_prepare()
{
    m_prepared = true;
    // A valid expression of constant lifetime reads no variable at all, so its
    // value is the same for every element and every input value. rand() is
    // typed constant but draws a new number per call, so it keeps running.
    if (m_expression->isValid() && m_expression->returnType().isLifetimeConstant() &&
        !m_expression->usesFunc("rand"))
    {
        m_constant = true;
        m_constantValue = QuorSample(m_expression->asVector());
        return;
    }
    // A lone variable: its value is the expression's, read straight from the
    // element arrays the variable follows.
    if (m_expression->isValid())
    {
        std::string const name = soleVariable(m_expression->getExpr());
        if (!name.empty())
        {
            m_variable = m_expression->resolveVar(name);
            m_variableWidth = m_expression->returnType().dim();
            m_attributeVariable = dynamic_cast<zkQuorAttrVar const*>(m_variable);
        }
    }
}

bool QuorExpressionSamplerBinding::constantValue(QuorSample& value)
{
    if (output() != 0)
        return false;
    if (!m_prepared)
        m_prepare();
    if (m_constant)
        value = m_constantValue;
    return m_constant;
}

bool QuorExpressionSamplerBinding::evaluateRange(int const* index, int first, int count, Imath::V3f* out)
{
    if (output() != 0 || count < 0)
        return false;
    if (!m_prepared)
        m_prepare();
    if (m_constant)
    {
        std::fill(out, out + count, m_constantValue.asVector());
        return true;
    }
    if (!m_attributeVariable || !index || m_attributeVariable->followedIndex() != index ||
        !m_attributeVariable->valuesAt(first, count, out))
        return false;
    if (m_variableWidth < 3)
        for (int i = 0; i < count; ++i)
            out[i] = Imath::V3f(out[i].x);
    return true;
}

bool QuorExpressionSamplerBinding::independentOfElement()
{
    if (output() != 0)
        return false;
    if (!m_prepared)
        m_prepare();
    return m_constant || (m_attributeVariable && !m_attributeVariable->followedIndex() && m_floatBindings.empty() &&
                          m_vectorBindings.empty());
}

QuorSample QuorExpressionSamplerBinding::evaluate()
{
    if (output() != 0)
        return QuorSample();
    if (!m_prepared)
        m_prepare();
    if (m_constant)
        return m_constantValue;
    for (std::size_t i = 0; i < m_floatBindings.size(); ++i)
        if (m_floatBindings[i])
            m_floatVars[i]->setFloat(m_floatBindings[i]->evaluate().asFloat());
    for (std::size_t i = 0; i < m_vectorBindings.size(); ++i)
        if (m_vectorBindings[i])
            m_vectorVars[i]->setVector(m_vectorBindings[i]->evaluate().asVector());
    if (m_variable)
    {
        double value[3];
        m_variable->eval(value);
        if (m_variableWidth < 3)
            return QuorSample(Imath::V3f(static_cast<float>(value[0])));
        return QuorSample(Imath::V3f(static_cast<float>(value[0]), static_cast<float>(value[1]),
                                     static_cast<float>(value[2])));
    }
    return QuorSample(m_expression->asVector());
}

bool QuorExpressionSamplerBinding::validateSelf()
{
    if (m_expression->isValid())
        return true;
    std::shared_ptr<QuorSamplerContext> const ctx = context();
    if (ctx)
    {
        std::string const name = sampler() ? sampler()->name() : std::string();
        for (auto const& text : m_expression->errorTexts())
            ctx->error("( " + name + " ) Expression error: " + text);
    }
    return false;
}

} // namespace ZK
