// The finishing pass of an execution over a fibres result: 100 thousand and
// 1 million strands of 8 vertices with pending motion, "uvw", a per-vertex
// and a varying attribute, with and without end knots and varying values.
// Each iteration rebuilds the object (outside the timing), since the pass
// works in place.

#include "execution/zkQuorFinishingPass.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace
{

// Vertices per strand, the same for all strands; the size of the vertex data and the root indices
// are both derived from it.
constexpr int kVertices = 8;

// Stands in for a host that asks for end knots and varying values. Running the pass with this
// class and with its base gives the two cases to compare.
class RendererContext : public zkQuorApplicationContext
{
public:
    int additionalEndKnots() const override { return 1; }
    int varyingInterpolation() const override { return 1; }
};

std::shared_ptr<zkQuorData> makeResult(std::size_t strands)
{
    auto fur = std::make_shared<GeoObject>("fur", GeometryType::Fibres);
    std::size_t const vertices = strands * kVertices;
    std::vector<int> roots(strands);
    // Nine floats a strand, a 3 x 3 matrix. Setting entries 0, 4 and 8 to one makes it the
    // identity, so the pending motion turns nothing and moves by the offset alone.
    std::vector<float> rotation(9 * strands, 0.0f);
    for (std::size_t i = 0; i < strands; ++i)
    {
        // The index of the strand's first vertex: strand 3 starts at 24.
        roots[i] = static_cast<int>(i * kVertices);
        rotation[9 * i] = rotation[9 * i + 4] = rotation[9 * i + 8] = 1.0f;
    }
    std::vector<Imath::V3f> P(vertices);
    // The remainders keep the coordinates small and finite at any strand count while still varying
    // from vertex to vertex.
    for (std::size_t j = 0; j < vertices; ++j)
        P[j] = Imath::V3f(static_cast<float>(j % 97), static_cast<float>(j % 13), 0.0f);
    Bench::putStatic(*fur, "numVertices", Uniform, std::vector<int>(strands, kVertices));
    Bench::putStatic(*fur, "rootID", Uniform, std::move(roots));
    Bench::putStatic(*fur, "P", Vertex, std::move(P));
    Bench::putStatic(*fur, "Pundef", Uniform, std::vector<Imath::V3f>(strands, Imath::V3f(0.0f)));
    Bench::putStatic(*fur, "N", Uniform, std::vector<Imath::V3f>(strands, Imath::V3f(0, 1, 0)));
    Bench::putStatic(*fur, "motion_offset", Uniform, std::vector<Imath::V3f>(strands, Imath::V3f(0, 0, 1)));
    Bench::putStatic(*fur, "motion_rotation", Uniform, std::move(rotation));
    Bench::putStatic(*fur, "s", Uniform, std::vector<float>(strands, 0.25f));
    Bench::putStatic(*fur, "t", Uniform, std::vector<float>(strands, 0.75f));
    // Declared varying but given one value per vertex, eight a strand.
    Bench::putStatic(*fur, "width", Varying, std::vector<float>(vertices, 0.01f));
    Bench::putStatic(*fur, "Cd", Vertex, std::vector<Imath::V3f>(vertices, Imath::V3f(0.5f)));
    auto block = std::make_shared<zkQuorData>();
    block->addObject(fur);
    return block;
}

template <typename Context>
void finishingPass(benchmark::State& state)
{
    auto context = std::make_shared<Context>();
    // Switched on for both contexts, so the two differ only in what RendererContext overrides.
    context->outputUVW = true;
    std::size_t const strands = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto block = makeResult(strands);
        state.ResumeTiming();
        zkQuorFinishingPass::apply(context, block, 1.0f);
        benchmark::DoNotOptimize(block.get());
        state.PauseTiming();
        // Frees the result while the clock is stopped. Left to the end of the loop body, the
        // release of up to 8 million vertices would be timed.
        block.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(strands));
}

// The check of the result's float values alone, which the pass ends with.
void finiteCheck(benchmark::State& state)
{
    // The check takes the block and leaves it as it was, so one block serves all iterations.
    auto const block = makeResult(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zkQuorFinishingPass::nonFiniteAttributes(*block));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// The check is timed by itself at the same strand counts as the full pass, so its share of the
// pass can be read off directly.
BENCHMARK(finiteCheck)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(finishingPass, zkQuorApplicationContext)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(finishingPass, RendererContext)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
