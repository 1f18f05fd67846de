// The random streams of the nodes, pinned: the first accepted points of
// Scatter and the first draws of Curl are worked out here from the seeding
// rule alone (base seed = seed + fold of the MurmurHash of the node ID; the
// generator of element e = the 64-bit xxHash of e's four little-endian bytes
// seeded with the base seed, times 2779083685, XOR 0x5a5a5a5a, as the state
// of a Rand48) and the node's documented draw order. A change to the seeding,
// the shuffle or the order of the draws changes every groom ever made, and
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkID.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/mesh_fixtures.h"
#include "graph/zkQuorGraph.h"
#include "modifier_fixture.h"
#include "seeding_rule.h"
#include "strands/zkQuorData.h"

namespace
{

using V3 = Imath::V3f;
using SeedingRule::baseSeed;
using SeedingRule::Stream;

// A graph seeded as executions seed it, with the variables they set.
std::shared_ptr<zkQuorGraph> seededGraph()
{
    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    for (char const* name : {"time", "F", "frame"})
        graph->getVariablesObject()->addAttribute<float>(name, ZK::AttributeTypes::Constant, 1,
                                                          ZK::AttributeTypes::Static);
    return graph;
}

// A node of a registered type in the graph, as the live graph makes it.
std::shared_ptr<zkQuorNode> makeNode(std::shared_ptr<zkQuorGraph> const& graph, char const* type, ZK::ID const& id)
{
    auto node = std::static_pointer_cast<zkQuorNode>(zkQuorTypeRegistry::global()->getFactory(type)->instantiate());
    node->setGraph(graph);
    node->setName(std::string(type) + "1");
    node->setId(id);
    graph->nodeInstances[node->id()] = node;
    return node;
}

ZK::ID const kId("3c9a1f20-7d44-4b8e-9a61-0f2e5b7c8d19");

// ---------------------------------------------------------------------------
// Scatter: two separate triangles of areas 1 and 3, density 0.5.

struct Triangle
{
    V3 corners[3];
    float area;
};

Triangle const kTriangles[2] = {
    {{V3(0.0f, 0.0f, 0.0f), V3(1.0f, 0.0f, 0.0f), V3(0.0f, 2.0f, 0.0f)}, 1.0f},
    {{V3(2.0f, 0.0f, 0.0f), V3(5.0f, 0.0f, 0.0f), V3(2.0f, 2.0f, 0.0f)}, 3.0f},
};

std::shared_ptr<ZK::GeoObject> twoTriangles()
{
    meshfixture::MeshData data;
    for (Triangle const& triangle : kTriangles)
        for (V3 const& corner : triangle.corners)
        {
            data.vertexIds.push_back(static_cast<int>(data.P.size()));
            data.P.push_back(corner);
            data.N.emplace_back(0.0f, 0.0f, 1.0f);
            data.u.push_back(corner.x / 5.0f);
            data.v.push_back(corner.y / 2.0f);
        }
    data.faceCounts = {3, 3};
    auto mesh = meshfixture::makeMesh(data, "pair");
    meshfixture::setValues(*mesh, "Pundef", ZK::AttributeTypes::Vertex, data.P);
    meshfixture::setValues(*mesh, "Nundef", ZK::AttributeTypes::Vertex, data.N);
    return mesh;
}

struct Candidate
{
    float id;
    V3 position;
};

// The accepted candidates, from the rule: the triangle order shuffled with
// element 0's generator; per candidate j, from its generator, the triangle
// (a draw against the cumulative area table), then u and v (folded into the
// triangle when u + v > 1); kept when the first draw of element j + 1's
// generator is below the density.
std::vector<Candidate> expectedScatter(std::int32_t seed, int candidates, double density)
{
    std::int32_t const base = baseSeed(seed, kId);
    std::vector<int> order{0, 1};
    Stream shuffle(base, 0);
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
    {
        long const k = shuffle.nextInt();
        std::swap(order[i], order[i + static_cast<std::size_t>(k) % (order.size() - i)]);
    }
    std::vector<float> cumulative;
    float total = 0.0f;
    for (int triangle : order)
        cumulative.push_back(total += kTriangles[triangle].area);
    for (float& entry : cumulative)
        entry /= total;

    std::vector<Candidate> accepted;
    for (int j = 0; j < candidates; ++j)
    {
        Stream stream(base, j);
        double const r = stream.next();
        std::size_t k = 0;
        while (static_cast<double>(cumulative[k]) < r)
            ++k;
        Triangle const& triangle = kTriangles[order[k]];
        float u = static_cast<float>(stream.next());
        float v = static_cast<float>(stream.next());
        if (u + v > 1.0f)
        {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        float const w = 1.0f - u - v;
        V3 const position = triangle.corners[0] * u + triangle.corners[1] * v + triangle.corners[2] * w;
        if (Stream(base, j + 1).next() < density)
            accepted.push_back({static_cast<float>(j), position});
    }
    return accepted;
}

TEST(RandomStreams, ScatterAcceptsThePointsTheSeedingRuleGives)
{
    // Area 4 and multipliers whose products are whole numbers: 20 and 28
    // candidates in single and double precision alike.
    struct Case
    {
        int seed;
        char const* multiplier;
        int candidates;
    };
    for (Case const& c : {Case{1234, "5", 20}, Case{77, "7", 28}})
    {
        auto const graph = seededGraph();
        auto const scatter = makeNode(graph, "scatter", kId);
        scatter->getParameterPtr("seed")->setInt(c.seed);
        scatter->getParameterPtr("densityMultiplier")->setExpr(c.multiplier);
        scatter->getParameterPtr("density")->setExpr("0.5");
        zkQuorData::FlowStream stream;
        stream.data = {ModifierTest::blockWith({twoTriangles()})};
        auto const result = zkQuorNodeEvaluation::flow(*scatter, stream, nullptr);
        ASSERT_TRUE(result) << graph->errorString();
        auto const points = result->getObject("scatter1_pair");
        ASSERT_TRUE(points);

        std::vector<Candidate> const expected = expectedScatter(c.seed, c.candidates, 0.5);
        auto const& ids = ModifierTest::values<float>(points, "id");
        auto const& P = ModifierTest::values<V3>(points, "P");
        ASSERT_GT(expected.size(), 4u);
        ASSERT_EQ(ids.size(), expected.size()) << "seed " << c.seed;
        ASSERT_EQ(P.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(ids[i], expected[i].id) << "seed " << c.seed << ", point " << i;
            ModifierTest::expectNear(P[i], expected[i].position, 1e-5f,
                                     "seed " + std::to_string(c.seed) + ", point " + std::to_string(i));
        }
    }
}

// ---------------------------------------------------------------------------
// Curl: straight strands along +z, Curl Random and Phase Random 1. Each
// strand draws r1 (amplitude reduction) and r2 (phase) first; vertex 1, one
// unit up the strand, moves by a·(−cos θ, sin θ, 0) with a = Curl·(1 − r1)
// and θ = 2π·(1 / Length + r2), the side axis being −x and the up vector +y.

TEST(RandomStreams, CurlDrawsItsAmplitudeAndPhaseFromEachStrandsStream)
{
    auto const graph = seededGraph();
    auto const curl = makeNode(graph, "curl", kId);
    for (auto const& setting : {std::pair<char const*, char const*>{"curl", "0.5"},
                                {"curlRandom", "1"},
                                {"phaseRandom", "1"},
                                {"length", "4"}})
        curl->getParameterPtr(setting.first)->setExpr(setting.second);
    ModifierTest::StrandSpec spec;
    spec.roots = ModifierTest::rootsAlongX(6, 2.0f);
    spec.idOffset = 40.0f;   // ids 40 to 45
    auto const fur = ModifierTest::makeStrands("fur", spec);
    zkQuorData::FlowStream stream;
    stream.data = {ModifierTest::blockWith({fur})};
    ASSERT_TRUE(zkQuorNodeEvaluation::flow(*curl, stream, nullptr)) << graph->errorString();
    auto const& P = ModifierTest::positions(fur);

    std::int32_t const base = baseSeed(1976, kId);
    for (int s = 0; s < 6; ++s)
    {
        Stream stream(base, 40 + s);
        float const amplitudeCut = static_cast<float>(1.0 * stream.next());
        float const phase = static_cast<float>(1.0 * stream.next());
        float const a = 0.5f * (1.0f - amplitudeCut);
        float const theta = static_cast<float>(static_cast<double>(2.0f * (1.0f / 4.0f + phase)) * M_PI);
        V3 const incoming = spec.roots[static_cast<std::size_t>(s)] + V3(0.0f, 0.0f, 1.0f);
        V3 const expected = incoming + V3(-std::cos(theta), std::sin(theta), 0.0f) * a;
        ModifierTest::expectNear(P[static_cast<std::size_t>(s * spec.vertices + 1)], expected, 1e-5f,
                                 "strand " + std::to_string(s));
    }
}

} // namespace
