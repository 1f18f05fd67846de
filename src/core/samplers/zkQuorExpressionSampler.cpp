#include "samplers/zkQuorExpressionSampler.h"

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorTypeRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "samplers/zkQuorNoiseBatch.h"

namespace ZK
{

namespace
{

// What the texts met so far are: constant, with their values, or not. An
// expression of constant lifetime reads no variable (every variable is
// varying to the library) and calls no custom function, so whether it is
// constant, and its value, depend on its text alone. The library parses
// under one lock for the whole process, and every thread binds every
// parameter of every node afresh in each evaluation: a thousand parses of
// "0.5", "3" and "[0, 0, 0]" an evaluation, one at a time at the start of
// each node on every thread. A constant text is parsed once: the first
// thread to meet a text claims it, and the others that meet it meanwhile
// wait for its answer instead of parsing it too. The table keeps short texts
// only, and stops growing at its bound.
class ConstantTexts
{
public:
    class Claim;

private:
    enum class State
    {
        Pending,
        Constant,
        Other
    };
    struct Entry
    {
        State state = State::Pending;
        Imath::V3f value{0.0f};
    };
    static constexpr std::size_t kLongestText = 256;
    static constexpr std::size_t kMostTexts = 4096;

    std::shared_mutex m_mutex;
    std::condition_variable_any m_settled;
    std::unordered_map<std::string, Entry> m_entries;
};

// One binding's look at a text: known constant, known not to be, or claimed
// for this binding to find out (and settle). A claim not settled, because
// the text is not constant or its parse threw, settles as not constant.
class ConstantTexts::Claim
{
public:
    Claim(ConstantTexts& texts, std::string const& text) : m_texts(texts), m_text(text)
    {
        if (text.size() > kLongestText)
            return;
        {
            // Most texts are known: many threads look them up at once.
            std::shared_lock<std::shared_mutex> const lock(texts.m_mutex);
            auto const found = texts.m_entries.find(text);
            if (found != texts.m_entries.end() && found->second.state != State::Pending)
            {
                m_known = found->second;
                return;
            }
        }
        std::unique_lock<std::shared_mutex> lock(texts.m_mutex);
        for (;;)
        {
            auto const found = texts.m_entries.find(text);
            if (found == texts.m_entries.end())
            {
                if (texts.m_entries.size() < kMostTexts)
                {
                    texts.m_entries.emplace(text, Entry());
                    m_claimed = true;
                }
                return;
            }
            if (found->second.state != State::Pending)
            {
                m_known = found->second;
                return;
            }
            texts.m_settled.wait(lock);
        }
    }
    ~Claim() { settle(State::Other, Imath::V3f(0.0f)); }
    Claim(Claim const&) = delete;
    Claim& operator=(Claim const&) = delete;

    bool constant(Imath::V3f& value) const
    {
        if (m_known.state != State::Constant)
            return false;
        value = m_known.value;
        return true;
    }
    void settleConstant(Imath::V3f const& value) { settle(State::Constant, value); }

private:
    void settle(State state, Imath::V3f const& value)
    {
        if (!m_claimed)
            return;
        m_claimed = false;
        {
            std::lock_guard<std::shared_mutex> const lock(m_texts.m_mutex);
            Entry& entry = m_texts.m_entries[m_text];
            entry.state = state;
            entry.value = value;
        }
        m_texts.m_settled.notify_all();
    }

