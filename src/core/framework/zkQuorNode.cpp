#include "framework/zkQuorNode.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "framework/zkQuorNodeGraph.h"
#include "framework/zkQuorNodeInfo.h"
#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorNodeDeclaration.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "geometry/zkAttributeValues.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

char const* const s_commonLocalVariables[] = {"elementCount", nullptr};
char const* const s_evaluationModeOptions[] = {"Always", "Display", "Render", nullptr};

} // namespace

// ---------------------------------------------------------------------------
// Construction, identity and graph

zkQuorNode::zkQuorNode() : m_dataBlocks(std::make_unique<DataBlocks>()) {}

zkQuorNode::~zkQuorNode()
{
    clearDataBlocks();
}

void zkQuorNode::setName(std::string const& name)
{
    if (name.empty() || name == m_name)
        return;
    std::string renamed = name;
    for (char& c : renamed)
        if (c == ' ')
            c = '_';
    m_name = renamed;
}

std::shared_ptr<zkQuorGraph> zkQuorNode::graph() const
{
    auto const owner = m_graph.lock();
    return owner ? owner->asGraph() : nullptr;
}

void zkQuorNode::setGraph(std::shared_ptr<ZK::QuorNodeGraph> const& graph)
{
    m_graph = graph;
    m_errorFlag.store(false, std::memory_order_release);
    clearTabs();
    setTab("Parameters");
    initialize();
    int minInputs = 0;
    int maxInputs = 0;
    bool newStream = false;
    requires(minInputs, maxInputs, newStream);
    setTab("Common");
    createCommonParameters(newStream);
}

void zkQuorNode::createCommonParameters(bool newStream)
{
    m_groupParameter = createParameterString("group", std::string(), "Group");
    m_seedOverrideParameter = createParameterBoolean("seedOverride", false, "Seed Override");
    m_seedOverrideValueParameter = createParameterInt("seedOverrideValue", ZK::seedDefaultFor(m_id), "Seed Override Value");
    m_seedOverrideValueParameter->drawnDefault = true;
    // Nodes come in runs of one kind (a graph's refresh or copy makes them
    // all at once): each thread writes the text of a default colour once per
    // run rather than once per node.
    thread_local Imath::V3f writtenColor(-1.0f);
    thread_local std::string colorText;
    Imath::V3f const color = getDefaultNodeColor();
    if (color != writtenColor || colorText.empty())
    {
        colorText = ZK::QuorValueSerializer<Imath::V3f>::map(color);
        writtenColor = color;
    }
    m_nodeColorParameter = createParameterColor("node_color", colorText, "Custom Node Color");
    m_ignoreParameter = createParameterBoolean("ignore", false, "Ignore");
    m_evaluationModeParameter = createParameterInt("evaluation_mode", 0, "Evaluation");

    m_nodeColorParameter->hidden = true;
    m_ignoreParameter->hidden = true;
    m_evaluationModeParameter->setEnumOptions(s_evaluationModeOptions);
    m_evaluationModeParameter->hidden = !evaluationControl() || newStream;
}

