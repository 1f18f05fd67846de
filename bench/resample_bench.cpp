// The Resample node on 1 million curved strands of 11 vertices, resampled to
// 21 with the monotone-cubic ("Spline") rule, at 32 threads and at 1. Each
// strand carries "P" and "strandu" per vertex and the per-strand data of
// grown fibres; every run checks that the vertex count changed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"

#include "bench_support.h"

namespace
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

constexpr int kFrom = 11;
// Passed to "segmentCount" as it stands, and also the number of vertices per strand that the check
// after each run expects.
constexpr int kTo = 21;

std::shared_ptr<ZK::GeoObject> curvedStrands(int strands)
{
    // Only counts is filled here; roots starts empty and grows in the loop.
    std::vector<int> counts(static_cast<std::size_t>(strands), kFrom), roots;
    std::vector<float> ids, lengths, strandu;
    std::vector<V3> P, N;
    int const side = 1000;
    for (int s = 0; s < strands; ++s)
    {
        V3 const root(0.01f * static_cast<float>(s % side), 0.01f * static_cast<float>(s / side), 0.0f);
        // Index of the strand's first point in P, which holds because all strands have 11 points:
        // strand 3 starts at 33.
        roots.push_back(s * kFrom);
        ids.push_back(static_cast<float>(s));
        lengths.push_back(1.0f);
        N.emplace_back(0.0f, 0.0f, 1.0f);
        for (int k = 0; k < kFrom; ++k)
        {
            // Dividing by kFrom - 1 makes u run from exactly 0 at the root to exactly 1 at the
            // tip. At k = 5, u is 0.5 and the point lies (0.075, 0.05, 0.5) from the root; the
            // squared term is what bends the strand.
            float const u = static_cast<float>(k) / static_cast<float>(kFrom - 1);
            P.push_back(root + V3(0.3f * u * u, 0.1f * u, u));
            strandu.push_back(u);
        }
    }
    auto object = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    Bench::putStatic(*object, "numVertices", AT::Uniform, std::move(counts));
    Bench::putStatic(*object, "rootID", AT::Uniform, std::move(roots));
    Bench::putStatic(*object, "id", AT::Uniform, std::move(ids));
    Bench::putStatic(*object, "length", AT::Uniform, std::move(lengths));
    Bench::putStatic(*object, "N", AT::Uniform, std::move(N));
    Bench::putStatic(*object, "P", AT::Vertex, std::move(P));
    Bench::putStatic(*object, "strandu", AT::Vertex, std::move(strandu));
    return object;
}

void resampleSpline(benchmark::State& state)
{
    int const strands = static_cast<int>(state.range(0));
    int const threads = static_cast<int>(state.range(1));
    // The cap on TBB's threads lasts as long as this object lives, so it ends with the function
    // and the next run can set another. The arena is given the same size.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    tbb::task_arena arena(threads);

    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    // This graph is put together by hand, so its variables are added here, each a single constant
    // value.
    for (char const* name : {"time", "F", "frame"})
        graph->getVariablesObject()->addAttribute<float>(name, AT::Constant, 1, AT::Static);
    // Relies on a node type being registered under "resample", as the factory is used straight
    // away.
    auto node =
        std::static_pointer_cast<zkQuorNode>(zkQuorTypeRegistry::global()->getFactory("resample")->instantiate());
    node->setGraph(graph);
    node->setName("resample");
    node->getParameterPtr("segmentCount")->setExpr(std::to_string(kTo));
    node->getParameterPtr("interpolationType")->setExpr("0");

    auto const fur = curvedStrands(strands);
    auto input = [&] {
        zkQuorData::FlowStream stream;
        auto block = std::make_shared<zkQuorData>();
        // A deep copy leaves fur at 11 vertices per strand whatever the node does to its input, so
        // each iteration starts from the same strands.
        block->addObject(fur->deepCopy());
        stream.data = {block};
        return stream;
    };
    for (auto _ : state)
    {
        // Copying a million strands is preparation, so the clock is stopped for it.
        state.PauseTiming();
        zkQuorData::FlowStream stream = input();
        state.ResumeTiming();
        std::shared_ptr<zkQuorData> result;
        // Called inside the arena so that the node's parallel loops run with the chosen number of
        // threads.
        arena.execute([&] { result = zkQuorNodeEvaluation::flow(*node, stream, nullptr); });
        state.PauseTiming();
        auto const P = result ? result->getObject(0)->getAttributeAs<V3>("P") : nullptr;
        // A run that left the strands alone would look very fast, so the size is checked: a
        // million strands must give 21 million points. The cast comes first so that the product is
        // computed in the wider type.
        if (!P || P->readable(P->time()).size() != static_cast<std::size_t>(strands) * kTo)
        {
            state.SkipWithError("the strands were not resampled");
            // SkipWithError does not leave the function by itself, so the return is needed.
            return;
        }
        stream.data.clear();
        result.reset();
        state.ResumeTiming();
    }
    state.counters["strands"] = strands;
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * std::int64_t(strands));
}

} // namespace

// The arguments are the strand count and the thread count, in the order resampleSpline reads them.
BENCHMARK(resampleSpline)->Args({1000000, 32})->Args({1000000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
