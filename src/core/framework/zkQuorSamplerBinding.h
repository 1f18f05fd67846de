#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkIndexSequence.h"
#include "framework/zkQuorSample.h"
#include "framework/zkQuorSamplerContext.h"
#include "framework/zkQuorVariables.h"
#include "strands/zkQuorDataType.h"

class zkQuorParameter;

namespace ZK
{

class QuorSampler;

// A point on a surface at which a sampler is to be evaluated although it is
// not an element of the current object.
class QuorSurfacePointData : public QuorDataType
{
public:
    Imath::V3f position = Imath::V3f(0.0f);
    Imath::V3f normal = Imath::V3f(0.0f);
};

// A sampler prepared for one context and one output. Construction builds one
// child binding per parameter that has a sampler (attached or default
// expression sampler), so the bindings mirror the attachments; evaluation per
// element then only runs evaluate. A binding belongs to one thread.
class QuorSamplerBinding
{
public:
    QuorSamplerBinding(std::shared_ptr<QuorSampler> const& sampler,
                       std::shared_ptr<QuorSamplerContext> const& context, int output);
    virtual ~QuorSamplerBinding();
    QuorSamplerBinding(QuorSamplerBinding const&) = delete;
    QuorSamplerBinding& operator=(QuorSamplerBinding const&) = delete;

    virtual QuorSample evaluate() = 0;
    virtual QuorSample evaluate(QuorDataType* data);
    // Whether every evaluation gives the same value, and that value; asked
    // once evaluation starts, so that callers hoist it out of element loops.
    virtual bool constantValue(QuorSample& value);
    // The values at the elements [first, first + count) of the index cell
    // `index` (a data block's vertex or uniform index), written to out in one
    // go, without the context being moved from element to element; false
    // (out untouched) when the binding can only be evaluated one element at a
    // time, the caller then positions and evaluates each.
    virtual bool evaluateRange(int const* index, int first, int count, Imath::V3f* out);
    // The values at `count` elements, element i with each of the `cellCount`
    // index cells cells[k] at sequences[k].at(i), written to out in one go;
    // false (out untouched) where the binding can only be evaluated one
    // element at a time.
    virtual bool evaluateElements(int const* const* cells, IndexSequence const* sequences, int cellCount, int count,
                                  Imath::V3f* out);
    // Whether every evaluation gives the same value wherever the context is
    // positioned (a constant, or a lone variable that follows no element).
    virtual bool independentOfElement();
    // Whether this binding itself can evaluate; reports through the context.
    virtual bool validateSelf() = 0;
    // Validates the child bindings depth-first; reports cycles and missing children.
    virtual bool validateParameters();

    // validateParameters, then validateSelf only when the children are sound.
    bool validate();

    std::shared_ptr<QuorSampler> sampler() const { return m_sampler; }
    std::shared_ptr<QuorSamplerContext> context() const { return m_context; }
    int output() const { return m_output; }

    // The child binding of the named parameter; empty when there is none.
    std::shared_ptr<QuorSamplerBinding> getParameterBinding(std::string const& name) const;
    // The temporary variable of that name, created at (0, 0, 0) on first request.
    std::shared_ptr<zkQuorLocalVar> createTempVar(std::string const& name);
    zkQuorLocalVarMap& tempVars() { return m_tempVars; }

protected:
    // The value of one of the sampler's parameters read once for the whole
    // binding (a setting such as a channel number, not a per-element value),
    // held to the parameter's value rule. False, with the refusal reported
    // through the context naming the sampler and the parameter, when the rule
    // refuses it; value is then left alone.
    bool readSetting(zkQuorParameter& parameter, float& value);
    // Whether a value read for the parameter (once, or at each element)
    // keeps its value rule; a refusal is reported as readSetting reports it.
    bool keepsRule(zkQuorParameter const& parameter, float value);

    // For bindings that must not build children (see the cycle guard).
    struct NoChildren {};
    QuorSamplerBinding(std::shared_ptr<QuorSampler> const& sampler,
                       std::shared_ptr<QuorSamplerContext> const& context, int output, NoChildren);

private:
    bool validateTree(std::vector<QuorSampler const*> path);

    int m_output;
    std::shared_ptr<QuorSampler> m_sampler;
    std::shared_ptr<QuorSamplerContext> m_context;
    std::map<std::string, std::shared_ptr<QuorSamplerBinding>> m_parameterBindings;
    zkQuorLocalVarMap m_tempVars;
};

} // namespace ZK
