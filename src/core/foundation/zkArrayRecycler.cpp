#include "foundation/zkArrayRecycler.h"

#include <atomic>

#include <unistd.h>

namespace ZK
{
namespace ArrayRecycler
{
namespace Detail
{

Pool::Pool(std::size_t boundBytes, Clock::duration keepFor) : m_bound(boundBytes), m_keepFor(keepFor)
{
}

void Pool::keep(std::unique_ptr<Kept> array, std::type_index type, std::size_t bytes, Clock::time_point now,
                Arrays& leaving)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    expire(now, leaving);
    if (bytes > m_bound)
    {
        leaving.push_back(std::move(array));
        return;
    }
    std::size_t oldest = 0;
    std::size_t kept = m_bytes;
    while (kept + bytes > m_bound)
        kept -= m_entries[oldest++].bytes;
    leave(oldest, leaving);
    m_entries.push_back(Entry{type, bytes, now, std::move(array)});
    m_bytes += bytes;
}

std::unique_ptr<Kept> Pool::take(std::type_index type, std::size_t bytes, Clock::time_point now, Arrays& leaving)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    expire(now, leaving);
    for (std::size_t i = m_entries.size(); i-- > 0;)
    {
        Entry& entry = m_entries[i];
        if (entry.type != type || entry.bytes != bytes)
            continue;
        std::unique_ptr<Kept> array = std::move(entry.array);
        m_bytes -= entry.bytes;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        return array;
    }
    return nullptr;
}

void Pool::releaseAll(Arrays& leaving)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    leave(m_entries.size(), leaving);
}

std::size_t Pool::bytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

void Pool::expire(Clock::time_point now, Arrays& leaving)
{
    std::size_t old = 0;
    while (old < m_entries.size() && now - m_entries[old].kept > m_keepFor)
        ++old;
    leave(old, leaving);
}

// The `count` oldest entries leave.
void Pool::leave(std::size_t count, Arrays& leaving)
{
    leaving.reserve(leaving.size() + count);
    for (std::size_t i = 0; i < count; ++i)
    {
        m_bytes -= m_entries[i].bytes;
        leaving.push_back(std::move(m_entries[i].array));
    }
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(count));
}

namespace
{

// An eighth of the physical memory, or 1 GiB where the system does not say.
std::size_t boundBytes()
{
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::size_t(1) << 30;
    return static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(pageSize);
}

// Cleared when the process's pool is destroyed at exit: arrays given back
// later, by objects that outlive it, are then freed by their owners.
std::atomic<bool> s_open{false};

struct ProcessPool
{
    ProcessPool()
        : pool(boundBytes(),
               std::chrono::duration_cast<Pool::Clock::duration>(std::chrono::duration<double>(kKeepSeconds)))
    {
        s_open.store(true, std::memory_order_release);
    }
    ~ProcessPool() { s_open.store(false, std::memory_order_release); }
    Pool pool;
};

// The pool, made on first use, or null once destroyed.
Pool* processPool()
{
    static ProcessPool instance;
    return s_open.load(std::memory_order_acquire) ? &instance.pool : nullptr;
}

} // namespace

void keep(std::unique_ptr<Kept> array, std::type_info const& type, std::size_t bytes) noexcept
{
    try
    {
        Arrays leaving;
        if (Pool* const pool = processPool())
            pool->keep(std::move(array), std::type_index(type), bytes, Pool::Clock::now(), leaving);
    }
    catch (...)
    {
        // Out of memory for the pool's own lists: the array is freed with
        // its handle, as it would have been without the pool.
    }
}

std::unique_ptr<Kept> take(std::type_info const& type, std::size_t bytes)
{
    Arrays leaving;
    Pool* const pool = processPool();
    return pool ? pool->take(std::type_index(type), bytes, Pool::Clock::now(), leaving) : nullptr;
}

} // namespace Detail

void releaseAll()
{
    Detail::Arrays leaving;
    if (Detail::Pool* const pool = Detail::processPool())
        pool->releaseAll(leaving);
}

std::size_t keptBytes()
{
    Detail::Pool* const pool = Detail::processPool();
    return pool ? pool->bytes() : 0;
}

} // namespace ArrayRecycler
} // namespace ZK
