/*
 * Gives node tests small inputs with predictable contents, a node whose behaviour is set through
 * public fields, and a graph to run it in. NodeInGraph makes a RecordingNode through its factory,
 * registers it and hands input blocks to zkQuorNodeEvaluation::flow. A test sets the answers and
 * hooks before run and reads the logs, counters and results afterwards. Within a run, preObject
 * sizes `values`, engine fills it by element index and postObject stores a copy under the object's
 * name, so the phases depend on that order. ScopedEnv stands apart and changes the environment of
 * the whole process.
 */
#pragma once

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "execution/zkQuorNodeEvaluation.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"

namespace QuorTest
{

// Sets (or unsets, for a null value) an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(char const* name, char const* value) : m_name(name)
    {
        // The old value is copied before the change because the pointer from getenv may not
        // survive setenv or unsetenv. An unset variable leaves m_old empty, which the destructor
        // tells apart from a variable set to empty text.
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A fibres object of `strands` strands with `perStrand` vertices each, an int
// "id" per strand (0, 1, ...) and one "P" per vertex.
inline std::shared_ptr<ZK::GeoObject> makeFibres(std::string const& name, int strands, int perStrand)
{
    using namespace ZK::AttributeTypes;
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
    auto& counts = object->addAttribute<int>("numVertices", Uniform, strands, Static)->writable(0.0f);
    auto& ids = object->addAttribute<int>("id", Uniform, strands, Static)->writable(0.0f);
    for (int i = 0; i < strands; ++i)
    {
        counts[static_cast<std::size_t>(i)] = perStrand;
        ids[static_cast<std::size_t>(i)] = i;
    }
    auto& P = object->addAttribute<Imath::V3f>("P", Vertex, strands * perStrand, Static)->writable(0.0f);
    // x counts vertices through the whole object and does not restart per strand: with 3 vertices
    // per strand, the second strand starts at x = 3.
    for (std::size_t i = 0; i < P.size(); ++i)
        P[i] = Imath::V3f(static_cast<float>(i), 0.0f, 0.0f);
    return object;
}

// A point-based object with `points` positions and an int "id" per point
// (no faces: nodes only count "P").
inline std::shared_ptr<ZK::GeoObject> makePoints(std::string const& name, ZK::GeometryType type, int points)
{
    using namespace ZK::AttributeTypes;
    auto object = std::make_shared<ZK::GeoObject>(name, type);
    auto& P = object->addAttribute<Imath::V3f>("P", Vertex, points, Static)->writable(0.0f);
    auto& ids = object->addAttribute<int>("id", Uniform, points, Static)->writable(0.0f);
    for (int i = 0; i < points; ++i)
    {
        // The one-argument constructor fills all three components, so point 2 lies at (2, 2, 2).
        P[static_cast<std::size_t>(i)] = Imath::V3f(static_cast<float>(i));
        ids[static_cast<std::size_t>(i)] = i;
    }
    return object;
}

// A node whose phases record what they were handed. Its engine reads the
// parameter "amount" per element and writes it for the elements that pass
// the group filter (NaN for the others).
class RecordingNode : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    std::string nodeTypeName() const override { return "recording"; }
    std::string niceName() const override { return "Recording"; }
    int graphNodeType() const override { return kind; }
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    bool evaluationControl() const override { return control; }
    // The list ends with a null pointer and is static, so the returned pointer stays valid after
    // the call.
    char const* const* getLocalVariables() const override
    {
        static char const* const names[] = {"localA", nullptr};
        return names;
    }

    void initialize() override
    {
        createParameterFloat("amount", "1");
        // Restricted to meshes through geometryTypes. The engine reads neither this parameter nor
        // "flag".
        createParameterFloat("meshOnly", "2")->geometryTypes = {ZK::GeometryType::Mesh};
        createParameterBoolean("flag", true);
    }

    void requires(int& minInputs, int& maxInputs, bool& newStream) const override
    {
        ++requiresCalls;
        minInputs = minimum;
        maxInputs = maximum;
        newStream = makesNewStream;
    }

    // With `rejected` left at None, every type except None itself is accepted.
    bool accepts(ZK::GeometryType type) const override { return type != rejected; }

    bool pre() override
    {
        calls.push_back("pre");
        // The hook runs before preAnswer is read, so it can still change the answer of this very
        // call.
        if (onPre)
            onPre(*this);
        return preAnswer;
    }

    bool preObject() override
    {
        calls.push_back("preObject " + currentObject()->getName() + " " + std::to_string(objectIndex()));
        // Every object starts again with NaN in all its slots, even when preObjectAnswer then
        // refuses it. NaN compares unequal to itself, so elements that were filtered out must be
        // tested with isnan.
        values.assign(elementCount(currentObject()), std::nanf(""));
        return preObjectAnswer;
    }

    // Calls on separate ranges may overlap in time: the counters are atomic, and each element
    // writes only its own slot of `values`, which is not resized here.
    void engine(Range const& range) override
    {
        ++engineCalls;
        DataBlock* block = getDataBlock();
        // Counts the calls whose data block belongs to another object or object index than the
        // node's current one.
        if (block->object() != currentObject() || block->objectIndex() != objectIndex())
            ++foreignBlocks;
        zkQuorParameterQuery* amount = block->getParameter("amount");
        for (unsigned long i = range.begin(); i != range.end(); ++i)
        {
            int const element = static_cast<int>(i);
            // Has to come before asFloat, which takes no index and reads for the element set here.
            block->updateParametersUniformIndex(element);
            if (inGroup(element))
                values[i] = amount->asFloat();
            // The amount is stored first, so the failing element can already hold a value. A
            // negative failAt turns the error off.
            if (failAt >= 0 && element == failAt)
                error("element failed");
        }
    }

    void postObject() override
    {
        calls.push_back("postObject " + currentObject()->getName());
        // Stores a copy, because the next preObject overwrites `values`. A second object of the
        // same name replaces the first one's entry.
        results[currentObject()->getName()] = values;
    }

    void post() override
    {
        calls.push_back("post");
        if (onPost)
            onPost(*this);
    }

    int kind = ZK::TypeInfo::kNode;
    int minimum = 1;
    int maximum = 2;
    bool makesNewStream = false;
    bool control = true;
    bool preAnswer = true;
    bool preObjectAnswer = true;
    ZK::GeometryType rejected = ZK::GeometryType::None;
    int failAt = -1;
    std::function<void(RecordingNode&)> onPre;
    std::function<void(RecordingNode&)> onPost;

    // Mutable because requires() is const and still has to count its calls.
    mutable int requiresCalls = 0;
    std::vector<std::string> calls;
    std::vector<float> values;
    std::map<std::string, std::vector<float>> results;
    std::atomic<int> engineCalls{0};
    std::atomic<int> foreignBlocks{0};
};

// Defined after the class, since create needs the complete type.
inline std::shared_ptr<ZK::QuorTypeFactory> RecordingNode::factory = ZK::QuorTypeFactory::create<RecordingNode>();

// A graph holding one recording node named "recorder".
struct NodeInGraph
{
    NodeInGraph()
    {
        graph = std::make_shared<zkQuorGraph>();
        // The static cast holds because this factory was created for RecordingNode.
        node = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
        node->setGraph(graph);
        node->setName("recorder");
        // The id must be set before the node is entered in nodeInstances, which is keyed by it.
        node->setId(ZK::ID::random());
        graph->nodeInstances[node->id()] = node;
    }

    // One evaluation with the given blocks as inputs.
    std::shared_ptr<zkQuorData> run(std::vector<std::shared_ptr<zkQuorData>> inputs,
                                    std::shared_ptr<zkQuorExecutionTrace> const& trace = nullptr)
    {
        // Nothing on the node is reset here, so calls, counters and results add up over several
        // runs of one NodeInGraph.
        zkQuorData::FlowStream stream;
        stream.data = std::move(inputs);
        return zkQuorNodeEvaluation::flow(*node, stream, trace);
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<RecordingNode> node;
};

} // namespace QuorTest
