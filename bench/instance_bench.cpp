// The Instance node placing a small mesh on one million scattered points, and
// a mesh of 64 x 64 quads on a thousand, at 1 and 32 threads. Instances share
// their source's attributes: the counters give the memory the result holds
// per instance and the process's peak.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <numeric>
#include <random>
#include <string>

#include <tbb/global_control.h>
#ifdef QUOR_BENCH_HAS_TBBMALLOC
#include <tbb/scalable_allocator.h>
#endif

#include "bench_support.h"
#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkQuorExecutionTrace.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraph.h"
#include "nodes/zkQuorInstance.h"

namespace
{

// Scattered points on a 100 x 100 plane with tilted normals and unique ids.
std::shared_ptr<zkQuorData> scatteredPoints(int count)
{
    using namespace ZK::AttributeTypes;
    std::mt19937 random(1976);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Imath::V3f> P, N;
    std::vector<float> ids, s, t;
    for (int i = 0; i < count; ++i)
    {
        float const x = unit(random), y = unit(random);
        P.emplace_back(100.0f * x, 100.0f * y, 0.0f);
        N.push_back(Imath::V3f(unit(random) - 0.5f, unit(random) - 0.5f, 1.0f).normalized());
        ids.push_back(static_cast<float>(i));
        s.push_back(x);
        t.push_back(y);
    }
    auto points = std::make_shared<ZK::GeoObject>("points", ZK::GeometryType::Particles);
    Bench::putStatic(*points, "P", Vertex, std::move(P));
    Bench::putStatic(*points, "Pundef", Vertex, std::vector<Imath::V3f>(points->getAttributeAs<Imath::V3f>("P")->readable(0.0f)));
    Bench::putStatic(*points, "N", Vertex, std::move(N));
    Bench::putStatic(*points, "id", Vertex, std::move(ids));
    Bench::putStatic(*points, "s", Vertex, std::move(s));
    Bench::putStatic(*points, "t", Vertex, std::move(t));
    auto block = std::make_shared<zkQuorData>();
    block->addObject(points);
    return block;
}

// A field of /proc/self/status in kilobytes.
double statusKilobytes(char const* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string const key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stod(line.substr(key.size()));
    return 0.0;
}

// Instances of a leaf of cells x cells quads on `count` points.
void timeInstances(benchmark::State& state, int count, int cells)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(1)));
    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    auto node = std::static_pointer_cast<zkQuorInstance>(zkQuorInstance::factory->instantiate());
    node->setGraph(graph);
    node->setName("instance1");
    node->getParameterPtr("scaleVariation")->setExpr("0.3");
    node->getParameterPtr("twistVariation")->setExpr("0.5");
    node->getParameterPtr("alignmentVariation")->setExpr("0.2");

    auto sources = std::make_shared<zkQuorData>();
    sources->addObject(Bench::quadGrid("leaf", cells, cells, 0.2f / static_cast<float>(cells),
                                       [](float, float) { return 0.0f; }, [](float, float) { return 0.0f; }));
    zkQuorData::FlowStream stream;
    stream.data = {scatteredPoints(count), sources};

    // QUOR_BENCH_TRACE=<path> writes the trace of each run to
    // <path>.<threads>.<run>.json, for the time of each phase of the node.
    char const* const tracePath = std::getenv("QUOR_BENCH_TRACE");

    double heldPerInstance = 0.0;
    std::size_t made = 0;
    // The first run takes its memory fresh from the system; later runs reuse
    // what the allocators kept. Both are reported (later_runs_ms is their
    // mean).
    std::vector<double> runSeconds;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The previous run's objects are freed outside the timed part, and
        // malloc and TBB's scalable allocator hand back what they can. The
        // object pool, which holds the instances' objects and attributes,
        // keeps its memory for the next run, as in a session that evaluates
        // the graph again.
        malloc_trim(0);
#ifdef QUOR_BENCH_HAS_TBBMALLOC
        scalable_allocation_command(TBBMALLOC_CLEAN_ALL_BUFFERS, nullptr);
#endif
        double const before = statusKilobytes("VmRSS");
        auto const trace = tracePath ? std::make_shared<zkQuorExecutionTrace>() : nullptr;
        state.ResumeTiming();
        auto const start = std::chrono::steady_clock::now();
        std::shared_ptr<zkQuorData> result = zkQuorNodeEvaluation::flow(*node, stream, trace);
        runSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        if (trace)
            trace->writeTraceToDisk(std::string(tracePath) + "." + std::to_string(state.range(1)) + "." +
                                    std::to_string(runSeconds.size() - 1) + ".json");
        made = result ? result->numObjects() : 0;
        if (runSeconds.size() == 1)
            heldPerInstance = made ? (statusKilobytes("VmRSS") - before) * 1024.0 / static_cast<double>(made) : 0.0;
        result.reset();
        node->reset();
        state.ResumeTiming();
    }
    if (made != static_cast<std::size_t>(count))
        state.SkipWithError("not every point got its instance");
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["instances"] = static_cast<double>(made);
    // The resident growth per instance is reported for the first run of the
    // one-thread case, which comes first: the allocators keep memory that
    // later runs reuse, so their growth says little.
    if (state.range(1) == 1)
        state.counters["bytes_per_instance"] = heldPerInstance;
    state.counters["peak_rss_MB"] = statusKilobytes("VmHWM") / 1024.0;
    if (!runSeconds.empty())
        state.counters["first_run_ms"] = runSeconds.front() * 1000.0;
    if (runSeconds.size() > 1)
        state.counters["later_runs_ms"] = std::accumulate(runSeconds.begin() + 1, runSeconds.end(), 0.0) /
                                          static_cast<double>(runSeconds.size() - 1) * 1000.0;
}

// Arguments: points, threads.
void BM_InstanceOnScatteredPoints(benchmark::State& state)
{
    timeInstances(state, static_cast<int>(state.range(0)), 2);
}

// Arguments: points, threads.
void BM_InstanceOfHeavyMesh(benchmark::State& state)
{
    timeInstances(state, static_cast<int>(state.range(0)), 64);
}

} // namespace

BENCHMARK(BM_InstanceOfHeavyMesh)->Args({1000, 1})->Args({1000, 32})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstanceOnScatteredPoints)
    ->Args({1000000, 1})
    ->Args({1000000, 32})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
