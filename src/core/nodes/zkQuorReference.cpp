#include "nodes/zkQuorReference.h"

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkConvert.h"
#include "foundation/zkFilePath.h"
#include "foundation/zkFramePattern.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorReference::factory = ZK::QuorTypeFactory::create<zkQuorReference>();
std::mutex zkQuorReference::m_evaluation_mutex;

namespace
{

// The node type, declared once.
struct ReferenceParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<std::string> file = addString("reference_file", "Reference File", "").ui(ZK::kUIFilePath);
    ZK::DeclaredParameter<float> frame = addFloat("frame", "Frame", "$F");
};

// The cache files whose nested executions are running, per executed graph:
// the chain of references that led to that graph, outermost first. A graph
// not listed runs at the top, outside any reference.
std::mutex s_chainLock;
std::map<zkQuorGraph const*, std::vector<std::string>> s_chains;

// Deeper than this, a chain of distinct caches is refused as well.
constexpr std::size_t kMaximumDepth = 64;

std::vector<std::string> chainOf(zkQuorGraph const* graph)
{
    std::lock_guard<std::mutex> lock(s_chainLock);
    auto const it = s_chains.find(graph);
    return it == s_chains.end() ? std::vector<std::string>() : it->second;
}

// Lists a graph under its chain for as long as its execution runs.
class ChainEntry
{
public:
    ChainEntry(zkQuorGraph const* graph, std::vector<std::string> chain) : m_graph(graph)
    {
        std::lock_guard<std::mutex> lock(s_chainLock);
        s_chains[m_graph] = std::move(chain);
    }
    ~ChainEntry()
    {
        std::lock_guard<std::mutex> lock(s_chainLock);
        s_chains.erase(m_graph);
    }
    ChainEntry(ChainEntry const&) = delete;
    ChainEntry& operator=(ChainEntry const&) = delete;

private:
    zkQuorGraph const* m_graph;
};

std::string joined(std::vector<std::string> const& chain, std::string const& last)
{
    std::string text;
    for (std::string const& path : chain)
        text += path + " -> ";
    return text + last;
}

// The pattern with the frame filled in; false when the pattern is not a
// frame pattern or does not refer to exactly the one frame argument.
bool formatName(std::string const& pattern, int frame, std::string& name)
{
    ZK::FramePattern const framePattern(pattern);
    if (!framePattern.valid() || framePattern.arguments() != 1)
        return false;
    name = framePattern.format(frame);
    return true;
}

} // namespace

ZK::NodeDeclaration const& zkQuorReference::declaration()
{
    static ZK::NodeDeclaration const declaration{"reference", "Reference", 0, 0, true, {},
                                                ZK::Accepts::Everything, ZK::declared<ReferenceParameters>(),
                                                ZK::TypeInfo::kSourceNode};
    return declaration;
}

zkQuorReference::zkQuorReference() = default;
zkQuorReference::~zkQuorReference() = default;

bool zkQuorReference::pre()
{
    auto const& p = ZK::declared<ReferenceParameters>();
    std::string const pattern = parameter(p.file)->asString();
    if (pattern.empty())
        return false;
    auto const owner = graph();
    if (!owner || !output())
        return false;
    int const frame = ZK::truncateToInt(readParameters()(p.frame));

    std::string name;
    if (!formatName(pattern, frame, name))
    {
        error("Filename " + pattern + " is not valid or contains invalid formatting specifiers");
        return false;
    }
    std::string const path = ZK::FilePath::resolve(name);
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::status(path, ignored)))
    {
        error("File " + path + " does not exist!");
        return false;
    }

    // The chain of caches that led here; this cache must not be in it.
    std::vector<std::string> chain = chainOf(owner.get());
    bool const nested = !chain.empty();
    std::error_code sameError;
    for (std::string const& earlier : chain)
        if (earlier == path || std::filesystem::equivalent(earlier, path, sameError))
        {
            error("Reference cycle: " + joined(chain, path));
            return false;
        }
    if (chain.size() >= kMaximumDepth)
    {
        error("References nested too deeply: " + joined(chain, path));
        return false;
    }

    std::shared_ptr<zkQuorGraph> const loaded = zkQuorGraph::fromCache(path);
    if (!loaded)
    {
        error("No graph!");
        return false;
    }
    zkQuorGraphExecution execution(loaded);
    auto const statistics = std::make_shared<zkQuorGraphStatistics>();
    chain.push_back(path);
    std::shared_ptr<zkQuorData> result;
    {
        ChainEntry const entry(execution.graph().get(), chain);
        // The outermost nested execution holds the lock; the ones it runs in
        // turn wait for nothing but their own graph.
        std::unique_lock<std::mutex> lock(m_evaluation_mutex, std::defer_lock);
        if (!nested)
            lock.lock();
        result = execution.execute(evaluationContext().application, evaluationContext().sampleTimeOr(0.0f),
                                   statistics, false);
    }
    if (!result)
    {
        // What failed in there stays in the referenced graph's own errors.
        error("Empty graph returned!");
        return false;
    }

    // New names for the objects; instances are told the new names of the
    // objects they refer to.
    std::string const prefix = this->name() + "_" + id().toAttributeString() + "_";
    std::vector<std::shared_ptr<ZK::GeoObject>> const objects = result->objects();
    for (auto const& object : objects)
    {
        if (!object)
            continue;
        object->setName(prefix + object->getName());
        std::string const referred = object->getMetaDataString("instanceObject", "");
        if (!referred.empty() && object->getGeometryType() == ZK::GeometryType::Instance)
            object->setMetaDataString("instanceObject", prefix + referred);
        output()->addObject(object);
    }
    for (std::string const& referred : result->instanceReferences)
        output()->instanceReferences.insert(prefix + referred);
    for (int type = 0; type < zkQuorData::kNumGeometryTypes; ++type)
    {
        auto const geometryType = static_cast<ZK::GeometryType>(type);
        std::vector<std::string> names;
        result->getMappedAttributes(geometryType, names);
        for (std::string const& attribute : names)
            output()->mapAttribute(geometryType, attribute, result->getAttributeMapping(geometryType, attribute));
    }
    return false;
}
