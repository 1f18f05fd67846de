#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>

#include <tbb/concurrent_unordered_map.h>

#include "foundation/zkID.h"

struct zkQuorNodeInfo;

// What one execution recorded: the evaluation record of every node that ran,
// the node parameters whose sampler binding failed, the sum of the node
// evaluation times and the longest one. Owned by the caller of an execution,
// reset when the execution starts and filled after its flow graph finished.
//
// Records may be looked up while others are added; the two times and the
// parameter set are written by the executing thread only.
class zkQuorGraphStatistics
{
public:
    zkQuorGraphStatistics();

    // Zeroes the times and forgets the parameters in error; node records
    // stay until a later record of the same node replaces them.
    void reset();

    // Adds the record's time to the total (and to the longest when larger)
    // and stores it under the node ID. An empty record is ignored.
    void addNodeStatistics(ZK::ID const& node, std::shared_ptr<zkQuorNodeInfo> const& info);
    void addParameterWithError(ZK::ID const& node, std::string const& parameter);
    bool doesParameterHaveError(ZK::ID const& node, std::string const& parameter) const;

    // The node's record; empty for an unknown ID (the lookup adds nothing).
    std::shared_ptr<zkQuorNodeInfo> getNodeStatistics(ZK::ID const& node) const;

    float getTotalEvaluationTime() const { return m_totalEvaluationTime; }
    float getLongestNodeEvaluation() const { return m_longestNodeEvaluation; }

private:
    float m_longestNodeEvaluation = 0.0f;
    float m_totalEvaluationTime = 0.0f;
    std::set<std::pair<ZK::ID, std::string>> m_parametersWithErrors;
    tbb::concurrent_unordered_map<ZK::ID, std::shared_ptr<zkQuorNodeInfo>, std::hash<ZK::ID>> m_nodeStatistics;
};

using zkQuorGraphStatisticsPtr = std::shared_ptr<zkQuorGraphStatistics>;
