// Per-element cost of the curve and noise samplers, read through a parameter
// query as a node's engine reads them.
#include <benchmark/benchmark.h>

#include <KSeExpr/Noise.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterContainer.h"
#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorParameterQuery.h"
#include "samplers/zkQuorCurveSampler.h"
#include "samplers/zkQuorNoiseBatch.h"
#include "samplers/zkQuorNoiseSampler.h"

namespace
{

class Owner : public ZK::QuorParameterContainer
{
public:
    Owner() { value = createParameterFloat("value", 0.0f, "Value"); }
    std::shared_ptr<zkQuorParameter> value;
};

// Elements with the float variables strandu, s, t and time.
class Elements : public ZK::QuorSamplerContext
{
public:
    explicit Elements(std::size_t n) : m_values(n)
    {
        for (std::size_t i = 0; i < n; ++i)
            m_values[i] = float(i) / float(n);
        for (char const* name : {"strandu", "s", "t", "time"})
        {
            auto variable = std::make_shared<zkQuorAttrVarType<float>>(&m_values);
            variable->followIndex(&index);
            m_variables[name] = variable;
        }
    }
    // A vector variable P of the given points, following the same index.
    void addPositions(std::vector<Imath::V3f> points)
    {
        m_positions = std::move(points);
        auto variable = std::make_shared<zkQuorAttrVarType<Imath::V3f>>(&m_positions);
        variable->followIndex(&index);
        m_variables["P"] = variable;
    }
    std::shared_ptr<zkQuorParameterContext> parameterContext() override
    {
        return std::make_shared<zkQuorParameterContext>(&m_variables, &m_locals);
    }
    std::shared_ptr<ZK::QuorNodeGraph> graph() override { return nullptr; }
    std::shared_ptr<ZK::GeoObject> object() override { return nullptr; }
    int uniformIndex() override { return index; }
    int vertexIndex() override { return index; }
    void error(std::string const&) override {}

