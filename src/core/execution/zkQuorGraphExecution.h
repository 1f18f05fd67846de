#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/zkID.h"

class zkQuorApplicationContext;
class zkQuorData;
class zkQuorExecutionTrace;
class zkQuorGraph;
class zkQuorGraphExecutionNode;
class zkQuorGraphStatistics;
class zkQuorNode;
struct zkQuorExecutionFlow;

namespace ZK
{
class GeoObject;
class GeoTriMeshFn;
class QuorGraphDescription;
} // namespace ZK

// One evaluation of a live graph at one sample time. The executor works on
// its own copy of the graph, made when it is constructed, so the caller's
// graph is never changed: globals, variables, context, sample time and node
// state of an execution belong to the copy.
//
// execute writes the globals and variables from the context and the time,
// evaluates every node the root depends on in a flow graph (one serial task
// per node, independent branches side by side, a block copied only where one
// output feeds several inputs) inside a task arena sized by the context,
// fills the statistics, runs the finishing pass when asked, and writes a
// trace when a trace path is set.
//
// A node that fails (it reports an error, or an exception leaves it) cancels
// the evaluation: the result is empty and the error is in the graph copy's
// error list and the statistics. So does a finishing pass that throws, or a
// result that still holds positions that are not finite numbers: both are
// reported as the root node's error. Nothing is thrown out of execute.
//
// Typical use by a host:
//   auto statistics = std::make_shared<zkQuorGraphStatistics>();
//   zkQuorGraphExecution execution(graph);
//   auto result = execution.execute(context, time, statistics, true);
class zkQuorGraphExecution
{
public:
    explicit zkQuorGraphExecution(std::shared_ptr<zkQuorGraph> const& graph);
    ~zkQuorGraphExecution();
    zkQuorGraphExecution(zkQuorGraphExecution const&) = delete;
    zkQuorGraphExecution& operator=(zkQuorGraphExecution const&) = delete;

    // A non-empty path makes every following execution write a trace there.
    void setTraceFilename(std::string const& path);
    std::string const& traceFilename() const { return m_traceFilename; }

    // The root node's data block at that time; empty when there is no root
    // node or a node failed. statistics is reset and refilled.
    // applyGeometryTransformation asks for the finishing pass (hosts ask for
    // it; evaluations nested in a node do not).
    std::shared_ptr<zkQuorData> execute(std::shared_ptr<zkQuorApplicationContext> const& context, float time,
                                        std::shared_ptr<zkQuorGraphStatistics> const& statistics,
                                        bool applyGeometryTransformation);

    // The graph copy this executor runs on.
    std::shared_ptr<zkQuorGraph> const& graph() const { return m_graph; }

    // Why the latest execute gave no data block, in a few words a caller can
    // put after its own ("the output node \"grow1\" gave no data"); empty
    // after one that gave a block.
    std::string const& lastFailure() const { return m_lastFailure; }

    // The triangle-mesh function set of a mesh, subdivided first when the
    // mesh and the context ask for it; over the rest pose unless
    // useCurrentPose.
    static std::shared_ptr<ZK::GeoTriMeshFn> buildMesh(std::shared_ptr<ZK::GeoObject> mesh,
                                                       std::shared_ptr<zkQuorApplicationContext> context,
                                                       bool useCurrentPose);
    // A new mesh refined by uniform Catmull-Clark subdivision within the
    // levels the environment allows; the input is not changed.
    static std::shared_ptr<ZK::GeoObject> subdivideMesh(std::shared_ptr<ZK::GeoObject> mesh);

private:
    std::shared_ptr<zkQuorData> execute_internal(std::shared_ptr<zkQuorApplicationContext> context, float time,
                                                 std::shared_ptr<zkQuorGraphStatistics> const& statistics,
                                                 bool applyGeometryTransformation);
    // Builds (or finds) the execution node of a graph node and of everything
    // it depends on, walking the inputs without recursion.
    std::shared_ptr<zkQuorGraphExecutionNode> getExecutionGraphForNode(std::shared_ptr<zkQuorNode> const& node,
                                                                       ZK::QuorGraphDescription const* description,
                                                                       zkQuorExecutionFlow& flow);
    void writeGlobals(zkQuorApplicationContext const& context);
    void gatherStatistics(zkQuorGraphStatistics& statistics) const;
    // The finishing pass (when asked for) and the check of the result's
    // positions; false, with the root node's error, when either fails.
    bool finish(std::shared_ptr<zkQuorApplicationContext> const& context, std::shared_ptr<zkQuorData> const& result,
                  float time, bool applyGeometryTransformation);

    std::shared_ptr<zkQuorGraph> m_graph;
    std::shared_ptr<zkQuorExecutionTrace> m_trace;
    // Keyed by node ID, so that two nodes of the same name stay two nodes.
    std::unordered_map<ZK::ID, std::shared_ptr<zkQuorGraphExecutionNode>> m_executionNodes;
    // Nodes whose inputs are being wired; meeting one again means a cycle.
    std::unordered_set<ZK::ID> m_wiringNodes;
    std::string m_traceFilename;
    std::string m_lastFailure;
};
