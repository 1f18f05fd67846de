// The fur job the system is tuned for, on a small mesh: Import -> Scatter ->
// Grow -> Displacement driven by a vector noise of "$P". Its result is pinned
// by a digest of every attribute of the fibres: faster code must give the same
// points, in the same order, grown into the same strands, at any thread count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/zkQuorGraphExecution.h"
#include "graph/zkQuorGraphStatistics.h"
#include "nodes_fixture.h"
#include "graph/zkQuorGraphMutation.h"

using namespace nodetest;

namespace
{

char const* const kFurName = "scatter1_body_grow1";

// The noise the fibres are displaced along, and the digest of the fibres of
// the job as it was first written with it, when every noise value came from
// the expression library one point at a time; a change of a digest is a
// change of every existing groom.
struct Wobble
{
    char const* algorithm;
    int octaves;
    char const* digest;
};

Wobble const kWobbles[] = {
    {"noise", 1, "14f6b652760acd5d6c56e2e3f9d1ede0"},
    {"fbm", 3, "736c846644ef9e43e53a948587a6a839"},
};

// The four nodes and their links. The ids are fixed: every node's random
// streams are seeded with its id.
char const* const kGraph = R"(<?xml version="1.0"?>
<quor-graph version="2">
  <items>
    <node id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a01" name="import1" type="import">
      <inputs />
      <outputs><ref id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a02" /></outputs>
      <param name="geometry" value="body" />
    </node>
    <node id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a03" name="scatter1" type="scatter">
      <inputs><ref id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a04" value="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a02" /></inputs>
      <outputs><ref id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a05" /></outputs>
      <param name="densityMultiplier" value="10" />
      <param name="density" value="0.5" />
      <param name="seed" value="31" />
    </node>
    <node id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a06" name="grow1" type="grow">
      <inputs><ref id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a07" value="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a05" /></inputs>
      <outputs><ref id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a08" /></outputs>
      <param name="lengthMin" value="0.5" />
      <param name="lengthMax" value="1.5" />
      <param name="segmentCount" value="10" />
    </node>
    <node id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a09" name="displacement1" type="displacement">
      <inputs><ref id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a0a" value="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a08" /></inputs>
      <outputs><ref id="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a0b" /></outputs>
      <param name="amount" value="0.3" />
    </node>
  </items>
  <globals>
    <metadata name="root" value="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a09" />
    <metadata name="uuid" value="0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a0c" />
  </globals>
</quor-graph>
)";

struct FurJob
{
    explicit FurJob(Wobble const& wobble)
    {
        graph = zkQuorGraph::fromMetadata(kGraph);
        if (!graph)
            return;
        graph->addObject(restGrid(24, 24, "body", V3(0.0f, 0.0f, 0.5f)));
        auto& edit = graph->mutation();
        ZK::ID const displace("0b6f2d1e-5a3c-4e0a-9d11-7c2b8e4f6a09");
        edit.setParameter(displace, "normalizeDirection", false);
        // A vector noise of the vertex positions drives the direction.
        ZK::ID const noise = edit.createNode("wobble", "noise", ZK::ID());
        graph->refresh();
        edit.setParameter(noise, "algorithm", wobble.algorithm);
        edit.setParameter(noise, "fbmOctaves", wobble.octaves);
        edit.setParameter(noise, "outputDimensions", 3);
        edit.setParameter(noise, "position", "$P");
        edit.setParameter(noise, "scale", "0.7");
        auto const items = graph->description().items();
        edit.connect(items.getNode(noise, true).asIO().outputRef(0).id(),
                     items.getNode(displace, true).asParameters().getParameter("direction").id());
        graph->refresh();
    }

    std::shared_ptr<zkQuorData> run(int threads)
    {
        auto context = std::make_shared<zkQuorApplicationContext>();
        context->threadCount = threads;
        auto const statistics = std::make_shared<zkQuorGraphStatistics>();
        zkQuorGraphExecution execution(graph);
        return execution.execute(context, 1.0f, statistics, true);
    }

    std::shared_ptr<zkQuorGraph> graph;
};

} // namespace

class MainRoadDigest : public ::testing::TestWithParam<Wobble>
{
};

TEST_P(MainRoadDigest, FibresMatchTheirDigestAtOneFourAndThirtyTwoThreads)
{
    FurJob job(GetParam());
    ASSERT_TRUE(job.graph && job.graph->getNode("displacement1"));
    ASSERT_TRUE(job.graph->getNode("displacement1")->getParameterPtr("direction")->attachedSampler());
    for (int threads : {1, 4, 32})
    {
        auto const result = job.run(threads);
        auto const fur = result ? result->getObject(kFurName) : nullptr;
        ASSERT_TRUE(fur) << job.graph->errorString();
        // The job did its work: thousands of strands of eleven vertices,
        // moved off the straight line Grow made.
        auto const counts = valuesOf<int>(*fur, "numVertices");
        auto const P = valuesOf<V3>(*fur, "P");
        ASSERT_GT(counts.size(), 2000u);
        ASSERT_EQ(P.size(), counts.size() * 11);
        V3 const bend = (P[10] - P[0]).normalized() - (P[1] - P[0]).normalized();
        EXPECT_GT(bend.length(), 1e-3f);

        ZK::MurmurHash digest;
        fur->hash(digest);
        EXPECT_EQ(digest.toString(), GetParam().digest) << threads << " threads, " << counts.size() << " strands";
    }
}

INSTANTIATE_TEST_SUITE_P(Noises, MainRoadDigest, ::testing::ValuesIn(kWobbles),
                         [](::testing::TestParamInfo<Wobble> const& info) { return std::string(info.param.algorithm); });
