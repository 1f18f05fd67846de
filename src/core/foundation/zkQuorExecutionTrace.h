#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/fwd.h>
#include <tbb/concurrent_vector.h>

// One named argument of a trace event.
struct zkQuorExecutionTraceArg
{
    using Value = std::variant<std::int64_t, double, std::string, bool>;

    zkQuorExecutionTraceArg(std::string name_, std::int64_t value_) : name(std::move(name_)), value(value_) {}
    zkQuorExecutionTraceArg(std::string name_, double value_) : name(std::move(name_)), value(value_) {}
    zkQuorExecutionTraceArg(std::string name_, std::string value_) : name(std::move(name_)), value(std::move(value_)) {}
    zkQuorExecutionTraceArg(std::string name_, char const* value_) : name(std::move(name_)), value(std::string(value_)) {}
    zkQuorExecutionTraceArg(std::string name_, bool value_) : name(std::move(name_)), value(value_) {}

    std::string name;
    Value value;
};

// The arguments of one event, in insertion order.
class zkQuorExecutionTraceArgs : public std::vector<zkQuorExecutionTraceArg>
{
public:
    using std::vector<zkQuorExecutionTraceArg>::vector;

    // One member per argument, in list order.
    rapidjson::Value toJSON(rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const;
};

// What an execution did and when: timed events appended from any thread.
class zkQuorExecutionTrace
{
public:
    struct Key
    {
        Key(std::string name_, std::string category_) : name(std::move(name_)), category(std::move(category_)) {}
        std::string name;
        std::string category;
    };

    // Ties the begin and end of one asynchronous operation together.
    struct AsyncKey
    {
        AsyncKey(std::string name_, std::string category_, std::int32_t id_)
            : name(std::move(name_)), category(std::move(category_)), id(id_)
        {
        }
        std::string name;
        std::string category;
        std::int32_t id = 0;
    };

    struct RawEvent
    {
        std::string name;
        std::string category;
        std::string phase;      // "B", "E", "C", "i", "b" or "e"
        std::int64_t ts = 0;    // microseconds since the trace's start
        std::int64_t pid = 0;
        std::uint64_t tid = 0;  // hash of the recording thread's id
        std::uint64_t id = 0;
        zkQuorExecutionTraceArgs args;

        // "name", "cat", "ph", "ts", "pid", "tid", then "id" when it is not
        // 0 and "args" when there are any.
        rapidjson::Value ToJSON(rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const;
    };

    zkQuorExecutionTrace();

    void reset();
    Key beginTraceDuration(Key const& key, zkQuorExecutionTraceArgs const& args);
    void endTraceDuration(Key const& key);
    Key traceCounter(Key const& key, zkQuorExecutionTraceArgs const& args);
    Key traceInstant(Key const& key, zkQuorExecutionTraceArgs const& args);
    AsyncKey beginTraceAsync(AsyncKey const& key, zkQuorExecutionTraceArgs const& args);
    void endTraceAsync(AsyncKey const& key);

    // Writes {"traceEvents":[...]} compactly, events in append order. A file
    // that cannot be written is reported and skipped.
    void writeTraceToDisk(std::string const& path) const;

    RawEvent createEventNow(std::string const& name, std::string const& category, std::string const& phase,
                            std::uint64_t id, zkQuorExecutionTraceArgs const& args) const;

    tbb::concurrent_vector<RawEvent> const& events() const { return m_events; }

private:
    std::chrono::system_clock::time_point m_start;
    tbb::concurrent_vector<RawEvent> m_events;
};

using zkQuorExecutionTracePtr = std::shared_ptr<zkQuorExecutionTrace>;

// Recording helpers; each does nothing with a null trace.
zkQuorExecutionTrace::Key zkQuorTraceBeginDuration(zkQuorExecutionTracePtr const& trace,
                                                   zkQuorExecutionTrace::Key const& key,
                                                   zkQuorExecutionTraceArgs const& args);
void zkQuorTraceEndDuration(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key);
// Runs body inside a duration event; the end is recorded however body is left.
void zkQuorTraceDuration(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                         zkQuorExecutionTraceArgs const& args, std::function<void()> const& body);
void zkQuorTraceDuration(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                         std::function<void()> const& body);
void zkQuorTraceCounter(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                        zkQuorExecutionTraceArgs const& args);
void zkQuorTraceInstant(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                        zkQuorExecutionTraceArgs const& args);
zkQuorExecutionTrace::AsyncKey zkQuorTraceBeginAsync(zkQuorExecutionTracePtr const& trace,
                                                     zkQuorExecutionTrace::AsyncKey const& key,
                                                     zkQuorExecutionTraceArgs const& args);
void zkQuorTraceEndAsync(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::AsyncKey const& key);
