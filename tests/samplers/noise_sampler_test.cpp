/*
 * Checks the noise sampler, its registry of algorithms and noise calls in expressions against
 * reference values computed directly with KSeExpr. In most tests a sampler is attached to the
 * colour parameter of a test node, its parameters are set, and a query built on that parameter is
 * read one element at a time or as a whole range. The current element is context->uniform: element
 * reads move it, and range reads pass its address so that the query can tell which index its
 * variables follow. The early tests tie element reads to the library, and the later ones demand
 * that range reads repeat the element reads bit for bit. Parameters are set before the query is
 * built, and the index goes back to 0 after a loop that moved it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstring>
#include <thread>

#include <KSeExpr/Noise.h>

#include "framework/zkQuorParameter.h"
#include "samplers/zkQuorCurveSampler.h"
#include "samplers/zkQuorNoiseSampler.h"
#include "samplers_test_support.h"

namespace
{

using SamplerTest::ElementContext;
using SamplerTest::TestNode;

// Element coordinates the noise is looked up at.
std::vector<float> const kS = {0.13f, 1.7f, -2.45f};
std::vector<float> const kT = {0.71f, 0.33f, 3.9f};
std::vector<float> const kTime = {0.4f, 1.25f, 2.5f};

// Gives each test a fresh context, sampler and node, already connected, so parameter changes and
// recorded errors do not carry over between tests. Within one test they do persist, which is why
// loops over cases set their parameters again and clear context->errors.
class NoiseSamplerTest : public ::testing::Test
{
protected:
    // The three variables hold three elements each, so 0 to 2 are the valid indices. The sampler's
    // default position and time read $s, $t and $time, so it can be evaluated with no further
    // setup. The name "grain" is what the expected error messages quote.
    NoiseSamplerTest()
    {
        context->addFloatVariable("s", kS);
        context->addFloatVariable("t", kT);
        context->addFloatVariable("time", kTime);
        noise->setName("grain");
        node.colour->setSampler(noise);
    }

    // Leaving out the algorithm selects "noise" again rather than keeping the previous choice, so
    // tests of fbm or cellnoise must name it on every call.
    void set(int inputs, int outputs, std::string const& algorithm = "noise")
    {
        noise->algorithmParameter()->setString(algorithm);
        noise->inputDimensionsParameter()->setInt(inputs);
        noise->outputDimensionsParameter()->setInt(outputs);
    }

    // Builds a new query on each call, so parameter changes made since the last read are seen. The
    // query is built while the index is still 0 and evaluated after it moves, so the value must
    // follow the index at evaluation time. The index is put back to 0 because later reads and
    // range queries share the same context.
    Imath::V3f at(int element)
    {
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
        context->uniform = element;
        Imath::V3f const v = q.asVector();
        context->uniform = 0;
        return v;
    }

    std::shared_ptr<ElementContext> context = std::make_shared<ElementContext>();
    std::shared_ptr<ZK::QuorNoiseSampler> noise = std::make_shared<ZK::QuorNoiseSampler>();
    TestNode node;
};

// Maps signed noise from [-1, 1] to [0, 1]: -1 gives 0, 0 gives 0.5 and 1 gives 1. The double is
// narrowed to float before the arithmetic, so the reference is rounded in single precision.
double unsign(double v)
{
    return static_cast<float>(v) * 0.5f + 0.5f;
}

TEST(NoiseRegistry, KnowsItsThreeAlgorithmsByExactName)
{
    ZK::QuorNoise* const registry = ZK::QuorNoise::global();
    EXPECT_EQ(registry, ZK::QuorNoise::global());
    for (char const* name : {"noise", "cellnoise", "fbm"})
        EXPECT_TRUE(registry->supportsAlgorithm(name)) << name;
    // Lookup is case sensitive: "Noise" is refused although "noise" is known.
    for (char const* name : {"Noise", "turbulence", ""})
        EXPECT_FALSE(registry->supportsAlgorithm(name)) << name;
    // An unknown name yields zero even with a null second argument.
    EXPECT_EQ(registry->evaluate("turbulence", nullptr).asVector(), Imath::V3f(0.0f));
    EXPECT_EQ(ZK::unsignNoise(-1.0f), 0.0f);
    EXPECT_EQ(ZK::unsignNoise(Imath::V3f(-1, 0, 1)), Imath::V3f(0, 0.5f, 1));
}

TEST(NoiseRegistry, FirstUseFromManyThreadsMakesOneRegistry)
{
    // The vector has its full size before any thread starts, so each thread writes its own slot
    // and no reallocation can move the slots under them.
    std::vector<ZK::QuorNoise*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ZK::QuorNoise::global(); });
    // All threads are joined before the slots are read, which makes their writes visible here
    // without a lock.
    for (auto& thread : threads)
        thread.join();
    for (ZK::QuorNoise* registry : seen)
        EXPECT_EQ(registry, seen[0]);
}

TEST(NoiseSamplerType, ParametersAndDescription)
{
    auto const noise = std::make_shared<ZK::QuorNoiseSampler>();
    ZK::TypeInfo const info = ZK::getTypeInfoFromSampler(noise);
    EXPECT_EQ(info.typeName, "noise");
    EXPECT_EQ(info.niceName, "Noise");
    ASSERT_EQ(info.outputs.size(), 1u);
    EXPECT_EQ(info.outputs[0].dataType, ZK::AttributeTypes::Vector);
    // The table is compared by index, so the order of the parameters is checked along with their
    // types, default texts and labels. Adding or moving a sampler parameter means changing this
    // table in the same place.
    struct
    {
        char const* name;
        ZK::ParameterType type;
        char const* value;
        char const* label;
    } const expected[] = {
        {"algorithm", ZK::kParameterString, "noise", "Algorithm"},
        {"inputDimensions", ZK::kParameterInt, "3", "Input Type"},
        {"outputDimensions", ZK::kParameterInt, "1", "Output Type"},
        {"position", ZK::kParameterVector, "[$s, $t, 0]", "Position"},
        {"time", ZK::kParameterVector, "$time", "Time"},
        {"scale", ZK::kParameterFloat, "1", "Scale"},
        {"offset", ZK::kParameterVector, "[0, 0, 0]", "Offset"},
        {"fbmOctaves", ZK::kParameterInt, "6", "fBM Octaves"},
        {"fbmLacunarity", ZK::kParameterFloat, "2", "fBM Lacunarity"},
        {"fbmGain", ZK::kParameterFloat, "0.5", "fBM Gain"},
    };
    // A fatal check, because the loop below indexes both lists with the same counter and would run
    // off a shorter parameter list.
    ASSERT_EQ(info.parameters.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(info.parameters[i].name, expected[i].name);
        EXPECT_EQ(info.parameters[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(info.parameters[i].value, expected[i].value) << expected[i].name;
        EXPECT_EQ(info.parameters[i].label, expected[i].label) << expected[i].name;
    }
    EXPECT_EQ(info.parameters[1].enumOptions,
              (std::vector<std::string>{"Scalar", "XY", "XYZ", "XYZ + Time"}));
    EXPECT_EQ(info.parameters[2].enumOptions, (std::vector<std::string>{"Scalar", "Vector"}));
}

TEST_F(NoiseSamplerTest, DefaultsGiveRemappedThreeDimensionalScalarNoise)
{
    for (int e = 0; e < 3; ++e)
    {
        // The third coordinate is 0 because the default position is "[$s, $t, 0]". Element 0 is
        // therefore looked up at (0.13, 0.71, 0).
        double const in[3] = {kS[e], kT[e], 0.0};
        double out = 0.0;
        KSeExpr::Noise<3, 1>(in, &out);
        Imath::V3f const v = at(e);
        EXPECT_FLOAT_EQ(v.x, unsign(out));
        // A scalar result is spread over all three components when it is read as a vector.
        EXPECT_EQ(v.x, v.y);
        EXPECT_EQ(v.x, v.z);
    }
    EXPECT_TRUE(noise->prepare(context, 0)->validate());
}

TEST_F(NoiseSamplerTest, DimensionsChooseTheNoiseForm)
{
    noise->getParameterPtr("position")->setExpr("[$s, $t, $s + $t]");
    int const e = 1;
    // The sum is narrowed to float to match a position held in single precision. For element 1 the
    // lookup point is about (1.7, 0.33, 2.03) with time 1.25.
    double const x = kS[e], y = kT[e], z = static_cast<float>(kS[e] + kT[e]), t = kTime[e];
    double const in[4] = {x, y, z, t};
    // Each row pairs the two dimension settings with the library function they must select. Scalar
    // output uses the matching form for 1 to 4 inputs, and 0 inputs falls back to the
    // four-dimensional one. Vector output is three-dimensional for 3 inputs, while 2 inputs with 2
    // outputs lands on the four-dimensional vector form, so an output count other than 1 need not
    // be 3 to mean a vector.
    struct
    {
        int inputs, outputs;
        void (*reference)(double const*, double*);
        bool vector;
    } const cases[] = {
        {1, 1, KSeExpr::Noise<1, 1, double>, false}, {2, 1, KSeExpr::Noise<2, 1, double>, false},
        {3, 1, KSeExpr::Noise<3, 1, double>, false}, {4, 1, KSeExpr::Noise<4, 1, double>, false},
        {0, 1, KSeExpr::Noise<4, 1, double>, false}, {3, 3, KSeExpr::Noise<3, 3, double>, true},
        {4, 3, KSeExpr::Noise<4, 3, double>, true},  {2, 2, KSeExpr::Noise<4, 3, double>, true},
    };
    for (auto const& c : cases)
    {
        set(c.inputs, c.outputs);
        double out[3] = {0, 0, 0};
        // Every reference gets the same four coordinates and reads as many as its dimension needs,
        // so the one-dimensional form sees x alone. A scalar form writes out[0] and leaves the
        // other two at zero.
        c.reference(in, out);
        Imath::V3f const expected = c.vector ? Imath::V3f(unsign(out[0]), unsign(out[1]), unsign(out[2]))
                                             : Imath::V3f(unsign(out[0]));
        Imath::V3f const v = at(e);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(v[k], expected[k]) << c.inputs << " " << c.outputs << " " << k;
    }
}

TEST_F(NoiseSamplerTest, CellnoiseIgnoresTimeAndInputCount)
{
    set(4, 1, "cellnoise");
    Imath::V3f const first = at(0);
    set(1, 1, "cellnoise");
    EXPECT_EQ(at(0), first);
    // A constant far from the element's own time of 0.4 would change the result if time entered
    // the lookup.
    noise->getParameterPtr("time")->setExpr("123.5");
    EXPECT_EQ(at(0), first);
    double const in[3] = {kS[0], kT[0], 0.0};
    double out[3] = {0, 0, 0};
    KSeExpr::CellNoise<3, 1>(in, out);
    // Cell noise is compared without unsign(): its library value is passed on as it is, unlike
    // noise and fbm, which are remapped.
    EXPECT_FLOAT_EQ(first.x, static_cast<float>(out[0]));
    set(3, 3, "cellnoise");
    KSeExpr::CellNoise<3, 3>(in, out);
    EXPECT_EQ(at(0), Imath::V3f(out[0], out[1], out[2]));
}

TEST_F(NoiseSamplerTest, FbmIsThreeDimensionalOnlyForThreeInputs)
{
    int const e = 2;
    double const in[4] = {kS[e], kT[e], 0.0, kTime[e]};
    double three = 0.0, four = 0.0;
    // 6 octaves, lacunarity 2 and gain 0.5 are the sampler's defaults, so the first two checks run
    // without setting any fbm parameter.
    KSeExpr::FBM<3, 1, false>(in, &three, 6, 2.0, 0.5);
    KSeExpr::FBM<4, 1, false>(in, &four, 6, 2.0, 0.5);
    set(3, 1, "fbm");
    EXPECT_FLOAT_EQ(at(e).x, unsign(three));
    set(2, 1, "fbm");
    // Two inputs do not give a two-dimensional sum: the four-dimensional form is used, with the
    // position's z of 0 and the element's time of 2.5.
    EXPECT_FLOAT_EQ(at(e).x, unsign(four));

    noise->getParameterPtr("fbmOctaves")->setExpr("3");
    noise->getParameterPtr("fbmLacunarity")->setExpr("1.5");
    noise->getParameterPtr("fbmGain")->setExpr("0.25");
    double out[3] = {0, 0, 0};
    KSeExpr::FBM<4, 3, false>(in, out, 3, 1.5, 0.25);
    set(4, 3, "fbm");
    Imath::V3f const v = at(e);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(v[k], unsign(out[k]));
}

// Every sample sums "fbmOctaves" octaves: a count past the bound, the same
// for every element or varying by element, element by element or by the
// range, is refused naming the sampler and the parameter, and no octave is
// summed (a billion would keep every consumer busy for days).
TEST_F(NoiseSamplerTest, OctaveCountsPastTheBoundAreRefused)
{
    set(3, 1, "fbm");
    noise->getParameterPtr("fbmOctaves")->setExpr("0");
    // The value for zero octaves is the yardstick below: a refused count must give exactly this,
    // and an accepted one must differ from it.
    Imath::V3f const none = at(0);
    struct Case
    {
        char const* octaves;
        char const* refusal;   // null: kept
    };
    // 64 is the largest accepted count and 65 the smallest refused integer. The last row varies by
    // element: at element 0, $t is 0.71, so the count becomes 7.1e+08, which is the number the
    // message must show.
    Case const cases[] = {
        {"64", nullptr},
        {"65", "( grain ) Parameter \"fbmOctaves\" is 65; it must be a finite number of at most 64"},
        {"1e9", "( grain ) Parameter \"fbmOctaves\" is 1e+09; it must be a finite number of at most 64"},
        {"2147483647", "( grain ) Parameter \"fbmOctaves\" is 2.14748e+09; it must be a finite number of at most 64"},
        {"$t * 1e9", "( grain ) Parameter \"fbmOctaves\" is 7.1e+08; it must be a finite number of at most 64"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.octaves);
        noise->getParameterPtr("fbmOctaves")->setExpr(c.octaves);
        // The element read and the range read both report into this list, and it is checked after
        // both, so the test compares the first message and does not fix how many there are.
        context->errors.clear();
        Imath::V3f const one = at(0);
        std::vector<Imath::V3f> range(3, Imath::V3f(-7.0f));
        {
            zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
            // The range read returns true for refused counts as well: a refusal is reported
            // through the context and does not turn the range down.
            ASSERT_TRUE(q.vectorRange(&context->uniform, 0, 3, range.data()));
        }
        if (!c.refusal)
        {
            EXPECT_TRUE(context->errors.empty()) << context->errors.front();
            EXPECT_NE(one, none);
            continue;
        }
        ASSERT_FALSE(context->errors.empty());
        EXPECT_EQ(context->errors.front(), c.refusal);
        // No octave summed.
        EXPECT_EQ(one, none);
        EXPECT_EQ(range[0], none);
    }
}

TEST_F(NoiseSamplerTest, ScaleAndOffsetMoveTheLookup)
{
    noise->getParameterPtr("scale")->setExpr("2");
    noise->getParameterPtr("offset")->setExpr("[1, 0, 0]");
    // The scale is applied before the offset: s = 0.13 becomes 2 * 0.13 + 1 = 1.26. Offsetting
    // first would give 2 * (0.13 + 1) = 2.26.
    double const in[3] = {2.0 * kS[0] + 1.0, 2.0 * kT[0], 0.0};
    double out = 0.0;
    KSeExpr::Noise<3, 1>(in, &out);
    EXPECT_FLOAT_EQ(at(0).x, unsign(out));
}

TEST_F(NoiseSamplerTest, UnknownAlgorithmIsReportedAndGivesZero)
{
    for (char const* name : {"Noise", "turbulence"})
    {
        context->errors.clear();
        set(3, 1, name);
        EXPECT_EQ(at(1), Imath::V3f(0.0f));
        auto binding = noise->prepare(context, 0);
        EXPECT_FALSE(binding->validate());
        // Exactly one message may remain after both the read through at() and the separate prepare
        // and validate, so the two together must not report the name twice.
        ASSERT_EQ(context->errors.size(), 1u);
        EXPECT_EQ(context->errors[0], std::string("( grain ) Unknown noise algorithm: ") + name);
    }
}

TEST_F(NoiseSamplerTest, OutputIndexOtherThanZeroGivesZero)
{
    // The sampler has a single output, at index 0. Any other index still yields a usable binding,
    // which evaluates to zero.
    auto binding = noise->prepare(context, 1);
    EXPECT_EQ(binding->evaluate().asVector(), Imath::V3f(0.0f));
}

TEST_F(NoiseSamplerTest, NestedSamplersFeedThePosition)
{
    // A curve of $s drives the scale: a linear ramp from (0, 0) to (10, 10)
    // gives the scale s, so the lookup point is (s * s, s * t, 0).
    auto const curve = std::make_shared<ZK::QuorFloatCurveSampler>();
    curve->parameterParameter()->setExpr("$s");
    // The ramp maps each value between -10 and 10 to itself, so the negative $s of element 2 is
    // covered too. There the scale is -2.45 and the lookup point (6.0025, -9.555, 0).
    curve->setConfig(ZK::QuorRampText::write({{-10.0, -10.0, 1}, {10.0, 10.0, 1}}));
    noise->getParameterPtr("scale")->setSampler(curve);
    for (int e = 0; e < 3; ++e)
    {
        double const in[3] = {kS[e] * kS[e], kS[e] * kT[e], 0.0};
        double out = 0.0;
        KSeExpr::Noise<3, 1>(in, &out);
        // A tolerance is used because the scale passes through the curve's evaluation, whose
        // rounding need not match the plain product computed here.
        EXPECT_NEAR(at(e).x, unsign(out), 1e-5) << e;
    }
}

} // namespace

// A position that is one variable is read without interpretation, and a
// constant scale and offset are read once: the values must be those of the
// interpreted, per-element forms, bit for bit.
TEST_F(NoiseSamplerTest, LoneVariablesAndConstantInputsGiveTheInterpretedValues)
{
    struct Form
    {
        char const* position;
        char const* scale;
        char const* offset;
    };
    Form const fast = {"$s", "0.75", "[0.5, 0, 0.25]"};
    // Each text has the value of its counterpart above but a form that cannot be taken as a lone
    // variable or a constant: "$time * 0 + 0.75" is 0.75 for every element, yet it mentions a
    // variable that follows the index.
    Form const interpreted = {"[$s, $s, $s] * 1", "$time * 0 + 0.75", "[0.5, 0, $time * 0 + 0.25]"};
    set(3, 3);
    // One query serves all three elements while the index moves beneath it, so anything it reads
    // once and keeps must truly be constant across elements.
    auto const read = [&](Form const& form) {
        noise->getParameterPtr("position")->setExpr(form.position);
        noise->getParameterPtr("scale")->setExpr(form.scale);
        noise->getParameterPtr("offset")->setExpr(form.offset);
        std::vector<Imath::V3f> values;
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
        for (int e = 0; e < 3; ++e)
        {
            context->uniform = e;
            values.push_back(q.asVector());
        }
        context->uniform = 0;
        return values;
    };
    std::vector<Imath::V3f> const expected = read(interpreted);
    std::vector<Imath::V3f> const got = read(fast);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t e = 0; e < got.size(); ++e)
        EXPECT_EQ(std::memcmp(&got[e], &expected[e], sizeof(Imath::V3f)), 0) << "element " << e;
    // The elements differ: a reader stuck on one element would agree too.
    EXPECT_NE(got[0], got[1]);

    // A range is read in one go, with the same bits, whether the position
    // reads its array or is interpreted element after element.
    // ("$time" here follows the elements: the range read needs a time that
    // does not, as a graph's time is; three inputs do not read it anyway.)
    noise->getParameterPtr("time")->setExpr("0");
    // The buffer is refilled with -7, a value the remapped noise does not take, so an element the
    // range read skipped cannot pass by holding an earlier result.
    auto const readRange = [&](Form const& form, std::vector<Imath::V3f>& values) {
        noise->getParameterPtr("position")->setExpr(form.position);
        noise->getParameterPtr("scale")->setExpr(form.scale);
        noise->getParameterPtr("offset")->setExpr(form.offset);
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
        values.assign(3, Imath::V3f(-7.0f));
        return q.vectorRange(&context->uniform, 0, 3, values.data());
    };
    std::vector<Imath::V3f> range;
    ASSERT_TRUE(readRange(fast, range));
    for (std::size_t e = 0; e < range.size(); ++e)
        EXPECT_EQ(std::memcmp(&range[e], &expected[e], sizeof(Imath::V3f)), 0) << "element " << e;
    ASSERT_TRUE(readRange(interpreted, range));
    for (std::size_t e = 0; e < range.size(); ++e)
        EXPECT_EQ(std::memcmp(&range[e], &expected[e], sizeof(Imath::V3f)), 0) << "interpreted, element " << e;
    int otherCell = 0;
    zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
    // The address identifies the index: both cells hold 0, but the variables follow
    // context->uniform, so a range over another cell must be turned down.
    EXPECT_FALSE(q.vectorRange(&otherCell, 0, 3, range.data())) << "a position following another index";
    // The arrays hold elements 0 to 2, so a range from 2 to 5 would read beyond them. It is
    // declined as a whole and not cut short.
    EXPECT_FALSE(q.vectorRange(&context->uniform, 2, 5, range.data())) << "a range past the array";
}

// Read by the range, every algorithm and every choice of dimensions gives
// the bits of the element-by-element reads, which call the expression
// library one point at a time.
TEST_F(NoiseSamplerTest, RangeReadsMatchElementReadsForEveryAlgorithmAndDimension)
{
    struct Case
    {
        char const* algorithm;
        int inputs;
        int outputs;
    };
    Case const cases[] = {{"noise", 1, 1},     {"noise", 2, 1},     {"noise", 3, 1},     {"noise", 4, 1},
                          {"noise", 1, 3},     {"noise", 3, 3},     {"noise", 4, 3},     {"fbm", 3, 1},
                          {"fbm", 4, 1},       {"fbm", 3, 3},       {"fbm", 4, 3},       {"fbm", 2, 3},
                          {"cellnoise", 3, 1}, {"cellnoise", 3, 3}, {"cellnoise", 4, 3}};
    // A lone variable, constant inputs and a constant time let the range be read in one go for
    // every case below. Octaves, lacunarity and gain matter to the fbm rows alone.
    noise->getParameterPtr("position")->setExpr("$s");
    noise->getParameterPtr("scale")->setExpr("2.5");
    noise->getParameterPtr("offset")->setExpr("[0.5, -1, 0.25]");
    noise->getParameterPtr("time")->setExpr("0.6");
    noise->getParameterPtr("fbmOctaves")->setExpr("3");
    noise->getParameterPtr("fbmLacunarity")->setExpr("2.1");
    noise->getParameterPtr("fbmGain")->setExpr("0.45");
    for (Case const& c : cases)
    {
        set(c.inputs, c.outputs, c.algorithm);
        std::string const what = std::string(c.algorithm) + " " + std::to_string(c.inputs) + " to " +
                                 std::to_string(c.outputs);
        std::vector<Imath::V3f> range(3, Imath::V3f(-7.0f));
        {
            zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
            ASSERT_TRUE(q.vectorRange(&context->uniform, 0, 3, range.data())) << what;
        }
        for (int e = 0; e < 3; ++e)
        {
            Imath::V3f const one = at(e);
            EXPECT_EQ(std::memcmp(&range[std::size_t(e)], &one, sizeof(Imath::V3f)), 0)
                << what << " element " << e << ": " << range[std::size_t(e)] << " against " << one;
        }
        // Guards against a range filled with one value. It holds for cellnoise, which is constant
        // inside an integer cell, because the scaled and offset positions fall in different cells:
        // element 0 at (0.825, -0.675, 0.575) and element 1 at (4.75, 3.25, 4.5).
        EXPECT_NE(range[0], range[1]) << what;
    }
}

// A constant scale and offset are applied to the range's positions several
// at a time: over ranges of eleven elements (groups and a tail, every
// component of the offset different) each element keeps the bits of its own
// read, for a position that is a lone variable and one that is interpreted.
TEST(NoiseSamplerRange, ConstantScaleAndOffsetKeepEachElementsBits)
{
    auto context = std::make_shared<SamplerTest::ElementContext>();
    std::vector<float> s, t;
    for (int e = 0; e < 11; ++e)
    {
        s.push_back(0.37f * float(e) - 1.9f);
        // The square modulo 7 makes $t rise and fall instead of following $s: elements 0 to 4 use
        // 0, 1, 4, 2, 2, so element 3 gets 0.23 * 2 + 0.1 = 0.56. A mix-up between neighbouring
        // elements then shows in the interpreted position.
        t.push_back(0.23f * float(e * e % 7) + 0.1f);
    }
    context->addFloatVariable("s", s);
    context->addFloatVariable("t", t);
    auto noise = std::make_shared<ZK::QuorNoiseSampler>();
    TestNode node;
    node.colour->setSampler(noise);
    noise->inputDimensionsParameter()->setInt(3);
    noise->outputDimensionsParameter()->setInt(3);
    noise->getParameterPtr("scale")->setExpr("2.5");
    noise->getParameterPtr("offset")->setExpr("[0.5, -1, 0.25]");
    noise->getParameterPtr("time")->setExpr("0");
    noise->getParameterPtr("fbmOctaves")->setExpr("3");
    for (char const* algorithm : {"noise", "fbm"})
        for (char const* position : {"$s", "[$s, $t, -$s]"})
        {
            std::string const what = std::string(algorithm) + " of " + position;
            noise->algorithmParameter()->setString(algorithm);
            noise->getParameterPtr("position")->setExpr(position);
            // Built inside the loops, after the algorithm and position are set. The same query
            // then serves the range read and the element reads it is compared with.
            zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
            std::vector<Imath::V3f> range(s.size(), Imath::V3f(-7.0f));
            ASSERT_TRUE(q.vectorRange(&context->uniform, 0, int(s.size()), range.data())) << what;
            for (int e = 0; e < int(s.size()); ++e)
            {
                context->uniform = e;
                Imath::V3f const one = q.asVector();
                EXPECT_EQ(std::memcmp(&range[std::size_t(e)], &one, sizeof one), 0)
                    << what << " element " << e << ": " << range[std::size_t(e)] << " against " << one;
            }
            context->uniform = 0;
            // The last two elements are compared because they lie in the tail left after whole
            // groups of four or eight, where a repeated value would be easiest to miss.
            EXPECT_NE(range[9], range[10]) << what;
        }
}

// A range read holds every value to the parameter's rule, past the first
// element too: the first value that is not finite is refused, once.
TEST_F(NoiseSamplerTest, RangeReadsRefuseTheFirstValueOutsideTheRule)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<float> u;
        int refusals;
    };
    // The rows cover no infinity, one in the middle, one in the last element, and three in a row
    // that must still give a single message.
    Case const cases[] = {{{0.5f, 1.25f, 2.5f, -3.0f}, 0}, {{0.5f, 1.25f, inf, -3.0f}, 1}, {{0.5f, 1.25f, 2.5f, inf}, 1},
                          {{0.5f, inf, inf, -inf}, 1}};
    set(3, 3, "noise");
    noise->getParameterPtr("position")->setExpr("$u");
    // With the time constant, nothing read here follows the fixture's three-element arrays, which
    // the four-element ranges would overrun.
    noise->getParameterPtr("time")->setExpr("0");
    for (Case const& c : cases)
    {
        context->addFloatVariable("u", c.u);
        context->errors.clear();
        std::vector<Imath::V3f> range(c.u.size(), Imath::V3f(-7.0f));
        {
            zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
            ASSERT_TRUE(q.vectorRange(&context->uniform, 0, int(c.u.size()), range.data()));
        }
        ASSERT_EQ(int(context->errors.size()), c.refusals) << c.u[1] << " " << c.u[2] << " " << c.u[3];
        // The message names the node's parameter being read, not the sampler input that carried
        // the infinity.
        if (c.refusals)
            EXPECT_NE(context->errors[0].find("\"colour\""), std::string::npos) << context->errors[0];
        EXPECT_TRUE(std::isfinite(range[0].x)) << "the read is still made";
    }
}

// Inputs that vary by element are read by the range too, when each can be:
// the range gives the bits of element-by-element reads, and is taken.
TEST_F(NoiseSamplerTest, VaryingInputsAreReadByTheRangeWithTheElementReadsBits)
{
    struct Case
    {
        char const* what;
        char const* algorithm;
        int inputs;
        char const* parameter;
        char const* expression;
    };
    // Each row makes one input vary and picks an algorithm and input count that use it: time needs
    // four-dimensional noise, and the octaves, lacunarity and gain need fbm.
    Case const cases[] = {
        {"scale", "noise", 3, "scale", "$t"},
        {"offset", "fbm", 3, "offset", "$t"},
        {"time", "noise", 4, "time", "$time"},
        {"octaves", "fbm", 3, "fbmOctaves", "$t"},
        {"lacunarity", "fbm", 4, "fbmLacunarity", "$time"},
        {"gain", "fbm", 3, "fbmGain", "$t"},
    };
    for (Case const& c : cases)
    {
        set(c.inputs, 3, c.algorithm);
        noise->getParameterPtr("position")->setExpr("$s");
        noise->getParameterPtr("scale")->setExpr("2.5");
        noise->getParameterPtr("offset")->setExpr("[0.5, -1, 0.25]");
        noise->getParameterPtr("time")->setExpr("0.6");
        noise->getParameterPtr("fbmOctaves")->setExpr("3");
        noise->getParameterPtr("fbmLacunarity")->setExpr("2.1");
        noise->getParameterPtr("fbmGain")->setExpr("0.45");
        // This must follow the constants above: they undo the varying expression of the previous
        // case, and setting them afterwards would overwrite this one.
        noise->getParameterPtr(c.parameter)->setExpr(c.expression);
        std::vector<Imath::V3f> range(3, Imath::V3f(-7.0f));
        {
            zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
            ASSERT_TRUE(q.vectorRange(&context->uniform, 0, 3, range.data())) << c.what;
        }
        for (int e = 0; e < 3; ++e)
        {
            Imath::V3f const one = at(e);
            EXPECT_EQ(std::memcmp(&range[std::size_t(e)], &one, sizeof(Imath::V3f)), 0)
                << c.what << " element " << e << ": " << range[std::size_t(e)] << " against " << one;
        }
        EXPECT_NE(range[0], range[1]) << c.what;
    }
    // An input that cannot be read by the range (it reads a variable the
    // node sets element by element) leaves the range to the element reads.
    context->localVariables["k"] = std::make_shared<zkQuorLocalVar>();
    // The last case left the algorithm at fbm, so the gain is an input the sampler really uses.
    noise->getParameterPtr("fbmGain")->setExpr("$t * $k");
    zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
    std::vector<Imath::V3f> range(3, Imath::V3f(-7.0f));
    EXPECT_FALSE(q.vectorRange(&context->uniform, 0, 3, range.data()));
    // A declined range must leave the buffer untouched, so the caller can fill it with element
    // reads instead.
    EXPECT_EQ(range[0], Imath::V3f(-7.0f)) << "nothing written";
}

// An expression of attribute variables runs by the range with the bits the
// expression library gives element by element: one noise, fbm or cellnoise
// call of a vector variable, alone or times a number, on the noise batches,
// any other text element after element. An expression that does not compile
// or reads a variable the node sets per element is left to the element reads.
TEST(ExpressionNoise, PlainCallsOfAVariableRunByTheRangeWithTheLibrarysBits)
{
    // The points cover the origin, whole numbers, negative fractions, very small values and very
    // large ones. At -3e7 a float no longer holds fractions, which tests that the batches round
    // and take the floor just as the library does.
    std::vector<Imath::V3f> const positions = {
        {0.0f, 0.0f, 0.0f},          {1.0f, 2.0f, 3.0f},        {-1.5f, -2.25f, -7.0f},
        {0.13f, 0.71f, 0.4f},        {1e6f, -3e7f, 12345.678f}, {1e-7f, -2e-6f, 3.5e-5f},
        {-0.999f, 255.5f, -256.25f}, {17.3f, -0.001f, 42.42f},
    };
    int const count = static_cast<int>(positions.size());
    auto context = std::make_shared<SamplerTest::ElementContext>();
    // The variable is given the address of positions, which is declared before the context and so
    // outlives it.
    auto const P = std::make_shared<zkQuorAttrVarType<Imath::V3f>>(&positions);
    // Ties $P to the same cell that is passed to vectorRange below; a range over a cell the
    // variable does not follow would be declined.
    P->followIndex(&context->uniform);
    context->variables["P"] = P;
    // A float variable reads as three equal components, in the library too.
    context->addFloatVariable("s", {0.13f, 1.7f, -2.45f, 0.5f, 3.3f, -8.1f, 0.01f, 9.9f});
    context->localVariables["k"] = std::make_shared<zkQuorLocalVar>();

    struct Case
    {
        char const* text;
        bool byRange;
    };
    // byRange says whether the range read must be taken, not whether it uses a batch: "noise($P *
    // 3) + 1" and "vnoise($P * 3)" are also true. The two false rows are $Q, which is not defined,
    // and $k, which the node sets per element.
    Case const cases[] = {
        {"noise($P*3)", true},         {" noise( 3 * $P ) ", true},   {"fbm($P * 2.5)", true},
        {"fbm($P)", true},             {"cellnoise($P*4)", true},     {"cellnoise(0.5*$P)", true},
        {"noise($P * 1e-3)", true},    {"noise($P * 3) + 1", true},   {"noise($P * -3)", true},
        {"vnoise($P * 3)", true},      {"noise($P * $P)", true},      {"fbm($P * 3, 2)", true},
        {"noise($s * 3)", true},       {"noise($Q * 3)", false},      {"noise($P * $k)", false},
    };
    for (Case const& c : cases)
    {
        SamplerTest::TestNode node;
        node.colour->setExpr(c.text);
        std::vector<Imath::V3f> range(positions.size(), Imath::V3f(-7.0f));
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
        bool const byRange = q.vectorRange(&context->uniform, 0, count, range.data());
        EXPECT_EQ(byRange, c.byRange) << c.text;
        // A declined range has produced no values to compare, and $Q could not be evaluated by
        // element either.
        if (!byRange)
            continue;
        for (int e = 0; e < count; ++e)
        {
            context->uniform = e;
            Imath::V3f const one = q.asVector();
            EXPECT_EQ(std::memcmp(&range[std::size_t(e)], &one, sizeof(Imath::V3f)), 0)
                << c.text << " element " << e << ": " << range[std::size_t(e)] << " against " << one;
        }
        context->uniform = 0;
        // Elements 1 and 3 stay apart even for cellnoise(0.5*$P): they become (0.5, 1, 1.5) and
        // (0.065, 0.355, 0.2), which lie in the different cells (0, 1, 1) and (0, 0, 0).
        EXPECT_NE(range[1], range[3]) << c.text;
    }
}
