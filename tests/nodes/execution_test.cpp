/*
 * Builds an import, scatter and grow chain, executes it through zkQuorGraphExecution and checks
 * the resulting fibres, their pose, their independence of the thread count and the error path.
 * MainRoadGraph wires the graph in its constructor, and run() executes it in a fresh context, so a
 * test can change parameters between two runs. Each run() also replaces the statistics object,
 * which the tests then query by the node ids kept beside it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorNodeInfo.h"
#include "graph/zkQuorGraphMutation.h"
#include "graph/zkQuorGraphStatistics.h"
#include "nodes_fixture.h"

using namespace nodetest;
using ::testing::HasSubstr;

namespace
{

// A graph Import -> Scatter -> Grow over a deformed mesh among the graph's inputs.
struct MainRoadGraph
{
    MainRoadGraph()
    {
        graph = std::make_shared<zkQuorGraph>();
        graph->addObject(restGrid(12, 12, "body", V3(0.0f, 0.0f, 1.0f)));
        // A mesh the import setting "body" must leave out; the tests expect a single object in the
        // result.
        graph->addObject(restGrid(2, 2, "other"));
        import = node("import1", "import");
        scatter = node("scatter1", "scatter");
        grow = node("grow1", "grow");
        graph->mutation().setParameter(import, "geometry", "body");
        graph->mutation().setParameter(scatter, "densityMultiplier", "20");
        graph->mutation().setParameter(scatter, "density", "0.3 + 0.6 * $s");
        graph->mutation().setParameter(scatter, "seed", 17);
        graph->mutation().setParameter(scatter, "relaxIterations", 2);
        graph->mutation().setParameter(grow, "lengthMax", "2");
        graph->mutation().setParameter(grow, "segmentCount", 3);
        graph->mutation().connect(import, 0, scatter, 0);
        graph->mutation().connect(scatter, 0, grow, 0);
        graph->mutation().setRootNode(grow);
        graph->refresh();
    }

    ZK::ID node(std::string const& name, std::string const& type)
    {
        ZK::ID const id = graph->mutation().createNode(name, type, ZK::ID());
        graph->refresh();
        return id;
    }

    // With finish false the fibres stay in the rest pose. Statistics belong to the latest call
    // only, so they must be read before the next run.
    std::shared_ptr<zkQuorData> run(int threads = -1, bool finish = true)
    {
        auto context = std::make_shared<zkQuorApplicationContext>();
        context->threadCount = threads;
        statistics = std::make_shared<zkQuorGraphStatistics>();
        zkQuorGraphExecution execution(graph);
        return execution.execute(context, 1.0f, statistics, finish);
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<zkQuorGraphStatistics> statistics;
    ZK::ID import, scatter, grow;
};

} // namespace

TEST(MainRoadExecution, EvaluatesIntoFibresOnTheCurrentPose)
{
    MainRoadGraph road;
    auto const raw = road.run(-1, false);
    ASSERT_TRUE(raw) << road.graph->errorString();
    ASSERT_EQ(raw->numObjects(), 1u);
    auto const rest = raw->getObject("scatter1_body_grow1");
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->getGeometryType(), ZK::GeometryType::Fibres);
    EXPECT_EQ(rest->getMetaDataString("source_object", ""), "body");
    std::size_t const fibres = valuesOf<int>(*rest, "numVertices").size();
    // The grid of 12 * 12 cells with a multiplier of 20 gives 2880 fibres at full density. The
    // density 0.3 + 0.6 * $s is at most 0.9 for $s up to 1, so the count must stay below that.
    EXPECT_GT(fibres, 1000u);
    EXPECT_LT(fibres, 2880u);
    // Three segments need four vertices per fibre.
    EXPECT_EQ(valuesOf<V3>(*rest, "P").size(), 4 * fibres);
    EXPECT_EQ(raw->getAttributeMapping(ZK::GeometryType::Fibres, "id"), "fur_id");

    // The finishing pass carries the rest-pose fibres onto the deformed mesh.
    auto const finished = road.run();
    ASSERT_TRUE(finished);
    auto const fur = finished->getObject("scatter1_body_grow1");
    ASSERT_TRUE(fur);
    auto const restRoots = valuesOf<V3>(*rest, "P");
    auto const roots = valuesOf<V3>(*fur, "P");
    ASSERT_EQ(roots.size(), restRoots.size());
    // Stepping by four visits the first vertex of each fibre, its root.
    for (std::size_t v = 0; v < roots.size(); v += 4)
        EXPECT_NEAR(roots[v].z, restRoots[v].z + 1.0f, 1e-4f);

    auto const info = road.statistics->getNodeStatistics(road.scatter);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->objects.count("scatter1_body"));
}

TEST(MainRoadExecution, SameResultWithOneFourAndThirtyTwoThreads)
{
    MainRoadGraph road;
    auto const result = road.run(1);
    // Fibres were made: an empty result would hash alike at any thread count too.
    auto const fibres = result ? result->getObject("scatter1_body_grow1") : nullptr;
    ASSERT_TRUE(fibres);
    EXPECT_FALSE(valuesOf<int>(*fibres, "numVertices").empty());
    ZK::MurmurHash const one = hashOf(result);
    // Rules out that the comparisons below merely match one default hash with another.
    EXPECT_NE(one, ZK::MurmurHash());
    EXPECT_EQ(hashOf(road.run(4)), one);
    EXPECT_EQ(hashOf(road.run(32)), one);
}

TEST(MainRoadExecution, NodeErrorsCancelTheEvaluation)
{
    MainRoadGraph road;
    // The pattern matches neither "body" nor "other", so the import node fails; its statistics
    // must still be readable afterwards.
    road.graph->mutation().setParameter(road.import, "geometry", "nothing*");
    road.graph->refresh();
    EXPECT_FALSE(road.run());
    auto const info = road.statistics->getNodeStatistics(road.import);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasError);
    EXPECT_THAT(info->errorMessage, HasSubstr("No input objects match requested geometry (nothing*)"));
}
