#include "zkQuorExternalGraph.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkLog.h"
#include "foundation/zkValueChecks.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkGeoCacheManager.h"
#include "strands/zkQuorData.h"
#include "zkQuorExternalViews.h"

namespace QuorInternal
{
namespace V1
{

namespace
{

void logError(std::string const& text)
{
    ZK_LOG_ERROR("zkQuorExternal: " + text);
}

} // namespace

int dropMismatchedSamples(zkQuorData const& base, zkQuorData& later, float time)
{
    std::vector<std::string> const objects = base.dropSamplesOfOtherCounts(later);
    for (std::string const& name : objects)
    {
        std::ostringstream text;
        text << "zkQuorExternal: samples of \"" << name << "\" at time " << time
             << " left out: their element counts differ from the first result's";
        ZK_LOG_MESSAGE(text.str());
    }
    return static_cast<int>(objects.size());
}

// --- GraphInternal

GraphInternal::GraphInternal(std::shared_ptr<zkQuorGraph> graph) : m_graph(std::move(graph)) {}

std::shared_ptr<GeoContainer> GraphInternal::geo() const
{
    return std::make_shared<GeoContainerInternal>(m_graph);
}

// --- ExecutionContext

ExecutionContext::ExecutionContext(GraphExecutionOptions const& options) : m_options(options)
{
    density = m_options.density;
    length = m_options.length;
    width = m_options.width;
    verbosity = m_options.verbosity;
    featherExpansion = m_options.expandFeathers;
    outputUVW = m_options.generateUVW;
    useRegionOfInterest = m_options.obeyRegionOfInterest;
    Box3 const& box = m_options.regionOfInterest;
    regionOfInterest = Imath::Box3f(Imath::V3f(box.min.x, box.min.y, box.min.z),
                                    Imath::V3f(box.max.x, box.max.y, box.max.z));
    setImageSearchPath(m_options.imageSearchPath);
    owner = m_options.ownerName;
    globalName = m_options.globalName;
}

ExecutionContext::~ExecutionContext() = default;

void ExecutionContext::reserveAttributes()
{
    reservedAttributes.insert(m_options.reservedAttributes.begin(), m_options.reservedAttributes.end());
}

// --- ExecutionResultInternal

ExecutionResultInternal::ExecutionResultInternal(std::shared_ptr<zkQuorData> data) : m_data(std::move(data)) {}

std::shared_ptr<GeoContainer> ExecutionResultInternal::geo() const
{
    if (!m_data)
        return {};
    return std::make_shared<GeoContainerInternal>(m_data);
}

std::shared_ptr<GeoObject> ExecutionResultInternal::getInstanceObject(std::string const& name) const
{
    if (!m_data || m_data->instanceReferences.count(name) == 0)
        return {};
    return GeoObjectInternal::make(m_data->getObject(name));
}

std::vector<std::string> ExecutionResultInternal::instanceObjectNames() const
{
    if (!m_data)
        return {};
    return std::vector<std::string>(m_data->instanceReferences.begin(), m_data->instanceReferences.end());
}

std::vector<std::string> ExecutionResultInternal::mappedAttributes(GeometryType type) const
{
    std::vector<std::string> names;
    if (m_data)
        m_data->getMappedAttributes(static_cast<ZK::GeometryType>(type), names);
    return names;
}

std::string ExecutionResultInternal::getAttributeMapping(GeometryType type, std::string const& name) const
{
    if (!m_data)
        return {};
    return m_data->getAttributeMapping(static_cast<ZK::GeometryType>(type), name);
}

} // namespace V1
} // namespace QuorInternal

namespace Quor
{
namespace V1
{

GraphError::GraphError(std::string const& message) : std::runtime_error(message) {}

GraphError::~GraphError() = default;

std::shared_ptr<Graph> Graph::loadFromCacheFile(std::string const& path)
{
    // A path that names nothing is the caller's file-system problem, told
    // apart from a file that is there but cannot be read as a cache.
    std::error_code error;
    static_cast<void>(std::filesystem::last_write_time(std::filesystem::path(path), error));
    if (error)
        throw std::filesystem::filesystem_error("Cannot read the cache file", std::filesystem::path(path), error);

    std::shared_ptr<ZK::GeoContainer> const cached = ZK::GeoCacheManager::getInstance().request(path);
    if (!cached)
        throw GraphError("Failed to load cache file: " + std::string(path.c_str()));

    // A damaged description or damaged stored inputs are refused as every
    // other loader of cache files refuses them.
    std::string const fault = zkQuorGraph::storedGraphFault(*cached, path);
    if (!fault.empty())
        throw GraphError(fault);

    // The cached container is shared with every other load: the graph gets
    // its own copy, taken as stored (no upgrade, no live nodes yet). Its
    // nodes live only in each execution's copy; what their refresh passes
    // over is said once, here, from nodes made for the purpose.
    auto graph = std::make_shared<zkQuorGraph>();
    cached->deepCopy(graph);
    auto const nodes = std::make_shared<zkQuorGraph>();
    nodes->initWithMetadata(graph->description().xml(), false);
    nodes->reportPassedOver("The graph of " + path);
    return std::make_shared<QuorInternal::V1::GraphInternal>(std::move(graph));
}

std::shared_ptr<ExecutionResult> executeGraph(std::shared_ptr<Graph> const& graph, std::vector<float> const& times,
                                              GraphExecutionOptions const& options)
{
    using namespace QuorInternal::V1;
    auto const internal = std::dynamic_pointer_cast<GraphInternal>(graph);
    if (!internal)
    {
        logError(graph ? "executeGraph was given a graph that Graph::loadFromCacheFile did not make"
                       : "executeGraph was given no graph");
        return {};
    }

    // Times are checked before any runs: a time that is not a number would
    // reach every node.
    std::string const refused = ZK::Check::sampleTimes(times);
    if (!refused.empty())
    {
        logError("executeGraph times: " + refused + "; nothing was executed and the result holds no geometry");
        return std::make_shared<ExecutionResultInternal>(nullptr);
    }
    auto execution = std::make_unique<zkQuorGraphExecution>(internal->graph());
    auto const context = std::make_shared<ExecutionContext>(options);
    std::string failure;   // why the last failed time gave nothing
    auto const statistics = std::make_shared<zkQuorGraphStatistics>();

    std::shared_ptr<zkQuorData> merged;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        float const time = times[i];
        std::shared_ptr<zkQuorData> const block = execution->execute(context, time, statistics, true);
        if (!block)
        {
            // The execution says why. An executor keeps its graph copy's
            // errors, which would spoil every later time: those run on a
            // fresh one.
            failure = execution->lastFailure();
            if (i + 1 < times.size())
                execution = std::make_unique<zkQuorGraphExecution>(internal->graph());
            continue;
        }
        if (!merged)
        {
            merged = block;
            continue;
        }
        dropMismatchedSamples(*merged, *block, time);
        merged->combineDynamicSamples(block);
    }

    if (times.empty())
        logError("executeGraph was given no sample times: the result holds no geometry");
    else if (!merged)
        logError("the graph gave no result at any of its " + std::to_string(times.size()) +
                 " sample times (" + failure + "): the result holds no geometry");
    return std::make_shared<ExecutionResultInternal>(std::move(merged));
}

} // namespace V1
} // namespace Quor
