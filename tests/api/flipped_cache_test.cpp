// Single-byte flips spread over a whole example cache, each copy loaded as a
// graph through the public library: every load throws GraphError naming the
// file (no cache, or a damaged graph description) or gives a graph, and none crashes or reads out of bounds. Graphs whose
// stored objects differ from the intact cache's are executed as well.
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "api_test_support.h"

namespace
{

using namespace Quor::V1;

TEST(FlippedCache, EveryFlipIsRefusedOrLoaded)
{
    tbb::global_control const serial(tbb::global_control::max_allowed_parallelism, 1);
    ApiTest::ScratchDir dir;
    std::string const example = ApiTest::writeExampleCache(dir, "example");
    std::string const good = ToolsTest::readFile(example);
    ASSERT_GT(good.size(), 10000u);
    std::string const expected = ApiTest::digest(*Graph::loadFromCacheFile(example)->geo());

    int runs = 0;
    int refusals = 0;
    int sameGraphs = 0;
    int otherGraphs = 0;
    int executed = 0;
    ToolsTest::forEachFlip(good, dir.path(), [&](std::size_t at, std::string const& path) {
        SCOPED_TRACE("byte " + std::to_string(at));
        ++runs;
        testing::internal::CaptureStderr();
        std::shared_ptr<Graph> graph;
        std::string refusal;
        try
        {
            graph = Graph::loadFromCacheFile(path);
        }
        catch (GraphError const& error)
        {
            refusal = error.what();
        }
        std::string log = testing::internal::GetCapturedStderr();
        if (!graph)
        {
            ++refusals;
            // A file that is no cache, or a graph description that a flip damaged.
            EXPECT_TRUE(refusal == "Failed to load cache file: " + path ||
                        refusal.rfind("Cannot load the graph of " + path + ": ", 0) == 0)
                << refusal;
            EXPECT_NE((log + refusal).find(path), std::string::npos) << log;
        }
        else if (ApiTest::digest(*graph->geo()) == expected)
            ++sameGraphs;
        else
        {
            ++otherGraphs;
            testing::internal::CaptureStderr();
            std::shared_ptr<ExecutionResult> const result = executeGraph(graph, {0.0f}, GraphExecutionOptions());
            log = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(result) << log;
            ++executed;
        }
    });
    std::cout << "Flipped example cache through the public library: " << runs << " runs, " << refusals
              << " refusals, " << sameGraphs + otherGraphs << " graphs (" << sameGraphs
              << " with the intact stored objects, " << otherGraphs << " other, " << executed << " executed)"
              << std::endl;
    EXPECT_GT(refusals, 0);
    EXPECT_GT(sameGraphs, 0);
}

} // namespace
