#pragma once

// Small node types for driving executions end to end, registered in the
// process-wide registry, and helpers that build graphs through the edit
// interface.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"

namespace ExecTest
{

// Which block each node saw at its input 0 and handed on, by node name.
struct BlockLog
{
    static BlockLog& instance()
    {
        static BlockLog log;
        return log;
    }
    void record(std::string const& key, void const* block)
    {
        std::lock_guard<std::mutex> lock(mutex);
        blocks[key] = block;
    }
    void const* get(std::string const& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto const it = blocks.find(key);
        return it == blocks.end() ? nullptr : it->second;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.clear();
    }
    std::mutex mutex;
    std::map<std::string, void const*> blocks;
};

// A source: a particles object named after the node with "count" points at
// (i, 0, 0); it also caches a (null) mesh function set under its name.
class SourceNode : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    std::string nodeTypeName() const override { return "exec_source"; }
    std::string niceName() const override { return "Source"; }
    int graphNodeType() const override { return ZK::TypeInfo::kSourceNode; }
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override { createParameterInt("count", 4, "Count"); }
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override
    {
        minInputs = 0;
        maxInputs = 0;
        newStream = true;
    }
    bool pre() override
    {
        using namespace ZK::AttributeTypes;
        int const count = getParameterPtr("count")->asInt();
        auto object = std::make_shared<ZK::GeoObject>(name(), ZK::GeometryType::Particles);
        auto& P = object->addAttribute<Imath::V3f>("P", Vertex, static_cast<std::size_t>(count), Static)
                      ->writable(0.0f);
        for (int i = 0; i < count; ++i)
            P[static_cast<std::size_t>(i)] = Imath::V3f(static_cast<float>(i), 0.0f, 0.0f);
        output()->addObject(object);
        output()->addMeshFunctionSet(name(), nullptr);
        BlockLog::instance().record(name() + ".out", output().get());
        return false;
    }
};

// A modifier on its input 0: adds "amount" (read per point) to the x of
// every point. "fail" reports an error in the engine, "throw" throws from it.
class AddNode : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    std::string nodeTypeName() const override { return "exec_add"; }
    std::string niceName() const override { return "Add"; }
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override
    {
        createParameterFloat("amount", "1", "Amount");
        createParameterBoolean("fail", false, "Fail");
        createParameterBoolean("throw", false, "Throw");
    }
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override
    {
        if (throwInRequires)
            throw std::runtime_error("requires failed on purpose");
        minInputs = 1;
        maxInputs = 1;
        newStream = false;
    }
    bool pre() override
    {
        BlockLog::instance().record(name() + ".in", input(0u).get());
        return true;
    }
    void engine(Range const& range) override
    {
        DataBlock* block = getDataBlock();
        zkQuorParameterQuery* amount = block->getParameter("amount");
        auto const positions = currentObject()->getAttributeAs<Imath::V3f>("P");
        auto& P = positions->writable(positions->time());
        for (unsigned long i = range.begin(); i != range.end(); ++i)
        {
            block->updateParametersUniformIndex(static_cast<int>(i));
            P[i].x += amount->asFloat();
        }
        if (getParameterPtr("fail")->asBoolean())
            error("failed on purpose");
        if (getParameterPtr("throw")->asBoolean())
            throw std::runtime_error("thrown on purpose");
    }

    // Makes every add node throw while the flow graph is being built.
    static inline std::atomic<bool> throwInRequires{false};
};

