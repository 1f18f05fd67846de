// LRU cache: the budget walk (the entry that passes the budget stays), hits,
// failed loads, budget changes, flush, older stamps, and many threads at once.
#include "io/zkLRUCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Value = std::shared_ptr<std::string>;

// A cache whose loader makes "<key>@<stamp>" with a cost from a table.
class TestCache : public ZK::TLRUCache<std::string, Value, std::size_t>
{
public:
    // Keys not listed cost 1. The loader reads the table without a lock, so a test with threads
    // has to fill it before starting them.
    std::map<std::string, std::size_t> costs;
    std::atomic<int> loads{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> throwing{false};
    std::size_t totalSeenByLoader = 0;

protected:
    // Must find ok false and cost 0 on entry. Leaving ok false hands the value to the caller
    // without having it cached.
    Value request(Key const& key, bool& ok, std::size_t& cost) override
    {
        EXPECT_FALSE(ok);
        EXPECT_EQ(cost, 0u);
        // Counted before the throw and the failure below, so the counter tells attempts, not
        // successes.
        ++loads;
        totalSeenByLoader = total(); // readable from inside the loader
        if (throwing)
            throw std::runtime_error("loader failed");
        auto value = std::make_shared<std::string>(key.first + "@" + std::to_string(key.second));
        if (fail)
            return value;
        auto found = costs.find(key.first);
        cost = found == costs.end() ? 1 : found->second;
        ok = true;
        return value;
    }
};

class LRUCacheTest : public ::testing::Test
{
protected:
    // The cost matters only when the key isn't cached: a hit doesn't reach the loader, so the
    // entry keeps the cost it was loaded with.
    Value load(std::string const& key, std::size_t cost, long stamp = 0)
    {
        cache.costs[key] = cost;
        return cache.get({key, stamp});
    }

    // Which of keys are cached (under stamp 0), asked without changing what
    // is cached: no budget walk can drop anything and misses load nothing.
    std::set<std::string> cached(std::set<std::string> const& keys)
    {
        std::size_t const budget = cache.budget();
        // The largest possible budget, so the hits below can't push out entries that are still to
        // be asked for.
        cache.setBudget(~std::size_t(0));
        cache.fail = true;
        std::set<std::string> found;
        for (std::string const& key : keys)
        {
            // A lookup that leaves the load counter alone was a hit. A miss runs the loader, which
            // fails on purpose and so adds nothing.
            int const before = cache.loads;
            cache.get({key, 0});
            if (cache.loads == before)
                found.insert(key);
        }
        cache.fail = false;
        // The hits above have put the entries in the order of the probes, and a lower budget
        // balances at once in that order. The result is already collected, but later checks could
        // see other contents, so call this last in a test.
        cache.setBudget(budget);
        return found;
    }

    TestCache cache;
};

} // namespace

// Flushing an empty cache is allowed, and after a flush both the total and the entries are gone.
TEST_F(LRUCacheTest, EmptyCacheAndFlush)
{
    EXPECT_EQ(cache.total(), 0u);
    EXPECT_EQ(cache.budget(), 536870912u);
    cache.flush();
    EXPECT_EQ(cache.total(), 0u);

    load("a", 10);
    load("b", 20);
    EXPECT_EQ(cache.total(), 30u);
    cache.flush();
    EXPECT_EQ(cache.total(), 0u);
    EXPECT_TRUE(cached({"a", "b"}).empty());
}

TEST_F(LRUCacheTest, HitsReturnTheCachedValueWithoutLoading)
{
    Value const first = load("a", 10);
    Value const second = cache.get({"a", 0});
    EXPECT_EQ(cache.loads, 1);
    // Compares the pointers, so the hit must return the very object that was loaded, not an equal
    // copy.
    EXPECT_EQ(first, second);
    EXPECT_EQ(*first, "a@0");
}

