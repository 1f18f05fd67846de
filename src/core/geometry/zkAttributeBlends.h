#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace ZK
{

// What reads of one attribute between its stored times keep (see
// Attribute::readable), held within a budget: the cache manager's (512 MiB,
// or QUOR_GEOCACHE_SIZE MiB once the manager is made). Half of it goes to
// blends kept as samples, for good; the other half to the most recent blends
// made after that, kept apart from the samples, the oldest dropped first (the
// newest always stays). Each blend costs its element bytes and a fixed
// amount for its bookkeeping.
//
// An attribute holds a pointer to its store, made on first use, so that an
// attribute nobody reads between its times costs one word.
class AttributeBlends
{
public:
    // The budget of one attribute's blends, in bytes.
    static std::size_t budget();
    static void setBudget(std::size_t bytes);

    // The store held through holder, made when missing (from any thread).
    static AttributeBlends& of(std::atomic<AttributeBlends*>& holder);
    // Deletes the store held through holder; nothing else may use it.
    static void destroy(std::atomic<AttributeBlends*>& holder);

    // What a blend of that many element bytes costs.
    static std::size_t cost(std::size_t elementBytes);

    // Takes cost from the samples' share; false (and nothing taken) when the
    // share cannot pay it. giveBack returns what a blend that was not stored
    // took.
    bool takeForSamples(std::size_t cost);
    void giveBack(std::size_t cost);

    // The recent blend at time t (its elements), or null.
    void const* findRecent(float t);
    // Keeps blend, whose elements take elementBytes, as the recent blend at
    // t, or answers the one another thread kept there first; then drops the
    // oldest recent blends until the recent share is kept. What is answered
    // stays until blends of more than the recent share are kept after it.
    void const* keepRecent(float t, std::shared_ptr<void const> blend, void const* elements,
                           std::size_t elementBytes);
    // The element bytes of the recent blends.
    std::size_t recentBytes() const;
    // Drops every recent blend; with samplesToo, the samples' share is whole
    // again as well. Nothing else may use the store meanwhile.
    void forget(bool samplesToo);

    ~AttributeBlends();

private:
    AttributeBlends();
    struct Recent;

    std::atomic<std::size_t> m_samplesCost{0};
    std::unique_ptr<Recent> m_recent;
};

} // namespace ZK
