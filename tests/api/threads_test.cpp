// Executions from several threads at once give what they give one after the
// other.
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api_test_support.h"

namespace
{

using namespace Quor::V1;

// The input of one load and execution. options keeps its defaults unless SetUp changes it.
struct Job
{
    std::string path;
    std::vector<float> times;
    GraphExecutionOptions options;
};

// Loads the cache and executes it; the digest of the result, empty when
// there was none.
std::string runJob(Job const& job, std::shared_ptr<Graph> graph = nullptr)
{
    // Without a graph each call loads its own, so two threads share none; handing one in makes
    // them execute the same graph.
    if (!graph)
        graph = Graph::loadFromCacheFile(job.path);
    std::shared_ptr<ExecutionResult> const result = executeGraph(graph, job.times, job.options);
    std::shared_ptr<GeoContainer> const geo = result ? result->geo() : nullptr;
    return geo ? ApiTest::digest(*geo) : std::string();
}

// The expected digests are made on one thread before each test body, so a test only has to compare
// its threaded runs with them.
class Threads : public testing::Test
{
protected:
    void SetUp() override
    {
        jobs[0].path = ApiTest::writeExampleCache(dir, "plain");
        jobs[0].times = {0.0f, 1.0f};
        // Each pair is a text in the example and its replacement: density goes from 2 to 5 and
        // segments from 8 to 5. With other times and UVW generation as well, the two jobs cannot
        // easily be mistaken for each other.
        jobs[1].path = ApiTest::writeExampleCache(
            dir, "dense", {{"name=\"densityMultiplier\" value=\"2\"", "name=\"densityMultiplier\" value=\"5\""},
                           {"name=\"segmentCount\" value=\"8\"", "name=\"segmentCount\" value=\"5\""}});
        jobs[1].times = {1.0f, 1.5f};
        jobs[1].options.generateUVW = true;
        for (int i = 0; i < 2; ++i)
        {
            sequential[i] = runJob(jobs[i]);
            // The work was done: fibres with points and samples at both times.
            ASSERT_NE(sequential[i].find("object scatter1_scalp_grow1 4 "), std::string::npos) << i;
            ASSERT_NE(sequential[i].find("  P 2 3 1 @" + timeText(jobs[i].times[0])), std::string::npos) << i;
            ASSERT_NE(sequential[i].find(" @" + timeText(jobs[i].times[1])), std::string::npos) << i;
        }
        // If both digests were equal, threads that mixed up their results would go unnoticed.
        ASSERT_NE(sequential[0], sequential[1]);
    }

    // Stream formatting drops trailing zeros, so 0.0f gives "0" and 1.5f gives "1.5", as the
    // digest text searched above has them; std::to_string would give "1.500000".
    static std::string timeText(float time)
    {
        std::ostringstream text;
        text << time;
        return text.str();
    }

    ApiTest::ScratchDir dir;
    Job jobs[2];
    std::string sequential[2];
};

TEST_F(Threads, TwoCachesExecutedAtOnceMatchOneAfterTheOther)
{
    // Thread timing varies from run to run, so several rounds give a clash more chances to show.
    for (int round = 0; round < 3; ++round)
    {
        std::string concurrent[2];
        // Each thread writes its own array element, and both are joined before the comparison, so
        // the test adds no data race of its own.
        std::thread first([&] { concurrent[0] = runJob(jobs[0]); });
        std::thread second([&] { concurrent[1] = runJob(jobs[1]); });
        first.join();
        second.join();
        EXPECT_EQ(concurrent[0], sequential[0]) << "round " << round;
        EXPECT_EQ(concurrent[1], sequential[1]) << "round " << round;
    }
}

TEST_F(Threads, OneGraphExecutedByTwoThreadsAtOnce)
{
    std::shared_ptr<Graph> const graph = Graph::loadFromCacheFile(jobs[1].path);
    // Taken before the threads start, to show at the end that executing leaves the loaded graph's
    // geometry as it was.
    std::string const before = ApiTest::digest(*graph->geo());
    std::string concurrent[2];
    std::thread first([&] { concurrent[0] = runJob(jobs[1], graph); });
    std::thread second([&] { concurrent[1] = runJob(jobs[1], graph); });
    first.join();
    second.join();
    // Both threads ran job 1, so both are compared with its digest, which came from a separately
    // loaded graph.
    EXPECT_EQ(concurrent[0], sequential[1]);
    EXPECT_EQ(concurrent[1], sequential[1]);
    EXPECT_EQ(ApiTest::digest(*graph->geo()), before);
}

} // namespace
