// The RenderMan procedural: emitting 1 million strands of 11 vertices as
// RIB into memory, against executing a cache that grows as many strands with
// the procedural's own context (the finishing pass included).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <ri_rib.h>
#include <unistd.h>

#include "zkQuorRenderman.h"

#include "execution/zkQuorGraphExecution.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkGeoCacheIO.h"
#include "strands/zkQuorData.h"

#include "../bench_support.h"

namespace
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

constexpr int kStrands = 1000000;
// Shared by both benchmarks: strands() writes this many points per strand, and the cached graph
// asks for one segment fewer, 10.
constexpr int kVertices = 11;

// Keeps only the count of what is written: the RIB stays in memory, one
// request line at a time, and is never stored whole.
class CountingBuffer : public std::streambuf
{
public:
    std::size_t bytes = 0;

protected:
    // Reports the full count as written; a smaller number would make the stream treat the write as
    // failed.
    std::streamsize xsputn(char const*, std::streamsize count) override
    {
        bytes += static_cast<std::size_t>(count);
        return count;
    }
    // No put area is ever set, so single characters arrive here one by one. End-of-file carries no
    // character and is not counted.
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            ++bytes;
        return c;
    }
};

// One fibres object as Grow and the finishing pass leave it, with the
// attributes Grow maps for renderers.
std::shared_ptr<zkQuorData> strands()
{
    auto data = std::make_shared<zkQuorData>();
    auto fibres = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    std::vector<V3> P;
    // Room for 11 million points up front, so the vector never moves them while it grows.
    P.reserve(std::size_t(kStrands) * kVertices);
    std::vector<float> id, s, t, length, st;
    std::vector<V3> N;
    for (int i = 0; i < kStrands; ++i)
    {
        // Lays the roots out in rows of 1000, 0.01 apart. Strand 2345 has column 345 and row 2, so
        // x is 3.45 and z is 0.02.
        float const x = float(i % 1000) * 0.01f, z = float(i / 1000) * 0.01f;
        // The sideways offset is zero at k = 0, which keeps the root on its grid position, and at
        // most 0.01 at k = 10, where the height reaches 1.0.
        for (int k = 0; k < kVertices; ++k)
            P.emplace_back(x + 0.001f * float(k) * std::sin(float(i)), 0.1f * float(k), z);
        // A float holds whole numbers exactly up to 16777216, so a million ids stay distinct.
        id.push_back(float(i));
        s.push_back(x * 0.1f);
        t.push_back(z * 0.1f);
        length.push_back(1.0f);
        // Two floats per strand, s then t, so this array ends up twice as long as s or t alone.
        st.push_back(x * 0.1f);
        st.push_back(z * 0.1f);
        N.emplace_back(0.0f, 1.0f, 0.0f);
    }
    Bench::putStatic(*fibres, "P", AT::Vertex, std::move(P));
    // The counts must add up to the size of P: a million entries of 11 for 11 million points. The
    // parentheses matter, since braces would make a vector of just two numbers.
    Bench::putStatic(*fibres, "numVertices", AT::Uniform, std::vector<int>(kStrands, kVertices));
    Bench::putStatic(*fibres, "N", AT::Uniform, std::move(N));
    Bench::putStatic(*fibres, "id", AT::Uniform, std::move(id));
    Bench::putStatic(*fibres, "s", AT::Uniform, std::move(s));
    Bench::putStatic(*fibres, "t", AT::Uniform, std::move(t));
    Bench::putStatic(*fibres, "length", AT::Uniform, std::move(length));
    Bench::putStatic(*fibres, "st", AT::Uniform, std::move(st));
    data->addObject(fibres);
    // Each pair is the attribute's name on the object and the name it is mapped to. "st" is put on
    // the object but gets no mapping here.
    for (auto const& [from, to] : std::vector<std::pair<char const*, char const*>>{
             {"P", "P"}, {"id", "fur_id"}, {"N", "surf_n"}, {"s", "surf_s"}, {"t", "surf_t"}, {"length", "length"}})
        data->mapAttribute(ZK::GeometryType::Fibres, from, to);
    return data;
}

void BM_EmitRib(benchmark::State& state)
{
    auto const context = std::make_shared<zkQuorRenderman>();
    // The context is handed finished strands, so no graph is executed in this benchmark.
    context->result = strands();
    context->executionTimes = {0.0f};
    context->motionTimes = {0.0f};
    // Declared before the stream that writes to it, so it is destroyed after it.
    CountingBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state)
    {
        // Starts from zero each time, so the MB counter shows the size of one emission and not the
        // sum of all.
        buffer.bytes = 0;
        RiRib::beginStream(out);
        context->render();
        RiEnd();
    }
    state.counters["fibres"] = double(context->fibreCount);
    state.counters["MB"] = double(buffer.bytes) / 1.0e6;
    state.SetItemsProcessed(state.iterations() * std::int64_t(context->fibreCount));
}

