// The main road: points scattered on a mesh, then fibres grown from them, at
// 100 thousand and 1 million strands; and the whole fur job executed as a
// graph (Import -> Scatter -> Grow -> Displacement by a vector noise of "$P",
// plain or fBm, with the finishing pass), and the bundled example's graph at
// about 1 million strands, whole and up to its Grow node, at one and 32
// threads; and, to read
// the job's speed-up against, the machine's own from one thread to 32.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "execution/zkQuorGraphExecution.h"
#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkID.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkPrefault.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphMutation.h"
#include "graph/zkQuorGraphStatistics.h"
#include "nodes/zkQuorGrow.h"
#include "nodes/zkQuorScatter.h"
#include "strands/zkQuorData.h"

#include "bench_support.h"
#include "example_scene.h"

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
        return zkQuorNodeEvaluation::flow(*node, stream, nullptr);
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

// ---------------------------------------------------------------------------
// The whole job

// Import -> Scatter -> Grow -> Displacement, "displacement1" the root. The
// ids are fixed, so every run makes the same fibres.
char const* const kFurJob = R"(<?xml version="1.0"?>
<quor-graph version="2">
  <items>
    <node id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e01" name="import1" type="import">
      <inputs />
      <outputs><ref id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e02" /></outputs>
      <param name="geometry" value="body" />
    </node>
    <node id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e03" name="scatter1" type="scatter">
      <inputs><ref id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e04" value="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e02" /></inputs>
      <outputs><ref id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e05" /></outputs>
      <param name="densityMultiplier" value="20000" />
      <param name="density" value="0.5" />
      <param name="seed" value="1976" />
    </node>
    <node id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e06" name="grow1" type="grow">
      <inputs><ref id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e07" value="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e05" /></inputs>
      <outputs><ref id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e08" /></outputs>
      <param name="lengthMin" value="0.1" />
      <param name="lengthMax" value="0.3" />
      <param name="segmentCount" value="10" />
    </node>
    <node id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e09" name="displacement1" type="displacement">
      <inputs><ref id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e0a" value="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e08" /></inputs>
      <outputs><ref id="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e0b" /></outputs>
      <param name="amount" value="0.02" />
    </node>
  </items>
  <globals>
    <metadata name="root" value="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e09" />
    <metadata name="uuid" value="5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e0c" />
  </globals>
</quor-graph>
)";

// The noise the job displaces its fur along: "noise" of one octave, or "fbm"
// of three octaves, the look artists reach for.
struct Wobble
{
    char const* algorithm;
    char const* scale;
    int octaves;
};

Wobble const kPlainNoise{"noise", "4", 1};
Wobble const kFbm{"fbm", "3", 3};

// The job's graph over a 200 x 200 quad grid of side 10, about 1 million
// strands of 11 vertices, displaced along a vector noise of their positions
// (3 inputs, 3 outputs).
std::shared_ptr<zkQuorGraph> furJob(Wobble const& wobble)
{
    auto graph = zkQuorGraph::fromMetadata(kFurJob);
    if (!graph)
        return nullptr;
    graph->addObject(Bench::quadGrid(
        "body", kCells, kCells, 10.0f / float(kCells), [](float x, float) { return 0.05f * std::sin(3.0f * x); },
        [](float, float) { return 0.0f; }));
    auto& edit = graph->mutation();
    ZK::ID const displace("5d0c9a51-7e2b-4f3a-8c61-1a2b3c4d5e09");
    ZK::ID const noise = edit.createNode("wobble", "noise", ZK::ID());
    graph->refresh();
    edit.setParameter(noise, "algorithm", wobble.algorithm);
    edit.setParameter(noise, "inputDimensions", 3);
    edit.setParameter(noise, "outputDimensions", 3);
    edit.setParameter(noise, "position", "$P");
    edit.setParameter(noise, "scale", wobble.scale);
    edit.setParameter(noise, "fbmOctaves", wobble.octaves);
    auto const items = graph->description().items();
    edit.connect(items.getNode(noise, true).asIO().outputRef(0).id(),
                 items.getNode(displace, true).asParameters().getParameter("direction").id());
    graph->refresh();
    return graph;
}

// A size line of /proc/self/status in bytes: "VmRSS:" the resident size,
// "VmHWM:" its largest value since the last reset.
double statusBytes(char const* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t const length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0)
            return std::atof(line.c_str() + length) * 1024.0;
    return 0.0;
}

// The processor time the system has spent for the process so far, in
// seconds: mostly mapping and clearing pages on first touch.
double systemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_stime.tv_usec);
}

// Starts the peak resident size over from the current size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Seconds per run at one thread, over all runs and over the runs after the
// first, for the speed-ups of the runs that follow, by noise algorithm.
struct OneThread
{
    double perRun = 0.0;
    double perLaterRun = 0.0;
};
std::map<std::string, OneThread> s_oneThread;

