// The engine's grain is a matter of speed only. Each node, on an input of few
// elements of much work each, gives the same result, bit for bit, in tasks of
// one element, of a few, and of the node's own grain, at 1, 4 and 32 threads;
// and the result differs from its input, so that the work was done.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "feathers/feather_fixtures.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraph.h"
#include "modifier_fixture.h"
#include "nodes_fixture.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

using Imath::V3f;
namespace AT = ZK::AttributeTypes;
using Inputs = std::vector<std::shared_ptr<zkQuorData>>;

// 300 strands of 40 vertices over a 10 x 10 square, leaning a little.
std::shared_ptr<ZK::GeoObject> heavyFur(std::string const& name = "fur", int count = 300, int vertices = 40,
                                        V3f const& normal = V3f(0.2f, 0.1f, 1.0f))
{
    // Only the count decides where the roots fall, so two calls with the same arguments build the
    // same strands. The tests need this: inputs are rebuilt for each evaluation and must not
    // differ.
    ModifierTest::StrandSpec spec;
    spec.roots = ModifierTest::scatteredRoots(count);
    spec.vertices = vertices;
    spec.length = 2.0f;
    spec.normal = normal;
    return ModifierTest::makeStrands(name, spec);
}

// Puts a block of fur in front of the given inputs, making it the node's first input and the
// object whose attribute is checked; the others follow in their order.
Inputs fur(Inputs more = {})
{
    more.insert(more.begin(), ModifierTest::blockWith({heavyFur()}));
    return more;
}

// A strand system of strands leaning along `normal`, with its per-strand
// attributes all set to their values.
std::shared_ptr<zkQuorData> strandSystem(int systemType, int count, V3f const& normal,
                                         std::vector<std::pair<char const*, float>> const& perStrand)
{
    // Strands of 12 vertices serve as the source geometry. The type and the influence limit are
    // single values for the whole object, while each entry of perStrand is repeated `count` times,
    // once for each strand.
    auto const strands = heavyFur("system", count, 12, normal);
    nodetest::setValues(*strands, "system_type", std::vector<int>{systemType}, AT::Constant);
    nodetest::setValues(*strands, "maxNumberOfGuideInfluences", std::vector<int>{4}, AT::Constant);
    for (auto const& attribute : perStrand)
        nodetest::setValues(*strands, attribute.first, std::vector<float>(std::size_t(count), attribute.second));
    // The strands travel in the block's strandSystem and are not added to its objects.
    auto block = std::make_shared<zkQuorData>();
    block->strandSystem = std::make_shared<zkQuorStrandSystem>(strands);
    return block;
}

// The fibres moved along x and sheared up: what Blend blends towards.
std::shared_ptr<zkQuorData> blendTarget()
{
    // Built with the same defaults as the fur itself, so strands and vertices of the two
    // correspond one to one.
    auto const target = heavyFur();
    // The right-hand side is worked out before the addition, so the shear uses the old x: a point
    // at x = 10 rises by 3, not by 0.3 * 10.5.
    for (V3f& p : target->getAttributeAs<V3f>("P")->writable(0.0f))
        p += V3f(0.5f, 0.0f, 0.3f * p.x);
    return ModifierTest::blockWith({target});
}

