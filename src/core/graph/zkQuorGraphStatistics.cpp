/*
 * Gathers evaluation results per node: an added record feeds the running times and then the
 * concurrent map, while parameter errors go to a plain ordered set. Lookups read a record through
 * an atomic load, which pairs with the atomic store that replaces it.
 */
#include "graph/zkQuorGraphStatistics.h"

#include "framework/zkQuorNodeInfo.h"

#include <atomic>

zkQuorGraphStatistics::zkQuorGraphStatistics() = default;

void zkQuorGraphStatistics::reset()
{
    m_longestNodeEvaluation = 0.0f;
    m_totalEvaluationTime = 0.0f;
    m_parametersWithErrors.clear();
}

void zkQuorGraphStatistics::addNodeStatistics(ZK::ID const& node, std::shared_ptr<zkQuorNodeInfo> const& info)
{
    if (!info)
        return;
    m_totalEvaluationTime += info->evaluationTime;
    if (info->evaluationTime > m_longestNodeEvaluation)
        m_longestNodeEvaluation = info->evaluationTime;
    // insert leaves an existing entry alone, so a repeated node swaps its record below; times of 2
    // and then 3 still total 5.
    auto const inserted = m_nodeStatistics.insert(std::make_pair(node, info));
    if (!inserted.second)
        std::atomic_store(&inserted.first->second, info);
}

void zkQuorGraphStatistics::addParameterWithError(ZK::ID const& node, std::string const& parameter)
{
    m_parametersWithErrors.emplace(node, parameter);
}

bool zkQuorGraphStatistics::doesParameterHaveError(ZK::ID const& node, std::string const& parameter) const
{
    return m_parametersWithErrors.count(std::make_pair(node, parameter)) != 0;
}

std::shared_ptr<zkQuorNodeInfo> zkQuorGraphStatistics::getNodeStatistics(ZK::ID const& node) const
{
    auto const it = m_nodeStatistics.find(node);
    return it == m_nodeStatistics.end() ? nullptr : std::atomic_load(&it->second);
}
