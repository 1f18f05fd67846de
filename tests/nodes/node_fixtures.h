#pragma once

// Fibres made the way the growth node makes them, and a graph holding one
// node of a given type, for the clumping, guide and comb tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkID.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorData.h"
#include "strands/zkQuorStrandSystem.h"

namespace nodetest
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;
using strandtest::setValues;
using strandtest::valuesOf;

// One straight strand: its root, the unit direction it grows in, its vertex
// count and its segment length.
struct StrandSpec
{
    V3f root{0.0f, 0.0f, 0.0f};
    V3f direction{0.0f, 1.0f, 0.0f};
    int vertices = 5;
    float segment = 1.0f;
};

// A fibres object with "P", "numVertices", "rootID", "id" (float), "length",
// "strandu", "N", "Pundef", "Nundef" and an identity placement
// ("motion_offset", "motion_rotation"), as the growth node writes them. The
// root normal is the growth direction.
inline std::shared_ptr<ZK::GeoObject> grownFibres(std::vector<StrandSpec> const& strands,
                                                  std::string const& name = "fur")
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
    std::vector<V3f> P, N, rest, offsets;
    std::vector<int> counts, roots;
    std::vector<float> ids, lengths, strandu, rotations;
    for (std::size_t s = 0; s < strands.size(); ++s)
    {
        StrandSpec const& spec = strands[s];
        roots.push_back(static_cast<int>(P.size()));
        counts.push_back(spec.vertices);
        for (int j = 0; j < spec.vertices; ++j)
        {
            P.push_back(spec.root + spec.direction * (spec.segment * float(j)));
            strandu.push_back(spec.vertices > 1 ? float(j) / float(spec.vertices - 1) : 0.0f);
        }
        ids.push_back(float(s));
        lengths.push_back(spec.segment * float(std::max(spec.vertices - 1, 0)));
        N.push_back(spec.direction);
        rest.push_back(spec.root);
        offsets.emplace_back(0.0f);
        for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            rotations.push_back(v);
    }
    setValues(*object, "P", P, AT::Vertex);
    setValues(*object, "strandu", strandu, AT::Vertex);
    setValues(*object, "numVertices", counts);
    setValues(*object, "rootID", roots);
    setValues(*object, "id", ids);
    setValues(*object, "length", lengths);
    setValues(*object, "N", N);
    setValues(*object, "Pundef", rest);
    setValues(*object, "Nundef", N);
    setValues(*object, "motion_offset", offsets)->setFlags(AT::Hidden);
    setValues(*object, "motion_rotation", rotations)->setFlags(AT::Hidden);
    return object;
}

// A row of `count` strands along +y with roots at (x0 + i * spacing, 0, 0).
inline std::vector<StrandSpec> row(int count, float x0, float spacing, int vertices = 5, float segment = 1.0f)
{
    std::vector<StrandSpec> specs;
    for (int i = 0; i < count; ++i)
        specs.push_back({V3f(x0 + spacing * float(i), 0.0f, 0.0f), V3f(0.0f, 1.0f, 0.0f), vertices, segment});
    return specs;
}

inline std::shared_ptr<zkQuorData> blockWith(std::vector<std::shared_ptr<ZK::GeoObject>> const& objects)
{
    auto block = std::make_shared<zkQuorData>();
    for (auto const& object : objects)
        block->addObject(object);
    return block;
}

inline std::shared_ptr<zkQuorData> blockWithSystem(std::shared_ptr<zkQuorStrandSystem> const& system)
{
    auto block = std::make_shared<zkQuorData>();
    block->strandSystem = system;
    return block;
}