// `count` particles over a 10 x 10 square with tilted normals, unique ids and
// uvs.
std::shared_ptr<ZK::GeoObject> points(int count)
{
    auto object = std::make_shared<ZK::GeoObject>("pts", ZK::GeometryType::Particles);
    std::vector<V3f> const P = ModifierTest::scatteredRoots(count);
    std::vector<V3f> N;
    std::vector<float> ids, s, t;
    for (int i = 0; i < count; ++i)
    {
        // The sine varies the tilt from point to point, so a normal taken from the wrong particle
        // changes the result.
        N.push_back(V3f(0.3f * std::sin(float(i)), 0.2f, 1.0f).normalized());
        ids.push_back(float(i));
        // The factor 0.1 brings the 10 x 10 square to texture coordinates from 0 to 1.
        s.push_back(0.1f * P[std::size_t(i)].x);
        t.push_back(0.1f * P[std::size_t(i)].y);
    }
    nodetest::setValues(*object, "P", P, AT::Vertex);
    // "Pundef" and "Nundef" get the same values as "P" and "N".
    nodetest::setValues(*object, "Pundef", P, AT::Vertex);
    nodetest::setValues(*object, "N", N, AT::Vertex);
    nodetest::setValues(*object, "Nundef", N, AT::Vertex);
    nodetest::setValues(*object, "id", ids, AT::Vertex);
    nodetest::setValues(*object, "s", s, AT::Vertex);
    nodetest::setValues(*object, "t", t, AT::Vertex);
    return object;
}

// A node and what it is given: expression texts, other settings, fresh inputs
// (the nodes change their input in place), the attribute of the first object
// of the result the node must have made or changed, and the objects it must
// make (0: any).
struct GrainCase
{
    char const* type;
    std::vector<std::pair<char const*, char const*>> expressions;
    // May be null, for nodes that need nothing beyond their expressions; evaluate() tests it
    // before the call.
    std::function<void(zkQuorNode&)> configure;
    // A function and not stored data: a case is evaluated ten times, and a shared input would
    // already carry the changes of the run before.
    std::function<Inputs()> inputs;
    char const* written;
    std::size_t objects = 0;
};

