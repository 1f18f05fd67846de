#pragma once

#include <atomic>
#include <functional>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Imath/ImathVec.h>
#include <tbb/blocked_range.h>
#include <tbb/cache_aligned_allocator.h>
#include <tbb/enumerable_thread_specific.h>

#include "foundation/zkID.h"
#include "foundation/zkQuorExecutionTrace.h"
#include "framework/zkQuorParameterContainer.h"
#include "framework/zkQuorSamplerContext.h"
#include "framework/zkQuorVariables.h"
#include "framework/zkTypeInfo.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

class zkQuorApplicationContext;
class zkQuorGraph;
class zkQuorParameter;
class zkQuorParameterQuery;
class zkQuorStrandSystem;
struct zkQuorNodeInfo;

namespace ZK
{
class MurmurHash;
class MutationCallbacks;
class QuorNodeGraph;
class QuorTypeFactory;
} // namespace ZK

// One named input of a node type.
struct zkQuorNodeInputInfo
{
    int index = 0;
    std::string name;
    std::string label;
    bool flag = false;
};

// Base of every graph node: a parameter container with the node's identity,
// its inputs and output, the common parameters, an error flag, and the
// virtual phases the evaluation sequence drives:
//
//   flow  inputs, output, "ignore" and "evaluation_mode", statistics
//   run   prepare, pre, then per object of the upstream input: parameter
//         validation, preObject, engine in parallel (engineGrain elements a
//         task) over elementCount elements, postObject; post
//
// Both are carried out by zkQuorNodeEvaluation (execution/), the layer above.
//
// A concrete node declares its parameters in initialize and its inputs in
// requires, builds per-object tables in pre and preObject, and keeps engine
// read-only on them; engine reads parameters per element through the calling
// thread's data block. Nodes are made by their factories and always live in
// shared pointers.
class zkQuorNode : public std::enable_shared_from_this<zkQuorNode>, public ZK::QuorParameterContainer
{
public:
    class DataBlock;
    class DataBlockSamplerContext;
    using Range = tbb::blocked_range<unsigned long>;

    // What nodes read of their graph, taken once per evaluation by the
    // evaluation driver and handed to the node: a node reads it here
    // instead of asking its graph. Without a graph each keeps its default.
    struct EvaluationContext
    {
        float length = 1.0f;            // "length": the scale of grown fibres
        float width = 1.0f;             // "width": the scale of fibre widths
        float density = 1.0f;           // "density": the scale of scattered and converted counts
        bool supportsInstances = false; // "supportsInstances": the renderer takes instances
        // The time the graph is evaluated at; none without a graph.
        std::optional<float> sampleTime;
        // The application settings the graph is evaluated with; may be null.
        std::shared_ptr<zkQuorApplicationContext> application;

        // The graph's sample time, or fallback without a graph.
        float sampleTimeOr(float fallback) const { return sampleTime ? *sampleTime : fallback; }
    };

    // Elements per engine task when the node does not declare its own.
    static constexpr std::size_t kDefaultEngineGrain = 2048;

    zkQuorNode();
    virtual ~zkQuorNode();

    // --- The node's virtual interface, with the base behaviour.
    virtual bool skipParameterCheck(ZK::GeometryType type) const;
    virtual std::string nodeTypeName() const = 0;
    virtual std::string niceName() const = 0;
    // 1 source, 2 generator, 3 modifier.
    virtual int graphNodeType() const { return ZK::TypeInfo::kNode; }
    virtual bool isHidden() const { return false; }
    // False ends the evaluation after pre.
    virtual bool pre() { return true; }
    virtual void post() {}
    // False skips the engine for the current object.
    virtual bool preObject() { return true; }
    virtual void postObject() {}
    // Runs on many threads at once over parts of [0, elementCount).
    virtual void engine(Range const& range) {}
    virtual std::size_t elementCount(std::shared_ptr<ZK::GeoObject> const& object) const;
    // Elements per engine task, from the node's work per element. Results
    // never depend on it.
    virtual std::size_t engineGrain() const { return kDefaultEngineGrain; }
    virtual void getDrawables(std::shared_ptr<zkQuorData> const& data, std::vector<Imath::V3f>& points) {}
    virtual std::shared_ptr<ZK::QuorTypeFactory> getFactory() const = 0;
    virtual ZK::MutationCallbacks const* mutationCallbacks() const { return nullptr; }
    // Concrete nodes create their parameters here.
    virtual void initialize() {}
    // Minimum and maximum input counts, and whether the output is a new data
    // block instead of input 0 changed in place.
    virtual void requires(int& minInputs, int& maxInputs, bool& newStream) const;
    virtual std::string inputName(int index) const;
    virtual bool accepts(ZK::GeometryType type) const { return true; }
    // False hides "evaluation_mode".
    virtual bool evaluationControl() const { return true; }
    // The node type's own expression variables: a null-terminated list, or null.
    virtual char const* const* getLocalVariables() const { return nullptr; }
    virtual std::shared_ptr<zkQuorData> getUpstreamInput() const;
    virtual std::shared_ptr<zkQuorData> getStrandSystemInput() const;

