/*
 * Records timed events into one shared list and writes them out as trace event JSON. The recording
 * methods stamp an event through createEventNow and append it; the free functions in front of them
 * accept a null trace, so callers need no check of their own. Timestamps count from m_start, which
 * the constructor and reset set. Nothing reaches the disk until writeTraceToDisk turns each event
 * into JSON through ToJSON and toJSON.
 */
#include "foundation/zkQuorExecutionTrace.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "foundation/zkLog.h"
#include "foundation/zkUtils.h"

zkQuorExecutionTrace::zkQuorExecutionTrace() : m_start(std::chrono::system_clock::now()) {}

// Later timestamps count from this moment. No other thread may be recording meanwhile, since clear
// on a concurrent_vector must not run alongside appends.
void zkQuorExecutionTrace::reset()
{
    m_start = std::chrono::system_clock::now();
    m_events.clear();
}

// Must run on the thread the event belongs to, as the thread id is taken here; storing the event
// is left to the caller.
zkQuorExecutionTrace::RawEvent zkQuorExecutionTrace::createEventNow(std::string const& name,
                                                                    std::string const& category,
                                                                    std::string const& phase, std::uint64_t id,
                                                                    zkQuorExecutionTraceArgs const& args) const
{
    RawEvent event;
    event.name = name;
    event.category = category;
    event.phase = phase;
    auto const elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - m_start);
    // Whole microseconds, the fraction dropped: 1999 ns after the start gives 1, 2000 ns gives 2.
    event.ts = static_cast<std::int64_t>(elapsed.count()) / 1000;
    event.pid = 0;
    // std::thread::id has no portable number, so its hash stands in; one thread gives the same
    // value for each of its events.
    event.tid = static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
    event.id = id;
    event.args = args;
    return event;
}

// A begin and its end share no id. Readers of the format pair them by thread and nesting, so both
// must be recorded on one thread, inner durations closed before outer ones.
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
    // References, not copies: the caller's pointer and key must stay as they are until body has
    // returned.
    zkQuorExecutionTracePtr const& trace;
    zkQuorExecutionTrace::Key const& key;
    ~DurationEnd() { trace->endTraceDuration(key); }
};

} // namespace

void zkQuorTraceDuration(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::Key const& key,
                         zkQuorExecutionTraceArgs const& args, std::function<void()> const& body)
{
    if (!trace)
    {
        body();
        return;
    }
    trace->beginTraceDuration(key, args);
    // Made only after the begin is recorded, so a begin that throws leaves no stray end. From here
    // on the destructor records the end both on return and when body throws.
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

// Unlike a duration, an asynchronous operation may end on another thread; category and id tie its
// two halves together, so endTraceAsync needs the same key.
zkQuorExecutionTrace::AsyncKey zkQuorExecutionTrace::beginTraceAsync(AsyncKey const& key,
                                                                     zkQuorExecutionTraceArgs const& args)
{
    // Widened through a signed type so that a negative id survives: -1 becomes 2^64 - 1 here, and
    // the cast back in ToJSON writes -1 again.
    m_events.push_back(createEventNow(key.name, key.category, "b", static_cast<std::uint64_t>(static_cast<std::int64_t>(key.id)), args));
    return key;
}

void zkQuorExecutionTrace::endTraceAsync(AsyncKey const& key)
{
    m_events.push_back(createEventNow(key.name, key.category, "e", static_cast<std::uint64_t>(static_cast<std::int64_t>(key.id)),
                                      zkQuorExecutionTraceArgs()));
}

zkQuorExecutionTrace::AsyncKey zkQuorTraceBeginAsync(zkQuorExecutionTracePtr const& trace,
                                                     zkQuorExecutionTrace::AsyncKey const& key,
                                                     zkQuorExecutionTraceArgs const& args)
{
    return trace ? trace->beginTraceAsync(key, args) : key;
}

void zkQuorTraceEndAsync(zkQuorExecutionTracePtr const& trace, zkQuorExecutionTrace::AsyncKey const& key)
{
    if (trace)
        trace->endTraceAsync(key);
}

namespace
{

// Text up to its first NUL character, copied into the document.
rapidjson::Value jsonString(std::string const& text, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator)
{
    std::size_t const length = std::strlen(text.c_str());
    // Given an allocator, the value copies the characters and does not point into text, so
    // temporaries may be passed.
    return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(length), allocator);
}

} // namespace

rapidjson::Value zkQuorExecutionTraceArgs::toJSON(rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    for (zkQuorExecutionTraceArg const& arg : *this)
    {
        rapidjson::Value value;
        // The case numbers are positions in the Value variant (int64, double, string, bool) and
        // must change with it; std::get throws if the two disagree.
        switch (arg.value.index())
        {
        case 0: value.SetInt64(std::get<std::int64_t>(arg.value)); break;
        case 1: value.SetDouble(std::get<double>(arg.value)); break;
        case 2: value = jsonString(std::get<std::string>(arg.value), allocator); break;
        case 3: value.SetBool(std::get<bool>(arg.value)); break;
        default: break;
        }
        // AddMember moves from value and leaves it null, hence a new one for each argument.
        object.AddMember(jsonString(arg.name, allocator), value, allocator);
    }
    return object;
}

rapidjson::Value zkQuorExecutionTrace::RawEvent::ToJSON(rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("name", jsonString(name, allocator), allocator);
    object.AddMember("cat", jsonString(category, allocator), allocator);
    object.AddMember("ph", jsonString(phase, allocator), allocator);
    object.AddMember("ts", rapidjson::Value(ts), allocator);
    object.AddMember("pid", rapidjson::Value(pid), allocator);
    object.AddMember("tid", rapidjson::Value(static_cast<std::int64_t>(tid)), allocator);
    if (id != 0)
        object.AddMember("id", rapidjson::Value(static_cast<std::int64_t>(id)), allocator);
    if (!args.empty())
        object.AddMember("args", args.toJSON(allocator), allocator);
    return object;
}

void zkQuorExecutionTrace::writeTraceToDisk(std::string const& path) const
{
    // Cleared first so that the reason logged below cannot be left over from an earlier call.
    errno = 0;
    // Opened before any JSON is built, so a bad path costs little; an existing file is emptied at
    // this point.
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file)
    {
        ZK_LOG_ERROR("Cannot write the execution trace to " + path + ": " + ZK::systemReason(errno));
        return;
    }
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    rapidjson::Value events(rapidjson::kArrayType);
    for (RawEvent const& event : m_events)
        events.PushBack(event.ToJSON(allocator), allocator);
    document.AddMember("traceEvents", events, allocator);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    file.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
}
