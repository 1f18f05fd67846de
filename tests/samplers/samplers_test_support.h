#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/sampler_test_support.h"
#include "framework/zkQuorParameterContainer.h"
#include "framework/zkQuorParameterQuery.h"

namespace SamplerTest
{

// A stand-in for a node: one container with a Float parameter "value" and a
// Vector parameter "colour", the parameters the tests drive with samplers.
class TestNode : public ZK::QuorParameterContainer
{
public:
    TestNode()
    {
        setTab("Parameters");
        value = createParameterFloat("value", 0.0f, "Value");
        colour = createParameterVector("colour", Imath::V3f(0.0f), "Colour");
    }
    std::shared_ptr<zkQuorParameter> value;
    std::shared_ptr<zkQuorParameter> colour;
};

// A context whose per-element variables are float vectors the test fills:
// each name becomes an attribute variable following the context's uniform
// index.
class ElementContext : public QuorTest::RecordingContext
{
public:
    void addFloatVariable(std::string const& name, std::vector<float> values)
    {
        m_floats.push_back(std::make_unique<std::vector<float>>(std::move(values)));
        auto variable = std::make_shared<zkQuorAttrVarType<float>>(m_floats.back().get());
        variable->followIndex(&uniform);
        variables[name] = variable;
    }

private:
    std::vector<std::unique_ptr<std::vector<float>>> m_floats;
};

// Reads a parameter per element as a node's engine would.
inline zkQuorParameterQuery query(std::shared_ptr<zkQuorParameter> const& parameter,
                                  std::shared_ptr<ZK::QuorSamplerContext> const& context)
{
    return zkQuorParameterQuery(parameter.get(), context);
}

} // namespace SamplerTest
