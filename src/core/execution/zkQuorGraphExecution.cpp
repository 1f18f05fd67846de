/*
 * Evaluates a copy of a node graph at one sample time: the nodes the root depends on become a TBB
 * flow graph, which runs in a task arena of its own. execute checks the arguments, opens the arena
 * and turns exceptions into a null result with a text in m_lastFailure. Inside the arena,
 * execute_internal publishes context and time to the graph, has getExecutionGraphForNode wire the
 * nodes, feeds the sources, waits, and passes the root's block to finish. m_executionNodes,
 * m_wiringNodes and m_trace serve one run and are emptied by its end, so calls to execute on one
 * object must not overlap.
 */
#include "execution/zkQuorGraphExecution.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <string>
#include <vector>
#include <sstream>
#include <vector>

#include <tbb/task_arena.h>

#include "execution/zkQuorFinishingPass.h"
#include "execution/zkQuorGraphExecutionNode.h"
#include "execution/zkQuorSubdivision.h"
#include "foundation/zkLog.h"
#include "foundation/zkQuorExecutionTrace.h"
#include "foundation/zkValueChecks.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorNodeInfo.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTextureHandleManager.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"

namespace
{

// Every execution seeds its nodes the same way.
constexpr int kGraphSeed = 1976;

// The time rounded half up.
float frameOf(float time)
{
    // The fraction is compared instead of flooring time + 0.5f, because that sum can itself round
    // up: the largest float below 0.5 would give 1. Halves go up for negative times too: 2.5 gives
    // 3, and -1.5 has floor -2 and fraction 0.5, so it gives -1.
    float const whole = std::floor(time);
    return time - whole >= 0.5f ? whole + 1.0f : whole;
}

} // namespace

// A null graph or a failed copy does not throw. It leaves m_graph null, which execute_internal
// later answers with a null result and a failure text.
zkQuorGraphExecution::zkQuorGraphExecution(std::shared_ptr<zkQuorGraph> const& graph)
{
    if (!graph)
    {
        ZK_LOG_ERROR("A graph execution was made without a graph; it will produce nothing");
        return;
    }
    try
    {
        m_graph = graph->copy();
    }
    catch (std::exception const& exception)
    {
        ZK_LOG_ERROR(std::string("Cannot copy the graph for its execution: ") + exception.what());
        m_graph.reset();
    }
}

zkQuorGraphExecution::~zkQuorGraphExecution() = default;

void zkQuorGraphExecution::setTraceFilename(std::string const& path)
{
    m_traceFilename = path;
}

// The context is optional here, unlike in execute: without one, both settings fall back to 2.
std::shared_ptr<ZK::GeoTriMeshFn> zkQuorGraphExecution::buildMesh(std::shared_ptr<ZK::GeoObject> mesh,
                                                                  std::shared_ptr<zkQuorApplicationContext> context,
                                                                  bool useCurrentPose)
{
    int const subdivision = context ? context->subdivisionEvaluation() : 2;
    int const mode = context ? context->evaluationMode() : 2;
    return zkQuorSubdivision::buildMesh(std::move(mesh), subdivision, mode, useCurrentPose,
                                        zkQuorSubdivision::Limits::fromEnvironment());
}

std::shared_ptr<ZK::GeoObject> zkQuorGraphExecution::subdivideMesh(std::shared_ptr<ZK::GeoObject> mesh)
{
    return zkQuorSubdivision::subdivideMesh(mesh, zkQuorSubdivision::Limits::fromEnvironment());
}

