#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Imath/ImathVec.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"

namespace ModifierTest
{

using V3f = Imath::V3f;

// Straight strands as a generator makes them: strand s grows from roots[s]
// along the unit root normal, `vertices` evenly spaced points over `length`,
// with "numVertices", "rootID", float "id" (= s + idOffset), "length",
// per-vertex "strandu", per-strand "N", "Pundef", "Nundef", "du", "dv",
// "motion_offset" (zero) and "motion_rotation" (identity).
struct StrandSpec
{
    std::vector<V3f> roots;
    V3f normal{0.0f, 0.0f, 1.0f};
    int vertices = 5;
    float length = 4.0f;
    float idOffset = 0.0f;
    V3f du{1.0f, 0.0f, 0.0f};
    V3f dv{0.0f, 1.0f, 0.0f};
};

inline std::shared_ptr<ZK::GeoObject> makeStrands(std::string const& name, StrandSpec const& spec)
{
    using namespace ZK::AttributeTypes;
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
    int const strands = static_cast<int>(spec.roots.size());
    int const n = spec.vertices;
    auto& counts = object->addAttribute<int>("numVertices", Uniform, strands, Static)->writable(0.0f);
    auto& rootID = object->addAttribute<int>("rootID", Uniform, strands, Static)->writable(0.0f);
    auto& ids = object->addAttribute<float>("id", Uniform, strands, Static)->writable(0.0f);
    auto& lengths = object->addAttribute<float>("length", Uniform, strands, Static)->writable(0.0f);
    auto& N = object->addAttribute<V3f>("N", Uniform, strands, Static)->writable(0.0f);
    auto& Pundef = object->addAttribute<V3f>("Pundef", Uniform, strands, Static)->writable(0.0f);
    auto& Nundef = object->addAttribute<V3f>("Nundef", Uniform, strands, Static)->writable(0.0f);
    auto& du = object->addAttribute<V3f>("du", Uniform, strands, Static)->writable(0.0f);
    auto& dv = object->addAttribute<V3f>("dv", Uniform, strands, Static)->writable(0.0f);
    object->addAttribute<V3f>("motion_offset", Uniform, strands, Static);
    auto& rotations = object->addAttribute<float>("motion_rotation", Uniform, 9 * strands, Static)->writable(0.0f);
    auto& P = object->addAttribute<V3f>("P", Vertex, strands * n, Static)->writable(0.0f);
    auto& strandu = object->addAttribute<float>("strandu", Vertex, strands * n, Static)->writable(0.0f);
    V3f const normal = spec.normal.normalized();
    for (int s = 0; s < strands; ++s)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        counts[i] = n;
        rootID[i] = s * n;
        ids[i] = static_cast<float>(s) + spec.idOffset;
        lengths[i] = n > 1 ? spec.length : 0.0f;
        N[i] = Nundef[i] = normal;
        Pundef[i] = spec.roots[i];
        du[i] = spec.du;
        dv[i] = spec.dv;
        for (int k = 0; k < 9; ++k)
            rotations[9 * i + static_cast<std::size_t>(k)] = (k % 4 == 0) ? 1.0f : 0.0f;
        for (int k = 0; k < n; ++k)
        {
            float const u = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
            P[static_cast<std::size_t>(s * n + k)] = spec.roots[i] + normal * (u * spec.length);
            strandu[static_cast<std::size_t>(s * n + k)] = u;
        }
    }
    return object;
}

// Five strands whose vertices lie out of order in "P", with vertices of no
// strand between them (2 to 4) and a strand without vertices: counts 3, 3, 2,
// 0 and 1 from the vertices 5, 8, 0, 2 and 11, ids 0 to 4, "strandu"
// 0.1 v + 0.03 at vertex v.
inline std::shared_ptr<ZK::GeoObject> strandsOutOfOrder()
{
    StrandSpec spec;
    for (int i = 0; i < 5; ++i)
        spec.roots.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    spec.vertices = 3;
    auto fur = makeStrands("fur", spec);
    fur->getAttributeAs<int>("numVertices")->writable(0.0f) = {3, 3, 2, 0, 1};
    fur->getAttributeAs<int>("rootID")->writable(0.0f) = {5, 8, 0, 2, 11};
    fur->getAttributeAs<V3f>("P")->writable(0.0f).resize(12);
    auto& strandu = fur->getAttributeAs<float>("strandu")->writable(0.0f);
    strandu.resize(12);
    for (int v = 0; v < 12; ++v)
        strandu[static_cast<std::size_t>(v)] = 0.1f * static_cast<float>(v) + 0.03f;
    return fur;
}

