/*
 * Checks the bookkeeping of node evaluation times and the recording of trace events without
 * running a graph. The statistics test feeds a single object step by step, so later expectations
 * build on the records added earlier. The trace tests either look at the events in memory or write
 * them to a temporary JSON file and parse it back, so that the layout on disk is what gets
 * compared. The last test captures stderr to see what a failed write reports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include <rapidjson/document.h>

#include "foundation/zkQuorExecutionTrace.h"
#include "framework/zkQuorNodeInfo.h"
#include "graph/zkQuorGraphStatistics.h"

namespace
{

std::shared_ptr<zkQuorNodeInfo> record(float seconds)
{
    auto info = std::make_shared<zkQuorNodeInfo>();
    info->evaluationTime = seconds;
    return info;
}

// The process id in the name keeps test processes running at the same time from overwriting each
// other's file. The text is fully in memory before the file is removed. If it does not parse, the
// document stays null, which the caller's IsObject() check catches.
rapidjson::Document writeAndRead(zkQuorExecutionTrace const& trace)
{
    std::filesystem::path const path =
        std::filesystem::temp_directory_path() / ("quor_trace_unit_" + std::to_string(::getpid()) + ".json");
    trace.writeTraceToDisk(path.string());
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::filesystem::remove(path);
    rapidjson::Document document;
    document.Parse(text.str().c_str());
    return document;
}

} // namespace

TEST(GraphStatistics, SumsTimesAndKeepsTheLongest)
{
    zkQuorGraphStatistics statistics;
    ZK::ID const a = ZK::ID::random();
    ZK::ID const b = ZK::ID::random();
    // A null record is ignored: it adds no time and leaves no entry behind.
    statistics.addNodeStatistics(a, nullptr);
    EXPECT_EQ(statistics.getTotalEvaluationTime(), 0.0f);
    EXPECT_FALSE(statistics.getNodeStatistics(a));

    statistics.addNodeStatistics(a, record(0.5f));
    statistics.addNodeStatistics(b, record(0.25f));
    EXPECT_FLOAT_EQ(statistics.getTotalEvaluationTime(), 0.75f);
    EXPECT_FLOAT_EQ(statistics.getLongestNodeEvaluation(), 0.5f);

    // Adding to a known id replaces its record but does not take back the old time: 0.5 + 0.25 +
    // 0.5 = 1.25.
    auto const replacement = record(0.5f);
    statistics.addNodeStatistics(a, replacement);
    EXPECT_FLOAT_EQ(statistics.getTotalEvaluationTime(), 1.25f);
    EXPECT_FLOAT_EQ(statistics.getLongestNodeEvaluation(), 0.5f);
    EXPECT_EQ(statistics.getNodeStatistics(a), replacement);

    statistics.addParameterWithError(a, "amount");
    statistics.addParameterWithError(a, "amount");
    EXPECT_TRUE(statistics.doesParameterHaveError(a, "amount"));
    EXPECT_FALSE(statistics.doesParameterHaveError(b, "amount"));

    // Resetting clears the times and the parameter errors, while the node records survive, so the
    // replacement can still be looked up.
    statistics.reset();
    EXPECT_EQ(statistics.getTotalEvaluationTime(), 0.0f);
    EXPECT_EQ(statistics.getLongestNodeEvaluation(), 0.0f);
    EXPECT_FALSE(statistics.doesParameterHaveError(a, "amount"));
    EXPECT_EQ(statistics.getNodeStatistics(a), replacement);
}

TEST(ExecutionTrace, NullTraceHelpersOnlyRunTheBody)
{
    // A null pointer stands for tracing switched off. The helpers must accept it, still run the
    // body exactly once, and hand back the key they were given.
    std::shared_ptr<zkQuorExecutionTrace> const none;
    int runs = 0;
    zkQuorTraceDuration(none, zkQuorExecutionTrace::Key("x", ""), [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(zkQuorTraceBeginAsync(none, zkQuorExecutionTrace::AsyncKey("a", "c", 7), {}).id, 7);
    zkQuorTraceEndAsync(none, zkQuorExecutionTrace::AsyncKey("a", "c", 7));
}

TEST(ExecutionTrace, ThrowingBodyStillEndsItsDuration)
{
    auto const trace = std::make_shared<zkQuorExecutionTrace>();
    EXPECT_THROW(zkQuorTraceDuration(trace, zkQuorExecutionTrace::Key("work", "cat"),
                                     [] { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    // Has to be an ASSERT, since the next lines index the second event.
    ASSERT_EQ(trace->events().size(), 2u);
    EXPECT_EQ(trace->events()[1].phase, "E");
    EXPECT_EQ(trace->events()[1].name, "work");
}

TEST(ExecutionTrace, WritesEventsInTheTraceEventLayout)
{
    zkQuorExecutionTrace trace;
    trace.beginTraceAsync(zkQuorExecutionTrace::AsyncKey("execute", "", 1), {});
    trace.traceInstant(zkQuorExecutionTrace::Key("mem", "memUsage"),
                       zkQuorExecutionTraceArgs{{"i", std::int64_t(5)}, {"d", 0.5}, {"s", "x"}, {"b", true}});
    trace.beginTraceDuration(zkQuorExecutionTrace::Key("phase", "zkQuorNode"), {});
    trace.endTraceDuration(zkQuorExecutionTrace::Key("phase", "zkQuorNode"));
    trace.endTraceAsync(zkQuorExecutionTrace::AsyncKey("execute", "", 1));

    rapidjson::Document const document = writeAndRead(trace);
    ASSERT_TRUE(document.IsObject());
    ASSERT_EQ(document.MemberCount(), 1u);
    auto const& events = document["traceEvents"];
    ASSERT_EQ(events.Size(), 5u);

    // Lower-case "b" and "e" are the async pair, upper-case "B" and "E" the duration pair, "i" the
    // instant event, in the order they were recorded above.
    char const* const phases[] = {"b", "i", "B", "E", "e"};
    for (rapidjson::SizeType i = 0; i < events.Size(); ++i)
    {
        auto const& event = events[i];
        EXPECT_STREQ(event["ph"].GetString(), phases[i]);
        EXPECT_EQ(event["pid"].GetInt64(), 0);
        EXPECT_EQ(event["tid"].GetInt64(), events[0]["tid"].GetInt64());
        EXPECT_GE(event["ts"].GetInt64(), 0);
    }
    EXPECT_EQ(events[0]["id"].GetInt64(), 1);
    // Duration events carry no id, and empty arguments leave out "args" altogether instead of
    // writing an empty object.
    EXPECT_FALSE(events[2].HasMember("id"));
    EXPECT_FALSE(events[2].HasMember("args"));
    EXPECT_FALSE(events[0].HasMember("args"));

    auto const& args = events[1]["args"];
    std::vector<std::string> names;
    for (auto const& member : args.GetObject())
        names.push_back(member.name.GetString());
    // Arguments keep the order in which they were given, and the reads below check that each kept
    // its own JSON type.
    EXPECT_EQ(names, (std::vector<std::string>{"i", "d", "s", "b"}));
    EXPECT_EQ(args["i"].GetInt64(), 5);
    EXPECT_EQ(args["d"].GetDouble(), 0.5);
    EXPECT_STREQ(args["s"].GetString(), "x");
    EXPECT_TRUE(args["b"].GetBool());
    EXPECT_STREQ(events[1]["cat"].GetString(), "memUsage");
}

// A trace that cannot be written says so and where: the execution asked for
// a file, and finding none afterwards would be the only hint otherwise.
TEST(ExecutionTrace, AnUnwritablePathIsReported)
{
    zkQuorExecutionTrace trace;
    trace.traceInstant(zkQuorExecutionTrace::Key("mem", "memUsage"), {});
    std::string const path = "/nonexistent_quor_folder/trace.json";
    testing::internal::CaptureStderr();
    trace.writeTraceToDisk(path);
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Cannot write the execution trace to " + path), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(path));
}
