// The shape node's evaluated result: through the display result cache,
// keyed by the MurmurHash of graph and context, or directly while render
// samples are generated.
#include <maya/MFnDependencyNode.h>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkMurmurHash.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"
#include "zkQuorResultCacheManager.h"
#if defined(QUOR_MAYA_EDITOR)
#include "zkQuorMayaUIComponents.h"
#endif

namespace
{

// One evaluation of the node's graph at its sample time, with the node's trace file.
zkQuorResult evaluate(zkQuorMaya& node, std::shared_ptr<zkQuorGraph> const& graph,
                      std::shared_ptr<zkQuorMayaContext> const& context)
{
    // Made anew for each evaluation and returned even when there is no data, so that a failed run
    // can still show its statistics.
    auto statistics = std::make_shared<zkQuorGraphStatistics>();
    zkQuorGraphExecution execution(graph);
    // An empty attribute means no trace is written.
    std::string const trace = node.getMayaStringAttribute("traceFilename").str();
    if (!trace.empty())
        execution.setTraceFilename(trace);
    std::shared_ptr<zkQuorData> data = execution.execute(context, node.sampleTime(), statistics, true);
    if (!data)
    {
        // Tell the artist why the node shows nothing.
        std::string const errors = execution.graph() ? execution.graph()->errorString() : std::string();
        // Reads for example "zkQuorMaya: node1 gave no result: " and the graph's errors; the last
        // colon is left out when the graph reports none.
        ZK::QuorMayaUtils::logError("zkQuorMaya: " + node.name().str() + " gave no result" +
                                    (errors.empty() ? std::string() : ": " + errors));
    }
    return zkQuorResult(data, statistics);
}

} // namespace

// Evaluates the owner's graph for a key the cache does not hold. Only a result with data sets ok
// and a size; a failure leaves them false and 0 and is remembered in m_failed instead.
zkQuorResult zkQuorResultCacheManager::request(Key const& key, bool& ok, unsigned long& size)
{
    // Held during the whole evaluation, so requests run one at a time. The mutex is not recursive:
    // calling forgetFailure or flush from inside an evaluation on this thread would deadlock.
    std::lock_guard<std::mutex> const lock(m_requestLock);
    ok = false;
    size = 0;
    // The key that failed last is answered without evaluating, so redrawing a broken graph does
    // not repeat the work and the error message. Only one key is kept: if A fails and then B,
    // asking for A evaluates again.
    if (m_failed && KeyEqual()(*m_failed, key))
        return zkQuorResult(nullptr, m_failedStatistics);
    std::shared_ptr<zkQuorGraph> const graph = m_owner->getGraph(false);
    // A missing graph or context is not recorded as a failure, so the next request tries again.
    if (!graph)
        return zkQuorResult();
    std::shared_ptr<zkQuorMayaContext> const context = m_owner->getContext();
    if (!context)
        return zkQuorResult();
    zkQuorResult result = evaluate(*m_owner, graph, context);
    if (result.first)
    {
        ok = true;
        size = static_cast<unsigned long>(result.first->memUsage());
        m_failed.reset();
        m_failedStatistics.reset();
    }
    else
    {
        m_failed = key;
        m_failedStatistics = result.second;
    }
    m_owner->updateDisplayCacheCurrentSize();
    return result;
}

void zkQuorResultCacheManager::forgetFailure()
{
    std::lock_guard<std::mutex> const lock(m_requestLock);
    m_failed.reset();
    m_failedStatistics.reset();
}

// The failure's lock is released before the base class flushes. The base call must be qualified,
// or this method would call itself.
void zkQuorResultCacheManager::flush()
{
    forgetFailure();
    ZK::TLRUCache<unsigned long, zkQuorResult, unsigned long>::flush();
}

// Graph first, then context: the order is part of the key. A change in either gives a new key and
// so a new evaluation.
void zkQuorMaya::getGraphHash(ZK::MurmurHash& hash, bool) const
{
    if (std::shared_ptr<zkQuorGraph> const graph = getGraph(false))
        graph->hash(hash);
    getContext()->hash(hash);
}

std::shared_ptr<zkQuorData> zkQuorMaya::getResultNonConst()
{
    std::shared_ptr<zkQuorData> result;
    std::shared_ptr<zkQuorGraph> const graph = getGraph(false);
    if (graph && m_generatingSamples)
    {
        // Sampling goes past the cache: it neither displaces display entries nor changes the
        // graph's latest statistics.
        if (std::shared_ptr<zkQuorMayaContext> const context = getContext())
            result = evaluate(*this, graph, context).first;
    }
    else if (graph)
    {
        ZK::MurmurHash hash;
        getGraphHash(hash, true);
        // A negative size would wrap to a huge budget: it counts as 0.
        long long const megabytes =
            std::max(0, MFnDependencyNode(thisMObject()).findPlug("displayCacheMaximumSize", true).asInt());
        // Set before each lookup, so an edited attribute takes effect at the next one. 512
        // megabytes become 536870912 bytes.
        m_resultCache.setBudget(static_cast<unsigned long>(megabytes) * 1048576ul);
        zkQuorResult const entry =
            m_resultCache.get(zkQuorResultCacheManager::Key(static_cast<unsigned long>(hash.key64()), 0));
        result = entry.first;
        // A hit does not go through request, so the remembered failure is dropped here; returning
        // to the failed key then evaluates it afresh.
        if (result)
            m_resultCache.forgetFailure();
        graph->setLatestStatistics(entry.second);
#if defined(QUOR_MAYA_EDITOR)
        // The open editor shows the new statistics.
        zkQuorMayaUIComponents::updateGraphEditorUI();
#endif
    }
    // Runs on all paths, also with a null result.
    handleLiveABC(result);
    return result;
}

// Const for callers, but it may evaluate, fill the cache and store statistics; hence the cast.
std::shared_ptr<zkQuorData> zkQuorMaya::getResult() const
{
    return const_cast<zkQuorMaya*>(this)->getResultNonConst();
}

// Can trigger a full evaluation. With the display off or without a result, the last known box is
// returned.
MBoundingBox zkQuorMaya::boundingBox() const
{
    if (displayOutput())
    {
        if (std::shared_ptr<zkQuorData> const result = getResult())
        {
            m_displayBox = ZK::QuorMayaUtils::hostBox(result->boundingBox(ZK::GeometryType::None));
        }
    }
    return m_displayBox;
}
