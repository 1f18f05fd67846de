#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <tbb/flow_graph.h>

#include "strands/zkQuorData.h"

class zkQuorExecutionTrace;
class zkQuorNode;

// The flow graph of one execution: its task-group context, the graph, and
// the buffer that receives the root node's stream.
struct zkQuorExecutionFlow
{
    zkQuorExecutionFlow() : context(tbb::task_group_context::bound), graph(context), resultBuffer(graph) {}

    tbb::task_group_context context;
    tbb::flow::graph graph;
    tbb::flow::buffer_node<zkQuorData::FlowStream> resultBuffer;
};

// The flow-graph nodes that feed and run one graph node during one
// execution: a serial function node that evaluates the graph node, one
// connection node per connected input (which copies the incoming blocks when
// they reach several consumers), and, for a node with several inputs, a
// chain of two-port joins that gathers the inputs, by index, into one stream.
class zkQuorGraphExecutionNode
{
public:
    using FlowStream = zkQuorData::FlowStream;
    using FunctionNode = tbb::flow::function_node<FlowStream, FlowStream, tbb::flow::queueing>;
    using StreamPair = std::tuple<FlowStream, FlowStream>;
    using JoinNode = tbb::flow::join_node<StreamPair, tbb::flow::queueing>;
    using JoinFunctionNode = tbb::flow::function_node<StreamPair, FlowStream, tbb::flow::queueing>;

    // Evaluates the graph node on the incoming stream; a node that fails
    // (an error or an exception) cancels the whole flow graph.
    struct FunctionNodeWorker
    {
        zkQuorGraphExecutionNode* owner;
        FlowStream operator()(FlowStream const& stream) const;
    };

    // Passes the blocks on, each consumer of a shared stream getting its own copy.
    struct ConnectionNodeWorker
    {
        zkQuorGraphExecutionNode* owner;
        FlowStream operator()(FlowStream const& stream) const;
    };

    // Joins the stream gathered so far with the stream of input `index`,
    // whose block lands at that index.
    struct InputJoinWorker
    {
        std::uint32_t index;
        FlowStream operator()(StreamPair const& pair) const { return addInput(index, pair); }
    };

    // inputSlots: the number of inputs the node may have connected.
    zkQuorGraphExecutionNode(std::shared_ptr<zkQuorNode> node, std::shared_ptr<zkQuorExecutionTrace> trace,
                             tbb::flow::graph& flowGraph, std::size_t inputSlots);
    ~zkQuorGraphExecutionNode();
    zkQuorGraphExecutionNode(zkQuorGraphExecutionNode const&) = delete;
    zkQuorGraphExecutionNode& operator=(zkQuorGraphExecutionNode const&) = delete;

    static FlowStream addInput(std::uint32_t index, StreamPair const& pair);

    // Wires the function node of an upstream execution node to input `index`.
    void connectInput(std::size_t index, zkQuorGraphExecutionNode& upstream);

    std::uint64_t consumerCount = 0;
    bool isSource = false;
    std::shared_ptr<zkQuorNode> node;
    std::vector<std::unique_ptr<FunctionNode>> connectionNodes;
    JoinFunctionNode* lastJoinFunction = nullptr;
    std::vector<std::unique_ptr<JoinFunctionNode>> joinFunctions;
    std::vector<std::unique_ptr<JoinNode>> joinNodes;
    std::unique_ptr<FunctionNode> functionNode;
    std::shared_ptr<zkQuorExecutionTrace> trace;
    tbb::flow::graph* flowGraph;

private:
    void fail(std::string const& text) const;
};