    // --- Identity and graph.
    ZK::ID const& id() const { return m_id; }
    void setId(ZK::ID const& id) { m_id = id; }
    std::string const& name() const { return m_name; }
    // Ignores an empty or unchanged name; blanks become "_".
    void setName(std::string const& name);
    std::shared_ptr<zkQuorGraph> graph() const;
    // Attaches the node to a graph (which may be empty) and rebuilds every parameter.
    void setGraph(std::shared_ptr<ZK::QuorNodeGraph> const& graph);
    std::shared_ptr<zkQuorExecutionTrace> const& trace() const { return m_trace; }

    // --- Inputs and output.
    void createInput(int index, std::string const& name, std::string const& label, bool flag);
    zkQuorNodeInputInfo const* getInputInfo(int index) const;
    zkQuorNodeInputInfo const* getInputInfo(std::string const& name) const;
    std::shared_ptr<zkQuorData> input(unsigned int index) const;
    std::shared_ptr<zkQuorData> input(std::string const& name) const;
    std::size_t numInputs() const { return m_inputs.size(); }
    ZK::ID inputDependency(int index) const;
    void setInputDependency(int index, ZK::ID const& id);
    std::shared_ptr<zkQuorData> const& output() const { return m_output; }
    // An empty pointer is ignored.
    void setOutput(std::shared_ptr<zkQuorData> const& output);
    void setUpstreamInputName(std::string const& name) { m_upstreamInputName = name; }
    void setStrandSystemInputName(std::string const& name) { m_strandSystemInputName = name; }

    // --- Parameters and state.
    bool ignore() const;
    void setIgnore(bool ignore);
    Imath::V3f color() const;
    void setColor(Imath::V3f const& color);
    Imath::V3f getDefaultNodeColor() const;
    // "seedOverrideValue" when "seedOverride" is on, else the graph global "seed".
    int seed() const;
    // True without a group filter, else whether the current object's group lists id.
    bool inGroup(int id) const;
    static bool matchwild(char const* pattern, char const* text);
    // Flags the node and adds the text to the graph's error list. Safe to call
    // from many threads at once.
    void error(std::string const& text);
    void message(std::string const& text) const;
    bool isError() const { return m_errorFlag.load(std::memory_order_acquire); }
    // Whether the engine's last run wrote every element: false once the node
    // has failed, or once the evaluation it runs in was cancelled by a node
    // failing elsewhere, which skips the engine's ranges not yet begun. A
    // postObject that reads what the engine wrote per element (slots, lengths
    // left unfilled for it) asks this first.
    bool engineWrittenWhole() const;
    std::string errorText() const;
    // Empties the inputs, drops output and strand system, clears the error flag.
    void reset();
    static char const* const* commonLocalVariables();
    // The node's own parameters.
    void hash(ZK::MurmurHash& hash) const;
    std::shared_ptr<zkQuorNodeInfo> const& nodeInfo() const { return m_nodeInfo; }
    std::shared_ptr<zkQuorStrandSystem> const& strandSystem() const { return m_strandSystem; }

    // --- Per-thread data blocks.
    // The calling thread's block, bound to the current object; valid until clearDataBlocks.
    DataBlock* getDataBlock();
    void clearDataBlocks();
    std::shared_ptr<ZK::GeoObject> const& currentObject() const { return m_currentObject; }
    int objectIndex() const { return m_currentObjectIndex; }

    // --- Evaluation (zkQuorNodeEvaluation evaluates the node).
    // Runs body inside the duration event "<node name>.<phase>".
    void traceCall(std::string const& phase, zkQuorExecutionTraceArgs const& args, std::function<void()> const& body);
    void traceCall(std::string const& phase, std::function<void()> const& body);
    // A new empty block at the graph's sample time; the second form also takes
    // the source's instance references, strand system, function sets and time.
    std::shared_ptr<zkQuorData> newDataStream() const;
    std::shared_ptr<zkQuorData> newDataStream(std::shared_ptr<zkQuorData> const& source) const;

