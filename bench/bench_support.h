#pragma once
// Scene pieces the benchmark programs share: static attributes filled in one
// go, a quad grid with rest and current pose, and the inputs of a node timed
// on fresh copies.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkQuorExecutionTrace.h"
#include "framework/zkQuorNode.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Bench
{

// Stores values as the one static sample of a new attribute.
template <typename T>
void putStatic(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
               std::vector<T> values)
{
    object.addAttribute<T>(name, detail, 0, ZK::AttributeTypes::Static)->writable(0.0f) = std::move(values);
}

// A grid of nx by ny quads on the xy plane, `spacing` apart, facing +z: the rest
// pose "Pundef" lies at height(x, y), the current pose "P" is moved by
// lift(x, y) along z; uvs run from 0 to 1 across the grid.
template <typename Height, typename Lift>
std::shared_ptr<ZK::GeoObject> quadGrid(std::string const& name, int nx, int ny, float spacing, Height height,
                                        Lift lift)
{
    using namespace ZK::AttributeTypes;
    std::vector<Imath::V3f> P, Pundef, N;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
        {
            float const x = static_cast<float>(i) * spacing, y = static_cast<float>(j) * spacing;
            Pundef.emplace_back(x, y, height(x, y));
            P.push_back(Pundef.back() + Imath::V3f(0.0f, 0.0f, lift(x, y)));
            N.emplace_back(0.0f, 0.0f, 1.0f);
        }
    std::vector<int> counts, ids;
    std::vector<float> u, v;
    auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            counts.push_back(4);
            for (int c : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)})
            {
                ids.push_back(c);
                u.push_back(static_cast<float>(c % (nx + 1)) / static_cast<float>(nx));
                v.push_back(static_cast<float>(c / (nx + 1)) / static_cast<float>(ny));
            }
        }
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    putStatic(*mesh, "P", Vertex, std::move(P));
    putStatic(*mesh, "Pundef", Vertex, std::move(Pundef));
    putStatic(*mesh, "N", Vertex, N);
    putStatic(*mesh, "Nundef", Vertex, std::move(N));
    putStatic(*mesh, "numFaceVertices", Face, std::move(counts));
    putStatic(*mesh, "vertexId", FaceVarying, std::move(ids));
    putStatic(*mesh, "u", FaceVarying, std::move(u));
    putStatic(*mesh, "v", FaceVarying, std::move(v));
    return mesh;
}

// What a node evaluates: a fresh block holding a deep copy of `object`
// (nodes change their input in place), then `second` when there is one.
struct FreshInputs
{
    std::shared_ptr<zkQuorData> block;
    zkQuorData::FlowStream stream;
};

inline FreshInputs freshInputs(std::shared_ptr<ZK::GeoObject> const& object,
                               std::shared_ptr<zkQuorData> const& second)
{
    FreshInputs inputs{std::make_shared<zkQuorData>(), {}};
    inputs.block->addObject(object->deepCopy());
    inputs.stream.data = {inputs.block};
    if (second)
        inputs.stream.data.push_back(second);
    return inputs;
}

// Times the node on fresh inputs each iteration (making them is not timed),
// with at most `threads` threads (0: as many as the machine has, or
// QUOR_BENCH_THREADS when set), and reports the strand count.
// QUOR_BENCH_HASH=1 prints the digest of the last run's first object, to
// compare thread counts and builds. QUOR_BENCH_TRACE=<path> writes the last
// run's trace, with the time of each phase of the node, to
// <path>.<threads>.json.
inline void timeOnFreshInputs(benchmark::State& state, zkQuorNode& node, std::shared_ptr<ZK::GeoObject> const& object,
                              std::shared_ptr<zkQuorData> const& second, std::int64_t strands, int threads = 0)
{
    if (char const* const asked = std::getenv("QUOR_BENCH_THREADS"); asked && threads == 0)
        threads = std::max(0, std::atoi(asked));
    std::optional<tbb::global_control> limit;
    if (threads > 0)
        limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    char const* const tracePath = std::getenv("QUOR_BENCH_TRACE");
    std::shared_ptr<zkQuorData> last;
    std::shared_ptr<zkQuorExecutionTrace> trace;
    for (auto _ : state)
    {
        state.PauseTiming();
        FreshInputs inputs = freshInputs(object, second);
        last = inputs.block;
        trace = tracePath ? std::make_shared<zkQuorExecutionTrace>() : nullptr;
        state.ResumeTiming();
        arena.execute([&] { benchmark::DoNotOptimize(zkQuorNodeEvaluation::flow(node, inputs.stream, trace)); });
    }
    if (trace)
        trace->writeTraceToDisk(std::string(tracePath) + "." + std::to_string(threads) + ".json");
    if (std::getenv("QUOR_BENCH_HASH") && last && last->getObject(0))
    {
        ZK::MurmurHash digest;
        last->getObject(0)->hash(digest);
        std::fprintf(stderr, "%s, %lld strands, %d threads: %s\n", node.name().c_str(), static_cast<long long>(strands), threads,
                     digest.toString().c_str());
    }
    state.counters["strands"] = static_cast<double>(strands);
    if (threads > 0)
        state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * strands);
}

// The arguments (strands, vertices a strand, threads) of a node timed on few
// strands of much work each, at 1 and 32 threads.
inline void fewHeavyStrands(benchmark::internal::Benchmark* b)
{
    b->Args({1024, 100, 1})->Args({1024, 100, 32})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace Bench