// `count` roots on a line along x, spaced by `spacing`.
inline std::vector<V3f> rootsAlongX(int count, float spacing = 1.0f)
{
    std::vector<V3f> roots;
    for (int i = 0; i < count; ++i)
        roots.emplace_back(static_cast<float>(i) * spacing, 0.0f, 0.0f);
    return roots;
}

// `count` roots scattered over a 10 x 10 square in the xy plane, each at a
// different place.
inline std::vector<V3f> scatteredRoots(int count)
{
    std::vector<V3f> roots;
    for (int i = 0; i < count; ++i)
        roots.emplace_back(std::fmod(static_cast<float>(i) * 0.618034f, 1.0f) * 10.0f,
                           std::fmod(static_cast<float>(i) * 0.414214f, 1.0f) * 10.0f, 0.0f);
    return roots;
}

inline std::shared_ptr<zkQuorData> blockWith(std::vector<std::shared_ptr<ZK::GeoObject>> const& objects)
{
    auto block = std::make_shared<zkQuorData>();
    for (auto const& object : objects)
        block->addObject(object);
    return block;
}

template <typename T>
std::vector<T> const& values(std::shared_ptr<ZK::GeoObject> const& object, char const* name)
{
    auto const attribute = object->getAttributeAs<T>(name);
    EXPECT_TRUE(attribute) << name;
    static std::vector<T> const empty;
    return attribute ? attribute->readable(attribute->time()) : empty;
}

inline std::vector<V3f> const& positions(std::shared_ptr<ZK::GeoObject> const& object)
{
    return values<V3f>(object, "P");
}

// One node of type T in a graph of its own, with a fixed ID and the
// execution's seed, run through the node's evaluation sequence.
template <typename T>
struct NodeRun
{
    NodeRun()
    {
        graph = std::make_shared<zkQuorGraph>();
        graph->setGlobalInt("seed", 1976);
        // The variables an execution sets, at time 0.
        for (char const* name : {"time", "F", "frame"})
            graph->getVariablesObject()
                ->addAttribute<float>(name, ZK::AttributeTypes::Constant, 1, ZK::AttributeTypes::Static);
        node = std::static_pointer_cast<T>(T::factory->instantiate());
        node->setGraph(graph);
        node->setName("modifier");
        node->setId(ZK::ID("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"));
        graph->nodeInstances[node->id()] = node;
    }

    // Sets a parameter's value text (an expression for numeric parameters).
    NodeRun& set(std::string const& name, std::string const& text)
    {
        auto const parameter = node->getParameterPtr(name);
        EXPECT_TRUE(parameter) << name;
        if (parameter)
            parameter->setExpr(text);
        return *this;
    }

    NodeRun& setBoolean(std::string const& name, bool value)
    {
        auto const parameter = node->getParameterPtr(name);
        EXPECT_TRUE(parameter) << name;
        if (parameter)
            parameter->setBoolean(value);
        return *this;
    }

    std::shared_ptr<zkQuorData> run(std::vector<std::shared_ptr<zkQuorData>> inputs)
    {
        zkQuorData::FlowStream stream;
        stream.data = std::move(inputs);
        return zkQuorNodeEvaluation::flow(*node, stream, nullptr);
    }

    std::shared_ptr<zkQuorData> run(std::shared_ptr<ZK::GeoObject> const& object)
    {
        return run({blockWith({object})});
    }

    // One evaluation inside an arena of `threads` threads.
    std::shared_ptr<zkQuorData> runWithThreads(int threads, std::vector<std::shared_ptr<zkQuorData>> inputs)
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        tbb::task_arena arena(threads);
        std::shared_ptr<zkQuorData> result;
        arena.execute([&] { result = run(std::move(inputs)); });
        return result;
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<T> node;
};

