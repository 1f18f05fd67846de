// Graph description costs against graph size: loading and upgrading,
// lookups, naming, cycle checks, edits and paste. Each benchmark reports its
// per-operation time for graphs of 250 to 4000 nodes; the cost of one
// operation should grow no faster than the size of the graph.

#include "framework/zkTypeInfo.h"
#include "graph/zkGraphTypes.h"
#include "graph/zkGraphUpgrade.h"
#include "graph/zkQuorGraphMutation.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

ZK::TypeInfo const& chainType()
{
    static ZK::TypeInfo const info = [] {
        ZK::TypeInfo type;
        type.typeName = "bench";
        type.kind = ZK::TypeInfo::kNode;
        type.maxInputs = 2;
        for (char const* name : {"a", "b", "c", "d"})
        {
            ZK::ParameterInfo parameter;
            parameter.name = name;
            parameter.type = ZK::kParameterFloat;
            parameter.value = "1";
            type.parameters.push_back(parameter);
        }
        return type;
    }();
    return info;
}

void installTypes()
{
    static bool const installed = [] {
        ZK::setGraphTypeLookup([](std::string const& name) -> ZK::TypeInfo const* {
            return name == "bench" ? &chainType() : nullptr;
        });
        return true;
    }();
    (void)installed;
}

// A chain of n nodes, every node reading the one before it, all named
// "node<i>" so that fresh names must count past all of them.
struct ChainGraph
{
    pugi::xml_document doc;
    ZK::QuorGraphDescription description{doc};
    std::vector<ZK::ID> nodes;

    explicit ChainGraph(int n)
    {
        installTypes();
        description.initialize();
        ZK::QuorGraphMutation mutation(description);
        ZK::QuorGraphContainerDescription items = description.items();
        for (int i = 0; i < n; ++i)
        {
            ZK::ID const id = mutation.createNode("node" + std::to_string(i), "bench", ZK::ID());
            if (!nodes.empty())
            {
                ZK::ID const source = items.getNode(nodes.back(), false).asIO().outputRef(0).id();
                items.getNode(id, false).asIO().inputRef(0).setValue(source);
            }
            nodes.push_back(id);
        }
    }
    ZK::ID out(std::size_t i) const { return description.items().getNode(nodes[i], false).asIO().outputRef(0).id(); }
    ZK::ID in(std::size_t i, int k) const
    {
        return description.items().getNode(nodes[i], false).asIO().inputRef(k).id();
    }
};

void sizes(benchmark::internal::Benchmark* bench)
{
    for (int n : {250, 500, 1000, 2000, 4000})
        bench->Arg(n);
    bench->Unit(benchmark::kMicrosecond)->Complexity();
}

void BM_LoadAndUpgrade(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    std::string const text = graph.description.xml();
    for (auto _ : state)
    {
        pugi::xml_document doc;
        ZK::QuorGraphDescription description(doc);
        description.loadXml(text);
        ZK::cleanGraphData(doc);
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadAndUpgrade)->Apply(sizes);

void BM_LookupById(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.description.items().getNode(graph.nodes.back(), true));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LookupById)->Apply(sizes);

void BM_NewName(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.description.newName("node"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NewName)->Apply(sizes);

void BM_CheckAcyclicAlongChain(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    ZK::ID const from = graph.out(graph.nodes.size() - 1);
    ZK::ID const to = graph.in(0, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.description.checkAcyclic(from, to));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckAcyclicAlongChain)->Apply(sizes);

void BM_ConnectAndDisconnect(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    ZK::QuorGraphMutation mutation(graph.description);
    ZK::ID const from = graph.out(0);
    ZK::ID const to = graph.in(graph.nodes.size() - 1, 1);
    for (auto _ : state)
    {
        mutation.connect(from, to);
        mutation.disconnect(to);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConnectAndDisconnect)->Apply(sizes);

void BM_CreateAndDeleteNode(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    ZK::QuorGraphMutation mutation(graph.description);
    for (auto _ : state)
    {
        ZK::ID const id = mutation.createNode(graph.description.newName("node"), "bench", ZK::ID());
        mutation.connect(graph.out(graph.nodes.size() / 2), graph.description.items().getNode(id, false).asIO().inputRef(0).id());
        mutation.deleteNode(id);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CreateAndDeleteNode)->Apply(sizes);

void BM_PasteTenNodes(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    pugi::xml_document clipboard;
    for (std::size_t i = 0; i < 10; ++i)
        clipboard.append_copy(graph.description.items().getNode(graph.nodes[i], false).handle());
    std::string const text = ZK::QuorGraphDescription(clipboard).xml();
    for (auto _ : state)
    {
        state.PauseTiming();
        pugi::xml_document doc;
        doc.append_copy(graph.doc.first_child());
        ZK::QuorGraphDescription description(doc);
        ZK::QuorGraphMutation mutation(description);
        state.ResumeTiming();
        benchmark::DoNotOptimize(mutation.pasteData(text, ZK::ID()));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PasteTenNodes)->Apply(sizes);

} // namespace