    ConstantTexts& m_texts;
    std::string const& m_text;
    bool m_claimed = false;
    Entry m_known;
};

ConstantTexts& constantTexts()
{
    static ConstantTexts texts;
    return texts;
}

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

// The parts of an expression that is one noise call of a variable, or of a
// variable times a number: "noise($P * 3)", "fbm(2.5 * $Pref)", "cellnoise($P)".
struct PlainNoiseCall
{
    std::string function;
    std::string variable;
    double factor = 1.0;
    bool scaled = false;
};

bool identifierCharacter(char c, bool first)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           (!first && std::isdigit(static_cast<unsigned char>(c)));
}

// The text from i read as a plain call; false for any other text.
bool plainNoiseCall(std::string const& text, PlainNoiseCall& call)
{
    std::size_t i = 0;
    auto const skipSpace = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    auto const identifier = [&](std::string& name) {
        std::size_t const begin = i;
        while (i < text.size() && identifierCharacter(text[i], i == begin))
            ++i;
        name = text.substr(begin, i - begin);
        return !name.empty();
    };
    auto const variable = [&] {
        if (i >= text.size() || text[i] != '$')
            return false;
        ++i;
        return identifier(call.variable);
    };
    // A number as the expression language reads it: digits, a point and
    // digits, an exponent; no sign (that would be an operation of its own).
    auto const number = [&] {
        std::size_t const begin = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i < text.size() && text[i] == '.')
            for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));)
                ++i;
        if (i == begin || (i == begin + 1 && text[begin] == '.'))
            return false;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '+' || text[j] == '-'))
                ++j;
            if (j >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j])))
                return false;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
        call.factor = std::strtod(text.substr(begin, i - begin).c_str(), nullptr);
        call.scaled = true;
        return true;
    };
    auto const times = [&] {
        skipSpace();
        if (i >= text.size() || text[i] != '*')
            return false;
        ++i;
        skipSpace();
        return true;
    };

    skipSpace();
    if (!identifier(call.function) ||
        (call.function != "noise" && call.function != "fbm" && call.function != "cellnoise"))
        return false;
    skipSpace();
    if (i >= text.size() || text[i] != '(')
        return false;
    ++i;
    skipSpace();
    if (text.compare(i, 1, "$") == 0)
    {
        if (!variable())
            return false;
        skipSpace();
        if (i < text.size() && text[i] == '*' && !(times() && number()))
            return false;
    }
    else if (!(number() && times() && variable()))
        return false;
    skipSpace();
    if (i >= text.size() || text[i] != ')')
        return false;
    ++i;
    skipSpace();
    return i == text.size();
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

std::shared_ptr<QuorSampler> QuorExpressionSampler::makeDefault(std::string const& text)
{
    auto sampler = std::make_shared<QuorExpressionSampler>(0, 0);
    sampler->initialize();
    sampler->expressionParameter()->setString(text);
    return sampler;
}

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
    m_text = sampler ? sampler->expressionParameter()->asString() : std::string();
    if (m_text.empty())
        m_text = "0";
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

zkQuorParameterExpr& QuorExpressionSamplerBinding::expressionObject()
{
    if (!m_expression)
    {
        std::shared_ptr<QuorSamplerContext> const ctx = context();
        m_expression = std::make_unique<zkQuorParameterExpr>(
            m_text, ctx ? ctx->parameterContext() : std::shared_ptr<zkQuorParameterContext>(), &tempVars());
    }
    return *m_expression;
}

// A text that is one variable and nothing else, where the variable resolves
// and the expression has no inputs of its own: the library finds such a text
// valid, of the variable's own type (every variable is a varying
// three-component float, as the expression's type), so it need not parse it
// to know that.
bool QuorExpressionSamplerBinding::prepareSoleVariable()
{
    if (!m_floatBindings.empty() || !m_vectorBindings.empty())
        return false;
    std::string const name = soleVariable(m_text);
    KSeExpr::ExprVarRef* const variable = name.empty() ? nullptr : expressionObject().resolveVar(name);
    if (!variable)
        return false;
    m_variable = variable;
    m_variableWidth = variable->type().dim();
    m_attributeVariable = dynamic_cast<zkQuorAttrVar const*>(variable);
    // As prepareInputs finds for the one variable read: not by the range
    // when it is a node's local variable, read from its arrays when it is an
    // attribute variable.
    m_byRange = true;
    std::shared_ptr<zkQuorParameterContext> const variables = context() ? context()->parameterContext() : nullptr;
    if (variables && variables->localVariables())
    {
        auto const local = variables->localVariables()->find(name);
        if (local != variables->localVariables()->end() && local->second.get() == variable)
            m_byRange = false;
    }
    if (variables && variables->variables())
    {
        auto const attribute = variables->variables()->find(name);
        if (attribute != variables->variables()->end() && attribute->second.get() == variable)
            m_readVariables.push_back(attribute->second.get());
    }
    if (m_byRange)
        m_columns = ExpressionColumns::ofVariable(dynamic_cast<zkQuorAttrVar*>(variable), m_variableWidth);
    return true;
}