    // --- What the evaluation driver (zkQuorNodeEvaluation) sets and clears.
    // Starts an evaluation: the trace (may be empty), the inputs as
    // delivered, no output, and a new record named after the node.
    void beginEvaluation(std::shared_ptr<zkQuorExecutionTrace> const& trace,
                         std::vector<std::shared_ptr<zkQuorData>> inputs);
    // Drops the output the evaluation built (the driver hands it on).
    void releaseOutput() { m_output.reset(); }
    void setStrandSystem(std::shared_ptr<zkQuorStrandSystem> const& system) { m_strandSystem = system; }
    EvaluationContext const& evaluationContext() const { return m_evaluationContext; }
    void setEvaluationContext(EvaluationContext const& context) { m_evaluationContext = context; }
    // The object the phases run over and its place among the objects run;
    // an empty object between objects.
    void setCurrentObject(std::shared_ptr<ZK::GeoObject> const& object, int index);
    // The group filter over the object (the "group" parameter's group of
    // input 0), and lifting it.
    void selectGroup(std::shared_ptr<ZK::GeoObject> const& object);
    void clearGroup();
    // "evaluation_mode"; 0 before the common parameters exist.
    int evaluationMode() const;
    // The node's parameters in creation order, each name once.
    std::vector<std::shared_ptr<zkQuorParameter>> uniqueParameters() const;

    // --- Description, hashing and data helpers.
    // This node and everything upstream of it, inputs first.
    void _hash(ZK::MurmurHash& hash) const;
    void _getDrawables(std::shared_ptr<zkQuorData> const& data, std::vector<Imath::V3f>& points);
    static void copyDataInfo(std::shared_ptr<zkQuorData> const& source, std::shared_ptr<zkQuorData> const& target);

private:
    void createCommonParameters(bool newStream);

    // Without a thread key per instance: the system has about a thousand
    // such keys in all, and a graph can hold tens of thousands of nodes.
    using DataBlocks = tbb::enumerable_thread_specific<DataBlock, tbb::cache_aligned_allocator<DataBlock>,
                                                       tbb::ets_no_key>;

    std::shared_ptr<zkQuorParameter> m_groupParameter;
    std::shared_ptr<zkQuorParameter> m_seedOverrideParameter;
    std::shared_ptr<zkQuorParameter> m_seedOverrideValueParameter;
    ZK::ID m_id;
    std::string m_name;
    std::weak_ptr<ZK::QuorNodeGraph> m_graph;
    std::atomic<bool> m_errorFlag{false};
    std::string m_errorText;
    std::map<int, ZK::ID> m_inputDependencies;
    std::vector<std::shared_ptr<zkQuorData>> m_inputs;
    std::vector<zkQuorNodeInputInfo> m_inputInfos;   // in declaration order
    std::shared_ptr<zkQuorData> m_output;
    std::shared_ptr<zkQuorParameter> m_ignoreParameter;
    std::shared_ptr<zkQuorParameter> m_evaluationModeParameter;
    std::shared_ptr<zkQuorParameter> m_nodeColorParameter;
    std::shared_ptr<zkQuorNodeInfo> m_nodeInfo;
    std::shared_ptr<zkQuorData::Group> m_currentGroup;
    std::set<int> m_groupElementIds;
    std::string m_upstreamInputName;
    std::string m_strandSystemInputName;
    std::unique_ptr<DataBlocks> m_dataBlocks;
    // Every block a thread has used, linked through the blocks themselves
    // (no memory is needed to list one), and whether making a thread's block
    // ever failed: the storage may then hold a part it could not allocate,
    // which neither walking nor destroying it survives.
    std::atomic<DataBlock*> m_usedBlocks{nullptr};
    std::atomic<bool> m_dataBlocksDamaged{false};
    std::shared_ptr<ZK::GeoObject> m_currentObject;
    int m_currentObjectIndex = 0;
    std::shared_ptr<zkQuorStrandSystem> m_strandSystem;
    std::shared_ptr<zkQuorExecutionTrace> m_trace;
    EvaluationContext m_evaluationContext;
    mutable std::mutex m_errorLock;
};

// A node's evaluation state on one thread: the current object's attributes
// and the graph variables bound as expression variables, the node's local
// variables, and one parameter query per parameter that applies to the
// object, all bound to a sampler context that answers from this block.
class zkQuorNode::DataBlock
{
public:
    DataBlock();
    ~DataBlock();
    DataBlock(DataBlock const&) = delete;
    DataBlock& operator=(DataBlock const&) = delete;

    // Binds the block to node and object; nothing when already initialised.
    void initializeDataBlock(std::shared_ptr<zkQuorNode> const& node, std::shared_ptr<ZK::GeoObject> const& object,
                             int objectIndex);

    bool initialized() const { return m_initialized; }
    // Lets go of everything the block holds, leaving it as a new block.
    void release();
    std::shared_ptr<zkQuorNode> node() const { return m_node.lock(); }
    std::shared_ptr<ZK::GeoObject> const& object() const { return m_object; }
    int objectIndex() const { return m_objectIndex; }
    int uniformCount() const { return m_uniformCount; }
    int uniformIndex() const { return m_uniformIndex; }
    int vertexCount() const { return m_vertexCount; }
    int vertexIndex() const { return m_vertexIndex; }

