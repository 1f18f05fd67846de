/*
 * Keeps the books on blended samples under a budget split in two. takeForSamples charges one half
 * through a lock-free counter for blends the attribute stores itself; once that refuses,
 * keepRecent holds blends here under a mutex and evicts the oldest. Elements are type-erased, so
 * one store serves every element type. The budget is shared by the whole process, while the
 * charges belong to each store.
 */
#include "geometry/zkAttributeBlends.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace ZK
{

namespace
{

std::atomic<std::size_t> g_budget{std::size_t(536870912)}; // 512 MiB, the cache manager's default

// What keeping one blend costs beside its elements: its vector, its node in
// the store and its allocations' headers.
constexpr std::size_t kBookkeeping = 64;

std::size_t samplesShare()
{
    return g_budget.load(std::memory_order_relaxed) / 2;
}

// Takes the odd byte, so both shares add up to the budget: 101 splits into 50 and 51.
std::size_t recentShare()
{
    std::size_t const budget = g_budget.load(std::memory_order_relaxed);
    return budget - budget / 2;
}

} // namespace

struct AttributeBlends::Recent
{
    struct Blend
    {
        // Keeps the blend alive while listed here; elements is a bare pointer into it and dangles
        // once the entry is erased.
        std::shared_ptr<void const> owner;
        void const* elements;
        std::size_t elementBytes;
    };
    mutable std::mutex lock;
    std::map<float, Blend> byTime;
    // Holds each key of byTime exactly once; eviction relies on finding every time listed here.
    std::deque<float> order; // oldest first
    std::size_t cost = 0;
    std::size_t elementBytes = 0;
};

std::size_t AttributeBlends::budget()
{
    return g_budget.load(std::memory_order_relaxed);
}

void AttributeBlends::setBudget(std::size_t bytes)
{
    // Drops nothing by itself: a smaller budget takes effect at a store's next takeForSamples or
    // newly kept blend.
    g_budget.store(bytes, std::memory_order_relaxed);
}

AttributeBlends& AttributeBlends::of(std::atomic<AttributeBlends*>& holder)
{
    if (AttributeBlends* store = holder.load(std::memory_order_acquire))
        return *store;
    std::unique_ptr<AttributeBlends> made(new AttributeBlends());
    AttributeBlends* expected = nullptr;
    // Threads may race to make the store. The loser's exchange fails and loads the winner's
    // pointer into expected, and its own store is deleted by made.
    if (holder.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

void AttributeBlends::destroy(std::atomic<AttributeBlends*>& holder)
{
    delete holder.exchange(nullptr, std::memory_order_acq_rel);
}

std::size_t AttributeBlends::cost(std::size_t elementBytes)
{
    return elementBytes + kBookkeeping;
}

AttributeBlends::AttributeBlends() : m_recent(new Recent()) {}
// Defined here because deleting m_recent needs the complete Recent.
AttributeBlends::~AttributeBlends() = default;

bool AttributeBlends::takeForSamples(std::size_t cost)
{
    std::size_t const share = samplesShare();
    std::size_t taken = m_samplesCost.load(std::memory_order_relaxed);
    do
    {
        // Subtracting instead of adding avoids overflow, and testing cost first keeps share - cost
        // from wrapping. With a share of 500 and 450 taken, a cost of 100 is refused, as 450 >
        // 400. A failed exchange reloads taken, so the test is repeated.
        if (cost > share || taken > share - cost)
            return false;
    } while (!m_samplesCost.compare_exchange_weak(taken, taken + cost, std::memory_order_relaxed));
    return true;
}

void AttributeBlends::giveBack(std::size_t cost)
{
    m_samplesCost.fetch_sub(cost, std::memory_order_relaxed);
}

void const* AttributeBlends::findRecent(float t)
{
    std::lock_guard<std::mutex> const guard(m_recent->lock);
    auto const found = m_recent->byTime.find(t);
    return found == m_recent->byTime.end() ? nullptr : found->second.elements;
}

void const* AttributeBlends::keepRecent(float t, std::shared_ptr<void const> blend, void const* elements,
                                        std::size_t elementBytes)
{
    Recent& recent = *m_recent;
    std::lock_guard<std::mutex> const guard(recent.lock);
    auto const inserted = recent.byTime.emplace(t, Recent::Blend{std::move(blend), elements, elementBytes});
    // Another thread kept this time first: its elements are answered, and nothing is charged or
    // queued twice.
    if (!inserted.second)
        return inserted.first->second.elements;
    recent.order.push_back(t);
    recent.cost += cost(elementBytes);
    recent.elementBytes += elementBytes;
    std::size_t const share = recentShare();
    // With a share of 500 and blends costing 200 each, the third brings the cost to 600 and the
    // oldest goes, leaving 400. Stopping at one entry spares the blend just added, even if it
    // alone exceeds the share, so the returned pointer is still valid.
    while (recent.cost > share && recent.order.size() > 1)
    {
        auto const oldest = recent.byTime.find(recent.order.front());
        recent.order.pop_front();
        recent.cost -= cost(oldest->second.elementBytes);
        recent.elementBytes -= oldest->second.elementBytes;
        recent.byTime.erase(oldest);
    }
    return elements;
}

std::size_t AttributeBlends::recentBytes() const
{
    std::lock_guard<std::mutex> const guard(m_recent->lock);
    return m_recent->elementBytes;
}

void AttributeBlends::forget(bool samplesToo)
{
    // Takes no lock, relying on the caller's exclusive use; pointers handed out earlier by
    // findRecent or keepRecent end here.
    Recent& recent = *m_recent;
    recent.byTime.clear();
    recent.order.clear();
    recent.cost = 0;
    recent.elementBytes = 0;
    if (samplesToo)
        m_samplesCost.store(0, std::memory_order_relaxed);
}

} // namespace ZK