// Runs a job's graph at the benchmark's thread count: `name` keys the job's
// one-thread figures and its digests, `furName` names the fibres object it
// makes.
void runJob(benchmark::State& state, std::string const& name, std::shared_ptr<zkQuorGraph> const& graph,
            char const* furName)
{
    int const threads = int(state.range(0));
    if (!graph)
    {
        state.SkipWithError("the job's graph did not load");
        return;
    }
    // QUOR_BENCH_TRACE=<path> writes the trace of the runs there, for the
    // time of each node and phase: each run over the one before, or with
    // QUOR_BENCH_TRACE_EACH=1 each run to a file of its own (the first run
    // builds what later runs find cached).
    char const* const trace = std::getenv("QUOR_BENCH_TRACE");
    bool const traceEach = std::getenv("QUOR_BENCH_TRACE_EACH") != nullptr;
    int run = 0;
    std::size_t strands = 0;
    double resultBytes = 0.0;
    double peakBytes = 0.0;
    double seconds = 0.0;
    double firstSeconds = 0.0;
    double laterSystemSeconds = 0.0;
    for (auto _ : state)
    {
        double const before = statusBytes("VmRSS:");
        resetPeak();
        double const systemBefore = systemSeconds();
        auto const start = std::chrono::steady_clock::now();
        auto context = std::make_shared<zkQuorApplicationContext>();
        context->threadCount = threads;
        zkQuorGraphExecution execution(graph);
        if (trace)
            execution.setTraceFilename(std::string(trace) + "." + std::to_string(threads) +
                                       (traceEach ? "." + std::to_string(run) : std::string()) + ".json");
        ++run;
        auto const result = execution.execute(context, 1.0f, std::make_shared<zkQuorGraphStatistics>(), true);
        double const runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += runSeconds;
        if (run == 1)
            firstSeconds = runSeconds;
        // The first run maps what later runs find mapped.
        if (run > 1)
            laterSystemSeconds += systemSeconds() - systemBefore;
        peakBytes = std::max(peakBytes, statusBytes("VmHWM:") - before);
        auto const fur = result ? result->getObject(furName) : nullptr;
        if (!fur)
        {
            state.SkipWithError("the job made no fibres");
            return;
        }
        auto const lengths = fur->getAttributeAs<float>("length");
        strands = lengths ? lengths->readable(lengths->time()).size() : 0;
        resultBytes = double(fur->memUsage());
        // QUOR_BENCH_HASH=1 prints the digest of every run's fibres, to
        // compare thread counts and builds; hashing them on one thread is
        // not the job's time.
        if (std::getenv("QUOR_BENCH_HASH"))
        {
            state.PauseTiming();
            ZK::MurmurHash digest;
            fur->hash(digest);
            std::fprintf(stderr, "%s, %d threads: %s\n", name.c_str(), threads, digest.toString().c_str());
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(result);
    }
    double const perRun = seconds / double(state.iterations());
    // The first run of a thread count meets fresh memory and empty caches;
    // the later ones show the steady state.
    double const perLaterRun = run > 1 ? (seconds - firstSeconds) / double(run - 1) : 0.0;
    OneThread& oneThread = s_oneThread[name];
    if (threads == 1)
        oneThread = OneThread{perRun, perLaterRun};
    state.counters["strands"] = double(strands);
    state.counters["seconds"] = perRun;
    state.counters["firstSeconds"] = firstSeconds;
    if (run > 1)
        state.counters["laterSeconds"] = perLaterRun;
    state.counters["resultMB"] = resultBytes / 1e6;
    state.counters["peakMB"] = peakBytes / 1e6;
    state.counters["peakPerResult"] = resultBytes > 0.0 ? peakBytes / resultBytes : 0.0;
    // The system's processor time per run after the first, on all threads.
    if (run > 1)
        state.counters["systemSeconds"] = laterSystemSeconds / double(run - 1);
    if (threads != 1 && oneThread.perRun > 0.0)
        state.counters["speedUp"] = oneThread.perRun / perRun;
    if (threads != 1 && oneThread.perLaterRun > 0.0 && perLaterRun > 0.0)
        state.counters["laterSpeedUp"] = oneThread.perLaterRun / perLaterRun;
    state.SetItemsProcessed(state.iterations() * std::int64_t(strands));
}

void BM_FurJob(benchmark::State& state)
{
    runJob(state, kPlainNoise.algorithm, furJob(kPlainNoise), "scatter1_body_grow1");
}

void BM_FurJobFbm(benchmark::State& state)
{
    runJob(state, kFbm.algorithm, furJob(kFbm), "scatter1_body_grow1");
}

// The bundled example's graph (Import, Scatter, Grow, Comb along the
// hand-groomed strands, Clumping, Scraggle, Width) over its scalp, with
// Scatter's density multiplier raised from 150 to 9375: about 1 million
// strands of 11 vertices.
std::shared_ptr<zkQuorGraph> exampleJob()
{
    std::ifstream in(QUOR_EXAMPLE_GRAPH);
    std::ostringstream text;
    text << in.rdbuf();
    auto graph = std::make_shared<zkQuorGraph>();
    if (!in || !graph->initWithMetadata(text.str(), true))
        return nullptr;
    graph->setSampleTime(0.0f);
    graph->addObject(ExampleScene::makeScalp());
    graph->addObject(ExampleScene::makeGroom());
    auto& edit = graph->mutation();
    edit.setParameter(ZK::ID("6b1ae5d5-e1c5-406f-9196-50089b104ee4"), "densityMultiplier", "9375");
    graph->refresh();
    return graph;
}

void BM_ExampleJob(benchmark::State& state)
{
    runJob(state, "example", exampleJob(), "scatter1_scalp_grow1");
}

// The example job up to its Grow node, that node the root: what the job
// spends before and after its modifiers (Import, Scatter, Grow and the
// finishing pass).
void BM_ExampleSources(benchmark::State& state)
{
    auto graph = exampleJob();
    if (graph)
    {
        graph->mutation().setRootNode(ZK::ID("018165f2-f3ee-47ae-9183-ef86b59e3003"));
        graph->refresh();
    }
    runJob(state, "example sources", graph, "scatter1_scalp_grow1");
}

// What the machine itself gives from one thread to many, to read the fur
// job's speed-up against: work split into pieces over an arena of the given
// threads, as an evaluation's engines are, of three kinds.
// - BM_MachineCompute: arithmetic on registers, touching no memory. Where the
//   processors share their cores, or the host runs other work on them, it
//   scales well below the thread count.
// - BM_MachineFreshPages: writing memory just mapped, as a process's first
//   evaluation does: the system clears each page on its first touch.
// - BM_MachineWarmPages: writing memory already mapped, as later evaluations
//   mostly do: the memory's bandwidth.
enum class MachineWork
{
    Compute,
    FreshPages,
    WarmPages
};

// The writing kinds write 2 MB a piece, 2 GB a run.
constexpr std::size_t kMachinePieces = 1024;
constexpr std::size_t kPieceBytes = std::size_t(2) << 20;

// One piece of the compute work: independent multiply-adds on 32 lanes, which
// the compiler keeps in registers.
float computePiece(std::size_t piece)
{
    float lanes[32];
    for (int i = 0; i < 32; ++i)
        lanes[i] = 1e-3f * float(piece + std::size_t(i));
    for (int round = 0; round < 400000; ++round)
        for (float& lane : lanes)
            lane = lane * 0.9999f + 0.5f;
    float sum = 0.0f;
    for (float const lane : lanes)
        sum += lane;
    return sum;
}

std::map<MachineWork, double> s_machineOneThread;

void runMachine(benchmark::State& state, MachineWork work)
{
    int const threads = int(state.range(0));
    tbb::task_arena arena(threads, 1);
    std::size_t const bytes = kMachinePieces * kPieceBytes;
    std::unique_ptr<char[]> warm;
    if (work == MachineWork::WarmPages)
    {
        warm.reset(new char[bytes]);
        ZK::adviseLargePages(warm.get(), bytes);
        std::memset(warm.get(), 1, bytes);
    }
    double seconds = 0.0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        std::unique_ptr<char[]> fresh;
        char* memory = warm.get();
        if (work == MachineWork::FreshPages)
        {
            fresh.reset(new char[bytes]);
            memory = fresh.get();
            ZK::adviseLargePages(memory, bytes);
        }
        std::vector<float> sums(kMachinePieces, 0.0f);
        arena.execute([&] {
            tbb::parallel_for(std::size_t(0), kMachinePieces, [&](std::size_t piece) {
                if (work == MachineWork::Compute)
                    sums[piece] = computePiece(piece);
                else
                {
                    std::memset(memory + piece * kPieceBytes, int(piece & 0x7f), kPieceBytes);
                    sums[piece] = float(memory[piece * kPieceBytes]);
                }
            });
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (float const sum : sums)
            checksum += sum;
        benchmark::DoNotOptimize(memory);
        benchmark::ClobberMemory();
    }
    // Every piece ran: its sum is nonzero.
    if (!(checksum > 0.0f))
    {
        state.SkipWithError("the machine's work was not done");
        return;
    }
    double const perRun = seconds / double(state.iterations());
    if (threads == 1)
        s_machineOneThread[work] = perRun;
    state.counters["seconds"] = perRun;
    if (work != MachineWork::Compute)
        state.counters["GBps"] = double(bytes) / perRun / 1e9;
    auto const oneThread = s_machineOneThread.find(work);
    if (threads != 1 && oneThread != s_machineOneThread.end())
        state.counters["speedUp"] = oneThread->second / perRun;
}

void BM_MachineCompute(benchmark::State& state)
{
    runMachine(state, MachineWork::Compute);
}

void BM_MachineFreshPages(benchmark::State& state)
{
    runMachine(state, MachineWork::FreshPages);
}

void BM_MachineWarmPages(benchmark::State& state)
{
    runMachine(state, MachineWork::WarmPages);
}

} // namespace

BENCHMARK(BM_FurJob)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FurJobFbm)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExampleJob)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExampleSources)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// The machine's own scaling, to read the fur job's against.
BENCHMARK(BM_MachineCompute)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MachineFreshPages)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MachineWarmPages)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Scatter)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScatterRelaxed)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