// A generator over "numInputs" inputs: a new block holding a copy of the
// points of every object of every delivered input, renamed "<input index>_<name>".
class GatherNode : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    std::string nodeTypeName() const override { return "exec_gather"; }
    std::string niceName() const override { return "Gather"; }
    int graphNodeType() const override { return ZK::TypeInfo::kGeneratorNode; }
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override { createParameterInt("numInputs", 3, "Inputs"); }
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override
    {
        auto const count = getParameterPtr("numInputs");
        minInputs = 1;
        maxInputs = count ? count->asInt() : 3;
        newStream = true;
    }
    bool pre() override
    {
        for (std::size_t i = 0; i < numInputs(); ++i)
        {
            auto const block = input(static_cast<unsigned int>(i));
            if (!block)
                continue;
            for (auto const& object : block->objects())
            {
                auto const P = object->getAttributeAs<Imath::V3f>("P");
                auto copy = std::make_shared<ZK::GeoObject>(std::to_string(i) + "_" + object->getName(),
                                                            object->getGeometryType());
                if (P)
                    copy->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static)
                        ->writable(0.0f) = P->readable(P->time());
                output()->addObject(copy);
            }
        }
        return false;
    }
};

// A source that, before making its object as Source does, waits until
// `partners` meet nodes have started (or ten seconds have passed): meet nodes
// on independent branches can only all be running at once when the
// execution runs the branches side by side.
class MeetNode : public SourceNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    std::string nodeTypeName() const override { return "exec_meet"; }
    std::string niceName() const override { return "Meet"; }
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    bool pre() override
    {
        arrived.fetch_add(1);
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < partners && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SourceNode::pre();
    }

    static inline std::atomic<int> arrived{0};
    static inline int partners = 2;
};

inline std::shared_ptr<ZK::QuorTypeFactory> SourceNode::factory = ZK::QuorTypeFactory::create<SourceNode>();
inline std::shared_ptr<ZK::QuorTypeFactory> MeetNode::factory = ZK::QuorTypeFactory::create<MeetNode>();
inline std::shared_ptr<ZK::QuorTypeFactory> AddNode::factory = ZK::QuorTypeFactory::create<AddNode>();
inline std::shared_ptr<ZK::QuorTypeFactory> GatherNode::factory = ZK::QuorTypeFactory::create<GatherNode>();

inline void registerTestTypes()
{
    auto const registry = zkQuorTypeRegistry::global();
    registry->add(SourceNode::factory);
    registry->add(MeetNode::factory);
    registry->add(AddNode::factory);
    registry->add(GatherNode::factory);
}

// A graph built through its edit interface.
struct GraphBuilder
{
    GraphBuilder()
    {
        registerTestTypes();
        graph = std::make_shared<zkQuorGraph>();
    }

    ZK::ID node(std::string const& name, std::string const& type)
    {
        ZK::ID const id = graph->mutation().createNode(name, type, ZK::ID());
        graph->refresh();
        return id;
    }
    void connect(ZK::ID const& from, ZK::ID const& to, int input)
    {
        graph->mutation().connect(from, 0, to, input);
        graph->refresh();
    }
    template <typename T>
    void set(ZK::ID const& node, std::string const& name, T const& value)
    {
        graph->mutation().setParameter(node, name, value);
        graph->refresh();
    }
    void root(ZK::ID const& node)
    {
        graph->mutation().setRootNode(node);
        graph->refresh();
    }

    std::shared_ptr<zkQuorGraph> graph;
};

// The x of every point of an object of the block.
inline std::vector<float> xs(std::shared_ptr<zkQuorData> const& block, std::string const& name)
{
    std::vector<float> result;
    auto const object = block ? block->getObject(name) : nullptr;
    auto const P = object ? object->getAttributeAs<Imath::V3f>("P") : nullptr;
    if (P)
        for (auto const& p : P->readable(P->time()))
            result.push_back(p.x);
    return result;
}

inline std::shared_ptr<zkQuorData> run(std::shared_ptr<zkQuorGraph> const& graph,
                                       std::shared_ptr<zkQuorApplicationContext> context = nullptr,
                                       float time = 1.0f,
                                       std::shared_ptr<zkQuorGraphStatistics> statistics = nullptr,
                                       bool finish = true)
{
    if (!context)
        context = std::make_shared<zkQuorApplicationContext>();
    if (!statistics)
        statistics = std::make_shared<zkQuorGraphStatistics>();
    zkQuorGraphExecution execution(graph);
    return execution.execute(context, time, statistics, finish);
}

} // namespace ExecTest
