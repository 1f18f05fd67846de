/*
 * Runs three nodes in a chain on one small graph and checks both what comes out and that it can be
 * repeated. A fixture struct owns the graph and the nodes and sets their parameters; each node's
 * result is the next node's input, and a failed step ends the chain with null. One test goes step
 * by step so it can compare fibres with the points they grew from, the other hashes the final
 * result under different thread counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/zkMurmurHash.h"
#include "nodes/zkQuorGrow.h"
#include "nodes/zkQuorImport.h"
#include "nodes/zkQuorScatter.h"
#include "nodes_fixture.h"

using namespace nodetest;

namespace
{

// Import -> Scatter -> Grow over a deformed mesh of the graph's input
// container, each node run through its evaluation sequence in turn.
struct Pipeline
{
    Pipeline()
    {
        // The offset of 1 in z is the deformation that the first test reads back as
        // motion_offset.z.
        fixture.graph->addObject(restGrid(10, 10, "body", V3(0.0f, 0.0f, 1.0f)));
        import = fixture.add<zkQuorImport>("import1", 1);
        scatter = fixture.add<zkQuorScatter>("scatter1", 2);
        grow = fixture.add<zkQuorGrow>("grow1", 3);
        scatter->getParameterPtr("densityMultiplier")->setExpr("50");
        // Varies over the surface: $t = 0 gives 0.25 and $t = 1 gives 0.75.
        scatter->getParameterPtr("density")->setExpr("0.25 + 0.5 * $t");
        scatter->getParameterPtr("relaxIterations")->setInt(1);
        grow->getParameterPtr("lengthMin")->setExpr("0.5");
        grow->getParameterPtr("lengthMax")->setExpr("1.5");
    }

    std::shared_ptr<zkQuorData> run()
    {
        auto const meshes = GraphFixture::run(import);
        auto const points = meshes ? GraphFixture::run(scatter, {meshes}) : nullptr;
        return points ? GraphFixture::run(grow, {points}) : nullptr;
    }

    GraphFixture fixture;
    std::shared_ptr<zkQuorImport> import;
    std::shared_ptr<zkQuorScatter> scatter;
    std::shared_ptr<zkQuorGrow> grow;
};

} // namespace

TEST(MainRoad, ImportScatterGrowMakesOneFibrePerPoint)
{
    Pipeline pipeline;
    auto const meshes = GraphFixture::run(pipeline.import);
    ASSERT_TRUE(meshes);
    auto const points = GraphFixture::run(pipeline.scatter, {meshes});
    ASSERT_TRUE(points && points->getObject("scatter1_body"));
    auto const fur = GraphFixture::run(pipeline.grow, {points});
    ASSERT_TRUE(fur);
    ASSERT_EQ(fur->numObjects(), 1u);
    // Each node adds its own name, Scatter in front and Grow behind, while source_object still
    // names the original mesh.
    auto const fibres = fur->getObject("scatter1_body_grow1");
    ASSERT_TRUE(fibres);
    EXPECT_EQ(fibres->getMetaDataString("source_object", ""), "body");
    auto const pointIds = valuesOf<float>(*points->getObject("scatter1_body"), "id");
    EXPECT_EQ(valuesOf<float>(*fibres, "id"), pointIds);
    // Each fibre has 11 vertices, so 50 points would give 550 positions.
    EXPECT_EQ(valuesOf<V3>(*fibres, "P").size(), 11 * pointIds.size());
    // Roots in the rest pose, motion carrying them onto the deformed surface.
    for (V3 const& offset : valuesOf<V3>(*fibres, "motion_offset"))
        EXPECT_NEAR(offset.z, 1.0f, 1e-5f);
}

TEST(MainRoad, ResultsAreIdenticalWithAnyThreadCount)
{
    Pipeline pipeline;
    auto run = [&] {
        auto const result = pipeline.run();
        EXPECT_TRUE(result) << pipeline.fixture.graph->errorString();
        // Fibres were made: an empty result would hash alike at any thread
        // count too.
        auto const fibres = result ? result->getObject("scatter1_body_grow1") : nullptr;
        EXPECT_TRUE(fibres && !valuesOf<int>(*fibres, "numVertices").empty());
        return hashOf(result);
    };
    // The single-threaded hash is the reference for the other two counts.
    ZK::MurmurHash const one = withThreads(1, run);
    EXPECT_EQ(withThreads(4, run), one);
    EXPECT_EQ(withThreads(32, run), one);
}