std::vector<std::shared_ptr<zkQuorParameter>> zkQuorNode::uniqueParameters() const
{
    std::vector<std::shared_ptr<zkQuorParameter>> parameters;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < numParameters(); ++i)
    {
        std::string const name = getParameterName(i);
        if (!seen.insert(name).second)
            continue;
        if (auto parameter = getParameterPtr(name))
            parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// ---------------------------------------------------------------------------
// Virtual defaults

bool zkQuorNode::skipParameterCheck(ZK::GeometryType) const
{
    return false;
}

void zkQuorNode::requires(int& minInputs, int& maxInputs, bool& newStream) const
{
    minInputs = 0;
    maxInputs = 0;
    newStream = false;
}

std::string zkQuorNode::inputName(int index) const
{
    return index == 0 ? "Input" : std::string();
}

std::size_t zkQuorNode::elementCount(std::shared_ptr<ZK::GeoObject> const& object) const
{
    if (!object)
        return 0;
    switch (object->getGeometryType())
    {
    case ZK::GeometryType::Fibres: return ZK::valueCount<int>(*object, ZK::GeoObject::kNumVertices);
    case ZK::GeometryType::Mesh:
    case ZK::GeometryType::Particles:
    case ZK::GeometryType::Feather: return ZK::valueCount<Imath::V3f>(*object, ZK::GeoObject::kPositions);
    default: return 0;
    }
}

std::shared_ptr<zkQuorData> zkQuorNode::getUpstreamInput() const
{
    return m_upstreamInputName.empty() ? input(0u) : input(m_upstreamInputName);
}

std::shared_ptr<zkQuorData> zkQuorNode::getStrandSystemInput() const
{
    if (!m_strandSystemInputName.empty())
    {
        auto const named = input(m_strandSystemInputName);
        if (named && named->strandSystem)
            return named;
    }
    for (unsigned int index : {1u, 0u})
    {
        auto const block = input(index);
        if (block && block->strandSystem)
            return block;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Inputs and output

void zkQuorNode::createInput(int index, std::string const& name, std::string const& label, bool flag)
{
    zkQuorNodeInputInfo info{index, name, label, flag};
    for (auto& existing : m_inputInfos)
    {
        if (existing.name == name)
        {
            existing = info;
            return;
        }
    }
    m_inputInfos.push_back(info);
}

zkQuorNodeInputInfo const* zkQuorNode::getInputInfo(int index) const
{
    for (auto const& info : m_inputInfos)
        if (info.index == index)
            return &info;
    return nullptr;
}

zkQuorNodeInputInfo const* zkQuorNode::getInputInfo(std::string const& name) const
{
    for (auto const& info : m_inputInfos)
        if (info.name == name)
            return &info;
    return nullptr;
}

std::shared_ptr<zkQuorData> zkQuorNode::input(unsigned int index) const
{
    return index < m_inputs.size() ? m_inputs[index] : nullptr;
}

std::shared_ptr<zkQuorData> zkQuorNode::input(std::string const& name) const
{
    zkQuorNodeInputInfo const* info = getInputInfo(name);
    if (!info || info->index < 0)
        return nullptr;
    return input(static_cast<unsigned int>(info->index));
}

ZK::ID zkQuorNode::inputDependency(int index) const
{
    auto const it = m_inputDependencies.find(index);
    return it == m_inputDependencies.end() ? ZK::ID() : it->second;
}

void zkQuorNode::setInputDependency(int index, ZK::ID const& id)
{
    m_inputDependencies[index] = id;
}

void zkQuorNode::setOutput(std::shared_ptr<zkQuorData> const& output)
{
    if (output)
        m_output = output;
}

// ---------------------------------------------------------------------------
// Parameters and state

bool zkQuorNode::ignore() const
{
    return m_ignoreParameter && m_ignoreParameter->asBoolean();
}

void zkQuorNode::setIgnore(bool ignore)
{
    if (m_ignoreParameter)
        m_ignoreParameter->setBoolean(ignore);
}

Imath::V3f zkQuorNode::color() const
{
    return m_nodeColorParameter ? m_nodeColorParameter->asColor() : getDefaultNodeColor();
}

void zkQuorNode::setColor(Imath::V3f const& color)
{
    if (m_nodeColorParameter)
        m_nodeColorParameter->setColor(color);
}

Imath::V3f zkQuorNode::getDefaultNodeColor() const
{
    switch (graphNodeType())
    {
    case ZK::TypeInfo::kSourceNode: return Imath::V3f(62.0f, 95.0f, 132.0f);
    case ZK::TypeInfo::kGeneratorNode: return Imath::V3f(85.0f, 128.0f, 85.0f);
    case ZK::TypeInfo::kNode: return Imath::V3f(62.0f, 132.0f, 132.0f);
    default: return Imath::V3f(80.0f, 80.0f, 80.0f);
    }
}

int zkQuorNode::seed() const
{
    if (m_seedOverrideParameter && m_seedOverrideParameter->asBoolean() && m_seedOverrideValueParameter)
        return m_seedOverrideValueParameter->asInt();
    auto const owner = m_graph.lock();
    return owner ? owner->getGlobalInt("seed", 0) : 0;
}

bool zkQuorNode::inGroup(int id) const
{
    return !m_currentGroup || m_groupElementIds.count(id) != 0;
}

bool zkQuorNode::matchwild(char const* pattern, char const* text)
{
    if (!pattern || !text)
        return false;
    char const* star = nullptr;   // pattern position after the latest "*"
    char const* resume = nullptr; // text position that "*" is taken to end at
    while (*text)
    {
        if (*pattern == '*')
        {
            star = ++pattern;
            resume = text;
        }
        else if (*pattern == '?' || *pattern == *text)
        {
            ++pattern;
            ++text;
        }
        else if (star)
        {
            pattern = star;
            text = ++resume;
        }
        else
        {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

namespace
{

// "( name in owner ) " for the node's log lines: the owner is the graph's
// "graph_owner" global, "None" when the graph has none, and empty without a
// graph.
std::string logPrefix(std::string const& name, ZK::QuorNodeGraph const* graph)
{
    std::string const owner = graph ? graph->getGlobalString("graph_owner", "None") : std::string();
    return "( " + name + " in " + owner + " ) ";
}

} // namespace

void zkQuorNode::error(std::string const& text)
{
    if (auto const owner = m_graph.lock())
        owner->addError(logPrefix(m_name, owner.get()) + text);
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_errorFlag.store(true, std::memory_order_release);
    m_errorText += text + "\n";
}

void zkQuorNode::message(std::string const& text) const
{
    ZK_LOG_MESSAGE(logPrefix(m_name, m_graph.lock().get()) + text);
}

bool zkQuorNode::engineWrittenWhole() const
{
    // The phases after the engine run on the node's task, in the context the
    // engine's loop was bound to.
    return !isError() && !tbb::is_current_task_group_canceling();
}

std::string zkQuorNode::errorText() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_errorText;
}

void zkQuorNode::reset()
{
    m_inputs.clear();
    m_output.reset();
    m_strandSystem.reset();
    m_errorFlag.store(false, std::memory_order_release);
}

char const* const* zkQuorNode::commonLocalVariables()
{
    return s_commonLocalVariables;
}

void zkQuorNode::hash(ZK::MurmurHash& hash) const
{
    hashParameters(hash);
}

// ---------------------------------------------------------------------------
// Per-thread data blocks

zkQuorNode::DataBlock* zkQuorNode::getDataBlock()
{
    if (!m_dataBlocks)
        throw std::bad_alloc();   // not made again after running out of memory
    DataBlock* block = nullptr;
    try
    {
        block = &m_dataBlocks->local();
    }
    catch (...)
    {
        m_dataBlocksDamaged = true;
        throw;
    }
    if (!block->m_listed)
    {
        block->m_listed = true;
        block->m_nextUsed = m_usedBlocks.load();
        while (!m_usedBlocks.compare_exchange_weak(block->m_nextUsed, block))
        {
        }
    }
    if (!block->initialized())
        block->initializeDataBlock(weak_from_this().lock(), m_currentObject, m_currentObjectIndex);
    return block;
}

void zkQuorNode::clearDataBlocks()
{
    if (!m_dataBlocks)
        return;
    if (m_dataBlocksDamaged)
    {
        // Memory ran out while a thread's block was made: the blocks are
        // emptied through the node's own list, and the storage itself, which
        // cannot be walked or destroyed, is let go of as it is (a few
        // hundred bytes a thread). A fresh one serves later evaluations.
        for (DataBlock* block = m_usedBlocks.load(); block; block = block->m_nextUsed)
            block->release();
        static_cast<void>(m_dataBlocks.release());
        m_usedBlocks = nullptr;
        m_dataBlocksDamaged = false;
        try
        {
            m_dataBlocks = std::make_unique<DataBlocks>();
        }
        catch (...)
        {
        }
        return;
    }
    // Every engine thread's block holds its own variables and parameter
    // queries, made on that thread: a node run on 32 threads lets go of
    // thousands of them, a millisecond or more on one thread. The blocks
    // are emptied side by side.
    // It also runs while an evaluation that ran out of memory unwinds: when
    // the side-by-side release cannot get under way, the blocks are emptied
    // here, one after the other, which needs no memory.
    try
    {
        if (m_dataBlocks->size() > 1)
            tbb::parallel_for(m_dataBlocks->range(1), [](DataBlocks::range_type const& blocks) {
                for (DataBlock& block : blocks)
                    block.release();
            });
    }
    catch (...)
    {
    }
    for (DataBlock& block : *m_dataBlocks)
        block.release();
    m_dataBlocks->clear();
    m_usedBlocks = nullptr;
}

zkQuorNode::DataBlock::DataBlock() = default;
zkQuorNode::DataBlock::~DataBlock() = default;

void zkQuorNode::DataBlock::release()
{
    // The queries and the sampler context read the variables: they go first.
    m_samplerContext.reset();
    m_parameters.clear();
    m_localVariables.clear();
    m_vertexVariables.clear();
    m_uniformVariables.clear();
    m_variables.clear();
    m_object.reset();
    m_node.reset();
    m_uniformCount = m_uniformIndex = m_vertexCount = m_vertexIndex = 0;
    m_objectIndex = 0;
    m_initialized = false;
}

void zkQuorNode::DataBlock::initializeDataBlock(std::shared_ptr<zkQuorNode> const& node,
                                                std::shared_ptr<ZK::GeoObject> const& object, int objectIndex)
{
    if (m_initialized)
        return;
    m_node = node;
    m_object = object;
    m_objectIndex = objectIndex;
    m_samplerContext = std::make_shared<DataBlockSamplerContext>(this);

    m_uniformCount = 1;
    m_vertexCount = 1;
    m_uniformIndex = 0;
    m_vertexIndex = 0;
    if (object)
    {
        ZK::GeometryType const type = object->getGeometryType();
        auto const positions = object->getAttributeAs<Imath::V3f>(ZK::GeoObject::kPositions);
        int const pointCount = positions ? static_cast<int>(positions->readable(positions->time()).size()) : 1;
        if (type == ZK::GeometryType::Mesh || type == ZK::GeometryType::Particles || type == ZK::GeometryType::Feather)
        {
            m_uniformCount = m_vertexCount = pointCount;
        }
        else
        {
            m_vertexCount = pointCount;
            if (auto const numVertices = object->getAttributeAs<int>(ZK::GeoObject::kNumVertices))
                m_uniformCount = static_cast<int>(numVertices->readable(numVertices->time()).size());
        }
        zkQuorParameter::getParameterVariablesFromObj(object, m_variables);
    }
    // Looked up, never made: blocks are made on many threads at once.
    std::shared_ptr<ZK::QuorNodeGraph const> const graph = node ? node->m_graph.lock() : nullptr;
    if (graph)
        zkQuorParameter::getParameterVariablesFromObj(graph->getVariablesObject(), m_variables);

    // Indexed variables follow this block's index cells, so positioning the
    // block on an element costs one store, whatever the number of variables.
    for (auto const& entry : m_variables)
    {
        int const size = entry.second->size();
        if (size == m_uniformCount)
        {
            m_uniformVariables.insert(entry);
            entry.second->followIndex(&m_uniformIndex);
        }
        else if (size == m_vertexCount)
        {
            m_vertexVariables.insert(entry);
            entry.second->followIndex(&m_vertexIndex);
        }
    }

    if (node)
    {
        std::shared_ptr<ZK::QuorSamplerContext> const context = m_samplerContext;
        for (auto const& parameter : node->uniqueParameters())
        {
            if (object && !parameter->appliesTo(object->getGeometryType()))
                continue;
            m_parameters[parameter->name()] = std::make_shared<zkQuorParameterQuery>(parameter.get(), context);
        }
    }
    m_initialized = true;
}

zkQuorParameterQuery* zkQuorNode::DataBlock::getParameter(std::string const& name) const
{
    auto const it = m_parameters.find(name);
    return it == m_parameters.end() ? nullptr : it->second.get();
}

std::shared_ptr<zkQuorLocalVar> zkQuorNode::DataBlock::createLocalVariable(std::string const& name)
{
    std::shared_ptr<zkQuorLocalVar>& variable = m_localVariables[name];
    if (!variable)
        variable = std::make_shared<zkQuorLocalVar>();
    return variable;
}

std::shared_ptr<zkQuorParameterContext> zkQuorNode::DataBlock::parameterContext()
{
    return std::make_shared<zkQuorParameterContext>(&m_variables, &m_localVariables);
}

std::shared_ptr<zkQuorParameterContext> zkQuorNode::DataBlockSamplerContext::parameterContext()
{
    return m_block->parameterContext();
}

std::shared_ptr<ZK::QuorNodeGraph> zkQuorNode::DataBlockSamplerContext::graph()
{
    auto const node = m_block->node();
    return node ? node->m_graph.lock() : nullptr;
}

std::shared_ptr<ZK::GeoObject> zkQuorNode::DataBlockSamplerContext::object()
{
    return m_block->object();
}

void zkQuorNode::DataBlockSamplerContext::error(std::string const& text)
{
    ZK_LOG_ERROR(text);
}

void zkQuorNode::DataBlockSamplerContext::refuse(std::string const& text)
{
    // The first refusal fails the node; the threads that meet a bad value
    // after it add nothing new.
    auto const node = m_block->node();
    if (!node)
        ZK_LOG_ERROR(text);
    else if (!node->isError())
        node->error(text);
}

ValidateSamplerContext::ValidateSamplerContext(std::shared_ptr<zkQuorParameterContext> parameterContext,
                                               std::shared_ptr<ZK::QuorNodeGraph> graph,
                                               std::shared_ptr<ZK::GeoObject> object)
    : m_parameterContext(std::move(parameterContext)), m_graph(std::move(graph)), m_object(std::move(object))
{
}

ValidateSamplerContext::~ValidateSamplerContext() = default;

// ---------------------------------------------------------------------------
// Evaluation

std::shared_ptr<zkQuorData> zkQuorNode::newDataStream() const
{
    auto block = std::make_shared<zkQuorData>();
    if (auto const owner = m_graph.lock())
        block->setSampleTime(owner->getSampleTime());
    return block;
}

std::shared_ptr<zkQuorData> zkQuorNode::newDataStream(std::shared_ptr<zkQuorData> const& source) const
{
    auto block = newDataStream();
    copyDataInfo(source, block);
    return block;
}

void zkQuorNode::traceCall(std::string const& phase, zkQuorExecutionTraceArgs const& args,
                           std::function<void()> const& body)
{
    if (!m_trace)
    {
        body();
        return;
    }
    zkQuorExecutionTraceArgs withObject = args;
    if (m_currentObject)
        withObject.emplace_back("objName", m_currentObject->getName());
    zkQuorTraceDuration(m_trace, zkQuorExecutionTrace::Key(m_name + "." + phase, "zkQuorNode"), withObject, body);
}

void zkQuorNode::traceCall(std::string const& phase, std::function<void()> const& body)
{
    traceCall(phase, zkQuorExecutionTraceArgs(), body);
}

void zkQuorNode::beginEvaluation(std::shared_ptr<zkQuorExecutionTrace> const& trace,
                                 std::vector<std::shared_ptr<zkQuorData>> inputs)
{
    m_trace = trace;
    m_inputs = std::move(inputs);
    m_output.reset();
    m_nodeInfo = std::make_shared<zkQuorNodeInfo>();
    m_nodeInfo->name = m_name;
    m_nodeInfo->type = nodeTypeName();
}

void zkQuorNode::setCurrentObject(std::shared_ptr<ZK::GeoObject> const& object, int index)
{
    m_currentObject = object;
    m_currentObjectIndex = index;
}

int zkQuorNode::evaluationMode() const
{
    return m_evaluationModeParameter ? m_evaluationModeParameter->asInt() : 0;
}

void zkQuorNode::clearGroup()
{
    m_currentGroup.reset();
    m_groupElementIds.clear();
}

void zkQuorNode::selectGroup(std::shared_ptr<ZK::GeoObject> const& object)
{
    clearGroup();
    auto const source = input(0u);
    if (!source || !m_groupParameter)
        return;
    m_currentGroup = source->getGroup(m_groupParameter->asString());
    if (!m_currentGroup)
        return;
    if (m_currentGroup->inGroup(object->getName()))
        m_currentGroup->getObjectsSet(object->getName(), m_groupElementIds);
    else
        m_currentGroup.reset();
}

// ---------------------------------------------------------------------------
// Description, hashing and data helpers

// Each upstream node is hashed once per call into a hash of its own, whose
// digest is fed wherever the node is reached; shared upstream branches so
// cost linear, not exponential, time. A node met again while its own inputs
// are being hashed (a cycle) contributes only its ID. The nodes whose inputs
// are being hashed are kept on a stack of our own, not the call stack, so a
// chain of any length is hashed; every hash is fed in the same order as by a
// depth-first walk: a node's input IDs and upstream digests input by input,
// then its own parameters.
void zkQuorNode::_hash(ZK::MurmurHash& hash) const
{
    // Per upstream node: its hash and whether it is complete. Entries stay in
    // place as others are added, so each node's hash is built in its entry.
    std::unordered_map<zkQuorNode const*, std::pair<bool, ZK::MurmurHash>> memo;
    struct Frame
    {
        zkQuorNode const* node;
        ZK::MurmurHash* hash;
        int maxInputs;
        bool newStream;
        int next; // the next input to feed
    };
    std::vector<Frame> stack;
    auto const enter = [&stack](zkQuorNode const& node, ZK::MurmurHash& target) {
        int minInputs = 0;
        int maxInputs = 0;
        bool newStream = false;
        node.requires(minInputs, maxInputs, newStream);
        stack.push_back(Frame{&node, &target, maxInputs, newStream, 0});
    };

    enter(*this, hash);
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next < frame.maxInputs)
        {
            ZK::ID const dependency = frame.node->inputDependency(frame.next++);
            frame.hash->append(dependency.bytes().data(), dependency.bytes().size(), 1);
            auto const owner = frame.node->m_graph.lock();
            std::shared_ptr<zkQuorNode> const upstream = owner ? owner->getNode(dependency) : nullptr;
            if (!upstream)
                continue;
            auto const found = memo.try_emplace(upstream.get(), false, ZK::MurmurHash());
            if (found.second)
                enter(*upstream, found.first->second.second);
            else if (found.first->second.first)
                frame.hash->appendDigest(found.first->second.second);
            continue;
        }
        if (!frame.node->ignore() || frame.newStream)
            frame.node->hash(*frame.hash);
        zkQuorNode const* const finished = frame.node;
        stack.pop_back();
        if (stack.empty())
            break;
        auto& entry = memo.find(finished)->second;
        entry.first = true;
        stack.back().hash->appendDigest(entry.second);
    }
}

void zkQuorNode::_getDrawables(std::shared_ptr<zkQuorData> const& data, std::vector<Imath::V3f>& points)
{
    int minInputs = 0;
    int maxInputs = 0;
    bool newStream = false;
    requires(minInputs, maxInputs, newStream);
    auto const owner = m_graph.lock();
    int connected = 0;
    for (int i = 0; i < maxInputs; ++i)
        if (owner && owner->getNode(inputDependency(i)))
            ++connected;
    if (ignore() || connected < minInputs || !data)
        return;
    getDrawables(data, points);
}

void zkQuorNode::copyDataInfo(std::shared_ptr<zkQuorData> const& source, std::shared_ptr<zkQuorData> const& target)
{
    if (!source || !target)
        return;
    for (std::string const& name : source->instanceReferences)
    {
        auto const object = source->getObject(name);
        if (!object || target->instanceReferences.count(object->getName()))
            continue;
        zkQuorData::markInstanceObjectReference(*object);
        target->addObject(object);
        target->instanceReferences.insert(object->getName());
    }
    if (source->strandSystem)
        target->strandSystem = zkQuorData::copyStrandSystem(source->strandSystem);
    target->appendMeshFunctionSets(*source);
    target->setSampleTime(source->getSampleTime());
}

namespace ZK
{

TypeInfo getTypeInfoFromNode(std::shared_ptr<zkQuorNode> const& node)
{
    TypeInfo info;
    if (!node)
        return info;
    info.typeName = node->nodeTypeName();
    info.niceName = node->niceName();
    info.kind = node->graphNodeType();
    info.color = node->getDefaultNodeColor();
    info.hidden = node->isHidden();
    info.mutationCallbacks = node->mutationCallbacks();
    node->requires(info.minInputs, info.maxInputs, info.newDataStream);
    describeParameters(*node, info);
    return info;
}

} // namespace ZK
