// One step of the strand dynamics: 10 thousand strands of 20 vertices hanging
// onto a collision sphere of 50 thousand triangles, at several thread
// counts; and the same step with density repulsion.

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorDynamicStrand.h"
#include "grooming/zkQuorDynamicStrandSystem.h"
#include "strands/zkQuorStrandSystem.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using V3 = Imath::V3f;
using namespace ZK::AttributeTypes;

constexpr int kStrandsPerSide = 100; // 10 thousand strands
constexpr int kVertices = 20;

// A latitude-longitude sphere: 2 x segments x (rings - 1) triangles.
std::shared_ptr<ZK::GeoObject> collisionSphere(V3 const& centre, float radius, int rings, int segments)
{
    std::vector<V3> P, N;
    auto add = [&](V3 const& n) {
        P.push_back(centre + n * radius);
        N.push_back(n);
    };
    add(V3(0, 1, 0));
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            float const theta = float(M_PI) * float(r) / float(rings);
            float const phi = 2.0f * float(M_PI) * float(s) / float(segments);
            add(V3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)));
        }
    add(V3(0, -1, 0));
    int const last = int(P.size()) - 1;
    auto at = [segments](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    std::vector<int> counts, ids;
    for (int s = 0; s < segments; ++s)
    {
        counts.push_back(3);
        ids.insert(ids.end(), {0, at(1, s + 1), at(1, s)});
        for (int r = 1; r + 1 < rings; ++r)
        {
            counts.push_back(4);
            ids.insert(ids.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
        }
        counts.push_back(3);
        ids.insert(ids.end(), {last, at(rings - 1, s), at(rings - 1, s + 1)});
    }
    auto mesh = std::make_shared<ZK::GeoObject>("collider", ZK::GeometryType::Mesh);
    Bench::putStatic(*mesh, "P", Vertex, std::move(P));
    Bench::putStatic(*mesh, "N", Vertex, std::move(N));
    Bench::putStatic(*mesh, "numFaceVertices", Face, std::move(counts));
    Bench::putStatic(*mesh, "vertexId", FaceVarying, std::move(ids));
    return mesh;
}

// Strands groomed sideways from a floor of 10 by 10 units above the sphere,
// bound to the floor, with a collision sphere below them.
std::shared_ptr<zkQuorDynamicStrandSystem> makeScene()
{
    auto floor = Bench::quadGrid(
        "floor", 50, 50, 0.2f, [](float, float) { return 0.0f; }, [](float, float) { return 0.0f; });
    auto surface = std::make_shared<ZK::GeoTriMeshFn>(floor, "Pundef", "Nundef");
    surface->buildTransforms();

    // The floor lies in the xy plane facing +z: strands grow sideways along +x
    // and gravity pulls them along -z onto the sphere.
    std::vector<V3> P, N;
    std::vector<int> counts;
    float const spacing = 10.0f / float(kStrandsPerSide);
    for (int i = 0; i < kStrandsPerSide; ++i)
        for (int j = 0; j < kStrandsPerSide; ++j)
        {
            V3 const root(spacing * (float(i) + 0.5f), spacing * (float(j) + 0.5f), 0.0f);
            for (int k = 0; k < kVertices; ++k)
                P.push_back(root + V3(0.1f * float(k), 0.0f, 0.0f));
            N.emplace_back(0.0f, 0.0f, 1.0f);
            counts.push_back(kVertices);
        }
    auto strands = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    Bench::putStatic(*strands, "P", Vertex, std::move(P));
    Bench::putStatic(*strands, "N", Uniform, std::move(N));
    Bench::putStatic(*strands, "numVertices", Uniform, std::move(counts));
    auto groom = std::make_shared<zkQuorStrandSystem>(strands);
    groom->setSurface(surface, false);

    auto system = std::make_shared<zkQuorDynamicStrandSystem>(groom);
    // 2 x 200 x 125 = 50,000 triangles, its top just under the floor.
    auto sphere = collisionSphere(V3(5.0f, 5.0f, -5.2f), 5.0f, 126, 200);
    system->collisionMeshes.resize(1);
    system->updateCollisionMesh(0, std::make_shared<ZK::GeoTriMeshFn>(sphere, "P", "N"));
    return system;
}

zkQuorSimulationInfo settings(bool density)
{
    zkQuorSimulationInfo info;
    info.gravity = V3(0.0f, 0.0f, -9.8f);
    info.densityGradientWeight = density ? 0.2f : 0.0f;
    return info;
}

void stepAt(benchmark::State& state, bool density)
{
    int const threads = static_cast<int>(state.range(0));
    tbb::task_arena arena(threads);
    std::shared_ptr<zkQuorDynamicStrandSystem> system;
    zkQuorSimulationInfo const info = settings(density);
    arena.execute([&] {
        system = makeScene();
        // Let the strands fall onto the sphere first.
        for (int k = 0; k < 12; ++k)
            system->step(info);
    });
    for (auto _ : state)
        arena.execute([&] { system->step(info); });
    state.counters["strands"] = double(system->dynamicStrands.size());
    state.counters["threads"] = threads;
}

void BM_DynamicsStep(benchmark::State& state)
{
    stepAt(state, false);
}
BENCHMARK(BM_DynamicsStep)->RangeMultiplier(2)->Range(1, 32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DynamicsStepWithDensity(benchmark::State& state)
{
    stepAt(state, true);
}
BENCHMARK(BM_DynamicsStepWithDensity)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a host pays per frame for a moved collision mesh: its k-d tree and
// collision grid.
void BM_UpdateCollisionMesh(benchmark::State& state)
{
    auto sphere = collisionSphere(V3(5.0f, 5.0f, -5.2f), 5.0f, 126, 200);
    zkQuorDynamicStrandSystem system(nullptr);
    system.collisionMeshes.resize(1);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto mesh = std::make_shared<ZK::GeoTriMeshFn>(sphere, "P", "N");
        state.ResumeTiming();
        system.updateCollisionMesh(0, mesh);
        benchmark::DoNotOptimize(system.collisionMeshes[0]->grid.get());
    }
    state.counters["triangles"] = 50000;
}
BENCHMARK(BM_UpdateCollisionMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