std::shared_ptr<zkQuorData> zkQuorGraphExecution::execute(std::shared_ptr<zkQuorApplicationContext> const& context,
                                                          float time,
                                                          std::shared_ptr<zkQuorGraphStatistics> const& statistics,
                                                          bool applyGeometryTransformation)
{
    // Cleared first, so that after a successful run the text is empty and never left over from an
    // earlier one.
    m_lastFailure.clear();
    if (!context)
    {
        ZK_LOG_ERROR("A graph execution needs an application context; nothing was evaluated");
        m_lastFailure = "the execution was given no application context";
        return nullptr;
    }
    // Every caller checks the times it is given; this is the last guard
    // before a time reaches the nodes.
    std::string const refused = ZK::Check::sampleTime(time);
    // An empty text means the time can be used; otherwise it holds the reason, which becomes the
    // failure text as it stands.
    if (!refused.empty())
    {
        ZK_LOG_ERROR("A graph execution needs a usable time: " + refused + "; nothing was evaluated");
        m_lastFailure = refused;
        return nullptr;
    }
    std::shared_ptr<zkQuorData> result;
    // Zero or a negative thread count leaves the number of threads to TBB.
    int const threads = context->threadCount > 0 ? context->threadCount : tbb::task_arena::automatic;
    // The second argument reserves one slot for the calling thread, so it counts among the
    // threads: with 4, at most 3 workers join it.
    tbb::task_arena arena(threads, 1);
    try
    {
        arena.initialize();
        // arena.execute returns only when the lambda has finished and rethrows here what it threw,
        // so capturing locals by reference is sound and the handlers below see exceptions from
        // inside the arena.
        arena.execute(
            [&] { result = execute_internal(context, time, statistics, applyGeometryTransformation); });
    }
    catch (std::bad_alloc const&)
    {
        // Outside any node (while the evaluation was set up): the graph's
        // own error.
        m_lastFailure = "there was not enough memory for the evaluation";
        if (m_graph)
            m_graph->addError("Not enough memory to evaluate the graph");
        else
            ZK_LOG_ERROR("Not enough memory to evaluate the graph");
        result.reset();
    }
    catch (std::exception const& exception)
    {
        ZK_LOG_ERROR(std::string("Graph execution failed: ") + exception.what());
        m_lastFailure = std::string("the execution failed: ") + exception.what();
        result.reset();
    }
    catch (...)
    {
        ZK_LOG_ERROR("Graph execution failed with an unknown exception");
        m_lastFailure = "the execution failed with an unknown exception";
        result.reset();
    }
    // Reached after success and after every handler. An exception skips the trace reset at the end
    // of execute_internal, so the trace is let go here as well.
    m_executionNodes.clear();
    m_trace.reset();
    arena.terminate();
    return result;
}

// Needs a non-null m_graph, which execute_internal has checked. The values are written again for
// each run, so changes to the context between two runs take effect.
void zkQuorGraphExecution::writeGlobals(zkQuorApplicationContext const& context)
{
    zkQuorGraph& graph = *m_graph;
    graph.setGlobalFloat("density", context.density);
    graph.setGlobalFloat("width", context.width);
    graph.setGlobalFloat("length", context.length);
    graph.setGlobalInt("varyingInterp", context.varyingInterpolation());
    graph.setGlobalInt("evaluation_mode", context.evaluationMode());
    graph.setGlobalBoolean("supportsInstances", context.supportsInstances());
    graph.setGlobalString("imageSearchPath", context.imageSearchPath);
    graph.setGlobalInt("seed", kGraphSeed);
}

