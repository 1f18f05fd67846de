#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "framework/zkQuorSamplerContext.h"

namespace QuorTest
{

// A context over variable tables the test owns; it collects errors.
class RecordingContext : public ZK::QuorSamplerContext
{
public:
    std::shared_ptr<zkQuorParameterContext> parameterContext() override
    {
        // A new parameter context is made on each call, but from the addresses of the same two
        // tables.
        return std::make_shared<zkQuorParameterContext>(&variables, &localVariables);
    }
    std::shared_ptr<ZK::QuorNodeGraph> graph() override { return nullptr; }
    std::shared_ptr<ZK::GeoObject> object() override { return nullptr; }
    int uniformIndex() override { return uniform; }
    int vertexIndex() override { return vertex; }
    void error(std::string const& text) override { errors.push_back(text); }

    zkQuorAttrVarMap variables;
    zkQuorLocalVarMap localVariables;
    int uniform = 0;
    int vertex = 0;
    std::vector<std::string> errors;
};

// A sampler answering a fixed value; its validation outcome is chosen by the test.
class FixedSampler : public ZK::QuorSampler
{
public:
    class Binding : public ZK::QuorSamplerBinding
    {
    public:
        // The raw pointer gives typed access to the sampler's fields and owns nothing, so the
        // sampler must stay alive while the binding is used.
        Binding(std::shared_ptr<FixedSampler> const& sampler,
                std::shared_ptr<ZK::QuorSamplerContext> const& context, int output)
            : ZK::QuorSamplerBinding(sampler, context, output), m_fixed(sampler.get())
        {
        }
        // The value is read at evaluation time, so a test may change it after prepare and see the
        // new one.
        ZK::QuorSample evaluate() override { return ZK::QuorSample(m_fixed->value); }
        bool validateSelf() override
        {
            // Message and outcome are independent: with selfValid true and a message set, the
            // error is recorded and validation still succeeds. Without a context the message is
            // dropped, but the call is counted.
            if (!m_fixed->selfMessage.empty() && context())
                context()->error(m_fixed->selfMessage);
            ++m_fixed->validateSelfCalls;
            return m_fixed->selfValid;
        }

    private:
        FixedSampler* m_fixed;
    };

    explicit FixedSampler(Imath::V3f v = Imath::V3f(0.0f)) : value(v) {}

    std::shared_ptr<ZK::QuorSamplerBinding> prepare(std::shared_ptr<ZK::QuorSamplerContext> const& context,
                                                    int output) override
    {
        // The sampler must already be owned by a shared_ptr, because shared_from_this cannot work
        // on one created on the stack.
        return std::make_shared<Binding>(std::static_pointer_cast<FixedSampler>(shared_from_this()),
                                         context, output);
    }
    std::string samplerTypeName() const override { return "fixed"; }
    std::string niceName() const override { return "Fixed"; }

    Imath::V3f value;
    bool selfValid = true;
    std::string selfMessage;
    int validateSelfCalls = 0;
};

} // namespace QuorTest
