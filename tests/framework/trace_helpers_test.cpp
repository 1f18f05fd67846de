/*
 * Checks the free tracing functions with and without a trace object. Handed a null trace they
 * still run the body they are given but record nothing; handed a real one they append events in
 * call order, which the tests read back through events().
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/zkQuorExecutionTrace.h"

using Key = zkQuorExecutionTrace::Key;

TEST(TraceHelpers, WithoutATraceTheBodyRunsOnceAndNothingIsRecorded)
{
    int runs = 0;
    zkQuorTraceDuration(nullptr, Key("a", "b"), zkQuorExecutionTraceArgs{{"n", std::int64_t(1)}}, [&] { ++runs; });
    zkQuorTraceDuration(nullptr, Key("a", "b"), [&] { ++runs; });
    zkQuorTraceInstant(nullptr, Key("a", "b"), {});
    zkQuorTraceCounter(nullptr, Key("a", "b"), {});
    // Even without a trace the begin call returns an object carrying the key's name, so callers
    // can use the result unconditionally.
    EXPECT_EQ(zkQuorTraceBeginDuration(nullptr, Key("x", "y"), {}).name, "x");
    zkQuorTraceEndDuration(nullptr, Key("x", "y"));
    EXPECT_EQ(runs, 2);
}

TEST(TraceHelpers, DurationsEndEvenWhenTheBodyThrows)
{
    auto trace = std::make_shared<zkQuorExecutionTrace>();
    // The exception has to reach the caller and still leave the closing E event behind, or the
    // duration would stay open.
    EXPECT_THROW(zkQuorTraceDuration(trace, Key("work", "cat"), [] { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    ASSERT_EQ(trace->events().size(), 2u);
    EXPECT_EQ(trace->events()[0].phase, "B");
    EXPECT_EQ(trace->events()[1].phase, "E");
    EXPECT_EQ(trace->events()[1].name, "work");
    EXPECT_TRUE(trace->events()[1].args.empty());
}

TEST(TraceHelpers, EventsCarryTheirArgumentsInOrder)
{
    auto trace = std::make_shared<zkQuorExecutionTrace>();
    zkQuorTraceInstant(trace, Key("mem", "memUsage"),
                       zkQuorExecutionTraceArgs{{"i", std::int64_t(5)}, {"d", 0.5}, {"s", "x"}, {"b", true}});
    ASSERT_EQ(trace->events().size(), 1u);
    auto const& event = trace->events()[0];
    EXPECT_EQ(event.phase, "i");
    EXPECT_EQ(event.pid, 0);
    EXPECT_EQ(event.id, 0u);
    ASSERT_EQ(event.args.size(), 4u);
    // std::get throws when the variant holds another alternative, so these reads check the stored
    // type too: the literal "x" must have become a std::string, not a bool.
    EXPECT_EQ(std::get<std::int64_t>(event.args[0].value), 5);
    EXPECT_EQ(std::get<double>(event.args[1].value), 0.5);
    EXPECT_EQ(std::get<std::string>(event.args[2].value), "x");
    EXPECT_TRUE(std::get<bool>(event.args[3].value));
}