// A graph holding one node of the registered type, seeded as executions seed it.
struct NodeInGraph
{
    explicit NodeInGraph(std::string const& type)
    {
        graph = std::make_shared<zkQuorGraph>();
        graph->setGlobalInt("seed", 1976);
        graph->setGlobalInt("evaluation_mode", 2);
        auto const factory = zkQuorTypeRegistry::global()->getFactory(type);
        EXPECT_NE(factory, nullptr) << type;
        node = std::static_pointer_cast<zkQuorNode>(factory->instantiate());
        node->setGraph(graph);
        node->setName(type + "1");
        ZK::ID id;
        for (std::size_t i = 0; i < id.bytes().size(); ++i)
            id.bytes()[i] = static_cast<std::uint8_t>(17 * i + 3);
        node->setId(id);
        graph->nodeInstances[node->id()] = node;
    }

    std::shared_ptr<zkQuorData> run(std::vector<std::shared_ptr<zkQuorData>> inputs)
    {
        zkQuorData::FlowStream stream;
        stream.data = std::move(inputs);
        return zkQuorNodeEvaluation::flow(*node, stream, nullptr);
    }

    void set(std::string const& name, std::string const& expression)
    {
        node->getParameterPtr(name)->setExpr(expression);
    }
    void set(std::string const& name, float value) { node->getParameterPtr(name)->setFloat(value); }
    void setInt(std::string const& name, int value) { node->getParameterPtr(name)->setInt(value); }
    void setBool(std::string const& name, bool value) { node->getParameterPtr(name)->setBoolean(value); }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<zkQuorNode> node;
};

// A strand system of straight strands (systemType 1: a guide set, 0: a groom)
// with every per-strand float attribute of `attributes` set to its value.
inline std::shared_ptr<zkQuorStrandSystem> strandSet(std::vector<StrandSpec> const& strands, int systemType,
                                                     std::vector<std::pair<std::string, float>> const& attributes,
                                                     int maxInfluences = 9)
{
    auto object = std::make_shared<ZK::GeoObject>("set", ZK::GeometryType::Strands);
    std::vector<V3f> P, N;
    std::vector<int> counts;
    for (StrandSpec const& spec : strands)
    {
        for (int j = 0; j < spec.vertices; ++j)
            P.push_back(spec.root + spec.direction * (spec.segment * float(j)));
        N.emplace_back(0.0f, 1.0f, 0.0f);
        counts.push_back(spec.vertices);
    }
    setValues(*object, "P", P, AT::Vertex);
    setValues(*object, "N", N);
    setValues(*object, "numVertices", counts);
    setValues(*object, "system_type", std::vector<int>{systemType}, AT::Constant);
    setValues(*object, "maxNumberOfGuideInfluences", std::vector<int>{maxInfluences}, AT::Constant);
    for (auto const& attribute : attributes)
        setValues(*object, attribute.first, std::vector<float>(strands.size(), attribute.second));
    return std::make_shared<zkQuorStrandSystem>(object);
}

inline std::vector<V3f> positions(std::shared_ptr<ZK::GeoObject> const& object)
{
    return valuesOf<V3f>(*object, "P");
}

inline bool allFinite(std::vector<V3f> const& points)
{
    for (V3f const& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    return true;
}

// Runs the evaluation at 1, 4 and 32 threads and expects bit-identical
// results, which must differ from `unchanged`, the positions the node was
// given (compared with the start of the result): a node that did nothing
// would give the same result at any thread count too.
template <typename Evaluate>
void expectSameAtAnyThreadCount(Evaluate evaluate, std::vector<V3f> const& unchanged)
{
    std::vector<V3f> reference;
    for (int threads : {1, 4, 32})
    {
        std::vector<V3f> result;
        tbb::task_arena(threads).execute([&] { result = evaluate(); });
        if (threads == 1)
        {
            reference = result;
            ASSERT_GE(reference.size(), unchanged.size());
            EXPECT_FALSE(std::equal(unchanged.begin(), unchanged.end(), reference.begin()))
                << "the node left its input unchanged";
        }
        else
            EXPECT_TRUE(result == reference) << threads << " threads";
    }
}

} // namespace nodetest
