// Per-element parameter reads: one thread's binding evaluated element after
// element, as a node engine does through its data block.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorSamplerBinding.h"
#include "samplers/zkQuorExpressionSampler.h"

namespace
{

// Serves both as the length of the variable tables and as the reads in one pass, so an index set
// by the read loop stays within them.
constexpr int kElements = 4096;

// A sampler context over a fixed table of per-element variables; positioning
// on an element is one store into the index the variables follow.
class BenchContext : public ZK::QuorSamplerContext
{
public:
    // The tables are filled before they are registered. The extra attributes all read the same
    // strandu table, so they enlarge the variable map without adding data: 500 of them give 503
    // entries.
    explicit BenchContext(int extraAttributes)
    {
        for (int i = 0; i < kElements; ++i)
        {
            positions.emplace_back(float(i) * 0.013f, float(i % 17) * 0.1f, -float(i) * 0.007f);
            ids.push_back(i);
            us.push_back(float(i) / float(kElements));
        }
        m_add("P", std::make_shared<zkQuorAttrVarType<Imath::V3f>>(&positions));
        m_add("id", std::make_shared<zkQuorAttrVarType<int>>(&ids));
        m_add("strandu", std::make_shared<zkQuorAttrVarType<float>>(&us));
        for (int a = 0; a < extraAttributes; ++a)
            m_add("attr" + std::to_string(a), std::make_shared<zkQuorAttrVarType<float>>(&us));
    }

    // Passes the addresses of this context's own maps, so the context has to outlive what it
    // returns.
    std::shared_ptr<zkQuorParameterContext> parameterContext() override
    {
        return std::make_shared<zkQuorParameterContext>(&variables, &localVariables);
    }
    std::shared_ptr<ZK::QuorNodeGraph> graph() override { return nullptr; }
    std::shared_ptr<ZK::GeoObject> object() override { return nullptr; }
    int uniformIndex() override { return index; }
    int vertexIndex() override { return index; }
    void error(std::string const&) override {}

    // The variables are given the address of this member, so one store here moves them all to the
    // same element. The context therefore has to stay where it was built.
    int index = 0;
    zkQuorAttrVarMap variables;
    zkQuorLocalVarMap localVariables;

private:
    void m_add(std::string const& name, std::shared_ptr<zkQuorAttrVar> const& variable)
    {
        variable->followIndex(&index);
        variables[name] = variable;
    }

    std::vector<Imath::V3f> positions;
    std::vector<int> ids;
    std::vector<float> us;
};

// The query is built before the timed loop, so the time per item covers positioning and reading
// alone.
void m_readPerElement(benchmark::State& state, char const* expression, int extraAttributes)
{
    auto context = std::make_shared<BenchContext>(extraAttributes);
    zkQuorParameter parameter("value", "value", ZK::kParameterFloat, ZK::kUIDefault);
    parameter.setExpr(expression);
    zkQuorParameterQuery const query(&parameter, context);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kElements; ++i)
        {
            // The store has to precede the read, because the query takes no element number and
            // finds it through the context.
            context->index = i;
            sum += query.asFloat();
        }
        // Keeps the sum alive; otherwise the optimiser could drop the reads that feed it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_ReadConstant(benchmark::State& state)
{
    m_readPerElement(state, "0.5 * 3", 0);
}

void BM_ReadSimple(benchmark::State& state)
{
    // The argument is the number of unused attributes beside the one the expression reads, which
    // shows whether a read's cost depends on the size of the variable map.
    m_readPerElement(state, "$strandu * 2 + 1", int(state.range(0)));
}

void BM_ReadNoise(benchmark::State& state)
{
    m_readPerElement(state, "noise($P * 4)", 0);
}

void BM_ReadFbm(benchmark::State& state)
{
    m_readPerElement(state, "fbm($P * 4) * $strandu", 0);
}

// Preparing a query (compiling its expression) happens once per thread per object.
void BM_PrepareQuery(benchmark::State& state)
{
    auto context = std::make_shared<BenchContext>(0);
    zkQuorParameter parameter("value", "value", ZK::kParameterFloat, ZK::kUIDefault);
    parameter.setExpr("noise($P * 4) * $strandu");
    for (auto _ : state)
    {
        // Built inside the loop, unlike in the per-element benchmarks, and read once so that any
        // work put off until the first read is timed as well.
        zkQuorParameterQuery const query(&parameter, context);
        benchmark::DoNotOptimize(query.asFloat());
    }
}

} // namespace

BENCHMARK(BM_ReadConstant);
BENCHMARK(BM_ReadSimple)->Arg(0)->Arg(50)->Arg(500);
BENCHMARK(BM_ReadNoise);
BENCHMARK(BM_ReadFbm);
BENCHMARK(BM_PrepareQuery);
