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

namespace
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

constexpr int kCells = 200;   // 200 x 200 quads, area 40000

template <typename T>
void put(ZK::GeoObject& object, std::string const& name, AT::DetailType detail, std::vector<T> const& values)
{
    object.addAttribute<T>(name, detail, 0, AT::Static)->writable(0.0f) = values;
}

// A gently waved grid with a rest pose and a current pose moved along z.
std::shared_ptr<ZK::GeoObject> wavedGrid()
{
    auto mesh = std::make_shared<ZK::GeoObject>("body", ZK::GeometryType::Mesh);
    std::vector<V3> P, Pundef, N;
    std::vector<float> u, v;
    std::vector<int> counts, ids;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i)
        {
            Pundef.emplace_back(float(i), float(j), 0.1f * std::sin(0.3f * float(i)));
            P.push_back(Pundef.back() + V3(0.0f, 0.0f, 0.5f));
            N.emplace_back(0.0f, 0.0f, 1.0f);
        }
    auto at = [](int i, int j) { return j * (kCells + 1) + i; };
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
        {
            counts.push_back(4);
            for (int c : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)})
            {
                ids.push_back(c);
                u.push_back(Pundef[std::size_t(c)].x / float(kCells));
                v.push_back(Pundef[std::size_t(c)].y / float(kCells));
            }
        }
    put(*mesh, "P", AT::Vertex, P);
    put(*mesh, "N", AT::Vertex, N);
    put(*mesh, "Pundef", AT::Vertex, Pundef);
    put(*mesh, "Nundef", AT::Vertex, N);
    put(*mesh, "numFaceVertices", AT::Face, counts);
    put(*mesh, "vertexId", AT::FaceVarying, ids);
    put(*mesh, "u", AT::FaceVarying, u);
    put(*mesh, "v", AT::FaceVarying, v);
    return mesh;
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
