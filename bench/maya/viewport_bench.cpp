// Building the viewport's render buffers of a fibres object: positions,
// normals, tangents, widths, model-space positions and colours per point and
// the segment indices, as the main shape node's drawing hands them over. One
// million strands of 11 points, at one and 32 threads.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <maya/MHWGeometry.h>

#include "../bench_support.h"
#include "geometry/zkGeoObject.h"
#include "zkQuorMayaViewportBuffers.h"

namespace
{

std::size_t const kStrands = 1000000;
int const kPoints = 11;

// Strands standing on a grid, each gently bent, with a width per point.
std::shared_ptr<ZK::GeoObject> const& fur()
{
    static std::shared_ptr<ZK::GeoObject> const object = [] {
        std::vector<Imath::V3f> P(kStrands * kPoints);
        std::vector<float> width(P.size());
        tbb::parallel_for(std::size_t(0), kStrands, [&](std::size_t s) {
            float const x = float(s % 1000) * 0.01f;
            float const z = float(s / 1000) * 0.01f;
            for (int j = 0; j < kPoints; ++j)
            {
                std::size_t const i = s * kPoints + std::size_t(j);
                P[i] = Imath::V3f(x + 0.002f * float(j * j), 0.1f * float(j), z);
                width[i] = 0.02f * (1.0f - float(j) / float(kPoints));
            }
        });
        auto fibres = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
        Bench::putStatic(*fibres, "P", ZK::AttributeTypes::Vertex, std::move(P));
        Bench::putStatic(*fibres, "width", ZK::AttributeTypes::Vertex, std::move(width));
        Bench::putStatic(*fibres, "numVertices", ZK::AttributeTypes::Uniform, std::vector<int>(kStrands, kPoints));
        return fibres;
    }();
    return object;
}

void BM_HairCurveBuffers(benchmark::State& state)
{
    int const threads = int(state.range(0));
    ZK::GeoObject const& object = *fur();
    tbb::task_arena arena(threads);
    std::size_t indices = 0;
    for (auto _ : state)
    {
        zkQuorMayaViewportBufferContainer buffers;
        arena.execute([&] { ZK::buildHairCurveBuffers(object, Imath::C3f(0.8f, 0.8f, 0.4f), buffers); });
        indices = buffers.indexBuffer()->size();
        benchmark::DoNotOptimize(buffers.vertexBufferArray().getBuffer(0u)->map());
    }
    if (indices != 2 * kStrands * (kPoints - 1))
        state.SkipWithError("the buffers do not hold every segment");
    state.counters["strands"] = double(kStrands);
    state.counters["MB"] = double(kStrands * kPoints * 16 * 4 + indices * 4) / 1e6;
    state.SetItemsProcessed(state.iterations() * std::int64_t(kStrands));
}

} // namespace

BENCHMARK(BM_HairCurveBuffers)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