// The walk goes from the most recently used entry to the oldest and adds up costs. The entry that
// takes the sum past the budget is kept, and the older ones behind it are dropped.
TEST_F(LRUCacheTest, BudgetWalkKeepsTheEntryThatPassesIt)
{
    struct Step
    {
        char const* key;     // loaded or hit
        std::size_t cost;
    };
    // Steps run oldest first, the walk newest first. In "fourth drops the oldest" D, C and B add
    // up to 400, 800 and 1200; B passes 1000 and stays, A goes. In "a sum equal to the budget goes
    // on" C and B reach exactly 100, which doesn't pass it, so A is still taken in and the total
    // is 110.
    struct Case
    {
        char const* name;
        std::size_t budget;
        std::vector<Step> steps;
        std::size_t total;
        std::set<std::string> kept;
    };
    Case const cases[] = {
        {"three fit with the one that passes", 1000, {{"A", 400}, {"B", 400}, {"C", 400}}, 1200, {"A", "B", "C"}},
        {"fourth drops the oldest", 1000, {{"A", 400}, {"B", 400}, {"C", 400}, {"D", 400}}, 1200, {"B", "C", "D"}},
        {"large entry stays behind small ones", 350,
         {{"X", 1000}, {"e3", 100}, {"e2", 100}, {"e1", 100}}, 1300, {"X", "e1", "e2", "e3"}},
        {"hit on the large entry drops the rest", 350,
         {{"X", 1000}, {"e3", 100}, {"e2", 100}, {"e1", 100}, {"X", 0}}, 1000, {"X"}},
        {"budget zero keeps the newest", 0, {{"A", 5}, {"B", 5}, {"C", 5}}, 5, {"C"}},
        {"budget zero keeps free entries before it", 0, {{"A", 5}, {"B", 0}, {"C", 0}}, 5, {"A", "B", "C"}},
        {"a sum equal to the budget goes on", 100, {{"A", 10}, {"B", 50}, {"C", 50}}, 110, {"A", "B", "C"}},
        {"a hit reorders before the walk", 100, {{"A", 60}, {"B", 60}, {"A", 0}, {"C", 60}}, 120, {"A", "C"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one cache, so entries and costs of the case before have to go. Flushing
        // first also means that the new budget has nothing left to balance.
        cache.flush();
        cache.costs.clear();
        cache.setBudget(c.budget);
        for (Step const& s : c.steps)
        {
            // A zero for a key already in the table marks a hit and leaves its cost alone: the
            // second "X" keeps 1000. A zero for a new key is a real cost and must be stored, or
            // the loader would fall back to 1.
            if (s.cost > 0 || !cache.costs.count(s.key))
                cache.costs[s.key] = s.cost;
            cache.get({s.key, 0});
        }
        EXPECT_EQ(cache.total(), c.total);
        EXPECT_EQ(cached({"A", "B", "C", "D", "X", "e1", "e2", "e3"}), c.kept);
    }
}

TEST_F(LRUCacheTest, FailedLoadChangesNothing)
{
    load("a", 10);
    cache.fail = true;
    Value const v = cache.get({"b", 0});
    // The caller still gets what the loader returned, although the load counts as failed and isn't
    // cached.
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, "b@0");
    EXPECT_EQ(cache.total(), 10u);
    cache.get({"b", 0});
    // One load of "a" and two of "b": the failure isn't remembered, so asking again runs the
    // loader again.
    EXPECT_EQ(cache.loads, 3); // loaded again
    cache.fail = false;
    EXPECT_EQ(cached({"a", "b"}), std::set<std::string>({"a"}));
}

TEST_F(LRUCacheTest, LoaderExceptionLeavesTheCacheUsable)
{
    load("a", 10);
    cache.throwing = true;
    EXPECT_THROW(cache.get({"b", 0}), std::runtime_error);
    cache.throwing = false;
    // The same key has to load normally after the exception. A lock or a mark for a load in
    // progress left behind by it would show here.
    EXPECT_EQ(*load("b", 5), "b@0");
    EXPECT_EQ(cache.total(), 15u);
}

TEST_F(LRUCacheTest, BudgetChanges)
{
    load("a", 100);
    load("b", 100);
    load("c", 100);
    EXPECT_EQ(cache.total(), 300u);

    cache.setBudget(150); // below the total: balances at once
    // "c" gives 100 and "b" 200, which passes 150 and stays, so only "a" is dropped.
    EXPECT_EQ(cache.total(), 200u);
    EXPECT_EQ(cache.budget(), 150u);

    cache.setBudget(50);
    // Now "c" alone passes 50 and is kept, and "b" goes.
    EXPECT_EQ(cache.total(), 100u);
    cache.setBudget(1000); // raising changes nothing
    EXPECT_EQ(cache.total(), 100u);
    EXPECT_EQ(cached({"a", "b", "c"}), std::set<std::string>({"c"}));
}

TEST_F(LRUCacheTest, EntryUnderAnOlderStampStaysUntilEvicted)
{
    cache.setBudget(250);
    load("file", 100, 1);
    load("other", 10, 1);
    EXPECT_EQ(cache.total(), 110u);

    // The stamp is part of the key, so a new stamp is a miss and a separate entry. It doesn't
    // replace the old one: 110 + 100 = 210.
    Value const fresh = load("file", 100, 2);
    EXPECT_EQ(*fresh, "file@2");
    EXPECT_EQ(cache.total(), 210u); // both stamps held
    EXPECT_EQ(cache.totalSeenByLoader, 110u);

    int const loads = cache.loads;
    // Three hits that load nothing but set the order of use: "file@2" becomes the oldest, then
    // "other@1", with "file@1" the newest.
    cache.get({"file", 2});
    cache.get({"other", 1});
    cache.get({"file", 1});
    EXPECT_EQ(cache.loads, loads);

    // Ordinary eviction takes the entries used least recently, "file@2"
    // among them.
    load("big", 200, 1);
    // "big" gives 200 and "file@1" takes the sum to 300, past 250, and stays. "other@1" and
    // "file@2" lie behind it and are dropped, so the newer stamp goes first here.
    EXPECT_EQ(cache.total(), 300u);
    // Still cached, so the counter has grown only by the load of "big". The lookup of "file@2"
    // after it is a miss and adds one more.
    cache.get({"file", 1});
    EXPECT_EQ(cache.loads, loads + 1);
    cache.get({"file", 2});
    EXPECT_EQ(cache.loads, loads + 2);
}

TEST_F(LRUCacheTest, TotalReadInsideTheLoaderIsTheOneBeforeTheLoad)
{
    load("a", 7);
    load("b", 9);
    // While "b" loads, only "a" counts: 7, not 16.
    EXPECT_EQ(cache.totalSeenByLoader, 7u);
}

TEST(LRUCacheConcurrency, OneKeyAskedByManyThreadsLoadsOnce)
{
    TestCache cache;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes its own element, so no lock is
    // needed.
    std::vector<Value> seen(16);
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] { seen[std::size_t(t)] = cache.get({"shared", 3}); });
    for (auto& th : threads)
        th.join();
    // Threads asking while the first load is under way must get its result instead of starting
    // another.
    EXPECT_EQ(cache.loads, 1);
    for (Value const& v : seen)
        EXPECT_EQ(v, seen[0]);
}