std::shared_ptr<zkQuorData> zkQuorGraphExecution::execute_internal(
    std::shared_ptr<zkQuorApplicationContext> context, float time,
    std::shared_ptr<zkQuorGraphStatistics> const& statistics, bool applyGeometryTransformation)
{
    if (!m_graph)
    {
        m_lastFailure = "the execution has no graph";
        return nullptr;
    }
    // Without a file name m_trace stays null, and the trace helpers below are called with that
    // null pointer.
    if (!m_traceFilename.empty())
        m_trace = std::make_shared<zkQuorExecutionTrace>();
    zkQuorExecutionTrace::AsyncKey const executeKey =
        zkQuorTraceBeginAsync(m_trace, zkQuorExecutionTrace::AsyncKey("execute", "", 1), zkQuorExecutionTraceArgs());
    // The refusals before this point (no context, unusable time, no graph) leave the caller's
    // statistics untouched.
    if (statistics)
        statistics->reset();

    zkQuorExecutionTrace::Key const prepareKey =
        zkQuorTraceBeginDuration(m_trace, zkQuorExecutionTrace::Key("prepareGraph", ""), zkQuorExecutionTraceArgs());
    // The time logged at the end counts from here, so it covers preparation, evaluation, finishing
    // and the gathering of statistics.
    auto const start = std::chrono::steady_clock::now();

    // Globals, context, sample time and variables are all set before any source is fed, since
    // nodes may start to run from that moment.
    writeGlobals(*context);
    m_graph->setContext(context);
    m_graph->setSampleTime(time);
    if (auto const textures = context->getTextureCache())
        textures->invalidateAll();
    // "F" and "frame" get the rounded time and "time" the exact one: at 12.5 they are 13, 13 and
    // 12.5.
    float const frame = frameOf(time);
    m_graph->addVariable<float>("F", frame, ZK::AttributeTypes::Static);
    m_graph->addVariable<float>("frame", frame, ZK::AttributeTypes::Static);
    m_graph->addVariable<float>("time", time, ZK::AttributeTypes::Static);

    std::shared_ptr<zkQuorData> result;
    // Keeps the prepare duration from being ended twice: it ends just before the wait when there
    // is a root, and after the block when there is none.
    bool prepareEnded = false;
    {
        ZK::QuorGraphDescription const description = m_graph->description();
        // Declared before releaseNodes on purpose: locals are destroyed in reverse order, so the
        // node maps are emptied while flow->graph still exists.
        auto flow = std::make_unique<zkQuorExecutionFlow>();
        // Flow-graph nodes must go before the graph that holds them, also
        // when building or running the flow graph is left by an exception.
        struct ReleaseNodes
        {
            std::unordered_map<ZK::ID, std::shared_ptr<zkQuorGraphExecutionNode>>& nodes;
            std::unordered_set<ZK::ID>& wiring;
            ~ReleaseNodes()
            {
                nodes.clear();
                wiring.clear();
            }
        } const releaseNodes{m_executionNodes, m_wiringNodes};
        if (std::shared_ptr<zkQuorNode> const root = m_graph->rootNode())
        {
            try
            {
                std::shared_ptr<zkQuorGraphExecutionNode> const rootNode =
                    getExecutionGraphForNode(root, &description, *flow);
                // The root's output needs a buffer as its successor, from which the result is
                // fetched once the graph is idle.
                tbb::flow::make_edge(*rootNode->functionNode, flow->resultBuffer);
                // Nodes without inputs have no predecessor to start them, so each gets one empty
                // stream as a trigger. This must wait until all edges exist, the one to
                // resultBuffer included, or a fast source could send its output before its
                // consumer is connected.
                for (auto const& entry : m_executionNodes)
                    if (entry.second->isSource)
                        entry.second->functionNode->try_put(zkQuorData::FlowStream());
                zkQuorTraceEndDuration(m_trace, prepareKey);
                prepareEnded = true;
                flow->graph.wait_for_all();
                zkQuorData::FlowStream stream;
                // If the root never sent anything, or sent a stream without data, result stays
                // null and the checks below name the reason. Only the first block of the stream is
                // used.
                if (flow->resultBuffer.try_get(stream) && !stream.data.empty())
                    result = stream.data.front();
            }
            catch (...)
            {
                // Left part way (memory ran out while the flow graph was
                // built or fed): nodes already started may still run, and
                // nothing may be let go under them.
                flow->graph.cancel();
                // Waiting can throw as well. That second exception is swallowed here, so the
                // rethrow below passes on the one that caused the cancelling.
                try
                {
                    flow->graph.wait_for_all();
                }
                catch (...)
                {
                }
                flow->graph.reset(tbb::flow::rf_clear_edges);
                throw;
            }
        }
        if (!prepareEnded)
            zkQuorTraceEndDuration(m_trace, prepareKey);
        // Edges first, then the nodes (releaseNodes), then the graph.
        flow->graph.reset(tbb::flow::rf_clear_edges);
    }
    // A node that failed anywhere spoils the result, whatever reached the root.
    std::shared_ptr<zkQuorNode> const root = m_graph->rootNode();
    // The order decides which reason is reported: node errors come before a missing root or
    // missing data, because these may merely follow from them. Errors added while wiring, such as
    // a dependency cycle, count here too.
    if (m_graph->hasError())
    {
        result.reset();
        m_lastFailure = "its nodes reported the errors logged above";
    }
    else if (!root)
        m_lastFailure = "the graph has no output node";
    else if (!result)
        m_lastFailure = "the output node \"" + root->name() + "\" gave no data, and no node reported an error";

    if (result)
    {
        // finish can add errors after hasError was tested above, so its answer has to drop the
        // result separately.
        if (!finish(context, result, time, applyGeometryTransformation))
        {
            result.reset();
            m_lastFailure = "the finishing pass of \"" + (root ? root->name() : std::string()) +
                            "\" reported the error logged above";
        }
        else
        {
            result->clearMeshFunctionSets();
            result->strandSystem.reset();
        }
    }

    // Comes after finish, which may still mark the root's node info as failed; gathered earlier,
    // the statistics would miss that.
    if (statistics)
        gatherStatistics(*statistics);

    if (context->verbosity > 1)
    {
        double const seconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() *
            1e-9;
        std::ostringstream text;
        if (!context->owner.empty())
            text << context->owner << "'s ";
        text << "Graph Execution Took: " << seconds << "s.";
        ZK_LOG_MESSAGE(text.str());
    }

    // The execute event has to end before the trace is written, or the file would lack its end.
    zkQuorTraceEndAsync(m_trace, executeKey);
    if (m_trace)
    {
        m_trace->writeTraceToDisk(m_traceFilename);
        m_trace.reset();
    }
    return result;
}

