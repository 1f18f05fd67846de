/*
 * Builds small node graphs, evaluates them with zkQuorGraphExecution, and checks the resulting
 * block, the statistics, the error text and the trace file. Most tests describe the graph through
 * GraphBuilder, name a root and call the run helper; those that look at the evaluated copy of the
 * graph use the executor directly, because the copy is reached through it. The caller's graph is
 * expected to stay untouched, so globals, variables and errors are looked for on the copy. The
 * test nodes share static state (the block log, the meeting counters and a throw switch), which a
 * test sets before it evaluates. Graphs too large or too odd for the builder, such as long chains
 * and cycles, are written as XML, and the tests that exhaust memory run in child processes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <limits>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <pthread.h>
#include <rapidjson/document.h>
#include <tbb/cache_aligned_allocator.h>

#include "execution/zkQuorFinishingPass.h"
#include "execution_test_support.h"
#include "framework/zkQuorNodeInfo.h"

using namespace ExecTest;

namespace
{

// Gives the x values expected after additions to a source's points 0, 1, 2 and so on: range(4, 3)
// is 3, 4, 5, 6.
std::vector<float> range(int count, float add)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<float>(i) + add);
    return values;
}

// A host context that answers every query differently from the base.
class HostContext : public zkQuorApplicationContext
{
public:
    bool supportsInstances() const override { return true; }
    int varyingInterpolation() const override { return 1; }
    int evaluationMode() const override { return 1; }
};

} // namespace

TEST(GraphExecution, ChainPassesOneBlockWithoutCopies)
{
    // The log is one instance shared by the tests of this process, and other tests use the same
    // node names, so old entries have to go first.
    BlockLog::instance().clear();
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const a = b.node("a", "exec_add");
    ZK::ID const c = b.node("c", "exec_add");
    // Node a keeps its default amount of 1, so every x grows by 1 + 2 = 3.
    b.set(c, "amount", "2");
    b.connect(src, a, 0);
    b.connect(a, c, 0);
    b.root(c);

    auto const result = run(b.graph);
    ASSERT_TRUE(result);
    EXPECT_EQ(xs(result, "src"), range(4, 3.0f));
    // The log holds addresses of blocks. If the block is handed on without a copy, the address the
    // source recorded turns up at both inputs and as the final result.
    void const* made = BlockLog::instance().get("src.out");
    EXPECT_EQ(BlockLog::instance().get("a.in"), made);
    EXPECT_EQ(BlockLog::instance().get("c.in"), made);
    EXPECT_EQ(result.get(), made);
}

TEST(GraphExecution, FanOutGivesEveryConsumerItsOwnCopy)
{
    BlockLog::instance().clear();
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const one = b.node("one", "exec_add");
    ZK::ID const ten = b.node("ten", "exec_add");
    ZK::ID const gather = b.node("gather", "exec_gather");
    // The amounts 1 and 10 tell the branches apart. The add node changes its block in place, so a
    // shared block would show the sum of both in each branch.
    b.set(ten, "amount", "10");
    b.set(gather, "numInputs", 2);
    b.connect(src, one, 0);
    b.connect(src, ten, 0);
    b.connect(one, gather, 0);
    b.connect(ten, gather, 1);
    b.root(gather);

    auto const result = run(b.graph);
    ASSERT_TRUE(result);
    // The gather node puts the input's index before each object's name, which keeps the two
    // objects called "src" apart.
    EXPECT_EQ(xs(result, "0_src"), range(4, 1.0f));
    EXPECT_EQ(xs(result, "1_src"), range(4, 10.0f));
    void const* made = BlockLog::instance().get("src.out");
    EXPECT_NE(BlockLog::instance().get("one.in"), made);
    EXPECT_NE(BlockLog::instance().get("ten.in"), made);
    // It is not enough that both differ from the source's block; the two consumers must not share
    // one copy either.
    EXPECT_NE(BlockLog::instance().get("one.in"), BlockLog::instance().get("ten.in"));
}

TEST(GraphExecution, InputsArriveInInputOrder)
{
    GraphBuilder b;
    ZK::ID const gather = b.node("gather", "exec_gather");
    char const* names[] = {"s0", "s1", "s2"};
    for (int i = 0; i < 3; ++i)
    {
        ZK::ID const source = b.node(names[i], "exec_source");
        // Source i makes i + 1 points, so the size of an object tells which source it came from,
        // whatever order the sources ran in.
        b.set(source, "count", i + 1);
        b.connect(source, gather, i);
    }
    b.root(gather);

    auto const result = run(b.graph);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->numObjects(), 3u);
    EXPECT_EQ(xs(result, "0_s0").size(), 1u);
    EXPECT_EQ(xs(result, "1_s1").size(), 2u);
    EXPECT_EQ(xs(result, "2_s2").size(), 3u);
}

TEST(GraphExecution, NodeWithOnlyALaterInputConnectedNeverRuns)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const gather = b.node("gather", "exec_gather");
    // Input 0 stays open and only input 1 is connected. The source still runs and gets a record,
    // but the gather node is not evaluated and the result is empty.
    b.connect(src, gather, 1);
    b.root(gather);

    auto const statistics = std::make_shared<zkQuorGraphStatistics>();
    auto const result = run(b.graph, nullptr, 1.0f, statistics);
    EXPECT_FALSE(result);
    EXPECT_TRUE(statistics->getNodeStatistics(src));
    EXPECT_FALSE(statistics->getNodeStatistics(gather));
}

TEST(GraphExecution, NodesWithTheSameNameStayTwoNodes)
{
    GraphBuilder b;
    ZK::ID const first = b.node("twin", "exec_source");
    ZK::ID const second = b.node("twin", "exec_source");
    ZK::ID const gather = b.node("gather", "exec_gather");
    // The nodes can be told apart by id alone. Different counts show that neither the settings nor
    // the blocks of one were taken for those of the other.
    b.set(first, "count", 2);
    b.set(second, "count", 5);
    b.set(gather, "numInputs", 2);
    b.connect(first, gather, 0);
    b.connect(second, gather, 1);
    b.root(gather);

    auto const result = run(b.graph);
    ASSERT_TRUE(result);
    EXPECT_EQ(xs(result, "0_twin").size(), 2u);
    EXPECT_EQ(xs(result, "1_twin").size(), 5u);
}

TEST(GraphExecution, NodeWithManyInputsGathersThemAll)
{
    GraphBuilder b;
    ZK::ID const first = b.node("first", "exec_source");
    ZK::ID const last = b.node("last", "exec_source");
    ZK::ID const gather = b.node("gather", "exec_gather");
    // The number of inputs is set twice, as the node's parameter and in the graph's description,
    // and the two have to agree. The last valid index is then 149.
    b.set(gather, "numInputs", 150);
    b.graph->description().items().getNode(gather, true).asIO().setNumInputs(150);
    b.connect(first, gather, 0);
    b.connect(last, gather, 149);
    b.root(gather);

    auto const result = run(b.graph);
    ASSERT_TRUE(result);
    // The 148 inputs between the first and the last are open; they add no object and do not hold
    // the node back.
    EXPECT_EQ(result->numObjects(), 2u);
    EXPECT_EQ(xs(result, "0_first").size(), 4u);
    EXPECT_EQ(xs(result, "149_last").size(), 4u);
}

TEST(GraphExecution, FailingNodeCancelsTheEvaluation)
{
    // The node can be made to fail in two ways, and both have to end alike: no exception for the
    // caller, an empty result and the message kept.
    for (char const* failure : {"fail", "throw"})
    {
        SCOPED_TRACE(failure);
        GraphBuilder b;
        ZK::ID const src = b.node("src", "exec_source");
        ZK::ID const bad = b.node("bad", "exec_add");
        ZK::ID const after = b.node("after", "exec_add");
        b.set(bad, failure, true);
        b.connect(src, bad, 0);
        b.connect(bad, after, 0);
        b.root(after);

        auto const statistics = std::make_shared<zkQuorGraphStatistics>();
        // The executor is used directly because the error is recorded on its copy of the graph,
        // which is read below.
        zkQuorGraphExecution execution(b.graph);
        std::shared_ptr<zkQuorData> result;
        EXPECT_NO_THROW(result = execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f, statistics,
                                                   true));
        EXPECT_FALSE(result);
        EXPECT_TRUE(execution.graph()->hasError());
        // The message starts with the name of the node that failed, so the error can be traced to
        // its place in the graph.
        EXPECT_NE(execution.graph()->errorString().find("( bad in None ) "), std::string::npos)
            << execution.graph()->errorString();
        EXPECT_NE(execution.graph()->errorString().find("on purpose"), std::string::npos);
        // The error belongs to the evaluated copy; the graph that was handed in must stay without
        // one.
        EXPECT_FALSE(b.graph->hasError());

        // The records show how far the evaluation came: the source finished, the failing node has
        // a record with an error and no objects, and the node behind it did not run.
        ASSERT_TRUE(statistics->getNodeStatistics(src));
        auto const record = statistics->getNodeStatistics(bad);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->hasError);
        EXPECT_NE(record->errorMessage.find("on purpose"), std::string::npos);
        EXPECT_TRUE(record->objects.empty());
        EXPECT_FALSE(statistics->getNodeStatistics(after));
    }
}

TEST(GraphExecution, ExceptionWhileBuildingTheFlowGraphGivesNothing)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const add = b.node("add", "exec_add");
    b.connect(src, add, 0);
    b.root(add);
    zkQuorGraphExecution execution(b.graph);
    // The switch is static and acts on every add node, so it is set just before the evaluation and
    // cleared right after it. The later evaluation with the same executor needs it off.
    AddNode::throwInRequires = true;
    std::shared_ptr<zkQuorData> result;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(result = execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f,
                                               std::make_shared<zkQuorGraphStatistics>(), true));
    std::string const errors = testing::internal::GetCapturedStderr();
    AddNode::throwInRequires = false;
    EXPECT_FALSE(result);
    EXPECT_NE(errors.find("requires failed on purpose"), std::string::npos);
    // The executor stays usable.
    EXPECT_TRUE(execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f,
                                  std::make_shared<zkQuorGraphStatistics>(), true));
}

TEST(GraphExecution, GraphWithoutRootGivesNothingAndResetsStatistics)
{
    GraphBuilder b;
    b.node("src", "exec_source");
    auto const statistics = std::make_shared<zkQuorGraphStatistics>();
    ZK::ID const stale = ZK::ID::random();
    // An entry from before the run: it must be gone afterwards, although nothing was evaluated.
    statistics->addParameterWithError(stale, "amount");
    EXPECT_FALSE(run(b.graph, nullptr, 1.0f, statistics));
    EXPECT_FALSE(statistics->doesParameterHaveError(stale, "amount"));
    EXPECT_EQ(statistics->getTotalEvaluationTime(), 0.0f);
}

TEST(GraphExecution, WritesGlobalsAndVariablesOnItsCopyOnly)
{
    GraphBuilder b;
    b.root(b.node("src", "exec_source"));
    auto const host = std::make_shared<HostContext>();
    host->density = 0.5f;
    host->width = 2.0f;
    host->length = 3.0f;
    host->imageSearchPath = "/textures";

    zkQuorGraphExecution execution(b.graph);
    ASSERT_TRUE(execution.execute(host, 7.25f, std::make_shared<zkQuorGraphStatistics>(), false));
    // A reference into the graph the executor holds, so the executor has to outlive it.
    zkQuorGraph const& copy = *execution.graph();
    EXPECT_FLOAT_EQ(copy.getGlobalFloat("density", 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(copy.getGlobalFloat("width", 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(copy.getGlobalFloat("length", 1.0f), 3.0f);
    // This value, the evaluation mode and the instance support come from the virtual queries
    // HostContext overrides, the others from plain fields set above.
    EXPECT_EQ(copy.getGlobalInt("varyingInterp", 0), 1);
    EXPECT_EQ(copy.getGlobalInt("evaluation_mode", 0), 1);
    EXPECT_TRUE(copy.getGlobalBoolean("supportsInstances", false));
    EXPECT_EQ(copy.getGlobalString("imageSearchPath", ""), "/textures");
    // The host sets no seed; the execution writes this one itself.
    EXPECT_EQ(copy.getGlobalInt("seed", 0), 1976);
    EXPECT_FLOAT_EQ(copy.getVariableValue<float>("time"), 7.25f);
    EXPECT_FLOAT_EQ(copy.getSampleTime(), 7.25f);
    EXPECT_EQ(host->owner, "");

    // A global or variable found here would mean that the execution had written to the caller's
    // graph and not to its copy.
    EXPECT_FALSE(b.graph->description().hasGlobal("seed"));
    EXPECT_EQ(b.graph->numVariables(), 0);

    zkQuorGraphExecution base(b.graph);
    base.execute(std::make_shared<zkQuorApplicationContext>(), 0.0f, std::make_shared<zkQuorGraphStatistics>(), false);
    // The base context gives different answers, which shows that the 1 and the true above came
    // from the host and are not fixed.
    EXPECT_EQ(base.graph()->getGlobalInt("evaluation_mode", 0), 2);
    EXPECT_FALSE(base.graph()->getGlobalBoolean("supportsInstances", false));
}

TEST(GraphExecution, FrameIsTheTimeRoundedHalfUp)
{
    struct Case
    {
        float time;
        float frame;
    };
    // Rounding half up is floor(time + 0.5): 2.5 gives 3, 2.4999 gives 2, -0.5 gives 0 and -1.5
    // gives -1. The negative cases rule out rounding half away from zero, which would give -1 and
    // -2, and 2.5 rules out rounding half to even.
    GraphBuilder b;
    b.root(b.node("src", "exec_source"));
    for (Case const c : {Case{2.5f, 3.0f}, Case{2.4999f, 2.0f}, Case{-0.5f, 0.0f}, Case{-1.5f, -1.0f}})
    {
        zkQuorGraphExecution execution(b.graph);
        execution.execute(std::make_shared<zkQuorApplicationContext>(), c.time,
                          std::make_shared<zkQuorGraphStatistics>(), false);
        EXPECT_EQ(execution.graph()->getVariableValue<float>("F"), c.frame) << c.time;
        EXPECT_EQ(execution.graph()->getVariableValue<float>("frame"), c.frame) << c.time;
        EXPECT_EQ(execution.graph()->getVariableValue<float>("time"), c.time);
    }
}

TEST(GraphExecution, ResultCarriesNoFunctionSetsAndStatisticsDescribeNodes)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const add = b.node("add", "exec_add");
    b.connect(src, add, 0);
    b.root(add);
    // The result must be free of these parts whether or not the finishing step runs.
    for (bool finish : {false, true})
    {
        auto const statistics = std::make_shared<zkQuorGraphStatistics>();
        auto const result = run(b.graph, nullptr, 1.0f, statistics, finish);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->meshFunctionSets.empty());
        EXPECT_TRUE(result->meshFunctionSetNames.empty());
        EXPECT_FALSE(result->strandSystem);

        auto const record = statistics->getNodeStatistics(add);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->name, "add");
        EXPECT_EQ(record->type, "exec_add");
        EXPECT_EQ(record->particleCount, 4);
        // The objects are listed under their own names. The add node passes on the source's
        // object, so its record holds "src" and not "add".
        EXPECT_EQ(record->objects.count("src"), 1u);
        EXPECT_EQ(record->globalVariables.count("frame"), 1u);
        EXPECT_GE(statistics->getTotalEvaluationTime(), record->evaluationTime);
    }
}

TEST(GraphExecution, ResultDoesNotDependOnTheThreadCount)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const add = b.node("add", "exec_add");
    b.set(src, "count", 20000);
    // The amount is an expression worked out for each point: x grows by twice itself, so point 3
    // ends at 3 + 6 = 9. With 20000 points there is enough work to divide among threads.
    b.set(add, "amount", "$P[0] * 2");
    b.connect(src, add, 0);
    b.root(add);
    // One evaluation is held to a single thread, the other uses the context's default. The values
    // are compared exactly, so the division of the work must not change a single one.
    auto single = std::make_shared<zkQuorApplicationContext>();
    single->threadCount = 1;
    auto const one = xs(run(b.graph, single), "src");
    auto const all = xs(run(b.graph), "src");
    ASSERT_EQ(one.size(), 20000u);
    EXPECT_EQ(one, all);
    EXPECT_EQ(one[3], 9.0f);
}

TEST(GraphExecution, TimingLineOnlyAtHighestVerbosity)
{
    GraphBuilder b;
    b.root(b.node("src", "exec_source"));
    // The owner's name opens the timing line, which makes the line easy to find in the captured
    // output.
    b.graph->setOwner("shape1");
    for (int verbosity : {0, 1, 2})
    {
        auto context = std::make_shared<zkQuorApplicationContext>();
        context->verbosity = verbosity;
        testing::internal::CaptureStdout();
        run(b.graph, context);
        std::string const out = testing::internal::GetCapturedStdout();
        std::size_t const at = out.find("shape1's Graph Execution Took: ");
        if (verbosity < 2)
            EXPECT_EQ(at, std::string::npos) << out;
        else
        {
            ASSERT_NE(at, std::string::npos) << out;
            // The opening is 31 characters long, so a search from 40 characters on starts beyond
            // it and would find a second timing line.
            EXPECT_EQ(out.find("Graph Execution Took", at + 40), std::string::npos);
            EXPECT_NE(out.find("s.", at), std::string::npos);
        }
    }
}

TEST(GraphExecution, TraceFileHoldsTheExecutionEvents)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time from writing to
    // one file. A file left over from earlier is removed, since the first check expects none.
    fs::path const path = fs::temp_directory_path() / ("quor_trace_" + std::to_string(::getpid()) + ".json");
    fs::remove(path);

    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const add = b.node("add", "exec_add");
    b.connect(src, add, 0);
    b.root(add);

    zkQuorGraphExecution untraced(b.graph);
    untraced.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f, std::make_shared<zkQuorGraphStatistics>(),
                     true);
    EXPECT_FALSE(fs::exists(path));

    zkQuorGraphExecution execution(b.graph);
    execution.setTraceFilename(path.string());
    // Both passes write to the same path. The second has to replace the first one's trace:
    // appended, the file would hold two JSON documents and fail to parse.
    for (int pass = 0; pass < 2; ++pass)
        execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f,
                          std::make_shared<zkQuorGraphStatistics>(), true);

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    rapidjson::Document document;
    document.Parse(text.str().c_str());
    ASSERT_FALSE(document.HasParseError()) << text.str();
    ASSERT_TRUE(document.HasMember("traceEvents"));
    auto const& events = document["traceEvents"];
    ASSERT_GT(events.Size(), 4u);

    auto const& first = events[0];
    // In the trace event format a lower-case "b" and "e" mark the ends of an asynchronous event,
    // matched by id, while "B" and "E" mark a stretch on one thread and "i" a single moment.
    EXPECT_STREQ(first["name"].GetString(), "execute");
    EXPECT_STREQ(first["ph"].GetString(), "b");
    EXPECT_EQ(first["id"].GetInt64(), 1);

    // Events are counted by name and phase, such as "execute/b", so a missing or doubled begin or
    // end shows up as a wrong count.
    std::map<std::string, int> seen;
    for (auto const& event : events.GetArray())
    {
        EXPECT_EQ(event["pid"].GetInt64(), 0);
        std::string const key = std::string(event["name"].GetString()) + "/" + event["ph"].GetString();
        ++seen[key];
        if (key == "graphTotalMemUsage/i")
        {
            EXPECT_STREQ(event["cat"].GetString(), "memUsage");
            EXPECT_TRUE(event["args"]["bytes"].IsInt64());
        }
        if (key == "add.runEngine/B")
        {
            EXPECT_STREQ(event["cat"].GetString(), "zkQuorNode");
        }
    }
    EXPECT_EQ(seen["execute/b"], 1);   // the second execution's trace only
    EXPECT_EQ(seen["execute/e"], 1);
    EXPECT_EQ(seen["prepareGraph/B"], 1);
    EXPECT_EQ(seen["prepareGraph/E"], 1);
    EXPECT_EQ(seen["applyGeometryTransformation/B"], 1);
    EXPECT_EQ(seen["src.runEngine/B"], 1);
    EXPECT_EQ(seen["add.runEngine/E"], 1);
    EXPECT_EQ(seen["addMemUsage/i"], 1);
    fs::remove(path);
}

// Two independent branches of a graph overlap in time: each branch's node
// waits in its evaluation for the other to start, so the trace shows both
// evaluations under way at once only when the branches run side by side.
TEST(GraphExecution, IndependentBranchesRunSideBySide)
{
    namespace fs = std::filesystem;
    fs::path const path = fs::temp_directory_path() / ("quor_branches_" + std::to_string(::getpid()) + ".json");
    GraphBuilder b;
    ZK::ID const left = b.node("left", "exec_meet");
    ZK::ID const right = b.node("right", "exec_meet");
    ZK::ID const gather = b.node("gather", "exec_gather");
    b.set(gather, "numInputs", 2);
    b.connect(left, gather, 0);
    b.connect(right, gather, 1);
    b.root(gather);

    // The counters are static and shared by all meet nodes, so they are set to their starting
    // values before the evaluation begins.
    MeetNode::arrived = 0;
    MeetNode::partners = 2;
    auto context = std::make_shared<zkQuorApplicationContext>();
    // Each meet node holds its thread while it waits for its partner, so at least two threads are
    // needed for both to be under way.
    context->threadCount = 4;
    zkQuorGraphExecution execution(b.graph);
    execution.setTraceFilename(path.string());
    auto const result = execution.execute(context, 1.0f, std::make_shared<zkQuorGraphStatistics>(), true);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->getObject("0_left"));
    EXPECT_TRUE(result->getObject("1_right"));

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Everything has been read into the text by now, so the file can go before the assertions
    // below can end the test.
    file.close();
    fs::remove(path);
    rapidjson::Document document;
    document.Parse(text.str().c_str());
    ASSERT_FALSE(document.HasParseError()) << text.str();
    // Keeps the time stamp of each event under name and phase, for example "left.pre/B".
    std::map<std::string, std::int64_t> at;
    for (auto const& event : document["traceEvents"].GetArray())
        at[std::string(event["name"].GetString()) + "/" + event["ph"].GetString()] = event["ts"].GetInt64();
    // The look-ups below use operator[], which would insert a missing key with time 0 and could
    // let a comparison pass by accident.
    for (char const* key : {"left.pre/B", "left.pre/E", "right.pre/B", "right.pre/E", "gather.pre/B"})
        ASSERT_EQ(at.count(key), 1u) << key;
    // Each began before the other ended; the gathering node came after both.
    EXPECT_LT(at["left.pre/B"], at["right.pre/E"]);
    EXPECT_LT(at["right.pre/B"], at["left.pre/E"]);
    // Equal stamps are allowed, because the gathering node may start within the same tick of the
    // clock in which the last branch ended.
    EXPECT_GE(at["gather.pre/B"], std::max(at["left.pre/E"], at["right.pre/E"]));
}

TEST(GraphExecution, MissingContextOrGraphIsRefused)
{
    GraphBuilder b;
    b.root(b.node("src", "exec_source"));
    zkQuorGraphExecution execution(b.graph);
    EXPECT_FALSE(execution.execute(nullptr, 1.0f, std::make_shared<zkQuorGraphStatistics>(), true));
    // The constructor accepts a null graph; the refusal comes from execute, as an empty result.
    zkQuorGraphExecution empty(nullptr);
    EXPECT_FALSE(empty.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f,
                               std::make_shared<zkQuorGraphStatistics>(), true));
}

// The edit interface refuses cycles, but a description written elsewhere can
// still hold one: the execution must report it instead of waiting forever.
TEST(GraphExecution, CycleInTheDescriptionIsReported)
{
    GraphBuilder b;
    ZK::ID const first = b.node("first", "exec_add");
    ZK::ID const second = b.node("second", "exec_add");
    b.connect(first, second, 0);
    b.root(second);

    // From here on the XML is edited directly, past the interface that would refuse the second
    // connection.
    pugi::xml_node const items = b.graph->description().getRootHandle().child("items");
    auto const byId = [&](ZK::ID const& id) {
        return items.find_child_by_attribute("node", "id", id.toString().c_str());
    };
    pugi::xml_node const secondOutput = byId(second).child("outputs").child("ref");
    pugi::xml_node firstInput = byId(first).child("inputs").child("ref");
    ASSERT_TRUE(secondOutput && firstInput);
    // An input's ref names in its value the id of the output it reads. Given the output of the
    // second node, the first now reads the node that reads it.
    firstInput.attribute("value").set_value(secondOutput.attribute("id").value());
    // Makes the graph take up the edited description; the executor is created after that.
    b.graph->refresh();

    zkQuorGraphExecution execution(b.graph);
    std::shared_ptr<zkQuorData> result;
    // The null statistics are on purpose: the evaluation has to do without them.
    EXPECT_NO_THROW(result = execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f, nullptr, true));
    EXPECT_FALSE(result);
    EXPECT_NE(execution.graph()->errorString().find("dependency cycle"), std::string::npos)
        << execution.graph()->errorString();
}

namespace
{

// The description of count nodes n0, n1, ... with fixed ids: node i reads,
// input by input, the outputs of the nodes inputsOf(i) lists. A node reading
// none is a source, one reading one an add node, one reading more a gather
// node. The last node is root.
std::string graphDescription(int count, std::function<std::vector<int>(int)> const& inputsOf)
{
    // The first group of the id tells what it belongs to: 1 a node, 2 its output, 3 + k its input
    // k. The last group is the node's index in hex, so id(1, 10) ends in "00000000000a". The 36
    // characters and the terminator fit the buffer.
    auto const id = [](int kind, int index) {
        char text[40];
        std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", kind, index);
        return std::string(text);
    };
    std::string xml = "<quor-graph version=\"2\"><items>";
    for (int i = 0; i < count; ++i)
    {
        std::vector<int> const inputs = inputsOf(i);
        // The number of inputs alone decides the type: none, one, or several.
        char const* const type = inputs.empty() ? "exec_source" : inputs.size() == 1 ? "exec_add" : "exec_gather";
        xml += "<node id=\"" + id(1, i) + "\" name=\"n" + std::to_string(i) + "\" type=\"" + type + "\"><inputs>";
        for (std::size_t k = 0; k < inputs.size(); ++k)
            xml += "<ref id=\"" + id(3 + static_cast<int>(k), i) + "\" value=\"" + id(2, inputs[k]) + "\"/>";
        xml += "</inputs><outputs><ref id=\"" + id(2, i) + "\"/></outputs></node>";
    }
    xml += "</items><globals><metadata name=\"_cleanstateversion\" value=\"1\"/><metadata name=\"root\" value=\"" +
           id(1, count - 1) + "\"/></globals></quor-graph>";
    return xml;
}

// A chain of count nodes: a source, then add nodes, each reading the one
// before; with closed, the source is an add node too and reads the last one,
// which makes the chain a cycle.
std::string chainDescription(int count, bool closed)
{
    // Node i reads node i - 1. Adding count before the remainder matters for i = 0 in a closed
    // chain: it gives count - 1, while (0 - 1) % count would be -1 in C++.
    return graphDescription(count, [count, closed](int i) {
        return i == 0 && !closed ? std::vector<int>{} : std::vector<int>{(i + count - 1) % count};
    });
}

// An evaluation that runs out of memory ends as an error, and the process
// lives on: everything made for it is let go again (the graph's copy, its
// nodes and their per-thread blocks) without a crash. Run in a child process
// whose address space is limited to a little more than it holds before the
// evaluation, so that memory runs out wherever the evaluation happens to be.
TEST(GraphExecution, RunningOutOfMemoryIsAnErrorAndTheProcessLivesOn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    // In this style the child starts the test program afresh and runs this test up to the death
    // assertion, instead of going on from a fork of a process that may have worker threads. What
    // the child needs, such as the registered types, must therefore be set up before that
    // assertion.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    registerTestTypes();
    auto const run = [](std::size_t headroom) {
        std::shared_ptr<zkQuorGraph> graph = zkQuorGraph::fromMetadata(chainDescription(20000, false));
        if (!graph || !graph->rootNode())
            std::exit(3);
        // A large source block makes the data weigh in as well as the 20000 nodes, so memory can
        // run out in either.
        graph->getNode("n0")->getParameterPtr("count")->setInt(200000);
        auto const context = std::make_shared<zkQuorApplicationContext>();
        std::size_t used = 0;
        {
            std::ifstream status("/proc/self/status");
            // The kernel gives VmSize in kilobytes. The label is 7 characters long; stoull skips
            // the blanks after it and stops at the unit.
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0)
                    used = std::stoull(line.substr(7)) * 1024;
        }
        // The limit covers the whole address space of the process, so what is already in use has
        // to be added to the headroom.
        struct rlimit const limit = {used + headroom, used + headroom};
        setrlimit(RLIMIT_AS, &limit);
        std::shared_ptr<zkQuorData> result;
        std::string failure;
        {
            // The inner scope destroys the executor, with the graph's copy and nodes, while the
            // limit still holds. The failure text is copied out first because it is needed after
            // that.
            zkQuorGraphExecution execution(graph);
            result = execution.execute(context, 1.0f, std::make_shared<zkQuorGraphStatistics>(), true);
            failure = execution.lastFailure();
        }
        graph.reset();
        // The precision cuts the message at 300 characters, which keeps the output short.
        std::fprintf(stderr, "result %d: %.300s\n", result ? 1 : 0, failure.c_str());
        // Here, after the unwinding: it fitted (0), or it failed and said why (2).
        std::exit(result ? 0 : failure.empty() ? 1 : 2);
    };
    // A crash ends the child by a signal, so WIFEXITED is false. Code 1 stands for an empty result
    // that gave no reason, which is refused too.
    auto const livedOn = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 1; };
    // Headrooms of 64, 128 and 256 MiB let memory run out at different stages. Each is tried
    // twice, since the threads do not reach the same point every time.
    for (std::size_t headroom : {std::size_t(64) << 20, std::size_t(128) << 20, std::size_t(256) << 20})
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EXIT(run(headroom), livedOn, "") << headroom;
}

// Memory that runs out just as a node makes a thread's data block leaves the
// per-thread storage with a part it could not allocate; letting go of the
// node afterwards (as the unwinding of a failed evaluation does) must not
// walk into that part. Run in a child process that takes all the memory its
// address-space limit leaves before the block is asked for.
TEST(GraphExecution, ANodeWhoseDataBlockCouldNotBeMadeIsLetGo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    registerTestTypes();
    auto const run = [] {
        std::shared_ptr<zkQuorGraph> graph = zkQuorGraph::fromMetadata(chainDescription(2, false));
        // A graph that could not be read gives a null node here, and the child leaves with code 3,
        // which the assertion at the end does not accept.
        std::shared_ptr<zkQuorNode> node = graph ? graph->getNode("n1") : nullptr;
        if (!node)
            std::exit(3);
        std::size_t used = 0;
        {
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0)
                    used = std::stoull(line.substr(7)) * 1024;
        }
        // The 64 MiB left over are enough for the bookkeeping below and small enough to be used up
        // quickly.
        struct rlimit const limit = {used + (std::size_t(64) << 20), used + (std::size_t(64) << 20)};
        setrlimit(RLIMIT_AS, &limit);
        // Everything the limit leaves, in ever smaller pieces: from the
        // allocator the per-thread storage takes its memory from, then from
        // the C library's.
        std::vector<std::pair<char*, std::size_t>> aligned;
        std::vector<void*> taken;
        // Both lists get their full size while there is still memory. Growing one later would need
        // an allocation at the very moment none is possible, so the loops also stop at the
        // capacity.
        aligned.reserve(1 << 19);
        taken.reserve(1 << 20);
        tbb::cache_aligned_allocator<char> allocator;
        // The sizes go from 1 GiB down to 8 bytes, each repeated until it is refused. Large pieces
        // take most of the space in few steps, and the small ones fill the gaps that remain.
        for (std::size_t size = std::size_t(1) << 30; size >= 8; size /= 2)
            while (aligned.size() < aligned.capacity())
            {
                try
                {
                    aligned.emplace_back(allocator.allocate(size), size);
                }
                catch (std::bad_alloc const&)
                {
                    // Leaves the inner loop only; the outer one goes on with half the size.
                    break;
                }
            }
        // The same again for the C library's memory, where a refusal is a null pointer and not an
        // exception.
        for (std::size_t size = std::size_t(1) << 30; size >= 8; size /= 2)
            while (taken.size() < taken.capacity())
            {
                void* const piece = std::malloc(size);
                if (!piece)
                    break;
                taken.push_back(piece);
            }
        bool refused = false;
        try
        {
            // Asks for this thread's block with nothing left to allocate. The exception is caught
            // here so that the node can be let go in the ordinary way afterwards.
            node->getDataBlock();
        }
        catch (std::bad_alloc const&)
        {
            refused = true;
        }
        // The memory is given back before the node goes, so what is tested is the state the
        // refused request left and not a teardown without memory. The allocator needs each piece's
        // size again, which is why it was stored with the pointer.
        for (void* piece : taken)
            std::free(piece);
        for (auto const& [piece, size] : aligned)
            allocator.deallocate(piece, size);
        // A crash while these are let go would end the child by a signal, and the exit code below
        // would not be reached.
        node.reset();
        graph.reset();
        std::exit(refused ? 2 : 0);
    };
    // Made (0) or refused (2), and the process is still there to say so.
    EXPECT_EXIT(run(), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 2; }, "");
}

// Runs work on a thread of its own with a small stack, as a host's worker
// thread may be: a walk that recurses once per node shows itself on chains
// of a few thousand nodes.
void onSmallStack(std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create takes, so
    // the work itself travels through the void pointer.
    auto const run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    // The thread uses the parameter of this function, so the join must come before the return. It
    // also lets the caller read what the work has written.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

// Long chains and cycles are walked without recursion on the call stack:
// when they are run and when they are hashed.
TEST(GraphExecution, LongChainsAndCyclesAreWalkedWithoutExhaustingTheStack)
{
    registerTestTypes();
    int const count = 5000;
    auto const chain = zkQuorGraph::fromMetadata(chainDescription(count, false));
    auto const cycle = zkQuorGraph::fromMetadata(chainDescription(count, true));
    // Makes sure that the whole description was read; a shorter chain would pass the walks below
    // without putting the stack to the test.
    ASSERT_EQ(chain->getNodes().size(), static_cast<std::size_t>(count));

    auto const hashOf = [](std::shared_ptr<zkQuorGraph> const& graph) {
        ZK::MurmurHash hash;
        graph->hash(hash);
        return hash.toString();
    };
    auto const runChain = [&] {
        std::shared_ptr<zkQuorData> const result = run(chain);
        // Each of the 4999 add nodes adds its default of 1, so the source's points 0 to 3 end at
        // 4999 to 5002. A node skipped or run twice would change the sum.
        bool const right = result && xs(result, "n0") == range(4, static_cast<float>(count - 1));
        return right ? std::string("ran") : "wrong result: " + chain->errorString();
    };
    auto const runCycle = [&] {
        zkQuorGraphExecution execution(cycle);
        bool const ran = execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f, nullptr, true) != nullptr;
        // The error is read from the executor's copy, as the shared cycle graph itself is not
        // marked.
        return ran ? std::string("ran") : execution.graph()->errorString();
    };
    struct Case
    {
        char const* what;
        std::function<std::string()> walk; // run on a small stack
        std::string expected;              // a part of what the walk answers
    };
    // The hashes expected are taken on this thread's own, larger stack.
    std::vector<Case> const cases = {
        {"hashing the chain", [&] { return hashOf(chain); }, hashOf(chain)},
        {"hashing the cycle", [&] { return hashOf(cycle); }, hashOf(cycle)},
        {"running the chain", runChain, "ran"},
        {"running the cycle", runCycle, "dependency cycle"},
    };
    for (Case const& c : cases)
    {
        std::string answer;
        // The answer is written on the other thread and read after onSmallStack has joined it.
        onSmallStack([&] { answer = c.walk(); });
        EXPECT_NE(answer.find(c.expected), std::string::npos) << c.what << ": " << answer;
    }
}

// The root's hash of small graphs, pinned: shared upstream nodes, a node
// read twice, cycles through the root and below it, an ignored modifier.
TEST(GraphExecution, RootHashesOfSmallGraphsStayTheSame)
{
    registerTestTypes();
    using Inputs = std::vector<std::vector<int>>;
    struct Case
    {
        char const* what;
        // The last entry is the root. In the diamond {{}, {0}, {0}, {1, 2}}, nodes 1 and 2 both
        // read the source and the root reads them both. In the cycle below the root, node 1 reads
        // 3, 3 reads 2 and 2 reads 1, while root 4 stays outside the loop.
        Inputs inputs; // per node, the nodes it reads
        int ignored;   // the node set to be ignored, or -1
        char const* hash;
    };
    std::vector<Case> const cases = {
        {"chain", {{}, {0}, {1}}, -1, "41ade2eeb77c8e549794c845916ab950"},
        {"cycle through the root", {{2}, {0}, {1}}, -1, "19f57e437ea5380e9b0d76d0f7b8497f"},
        {"diamond", {{}, {0}, {0}, {1, 2}}, -1, "291eeb1586678fd74ef45ad0d0734364"},
        {"one node read twice", {{}, {0, 0}}, -1, "bce28e2f7fd4772b995f8601d30a30e1"},
        {"cycle below the root", {{}, {0, 3}, {1}, {2}, {1, 3}}, -1, "6915f9ca98cfe8c9d19992f884690b58"},
        {"ignored modifier", {{}, {0}, {1}}, 1, "023bb32cbb4db7c337e06a76f5fb291f"},
    };
    for (Case const& c : cases)
    {
        auto const graph = zkQuorGraph::fromMetadata(
            graphDescription(static_cast<int>(c.inputs.size()), [&](int i) { return c.inputs[i]; }));
        ASSERT_TRUE(graph) << c.what;
        // New nodes draw their seed at random: give each a fixed one.
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            graph->getNode("n" + std::to_string(i))->getParameterPtr("seedOverrideValue")->setInt(static_cast<int>(i));
        // The inputs are those of the plain chain, so the different hash expected comes from
        // ignoring the middle node.
        if (c.ignored >= 0)
            graph->getNode("n" + std::to_string(c.ignored))->setIgnore(true);
        ZK::MurmurHash hash;
        // Hashes from the root node and not through the graph's own hash method, so the pinned
        // values cover the root and what is reached from it.
        graph->rootNode()->_hash(hash);
        EXPECT_EQ(hash.toString(), c.hash) << c.what;
    }
}

TEST(GraphExecution, FailuresOfTheFinishingStepAreTheRootNodesError)
{
    struct Case
    {
        char const* what;
        char const* secondAmount;             // added by the root node to every x
        // Serves as a way into the finishing step: it is called there with the block, so it can
        // spoil an attribute or throw after all nodes have been evaluated without error.
        std::function<void(zkQuorData&)> expansion; // the finishing pass's feather expansion
        // The text is compared in full, with the node's name in front and the line break at the
        // end. Running out of memory has a wording of its own; other exceptions pass on their
        // message.
        char const* error;                    // empty: the run succeeds
    };
    auto const keep = [](zkQuorData&) {};
    std::vector<Case> const cases = {
        {"finite", "1", keep, ""},
        {"positions overflow", "3e38", keep,
         "( root in None ) The result holds positions that are not finite numbers (object \"src\")\n"},
        {"a length overflows", "1",
         [](zkQuorData& block) {
             block.getObject("src")
                 ->addAttribute<float>("length", ZK::AttributeTypes::Uniform, 1, ZK::AttributeTypes::Static)
                 ->writable(0.0f) = {std::numeric_limits<float>::infinity()};
         },
         "( root in None ) The result holds values that are not finite numbers (\"length\" of object \"src\")\n"},
        {"out of memory", "1", [](zkQuorData&) { throw std::bad_alloc(); },
         "( root in None ) Not enough memory to finish the result for output\n"},
        {"throws", "1", [](zkQuorData&) { throw std::runtime_error("on purpose"); },
         "( root in None ) Finishing the result for output failed: on purpose\n"},
    };
    for (Case const& c : cases)
    {
        GraphBuilder b;
        ZK::ID const src = b.node("src", "exec_source");
        ZK::ID const first = b.node("first", "exec_add");
        ZK::ID const root = b.node("root", "exec_add");
        // The first add node takes every x to about 3e38, which a float still holds, as its limit
        // is about 3.4e38. If the root adds 1 the result stays finite; if it adds another 3e38 the
        // sum of 6e38 becomes infinite.
        b.set(first, "amount", std::string("3e38"));
        b.set(root, "amount", std::string(c.secondAmount));
        b.connect(src, first, 0);
        b.connect(first, root, 0);
        b.root(root);
        // The handler refers to the current case, so it is replaced by the previous one right
        // after the evaluation, before any check can leave the loop.
        auto const previous = zkQuorFinishingPass::setFeatherExpansion(
            [&](zkQuorData& block, bool, float, float) { c.expansion(block); });
        auto const statistics = std::make_shared<zkQuorGraphStatistics>();
        zkQuorGraphExecution execution(b.graph);
        std::shared_ptr<zkQuorData> result;
        EXPECT_NO_THROW(result = execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f, statistics,
                                                   true))
            << c.what;
        zkQuorFinishingPass::setFeatherExpansion(previous);
        EXPECT_EQ(execution.graph()->errorString(), c.error) << c.what;
        // A first character of zero means an empty text, that is, a case expected to succeed. Only
        // such a case may hand out a result.
        EXPECT_EQ(static_cast<bool>(result), *c.error == 0) << c.what;
        // The root has a record in every case, because its own evaluation went through; a failure
        // of the finishing step is then marked on that record.
        auto const record = statistics->getNodeStatistics(root);
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->hasError, *c.error != 0) << c.what;
    }
}