TEST(LRUCacheConcurrency, GetBudgetFlushAndTotalFromManyThreads)
{
    TestCache cache;
    std::size_t const maxCost = 64;
    // Costs run from 1 to 64: k = 9 gives 1 + 63 = 64, and k = 10 gives 1 + 70 % 64 = 7. None
    // exceeds maxCost, which the bounds at the end rely on.
    for (int k = 0; k < 40; ++k)
        cache.costs["k" + std::to_string(k)] = std::size_t(1 + (k * 7) % maxCost);
    cache.setBudget(300);

    std::atomic<bool> wrongValue{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
    {
        threads.emplace_back([&, t] {
            // Seeded with the thread's number, so each thread draws the same sequence in every
            // run. How the threads interleave still varies.
            std::mt19937 rng{static_cast<unsigned>(t)};
            for (int i = 0; i < 4000; ++i)
            {
                // Of 1000 draws about 5 flush, 35 change the budget to between 100 and 499, 60
                // read the total and 900 look up a key.
                unsigned const r = rng() % 1000;
                if (r < 5)
                    cache.flush();
                else if (r < 40)
                    cache.setBudget(std::size_t(100 + rng() % 400));
                else if (r < 100)
                    (void)cache.total();
                else
                {
                    std::string const key = "k" + std::to_string(rng() % 40);
                    long const stamp = long(rng() % 3);
                    Value const v = cache.get({key, stamp});
                    // The value names its key and stamp, so an entry returned for the wrong key or
                    // the wrong one of the three stamps is noticed.
                    if (!v || *v != key + "@" + std::to_string(stamp))
                        wrongValue = true;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(wrongValue);

    // Within budget as the walk defines it: over by at most one entry.
    cache.setBudget(200);
    // The entries before the last one kept add up to at most 200, and that last one costs at most
    // 64, so 264 is the limit.
    EXPECT_LE(cache.total(), 200 + maxCost);
    cache.get({"k1", 0});
    EXPECT_LE(cache.total(), 200 + maxCost);
    cache.flush();
    EXPECT_EQ(cache.total(), 0u);
}
