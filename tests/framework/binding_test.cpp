/*
 * Checks how samplers become trees of bindings and what those trees report and answer. prepare()
 * builds a binding for a sampler and a child for each parameter that has another sampler attached;
 * validate() and evaluate() then work through that tree. Parameters and attachments therefore have
 * to be in place before prepare() is called. Errors collect in the shared context, where the tests
 * compare their full text and order. The tests at the start need no tree and cover sample
 * conversion, output records, hashing and type descriptions.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorParameter.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "sampler_test_support.h"

namespace
{

using QuorTest::FixedSampler;
using QuorTest::RecordingContext;
using ::testing::ElementsAre;

TEST(QuorSample, ConversionsOfTheThreeComponents)
{
    // A single number fills all three components, and asInt() and asFloat() read the first one
    // back.
    ZK::QuorSample const three(3);
    EXPECT_EQ(three.asInt(), 3);
    EXPECT_EQ(three.asFloat(), 3.0f);
    EXPECT_EQ(three.asVector(), Imath::V3f(3, 3, 3));
    // Conversion to int cuts towards zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(ZK::QuorSample(-2.7f).asInt(), -2);
    EXPECT_EQ(ZK::QuorSample(2.9f).asInt(), 2);
    EXPECT_EQ(ZK::QuorSample(Imath::V3f(1.5f, 2, 3)).asFloat(), 1.5f);
    EXPECT_EQ(ZK::QuorSample().asVector(), Imath::V3f(0.0f));
    // A plain cast of a float beyond the int range, or of NaN, is undefined in C++. The conversion
    // must clamp the first to the largest int and turn the second into 0.
    EXPECT_EQ(ZK::QuorSample(1e20f).asInt(), 2147483647);
    EXPECT_EQ(ZK::QuorSample(std::nanf("")).asInt(), 0);
}

TEST(SamplerOutputs, UnknownOutputsAreEmptyFloatOutputs)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(4, 4);
    // The two indices just outside the valid range, one on each side. Both must answer with a
    // usable record instead of reading past the outputs.
    for (int index : {-1, sampler->numOutputs()})
    {
        ZK::QuorSamplerOutputInfo const info = sampler->getOutputInfo(index);
        EXPECT_EQ(info.name, "");
        EXPECT_EQ(info.label, "");
        EXPECT_EQ(info.dataType, 1);
    }
    EXPECT_EQ(sampler->getOutputInfo("missing").name, "");
    ZK::QuorSamplerOutputInfo const result = sampler->getOutputInfo("result");
    EXPECT_EQ(result.name, "result");
    EXPECT_EQ(result.label, "Result");
    EXPECT_EQ(result.dataType, 2);
}

TEST(SamplerHash, ConfigTextEntersTheHash)
{
    auto a = std::make_shared<FixedSampler>();
    auto b = std::make_shared<FixedSampler>();
    b->setConfig("ramp");
    ZK::MurmurHash ha, hb;
    a->hash(ha);
    b->hash(hb);
    EXPECT_NE(ha, hb);

    // An empty config still feeds its terminating zero byte.
    ZK::MurmurHash nothing;
    ZK::MurmurHash zeroByte;
    char const zero = 0;
    // The zero byte itself mixes in nothing, but its length of 1 does, so the state moves away
    // from zero. This also shows that FixedSampler feeds nothing besides its config text.
    zeroByte.append(&zero, 1, 1);
    EXPECT_EQ(ha, zeroByte);
    EXPECT_NE(ha, nothing);
}

TEST(SamplerTypeInfo, ExpressionSamplerDescription)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(4, 4);
    ZK::TypeInfo const info = ZK::getTypeInfoFromSampler(sampler);
    EXPECT_EQ(info.typeName, "expression");
    EXPECT_EQ(info.niceName, "Expression");
    EXPECT_EQ(info.kind, 4);
    EXPECT_EQ(info.color, Imath::V3f(139, 91, 68));
    EXPECT_EQ(info.minInputs, 0);
    EXPECT_EQ(info.maxInputs, 0);
    EXPECT_FALSE(info.newDataStream);
    EXPECT_FALSE(info.hidden);
    EXPECT_EQ(info.mutationCallbacks, nullptr);
    // ASSERT ends the test on a wrong size, so the indexing below it cannot run past the end of
    // the vector. The other size checks do the same.
    ASSERT_EQ(info.outputs.size(), 1u);
    EXPECT_EQ(info.outputs[0].name, "result");
    EXPECT_EQ(info.outputs[0].dataType, 2);

    ASSERT_EQ(info.parameterGroups.size(), 2u);
    EXPECT_EQ(info.parameterGroups[0].name, "Parameters");
    EXPECT_THAT(info.parameterGroups[0].parameterNames, ElementsAre("expression"));
    EXPECT_EQ(info.parameterGroups[1].name, "Inputs");
    EXPECT_THAT(info.parameterGroups[1].parameterNames,
                ElementsAre("float0", "float1", "float2", "float3", "vector0", "vector1", "vector2", "vector3"));

    // One expression, four float inputs and four vector inputs, in the order in which the two
    // groups list them.
    ASSERT_EQ(info.parameters.size(), 9u);
    EXPECT_EQ(info.parameters[0].type, ZK::kParameterString);
    EXPECT_EQ(info.parameters[0].value, "0");
    EXPECT_EQ(info.parameters[0].label, "Expression");
    // Index 0 is the expression, so input n sits at index n + 1: parameters[1] is labelled "Float
    // Input 0".
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_EQ(info.parameters[i].value, "0");
        EXPECT_TRUE(info.parameters[i].expressionHint);
        EXPECT_TRUE(info.parameters[i].attachable);
        EXPECT_EQ(info.parameters[i].label, "Float Input " + std::to_string(i - 1));
    }
    for (int i = 5; i <= 8; ++i)
    {
        // The default of a vector parameter is text in brackets with two decimals, unlike the
        // plain "0" of the float inputs.
        EXPECT_EQ(info.parameters[i].value, "[0.00, 0.00, 0.00]");
        EXPECT_EQ(info.parameters[i].type, ZK::kParameterVector);
        EXPECT_FALSE(info.parameters[i].expressionHint);
    }
    for (auto const& parameter : info.parameters)
        EXPECT_FALSE(parameter.booleanValue);
}

TEST(SamplerTypeInfo, ParameterRecordsFollowTheParameters)
{
    // The list carries no count; the null pointer marks its end and does not become an option.
    static char const* const options[] = {"Always", "Display", "Render", nullptr};
    auto sampler = std::make_shared<FixedSampler>();
    sampler->clearTabs();
    // Created while no tab is set, so it belongs to no group and is left out of the description:
    // four parameters are made and three are reported.
    sampler->createParameterFloat("beforeTabs", 1.0f);
    sampler->setTab("Parameters");
    sampler->createParameterBoolean("flag", true, "Flag");
    sampler->createParameterInt("mode", 2, "Mode")->setEnumOptions(options);
    auto soft = sampler->createParameterFloat("soft", 0.5f);
    // The limits and the hidden flag are set on the parameter itself, so this has to happen before
    // the description is taken.
    soft->softMin = -1.0f;
    soft->softMax = 4.0f;
    soft->hidden = true;

    ZK::TypeInfo const info = ZK::getTypeInfoFromSampler(sampler);
    ASSERT_EQ(info.parameters.size(), 3u);
    EXPECT_EQ(info.parameters[0].name, "flag");
    // A boolean travels in booleanValue and leaves the text empty, so a reader has to look at the
    // type before choosing the field.
    EXPECT_EQ(info.parameters[0].value, "");
    EXPECT_TRUE(info.parameters[0].booleanValue);
    EXPECT_THAT(info.parameters[1].enumOptions, ElementsAre("Always", "Display", "Render"));
    EXPECT_EQ(info.parameters[1].value, "2");
    EXPECT_EQ(info.parameters[2].softMin, -1.0f);
    EXPECT_EQ(info.parameters[2].softMax, 4.0f);
    EXPECT_TRUE(info.parameters[2].hidden);
}

// Gives each test its own context, so the error list starts empty and can be compared as a whole.
class BindingTreeTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingContext> context = std::make_shared<RecordingContext>();
};

TEST_F(BindingTreeTest, OnlyParametersWithSamplersGetChildren)
{
    auto sampler = std::make_shared<FixedSampler>();
    sampler->createParameterBoolean("flag", true);
    sampler->createParameterString("text", "x");
    auto binding = sampler->prepare(context, 0);
    // A null child is the normal answer for a parameter without a sampler, and an unknown name
    // gives the same. Neither counts as an error, as the validation below shows.
    EXPECT_EQ(binding->getParameterBinding("flag"), nullptr);
    EXPECT_EQ(binding->getParameterBinding("text"), nullptr);
    EXPECT_EQ(binding->getParameterBinding("missing"), nullptr);
    EXPECT_TRUE(binding->validateParameters());
    EXPECT_TRUE(context->errors.empty());

    // A default expression sampler has one parameter and no children.
    auto expression = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    EXPECT_EQ(expression->numParameters(), 1);
    EXPECT_EQ(expression->prepare(context, 0)->getParameterBinding("expression"), nullptr);
}

TEST_F(BindingTreeTest, TempVarsAreCreatedOnce)
{
    auto binding = std::make_shared<FixedSampler>()->prepare(context, 0);
    auto first = binding->createTempVar("f0");
    EXPECT_EQ(first->getVector(), Imath::V3f(0.0f));
    // Asking again for the same name must return the same variable, so that separate users of "f0"
    // share one value. A new variable starts at zero.
    EXPECT_EQ(binding->createTempVar("f0"), first);
    EXPECT_EQ(binding->tempVars().size(), 1u);
}

TEST_F(BindingTreeTest, SharedSamplerFeedingTwoInputsIsNoCycle)
{
    auto shared = std::make_shared<FixedSampler>(Imath::V3f(1.0f));
    shared->setName("shared");
    auto root = std::make_shared<ZK::QuorExpressionSampler>(2, 0);
    root->getParameterPtr("float0")->setSampler(shared);
    root->getParameterPtr("float1")->setSampler(shared);
    auto binding = root->prepare(context, 0);
    // Each attachment gets its own binding even when the sampler is the same. Cycle detection must
    // therefore look at the path down from the root; refusing a sampler merely because it was met
    // before would reject this tree.
    EXPECT_NE(binding->getParameterBinding("float0"), binding->getParameterBinding("float1"));
    EXPECT_TRUE(binding->validate());
    EXPECT_TRUE(context->errors.empty());
}

TEST_F(BindingTreeTest, FailingChildStillLetsSiblingsReportAndSkipsTheRoot)
{
    auto root = std::make_shared<FixedSampler>();
    auto bad = std::make_shared<FixedSampler>();
    bad->selfValid = false;
    bad->selfMessage = "bad child";
    auto sibling = std::make_shared<FixedSampler>();
    // A FixedSampler reports its message even when it is valid, which leaves a trace of the visit
    // in the error list.
    sibling->selfMessage = "sibling checked";
    auto grandchild = std::make_shared<FixedSampler>();
    grandchild->selfMessage = "grandchild checked";
    root->setName("root");
    bad->setName("bad");
    bad->createParameterFloat("deep", 0.0f)->setSampler(grandchild);
    root->createParameterFloat("a", 0.0f)->setSampler(bad);
    root->createParameterFloat("b", 0.0f)->setSampler(sibling);

    auto binding = root->prepare(context, 0);
    EXPECT_FALSE(binding->validate());
    // A sampler's own check does not run once a child has failed, so it may rely on its inputs
    // being valid.
    EXPECT_EQ(root->validateSelfCalls, 0);
    // Depth-first in creation order: a child's own message before its
    // descendants', each naming the samplers and parameters it sits below.
    EXPECT_THAT(context->errors, ElementsAre("( root ) Error evaluating a parameter - bad child",
                                             "( root ) Error evaluating a parameter - ( bad ) Error evaluating deep "
                                             "parameter - grandchild checked",
                                             "( root ) Error evaluating b parameter - sibling checked"));
}

TEST_F(BindingTreeTest, ParameterCreatedAfterTheBindingIsReported)
{
    auto sampler = std::make_shared<FixedSampler>();
    sampler->createParameterFloat("early", 1.0f);
    // The binding covers the parameters that exist at this moment. validateParameters() compares
    // them with the sampler's present ones, which is how "late" is found to have no binding.
    auto binding = sampler->prepare(context, 0);
    sampler->createParameterFloat("late", 1.0f);
    EXPECT_FALSE(binding->validateParameters());
    EXPECT_THAT(context->errors, ElementsAre("Internal error, no parameter binding for: late"));
}

TEST_F(BindingTreeTest, EvaluateWithDataAnswersLikeEvaluate)
{
    auto binding = std::make_shared<FixedSampler>(Imath::V3f(1, 2, 3))->prepare(context, 0);
    ZK::QuorSurfacePointData point;
    EXPECT_EQ(binding->evaluate(&point).asVector(), Imath::V3f(1, 2, 3));
    // Surface data is optional: a null pointer must work for a sampler whose answer does not
    // depend on the point.
    EXPECT_EQ(binding->evaluate(nullptr).asVector(), Imath::V3f(1, 2, 3));
}

// Attachments that lead back to a sampler must neither recurse without end
// while building nor while validating, and validation names the sampler.

class BindingCycles : public BindingTreeTest, public ::testing::WithParamInterface<int> {};

TEST_P(BindingCycles, AreReportedNotFollowed)
{
    int const length = GetParam();
    std::vector<std::shared_ptr<ZK::QuorExpressionSampler>> samplers;
    for (int i = 0; i < length; ++i)
    {
        samplers.push_back(std::make_shared<ZK::QuorExpressionSampler>(1, 0));
        samplers.back()->setName("s" + std::to_string(i));
        samplers.back()->expressionParameter()->setString("$f0 + 1");
    }
    // The remainder closes the ring: with length 2, s0 reads s1 and s1 reads s0; with length 1, s0
    // reads itself.
    for (int i = 0; i < length; ++i)
        samplers[i]->getParameterPtr("float0")->setSampler(samplers[(i + 1) % length]);

    auto binding = samplers[0]->prepare(context, 0);
    EXPECT_FALSE(binding->validate());
    // The message says the way the cycle was reached, sampler by sampler.
    std::string path;
    // For length 2 the path names s0 and then s1, and the message ends with s0, the sampler met
    // for the second time. Just one error is expected, however long the ring is.
    for (int i = 0; i < length; ++i)
        path += "( s" + std::to_string(i) + " ) Error evaluating float0 parameter - ";
    EXPECT_THAT(context->errors, ElementsAre(path + "Dependency cycle in sampler: s0"));
    // Evaluation still answers: the cycle's far end reads 0.
    EXPECT_FLOAT_EQ(binding->evaluate().asFloat(), float(length));

    // Takes the ring apart before the samplers go out of scope, since shared pointers that lead
    // round in a circle keep each other alive.
    for (auto& sampler : samplers)
        sampler->getParameterPtr("float0")->setSampler(nullptr);
}

// A sampler attached to itself, a pair, and a longer ring whose repeat lies several levels down.
INSTANTIATE_TEST_SUITE_P(Lengths, BindingCycles, ::testing::Values(1, 2, 5));

TEST_F(BindingTreeTest, LongAcyclicChainsBuildAndValidate)
{
    std::vector<std::shared_ptr<ZK::QuorExpressionSampler>> chain;
    for (int i = 0; i < 200; ++i)
    {
        chain.push_back(std::make_shared<ZK::QuorExpressionSampler>(1, 0));
        chain.back()->expressionParameter()->setString("$f0 + 1");
        // Each new sampler feeds the one before it. The last has nothing attached and reads its
        // float default of 0, so 200 additions of 1 give 200.
        if (i > 0)
            chain[i - 1]->getParameterPtr("float0")->setSampler(chain.back());
    }
    auto binding = chain[0]->prepare(context, 0);
    // Depth alone is no error: a cycle check that simply stopped at some depth below 200 would
    // fail here.
    EXPECT_TRUE(binding->validate());
    EXPECT_FLOAT_EQ(binding->evaluate().asFloat(), 200.0f);
}

} // namespace
