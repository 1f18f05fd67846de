// The attribute-writing nodes on 100 thousand and 1 million fibres of 10 vertices, each
// with settings that make it write per-vertex or per-strand values from
// expressions: Width (its profile and strand random), Shader (per-vertex
// colour and the opacity and specular groups) and Attribute (a per-vertex
// vector multiplied by a groom sample, with tangents and arc lengths). A
// benchmark refuses to time a node that did not write its attribute. The
// heavy cases run each on a thousand strands of 100 vertices at 1 and 32
// threads: few elements of much work each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "execution/zkQuorNodeEvaluation.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"
#include "strands/zkQuorStrandSystem.h"

#include "bench_support.h"

namespace
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

constexpr int kVertices = 10;

// side x side straight strands of length 1 over a 10 x 10 square, with the
// attributes the growth node writes.
std::shared_ptr<ZK::GeoObject> fibres(std::string const& name, int side, bool strandsObject, int vertices = kVertices)
{
    int const strands = side * side;
    float const spacing = 10.0f / static_cast<float>(side);
    std::vector<int> counts, roots;
    std::vector<float> ids, lengths, strandu;
    std::vector<V3> P, N, Pundef;
    for (int s = 0; s < strands; ++s)
    {
        V3 const root((static_cast<float>(s % side) + 0.5f) * spacing, (static_cast<float>(s / side) + 0.5f) * spacing,
                      0.0f);
        counts.push_back(vertices);
        roots.push_back(s * vertices);
        ids.push_back(static_cast<float>(s));
        lengths.push_back(1.0f);
        N.emplace_back(0.0f, 0.0f, 1.0f);
        Pundef.push_back(root);
        for (int k = 0; k < vertices; ++k)
        {
            float const u = static_cast<float>(k) / static_cast<float>(vertices - 1);
            P.push_back(root + V3(0.1f * u * u, 0.0f, u));
            strandu.push_back(u);
        }
    }
    auto object =
        std::make_shared<ZK::GeoObject>(name, strandsObject ? ZK::GeometryType::Strands : ZK::GeometryType::Fibres);
    if (strandsObject)
    {
        Bench::putStatic(*object, "system_type", AT::Constant, std::vector<int>{0});
        Bench::putStatic(*object, "density", AT::Uniform, std::vector<float>(ids.size(), 0.5f));
    }
    Bench::putStatic(*object, "numVertices", AT::Uniform, std::move(counts));
    Bench::putStatic(*object, "rootID", AT::Uniform, std::move(roots));
    Bench::putStatic(*object, "id", AT::Uniform, std::move(ids));
    Bench::putStatic(*object, "length", AT::Uniform, std::move(lengths));
    Bench::putStatic(*object, "N", AT::Uniform, N);
    Bench::putStatic(*object, "Nundef", AT::Uniform, std::move(N));
    Bench::putStatic(*object, "Pundef", AT::Uniform, std::move(Pundef));
    Bench::putStatic(*object, "P", AT::Vertex, std::move(P));
    Bench::putStatic(*object, "strandu", AT::Vertex, std::move(strandu));
    return object;
}

struct NodeSetup
{
    char const* type;
    char const* written;                                        // the attribute the node must write
    std::vector<std::pair<char const*, char const*>> settings;  // value texts
    std::vector<char const*> switches;                          // Boolean parameters turned on
    bool groom = false;                                         // a groom on input 1
};

// Times the node on about `strands` strands of `vertices` vertices, with at
// most `threads` threads (0: all).
void timeNode(benchmark::State& state, NodeSetup const& setup, int strands, int vertices, int threads)
{
    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    for (char const* name : {"time", "F", "frame"})
        graph->getVariablesObject()->addAttribute<float>(name, AT::Constant, 1, AT::Static);
    auto node =
        std::static_pointer_cast<zkQuorNode>(zkQuorTypeRegistry::global()->getFactory(setup.type)->instantiate());
    node->setGraph(graph);
    node->setName(setup.type);
    for (auto const& setting : setup.settings)
    {
        auto const parameter = node->getParameterPtr(setting.first);
        if (parameter->type() == ZK::kParameterString)
            parameter->setString(setting.second);
        else
            parameter->setExpr(setting.second);
    }
    for (char const* name : setup.switches)
        node->getParameterPtr(name)->setBoolean(true);

    int const side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(strands))));
    auto const fur = fibres("fur", side, false, vertices);
    std::shared_ptr<zkQuorData> groom;
    if (setup.groom)
    {
        groom = std::make_shared<zkQuorData>();
        groom->strandSystem = std::make_shared<zkQuorStrandSystem>(fibres("groom", 40, true));
    }

    // One evaluation outside the timing: the node must write its attribute.
    {
        Bench::FreshInputs run = Bench::freshInputs(fur, groom);
        if (!zkQuorNodeEvaluation::flow(*node, run.stream, nullptr) ||
            !run.block->getObject(0)->getAttribute(setup.written))
        {
            state.SkipWithError("the node did not write its attribute");
            return;
        }
    }
    Bench::timeOnFreshInputs(state, *node, fur, groom, std::int64_t(side) * side, threads);
}

void runNode(benchmark::State& state, NodeSetup const& setup)
{
    timeNode(state, setup, static_cast<int>(state.range(0)), kVertices, 0);
}

// Arguments: strands, vertices a strand, threads.
void runHeavyNode(benchmark::State& state, NodeSetup const& setup)
{
    timeNode(state, setup, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
             static_cast<int>(state.range(2)));
}

NodeSetup const kWidth{"width", "width", {{"widthRandom", "0.5"}, {"baseParameter", "0.2"}}, {}};
NodeSetup const kShader{"shader",
                        "tipOpacity",
                        {{"diffuseColor", "[$strandu, 0.5, 0.2]"}, {"tipOpacity", "[$id * 0.0001, 0.5, 0.5]"}},
                        {"doOpacity", "doSpecular"}};
NodeSetup const kAttribute{"attribute",
                           "made",
                           {{"attribute", "made"},
                            {"type", "1"},
                            {"detail", "1"},
                            {"default", "[$strandu, $id * 0.0001, 1]"},
                            {"groomAttribute", "density"}},
                           {"sampleGroom", "addTangent", "addArcLength"},
                           true};

void BM_Width(benchmark::State& state)
{
    runNode(state, kWidth);
}
void BM_Shader(benchmark::State& state)
{
    runNode(state, kShader);
}
void BM_Attribute(benchmark::State& state)
{
    runNode(state, kAttribute);
}

} // namespace

BENCHMARK(BM_Width)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Shader)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Attribute)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runHeavyNode, width, kWidth)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyNode, shader, kShader)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyNode, attribute, kAttribute)->Apply(Bench::fewHeavyStrands);