// The table is built on the first call and kept, so the references handed out stay valid. A new
// node is covered by adding a row; its settings must really alter the attribute named in it, or
// the test reports that the node left it as it was.
std::vector<GrainCase> const& grainCases()
{
    static std::vector<GrainCase> const cases = {
        {"bend", {{"bend", "1.2"}, {"bendRandom", "0.4"}, {"bendStart", "0.2"}}, nullptr, [] { return fur(); }, "P"},
        {"curl", {{"curl", "0.3"}, {"curlRandom", "0.5"}, {"length", "0.4"}}, nullptr, [] { return fur(); }, "P"},
        {"scraggle",
         {{"scraggle", "0.3"}, {"scraggleRandom", "0.4"}, {"scraggleFrequency", "4"}},
         nullptr,
         [] { return fur(); },
         "P"},
        {"direction",
         {{"roll", "0.3"}, {"inclination", "0.25"}, {"random", "0.5"}},
         nullptr,
         [] { return fur(); },
         "P"},
        {"motion", {{"motion", "0.5"}, {"sceneScale", "1"}, {"time", "0.7"}}, nullptr, [] { return fur(); }, "P"},
        {"transform",
         {},
         [](zkQuorNode& node) {
             node.getParameterPtr("detail")->setInt(1);
             node.getParameterPtr("translate")->setVector(V3f(0.1f, 0.2f, 0.3f));
             node.getParameterPtr("rotate")->setVector(V3f(0.2f, 0.0f, 0.1f));
         },
         [] { return fur(); },
         "P"},
        {"displacement", {{"amount", "0.2"}}, nullptr, [] { return fur(); }, "P"},
        {"blend", {{"blend", "0.6"}, {"blendRandom", "0.3"}}, nullptr, [] { return fur({blendTarget()}); }, "P"},
        {"width", {{"widthRandom", "0.5"}, {"baseParameter", "0.2"}}, nullptr, [] { return fur(); }, "width"},
        {"shader",
         {{"diffuseColor", "[$strandu, 0.5, 0.2]"}, {"tipOpacity", "[$id * 0.01, 0.5, 0.5]"}},
         [](zkQuorNode& node) { node.getParameterPtr("doOpacity")->setBoolean(true); },
         [] { return fur(); },
         "tipOpacity"},
        {"attribute",
         {{"type", "1"}, {"detail", "1"}, {"default", "[$strandu, $id * 0.01, 1]"}},
         [](zkQuorNode& node) {
             // This name must agree with the case's `written`. The incoming fur has no such
             // attribute, so its presence in the result is the node's work.
             node.getParameterPtr("attribute")->setString("made");
             node.getParameterPtr("addArcLength")->setBoolean(true);
         },
         [] { return fur(); },
         "made"},
        {"clumping",
         {{"clumpSize", "0.4"}, {"twist", "0.3"}, {"flatness", "0.4"}},
         nullptr,
         [] { return fur({ModifierTest::blockWith({heavyFur("clumps", 60, 10, V3f(0.0f, 0.3f, 1.0f))})}); },
         "P"},
        {"guide",
         {{"weight", "0.8"}, {"maxClumpInfluences", "2"}},
         nullptr,
         [] {
             // Passed as the second input, behind the fur. The strands lean along x, away from the
             // fur's own direction, so that being guided by them moves the points.
             return fur({strandSystem(1, 40, V3f(0.6f, 0.0f, 1.0f),
                                      {{"weight", 1.0f},
                                       {"innerRadius", 0.5f},
                                       {"outerRadius", 2.0f},
                                       {"twist", 0.5f},
                                       {"randomAttraction", 0.3f},
                                       {"randomTwist", 0.5f}})});
         },
         "P"},
        {"comb",
         {{"weight", "0.9"}, {"weightRandom", "0.3"}, {"spread", "0.2"}},
         nullptr,
         [] { return fur({strandSystem(0, 100, V3f(1.0f, 0.2f, 0.4f), {})}); },
         "P"},
        {"resolve",
         {{"iterations", "5"}, {"falloff", "0.3"}},
         nullptr,
         [] { return fur({ModifierTest::blockWith({feathertest::sphereMesh(V3f(5.0f, 5.0f, 1.0f), 2.5f)})}); },
         "P"},
        {"grow",
         {{"lengthMin", "0.5"}, {"lengthMax", "2"}, {"lengthBias", "0.3"}},
         [](zkQuorNode& node) { node.getParameterPtr("segmentCount")->setInt(40); },
         [] { return Inputs{ModifierTest::blockWith({points(300)})}; },
         "P"},
        {"scatter",
         {{"densityMultiplier", "30"}, {"density", "0.3 + 0.5 * $s"}},
         // A new node draws a seed of its own unless it is given one.
         [](zkQuorNode& node) { node.getParameterPtr("seed")->setInt(31); },
         [] { return Inputs{ModifierTest::blockWith({nodetest::restGrid(8, 8, "grid", V3f(0.0f, 0.0f, 1.0f))})}; },
         "P"},
        {"instance",
         {{"scaleVariation", "0.3"}, {"twistVariation", "0.5"}, {"alignmentVariation", "0.2"}},
         nullptr,
         [] {
             // The points come first and the geometry to be copied second. The case expects 200
             // objects, one for each of the 200 points.
             return Inputs{ModifierTest::blockWith({points(200)}),
                           ModifierTest::blockWith({nodetest::restGrid(16, 16, "leaf")})};
         },
         "P",
         200},
    };
    return cases;
}

// Digest of every object of a block.
ZK::MurmurHash digest(std::shared_ptr<zkQuorData> const& block)
{
    // One hash runs through the objects of the block, skipping null entries, so a difference in
    // any of them changes the digest.
    ZK::MurmurHash hash;
    for (auto const& object : block->objects())
        if (object)
            object->hash(hash);
    return hash;
}

ZK::MurmurHash attributeDigest(std::shared_ptr<ZK::GeoObject> const& object, char const* name)
{
    // A missing object or attribute feeds nothing in and yields the digest of a new hash. That
    // lets the test compare an attribute the node has created with an input that lacks it.
    ZK::MurmurHash hash;
    if (auto const attribute = object ? object->getAttribute(name) : nullptr)
        attribute->hash(hash);
    return hash;
}