// Returns true only when the pass ran through and found every checked value finite. On false an
// error has been recorded on the root node, or on the graph if there is no root, and the caller
// must discard the block, which may be partly changed.
bool zkQuorGraphExecution::finish(std::shared_ptr<zkQuorApplicationContext> const& context,
                                    std::shared_ptr<zkQuorData> const& result, float time,
                                    bool applyGeometryTransformation)
{
    // What goes wrong here is the root node's failure: its result is what
    // the pass works on.
    std::shared_ptr<zkQuorNode> const root = m_graph->rootNode();
    auto const fail = [&](std::string const& text) {
        if (!root)
        {
            m_graph->addError(text);
            return;
        }
        root->error(text);
        // The error is copied into the node info because gatherStatistics hands on that object,
        // not the node's own error text.
        if (std::shared_ptr<zkQuorNodeInfo> const& info = root->nodeInfo())
        {
            info->hasError = true;
            info->errorMessage = root->errorText();
        }
    };
    std::vector<zkQuorFinishingPass::NonFinite> nonFinite;
    try
    {
        // Turning the transformation off skips only the changes to the block; its values are
        // checked for being finite either way.
        if (applyGeometryTransformation)
            zkQuorTraceDuration(m_trace, zkQuorExecutionTrace::Key("applyGeometryTransformation", ""),
                                [&] { nonFinite = zkQuorFinishingPass::apply(context, result, time); });
        else
            nonFinite = zkQuorFinishingPass::nonFiniteAttributes(*result);
    }
    catch (std::bad_alloc const&)
    {
        fail("Not enough memory to finish the result for output");
        return false;
    }
    catch (std::exception const& exception)
    {
        fail(std::string("Finishing the result for output failed: ") + exception.what());
        return false;
    }
    catch (...)
    {
        fail("Finishing the result for output failed with an unknown exception");
        return false;
    }
    if (nonFinite.empty())
        return true;
    // Decides the wording: if every entry concerns positions, object names suffice; otherwise each
    // entry also names its attribute.
    bool const positionsOnly = std::all_of(nonFinite.begin(), nonFinite.end(), [](auto const& entry) {
        return entry.attribute == ZK::GeoObject::kPositions;
    });
    std::string names;
    // At most three entries are spelled out to keep the message short. Five position entries a to
    // e read: "a", "b", "c" and 2 more.
    for (std::size_t i = 0; i < nonFinite.size() && i < 3; ++i)
        names += (i ? ", " : "") +
                 (positionsOnly ? std::string() : "\"" + nonFinite[i].attribute + "\" of object ") + "\"" +
                 nonFinite[i].object + "\"";
    if (nonFinite.size() > 3)
        names += " and " + std::to_string(nonFinite.size() - 3) + " more";
    if (positionsOnly)
        fail("The result holds positions that are not finite numbers (object" +
             std::string(nonFinite.size() > 1 ? "s " : " ") + names + ")");
    else
        fail("The result holds values that are not finite numbers (" + names + ")");
    return false;
}

// Walks all nodes of the graph, not only those the root depends on, so nodes that were not part of
// the run are listed too.
void zkQuorGraphExecution::gatherStatistics(zkQuorGraphStatistics& statistics) const
{
    for (std::shared_ptr<zkQuorNode> const& node : m_graph->getNodes())
    {
        if (!node)
            continue;
        statistics.addNodeStatistics(node->id(), node->nodeInfo());
        for (int i = 0; i < node->numParameters(); ++i)
        {
            std::shared_ptr<zkQuorParameter> const parameter = node->getParameterPtr(i);
            if (parameter && !parameter->valid)
                statistics.addParameterWithError(node->id(), parameter->name());
        }
    }
}

