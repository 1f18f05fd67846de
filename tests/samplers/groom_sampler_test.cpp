/*
 * Checks a sampler that blends a per-strand value of a named groom from the strands nearest to the
 * current element, weighted by inverse squared distance. The fixture holds three strands with
 * known roots, lengths and densities, and four elements placed on or between the roots, so the
 * expected values follow from simple sums. Tests read through a node parameter with at(), or bind
 * directly to see validation, error messages and sampling at a given surface point. Further tests
 * cover the sharing of prepared data between threads and the sampler as the input of an
 * expression.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "graph_test_support.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "samplers/zkQuorGroomSampler.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

using SamplerTest::GraphContext;
using SamplerTest::setValues;
using SamplerTest::TestNode;
namespace AT = ZK::AttributeTypes;
using V3f = Imath::V3f;

// Three groom strands standing up along +y from roots at x = 0, 1, 2, of
// lengths 1, 2 and 3, with the per-strand float "density" 10, 20, 30.
std::shared_ptr<ZK::GeoObject> groomObject(int systemType = 0)
{
    auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    std::vector<V3f> P;
    std::vector<int> const counts = {2, 3, 4};
    // The strands follow one another in P, split by counts. Vertices are one unit apart, so a
    // strand of n vertices has length n - 1.
    for (std::size_t i = 0; i < counts.size(); ++i)
        for (int k = 0; k < counts[i]; ++k)
            P.emplace_back(float(i), float(k), 0.0f);
    setValues(*object, "P", P, AT::Vertex);
    setValues(*object, "N", std::vector<V3f>(3, V3f(0, 1, 0)), AT::Uniform);
    setValues(*object, "numVertices", counts, AT::Uniform);
    // 0 is what the sampler accepts; the GuideSet case passes 1 and expects the binding to be
    // refused.
    setValues(*object, "system_type", std::vector<int>{systemType}, AT::Constant);
    setValues(*object, "density", std::vector<float>{10.0f, 20.0f, 30.0f}, AT::Uniform);
    return object;
}

class GroomSamplerTest : public ::testing::Test
{
public:
    GroomSamplerTest()
    {
        context->liveGraph->addObject(groom);
        auto particles = std::make_shared<ZK::GeoObject>("particles", ZK::GeometryType::Particles);
        // The first three elements sit exactly on the strand roots and the fourth halfway between
        // the first two. The object has no P, so the lookup has to work from the rest positions
        // alone.
        setValues(*particles, "Pundef", std::vector<V3f>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0.5f, 0, 0}},
                  AT::Uniform);
        setValues(*particles, "Nundef", std::vector<V3f>(4, V3f(0, 1, 0)), AT::Uniform);
        context->current = particles;
        sampler->setName("painted");
        sampler->groomNameParameter()->setString("groom");
        sampler->attributeNameParameter()->setString("density");
        node.value->setSampler(sampler);
    }

    // Makes a new query per call, so parameter or attribute changes since the last call are taken
    // up, and returns the context to element 0 afterwards.
    float at(int element)
    {
        zkQuorParameterQuery const q = SamplerTest::query(node.value, context);
        context->uniform = element;
        float const v = q.asFloat();
        context->uniform = 0;
        return v;
    }

    std::shared_ptr<ZK::QuorSamplerBinding> bind(int output = 0) { return sampler->prepare(context, output); }

    std::shared_ptr<GraphContext> context = std::make_shared<GraphContext>();
    std::shared_ptr<ZK::GeoObject> groom = groomObject();
    std::shared_ptr<ZK::QuorGroomSampler> sampler = std::make_shared<ZK::QuorGroomSampler>();
    TestNode node;
};

TEST(GroomSamplerType, Description)
{
    ZK::TypeInfo const info = ZK::getTypeInfoFromSampler(std::make_shared<ZK::QuorGroomSampler>());
    EXPECT_EQ(info.typeName, "groom");
    EXPECT_EQ(info.niceName, "Groom");
    ASSERT_EQ(info.parameters.size(), 3u);
    EXPECT_EQ(info.parameters[0].name, "groom");
    EXPECT_EQ(info.parameters[0].uiType, ZK::kUIObjectList);
    EXPECT_EQ(info.parameters[1].name, "attribute");
    EXPECT_EQ(info.parameters[2].name, "sampleCount");
    // The default exceeds the fixture's three strands, so tests that leave the count alone blend
    // all of them.
    EXPECT_EQ(info.parameters[2].value, "9");
    ASSERT_EQ(info.outputs.size(), 1u);
    EXPECT_EQ(info.outputs[0].dataType, AT::Float);
}

TEST_F(GroomSamplerTest, NearestStrandGivesItsValue)
{
    // With one sample the normalised weight is 1, so the strand's value comes back unblended, even
    // at distance zero where the inverse square has no finite value.
    sampler->sampleCountParameter()->setInt(1);
    EXPECT_FLOAT_EQ(at(0), 10.0f);
    EXPECT_FLOAT_EQ(at(1), 20.0f);
    EXPECT_FLOAT_EQ(at(2), 30.0f);
    // groomObject() adds no attribute of this name, so the value has to come from the strand's
    // shape: four vertices one unit apart give 3.
    sampler->attributeNameParameter()->setString("length");
    EXPECT_FLOAT_EQ(at(0), 1.0f);
    EXPECT_FLOAT_EQ(at(2), 3.0f);
    EXPECT_TRUE(bind()->validate());
    EXPECT_TRUE(context->errors.empty());
}

TEST_F(GroomSamplerTest, WeightsAreInverseSquaredDistancesSummingToOne)
{
    // Element 3 sits at x = 0.5: squared distances 0.25, 0.25 and 2.25.
    float const w0 = 1.0f / 0.25f, w2 = 1.0f / 2.25f;
    // The weights are 4, 4 and 0.444, which makes (40 + 80 + 13.333) / 8.444, about 15.79.
    float const expected = (w0 * 10.0f + w0 * 20.0f + w2 * 30.0f) / (2.0f * w0 + w2);
    EXPECT_NEAR(at(3), expected, 1e-4f);
    // More samples than strands uses every strand; a negative count too.
    sampler->sampleCountParameter()->setInt(100);
    EXPECT_NEAR(at(3), expected, 1e-4f);
    sampler->sampleCountParameter()->setInt(-1);
    EXPECT_NEAR(at(3), expected, 1e-4f);
    sampler->sampleCountParameter()->setInt(2);
    // The two nearest strands are equally far away, so the result is the plain mean of 10 and 20.
    EXPECT_NEAR(at(3), 15.0f, 1e-4f);
    sampler->sampleCountParameter()->setInt(0);
    // No samples means no weights to divide by; the result must be 0, not NaN.
    EXPECT_EQ(at(3), 0.0f);
}

TEST_F(GroomSamplerTest, ElementsFacingAwayGetNothing)
{
    // The strands' normals point along +y, opposite to these, so no strand is left to sample,
    // although element 1 lies right on a root.
    setValues(*context->current, "Nundef", std::vector<V3f>(4, V3f(0, -1, 0)), AT::Uniform);
    EXPECT_EQ(at(1), 0.0f);
}

TEST_F(GroomSamplerTest, SurfacePointDataIsSampledInsteadOfTheElement)
{
    auto binding = bind();
    ZK::QuorSurfacePointData point;
    point.position = V3f(2, 0, 0);
    point.normal = V3f(0, 1, 0);
    sampler->sampleCountParameter()->setInt(1);
    binding = bind();
    // The context still stands on element 0, whose value is 10, so 30 can only come from the point
    // passed in.
    EXPECT_FLOAT_EQ(binding->evaluate(&point).asFloat(), 30.0f);
    ZK::QuorDataType other;
    // Data of another type, or a null pointer, gives 0 and does not fall back to the current
    // element as a call without arguments does.
    EXPECT_EQ(binding->evaluate(&other).asFloat(), 0.0f);
    EXPECT_EQ(binding->evaluate(nullptr).asFloat(), 0.0f);
    EXPECT_EQ(bind(1)->evaluate(&point).asFloat(), 0.0f);
}

TEST_F(GroomSamplerTest, OutputOtherThanZeroGivesZero)
{
    auto binding = bind(1);
    // Output 0 would give 20 at this element, so the zero is due to the output index.
    context->uniform = 1;
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
}

// A change that breaks the fixture's working setup, and the message it should leave.
struct GroomFailure
{
    char const* name;
    std::function<void(GroomSamplerTest&)> setUp;
    std::string message;   // empty: fails without a message
};

class GroomFailures : public GroomSamplerTest, public ::testing::WithParamInterface<GroomFailure>
{
};

void PrintTo(GroomFailure const& c, std::ostream* os)
{
    *os << c.name;
}

// Applies one change to a setup that otherwise binds. A failed binding must give 0 both for the
// elements of the current object and for a surface point.
TEST_P(GroomFailures, AreReportedOrSilentAndEvaluateToZero)
{
    GetParam().setUp(*this);
    auto binding = bind();
    EXPECT_FALSE(binding->validate());
    if (GetParam().message.empty())
    {
        EXPECT_TRUE(context->errors.empty());
    }
    else
    {
        // Stops the test on a wrong count, because errors[0] is read next.
        ASSERT_EQ(context->errors.size(), 1u);
        EXPECT_EQ(context->errors[0], GetParam().message);
    }
    for (int e = 0; e < 4; ++e)
    {
        context->uniform = e;
        EXPECT_EQ(binding->evaluate().asFloat(), 0.0f);
        ZK::QuorSurfacePointData point;
        EXPECT_EQ(binding->evaluate(&point).asFloat(), 0.0f);
    }
}

// Empty names and an input that is not found or is not a groom fail silently; unusable element
// data, a guide set or an absent attribute leave a message. "grom" and "densty" match nothing in
// the fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroomFailures,
    ::testing::Values(
        GroomFailure{"NoGroomName", [](GroomSamplerTest& t) { t.sampler->groomNameParameter()->setString(""); }, ""},
        GroomFailure{"NoAttributeName",
                     [](GroomSamplerTest& t) { t.sampler->attributeNameParameter()->setString(""); }, ""},
        GroomFailure{"NoRestPositions",
                     [](GroomSamplerTest& t) { t.context->current->removeAttribute("Pundef"); },
                     "( painted ) Invalid object data."},
        GroomFailure{"RestNormalsOfAnotherType",
                     [](GroomSamplerTest& t) {
                         // The count of four is right, so the float type alone makes the normals
                         // invalid.
                         setValues(*t.context->current, "Nundef", std::vector<float>(4, 1.0f), AT::Uniform);
                     },
                     "( painted ) Invalid object data."},
        GroomFailure{"NoCurrentObject", [](GroomSamplerTest& t) { t.context->current.reset(); },
                     "( painted ) Invalid object data."},
        GroomFailure{"NoSuchInput",
                     [](GroomSamplerTest& t) { t.sampler->groomNameParameter()->setString("grom"); }, ""},
        GroomFailure{"InputIsAMesh",
                     [](GroomSamplerTest& t) {
                         // Carries the name the sampler looks up, so the case turns on the
                         // object's type.
                         t.context->liveGraph->addObject(
                             std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Mesh));
                     },
                     ""},
        GroomFailure{"GuideSet",
                     [](GroomSamplerTest& t) { t.context->liveGraph->addObject(groomObject(1)); },
                     "( painted ) Unable to bind to groom"},
        GroomFailure{"MissingAttribute",
                     [](GroomSamplerTest& t) { t.sampler->attributeNameParameter()->setString("densty"); },
                     "( painted ) groom doesn't have an attribute named densty"}),
    [](::testing::TestParamInfo<GroomFailure> const& info) { return std::string(info.param.name); });

// The pointers returned by groom() show whether the prepared data is shared: eight bindings made
// at once must hold the same one.
TEST_F(GroomSamplerTest, BindingsShareOnePreparedGroomUntilItChanges)
{
    auto const bindings = SamplerTest::bindOnThreads(sampler, context, 8);
    auto const first = std::static_pointer_cast<ZK::QuorGroomSamplerBinding>(bindings[0])->groom();
    ASSERT_TRUE(first);
    for (auto const& binding : bindings)
        EXPECT_EQ(std::static_pointer_cast<ZK::QuorGroomSamplerBinding>(binding)->groom(), first);

    // An edit of the groom object reaches the next bindings, not the earlier ones.
    setValues(*groom, "density", std::vector<float>{1.0f, 2.0f, 3.0f}, AT::Uniform);
    sampler->sampleCountParameter()->setInt(1);
    EXPECT_FLOAT_EQ(at(1), 2.0f);
    auto const later = std::static_pointer_cast<ZK::QuorGroomSamplerBinding>(bind());
    EXPECT_NE(later->groom(), first);
    context->uniform = 1;
    // This binding was made while the count was still 9, so the tolerance leaves room for a trace
    // of the other two strands beside the one at distance zero.
    EXPECT_NEAR(bindings[0]->evaluate().asFloat(), 20.0f, 1e-3f);
}

// The node, sampler, graph and current object are shared by the threads and are not changed while
// they run; the sample count is set before the first one starts.
TEST_F(GroomSamplerTest, ConcurrentEvaluationThroughPerThreadBindings)
{
    sampler->sampleCountParameter()->setInt(1);
    std::vector<float> results(8 * 3, -1.0f);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // The element index is state of the context, so a shared context would let one thread
            // move another's element between setting and reading it.
            auto threadContext = std::make_shared<GraphContext>();
            threadContext->liveGraph = context->liveGraph;
            threadContext->current = context->current;
            zkQuorParameterQuery const q(node.value.get(), threadContext);
            for (int e = 0; e < 3; ++e)
            {
                threadContext->uniform = e;
                // The slots do not overlap, so no lock is needed: thread 2 writes 6, 7 and 8. A
                // slot left at -1 would show a missing result.
                results[std::size_t(i * 3 + e)] = q.asFloat();
            }
        });
    // The results may be read only after the joins, and destroying a thread that was not joined
    // would end the program.
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
        for (int e = 0; e < 3; ++e)
            EXPECT_FLOAT_EQ(results[std::size_t(i * 3 + e)], 10.0f * float(e + 1));
}

TEST_F(GroomSamplerTest, ReadsOutsideAnElementDoNotCrash)
{
    // The unbound context has no graph and no object.
    EXPECT_EQ(node.value->asFloat(), 0.0f);
}

TEST_F(GroomSamplerTest, DrivenThroughAnExpressionSampler)
{
    auto const expression = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    // $f0 takes its value from the parameter float0, which the groom sampler drives: 20 * 2 = 40
    // at element 1.
    expression->expressionParameter()->setString("$f0 * 2");
    expression->getParameterPtr("float0")->setSampler(sampler);
    node.value->setSampler(expression);
    sampler->sampleCountParameter()->setInt(1);
    EXPECT_FLOAT_EQ(at(1), 40.0f);
    sampler->groomNameParameter()->setString("");
    // Without a groom name the inner binding is invalid, and the expression that depends on it
    // must report the same.
    EXPECT_FALSE(expression->prepare(context, 0)->validate());
}

} // namespace