// One evaluation of the case's node at `threads` threads, in tasks of at most
// `grain` elements (0: the node's own grain).
std::shared_ptr<zkQuorData> evaluate(GrainCase const& c, int threads, std::size_t grain)
{
    // Everything is made anew for each evaluation: graph, node and inputs. The global seed and the
    // node's id are fixed because random numbers may be drawn from both; with an id that changed,
    // two runs would differ for reasons unrelated to the grain.
    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    for (char const* name : {"time", "F", "frame"})
        graph->getVariablesObject()->addAttribute<float>(name, AT::Constant, 1, AT::Static);
    auto node = std::static_pointer_cast<zkQuorNode>(zkQuorTypeRegistry::global()->getFactory(c.type)->instantiate());
    node->setGraph(graph);
    node->setName(c.type);
    // The id has to be set before the node is entered below, since it is the key in nodeInstances.
    node->setId(nodetest::fixedId(7));
    graph->nodeInstances[node->id()] = node;
    for (auto const& expression : c.expressions)
        node->getParameterPtr(expression.first)->setExpr(expression.second);
    // Calling an empty std::function throws, hence the test.
    if (c.configure)
        c.configure(*node);

    zkQuorData::FlowStream stream;
    stream.data = c.inputs();
    // Both objects are needed to get the requested number of threads. The arena offers that many
    // slots, while the global control sets how many threads TBB may use at all; without it, 32
    // would be cut down to the default of a smaller machine. The control acts until it is
    // destroyed at the end of the function.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    tbb::task_arena arena(threads);
    std::shared_ptr<zkQuorData> result;
    arena.execute([&] {
        if (grain == 0)
            result = zkQuorNodeEvaluation::flow(*node, stream, nullptr);
        else
        {
            // The forced grain is scoped to this one call, so it cannot leak into the next
            // evaluation, which may want the node's own.
            zkQuorNodeEvaluation::ScopedEngineGrain const forced(grain);
            result = zkQuorNodeEvaluation::flow(*node, stream, nullptr);
        }
    });
    return result;
}

} // namespace

// Takes one thread with the node's own grain as the reference, makes sure that this run did
// something, then repeats the case for nine pairs of thread count and grain. The ASSERT checks
// leave the whole test, so cases after such a failure are not run; the EXPECT checks carry on.
TEST(EngineGrain, ResultsDoNotDependOnTheGrain)
{
    for (GrainCase const& c : grainCases())
    {
        SCOPED_TRACE(c.type);
        std::shared_ptr<zkQuorData> const reference = evaluate(c, 1, 0);
        ASSERT_TRUE(reference && reference->numObjects() > 0);
        if (c.objects)
        {
            EXPECT_EQ(reference->numObjects(), c.objects);
        }
        // The work was done: the node made or changed its attribute.
        auto const written = reference->getObject(0)->getAttribute(c.written);
        ASSERT_TRUE(written) << c.written;
        EXPECT_GT(written->numElements(), 0u) << c.written;
        // A node that did nothing would pass the comparison below at any grain. The input is built
        // again here because the reference run may have changed its own copy in place.
        EXPECT_NE(attributeDigest(reference->getObject(0), c.written),
                  attributeDigest(c.inputs().front()->getObject(0), c.written))
            << "the node left " << c.written << " as it was";

        // Covers the whole block, so side results such as lengths or normals must agree too, not
        // just the attribute named in the case.
        ZK::MurmurHash const expected = digest(reference);
        // Grain 3 splits 300 strands into at least 100 tasks, grain 1 into 300. The pair of 1
        // thread and grain 0 repeats the reference and so catches a node whose result varies from
        // run to run.
        for (int threads : {1, 4, 32})
            for (std::size_t grain : {std::size_t(1), std::size_t(3), std::size_t(0)})
            {
                std::shared_ptr<zkQuorData> const result = evaluate(c, threads, grain);
                ASSERT_TRUE(result);
                EXPECT_EQ(digest(result), expected) << threads << " threads, grain " << grain;
            }
    }
}
