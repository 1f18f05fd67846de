// Graph description costs against graph size: loading and upgrading,
// lookups, naming, cycle checks, edits and paste; and the live graph's costs:
// loading a cache file, refresh, copy and the copy every execution makes.
// Each benchmark reports its per-operation time for graphs of 250 to 4000
// nodes (live graphs up to 20000); the cost of one operation should grow no
// faster than the size of the graph.

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorTypeRegistry.h"
#include "framework/zkTypeInfo.h"
#include "graph/zkGraphTypes.h"
#include "graph/zkGraphUpgrade.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphMutation.h"
#include "io/zkGeoCacheIO.h"
#include "io/zkGeoCacheManager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A made-up node type with two inputs: the chain runs through input 0, which leaves input 1 free
// for the benchmarks that add a connection. Being static, it outlives the pointers that the type
// lookup hands out.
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
    // The initialiser of a local static runs once, so the lookup is installed on the first call
    // and later calls do nothing. Names other than "bench" go on to the global registry, which is
    // how the live graphs find "bend".
    static bool const installed = [] {
        ZK::setGraphTypeLookup([](std::string const& name) -> ZK::TypeInfo const* {
            if (name == "bench")
                return &chainType();
            return zkQuorTypeRegistry::global()->getTypeInfo(name);
        });
        return true;
    }();
    (void)installed;
}

// A chain of n nodes, every node reading the one before it, all named
// "node<i>" so that fresh names must count past all of them.
struct ChainGraph
{
    // The description is built on this document, and members are initialised in the order they are
    // declared, so the document has to stay first.
    pugi::xml_document doc;
    ZK::QuorGraphDescription description{doc};
    std::vector<ZK::ID> nodes;

    explicit ChainGraph(int n)
    {
        // Has to come before the first createNode, since "bench" is known only to the lookup
        // installed here.
        installTypes();
        description.initialize();
        ZK::QuorGraphMutation mutation(description);
        ZK::QuorGraphContainerDescription items = description.items();
        for (int i = 0; i < n; ++i)
        {
            ZK::ID const id = mutation.createNode("node" + std::to_string(i), "bench", ZK::ID());
            // The first node has nothing to read. For the others the last entry of the list is
            // still the previous node, because the new ID is appended only after the link is made.
            if (!nodes.empty())
            {
                ZK::ID const source = items.getNode(nodes.back(), false).asIO().outputRef(0).id();
                // The link is written straight into the input as the ID of the source's output,
                // without going through mutation.connect.
                items.getNode(id, false).asIO().inputRef(0).setValue(source);
            }
            nodes.push_back(id);
        }
    }
    // Both helpers look the node up by its ID on each call. Benchmarks that call them before the
    // loop keep that lookup out of their time.
    ZK::ID out(std::size_t i) const { return description.items().getNode(nodes[i], false).asIO().outputRef(0).id(); }
    ZK::ID in(std::size_t i, int k) const
    {
        return description.items().getNode(nodes[i], false).asIO().inputRef(k).id();
    }
};

// Complexity() fits the times against the size, so each benchmark that uses these sizes also has
// to report its own through SetComplexityN.
void sizes(benchmark::internal::Benchmark* bench)
{
    for (int n : {250, 500, 1000, 2000, 4000})
        bench->Arg(n);
    bench->Unit(benchmark::kMicrosecond)->Complexity();
}

