#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "framework/zkQuorTypeRegistry.h"
#include "samplers/zkQuorExpressionColumns.h"

class zkQuorParameterExpr;

namespace ZK
{

// Evaluates one expression per element. As a graph element it has float and
// vector inputs, read by the expression as $f0.. and $v0..; as a parameter's
// default expression sampler it has none.
class QuorExpressionSampler : public QuorSampler
{
public:
    QuorExpressionSampler(int numFloatInputs, int numVectorInputs);
    ~QuorExpressionSampler() override;

    std::shared_ptr<QuorSamplerBinding> prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                int output) override;
    std::string samplerTypeName() const override { return "expression"; }
    // A parameter's default sampler (see zkQuorParameter::defaultSampler):
    // no inputs, the expression text given.
    static std::shared_ptr<QuorSampler> makeDefault(std::string const& text);
    std::string niceName() const override { return "Expression"; }

    std::shared_ptr<zkQuorParameter> const& expressionParameter() const { return m_expression; }
    int numFloatInputs() const { return m_numFloatInputs; }
    int numVectorInputs() const { return m_numVectorInputs; }

private:
    int m_numFloatInputs;
    int m_numVectorInputs;
    std::shared_ptr<zkQuorParameter> m_expression;
    std::vector<std::shared_ptr<zkQuorParameter>> m_floatInputs;
    std::vector<std::shared_ptr<zkQuorParameter>> m_vectorInputs;
};

// The expression sampler as a graph element has four float and four vector inputs.
template <>
struct QuorInstanceMaker<QuorExpressionSampler>
{
    static std::shared_ptr<QuorExpressionSampler> make();
};

// The expression sampler prepared for one context. An expression that reads
// no variable and calls nothing varying is evaluated once, not per element;
// one that is a single variable ("$P") reads it without interpretation; one
// that is a noise, fbm or cellnoise call of a vector variable, alone or
// times a number ("fbm($P * 3)"), runs over ranges several elements at a time.
class QuorExpressionSamplerBinding : public QuorSamplerBinding
{
public:
    QuorExpressionSamplerBinding(std::shared_ptr<QuorExpressionSampler> const& sampler,
                                 std::shared_ptr<QuorSamplerContext> const& context, int output);
    ~QuorExpressionSamplerBinding() override;

    QuorSample evaluate() override;
    bool validateSelf() override;
    bool constantValue(QuorSample& value) override;
    // A constant fills the range; a lone attribute variable that follows the
    // index cell copies its elements; a plain noise call of one runs the
    // noise over the range. Any other expression whose attribute variables
    // follow the index cell (or none) and whose inputs are constant is
    // evaluated element after element here, its inputs bound once for the
    // range. An expression that reads a variable a node sets per element is
    // left to the element reads.
    bool evaluateRange(int const* index, int first, int count, Imath::V3f* out) override;
    // A constant fills the elements; an expression of arithmetic on numbers
    // and attribute variables runs over them in columns.
    bool evaluateElements(int const* const* cells, IndexSequence const* sequences, int cellCount, int count,
                          Imath::V3f* out) override;
    bool independentOfElement() override;

private:
    // The expression of m_text, made when first asked for; the library parses
    // it when it is first checked or evaluated. A text whose constant value
    // is known already, or that is one variable, is never parsed.
    zkQuorParameterExpr& expressionObject();
    // Prepares a lone variable without parsing it; false for any other text.
    bool prepareSoleVariable();
    void prepareInputs();
    // Readies a read of count elements at once: false where there is none;
    // a constant is written to out at once (filled).
    bool beginRange(int count, Imath::V3f* out, bool& filled);
    // The noise call over the range, from the variable's array.
    bool noiseRange(int const* index, int first, int count, Imath::V3f* out);
    // Any other expression over the range, one element after the other.
    bool expressionRange(int const* index, int first, int count, Imath::V3f* out);

    std::string m_text;
    std::unique_ptr<zkQuorParameterExpr> m_expression;
    // The expression in columns, where it is arithmetic on numbers and
    // attribute variables.
    std::unique_ptr<ExpressionColumns> m_columns;
    std::vector<std::shared_ptr<zkQuorLocalVar>> m_floatVars;
    std::vector<std::shared_ptr<zkQuorLocalVar>> m_vectorVars;
    std::vector<std::shared_ptr<QuorSamplerBinding>> m_floatBindings;
    std::vector<std::shared_ptr<QuorSamplerBinding>> m_vectorBindings;
    bool m_prepared = false;
    bool m_constant = false;
    QuorSample m_constantValue;
    // The one variable the expression consists of, and its width.
    KSeExpr::ExprVarRef* m_variable = nullptr;
    int m_variableWidth = 3;
    // The same variable when it is an attribute (or graph) variable.
    zkQuorAttrVar const* m_attributeVariable = nullptr;
    // An expression that is one noise call of a vector attribute variable,
    // times m_noiseFactor when m_noiseScaled.
    enum class NoiseFunction
    {
        Noise,
        Fbm,
        CellNoise
    };
    zkQuorAttrVar const* m_noiseVariable = nullptr;
    // The attribute (and graph) variables the expression reads, and whether
    // it may run by the range at all: not when it reads a node's local
    // variables, which the node sets element by element, nor when an input it
    // reads varies. The inputs it reads are constant then, and set once a
    // range from m_rangeInputs.
    struct RangeInput
    {
        zkQuorLocalVar* variable;
        Imath::V3f value;
        bool vector;
    };
    std::vector<zkQuorAttrVar*> m_readVariables;
    std::vector<RangeInput> m_rangeInputs;
    bool m_byRange = false;
    // The element the variables follow while the range is evaluated.
    int m_rangeElement = 0;
    NoiseFunction m_noiseFunction = NoiseFunction::Noise;
    double m_noiseFactor = 1.0;
    bool m_noiseScaled = false;
};

} // namespace ZK
