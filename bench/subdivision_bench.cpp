// Subdividing a host mesh before surface nodes use it: a 100 x 100 quad grid
// (10 thousand faces) refined two levels, with rest pose, normals, uvs, one
// user attribute and, optionally, an element set (which adds "faceIndex").

#include "execution/zkQuorSubdivision.h"
#include "geometry/zkGeoObject.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace
{

std::shared_ptr<GeoObject> makeGrid(int size, bool withSet)
{
    auto mesh = Bench::quadGrid(
        "grid", size, size, 1.0f, [](float x, float y) { return 0.1f * std::sin(x) * std::cos(y); },
        [](float, float) { return 0.0f; });
    std::vector<float> weight;
    for (Imath::V3f const& p : mesh->getAttributeAs<Imath::V3f>("P")->readable(0.0f))
        weight.push_back(p.x / static_cast<float>(size));
    Bench::putStatic(*mesh, "quorAttribute_weight", Vertex, std::move(weight));
    if (withSet)
    {
        mesh->addAttribute<int>("scalp", Set, 0, Static)->writable(0.0f) = {0, 1, 2, 3};
        mesh->getAttribute("scalp")->setFlags(FaceSet);
    }
    return mesh;
}

void BM_SubdivideGridTwoLevels(benchmark::State& state)
{
    auto const mesh = makeGrid(100, state.range(0) != 0);
    zkQuorSubdivision::Limits const limits{2, false};
    for (auto _ : state)
    {
        auto refined = zkQuorSubdivision::subdivideMesh(mesh, limits);
        benchmark::DoNotOptimize(refined.get());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetLabel(state.range(0) != 0 ? "with element set" : "no element set");
}

} // namespace

BENCHMARK(BM_SubdivideGridTwoLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