    int index = 0;

private:
    std::vector<float> m_values;
    std::vector<Imath::V3f> m_positions;
    zkQuorAttrVarMap m_variables;
    zkQuorLocalVarMap m_locals;
};

void readAll(benchmark::State& state, std::shared_ptr<ZK::QuorSampler> const& sampler)
{
    int const n = static_cast<int>(state.range(0));
    Owner owner;
    owner.value->setSampler(sampler);
    auto context = std::make_shared<Elements>(static_cast<std::size_t>(n));
    zkQuorParameterQuery const query(owner.value.get(), context);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (context->index = 0; context->index < n; ++context->index)
            sum += query.asFloat();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_CurveSampler(benchmark::State& state)
{
    readAll(state, std::make_shared<ZK::QuorFloatCurveSampler>());
}
BENCHMARK(BM_CurveSampler)->Arg(100000);

void BM_NoiseSampler(benchmark::State& state)
{
    auto noise = std::make_shared<ZK::QuorNoiseSampler>();
    noise->algorithmParameter()->setString(state.range(1) == 0 ? "noise" : "fbm");
    readAll(state, noise);
}
BENCHMARK(BM_NoiseSampler)->Args({100000, 0})->Args({100000, 1});

// Points for the fBm bench: spread over the lattice (0), or along strands
// of 11 vertices (1), as a fur job displaces them: 25 strands to each patch
// of 0.15 by 0.15 (the faces of a scattered grid, one after the other), each
// rising about 0.3 to 0.9 along its normal, in noise coordinates.
std::vector<double> fbmPoints(std::size_t n, bool strands)
{
    std::vector<double> in(3 * n);
    if (!strands)
    {
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin(0.37 * double(i)) * 12.0;
        return in;
    }
    std::uint32_t random = 12345u;
    auto const next = [&random] {
        random = random * 1664525u + 1013904223u;
        return double(random >> 8) / double(1u << 24);
    };
    constexpr std::size_t kVertices = 11;
    double root[3] = {0, 0, 0}, step[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
    {
        std::size_t const strand = i / kVertices, vertex = i % kVertices;
        std::size_t const patch = strand / 25;
        if (vertex == 0)
        {
            double const patchX = 0.15 * double(patch % 200) - 15.0, patchZ = 0.15 * double(patch / 200) - 15.0;
            double const length = 0.3 + 0.6 * next();
            root[0] = patchX + 0.15 * next();
            root[1] = 0.15 * std::sin(root[0]);
            root[2] = patchZ + 0.15 * next();
            step[0] = 0.1 * (next() - 0.5) * length / double(kVertices - 1);
            step[1] = length / double(kVertices - 1);
            step[2] = 0.1 * (next() - 0.5) * length / double(kVertices - 1);
        }
        for (int k = 0; k < 3; ++k)
            in[3 * i + std::size_t(k)] = root[k] + double(vertex) * step[k];
    }
    return in;
}

// Three-octave fBm of 3 inputs and 3 outputs over 100,000 points on one
// thread: the expression library one point at a time against the batch, which
// gives the same bits (first argument 0: the library; 1: the batch on the
// path the processor chooses; 2, 3, 4: the batch on the portable, 256-bit and
// 512-bit path, skipped where the processor lacks it; second argument: the
// points of fbmPoints).
void BM_Fbm(benchmark::State& state)
{
    std::size_t const n = 100000;
    std::vector<double> const in = fbmPoints(n, state.range(1) != 0);
    std::vector<double> out(3 * n);
    bool const batch = state.range(0) != 0;
    char const* const forced[] = {"", "", "sse2", "avx2", "avx512"};
    if (!ZK::NoiseBatch::forcePath(forced[state.range(0)]))
    {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    for (auto _ : state)
    {
        if (batch)
            ZK::NoiseBatch::fbm(3, 3, in.data(), out.data(), n, 3, 2.0, 0.5);
        else
            for (std::size_t i = 0; i < n; ++i)
                KSeExpr::FBM<3, 3, false>(&in[3 * i], &out[3 * i], 3, 2.0, 0.5);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
    state.SetLabel(std::string(batch ? ZK::NoiseBatch::path() : "library") +
                   (state.range(1) != 0 ? ", strands" : ", spread"));
    ZK::NoiseBatch::forcePath("");
}
BENCHMARK(BM_Fbm)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// The fBm of three octaves over 100,000 points of fbmPoints as floats, as
// the noise sampler hands them to the batch, each result to float and 0..1.
void fbmVectorsRuns(benchmark::State& state, bool strands)
{
    std::size_t const n = 100000;
    std::vector<double> const wide = fbmPoints(n, strands);
    std::vector<float> const in(wide.begin(), wide.end());
    std::vector<float> out(3 * n);
    for (auto _ : state)
    {
        ZK::NoiseBatch::fbmVectors(3, in.data(), out.data(), n, 3, 2.0, 0.5);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
    state.SetLabel(std::string(ZK::NoiseBatch::path()) + (strands ? ", strands" : ", spread"));
}

// The batch of BM_FbmVectors over the strands on several threads at once,
// each with its own points, on the 256-bit (argument 3) or 512-bit (4) path:
// with every hardware thread busy, two threads share each core's vector
// units, as they do when a fur job displaces its strands.
char const* const kFbmPaths[] = {"", "", "sse2", "avx2", "avx512"};

void forceFbmPath(benchmark::State const& state)
{
    ZK::NoiseBatch::forcePath(kFbmPaths[state.range(0)]);
}

void chooseFbmPath(benchmark::State const&)
{
    ZK::NoiseBatch::forcePath("");
}

void BM_FbmThreads(benchmark::State& state)
{
    if (std::string(ZK::NoiseBatch::path()) != kFbmPaths[state.range(0)])
    {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    fbmVectorsRuns(state, true);
}
BENCHMARK(BM_FbmThreads)
    ->Arg(3)
    ->Arg(4)
    ->Setup(forceFbmPath)
    ->Teardown(chooseFbmPath)
    ->Threads(1)
    ->Threads(16)
    ->Threads(32)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The float form on one thread (argument: the points of fbmPoints).
void BM_FbmVectors(benchmark::State& state)
{
    fbmVectorsRuns(state, state.range(0) != 0);
}
BENCHMARK(BM_FbmVectors)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The noise sampler's fBm of BM_FbmVectors/1 read by the range as a fur
// job's displacement reads its direction: a vector noise of "$P" (the points
// of fbmPoints) times a constant scale plus a constant offset, 1024 points a
// read, each held to the parameter's rule; against BM_FbmVectors/1, the cost
// of the reading around the batch.
void BM_FbmRange(benchmark::State& state)
{
    std::size_t const n = 100000;
    constexpr int kPiece = 1024;
    std::vector<double> const wide = fbmPoints(n, true);
    std::vector<Imath::V3f> points(n);
    for (std::size_t i = 0; i < n; ++i)
        points[i] = Imath::V3f(float(wide[3 * i]), float(wide[3 * i + 1]), float(wide[3 * i + 2]));
    auto noise = std::make_shared<ZK::QuorNoiseSampler>();
    noise->algorithmParameter()->setString("fbm");
    noise->inputDimensionsParameter()->setInt(3);
    noise->outputDimensionsParameter()->setInt(3);
    noise->getParameterPtr("position")->setExpr("$P");
    // The points are in noise coordinates already: the scale is applied,
    // and leaves them as they are.
    noise->getParameterPtr("scale")->setExpr("1");
    noise->getParameterPtr("fbmOctaves")->setExpr("3");
    // A graph's time, the same at every element (these elements' "time"
    // varies).
    noise->getParameterPtr("time")->setExpr("0");
    Owner owner;
    owner.value->setSampler(noise);
    auto context = std::make_shared<Elements>(n);
    context->addPositions(points);
    zkQuorParameterQuery const query(owner.value.get(), context);
    std::vector<Imath::V3f> out(n);
    for (auto _ : state)
    {
        for (std::size_t first = 0; first < n; first += kPiece)
        {
            int const count = int(std::min<std::size_t>(kPiece, n - first));
            if (!query.vectorRange(&context->index, int(first), count, out.data() + first))
            {
                state.SkipWithError("the range was not read in one go");
                return;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
    state.SetLabel(ZK::NoiseBatch::path());
}
BENCHMARK(BM_FbmRange)->Unit(benchmark::kMillisecond);

} // namespace