// A temporary file, removed when the program ends.
struct TemporaryFile
{
    std::string path;
    ~TemporaryFile()
    {
        // An empty path means no cache was written, so there is nothing to remove.
        if (!path.empty())
            std::remove(path.c_str());
    }
};

// The cache of a 200 x 200 grid that scatters about a million points and
// grows a strand of 11 vertices from each.
std::string cacheOfAMillionStrands()
{
    // The lambda runs on the first call only. The benchmark library may enter BM_ExecuteCache
    // several times while it settles the number of iterations, and each entry then reuses the same
    // file, which the static object removes at exit.
    static TemporaryFile const file{[] {
        int const cells = 200;
        // Held as a double so that the density below is not cut to a whole number. 2 * 1000000 /
        // 40000 gives a multiplier of 50, and 50 times the density of 0.5 over an area of 40000
        // comes to a million points.
        double const area = double(cells) * cells;
        // The nodes are chained by id: each output's ref id returns as the value of the next
        // node's input, and the root entry repeats the id of grow1. Change an id in both places or
        // the link is lost. The geometry value "body" must likewise match the name of the grid
        // added below.
        std::string const xml = R"(<quor-graph version="2"><items>
<node id="a2a8a738-d741-45e9-a2ad-3d651bfec426" name="import1" type="import"><inputs /><outputs><ref id="2ebd6331-6241-46f9-8f0a-ac98b741242f" /></outputs>
<param name="geometry" value="body" /><param name="type" value="0" /></node>
<node id="6b1ae5d5-e1c5-406f-9196-50089b104ee4" name="scatter1" type="scatter"><inputs><ref id="c735fff0-ce35-41bd-9c4f-883f77083081" value="2ebd6331-6241-46f9-8f0a-ac98b741242f" /></inputs><outputs><ref id="53525a84-847a-4509-b5d8-49fc6a20afd6" /></outputs>
<param name="densityMultiplier" value=")" + std::to_string(2.0 * kStrands / area) + R"(" /><param name="density" value="0.5" /><param name="seed" value="1234" /></node>
<node id="018165f2-f3ee-47ae-9183-ef86b59e3003" name="grow1" type="grow"><inputs><ref id="64fce31f-1ee0-46dc-b47d-345656c2c5ae" value="53525a84-847a-4509-b5d8-49fc6a20afd6" /></inputs><outputs><ref id="df372833-d150-4cd7-a986-ca52e44b0850" /></outputs>
<param name="segmentCount" value=")" + std::to_string(kVertices - 1) + R"(" /></node>
</items><globals><metadata name="root" value="018165f2-f3ee-47ae-9183-ef86b59e3003" /></globals></quor-graph>)";
        auto graph = std::make_shared<zkQuorGraph>();
        graph->initWithMetadata(xml, true);
        graph->setSampleTime(0.0f);
        graph->addObject(Bench::quadGrid(
            "body", cells, cells, 1.0f, [](float x, float) { return 0.1f * std::sin(0.3f * x); },
            [](float, float) { return 0.0f; }));
        // The process id in the name keeps two runs at the same time from writing to one file.
        std::string const file =
            (std::filesystem::temp_directory_path() / ("quor_renderman_bench_" + std::to_string(::getpid()) + ".fur"))
                .string();
        // A failed write yields an empty string, which the caller turns into a skipped benchmark.
        return ZK::GeoCacheIO::write(graph, file.c_str()) ? file : std::string();
    }()};
    return file.path;
}

void BM_ExecuteCache(benchmark::State& state)
{
    std::string const cache = cacheOfAMillionStrands();
    // A failed write and a failed read both end as a null graph, so one test covers them.
    auto const graph = cache.empty() ? nullptr : zkQuorGraph::fromCache(cache);
    if (!graph)
    {
        state.SkipWithError("the cache could not be written or read");
        return;
    }
    zkQuorGraphExecution execution(graph);
    std::size_t fibres = 0;
    for (auto _ : state)
    {
        // The execution object is kept across iterations, while the context and the statistics are
        // new for each.
        auto const result = execution.execute(std::make_shared<zkQuorRenderman>(), 0.0f,
                                              std::make_shared<zkQuorGraphStatistics>(), true);
        // Cleared every time so that it ends as the count of one run; the items total multiplies
        // it by the iterations.
        fibres = 0;
        // A null result becomes an empty list, and objects without an int "numVertices" add
        // nothing. The length of that array is the strand count, since it has one entry per
        // strand.
        for (auto const& object : result ? result->objects() : std::vector<std::shared_ptr<ZK::GeoObject>>())
            if (auto counts = object->getAttributeAs<int>("numVertices"))
                fibres += counts->readable(counts->time()).size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["fibres"] = double(fibres);
    state.SetItemsProcessed(state.iterations() * std::int64_t(fibres));
}

} // namespace

// Wall-clock time is reported, as work done on other threads would not show in the CPU time of the
// main one.
BENCHMARK(BM_EmitRib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExecuteCache)->Unit(benchmark::kMillisecond)->UseRealTime();