    // Positions the per-strand (per-point for meshes, particles and feathers)
    // variables, or the per-vertex variables, on element i.
    void updateParametersUniformIndex(int i) { m_uniformIndex = i; }
    void updateParametersVertexIndex(int i) { m_vertexIndex = i; }
    // The cells the per-strand and per-vertex variables follow, for reading
    // a parameter over a range of elements (zkQuorParameterQuery::vectorRange).
    int const* uniformIndexCell() const { return &m_uniformIndex; }
    int const* vertexIndexCell() const { return &m_vertexIndex; }
    // The same cells to position the block through, element after element.
    int* uniformIndexCell() { return &m_uniformIndex; }
    int* vertexIndexCell() { return &m_vertexIndex; }

    // The query of that parameter; null when the parameter does not exist or
    // does not apply to the object's type.
    zkQuorParameterQuery* getParameter(std::string const& name) const;
    // The local variable of that name, made on first request.
    std::shared_ptr<zkQuorLocalVar> createLocalVariable(std::string const& name);
    // A context over this block's variables and local variables.
    std::shared_ptr<zkQuorParameterContext> parameterContext();

    zkQuorAttrVarMap const& variables() const { return m_variables; }
    zkQuorAttrVarMap const& uniformVariables() const { return m_uniformVariables; }
    zkQuorAttrVarMap const& vertexVariables() const { return m_vertexVariables; }
    zkQuorLocalVarMap const& localVariables() const { return m_localVariables; }
    std::shared_ptr<DataBlockSamplerContext> const& samplerContext() const { return m_samplerContext; }

private:
    friend class zkQuorNode;
    bool m_initialized = false;
    // The node's list of used blocks.
    bool m_listed = false;
    DataBlock* m_nextUsed = nullptr;
    std::weak_ptr<zkQuorNode> m_node;
    std::shared_ptr<ZK::GeoObject> m_object;
    int m_uniformCount = 0;
    int m_uniformIndex = 0;
    int m_vertexCount = 0;
    int m_vertexIndex = 0;
    zkQuorAttrVarMap m_variables;
    zkQuorAttrVarMap m_uniformVariables;
    zkQuorAttrVarMap m_vertexVariables;
    zkQuorLocalVarMap m_localVariables;
    std::unordered_map<std::string, std::shared_ptr<zkQuorParameterQuery>> m_parameters;
    int m_objectIndex = 0;
    std::shared_ptr<DataBlockSamplerContext> m_samplerContext;
};

// Answers a binding's questions from one data block during the engine; errors
// are only logged.
class zkQuorNode::DataBlockSamplerContext : public ZK::QuorSamplerContext
{
public:
    explicit DataBlockSamplerContext(DataBlock* block) : m_block(block) {}
    std::shared_ptr<zkQuorParameterContext> parameterContext() override;
    std::shared_ptr<ZK::QuorNodeGraph> graph() override;
    std::shared_ptr<ZK::GeoObject> object() override;
    int uniformIndex() override { return m_block->uniformIndex(); }
    int vertexIndex() override { return m_block->vertexIndex(); }
    void error(std::string const& text) override;
    // The node fails with the text.
    void refuse(std::string const& text) override;

private:
    DataBlock* m_block;
};

// Collects the errors a sampler reports while it is validated against an
// object before the engine runs.
class ValidateSamplerContext : public ZK::QuorSamplerContext
{
public:
    ValidateSamplerContext(std::shared_ptr<zkQuorParameterContext> parameterContext,
                           std::shared_ptr<ZK::QuorNodeGraph> graph, std::shared_ptr<ZK::GeoObject> object);
    ~ValidateSamplerContext() override;
    std::shared_ptr<zkQuorParameterContext> parameterContext() override { return m_parameterContext; }
    std::shared_ptr<ZK::QuorNodeGraph> graph() override { return m_graph; }
    std::shared_ptr<ZK::GeoObject> object() override { return m_object; }
    int uniformIndex() override { return 0; }
    int vertexIndex() override { return 0; }
    void error(std::string const& text) override { errors.push_back(text); }

    std::vector<std::string> errors;

private:
    std::shared_ptr<zkQuorParameterContext> m_parameterContext;
    std::shared_ptr<ZK::QuorNodeGraph> m_graph;
    std::shared_ptr<ZK::GeoObject> m_object;
};

namespace ZK
{
// The description of a node's type; the node's parameters must exist (setGraph).
TypeInfo getTypeInfoFromNode(std::shared_ptr<zkQuorNode> const& node);
} // namespace ZK
