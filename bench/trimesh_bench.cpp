// Surface queries on a triangle mesh of 100 thousand triangles, and strand
// root lookups on fibres of growing size.

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoFibresFn.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

using V3 = Imath::V3f;

// A wavy grid of nx by ny quads (2 nx ny triangles) with rest and current pose.
std::shared_ptr<ZK::GeoObject> wavyGrid(int nx, int ny)
{
    return Bench::quadGrid(
        "surface", nx, ny, 0.1f, [](float x, float y) { return 0.3f * std::sin(x) * std::cos(y); },
        [](float, float y) { return 0.2f * std::sin(y); });
}

std::shared_ptr<ZK::GeoObject> const& hundredThousandTriangles()
{
    static std::shared_ptr<ZK::GeoObject> const mesh = wavyGrid(250, 200);
    return mesh;
}

std::vector<V3> queryPoints(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(0.0f, 25.0f), y(0.0f, 20.0f), z(-1.0f, 1.0f);
    std::vector<V3> points(count);
    for (V3& p : points)
        p = V3(x(random), y(random), z(random));
    return points;
}

// A mesh's records built and freed again, as for every frame of a deforming
// mesh; the argument is the number of threads.
void BM_TriMeshConstruction(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    hundredThousandTriangles();
    for (auto _ : state)
    {
        arena.execute([] {
            ZK::GeoTriMeshFn fn(hundredThousandTriangles(), "Pundef", "Nundef");
            benchmark::DoNotOptimize(fn.m_triangles.data());
        });
    }
    state.counters["triangles"] = 100000;
}
BENCHMARK(BM_TriMeshConstruction)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TriMeshBuildTransforms(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto fn = std::make_shared<ZK::GeoTriMeshFn>(hundredThousandTriangles(), "Pundef", "Nundef");
        state.ResumeTiming();
        arena.execute([&] { fn->buildTransforms(); });
        benchmark::DoNotOptimize(fn->m_vertexTranslations.data());
        state.PauseTiming();
        fn.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TriMeshBuildTransforms)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Closest-point queries per second on 100 thousand triangles; with threads,
// every thread queries the one shared function set.
void BM_TriMeshClosestPoint(benchmark::State& state)
{
    static std::shared_ptr<ZK::GeoTriMeshFn> fn;
    if (state.thread_index() == 0 && !fn)
    {
        fn = std::make_shared<ZK::GeoTriMeshFn>(hundredThousandTriangles(), "P", "N");
        fn->getKdTree();
    }
    std::vector<V3> const points = queryPoints(1 << 16, 17u + unsigned(state.thread_index()));
    std::size_t i = 0, found = 0;
    for (auto _ : state)
    {
        V3 point, normal, bary;
        int triangle = -1;
        found += fn->closestPoint(points[i], point, normal, bary, triangle, nullptr) ? 1 : 0;
        i = (i + 1) & (points.size() - 1);
        benchmark::DoNotOptimize(point);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
}
BENCHMARK(BM_TriMeshClosestPoint)->ThreadRange(1, 8)->UseRealTime();

// The same on points visited in rows across the surface, as generators
// that work face by face ask them: neighbouring queries share their records.
void BM_TriMeshClosestPointCoherent(benchmark::State& state)
{
    static std::shared_ptr<ZK::GeoTriMeshFn> fn = [] {
        auto built = std::make_shared<ZK::GeoTriMeshFn>(hundredThousandTriangles(), "P", "N");
        built->getKdTree();
        return built;
    }();
    std::vector<V3> points = queryPoints(1 << 16, 29u);
    std::sort(points.begin(), points.end(), [](V3 const& a, V3 const& b) {
        int const rowA = int(a.y * 4.0f), rowB = int(b.y * 4.0f);
        return rowA != rowB ? rowA < rowB : a.x < b.x;
    });
    std::size_t i = 0;
    for (auto _ : state)
    {
        V3 point, normal, bary;
        int triangle = -1;
        benchmark::DoNotOptimize(fn->closestPoint(points[i], point, normal, bary, triangle, nullptr));
        i = (i + 1) & (points.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriMeshClosestPointCoherent);

void BM_TriMeshSegmentHit(benchmark::State& state)
{
    static std::shared_ptr<ZK::GeoTriMeshFn> fn = [] {
        auto built = std::make_shared<ZK::GeoTriMeshFn>(hundredThousandTriangles(), "P", "N");
        built->getKdTree();
        return built;
    }();
    std::vector<V3> const points = queryPoints(1 << 16, 5u);
    std::size_t i = 0;
    for (auto _ : state)
    {
        V3 hit, normal, bary;
        int triangle = -1;
        V3 const& p = points[i];
        benchmark::DoNotOptimize(
            fn->intersects(V3(p.x, p.y, 2.0f), V3(p.x + 0.05f, p.y, -2.0f), hit, normal, bary, triangle, nullptr, 12));
        i = (i + 1) & (points.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriMeshSegmentHit);

// Root lookups of the last strands: the cost per lookup stays flat as the
// strand count grows.
void BM_FibresRootIndex(benchmark::State& state)
{
    std::size_t const strands = std::size_t(state.range(0));
    auto fibres = std::make_shared<ZK::GeoObject>("fibres", ZK::GeometryType::Fibres);
    Bench::putStatic(*fibres, "numVertices", ZK::AttributeTypes::Uniform, std::vector<int>(strands, 8));
    ZK::GeoFibresFn const fn(fibres, "P", "N");
    std::size_t s = strands - 1024;
    std::uint64_t sum = 0;
    for (auto _ : state)
    {
        sum += fn.getStrandRootIndex(s);
        s = s + 1 < strands ? s + 1 : strands - 1024;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FibresRootIndex)->Arg(100000)->Arg(1000000);

} // namespace
