/*
 * Collects timed events in memory, each stamped with the time since the trace started or was last
 * reset. The members append events; the free functions wrap them and accept a null trace, so
 * calling code needs no test of its own. A duration is a "B" and an "E" event with the same name
 * and category, so both have to be given the same key.
 */
#include "execution/zkQuorExecutionTrace.h"

#include <thread>

zkQuorExecutionTrace::zkQuorExecutionTrace() : m_start(std::chrono::system_clock::now()) {}

// Moves time zero to now and drops the events. A duration still open across a reset later records
// its end without a beginning.
void zkQuorExecutionTrace::reset()
{
    m_start = std::chrono::system_clock::now();
    m_events.clear();
}

zkQuorExecutionTrace::RawEvent zkQuorExecutionTrace::createEventNow(std::string const& name,
                                                                    std::string const& category,
                                                                    std::string const& phase, std::uint64_t id,
                                                                    zkQuorExecutionTraceArgs const& args) const
{
    RawEvent event;
    event.name = name;
    event.category = category;
    event.phase = phase;
    // Nanoseconds are divided as integers, giving whole microseconds: 1234567 becomes 1234.
    auto const elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - m_start);
    event.ts = static_cast<std::int64_t>(elapsed.count()) / 1000;
    event.pid = 0;
    // A hash of the thread id, which tells threads apart but is not the system's thread number.
    event.tid = static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
    event.id = id;
    event.args = args;
    return event;
}

zkQuorExecutionTrace::Key zkQuorExecutionTrace::beginTraceDuration(Key const& key, zkQuorExecutionTraceArgs const& args)
{
    m_events.push_back(createEventNow(key.name, key.category, "B", 0, args));
    return key;
}

void zkQuorExecutionTrace::endTraceDuration(Key const& key)
{
    m_events.push_back(createEventNow(key.name, key.category, "E", 0, zkQuorExecutionTraceArgs()));
}

zkQuorExecutionTrace::Key zkQuorExecutionTrace::traceCounter(Key const& key, zkQuorExecutionTraceArgs const& args)
{
    m_events.push_back(createEventNow(key.name, key.category, "C", 0, args));
    return key;
}

zkQuorExecutionTrace::Key zkQuorExecutionTrace::traceInstant(Key const& key, zkQuorExecutionTraceArgs const& args)
{
    m_events.push_back(createEventNow(key.name, key.category, "i", 0, args));
    return key;
}

zkQuorExecutionTrace::Key zkQuorTraceBeginDuration(zkQuorExecutionTracePtr const& trace,
                                                   zkQuorExecutionTrace::Key const& key,
                                                   zkQuorExecutionTraceArgs const& args)
{
    // The key comes back even without a trace, so the caller can pass it to zkQuorTraceEndDuration
    // either way.
    return trace ? trace->beginTraceDuration(key, args) : key;
}

void zkQuorTraceEndDuration(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key)
{
    if (trace)
        trace->endTraceDuration(key);
}

namespace
{

// Records the end of a duration when it goes out of scope.
struct DurationEnd
{
    zkQuorExecutionTracePtr const& trace;
    zkQuorExecutionTrace::Key const& key;
    ~DurationEnd() { trace->endTraceDuration(key); }
};

} // namespace

void zkQuorTraceDuration(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                         zkQuorExecutionTraceArgs const& args, std::function<void()> const& body)
{
    // The body is the real work and runs whether or not it is traced.
    if (!trace)
    {
        body();
        return;
    }
    trace->beginTraceDuration(key, args);
    // Created after the beginning is recorded. Its destructor also runs when body throws, so the
    // duration is closed in that case too.
    DurationEnd const end{trace, key};
    body();
}

void zkQuorTraceDuration(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                         std::function<void()> const& body)
{
    zkQuorTraceDuration(trace, key, zkQuorExecutionTraceArgs(), body);
}

void zkQuorTraceCounter(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                        zkQuorExecutionTraceArgs const& args)
{
    if (trace)
        trace->traceCounter(key, args);
}

void zkQuorTraceInstant(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                        zkQuorExecutionTraceArgs const& args)
{
    if (trace)
        trace->traceInstant(key, args);
}