void BM_LoadAndUpgrade(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    // Written out once, before the loop, so only reading and upgrading are timed.
    std::string const text = graph.description.xml();
    for (auto _ : state)
    {
        // A new document each time; otherwise the clean-up would from the second iteration on meet
        // data it had already dealt with.
        pugi::xml_document doc;
        ZK::QuorGraphDescription description(doc);
        description.loadXml(text);
        ZK::cleanGraphData(doc);
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadAndUpgrade)->Apply(sizes);

// The hash of a description's globals, for that many globals: one pass over
// them, not a search per name.
void BM_HashGlobals(benchmark::State& state)
{
    pugi::xml_document doc;
    ZK::QuorGraphDescription description(doc);
    description.initialize();
    // A pugixml node is a handle to data in the document, so entries appended through this copy
    // become part of the description.
    pugi::xml_node globals = description.globals().handle();
    // Twenty-five globals per unit of size, so the largest run hashes 100,000. The reported size
    // leaves the factor out, which scales the fitted coefficient but not the order of growth.
    for (int i = 0; i < state.range(0) * 25; ++i)
    {
        pugi::xml_node entry = globals.append_child("metadata");
        entry.append_attribute("name").set_value(("global" + std::to_string(i)).c_str());
        entry.append_attribute("value").set_value(i);
    }
    for (auto _ : state)
    {
        ZK::MurmurHash hash;
        description.hashGlobals(hash);
        benchmark::DoNotOptimize(hash);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HashGlobals)->Apply(sizes);

void BM_LookupById(benchmark::State& state)
{
    // The node looked up is the last one created, which a search from the front would reach only
    // after passing all the others.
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
    // A connection from the last node's output to the first node's spare input would close the
    // whole chain into a cycle, so the answer depends on a path that runs through all n nodes.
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
    // A link from the first node to the last node's spare input skips along the chain and makes no
    // cycle. Input 0 keeps its place in the chain.
    ZK::ID const from = graph.out(0);
    ZK::ID const to = graph.in(graph.nodes.size() - 1, 1);
    for (auto _ : state)
    {
        mutation.connect(from, to);
        // Undoes the connection, so the next iteration starts from the same graph.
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
        // Creating, connecting and deleting in one iteration keeps the graph at n nodes, so the
        // time does not drift as the iterations go by.
        ZK::ID const id = mutation.createNode(graph.description.newName("node"), "bench", ZK::ID());
        // Reads from the middle of the chain: in a graph of 1000 nodes, the source is node 500.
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
    // The first ten nodes are copied whole, with their IDs and names. The target is a copy of the
    // same graph, so the paste meets nodes that already bear them.
    for (std::size_t i = 0; i < 10; ++i)
        clipboard.append_copy(graph.description.items().getNode(graph.nodes[i], false).handle());
    std::string const text = ZK::QuorGraphDescription(clipboard).xml();
    for (auto _ : state)
    {
        state.PauseTiming();
        pugi::xml_document doc;
        // Each paste goes into its own copy of the graph, made while the clock is stopped. Pasting
        // into one graph over and over would make it grow by ten nodes an iteration.
        doc.append_copy(graph.doc.first_child());
        ZK::QuorGraphDescription description(doc);
        ZK::QuorGraphMutation mutation(description);
        state.ResumeTiming();
        benchmark::DoNotOptimize(mutation.pasteData(text, ZK::ID()));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PasteTenNodes)->Apply(sizes);

// Pasting a whole chain whose first node reads the last, into an empty
// description: the cycle is found and broken once, not checked connection by
// connection.
void BM_PasteCycle(benchmark::State& state)
{
    ChainGraph graph(static_cast<int>(state.range(0)));
    // Closes the chain by writing the last node's output into the first node's input 0, the one
    // input of the chain still open. It is set directly, as the other links were.
    graph.description.items().getNode(graph.nodes.front(), false).asIO().inputRef(0).setValue(
        graph.out(graph.nodes.size() - 1));
    pugi::xml_document clipboard;
    // All the nodes go onto the clipboard, so both ends of each link in the cycle are part of what
    // is pasted.
    for (ZK::ID const& id : graph.nodes)
        clipboard.append_copy(graph.description.items().getNode(id, false).handle());
    std::string const text = ZK::QuorGraphDescription(clipboard).xml();
    for (auto _ : state)
    {
        state.PauseTiming();
        pugi::xml_document doc;
        ZK::QuorGraphDescription description(doc);
        // The target is started afresh and empty for each iteration, so the nodes in it after a
        // paste come from that paste alone.
        description.initialize();
        ZK::QuorGraphMutation mutation(description);
        state.ResumeTiming();
        benchmark::DoNotOptimize(mutation.pasteData(text, ZK::ID()));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PasteCycle)->Apply(sizes);

// ---------------------------------------------------------------------------
// The live graph

// A live graph of n registered "bend" nodes in a chain, each reading the one
// before it. The description is built by copying one node's XML with fresh
// IDs, so that building it costs no more than the graph's size.
std::shared_ptr<zkQuorGraph> liveChain(int n)
{
    installTypes();
    auto graph = std::make_shared<zkQuorGraph>();
    // Only this node is made through the mutation. It comes out with complete XML for its type,
    // which the loop then copies for the rest.
    ZK::ID const first = graph->mutation().createNode("bend0", "bend", ZK::ID());
    ZK::QuorGraphContainerDescription items = graph->description().items();
    pugi::xml_node const prototype = items.getNode(first, false).handle();
    pugi::xml_node previous = prototype;
    for (int i = 1; i < n; ++i)
    {
        // The prototype's own input is never set, so a copy starts out unconnected and gets its
        // one link below.
        pugi::xml_node node = items.handle().append_copy(prototype);
        // The query matches the node itself and whatever lies beneath it with an ID. All of them
        // need a new one, or the copies would share IDs with the prototype and links could not
        // tell them apart.
        for (pugi::xpath_node const& element : node.select_nodes("descendant-or-self::*[@id]"))
            element.node().attribute("id").set_value(ZK::ID::random().toAttributeString().c_str());
        node.attribute("name").set_value(("bend" + std::to_string(i)).c_str());
        ZK::QuorGraphIODescription const io = ZK::QuorGraphNodeDescription(node).asIO();
        ZK::QuorGraphIODescription const before = ZK::QuorGraphNodeDescription(previous).asIO();
        // Linking has to follow the renewal of the IDs, because it stores the ID of the previous
        // node's output. That node got its final IDs on its own turn, so the link stays good.
        io.inputRef(0).setValue(before.outputRef(0).id());
        previous = node;
    }
    // After the loop this handle is at the last node of the chain, or at the prototype when n is
    // 1. As root, it depends on all the nodes before it.
    graph->setGlobalString("root", ZK::QuorGraphNodeDescription(previous).id().toAttributeString());
    // Comes last, so that the live nodes are made from the finished chain, with its root already
    // set.
    graph->refresh();
    return graph;
}

// Larger sizes than for the bare descriptions, and milliseconds in place of microseconds. The same
// rule holds: users of it report their size for the fit.
void liveSizes(benchmark::internal::Benchmark* bench)
{
    for (int n : {1000, 2000, 4000, 20000})
        bench->Arg(n);
    bench->Unit(benchmark::kMillisecond)->Complexity();
}

// Reading a cache file that holds an n-node graph into a new live graph, as
// the inspection tool and the hosts do; the file is read anew every time.
void BM_LoadGraphFromCache(benchmark::State& state)
{
    std::shared_ptr<zkQuorGraph> const graph = liveChain(static_cast<int>(state.range(0)));
    // The process ID keeps runs that go on at the same time from writing to each other's file.
    std::string const path = "/tmp/quor_graph_bench_" + std::to_string(::getpid()) + ".fur";
    // If the file cannot be written the benchmark is reported as failed and returns before the
    // loop, since there would be nothing to load.
    if (!ZK::GeoCacheIO::write(graph, path.c_str()))
    {
        state.SkipWithError("cannot write the cache file");
        return;
    }
    for (auto _ : state)
    {
        // Empties the cache manager, so that a load cannot be answered from what an earlier
        // iteration left in memory. The flush is part of the measured time.
        ZK::GeoCacheManager::getInstance().flush();
        std::shared_ptr<zkQuorGraph> const loaded = zkQuorGraph::fromCache(path);
        // The null test comes first, so a failed load is reported and not dereferenced. A graph
        // with fewer or more live nodes than were written also counts as a failure.
        if (!loaded || loaded->nodeInstances.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the graph did not load whole");
        benchmark::DoNotOptimize(loaded.get());
    }
    // Runs after the last load, so no file is left behind in the temporary directory.
    std::remove(path.c_str());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadGraphFromCache)->Apply(liveSizes);

void BM_RefreshGraph(benchmark::State& state)
{
    std::shared_ptr<zkQuorGraph> const graph = liveChain(static_cast<int>(state.range(0)));
    // The description does not change between calls, so this is the cost of refreshing a graph
    // that is already up to date.
    for (auto _ : state)
        graph->refresh();
    // Checked once after the loop: a refresh that dropped nodes would look fast for the wrong
    // reason.
    if (graph->nodeInstances.size() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the graph lost nodes");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RefreshGraph)->Apply(liveSizes);

void BM_CopyGraph(benchmark::State& state)
{
    std::shared_ptr<zkQuorGraph> const graph = liveChain(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::shared_ptr<zkQuorGraph> const copy = graph->copy();
        // The node count is compared on each iteration. It is a small fixed cost beside copying at
        // least 1000 nodes.
        if (copy->nodeInstances.size() != graph->nodeInstances.size())
            state.SkipWithError("the copy lost nodes");
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CopyGraph)->Apply(liveSizes);

// Every execution starts by taking its own copy of the graph.
void BM_ExecutionSetup(benchmark::State& state)
{
    std::shared_ptr<zkQuorGraph> const graph = liveChain(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // Only the construction and destruction of the execution are timed; nothing is run.
        zkQuorGraphExecution execution(graph);
        benchmark::DoNotOptimize(&execution);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExecutionSetup)->Apply(liveSizes);

} // namespace
