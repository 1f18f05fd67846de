/*
 * Tests the way from variables to evaluated parameter values: attribute and local variables,
 * parsed expressions, the sampler that binds an expression to a context, and queries that capture
 * a parameter at one moment. A sampler's prepare gives a binding for one context, and evaluating
 * that binding reads the variables as they stand then, so moving an index afterwards changes the
 * result. Expressions that cannot be used give zero and leave their error texts in the recording
 * context. Several tests run on worker threads or share one sampler between threads, each thread
 * with its own context and binding.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorParameterQuery.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "sampler_test_support.h"

namespace
{

using QuorTest::FixedSampler;
using QuorTest::RecordingContext;
using ::testing::ElementsAre;

TEST(AttributeVariables, TypedElementsFillThreeComponents)
{
    std::vector<int> ints = {4, -7};
    std::vector<float> floats = {2.5f, 0.0f, 1.0f};
    std::vector<Imath::V3f> vectors = {{1, 2, 3}};
    std::vector<Imath::C3f> colors = {{0.1f, 0.2f, 0.3f}};
    // The variables are built on the addresses of the vectors, so the vectors have to outlive
    // them.
    zkQuorAttrVarType<int> i(&ints);
    zkQuorAttrVarType<float> f(&floats);
    zkQuorAttrVarType<Imath::V3f> v(&vectors);
    zkQuorAttrVarType<Imath::C3f> c(&colors);

    double out[3];
    i.setIndex(1);
    i.eval(out);
    // A scalar element is repeated in all three components, whereas a vector element fills them
    // one by one.
    EXPECT_THAT(out, ElementsAre(-7.0, -7.0, -7.0));
    f.setIndex(0);
    f.eval(out);
    EXPECT_THAT(out, ElementsAre(2.5, 2.5, 2.5));
    v.setIndex(0);
    v.eval(out);
    EXPECT_THAT(out, ElementsAre(1.0, 2.0, 3.0));
    c.setIndex(0);
    EXPECT_FLOAT_EQ(float(c.value().z), 0.3f);
    EXPECT_EQ(f.size(), 3);
}

TEST(AttributeVariables, OutOfRangeIndexKeepsTheValue)
{
    std::vector<float> floats = {1.0f, 2.0f, 3.0f};
    zkQuorAttrVarType<float> f(&floats);
    // Before an index is set the value is zero, not the first element.
    EXPECT_EQ(f.value(), Imath::V3d(0.0));
    f.setIndex(1);
    // With three elements, 5 and -1 both lie outside and are ignored, so the value of element 1
    // stays in place.
    f.setIndex(5);
    f.setIndex(-1);
    EXPECT_EQ(f.value(), Imath::V3d(2.0));

    // A missing array behaves like an empty one: its size is 0 and no index is accepted.
    zkQuorAttrVarType<float> none(nullptr);
    none.setIndex(0);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.value(), Imath::V3d(0.0));
}

TEST(AttributeVariables, FollowingAnIndexFetchesOnlyWhenRead)
{
    std::vector<float> floats = {10.0f, 20.0f, 30.0f};
    zkQuorAttrVarType<float> f(&floats);
    int index = 0;
    // The variable keeps the address of this cell and looks at it when evaluated, so the loop
    // below only changes the integer and never calls setIndex.
    f.followIndex(&index);
    double out[3];
    // Read in turn, the indices give 30, 10 and 20; 7 is refused, so 20 is still there at the end.
    for (int i : {2, 0, 1, 7})
    {
        index = i;
        f.eval(out);
    }
    // 7 is outside: the variable keeps element 1.
    EXPECT_EQ(out[0], 20.0);
}

TEST(LocalVariables, SetAndGet)
{
    zkQuorLocalVar local;
    EXPECT_EQ(local.getVector(), Imath::V3f(0.0f));
    // Setting a float fills all three components, while getFloat after setVector returns only the
    // first.
    local.setFloat(1.5f);
    EXPECT_EQ(local.getVector(), Imath::V3f(1.5f));
    local.setVector(Imath::V3f(1, 2, 3));
    EXPECT_EQ(local.getFloat(), 1.0f);
    double out[3];
    local.eval(out);
    EXPECT_THAT(out, ElementsAre(1.0, 2.0, 3.0));
}

// Gives each test a context with the attribute "width", standing at its first element with value
// 5, and the local variable "elementCount" with value 100. The results worked out in the tests
// start from these two numbers.
class ExpressionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_shared<RecordingContext>();
        attribute = {5.0f, 6.0f};
        auto variable = std::make_shared<zkQuorAttrVarType<float>>(&attribute);
        variable->setIndex(0);
        context->variables["width"] = variable;
        context->localVariables["elementCount"] = std::make_shared<zkQuorLocalVar>();
        context->localVariables["elementCount"]->setFloat(100.0f);
    }

    std::shared_ptr<RecordingContext> context;
    // The "width" variable was built on this vector's address, so the vector is a member and not a
    // local of SetUp.
    std::vector<float> attribute;
};

TEST_F(ExpressionTest, NamesResolveOwnThenLocalThenAttribute)
{
    // The same name gets a different value in each place, -1 here, -2 among the locals and 5 as an
    // attribute, so the result shows which one answered.
    zkQuorLocalVarMap own;
    own["width"] = std::make_shared<zkQuorLocalVar>();
    own["width"]->setFloat(-1.0f);
    context->localVariables["width"] = std::make_shared<zkQuorLocalVar>();
    context->localVariables["width"]->setFloat(-2.0f);

    zkQuorParameterExpr withOwn("$width", context->parameterContext(), &own);
    EXPECT_EQ(withOwn.asFloat(), -1.0f);
    zkQuorParameterExpr withLocal("$width", context->parameterContext(), nullptr);
    EXPECT_EQ(withLocal.asFloat(), -2.0f);
    // With the local gone the attribute becomes visible again, and 5 + 100 gives 105.
    context->localVariables.erase("width");
    zkQuorParameterExpr withAttribute("$width + $elementCount", context->parameterContext(), nullptr);
    EXPECT_EQ(withAttribute.asFloat(), 105.0f);
    zkQuorParameterExpr withoutContext("$width", nullptr, nullptr);
    EXPECT_FALSE(withoutContext.isValid());
    EXPECT_EQ(withoutContext.asVector(), Imath::V3f(0.0f));
}

TEST_F(ExpressionTest, ScalarResultsFillAllComponentsAndIntsTruncate)
{
    struct Row
    {
        char const* text;
        Imath::V3f vector;
        int integer;
    };
    // Integers cut toward zero, so -2.9 gives -2 and not -3, and a vector answers with its first
    // component. The last text does not parse and reads as zero throughout.
    Row const rows[] = {{"2.5", {2.5f, 2.5f, 2.5f}, 2},   {"-2.9", {-2.9f, -2.9f, -2.9f}, -2},
                        {"[1, 2, 3]", {1, 2, 3}, 1},      {"$width * [1, 0, 2]", {5, 0, 10}, 5},
                        {"clamp(7, 0, 4)", {4, 4, 4}, 4}, {"1 +", {0, 0, 0}, 0}};
    for (auto const& row : rows)
    {
        zkQuorParameterExpr expression(row.text, context->parameterContext(), nullptr);
        EXPECT_EQ(expression.asVector(), row.vector) << row.text;
        EXPECT_EQ(expression.asInt(), row.integer) << row.text;
    }
}

TEST_F(ExpressionTest, ErrorTextsComeFromOurOwnTable)
{
    struct Row
    {
        char const* text;
        char const* error;
    };
    // Each text must yield exactly one message. The last row shows that a vector of two components
    // is refused rather than padded to three.
    Row const rows[] = {{"$nothing", "No variable named 'nothing'"},
                        {"nofunc(1)", "Function 'nofunc' has no definition"},
                        {"1 +", "Unexpected end of expression"},
                        {"[1, 2]", "Expression generated type constant Float[2] incompatible with desired type "
                                   "varying Float[3]"}};
    for (auto const& row : rows)
    {
        zkQuorParameterExpr expression(row.text, context->parameterContext(), nullptr);
        EXPECT_FALSE(expression.isValid()) << row.text;
        EXPECT_THAT(expression.errorTexts(), ElementsAre(row.error)) << row.text;
    }
}

// Builds a text of known size: ("1", "+1", 3) gives "1+1+1+1", with three operators and the value
// 4. A term may hold more than one operator, so "*1-1" repeated 30000 times has 60000.
std::string operatorChain(char const* head, char const* term, int terms)
{
    std::string text = head;
    for (int i = 0; i < terms; ++i)
        text += term;
    return text;
}

// Runs job on a TBB worker thread (with a worker's stack, smaller than the
// main thread's) and waits for it: the calling thread takes no part.
template <typename Job>
void onWorkerThread(Job job)
{
    // The arena has two slots and reserves none for application threads, so the queued job can run
    // only on a worker.
    tbb::task_arena arena(2, 0);
    std::promise<void> done;
    arena.enqueue([&] {
        job();
        done.set_value();
    });
    // The caller blocks on the future instead of waiting inside the arena, where it could pick up
    // work itself. The wait also keeps the captured references alive until the job is done.
    done.get_future().get();
}

TEST_F(ExpressionTest, OverlongOrOverdeepTextsAreRefusedBeforeParsing)
{
    struct Row
    {
        std::string text;
        float value;        // when accepted
        char const* refusal; // start of the one error, when refused
    };
    // Each statement sets a to 1 + (limit - 1), which equals the limit and is the value expected
    // of that row. Added up, the hundred statements would be far over the limit.
    std::string manyStatements;
    for (int i = 0; i < 100; ++i)
        manyStatements += operatorChain("a = 1", " + 1", kQuorExpressionMaxOperators - 1) + ";\n";
    manyStatements += "a";
    // The limits are tried on both sides: exactly the allowed number of operators evaluates to
    // that number plus one, and one operator more is refused. The last row has one character
    // followed by as many blanks as the length limit, so it is one too long.
    std::vector<Row> const rows = {
        {operatorChain("1", "+1", 49999), 0.0f, "Expression is too complex: 49999 operators in one statement"},
        {operatorChain("1", "*1-1", 30000), 0.0f, "Expression is too complex: 60000 operators"},
        {operatorChain("1", "+1", kQuorExpressionMaxOperators), float(kQuorExpressionMaxOperators + 1), nullptr},
        {operatorChain("1", "+1", kQuorExpressionMaxOperators + 1), 0.0f, "Expression is too complex"},
        // Statements are siblings: their operators do not add up.
        {manyStatements, float(kQuorExpressionMaxOperators), nullptr},
        // A block adds to the statement that opens it.
        {"if (1) {" + operatorChain("a = 1", "+1", kQuorExpressionMaxOperators) + ";} else {a = 0;} a", 0.0f,
         "Expression is too complex"},
        // Operators in comments and strings do not count.
        {"2 # " + std::string(5000, '+') + "\n", 2.0f, nullptr},
        {"1" + std::string(kQuorExpressionMaxLength, ' '), 0.0f, "Expression is too long"},
    };
    // Both vectors get their full size first, so each parallel iteration writes only its own
    // slots. The checks wait until the worker is done and run on the test's thread.
    std::vector<std::vector<std::string>> errors(rows.size());
    std::vector<Imath::V3f> values(rows.size());
    onWorkerThread([&] {
        tbb::parallel_for(std::size_t(0), rows.size(), [&](std::size_t i) {
            zkQuorParameterExpr const expression(rows[i].text, context->parameterContext(), nullptr);
            errors[i] = expression.errorTexts();
            values[i] = expression.asVector();
        });
    });
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        std::string const name = "row " + std::to_string(i);
        if (rows[i].refusal)
        {
            // A refused text must give this one error and nothing further from the parser, and it
            // must evaluate to zero.
            ASSERT_EQ(errors[i].size(), 1u) << name;
            EXPECT_THAT(errors[i][0], ::testing::StartsWith(rows[i].refusal)) << name;
            EXPECT_EQ(values[i], Imath::V3f(0.0f)) << name;
        }
        else
        {
            EXPECT_THAT(errors[i], ::testing::IsEmpty()) << name;
            EXPECT_EQ(values[i], Imath::V3f(rows[i].value)) << name;
        }
    }
}

TEST(ExpressionErrorTable, ArgumentsAreInsertedVerbatim)
{
    // The first argument looks like a format directive and has to come out unchanged, which shows
    // that arguments are never treated as format strings.
    KSeExpr::Expression::Error const error(KSeExpr::ErrorCode::TypeMismatch12, {"%s", "b"}, 0, 1);
    EXPECT_EQ(zkQuorExpressionErrorText(error), "Type mismatch. First: %s Second: b");
    // An argument that the message needs but the error does not carry is filled in as nothing,
    // without reading past the list.
    KSeExpr::Expression::Error const missing(KSeExpr::ErrorCode::UndeclaredVariable, {}, 0, 1);
    EXPECT_EQ(zkQuorExpressionErrorText(missing), "No variable named ''");
    KSeExpr::Expression::Error const unknown(KSeExpr::ErrorCode::Unknown, {}, 0, 1);
    EXPECT_EQ(zkQuorExpressionErrorText(unknown), "Unknown error");
}

class ExpressionSamplerTest : public ExpressionTest {};

TEST_F(ExpressionSamplerTest, InputsAndAttachedSamplersFeedTheVariables)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(4, 4);
    sampler->getParameterPtr("float0")->setFloat(3.0f);
    sampler->getParameterPtr("vector1")->setSampler(std::make_shared<FixedSampler>(Imath::V3f(1, 2, 3)));
    // The input parameters "float0" and "vector1" appear in the text as $f0 and $v1. The attached
    // sampler supplies (1, 2, 3), which times 3 gives (3, 6, 9).
    sampler->expressionParameter()->setString("$f0 * $v1");
    auto binding = sampler->prepare(context, 0);
    EXPECT_TRUE(binding->validate());
    EXPECT_EQ(binding->evaluate().asVector(), Imath::V3f(3, 6, 9));

    // An input that was never set still counts as a known variable and reads zero. The changed
    // text takes effect through a fresh call to prepare.
    sampler->expressionParameter()->setString("$f2");
    EXPECT_EQ(sampler->prepare(context, 0)->evaluate().asVector(), Imath::V3f(0.0f));
}

TEST_F(ExpressionSamplerTest, InputVariablesHideAttributesOfTheSameName)
{
    // The context now answers 5 for $f0 as well, so the 42 below can only come from the sampler's
    // own input.
    context->variables["f0"] = context->variables["width"];
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    sampler->getParameterPtr("float0")->setExpr("42");
    sampler->expressionParameter()->setString("$f0");
    EXPECT_EQ(sampler->prepare(context, 0)->evaluate().asFloat(), 42.0f);
}

TEST_F(ExpressionSamplerTest, EmptyTextAndOtherOutputsAnswerZero)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->expressionParameter()->setString("");
    auto binding = sampler->prepare(context, 0);
    EXPECT_TRUE(binding->validate());
    EXPECT_EQ(binding->evaluate().asVector(), Imath::V3f(0.0f));
    EXPECT_TRUE(context->errors.empty());

    sampler->expressionParameter()->setString("[1, 2, 3]");
    // The second argument selects the output. An output other than 0 gives zero, although the
    // expression itself is valid and not zero.
    EXPECT_EQ(sampler->prepare(context, 1)->evaluate().asVector(), Imath::V3f(0.0f));
}

TEST_F(ExpressionSamplerTest, InvalidExpressionsReportEveryErrorWithTheSamplerName)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->setName("expr1");
    sampler->expressionParameter()->setString("$undefined");
    auto binding = sampler->prepare(context, 0);
    EXPECT_EQ(binding->evaluate().asVector(), Imath::V3f(0.0f));
    EXPECT_FALSE(binding->validate());
    // Evaluating and validating the same binding leaves a single message, not one for each call.
    EXPECT_THAT(context->errors, ElementsAre("( expr1 ) Expression error: No variable named 'undefined'"));

    // A default expression sampler has no name: two blanks in the parentheses.
    zkQuorParameter parameter("p", "p", ZK::kParameterFloat, ZK::kUIDefault);
    parameter.setExpr("$undefined");
    context->errors.clear();
    EXPECT_FALSE(parameter.sampler()->prepare(context, 0)->validate());
    EXPECT_THAT(context->errors, ElementsAre("(  ) Expression error: No variable named 'undefined'"));
}

TEST_F(ExpressionSamplerTest, AnOverdeepExpressionFromAGraphIsReportedOnAWorkerThread)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->setName("expr1");
    sampler->expressionParameter()->setString(operatorChain("1", "+1", 49999));
    // Both results start out opposite to what is expected, valid and 1, so the test also fails if
    // the job never writes them.
    bool valid = true;
    ZK::QuorSample value(Imath::V3f(1.0f));
    onWorkerThread([&] {
        auto binding = sampler->prepare(context, 0);
        valid = binding->validate();
        value = binding->evaluate();
    });
    EXPECT_FALSE(valid);
    EXPECT_EQ(value.asVector(), Imath::V3f(0.0f));
    ASSERT_EQ(context->errors.size(), 1u);
    EXPECT_THAT(context->errors[0],
                ::testing::StartsWith("( expr1 ) Expression error: Expression is too complex: 49999 operators"));
}

TEST_F(ExpressionSamplerTest, PerElementValuesFollowTheVariables)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->expressionParameter()->setString("$width * 2 + $elementCount");
    // One binding serves all three results: 5 * 2 + 100 = 110, then 6 * 2 + 100 = 112 after the
    // index moves, then 12 with the local at 0. A binding that remembered its first result would
    // fail here.
    auto binding = sampler->prepare(context, 0);
    EXPECT_EQ(binding->evaluate().asFloat(), 110.0f);
    context->variables["width"]->setIndex(1);
    EXPECT_EQ(binding->evaluate().asFloat(), 112.0f);
    context->localVariables["elementCount"]->setFloat(0.0f);
    EXPECT_EQ(binding->evaluate().asFloat(), 12.0f);
}

TEST_F(ExpressionSamplerTest, RandomDrawsAreNotFrozen)
{
#if defined(__SANITIZE_ADDRESS__)
    // The library keeps the random state of rand() in an allocation it never frees.
    __lsan::ScopedDisabler const libraryLeak;
#endif
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->expressionParameter()->setString("rand()");
    auto binding = sampler->prepare(context, 0);
    float const first = binding->evaluate().asFloat();
    bool changed = false;
    // Two draws may happen to be equal, so up to ten more are compared with the first. A binding
    // that kept its first draw would never differ.
    for (int i = 0; i < 10 && !changed; ++i)
        changed = binding->evaluate().asFloat() != first;
    EXPECT_TRUE(changed);
}

// Bindings of a constant text after the first, and of a lone variable, do
// not parse it again: each still gives the library's own answer, bit for
// bit, for every binding in turn and in every context. A lone variable is
// read in the context of its binding, never remembered from another.
TEST_F(ExpressionSamplerTest, ConstantsAndLoneVariablesGiveTheLibrarysAnswerInEveryBinding)
{
    // independent: the same for every element, as a constant is and as an
    // attribute variable is while it follows no index cell.
    struct Case
    {
        char const* text;
        bool constant;
        bool independent;
    };
    // The row with blanks around $width checks that they do not stop it from being read as a lone
    // variable. $elementCount is the one row that is not independent, because it is a local
    // variable.
    Case const cases[] = {
        {"0.5", true, true},
        {"0.1", true, true},
        {"-0.3", true, true},
        {"1 / 3", true, true},
        {"2 ^ 0.5", true, true},
        {"[85.00, 128.00, 85.00]", true, true},
        {"[0.1, -2, 1e-7]", true, true},
        {"noise(0.3, 0.7, 1.1)", true, true},
        {"$width", false, true},
        {" $width ", false, true},
        {"$elementCount", false, false},
        {"$Cd", false, true},
    };
    std::vector<Imath::V3f> colours = {{0.25f, 0.5f, 0.75f}};
    auto colour = std::make_shared<zkQuorAttrVarType<Imath::V3f>>(&colours);
    colour->setIndex(0);
    context->variables["Cd"] = colour;
    std::vector<Imath::V3f> otherColours = {{-1.0f, 2.0f, 8.0f}};
    auto otherColour = std::make_shared<zkQuorAttrVarType<Imath::V3f>>(&otherColours);
    otherColour->setIndex(0);
    std::vector<float> otherWidths = {7.25f};
    // The second context gives the same names other values, 7.25 against 5 for "width" and -3.5
    // against 100 for "elementCount", so a value carried over from the wrong context cannot go
    // unnoticed.
    auto other = std::make_shared<RecordingContext>();
    auto otherWidth = std::make_shared<zkQuorAttrVarType<float>>(&otherWidths);
    otherWidth->setIndex(0);
    other->variables["width"] = otherWidth;
    other->variables["Cd"] = otherColour;
    other->localVariables["elementCount"] = std::make_shared<zkQuorLocalVar>();
    other->localVariables["elementCount"]->setFloat(-3.5f);

    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
        sampler->expressionParameter()->setString(c.text);
        // Each text is bound four times, switching between the two contexts, so the first binding
        // and the later ones are all compared with a freshly parsed expression.
        for (int round = 0; round < 2; ++round)
            for (std::shared_ptr<RecordingContext> const& at : {context, other})
            {
                zkQuorParameterExpr const library(c.text, at->parameterContext(), nullptr);
                ASSERT_TRUE(library.isValid());
                Imath::V3f const expected = library.asVector();
                auto binding = sampler->prepare(at, 0);
                EXPECT_TRUE(binding->validate());
                Imath::V3f const value = binding->evaluate().asVector();
                // Bytes are compared because == would accept 0 and -0 as equal, which is not the
                // same answer bit for bit.
                EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " against " << expected;
                ZK::QuorSample constant;
                // Only the returned flag is checked; the sample is there because the call needs
                // somewhere to write.
                EXPECT_EQ(binding->constantValue(constant), c.constant);
                EXPECT_EQ(binding->independentOfElement(), c.independent);
            }
        EXPECT_TRUE(context->errors.empty());
        EXPECT_TRUE(other->errors.empty());
    }

    // A lone variable that does not resolve is still an error in every binding.
    auto missing = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    missing->expressionParameter()->setString("$undefined");
    for (int round = 0; round < 2; ++round)
        EXPECT_FALSE(missing->prepare(context, 0)->validate());
    // One message for each of the two bindings: the first failure neither silences the second nor
    // gets reported twice.
    EXPECT_EQ(context->errors.size(), 2u);
}

// Threads binding the same constant texts at once each get the library's
// values.
TEST_F(ExpressionSamplerTest, ConstantTextsBoundOnManyThreadsAtOnce)
{
    constexpr int kTexts = 40;
    std::vector<std::shared_ptr<ZK::QuorExpressionSampler>> samplers;
    std::vector<Imath::V3f> expected;
    for (int i = 0; i < kTexts; ++i)
    {
        // For i = 3 the text is "[3 / 7, 0.1 * 3, -3.25]", so each sampler has its own constant
        // and a mix-up between texts changes the result.
        std::string const text = "[" + std::to_string(i) + " / 7, 0.1 * " + std::to_string(i) + ", -" +
                                 std::to_string(i) + ".25]";
        samplers.push_back(std::make_shared<ZK::QuorExpressionSampler>(0, 0));
        samplers.back()->expressionParameter()->setString(text);
        // The reference values are worked out on this thread before any other starts, and are only
        // read afterwards.
        expected.push_back(zkQuorParameterExpr(text, context->parameterContext(), nullptr).asVector());
    }
    std::vector<std::thread> threads;
    // One counter for each thread, so mismatches are counted without a lock and checked after the
    // join.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            auto local = std::make_shared<RecordingContext>();
            for (int i = 0; i < kTexts; ++i)
            {
                // Each thread starts five texts after the previous one and wraps round: thread 7
                // begins at 35 and reaches 0 on its sixth step. All threads visit all 40 texts,
                // but they meet them in different phases.
                int const k = (i + 5 * t) % kTexts;
                if (samplers[static_cast<std::size_t>(k)]->prepare(local, 0)->evaluate().asVector() !=
                    expected[static_cast<std::size_t>(k)])
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_THAT(wrong, ::testing::Each(0));
    // Ties the references to numbers worked out by hand, since both sides of the comparison above
    // come from expression code. The division is done in double and narrowed afterwards.
    EXPECT_EQ(expected[3], Imath::V3f(float(3.0 / 7.0), float(0.1 * 3), -3.25f));
}

TEST_F(ExpressionSamplerTest, BindingsEvaluateConcurrentlyOnePerThread)
{
    auto sampler = std::make_shared<ZK::QuorExpressionSampler>(0, 0);
    sampler->expressionParameter()->setString("noise($P * 3.1) + $id");
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread appends only to its own inner vector.
    std::vector<std::vector<float>> results(8);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            // Arrays, index cell, context and binding all belong to one thread; only the sampler
            // is shared.
            std::vector<Imath::V3f> positions;
            std::vector<int> ids;
            for (int i = 0; i < 500; ++i)
            {
                positions.emplace_back(float(i) * 0.01f, 0.5f, -float(i) * 0.02f);
                ids.push_back(i);
            }
            auto local = std::make_shared<RecordingContext>();
            auto P = std::make_shared<zkQuorAttrVarType<Imath::V3f>>(&positions);
            auto id = std::make_shared<zkQuorAttrVarType<int>>(&ids);
            int index = 0;
            P->followIndex(&index);
            id->followIndex(&index);
            local->variables["P"] = P;
            local->variables["id"] = id;
            auto binding = sampler->prepare(local, 0);
            // The loop must count with the very variable whose address was given to followIndex. A
            // new index declared here would leave both variables at element 0 for the whole run.
            for (index = 0; index < 500; ++index)
                results[t].push_back(binding->evaluate().asFloat());
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(results[t], results[0]);
    // Equal results in all threads would also come from variables stuck at one element, so two
    // neighbouring elements have to differ.
    EXPECT_NE(results[0][3], results[0][4]);
}

TEST(ParameterQuery, ValuesOfTheMoment)
{
    ::setenv("QUOR_TEST_QUERY_HOME", "/home/artist", 1);
    auto context = std::make_shared<RecordingContext>();

    zkQuorParameter boolean("b", "b", ZK::kParameterBoolean, ZK::kUIDefault);
    boolean.setBoolean(true);
    zkQuorParameterQuery const booleanQuery(&boolean, context);
    // The parameter changes after the query was made, and the query must still answer true.
    boolean.setBoolean(false);
    EXPECT_TRUE(booleanQuery.asBoolean());
    // A boolean is held as a plain value, so there is no sampler binding to return.
    EXPECT_EQ(booleanQuery.binding(), nullptr);

    zkQuorParameter text("s", "s", ZK::kParameterString, ZK::kUIDefault);
    text.setString("${QUOR_TEST_QUERY_HOME}/maps");
    zkQuorParameterQuery const textQuery(&text, context);
    // The reference to the environment variable is replaced by its value, and the rest of the text
    // follows unchanged. Read as a number, the same query gives zero.
    EXPECT_EQ(textQuery.asString(), "/home/artist/maps");
    EXPECT_EQ(textQuery.asFloat(), 0.0f);

    zkQuorParameter number("n", "n", ZK::kParameterFloat, ZK::kUIDefault);
    number.setExpr("2.9");
    zkQuorParameterQuery const up(&number, context);
    // Changing the text between the two queries leaves the first with 2.9 and the second with
    // -2.9. As integers both are cut toward zero, to 2 and -2.
    number.setExpr("-2.9");
    zkQuorParameterQuery const down(&number, context);
    EXPECT_EQ(up.asInt(), 2);
    EXPECT_EQ(down.asInt(), -2);
    EXPECT_FLOAT_EQ(down.asFloat(), -2.9f);
    // A new text gives the parameter another (shared) default sampler; the
    // earlier query keeps the one of its moment.
    EXPECT_EQ(down.sampler(), number.sampler());
    EXPECT_NE(up.sampler(), down.sampler());
}

TEST(ParameterQuery, MissingParameterOrContextIsNotValid)
{
    zkQuorParameter number("n", "n", ZK::kParameterFloat, ZK::kUIDefault);
    number.setExpr("4");
    // One query lacks its context and the other its parameter, and either gap alone must make it
    // invalid while each read still gives a zero, false or empty answer.
    for (zkQuorParameterQuery const& query :
         {zkQuorParameterQuery(&number, nullptr),
          zkQuorParameterQuery(nullptr, std::make_shared<RecordingContext>())})
    {
        EXPECT_FALSE(query.valid());
        EXPECT_EQ(query.asFloat(), 0.0f);
        EXPECT_EQ(query.asVector(), Imath::V3f(0.0f));
        EXPECT_FALSE(query.asBoolean());
        EXPECT_EQ(query.asString(), "");
    }
    zkQuorParameterQuery const empty;
    // A default query counts as valid although it also answers zero, so valid() does not tell
    // whether a parameter is behind it.
    EXPECT_TRUE(empty.valid());
    EXPECT_EQ(empty.asInt(), 0);
}

TEST(ParameterQuery, AQueryKeepsTheSamplerOfItsMaking)
{
    auto context = std::make_shared<RecordingContext>();
    zkQuorParameter number("n", "n", ZK::kParameterFloat, ZK::kUIDefault);
    number.setSampler(std::make_shared<FixedSampler>(Imath::V3f(7.0f)));
    zkQuorParameterQuery const query(&number, context);
    // The parameter held the only lasting reference to the sampler, so the 7 below shows that the
    // query shares ownership and does not merely point to it.
    number.setSampler(nullptr);
    EXPECT_EQ(query.asFloat(), 7.0f);
}

TEST(UnboundContext, AnswersNothing)
{
    auto const& context = UnboundSamplerContext::forThisThread();
    EXPECT_EQ(context->uniformIndex(), 0);
    EXPECT_EQ(context->vertexIndex(), 0);
    EXPECT_EQ(context->parameterContext(), nullptr);
    EXPECT_EQ(context->graph(), nullptr);
    EXPECT_EQ(context->object(), nullptr);
    // Addresses of the returned references are compared, so a second call on the same thread must
    // hand back the same stored pointer and not an equal copy.
    EXPECT_EQ(&UnboundSamplerContext::forThisThread(), &context);
    std::shared_ptr<UnboundSamplerContext> other;
    // Copying the shared pointer out keeps the other thread's context alive after that thread
    // ends. Without it the comparison could meet a reused address.
    std::thread([&] { other = UnboundSamplerContext::forThisThread(); }).join();
    EXPECT_NE(other, context);
}

} // namespace
