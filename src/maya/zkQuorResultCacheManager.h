// The shape node's display result cache: results of its graph keyed by the
// MurmurHash of graph and context, evicted by a byte budget.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "io/zkLRUCache.h"

class zkQuorData;
class zkQuorGraphStatistics;
class zkQuorMaya;

using zkQuorResult = std::pair<std::shared_ptr<zkQuorData>, std::shared_ptr<zkQuorGraphStatistics>>;

class zkQuorResultCacheManager : public ZK::TLRUCache<unsigned long, zkQuorResult, unsigned long>
{
public:
    explicit zkQuorResultCacheManager(zkQuorMaya* owner) : m_owner(owner) {}
    ~zkQuorResultCacheManager() override = default;

    // Drops every result, and the failure remembered, so that the next
    // request evaluates again.
    void flush();
    // Forgets the failure remembered: a later failure of the same key is
    // evaluated and reported again (the node gave a result in between).
    void forgetFailure();

protected:
    // Evaluates the owner's graph at its sample time; ok when it gave data.
    zkQuorResult request(Key const& key, bool& ok, unsigned long& size) override;

private:
    zkQuorMaya* m_owner;
    std::mutex m_requestLock;
    // The key whose evaluation failed last: asked again (a draw, a box, each
    // plug of a read), it answers the failure without evaluating, so that
    // the failure is evaluated and reported once until graph or context change.
    std::optional<Key> m_failed;
    // The statistics of that failed run, answered with the failure.
    std::shared_ptr<zkQuorGraphStatistics> m_failedStatistics;
};