// Runs a node of the type, made through the registry in a graph of its own
// with the execution's seed, with the settings (Boolean values as "0" or
// "1", other values as expressions); answers its result and the graph's
// errors.
inline std::pair<std::shared_ptr<zkQuorData>, std::string>
runNodeOfType(char const* type, std::vector<std::pair<char const*, char const*>> const& settings,
              std::vector<std::shared_ptr<zkQuorData>> inputs)
{
    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    for (char const* name : {"time", "F", "frame"})
        graph->getVariablesObject()->addAttribute<float>(name, ZK::AttributeTypes::Constant, 1,
                                                         ZK::AttributeTypes::Static);
    auto node = std::static_pointer_cast<zkQuorNode>(zkQuorTypeRegistry::global()->getFactory(type)->instantiate());
    node->setGraph(graph);
    node->setName("node1");
    graph->nodeInstances[node->id()] = node;
    for (auto const& [key, value] : settings)
    {
        auto const parameter = node->getParameterPtr(key);
        EXPECT_TRUE(parameter) << key;
        if (parameter && parameter->type() == ZK::kParameterBoolean)
            parameter->setBoolean(std::string(value) == "1");
        else if (parameter)
            parameter->setExpr(value);
    }
    zkQuorData::FlowStream stream;
    stream.data = std::move(inputs);
    auto const result = zkQuorNodeEvaluation::flow(*node, stream, nullptr);
    return {result, graph->errorString()};
}

// Whether the named attribute of `after` differs from that of `before` (one
// missing on `before` counts as made by the node).
template <typename T>
bool differs(std::shared_ptr<ZK::GeoObject> const& before, std::vector<T> const& after, std::string const& name)
{
    auto const attribute = before->getAttributeAs<T>(name);
    if (!attribute)
        return true;
    std::vector<T> const& original = attribute->readable(attribute->time());
    return original.size() != after.size() || std::memcmp(original.data(), after.data(), after.size() * sizeof(T)) != 0;
}

// Runs `make` + the node at 1, 4 and 32 threads and expects bit-identical
// attributes `vectorNames` and `floatNames` on the first object of the
// result, and at least one of them changed from what `make` gives: a node
// that did nothing would give the same result at any thread count too.
template <typename T>
void expectSameAtAnyThreadCount(std::function<std::vector<std::shared_ptr<zkQuorData>>()> const& make,
                                std::function<void(NodeRun<T>&)> const& configure,
                                std::vector<std::string> const& vectorNames,
                                std::vector<std::string> const& floatNames = {})
{
    std::vector<std::vector<std::vector<V3f>>> vectorsByRun;
    std::vector<std::vector<std::vector<float>>> floatsByRun;
    for (int threads : {1, 4, 32})
    {
        NodeRun<T> run;
        configure(run);
        auto const result = run.runWithThreads(threads, make());
        ASSERT_TRUE(result) << threads << " threads";
        auto const object = result->getObject(0);
        ASSERT_TRUE(object);
        std::vector<std::vector<V3f>> vectors;
        for (auto const& name : vectorNames)
            vectors.push_back(values<V3f>(object, name.c_str()));
        std::vector<std::vector<float>> floats;
        for (auto const& name : floatNames)
            floats.push_back(values<float>(object, name.c_str()));
        vectorsByRun.push_back(vectors);
        floatsByRun.push_back(floats);
    }
    auto const input = make();
    ASSERT_FALSE(input.empty());
    auto const before = input.front()->getObject(0);
    ASSERT_TRUE(before);
    bool changed = false;
    for (std::size_t a = 0; a < vectorNames.size(); ++a)
        changed = changed || differs(before, vectorsByRun[0][a], vectorNames[a]);
    for (std::size_t a = 0; a < floatNames.size(); ++a)
        changed = changed || differs(before, floatsByRun[0][a], floatNames[a]);
    EXPECT_TRUE(changed) << "the node left its input unchanged";
    for (std::size_t run = 1; run < vectorsByRun.size(); ++run)
    {
        for (std::size_t a = 0; a < vectorNames.size(); ++a)
        {
            auto const& first = vectorsByRun[0][a];
            auto const& other = vectorsByRun[run][a];
            ASSERT_EQ(first.size(), other.size());
            EXPECT_EQ(0, std::memcmp(first.data(), other.data(), first.size() * sizeof(V3f)))
                << vectorNames[a] << " differs in run " << run;
        }
        for (std::size_t a = 0; a < floatNames.size(); ++a)
        {
            auto const& first = floatsByRun[0][a];
            auto const& other = floatsByRun[run][a];
            ASSERT_EQ(first.size(), other.size());
            EXPECT_EQ(0, std::memcmp(first.data(), other.data(), first.size() * sizeof(float)))
                << floatNames[a] << " differs in run " << run;
        }
    }
}

