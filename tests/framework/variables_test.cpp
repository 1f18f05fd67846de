/*
 * Checks how the attributes of a geometry object become named variables that expressions can use.
 * The fixture builds one object, getParameterVariablesFromObj fills a name map from it, and an
 * expression sampler prepared with a context holding that map evaluates text such as "$width".
 * Variables read element zero until followIndex gives them an index to follow.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "geometry/zkGeoObject.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "sampler_test_support.h"

namespace
{

using ZK::AttributeTypes::Static;
using ZK::AttributeTypes::Uniform;

class ObjectVariablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        object = std::make_shared<ZK::GeoObject>("strands", ZK::GeometryType::Fibres);
        object->addAttribute<Imath::V3f>("P", Uniform, 3, Static)->writable(0.0f) = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        object->addAttribute<int>("id", Uniform, 3, Static)->writable(0.0f) = {10, 11, 12};
        object->addAttribute<float>("width", Uniform, 3, Static)->writable(0.0f) = {2.5f, 0.5f, 1.0f};
        object->addAttribute<Imath::C3f>("Cd", Uniform, 1, Static)->writable(0.0f) = {{0.25f, 0.5f, 1.0f}};
        // The matrix keeps its initial value because it is only there to be left out of the
        // variables.
        object->addAttribute<Imath::M44f>("ws", Uniform, 1, Static);
    }

    std::shared_ptr<ZK::GeoObject> object;
};

TEST_F(ObjectVariablesTest, OneVariablePerNonMatrixAttributeOnElementZero)
{
    zkQuorAttrVarMap variables;
    zkQuorParameter::getParameterVariablesFromObj(object, variables);
    EXPECT_EQ(variables.size(), 4u);
    EXPECT_EQ(variables.count("ws"), 0u);
    EXPECT_EQ(variables["P"]->value(), Imath::V3d(1, 2, 3));
    // Scalars are spread over all three components, so id 10 reads as (10, 10, 10).
    EXPECT_EQ(variables["id"]->value(), Imath::V3d(10));
    EXPECT_EQ(variables["width"]->value(), Imath::V3d(2.5));
    EXPECT_EQ(variables["Cd"]->value(), Imath::V3d(0.25, 0.5, 1.0));
    EXPECT_EQ(variables["width"]->size(), 3);

    // A null object adds nothing and does not clear the map: the four variables from the first
    // call remain.
    zkQuorParameter::getParameterVariablesFromObj(nullptr, variables);
    EXPECT_EQ(variables.size(), 4u);
}

TEST_F(ObjectVariablesTest, LaterObjectsReplaceVariablesOfTheSameName)
{
    auto graphVariables = std::make_shared<ZK::GeoObject>("quor_variables_internal", ZK::GeometryType::None);
    graphVariables->addAttribute<float>("width", Uniform, 1, Static)->writable(0.0f) = {9.0f};
    graphVariables->addAttribute<float>("F", Uniform, 1, Static)->writable(0.0f) = {12.0f};

    auto context = std::make_shared<QuorTest::RecordingContext>();
    zkQuorParameter::getParameterVariablesFromObj(object, context->variables);
    // The order of the two calls decides the result: this one replaces width 2.5 with 9, while id
    // still comes from element 0 of the first object, giving 9 + 12 + 10 = 31.
    zkQuorParameter::getParameterVariablesFromObj(graphVariables, context->variables);

    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->expressionParameter()->setString("$width + $F + $id");
    auto binding = sampler->prepare(context, 0);
    EXPECT_TRUE(binding->validate());
    EXPECT_FLOAT_EQ(binding->evaluate().asFloat(), 9.0f + 12.0f + 10.0f);
}

TEST_F(ObjectVariablesTest, FollowingVariablesReadTheCurrentElement)
{
    auto context = std::make_shared<QuorTest::RecordingContext>();
    zkQuorParameter::getParameterVariablesFromObj(object, context->variables);
    // The variables keep the address of this int, not its value, so it must outlive every
    // evaluation of the binding.
    int uniform = 0;
    for (auto& entry : context->variables)
        entry.second->followIndex(&uniform);

    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->expressionParameter()->setString("$P * $width");
    auto binding = sampler->prepare(context, 0);
    std::vector<Imath::V3f> values;
    // The loop counter is the followed index itself, so one binding yields a new value on each
    // pass: at 1, P (4, 5, 6) times width 0.5 gives (2, 2.5, 3).
    for (uniform = 0; uniform < 3; ++uniform)
        values.push_back(binding->evaluate().asVector());
    EXPECT_THAT(values, ::testing::ElementsAre(Imath::V3f(2.5f, 5, 7.5f), Imath::V3f(2, 2.5f, 3),
                                               Imath::V3f(7, 8, 9)));
}

} // namespace
