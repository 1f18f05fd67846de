#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace ZK
{

// A thread-safe least-recently-used cache with a cost budget. A subclass
// supplies the loader (request) that produces a missing value and its cost;
// the cache keeps the values ordered by last use and, after every hit and
// every successful load, drops the least recently used ones: walking from the
// most recent entry and summing costs, the entry at which the sum first passes
// the budget stays and every older entry goes. So the total exceeds the budget
// by at most one entry, and a single value larger than the budget stays cached
// while the entries used after it fit.
//
// An entry's full key is the key proper plus a stamp (a file's modification
// time, or 0). An entry held under an older stamp of the same key proper is
// not looked for: it leaves like any other entry, once the entries used more
// recently than it pass the budget.
//
// Locks: lookups, loads, flush and budget changes are served one at a time
// under the lookup lock; eviction runs under the balance lock nested inside
// it. The total and the budget may be read at any time, also from inside the
// loader. The loader runs under the lookup lock and must not call get, flush
// or setBudget of the same cache.
template <typename K, typename V, typename S>
class TLRUCache
{
public:
    using Key = std::pair<K, long>;

    struct KeyHash
    {
        std::size_t operator()(Key const& key) const
        {
            return std::hash<K>()(key.first) ^ static_cast<std::size_t>(static_cast<std::uint64_t>(key.second));
        }
    };

    struct KeyEqual
    {
        bool operator()(Key const& a, Key const& b) const { return a.first == b.first && a.second == b.second; }
    };

    static constexpr S DefaultBudget = S(536870912); // 512 MiB

    TLRUCache() = default;
    virtual ~TLRUCache() { flush(); }

    TLRUCache(TLRUCache const&) = delete;
    TLRUCache& operator=(TLRUCache const&) = delete;

    // The value for key: a hit makes the entry the most recently used; a miss
    // calls the loader and caches what it produced when it reports success. A
    // failed load returns the loader's value and caches nothing.
    V get(Key const& key)
    {
        std::lock_guard<std::mutex> lock(m_lookupLock);
        auto found = m_entries.find(key);
        if (found != m_entries.end())
        {
            m_recent.splice(m_recent.begin(), m_recent, found->second);
            balance();
            return m_recent.front().value; // the most recent entry always stays
        }

        bool ok = false;
        S cost = S(0);
        V value = request(key, ok, cost);
        if (!ok)
            return value;

        m_recent.push_front(Entry{key, value, cost});
        try
        {
            m_entries.emplace(key, m_recent.begin());
        }
        catch (...)
        {
            m_recent.pop_front();
            throw;
        }
        m_sum += cost;
        balance();
        return value;
    }

    // Drops every entry; the total becomes 0.
    void flush()
    {
        std::lock_guard<std::mutex> lock(m_lookupLock);
        m_entries.clear();
        m_recent.clear();
        m_sum = S(0);
        m_total.store(S(0));
    }

    // Stores a new budget; when it is below the total, evicts at once.
    void setBudget(S budget)
    {
        std::lock_guard<std::mutex> lock(m_lookupLock);
        m_budget.store(budget);
        if (budget < m_total.load())
            balance();
    }

    S budget() const { return m_budget.load(); }

    // The summed cost of the cached entries, as of the last balance.
    S total() const { return m_total.load(); }

protected:
    // Produces the value of a missing key. ok comes in false and cost 0; set
    // ok to true and cost to the value's cost when the value is worth caching.
    virtual V request(Key const& key, bool& ok, S& cost) = 0;

private:
    struct Entry
    {
        Key key;
        V value;
        S cost;
    };
    using List = std::list<Entry>;

    // Enforces the budget. The caller holds the lookup lock.
    void balance()
    {
        std::lock_guard<std::mutex> lock(m_balanceLock);
        S const budget = m_budget.load();
        if (!(budget < m_sum))
        {
            m_total.store(m_sum);
            return;
        }
        S sum = S(0);
        auto it = m_recent.begin();
        while (it != m_recent.end())
        {
            sum += it->cost;
            ++it;
            if (budget < sum)
                break;
        }
        while (it != m_recent.end())
        {
            m_entries.erase(it->key);
            it = m_recent.erase(it);
        }
        m_sum = sum;
        m_total.store(sum);
    }

    std::unordered_map<Key, typename List::iterator, KeyHash, KeyEqual> m_entries;
    List m_recent;        // most recently used first; owns the values
    S m_sum = S(0);       // summed cost of every entry, under the lookup lock
    std::atomic<S> m_total{S(0)};
    std::atomic<S> m_budget{DefaultBudget};
    std::mutex m_lookupLock;
    std::mutex m_balanceLock;
};

} // namespace ZK
