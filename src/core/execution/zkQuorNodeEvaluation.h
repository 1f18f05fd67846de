#pragma once

#include <cstddef>
#include <memory>

#include "framework/zkQuorNode.h"

// The evaluation of one node inside a graph execution, the sequence the
// execution drives for every node:
//
//   flow       inputs, output, "ignore" and "evaluation_mode", statistics
//   run        prepare, pre, then per object of the upstream input:
//              parameter validation, preObject, engine in parallel
//              (engineGrain elements a task) over elementCount elements,
//              postObject; post
//
// The node base class keeps identity, inputs, parameters and hashing; flow is
// how the graph execution, and tests, evaluate a node.
class zkQuorNodeEvaluation
{
public:
    static std::shared_ptr<zkQuorData> flow(zkQuorNode& node, zkQuorData::FlowStream const& stream,
                                            std::shared_ptr<zkQuorExecutionTrace> const& trace);
    static std::shared_ptr<zkQuorData> run(zkQuorNode& node);

    // While one lives, every engine runs in tasks of at most `grain` elements,
    // split down to that size, instead of its node's own grain: for tests,
    // since results never depend on the grain. Not for use during an
    // evaluation.
    class ScopedEngineGrain
    {
    public:
        explicit ScopedEngineGrain(std::size_t grain);
        ~ScopedEngineGrain();
        ScopedEngineGrain(ScopedEngineGrain const&) = delete;
        ScopedEngineGrain& operator=(ScopedEngineGrain const&) = delete;

    private:
        std::size_t m_previous;
    };

private:
    static void runObject(zkQuorNode& node, std::shared_ptr<ZK::GeoObject> const& object);
    // Prepares every expression and sampler parameter against the object;
    // flags the node in error with a message for each that fails.
    static void validateParameters(zkQuorNode& node, std::shared_ptr<ZK::GeoObject> const& object);
    // The node's record of what its output holds.
    static void fillStatistics(zkQuorNode& node, std::shared_ptr<zkQuorData> const& result);
};
