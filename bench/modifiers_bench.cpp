// Strand modifiers on 100 thousand straight strands of 10 vertices, with
// their default (constant) parameters: the per-vertex reads are plain reads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "framework/zkQuorNode.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"

namespace
{

std::shared_ptr<ZK::GeoObject> makeFur(int strands, int n)
{
    using namespace ZK::AttributeTypes;
    auto object = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    auto& counts = object->addAttribute<int>("numVertices", Uniform, strands, Static)->writable(0.0f);
    auto& roots = object->addAttribute<int>("rootID", Uniform, strands, Static)->writable(0.0f);
    auto& ids = object->addAttribute<float>("id", Uniform, strands, Static)->writable(0.0f);
    auto& lengths = object->addAttribute<float>("length", Uniform, strands, Static)->writable(0.0f);
    auto& N = object->addAttribute<Imath::V3f>("N", Uniform, strands, Static)->writable(0.0f);
    auto& Pundef = object->addAttribute<Imath::V3f>("Pundef", Uniform, strands, Static)->writable(0.0f);
    auto& Nundef = object->addAttribute<Imath::V3f>("Nundef", Uniform, strands, Static)->writable(0.0f);
    auto& P = object->addAttribute<Imath::V3f>("P", Vertex, strands * n, Static)->writable(0.0f);
    auto& u = object->addAttribute<float>("strandu", Vertex, strands * n, Static)->writable(0.0f);
    for (int s = 0; s < strands; ++s)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        Imath::V3f const root(static_cast<float>(s % 1000) * 0.01f, static_cast<float>(s / 1000) * 0.01f, 0.0f);
        counts[i] = n;
        roots[i] = s * n;
        ids[i] = static_cast<float>(s);
        lengths[i] = 1.0f;
        N[i] = Nundef[i] = Imath::V3f(0.2f, 0.1f, 1.0f).normalized();
        Pundef[i] = root;
        for (int k = 0; k < n; ++k)
        {
            float const t = static_cast<float>(k) / static_cast<float>(n - 1);
            P[static_cast<std::size_t>(s * n + k)] = root + N[i] * t;
            u[static_cast<std::size_t>(s * n + k)] = t;
        }
    }
    return object;
}

void runModifier(benchmark::State& state, char const* type)
{
    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    for (char const* name : {"time", "F", "frame"})
        graph->getVariablesObject()->addAttribute<float>(name, ZK::AttributeTypes::Constant, 1,
                                                          ZK::AttributeTypes::Static);
    auto node = std::static_pointer_cast<zkQuorNode>(zkQuorTypeRegistry::global()->getFactory(type)->instantiate());
    node->setGraph(graph);
    node->setName(type);
    auto const fur = makeFur(static_cast<int>(state.range(0)), 10);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto block = std::make_shared<zkQuorData>();
        block->addObject(fur->deepCopy());
        zkQuorData::FlowStream stream;
        stream.data = {block};
        state.ResumeTiming();
        benchmark::DoNotOptimize(node->_flowEngine(stream, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK_CAPTURE(runModifier, curl, "curl")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, scraggle, "scraggle")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, bend, "bend")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, direction, "direction")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, motion, "motion")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, displacement, "displacement")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, transform, "transform")->Arg(100000)->Unit(benchmark::kMillisecond);