void QuorExpressionSamplerBinding::prepareInputs()
{
    m_prepared = true;
    if (prepareSoleVariable())
        return;
    // A valid expression of constant lifetime reads no variable at all, so its
    // value is the same for every element and every input value. rand() is
    // typed constant but draws a new number per call, so it keeps running.
    // The claim on the text is settled before anything below evaluates the
    // inputs, whose bindings may meet the same text.
    {
        ConstantTexts::Claim claim(constantTexts(), m_text);
        Imath::V3f known;
        if (claim.constant(known))
        {
            m_constant = true;
            m_constantValue = QuorSample(known);
            return;
        }
        zkQuorParameterExpr& expression = expressionObject();
        if (expression.isValid() && expression.returnType().isLifetimeConstant() && !expression.usesFunc("rand"))
        {
            m_constant = true;
            Imath::V3f const value = expression.asVector();
            m_constantValue = QuorSample(value);
            claim.settleConstant(value);
            return;
        }
    }
    zkQuorParameterExpr& expression = expressionObject();
    // A noise call of a vector variable (times a number): over a range, the
    // same noise runs several elements at a time.
    PlainNoiseCall call;
    if (expression.isValid() && m_floatBindings.empty() && m_vectorBindings.empty() &&
        plainNoiseCall(expression.getExpr(), call))
    {
        auto const* const variable = dynamic_cast<zkQuorAttrVar const*>(expression.resolveVar(call.variable));
        if (variable && variable->type().isFP(3) && expression.returnType().dim() == 1)
        {
            m_noiseVariable = variable;
            m_noiseFunction = call.function == "noise" ? NoiseFunction::Noise
                              : call.function == "fbm" ? NoiseFunction::Fbm
                                                       : NoiseFunction::CellNoise;
            m_noiseFactor = call.factor;
            m_noiseScaled = call.scaled;
        }
    }
    // The variables the expression reads, as it resolves them.
    std::shared_ptr<zkQuorParameterContext> const variables = context() ? context()->parameterContext() : nullptr;
    if (expression.isValid())
    {
        m_byRange = true;
        if (variables && variables->localVariables())
            for (auto const& local : *variables->localVariables())
                if (expression.usesVar(local.first) && expression.resolveVar(local.first) == local.second.get())
                    m_byRange = false;
        if (variables && variables->variables())
            for (auto const& attribute : *variables->variables())
                if (expression.usesVar(attribute.first) &&
                    expression.resolveVar(attribute.first) == attribute.second.get())
                    m_readVariables.push_back(attribute.second.get());
        // The inputs the expression reads can be bound once for a whole range
        // only when they are constant.
        auto const takeInputs = [&](std::vector<std::shared_ptr<QuorSamplerBinding>> const& bindings,
                                    std::vector<std::shared_ptr<zkQuorLocalVar>> const& vars, char const* prefix,
                                    bool vector) {
            for (std::size_t i = 0; i < bindings.size() && m_byRange; ++i)
            {
                if (!bindings[i] || !expression.usesVar(prefix + std::to_string(i)))
                    continue;
                QuorSample value;
                if (bindings[i]->constantValue(value))
                    m_rangeInputs.push_back({vars[i].get(), value.asVector(), vector});
                else
                    m_byRange = false;
            }
        };
        takeInputs(m_floatBindings, m_floatVars, "f", false);
        takeInputs(m_vectorBindings, m_vectorVars, "v", true);
    }
    if (expression.isValid() && m_byRange)
        m_columns = ExpressionColumns::build(expression);
    // A lone variable: its value is the expression's, read straight from the
    // element arrays the variable follows.
    if (expression.isValid())
    {
        std::string const name = soleVariable(expression.getExpr());
        if (!name.empty())
        {
            m_variable = expression.resolveVar(name);
            m_variableWidth = expression.returnType().dim();
            m_attributeVariable = dynamic_cast<zkQuorAttrVar const*>(m_variable);
        }
    }
}

bool QuorExpressionSamplerBinding::constantValue(QuorSample& value)
{
    if (output() != 0)
        return false;
    if (!m_prepared)
        prepareInputs();
    if (m_constant)
        value = m_constantValue;
    return m_constant;
}

bool QuorExpressionSamplerBinding::beginRange(int count, Imath::V3f* out, bool& filled)
{
    filled = false;
    if (output() != 0 || count < 0)
        return false;
    if (!m_prepared)
        prepareInputs();
    if (m_constant)
    {
        std::fill(out, out + count, m_constantValue.asVector());
        filled = true;
    }
    return true;
}

bool QuorExpressionSamplerBinding::evaluateRange(int const* index, int first, int count, Imath::V3f* out)
{
    bool filled = false;
    if (!beginRange(count, out, filled) || filled)
        return filled;
    if (m_noiseVariable && noiseRange(index, first, count, out))
        return true;
    if (m_attributeVariable && index && m_attributeVariable->followedIndex() == index &&
        m_attributeVariable->valuesAt(first, count, out))
    {
        if (m_variableWidth < 3)
            for (int i = 0; i < count; ++i)
                out[i] = Imath::V3f(out[i].x);
        return true;
    }
    IndexSequence const run{first, 1, nullptr};
    if (m_columns && m_columns->evaluate(&index, &run, index ? 1 : 0, count, out))
        return true;
    return expressionRange(index, first, count, out);
}

