/*
 * Runs one graph node inside a TBB flow graph and wires its inputs to the nodes that feed it.
 * Wiring comes first: connectInput counts the consumers of each upstream node and builds the
 * edges. Once the graph runs, a node's output stream passes through a connection node, then any
 * joins, to the consumer's function node. The workers hold a plain pointer to their execution
 * node, which therefore has to outlive the run. A failure is recorded on the graph node and
 * cancels the whole flow graph.
 */
#include "execution/zkQuorGraphExecutionNode.h"

#include <exception>
#include <utility>

#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkLog.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorNodeInfo.h"

zkQuorGraphExecutionNode::zkQuorGraphExecutionNode(std::shared_ptr<zkQuorNode> node_,
                                                   std::shared_ptr<zkQuorExecutionTrace> trace_,
                                                   tbb::flow::graph& flowGraph_, std::size_t inputSlots)
    : node(std::move(node_)), connectionNodes(inputSlots), trace(std::move(trace_)), flowGraph(&flowGraph_)
{
    functionNode = std::make_unique<FunctionNode>(*flowGraph, tbb::flow::serial, FunctionNodeWorker{this});
}

zkQuorGraphExecutionNode::~zkQuorGraphExecutionNode()
{
    // The flow nodes go before trace and node, because their workers reach both through the owner
    // pointer.
    joinNodes.clear();
    joinFunctions.clear();
    connectionNodes.clear();
    functionNode.reset();
    trace.reset();
    node.reset();
}

// Records the failure with the node, so that it reaches the graph's error
// list and the node's evaluation record, and stops the whole evaluation.
void zkQuorGraphExecutionNode::fail(std::string const& text) const
{
    if (node)
    {
        node->error(text);
        if (auto const& info = node->nodeInfo())
        {
            info->hasError = true;
            // Read back after error(), so the record carries the text as the node keeps it.
            info->errorMessage = node->errorText();
        }
    }
    else
    {
        ZK_LOG_ERROR(text);
    }
    flowGraph->cancel();
}

zkQuorData::FlowStream zkQuorGraphExecutionNode::FunctionNodeWorker::operator()(FlowStream const& stream) const
{
    FlowStream result;
    // Depends on the final consumerCount, so all wiring must be finished before the first message.
    // With two consumers both connections copy, and neither receives the original block.
    result.shared = owner->consumerCount > 1;
    if (!owner->node)
    {
        owner->flowGraph->cancel();
        return result;
    }
    std::shared_ptr<zkQuorData> output;
    try
    {
        output = zkQuorNodeEvaluation::flow(*owner->node, stream, owner->trace);
    }
    catch (std::exception const& exception)
    {
        owner->fail(std::string("Evaluation failed: ") + exception.what());
        output.reset();
    }
    catch (...)
    {
        owner->fail("Evaluation failed with an unknown exception");
        output.reset();
    }
    // Catches a node that reported an error without throwing; its output is dropped even if one
    // was returned.
    if (owner->node->isError())
    {
        owner->flowGraph->cancel();
        output.reset();
    }
    // Without an output the stream stays empty, and addInput then leaves that input's slot
    // unfilled.
    if (output)
        result.data.push_back(std::move(output));
    return result;
}

zkQuorData::FlowStream zkQuorGraphExecutionNode::ConnectionNodeWorker::operator()(FlowStream const& stream) const
{
    FlowStream result;
    result.shared = false;
    result.data.reserve(stream.data.size());
    try
    {
        for (auto const& block : stream.data)
            result.data.push_back(stream.shared && block ? block->deepCopy(nullptr) : block);
    }
    catch (std::exception const& exception)
    {
        // The error lands on the consuming node, since owner is the node whose input this is.
        owner->fail(std::string("Cannot copy an input: ") + exception.what());
        result.data.clear();
    }
    return result;
}

zkQuorData::FlowStream zkQuorGraphExecutionNode::addInput(std::uint32_t index, StreamPair const& pair)
{
    FlowStream result;
    result.shared = false;
    result.data = std::get<0>(pair).data;
    for (auto const& block : std::get<1>(pair).data)
    {
        // Gaps become null: one gathered block joined with input 2 grows the list to three, with
        // slot 1 empty.
        if (result.data.size() < std::size_t(index) + 1)
            result.data.resize(std::size_t(index) + 1);
        result.data[index] = block;
    }
    return result;
}

void zkQuorGraphExecutionNode::connectInput(std::size_t index, zkQuorGraphExecutionNode& upstream)
{
    if (index >= connectionNodes.size())
        return;
    ++upstream.consumerCount;
    std::unique_ptr<FunctionNode>& connection = connectionNodes[index];
    if (!connection)
        connection = std::make_unique<FunctionNode>(*flowGraph, tbb::flow::serial, ConnectionNodeWorker{this});
    tbb::flow::make_edge(*upstream.functionNode, *connection);

    // Input 0 feeds the function node directly until a join takes over that edge, so it is wired
    // before the other inputs.
    if (index == 0)
    {
        tbb::flow::make_edge(*connection, *functionNode);
        return;
    }

    auto join = std::make_unique<JoinNode>(*flowGraph);
    auto joinFunction = std::make_unique<JoinFunctionNode>(*flowGraph, tbb::flow::serial,
                                                           InputJoinWorker{static_cast<std::uint32_t>(index)});
    tbb::flow::sender<FlowStream>* previous = lastJoinFunction;
    if (!previous && connectionNodes[0])
        previous = connectionNodes[0].get();
    if (previous)
    {
        // The function node runs once per incoming message, so only the end of the chain may stay
        // connected to it. With inputs 0, 1 and 2, the join for 1 takes 0 and 1, and the join for
        // 2 takes that result and 2.
        tbb::flow::remove_edge(*previous, *functionNode);
        tbb::flow::make_edge(*previous, tbb::flow::input_port<0>(*join));
    }
    tbb::flow::make_edge(*connection, tbb::flow::input_port<1>(*join));
    tbb::flow::make_edge(*join, *joinFunction);
    tbb::flow::make_edge(*joinFunction, *functionNode);
    // Stays valid when joinFunctions grows, as only the owning pointers move.
    lastJoinFunction = joinFunction.get();
    joinNodes.push_back(std::move(join));
    joinFunctions.push_back(std::move(joinFunction));
}
