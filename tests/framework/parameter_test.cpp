/*
 * Checks how a parameter turns what is set on it into expression text, values, samplers and a
 * hash, and how a container finds its parameters by name, index and tab. Many tests read a value,
 * change something and read again, because prepared bindings are kept between reads and must not
 * go stale. Hash and version tests compare two states instead of expecting fixed numbers. Two
 * kinds of state reach beyond a single parameter: environment variables, which are expanded on
 * reading, and default samplers, which parameters with equal expression text share.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zkMurmurHash.h"
#include "framework/zkParameterText.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterContainer.h"
#include "framework/zkVectorTypeParser.h"
#include "samplers/zkQuorExpressionSampler.h"

namespace
{

using ZK::QuorParameterContainer;

// One row: the float given to setFloat and the exact text getExpr must then return.
struct NumberCase
{
    float value;
    char const* text;
};

class FloatText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FloatText, SetFloatWritesGeneralNotation)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    parameter.setFloat(GetParam().value);
    EXPECT_EQ(parameter.getExpr(), GetParam().text);
}

// General notation keeps six significant digits and turns to an exponent below 0.0001 and from a
// million up. So 0.0001 stays decimal while 0.00001 becomes 1e-05, and 999999 stays whole while
// 1234567 is rounded to 1.23457e+06. Six digits also hide that 0.1f is not exactly 0.1.
INSTANTIATE_TEST_SUITE_P(Values, FloatText,
                         ::testing::Values(NumberCase{0.1f, "0.1"}, NumberCase{1.0f, "1"},
                                           NumberCase{0.5f, "0.5"}, NumberCase{0.00001f, "1e-05"},
                                           NumberCase{1234567.0f, "1.23457e+06"},
                                           NumberCase{-2.25f, "-2.25"}, NumberCase{0.0001f, "0.0001"},
                                           NumberCase{999999.0f, "999999"}));

TEST(ParameterValues, SetIntWritesDecimal)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterInt, ZK::kUIDefault);
    parameter.setInt(-3);
    EXPECT_EQ(parameter.getExpr(), "-3");
    // The sign must survive the way back as well, from the text "-3" to the integer.
    EXPECT_EQ(parameter.asInt(), -3);
}

TEST(ParameterValues, VectorSettersWriteBracketedComponents)
{
    for (ZK::ParameterType type : {ZK::kParameterVector, ZK::kParameterColor, ZK::kParameterPoint})
    {
        zkQuorParameter parameter("p", "p", type, ZK::kUIDefault);
        parameter.setVector(Imath::V3f(1.0f, 0.5f, 0.0f));
        EXPECT_EQ(parameter.getExpr(), "[1, 0.5, 0]");
        // Both setters are called on all three types: they write the same bracketed form whatever
        // the parameter's type, and the later call replaces the earlier text.
        parameter.setColor(Imath::V3f(0.25f, -1.0f, 3.0f));
        EXPECT_EQ(parameter.getExpr(), "[0.25, -1, 3]");
        EXPECT_EQ(parameter.asVector(), Imath::V3f(0.25f, -1.0f, 3.0f));
    }
}

// What setVector writes, the vector grammar must read back, including values
// whose general notation would need an exponent.
TEST(ParameterValues, WrittenVectorsReadBackThroughTheGrammar)
{
    std::vector<Imath::V3f> const values = {
        {1.0f, 0.5f, 0.0f},        {0.00001f, -0.0000123456f, 2.0f}, {1234567.0f, -9.87654e+12f, 1e-30f},
        {-0.001f, 100000.0f, 3.14159f}};
    for (auto const& value : values)
    {
        zkQuorParameter parameter("p", "p", ZK::kParameterVector, ZK::kUIDefault);
        parameter.setVector(value);
        std::string const text = parameter.getExpr();
        Imath::V3f const read = ZK::parseVectorType(text);
        for (int i = 0; i < 3; ++i)
        {
            // The expected number goes through text first, because writing rounds:
            // vectorComponent, for one, turns 1234567 into 1234570. Comparing with the original
            // value would fail for such inputs although the grammar read the text correctly.
            float const expected = std::stof(ZK::ParameterText::number(value[i]));
            EXPECT_FLOAT_EQ(read[i], expected) << text;
        }
        // The expression gives the same numbers.
        Imath::V3f const evaluated = parameter.asVector();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(evaluated[i], read[i]) << text;
    }
}

TEST(ParameterValues, VectorComponentText)
{
    struct Row
    {
        double value;
        char const* text;
    };
    // Six significant digits again, but written out without an exponent. 1234567 is rounded and
    // padded to 1234570, 9.999996e+06 rounds up into one more digit as 10000000, and
    // 1.23456789e-10 keeps 123457 after nine zeros. Trailing zeros of a fraction are dropped, so
    // -2.0 gives "-2".
    Row const rows[] = {{1e-05, "0.00001"},        {1234567.0, "1234570"},     {-1.5e-07, "-0.00000015"},
                        {1e+06, "1000000"},        {0.5, "0.5"},               {-2.0, "-2"},
                        {1.23456789e-10, "0.000000000123457"}, {9.999996e+06, "10000000"}};
    for (auto const& row : rows)
        EXPECT_EQ(ZK::ParameterText::vectorComponent(row.value), row.text) << row.value;
}

TEST(ParameterValues, EnvironmentReferencesExpandWhenRead)
{
    ::setenv("QUOR_TEST_PARAM_DIR", "/data/fur", 1);
    ::unsetenv("QUOR_TEST_PARAM_UNSET");

    zkQuorParameter text("file", "file", ZK::kParameterString, ZK::kUIFilePath);
    // A variable that is set is replaced by its value, while the reference to an unset one stays
    // in the text as written and does not turn into nothing. rawString still returns both
    // references, so expansion does not touch what is stored.
    text.setString("${QUOR_TEST_PARAM_DIR}/a_${QUOR_TEST_PARAM_UNSET}.fur");
    EXPECT_EQ(text.asString(), "/data/fur/a_${QUOR_TEST_PARAM_UNSET}.fur");
    EXPECT_EQ(text.rawString(), "${QUOR_TEST_PARAM_DIR}/a_${QUOR_TEST_PARAM_UNSET}.fur");

    zkQuorParameter number("n", "n", ZK::kParameterFloat, ZK::kUIDefault);
    // Expressions follow the same split: getExpr gives the expanded text and rawExpr the stored
    // one. Code that must keep the reference, not the value of the moment, needs the raw form.
    number.setExpr("${QUOR_TEST_PARAM_DIR}");
    EXPECT_EQ(number.getExpr(), "/data/fur");
    EXPECT_EQ(number.rawExpr(), "${QUOR_TEST_PARAM_DIR}");
}

TEST(ParameterValues, BooleanAndStringParametersHoldNoExpression)
{
    for (ZK::ParameterType type : {ZK::kParameterBoolean, ZK::kParameterString})
    {
        zkQuorParameter parameter("p", "p", type, ZK::kUIDefault);
        // setExpr has no effect on these two types. There is no sampler and no binding to
        // evaluate, and the numeric reads answer zero instead of failing.
        parameter.setExpr("1 + 2");
        EXPECT_EQ(parameter.getExpr(), "");
        EXPECT_EQ(parameter.sampler(), nullptr);
        EXPECT_EQ(parameter.getDefaultSamplerBinding(), nullptr);
        EXPECT_EQ(parameter.asInt(), 0);
        EXPECT_EQ(parameter.asFloat(), 0.0f);
        EXPECT_EQ(parameter.asVector(), Imath::V3f(0.0f));
        EXPECT_FALSE(parameter.attachable());
    }
    // A boolean keeps its value outside the expression, so setBoolean and asBoolean work without
    // any sampler.
    zkQuorParameter boolean("b", "b", ZK::kParameterBoolean, ZK::kUIDefault);
    boolean.setBoolean(true);
    EXPECT_TRUE(boolean.asBoolean());
}

TEST(ParameterValues, AttachableTypes)
{
    struct Row
    {
        ZK::ParameterType type;
        bool attachable;
        bool hasDefaultSampler;
    };
    // The two properties are independent. An int has a default sampler and so can evaluate an
    // expression, yet it is not attachable; booleans and strings have neither, and floats and the
    // three vector types have both.
    Row const rows[] = {{ZK::kParameterUnknown, false, true}, {ZK::kParameterInt, false, true},
                        {ZK::kParameterBoolean, false, false}, {ZK::kParameterFloat, true, true},
                        {ZK::kParameterString, false, false}, {ZK::kParameterVector, true, true},
                        {ZK::kParameterColor, true, true},    {ZK::kParameterPoint, true, true}};
    for (auto const& row : rows)
    {
        zkQuorParameter parameter("p", "p", row.type, ZK::kUIDefault);
        EXPECT_EQ(parameter.attachable(), row.attachable) << int(row.type);
        EXPECT_EQ(parameter.sampler() != nullptr, row.hasDefaultSampler) << int(row.type);
    }
}

TEST(ParameterSamplers, OutputIndexCountsOnlyWhileAttached)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    // The index is remembered but reported as 0 until a sampler is attached; then the 2 set here
    // appears without being set again.
    parameter.setSamplerOutput(2);
    EXPECT_EQ(parameter.samplerOutput(), 0);
    parameter.setSampler(std::make_shared<ZK::QuorExpressionSampler>(0, 0));
    EXPECT_EQ(parameter.samplerOutput(), 2);
    parameter.setSampler(nullptr);
    EXPECT_EQ(parameter.samplerOutput(), 0);
    // Detaching falls back to the default sampler, so a float parameter is not left without one.
    EXPECT_EQ(parameter.sampler(), parameter.defaultSampler());
}

TEST(ParameterSamplers, AttachingAfterAReadIsSeenByTheNextRead)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    parameter.setFloat(1.5f);
    // This read comes first on purpose: it prepares a binding for the default sampler, which the
    // attachment below has to displace.
    EXPECT_FLOAT_EQ(parameter.asFloat(), 1.5f);

    auto attached = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    // While attached, the sampler's own expression decides the value, 4 * 2 = 8, and the
    // parameter's 1.5 is passed over.
    attached->expressionParameter()->setString("4 * 2");
    parameter.setSampler(attached);
    EXPECT_FLOAT_EQ(parameter.asFloat(), 8.0f);

    parameter.setSampler(nullptr);
    parameter.setExpr("-2.9");
    // asInt cuts off toward zero: -2.9 gives -2, where rounding or flooring would give -3.
    EXPECT_EQ(parameter.asInt(), -2);
}

TEST(ParameterSamplers, AttributeExpressionsReadZeroOutsideAnElement)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    parameter.setExpr("$strandu + 1");
    // Without an element the whole expression reads as 0. It is not evaluated with $strandu as 0,
    // which would give 1.
    EXPECT_EQ(parameter.asFloat(), 0.0f);
}

TEST(ParameterSamplers, EveryThreadReadsThroughItsOwnBinding)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterVector, ZK::kUIDefault);
    parameter.setExpr("[1, 2, 3] * 2");
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of these two vectors, and the slots are read after the
    // joins, so no lock is needed.
    std::vector<int> wrong(8, 0);
    std::vector<ZK::QuorSamplerBinding*> bindings(8, nullptr);
    for (int t = 0; t < 8; ++t)
    {
        // t is captured by value because the loop goes on changing it. The other captures are
        // references, which hold because all threads are joined before the test returns.
        threads.emplace_back([&, t] {
            // Only the address is kept, to be compared below; the binding is not used through this
            // pointer.
            bindings[t] = parameter.getDefaultSamplerBinding().get();
            for (int i = 0; i < 1000; ++i)
                if (parameter.asVector() != Imath::V3f(2, 4, 6))
                    ++wrong[t];
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ(wrong[t], 0);
        // Compares each pair once, 28 pairs for 8 threads. One binding shared by two threads would
        // fail here even if all the values came out right.
        for (int u = 0; u < t; ++u)
            EXPECT_NE(bindings[t], bindings[u]);
    }
}

// Starts from a fresh hash on each call, so two results can be compared directly and depend on
// nothing hashed before.
ZK::MurmurHash hashOf(zkQuorParameter const& parameter)
{
    ZK::MurmurHash hash;
    parameter.hash(hash);
    return hash;
}

TEST(ParameterHash, LabelsAndFlagsDoNotEnterTheHash)
{
    // The names differ too, along with the labels and UI types, so the equality below shows that a
    // parameter's hash leaves out its own name.
    zkQuorParameter a("p", "Label A", ZK::kParameterFloat, ZK::kUIDefault);
    zkQuorParameter b("q", "Label B", ZK::kParameterFloat, ZK::kUIFilePath);
    a.setFloat(0.5f);
    b.setFloat(0.5f);
    b.hidden = true;
    b.softMax = 100.0f;
    b.expressionHint = true;
    EXPECT_EQ(hashOf(a), hashOf(b));

    // The counter-check: a hash that ignored everything would pass the equality above but fail
    // here.
    b.setFloat(0.25f);
    EXPECT_NE(hashOf(a), hashOf(b));
}

TEST(ParameterHash, ValuesAndAttachedSamplersEnterTheHash)
{
    zkQuorParameter a("p", "p", ZK::kParameterBoolean, ZK::kUIDefault);
    zkQuorParameter b("p", "p", ZK::kParameterBoolean, ZK::kUIDefault);
    b.setBoolean(true);
    EXPECT_NE(hashOf(a), hashOf(b));

    zkQuorParameter s("p", "p", ZK::kParameterString, ZK::kUIDefault);
    zkQuorParameter t("p", "p", ZK::kParameterString, ZK::kUIDefault);
    s.setString("x");
    // t was never given a value, so a set string must hash differently from an untouched one.
    EXPECT_NE(hashOf(s), hashOf(t));

    zkQuorParameter f("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    ZK::MurmurHash const before = hashOf(f);
    auto attached = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    f.setSampler(attached);
    // The text is set after attaching, so the hash is taken from the sampler's state at the time
    // of hashing, not from the moment of attachment.
    attached->expressionParameter()->setString("7");
    EXPECT_NE(hashOf(f), before);
}

TEST(ParameterHash, CyclicAttachmentsHashWithoutEndlessRecursion)
{
    auto a = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    auto b = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    // a's input is driven by b and b's input by a, so hashing a leads back to a. The hash has to
    // notice the return and stop there.
    a->getParameterPtr("float0")->setSampler(b);
    b->getParameterPtr("float0")->setSampler(a);
    ZK::MurmurHash first;
    a->hash(first);
    // The second pass must match the first. Marks left behind by the first walk through the cycle
    // would change what this one visits.
    ZK::MurmurHash second;
    a->hash(second);
    EXPECT_EQ(first, second);
    // Break the cycle so that both samplers are released.
    a->getParameterPtr("float0")->setSampler(nullptr);
}

// The framework builds a new fixture for each test, so every test starts with an empty container
// and no tabs.
class ContainerTest : public ::testing::Test
{
protected:
    QuorParameterContainer container;
};

TEST_F(ContainerTest, TypedCreationStoresDefaultText)
{
    container.setTab("Parameters");
    struct Row
    {
        QuorParameterContainer::ParameterPtr parameter;
        ZK::ParameterType type;
        std::string expression;
    };
    // Text defaults are stored as given, without being evaluated: "3 + 1" stays "3 + 1". Numbers
    // become text, and vectors get two fixed decimals, so (1, 0.5, 0) gives "[1.00, 0.50, 0.00]"
    // here but "[1, 0.5, 0]" through setVector.
    Row const rows[] = {
        {container.createParameterFloat("half", 0.5f, "Half"), ZK::kParameterFloat, "0.5"},
        {container.createParameterFloat("two", 2.0f, "Two"), ZK::kParameterFloat, "2"},
        {container.createParameterFloat("u", "$strandu"), ZK::kParameterFloat, "$strandu"},
        {container.createParameterInt("count", 7), ZK::kParameterInt, "7"},
        {container.createParameterInt("countText", "3 + 1"), ZK::kParameterInt, "3 + 1"},
        {container.createParameterVector("v", Imath::V3f(1, 0.5f, 0)), ZK::kParameterVector, "[1.00, 0.50, 0.00]"},
        {container.createParameterColor("c", Imath::V3f(1, 0.5f, 0)), ZK::kParameterColor, "[1.00, 0.50, 0.00]"},
        {container.createParameterPoint("p", Imath::V3f(1, 0.5f, 0)), ZK::kParameterPoint, "[1.00, 0.50, 0.00]"},
        {container.createParameterVector("vt", "[$s, 0, 0]"), ZK::kParameterVector, "[$s, 0, 0]"},
        {container.createParameterColor("ct", "[1, 1, 1]"), ZK::kParameterColor, "[1, 1, 1]"},
        {container.createParameterPoint("pt", "[0, 1, 0]"), ZK::kParameterPoint, "[0, 1, 0]"},
    };
    for (auto const& row : rows)
    {
        EXPECT_EQ(row.parameter->type(), row.type) << row.parameter->name();
        EXPECT_EQ(row.parameter->getExpr(), row.expression) << row.parameter->name();
        // The lookup returns the very object that creation returned, so changes made through
        // either pointer are seen through the other.
        EXPECT_EQ(container.getParameterPtr(row.parameter->name()), row.parameter);
    }
    auto boolean = container.createParameterBoolean("on", true, "On");
    EXPECT_EQ(boolean->type(), ZK::kParameterBoolean);
    EXPECT_TRUE(boolean->asBoolean());
    auto text = container.createParameterString("file", "a.fur", "File", ZK::kUIFilePath);
    EXPECT_EQ(text->asString(), "a.fur");
    EXPECT_EQ(text->uiType(), ZK::kUIFilePath);
    // The 11 rows plus the boolean and the string all joined the tab set at the start.
    EXPECT_EQ(container.tabs()[0].parameterNames.size(), 13u);
}

TEST_F(ContainerTest, EmptyLabelBecomesTheName)
{
    auto parameter = container.createParameter("density", "", ZK::kParameterFloat, ZK::kUIDefault, false);
    // Only an empty label is replaced by the name; a given one is kept, as "Width" shows.
    EXPECT_EQ(parameter->label(), "density");
    EXPECT_EQ(container.createParameterFloat("w", 1.0f, "Width")->label(), "Width");
}

TEST_F(ContainerTest, OrderLookupAndOutOfRangeNames)
{
    container.createParameterFloat("a", 1.0f);
    container.createParameterFloat("b", 2.0f);
    EXPECT_EQ(container.numParameters(), 2);
    EXPECT_EQ(container.getParameterName(0), "a");
    EXPECT_EQ(container.getParameterName(1), "b");
    // An index below zero or past the end gives an empty name or a null pointer instead of an
    // error. With two parameters, 2 is the first index out of range.
    EXPECT_EQ(container.getParameterName(-1), "");
    EXPECT_EQ(container.getParameterName(2), "");
    EXPECT_EQ(container.getParameterPtr(2), nullptr);
    EXPECT_EQ(container.getParameterPtr("missing"), nullptr);
    EXPECT_EQ(container.getParameterPtr(1)->name(), "b");
}

TEST_F(ContainerTest, ASecondCreationReplacesAndIsListedTwice)
{
    auto first = container.createParameterFloat("a", 1.0f);
    auto second = container.createParameterFloat("a", 2.0f);
    // The order list grows with each creation, while the name leads to the newest parameter. Both
    // list entries therefore resolve to `second`, and `first` can no longer be reached through the
    // container.
    EXPECT_EQ(container.numParameters(), 2);
    EXPECT_EQ(container.getParameterPtr("a"), second);
    EXPECT_EQ(container.getParameterPtr(0), second);

    ZK::MurmurHash twice;
    container.hashParameters(twice);
    ZK::MurmurHash expected;
    // Hashing goes through the order list, so the replacing parameter enters twice. Hashing it
    // once would give another result and fail the comparison.
    second->hash(expected);
    second->hash(expected);
    EXPECT_EQ(twice, expected);
}

TEST_F(ContainerTest, TabsCollectParametersInJoiningOrder)
{
    container.createParameterFloat("untabbed", 1.0f);
    container.setTab("Parameters");
    container.createParameterFloat("a", 1.0f);
    container.setTab("Common");
    container.createParameterFloat("b", 1.0f);
    // Naming an existing tab goes back to it and does not add a third. That is how "c" lands
    // behind "a" although "b" was created in between.
    container.setTab("Parameters");
    container.createParameterFloat("c", 1.0f);

    ASSERT_EQ(container.tabs().size(), 2u);
    EXPECT_EQ(container.tabs()[0].name, "Parameters");
    EXPECT_THAT(container.tabs()[0].parameterNames, ::testing::ElementsAre("a", "c"));
    EXPECT_THAT(container.tabs()[1].parameterNames, ::testing::ElementsAre("b"));
    // Counted, listed and hashed although in no tab.
    EXPECT_EQ(container.numParameters(), 4);
    EXPECT_EQ(container.getParameterName(0), "untabbed");

    container.clearTabs();
    container.createParameterFloat("d", 1.0f);
    EXPECT_TRUE(container.tabs().empty());
    // Clearing removes the tabs but keeps the name of the current one. Creating "d" does not bring
    // the tab back, so "d" is in no tab.
    EXPECT_EQ(container.currentTab(), "Parameters");
}

TEST(ValueSerializer, VectorDefaultsUseTwoDecimals)
{
    // Two fixed decimals make these defaults lossy: 0.006 is stored as 0.01 and -1.234 as -1.23.
    // Large values are written out in full, without an exponent.
    EXPECT_EQ(ZK::QuorValueSerializer<Imath::V3f>::map(Imath::V3f(1, 0.5f, 0)), "[1.00, 0.50, 0.00]");
    EXPECT_EQ(ZK::QuorValueSerializer<Imath::V3f>::map(Imath::V3f(-1.234f, 1e6f, 0.006f)),
              "[-1.23, 1000000.00, 0.01]");
}

} // namespace

namespace
{

// A parameter's own reads see edits made anywhere in the samplers attached below it.
TEST(ParameterSamplers, EditsOfAnAttachedSamplerReachTheNextRead)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    auto attached = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    // $f0 reads the sampler's own parameter float0, which still gives 0 here, so the first result
    // is 0 + 1 = 1.
    attached->expressionParameter()->setString("$f0 + 1");
    parameter.setSampler(attached);
    EXPECT_FLOAT_EQ(parameter.asFloat(), 1.0f);

    attached->expressionParameter()->setString("$f0 + 2");
    EXPECT_FLOAT_EQ(parameter.asFloat(), 2.0f);

    // This edit lies one level deeper, in an input of the attached sampler, and must still reach
    // the parameter above: 5 + 2 = 7.
    attached->getParameterPtr("float0")->setFloat(5.0f);
    EXPECT_FLOAT_EQ(parameter.asFloat(), 7.0f);

    // Unchanged settings keep the prepared binding.
    auto const binding = parameter.getDefaultSamplerBinding();
    // Compares identity, not values: a binding rebuilt on every read would give correct numbers
    // but fail here.
    EXPECT_EQ(parameter.getDefaultSamplerBinding(), binding);
}

} // namespace

TEST(ParameterVersion, ChangesWithTheParameterAndWhatIsAttachedBelowItOnly)
{
    zkQuorParameter a("a", "A", ZK::kParameterFloat, ZK::kUIDefault);
    zkQuorParameter b("b", "B", ZK::kParameterFloat, ZK::kUIDefault);
    a.setExpr("1");
    b.setExpr("2");
    // Versions are compared only for being equal or not, so nothing here relies on them counting
    // up or on the size of a step.
    unsigned long const aBefore = a.version();
    unsigned long const bBefore = b.version();
    a.setExpr("3");
    EXPECT_NE(a.version(), aBefore);
    EXPECT_EQ(b.version(), bBefore) << "another parameter's change leaves b's bindings alone";
    EXPECT_FLOAT_EQ(a.asFloat(), 3.0f);
    EXPECT_FLOAT_EQ(b.asFloat(), 2.0f);
}

// Parameters of one expression text share one default sampler; a new text
// never changes a sampler another parameter reads.
TEST(ParameterSamplers, SharedDefaultSamplersAreNeverChangedUnderAnotherParameter)
{
    zkQuorParameter a("a", "A", ZK::kParameterFloat, ZK::kUIDefault);
    zkQuorParameter b("b", "B", ZK::kParameterFloat, ZK::kUIDefault);
    a.setExpr("1.5");
    b.setExpr("1.5");
    // Equal text means the same sampler object, not merely an equal one.
    EXPECT_EQ(a.defaultSampler(), b.defaultSampler());
    EXPECT_FLOAT_EQ(b.asFloat(), 1.5f);
    a.setExpr("4");
    // The new text moves a to another sampler. Had the shared one been edited in place, b would
    // now read 4 without having been touched.
    EXPECT_NE(a.defaultSampler(), b.defaultSampler());
    EXPECT_FLOAT_EQ(a.asFloat(), 4.0f);
    EXPECT_FLOAT_EQ(b.asFloat(), 1.5f);
    EXPECT_EQ(b.getExpr(), "1.5");
    auto const shared = std::dynamic_pointer_cast<ZK::QuorExpressionSampler>(b.defaultSampler());
    // Stops the test on a failed cast, because the next line follows the pointer.
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->expressionParameter()->rawString(), "1.5");
}

// Going back to an earlier text brings back that text's shared sampler; the
// reads above it must still see every change.
TEST(ParameterSamplers, ReturningToAnEarlierTextReachesTheReadsAbove)
{
    zkQuorParameter parameter("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    auto attached = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    attached->expressionParameter()->setString("$f0 * 10");
    parameter.setSampler(attached);
    std::shared_ptr<zkQuorParameter> const input = attached->getParameterPtr("float0");
    zkQuorParameter keeper("k", "k", ZK::kParameterFloat, ZK::kUIDefault);
    // Holds the text "1" throughout, so the sampler shared for it keeps a second user while
    // `input` moves on to other texts.
    keeper.setExpr("1");
    // The expected reads are 10, 20, 10, 30 and 10. A binding left over from the text before would
    // show at once, for example as 20 in the third step.
    for (char const* text : {"1", "2", "1", "3", "1"})
    {
        input->setExpr(text);
        EXPECT_FLOAT_EQ(parameter.asFloat(), 10.0f * std::stof(text)) << text;
    }
}
