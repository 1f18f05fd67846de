// Single-byte flips spread over the whole bundled example cache, each copy run
// through the inspection tool (in this process, as its command line runs it):
// every run ends in a refusal (status 1, a message naming the file, nothing on
// standard output) or in an answer, an answer other than the intact cache's
// comes with a log line unless the flip rewrote a value text of the stored
// description, and none crashes or reads out of bounds.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "zkQuorCacheInfo.h"
#include "tools_test_support.h"

namespace
{

struct ToolRun
{
    int status = -1;
    std::string out;
    std::string log;
};

ToolRun runTool(std::string const& cache)
{
    std::string const file = cache;
    char const* const argv[] = {"zkQuorCacheInfo", "--hashAt", "0", "--file", file.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    // The logger writes messages to standard output and errors to standard
    // error; the tool's answer goes to `out`.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ToolRun run;
    run.status = ZK::CacheInfo::run(5, argv, out, err);
    run.log = testing::internal::GetCapturedStderr() + err.str();
    run.log += testing::internal::GetCapturedStdout();
    run.out = out.str();
    return run;
}

TEST(FlippedExampleCache, EveryFlipIsRefusedOrAnswered)
{
    // One thread: the runs are many and small.
    tbb::global_control const serial(tbb::global_control::max_allowed_parallelism, 1);
    ToolsTest::ScratchDir dir;
    ToolsTest::Run const written =
        ToolsTest::runProgram(QUOR_WRITE_EXAMPLE_PATH, ToolsTest::shellWord(dir.file("out")));
    ASSERT_EQ(written.status, 0) << written.err;
    std::string const good = ToolsTest::readFile(dir.file("out/example.fur"));
    ASSERT_GT(good.size(), 10000u);

    ToolRun const expected = runTool(dir.file("out/example.fur"));
    ASSERT_EQ(expected.status, 0) << expected.log;
    ASSERT_FALSE(expected.out.empty());

    // The stored graph description is the longest run of Base64 text.
    auto const isBase64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    };
    std::pair<std::size_t, std::size_t> description(0, 0);
    for (std::size_t begin = 0; begin < good.size();)
    {
        std::size_t end = begin;
        while (end < good.size() && isBase64(good[end]))
            ++end;
        if (end - begin > description.second - description.first)
            description = {begin, end};
        begin = end + 1;
    }
    ASSERT_GT(description.second - description.first, 1000u);

    int runs = 0;
    int rewrittenValues = 0;
    int refusals = 0;
    int sameAnswers = 0;
    int otherAnswers = 0;
    ToolsTest::forEachFlip(good, dir.path(), [&](std::size_t at, std::string const& path) {
        SCOPED_TRACE("byte " + std::to_string(at));
        ToolRun const run = runTool(path);
        ++runs;
        if (run.status == 0)
        {
            bool const same = run.out == expected.out;
            ++(same ? sameAnswers : otherAnswers);
            if (same || !run.log.empty())
                return;
            // What was read differently is said, except a changed value text
            // of the stored description that still reads as a value: the graph
            // is the one written there, and nothing tells it from an edit.
            if (at >= description.first && at < description.second)
                ++rewrittenValues;
            else
                ADD_FAILURE() << "the answer changed without a log line: " << run.out;
            return;
        }
        ++refusals;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.log.find(path), std::string::npos) << run.log;
    });
    std::cout << "Flipped example cache through the tool: " << runs << " runs, " << refusals << " refusals, "
              << sameAnswers + otherAnswers << " answers (" << sameAnswers << " as for the intact cache, "
              << otherAnswers << " other, " << rewrittenValues << " of them a stored value text read as written)"
              << std::endl;
    // The sweep reached both the file's structure and its payload.
    EXPECT_GT(refusals, 0);
    EXPECT_GT(sameAnswers, 0);
}

} // namespace