bool QuorExpressionSamplerBinding::evaluateElements(int const* const* cells, IndexSequence const* sequences,
                                                    int cellCount, int count, Imath::V3f* out)
{
    bool filled = false;
    if (!beginRange(count, out, filled) || filled)
        return filled;
    return m_columns && m_columns->evaluate(cells, sequences, cellCount, count, out);
}

bool QuorExpressionSamplerBinding::expressionRange(int const* index, int first, int count, Imath::V3f* out)
{
    // Everything is checked before the first element is evaluated: a range
    // refused half way would leave the element reads to draw rand() again.
    if (!index || !m_byRange)
        return false;
    for (zkQuorAttrVar const* variable : m_readVariables)
        if (variable->followedIndex() &&
            (variable->followedIndex() != index || first < 0 || count > variable->size() - first))
            return false;
    for (RangeInput const& input : m_rangeInputs)
    {
        if (input.vector)
            input.variable->setVector(input.value);
        else
            input.variable->setFloat(input.value.x);
    }

    // The variables follow this binding's own element while it walks the
    // range, and the caller's cell again afterwards.
    struct Follow
    {
        std::vector<zkQuorAttrVar*> const& variables;
        int const* index;
        ~Follow()
        {
            for (zkQuorAttrVar* variable : variables)
                if (variable->followedIndex())
                    variable->followIndex(index);
        }
    } const restore{m_readVariables, index};
    for (zkQuorAttrVar* variable : m_readVariables)
        if (variable->followedIndex())
            variable->followIndex(&m_rangeElement);
    zkQuorParameterExpr& expression = expressionObject();
    for (int i = 0; i < count; ++i)
    {
        m_rangeElement = first + i;
        out[i] = expression.asVector();
    }
    return true;
}

bool QuorExpressionSamplerBinding::noiseRange(int const* index, int first, int count, Imath::V3f* out)
{
    if (!index || m_noiseVariable->followedIndex() != index)
        return false;
    std::size_t const n = static_cast<std::size_t>(count);
    thread_local std::vector<Imath::V3f> positions;
    thread_local std::vector<double> in;
    thread_local std::vector<double> values;
    positions.resize(n);
    if (!m_noiseVariable->valuesAt(first, count, positions.data()))
        return false;
    // The variable's value in double precision, times the number, as the
    // expression computes it.
    in.resize(3 * n);
    values.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < 3; ++k)
        {
            double const coordinate = static_cast<double>(positions[i][static_cast<int>(k)]);
            in[3 * i + k] = m_noiseScaled ? coordinate * m_noiseFactor : coordinate;
        }
    switch (m_noiseFunction)
    {
    case NoiseFunction::Noise: NoiseBatch::noise(3, 1, in.data(), values.data(), n); break;
    case NoiseFunction::Fbm: NoiseBatch::fbm(3, 1, in.data(), values.data(), n, 6, 2.0, 0.5); break;
    case NoiseFunction::CellNoise: NoiseBatch::cellnoise(3, 1, in.data(), values.data(), n); break;
    }
    // noise and fbm answer in 0..1, cellnoise as it comes.
    bool const unsign = m_noiseFunction != NoiseFunction::CellNoise;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = Imath::V3f(static_cast<float>(unsign ? 0.5 * values[i] + 0.5 : values[i]));
    return true;
}

bool QuorExpressionSamplerBinding::independentOfElement()
{
    if (output() != 0)
        return false;
    if (!m_prepared)
        prepareInputs();
    return m_constant || (m_attributeVariable && !m_attributeVariable->followedIndex() && m_floatBindings.empty() &&
                          m_vectorBindings.empty());
}

QuorSample QuorExpressionSamplerBinding::evaluate()
{
    if (output() != 0)
        return QuorSample();
    if (!m_prepared)
        prepareInputs();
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
    return QuorSample(expressionObject().asVector());
}

bool QuorExpressionSamplerBinding::validateSelf()
{
    // A constant text is valid, and so is a lone variable that resolves:
    // preparing finds both without parsing a text another binding has met.
    if (!m_prepared)
        prepareInputs();
    if (m_constant || m_variable)
        return true;
    zkQuorParameterExpr& expression = expressionObject();
    if (expression.isValid())
        return true;
    std::shared_ptr<QuorSamplerContext> const ctx = context();
    if (ctx)
    {
        std::string const name = sampler() ? sampler()->name() : std::string();
        for (auto const& text : expression.errorTexts())
            ctx->error("( " + name + " ) Expression error: " + text);
    }
    return false;
}

std::shared_ptr<QuorExpressionSampler> QuorInstanceMaker<QuorExpressionSampler>::make()
{
    return std::make_shared<QuorExpressionSampler>(4, 4);
}

} // namespace ZK