// Returns the execution node for the given node, with everything upstream of it built and
// connected. Example: R reads A and B, and both read C. R, A and C are stacked; C is finished and
// connected to A, then A to R. B is stacked next, finds C already built and connects to it
// directly, then B is connected to R. C therefore exists once and runs once for both consumers.
std::shared_ptr<zkQuorGraphExecutionNode> zkQuorGraphExecution::getExecutionGraphForNode(
    std::shared_ptr<zkQuorNode> const& node, ZK::QuorGraphDescription const* description, zkQuorExecutionFlow& flow)
{
    (void)description;
    auto const found = m_executionNodes.find(node->id());
    if (found != m_executionNodes.end())
        return found->second;

    // Depth first over the inputs with a stack of our own: a chain of nodes
    // as long as a description may hold must not exhaust the call stack.
    // Each upstream node is built whole before its consumer is connected to
    // it and goes on with its next input, as a recursion would do.
    struct Frame
    {
        std::shared_ptr<zkQuorNode> node;
        std::shared_ptr<zkQuorGraphExecutionNode> executionNode;
        int inputs;
        int next;
        // The consumer's input this node is built for; -1 for the first node.
        int consumerInput;
    };
    std::vector<Frame> stack;
    auto const enter = [&](std::shared_ptr<zkQuorNode> const& graphNode, int consumerInput) {
        int minInputs = 0;
        int maxInputs = 0;
        bool newStream = false;
        graphNode->requires(minInputs, maxInputs, newStream);
        int inputs = std::max(maxInputs, 0);
        // An ignored node that does not start a new stream keeps only its first input: a maximum
        // of 3 becomes 1, and 0 stays 0. Its other inputs are neither wired nor, through this
        // node, built.
        if (graphNode->ignore() && !newStream)
            inputs = std::min(inputs, 1);
        auto executionNode = std::make_shared<zkQuorGraphExecutionNode>(graphNode, m_trace, flow.graph,
                                                                        static_cast<std::size_t>(inputs));
        // Judged by the declared bounds, not by what is connected: a node that could take inputs
        // but has none is not a source.
        executionNode->isSource = minInputs == 0 && maxInputs == 0;
        // Registered before its inputs are visited, so that later consumers find this node instead
        // of building a second one.
        m_executionNodes.emplace(graphNode->id(), executionNode);
        // m_wiringNodes holds exactly the nodes now on the stack, which is what the cycle test
        // below relies on.
        m_wiringNodes.insert(graphNode->id());
        stack.push_back(Frame{graphNode, std::move(executionNode), inputs, 0, consumerInput});
    };

    enter(node, -1);
    // Kept now, because the stack is empty by the time the loop ends.
    std::shared_ptr<zkQuorGraphExecutionNode> const result = stack.back().executionNode;
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next == frame.inputs)
        {
            // Moved out first: frame refers to the stack's last element, which pop_back destroys,
            // while its contents are still needed below.
            Frame const done = std::move(frame);
            stack.pop_back();
            m_wiringNodes.erase(done.node->id());
            // After the pop, the last frame is the consumer that asked for this node. The first
            // node is popped last and leaves the stack empty, so its consumerInput of -1 is never
            // converted to an index.
            if (!stack.empty() && !stack.back().executionNode->isSource)
                stack.back().executionNode->connectInput(static_cast<std::size_t>(done.consumerInput),
                                                         *done.executionNode);
            continue;
        }
        // Advanced before any branch, so every continue below moves on to the next input and none
        // is visited twice.
        int const i = frame.next++;
        std::shared_ptr<zkQuorNode> const upstream = m_graph->getNode(frame.node->inputDependency(i));
        if (!upstream)
            continue;
        // Must come before the lookup of built nodes, since nodes still on the stack are
        // registered there too and would be connected into a loop. If A reads B and B reads A, the
        // stack holds A and B when B asks for A: A is found here, an error is added and that edge
        // is left out.
        if (m_wiringNodes.count(upstream->id()))
        {
            // A description written by hand (or by an older tool) can hold a
            // cycle; the flow graph would then wait forever on its own output.
            m_graph->addError("Cannot evaluate the graph: the inputs of node " + frame.node->name() +
                              " lead back to it (dependency cycle)");
            continue;
        }
        auto const built = m_executionNodes.find(upstream->id());
        if (built == m_executionNodes.end())
        {
            // Pushing onto the stack may move its elements, so frame must not be used after this
            // call. The new node is connected to this input when its own frame is finished.
            enter(upstream, i);
            continue;
        }
        if (!frame.executionNode->isSource)
            frame.executionNode->connectInput(static_cast<std::size_t>(i), *built->second);
    }
    return result;
}
