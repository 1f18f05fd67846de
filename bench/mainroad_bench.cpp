// The main road: points scattered on a mesh, then fibres grown from them, at
// 100 thousand and 1 million strands.

#include <benchmark/benchmark.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkID.h"
#include "graph/zkQuorGraph.h"
#include "nodes/zkQuorGrow.h"
#include "nodes/zkQuorScatter.h"
#include "strands/zkQuorData.h"

#include "bench_support.h"

namespace
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

constexpr int kCells = 200;   // 200 x 200 quads, area 40000

// A gently waved grid with a rest pose and a current pose moved along z.
std::shared_ptr<ZK::GeoObject> wavedGrid()
{
    return Bench::quadGrid(
        "body", kCells, kCells, 1.0f, [](float x, float) { return 0.1f * std::sin(0.3f * x); },
        [](float, float) { return 0.5f; });
}

struct MainRoad
{
    explicit MainRoad(double strands)
    {
        graph = std::make_shared<zkQuorGraph>();
        graph->setContext(std::make_shared<zkQuorApplicationContext>());
        graph->setGlobalInt("seed", 1976);
        scatter = make<zkQuorScatter>("scatter1");
        grow = make<zkQuorGrow>("grow1");
        double const area = double(kCells) * double(kCells);
        scatter->getParameterPtr("densityMultiplier")->setExpr(std::to_string(2.0 * strands / area));
        scatter->getParameterPtr("density")->setExpr("0.5");
        grow->getParameterPtr("lengthMin")->setExpr("0.5");
        grow->getParameterPtr("lengthMax")->setExpr("1.5");
        mesh = std::make_shared<zkQuorData>();
        mesh->addObject(wavedGrid());
        mesh->getTriMeshFn(mesh->getObject("body"))->buildTransforms();
    }

    template <typename T>
    std::shared_ptr<T> make(std::string const& name)
    {
        auto node = std::static_pointer_cast<T>(T::factory->instantiate());
        node->setGraph(graph);
        node->setName(name);
        node->setId(ZK::ID::random());
        graph->nodeInstances[node->id()] = node;
        return node;
    }

    static std::shared_ptr<zkQuorData> run(std::shared_ptr<zkQuorNode> const& node,
                                           std::shared_ptr<zkQuorData> const& input)
    {
        zkQuorData::FlowStream stream;
        stream.data = {input};
        return node->_flowEngine(stream, nullptr);
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<zkQuorScatter> scatter;
    std::shared_ptr<zkQuorGrow> grow;
    std::shared_ptr<zkQuorData> mesh;
};

std::size_t countOf(std::shared_ptr<zkQuorData> const& block, char const* name)
{
    auto const object = block ? block->getObject(0) : nullptr;
    auto const attribute = object ? object->getAttributeAs<float>(name) : nullptr;
    return attribute ? attribute->readable(attribute->time()).size() : 0;
}

void BM_Scatter(benchmark::State& state)
{
    MainRoad road(double(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state)
    {
        auto const result = MainRoad::run(road.scatter, road.mesh);
        points = countOf(result, "id");
        benchmark::DoNotOptimize(result);
    }
    state.counters["points"] = double(points);
    state.SetItemsProcessed(state.iterations() * std::int64_t(points));
}

void BM_Grow(benchmark::State& state)
{
    MainRoad road(double(state.range(0)));
    auto const points = MainRoad::run(road.scatter, road.mesh);
    std::size_t fibres = 0;
    for (auto _ : state)
    {
        auto const result = MainRoad::run(road.grow, points);
        fibres = countOf(result, "length");
        benchmark::DoNotOptimize(result);
    }
    state.counters["fibres"] = double(fibres);
    state.SetItemsProcessed(state.iterations() * std::int64_t(fibres));
}

void BM_ScatterRelaxed(benchmark::State& state)
{
    MainRoad road(double(state.range(0)));
    road.scatter->getParameterPtr("relaxIterations")->setInt(2);
    std::size_t points = 0;
    for (auto _ : state)
    {
        auto const result = MainRoad::run(road.scatter, road.mesh);
        points = countOf(result, "id");
        benchmark::DoNotOptimize(result);
    }
    state.counters["points"] = double(points);
    state.SetItemsProcessed(state.iterations() * std::int64_t(points));
}

} // namespace

BENCHMARK(BM_Scatter)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScatterRelaxed)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
