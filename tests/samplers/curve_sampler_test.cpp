/*
 * Checks ramp texts, read and written by ZK::QuorRampText, and the values
 * ZK::QuorFloatCurveSampler makes from them. The CurveRampText and CurveRampReading tests need no
 * context or node. The CurveSamplerTest tests set a ramp text on the curve, then read it at
 * several elements, either through a query on the node's value or through a binding from
 * prepare(). Those reads depend on context->uniform, the element index the tests move by hand.
 */
#include <gtest/gtest.h>

#include "framework/zkQuorParameter.h"
#include "samplers/zkQuorCurveSampler.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "samplers_test_support.h"

namespace
{

using SamplerTest::ElementContext;
using SamplerTest::TestNode;

// After the three header tokens each point takes three more: position, value and interpolation
// code. Tests compare this text exactly, so the digits, the single blanks and the missing blank at
// the end all matter.
std::string const kDefaultRamp =
    "22 serialization::archive 19 "
    "0.00000000000000000e+00 0.00000000000000000e+00 3 "
    "5.00000000000000000e-01 5.00000000000000000e-01 3 "
    "1.00000000000000000e+00 1.00000000000000000e+00 3";

class CurveSamplerTest : public ::testing::Test
{
protected:
    CurveSamplerTest()
    {
        // One value per uniform index. The loops that run uniform up to 5 rely on there being
        // exactly five.
        context->addFloatVariable("strandu", {0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
        node.value->setSampler(curve);
    }

    // The node's value at each element of the context.
    std::vector<float> values()
    {
        // One query serves all five reads, so a change of context->uniform has to show in the next
        // asFloat() without preparing again.
        zkQuorParameterQuery const q = SamplerTest::query(node.value, context);
        std::vector<float> out;
        for (context->uniform = 0; context->uniform < 5; ++context->uniform)
            out.push_back(q.asFloat());
        // The loop leaves uniform at 5, one past the last element; callers go on to prepare and
        // evaluate at element 0.
        context->uniform = 0;
        return out;
    }

    std::shared_ptr<ElementContext> context = std::make_shared<ElementContext>();
    std::shared_ptr<ZK::QuorFloatCurveSampler> curve = std::make_shared<ZK::QuorFloatCurveSampler>();
    TestNode node;
};

TEST(CurveRampText, NewSamplerCarriesTheDefaultRamp)
{
    auto const curve = std::make_shared<ZK::QuorFloatCurveSampler>();
    EXPECT_EQ(curve->config(), kDefaultRamp);
    // 29 characters of header with its blank, three points of 49 (23 + 1 + 23 + 1 + 1) and two
    // blanks between them: 29 + 147 + 2 = 178.
    EXPECT_EQ(curve->config().size(), 178u);
    EXPECT_EQ(ZK::QuorRampText::write(ZK::QuorRampText::defaultPoints()), kDefaultRamp);

    EXPECT_EQ(curve->samplerTypeName(), "curve");
    EXPECT_EQ(curve->niceName(), "Curve");
    ZK::TypeInfo const info = ZK::getTypeInfoFromSampler(curve);
    EXPECT_EQ(info.config, kDefaultRamp);
    ASSERT_EQ(info.outputs.size(), 1u);
    EXPECT_EQ(info.outputs[0].name, "result");
    EXPECT_EQ(info.outputs[0].dataType, ZK::AttributeTypes::Float);
    ASSERT_EQ(info.parameters.size(), 1u);
    EXPECT_EQ(info.parameters[0].name, "parameter");
    EXPECT_EQ(info.parameters[0].value, "$strandu");
    EXPECT_EQ(info.parameters[0].label, "Curve Parameter");
}

TEST(CurveRampText, StoredTextsReadBackAndRewriteUnchanged)
{
    // The second text has a negative value and does not reach from 0 to 1. The third is a header
    // alone, which reads successfully as a ramp with no points.
    std::vector<std::string> const stored = {
        kDefaultRamp,
        "22 serialization::archive 19 2.50000000000000000e-01 7.50000000000000000e-01 1 "
        "1.00000000000000000e+00 -2.00000000000000000e+00 4",
        "22 serialization::archive 19",
    };
    for (std::string const& text : stored)
    {
        std::vector<ZK::QuorRampPoint> points;
        EXPECT_TRUE(ZK::QuorRampText::read(text, points)) << text;
        EXPECT_EQ(ZK::QuorRampText::write(points), text);
    }

    std::vector<ZK::QuorRampPoint> points;
    ASSERT_TRUE(ZK::QuorRampText::read(kDefaultRamp, points));
    ASSERT_EQ(points.size(), 3u);
    double const expected[] = {0.0, 0.5, 1.0};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(points[i].position, expected[i]);
        EXPECT_EQ(points[i].value, expected[i]);
        EXPECT_EQ(points[i].interpolation, 3);
    }
}

struct RampCase
{
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
    // letters, digits or underscores.
    char const* name;
    std::string text;
    bool readsCleanly;
    // Points left in the list after reading, also when reading fails.
    std::size_t points;
};

// GoogleTest finds this by argument type; without it, a failure would print the struct as raw
// bytes.
void PrintTo(RampCase const& c, std::ostream* os)
{
    *os << c.name;
}

class CurveRampReading : public ::testing::TestWithParam<RampCase>
{
};

TEST_P(CurveRampReading, KeepsThePointsReadBeforeAnyFailure)
{
    std::vector<ZK::QuorRampPoint> points;
    EXPECT_EQ(ZK::QuorRampText::read(GetParam().text, points), GetParam().readsCleanly);
    EXPECT_EQ(points.size(), GetParam().points);
}

// Two whole points, 0 0 1 and 1 1 1, then 2 2 with no interpolation code. A point counts only once
// all three of its tokens are read.
std::string const kTwoAndAHalf = "22 serialization::archive 19 0 0 1 1 1 1 2 2";

// The leading 22 is the length of the word serialization::archive, so 21 is refused even though
// the word is right. Library number 18 is accepted and 20 refused. 1e300 is a valid double but
// exceeds the largest float, about 3.4e38, so its point is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, CurveRampReading,
    ::testing::Values(RampCase{"Default", kDefaultRamp, true, 3},
                      RampCase{"TrailingBlank", kDefaultRamp + " ", true, 3},
                      RampCase{"TrailingLineBreak", kDefaultRamp + "\n", true, 3},
                      RampCase{"ThirdCodeMissing", kDefaultRamp.substr(0, kDefaultRamp.size() - 2), false, 2},
                      RampCase{"ThirdValueMissing", kTwoAndAHalf, false, 2},
                      RampCase{"Empty", "", false, 0},
                      RampCase{"WrongSignature", "22 serialization::archivf 19 0 0 3", false, 0},
                      RampCase{"WrongSignatureLength", "21 serialization::archive 19 0 0 3", false, 0},
                      RampCase{"HugeSignatureLength", "99999999999999 serialization::archive 19 0 0 3", false, 0},
                      RampCase{"OlderLibrary", "22 serialization::archive 18 0 0 3", true, 1},
                      RampCase{"NewerLibrary", "22 serialization::archive 20 0 0 3", false, 0},
                      RampCase{"NotANumber", "22 serialization::archive 19 0 0 3 x 1 3", false, 1},
                      RampCase{"OutOfFloatRange", "22 serialization::archive 19 0 1e300 3", false, 0}),
    [](::testing::TestParamInfo<RampCase> const& info) { return std::string(info.param.name); });

TEST(CurveRampText, PositionsAndValuesComeBackAtFloatPrecision)
{
    std::vector<ZK::QuorRampPoint> points;
    ASSERT_TRUE(ZK::QuorRampText::read(
        "22 serialization::archive 19 3.33333333333333315e-01 3.33333333333333315e-01 1", points));
    ASSERT_EQ(points.size(), 1u);
    // The nearest float to one third, written as a double. Keeping the text's full double
    // precision would fail this exact comparison.
    EXPECT_EQ(points[0].position, 0.3333333432674408);
    EXPECT_EQ(points[0].value, static_cast<double>(1.0f / 3.0f));
}

TEST_F(CurveSamplerTest, DefaultRampFollowsStrandu)
{
    std::vector<float> const v = values();
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_FLOAT_EQ(v[4], 1.0f);
    auto binding = curve->prepare(context, 0);
    EXPECT_TRUE(binding->validate());
    EXPECT_TRUE(context->errors.empty());
}

TEST_F(CurveSamplerTest, InterpolationCodesShapeTheRamp)
{
    // From 0 to 1 over [0, 1] with each interpolation, sampled at 0.25.
    struct
    {
        int code;
        // Code 0 holds the left point's value, code 1 is linear, and code 2 matches 3t² - 2t³: at
        // 0.25 that is 0.1875 - 0.03125 = 0.15625.
        float at025;
    } const cases[] = {{0, 0.0f}, {1, 0.25f}, {2, 0.15625f}};
    for (auto const& c : cases)
    {
        curve->setConfig(ZK::QuorRampText::write({{0.0, 0.0, c.code}, {1.0, 1.0, c.code}}));
        EXPECT_NEAR(values()[1], c.at025, 1e-6f) << c.code;
    }
}

TEST_F(CurveSamplerTest, UnknownInterpolationCodesAreHarmless)
{
    for (int code : {5, 7, 100, -1})
    {
        // The ramp's values run from 0.5 to 1, so the expected 0 cannot come from either point or
        // from blending them.
        curve->setConfig(ZK::QuorRampText::write({{0.0, 0.5, code}, {1.0, 1.0, code}}));
        auto binding = curve->prepare(context, 0);
        EXPECT_TRUE(binding->validate());
        context->uniform = 1;
        EXPECT_EQ(binding->evaluate().asFloat(), 0.0f) << code;
        context->uniform = 0;
    }
}

TEST_F(CurveSamplerTest, UnreadableRampsGiveZeroAndStillValidate)
{
    // The points after the misspelt signature would give 1 everywhere, so a 0 shows that they were
    // not used.
    for (std::string const& text : {std::string(), std::string("22 serialization::archivX 19 0 1 1 1 1 1")})
    {
        curve->setConfig(text);
        for (float v : values())
            EXPECT_EQ(v, 0.0f);
        auto binding = curve->prepare(context, 0);
        EXPECT_TRUE(binding->validate());
        EXPECT_TRUE(context->errors.empty());
    }
}

TEST_F(CurveSamplerTest, OutputIndexIsNotConsulted)
{
    auto const first = curve->prepare(context, 0);
    // The sampler declares a single output, so index 1 is past the end and must still give the
    // same values as index 0.
    auto const second = curve->prepare(context, 1);
    for (context->uniform = 0; context->uniform < 5; ++context->uniform)
        EXPECT_EQ(first->evaluate().asFloat(), second->evaluate().asFloat());
}

TEST_F(CurveSamplerTest, InputFromANestedSampler)
{
    // The ramp's input is an expression sampler doubling $strandu, read
    // through a linear ramp that halves its input.
    auto const doubler = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    doubler->setName("doubler");
    doubler->expressionParameter()->setString("$f0 * 2");
    doubler->getParameterPtr("float0")->setExpr("$strandu");
    curve->parameterParameter()->setSampler(doubler);
    // Positions reach 2 because the doubled input does at the last element. At element 3, 0.75
    // doubles to 1.5 and the ramp gives 0.75.
    curve->setConfig(ZK::QuorRampText::write({{0.0, 0.0, 1}, {2.0, 1.0, 1}}));
    std::vector<float> const v = values();
    EXPECT_NEAR(v[1], 0.25f, 1e-6f);
    EXPECT_NEAR(v[3], 0.75f, 1e-6f);

    // An error below the ramp is reported by the input, named as the ramp's
    // parameter.
    curve->setName("ramp");
    doubler->expressionParameter()->setString("$nothing");
    auto binding = curve->prepare(context, 0);
    EXPECT_FALSE(binding->validate());
    ASSERT_FALSE(context->errors.empty());
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // expression library's own wording open.
    EXPECT_EQ(context->errors[0].rfind("( ramp ) Error evaluating parameter parameter - ( doubler ) Expression error: ", 0),
              0u)
        << context->errors[0];
}

} // namespace