// Strands of 3, 0 and 1 vertices standing along +z from the x axis, each
// with a stale "length" of 7; the empty one's root index points at the third
// one's vertex.
inline std::shared_ptr<ZK::GeoObject> strandsWithoutSegments()
{
    StrandSpec spec;
    spec.roots = rootsAlongX(3, 0.25f);
    spec.vertices = 3;
    spec.length = 4.0f;
    auto fur = makeStrands("fur", spec);
    fur->getAttributeAs<int>("numVertices")->writable(0.0f) = {3, 0, 1};
    fur->getAttributeAs<int>("rootID")->writable(0.0f) = {0, 3, 3};
    fur->getAttributeAs<float>("length")->writable(0.0f) = {7.0f, 7.0f, 7.0f};
    auto& P = fur->getAttributeAs<V3f>("P")->writable(0.0f);
    P.resize(4);
    P[3] = V3f(0.5f, 0.0f, 1.0f);
    fur->getAttributeAs<float>("strandu")->writable(0.0f) = {0.0f, 0.5f, 1.0f, 0.0f};
    return fur;
}

// The polyline length of strand s of a uniform-vertex-count object.
inline float strandLength(std::vector<V3f> const& P, int first, int n)
{
    float length = 0.0f;
    for (int k = 1; k < n; ++k)
        length += (P[static_cast<std::size_t>(first + k)] - P[static_cast<std::size_t>(first + k - 1)]).length();
    return length;
}

inline void expectNear(V3f const& actual, V3f const& expected, float tolerance, std::string const& what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Expects every vertex of `actual` to hold the very bits of `expected`.
inline void expectSameBits(std::vector<V3f> const& actual, std::vector<V3f> const& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t v = 0; v < actual.size(); ++v)
        EXPECT_EQ(std::memcmp(&actual[v], &expected[v], sizeof(V3f)), 0)
            << "vertex " << v << ": " << actual[v] << " against " << expected[v];
}

// expectSameBits but for the sign of a not-a-number, which follows how the
// compiler orders an operation's operands: for results worked out by hand.
inline void expectSameBitsButNaNSigns(std::vector<V3f> const& actual, std::vector<V3f> const& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t v = 0; v < actual.size(); ++v)
        for (int c = 0; c < 3; ++c)
        {
            if (!(std::isnan(actual[v][c]) && std::isnan(expected[v][c])))
            {
                EXPECT_EQ(std::memcmp(&actual[v][c], &expected[v][c], sizeof(float)), 0)
                    << "vertex " << v << ": " << actual[v] << " against " << expected[v];
            }
        }
}

// A group of the listed element ids of one object, added to the block and
// selected on the node's "group" parameter.
template <typename T>
void selectGroup(NodeRun<T>& run, std::shared_ptr<zkQuorData> const& block, std::string const& objectName,
                 std::vector<int> const& ids)
{
    auto group = std::make_shared<zkQuorData::Group>("picked", zkQuorData::kElementGroup);
    for (int id : ids)
        group->addGroupMember(objectName, id);
    block->addGroup(group);
    run.node->getParameterPtr("group")->setString("picked");
}

// One Float parameter as a node type declares it.
struct FloatParameterRow
{
    char const* key;
    char const* label;
    float value;
    float softMin;
    float softMax;
};

template <std::size_t N>
void expectFloatParameters(zkQuorNode const& node, FloatParameterRow const (&rows)[N])
{
    for (FloatParameterRow const& row : rows)
    {
        auto const parameter = node.getParameterPtr(row.key);
        ASSERT_TRUE(parameter) << row.key;
        EXPECT_EQ(parameter->label(), row.label) << row.key;
        EXPECT_FLOAT_EQ(parameter->asFloat(), row.value) << row.key;
        EXPECT_EQ(parameter->softMin, row.softMin) << row.key;
        EXPECT_EQ(parameter->softMax, row.softMax) << row.key;
    }
}

// The names of a node type, its single in-place input and, when fibresOnly,
// that it accepts fibres alone.
inline void expectModifierIdentity(zkQuorNode const& node, char const* type, char const* nice, bool fibresOnly)
{
    EXPECT_EQ(node.nodeTypeName(), type);
    EXPECT_EQ(node.niceName(), nice);
    int minimum = 0, maximum = 0;
    bool newStream = true;
    node.requires(minimum, maximum, newStream);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 1);
    EXPECT_FALSE(newStream);
    EXPECT_TRUE(node.accepts(ZK::GeometryType::Fibres));
    if (fibresOnly)
    {
        EXPECT_FALSE(node.accepts(ZK::GeometryType::Mesh));
        EXPECT_FALSE(node.accepts(ZK::GeometryType::Particles));
    }
    auto const registered = zkQuorTypeRegistry::global()->getFactory(type);
    ASSERT_TRUE(registered) << type;
    EXPECT_EQ(registered->info().niceName, nice);
}

} // namespace ModifierTest
