/*
 * Each name becomes an entry in a flat array, its text copied into a block the index owns, and the
 * entry's number goes into a hash slot. Lookup and placement walk the table alike: they start at
 * the low bits of the hash, step to the next slot with wraparound, and compare the upper hash half
 * before the text. Room is reserved before anything is placed, because growing replaces the entry
 * array or the slot table. An entry must be filled in before it is placed, since placing reads it
 * and makes it visible to other threads.
 */
#include "geometry/zkObjectNameIndex.h"

#include "foundation/zkParallel.h"

#include <tbb/blocked_range.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace ZK
{

namespace
{

using Range = tbb::blocked_range<std::size_t>;
// Every loop here runs whole (parallelForWhole): a table left half built by a
// cancelled evaluation would be probed forever.
constexpr std::size_t kGrain = 4096;
constexpr std::size_t kBlockBytes = 4096;
constexpr std::uint64_t kLowHalf = 0xffffffffu;

std::uint64_t hashOf(std::string_view name)
{
    return std::hash<std::string_view>()(name);
}

// Zero length is answered before memcmp, which may not be given a null pointer even for no bytes;
// an empty string_view can hold one.
bool sameText(char const* a, char const* b, std::size_t length)
{
    return length == 0 || std::memcmp(a, b, length) == 0;
}

} // namespace

ObjectNameIndex::ObjectNameIndex() = default;

// Entries keep their numbers and the mask is the same, so slot values are copied as they are and
// nothing is hashed again. Only the text pointers change. The free text pointer stays null, so the
// first later insert opens a block of its own.
ObjectNameIndex::ObjectNameIndex(ObjectNameIndex const& other)
    : m_count(other.m_count), m_entryCapacity(other.m_count), m_mask(other.m_mask)
{
    if (m_count == 0)
        return;
    // The copy's names go into one block of its own.
    std::size_t total = 0;
    for (std::size_t e = 0; e < m_count; ++e)
        total += other.m_entries[e].length;
    std::unique_ptr<char[]> block(new char[std::max<std::size_t>(total, 1)]);
    m_entries.reset(new Entry[m_count]);
    char* out = block.get();
    for (std::size_t e = 0; e < m_count; ++e)
    {
        Entry const& from = other.m_entries[e];
        std::memcpy(out, from.text, from.length);
        m_entries[e] = Entry{out, from.length, from.position};
        out += from.length;
    }
    m_blocks.push_back(std::move(block));
    m_slots.reset(new Slot[m_mask + 1]);
    parallelForWhole(Range(0, m_mask + 1, 1 << 16), [&](Range const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            m_slots[i].store(other.m_slots[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    });
}

ObjectNameIndex::~ObjectNameIndex() = default;

std::size_t ObjectNameIndex::find(std::string_view name) const
{
    if (m_count == 0)
        return npos;
    std::uint64_t const hash = hashOf(name);
    // The loop needs no bound: the table is at most half full, so a probe always reaches a
    // matching name or a free slot.
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask)
    {
        std::uint64_t const slot = m_slots[i].load(std::memory_order_acquire);
        // A free slot ends the search, because placing the name would have claimed this slot at
        // the latest.
        if (slot == 0)
            return npos;
        if ((slot >> 32) != (hash >> 32))
            continue;
        Entry const& entry = m_entries[(slot & kLowHalf) - 1];
        if (entry.length == name.size() && sameText(entry.text, name.data(), name.size()))
            return entry.position;
    }
}

std::pair<std::size_t, bool> ObjectNameIndex::insert(std::string_view name, std::size_t position)
{
    // Looking first means a name already held neither grows the arrays nor copies text.
    std::size_t const held = find(name);
    if (held != npos)
        return {held, false};
    reserve(m_count + 1);
    m_entries[m_count] = Entry{keep(name), static_cast<std::uint32_t>(name.size()),
                               static_cast<std::uint32_t>(position)};
    place(hashOf(name), m_count);
    ++m_count;
    return {position, true};
}

bool ObjectNameIndex::insertAll(std::size_t count, std::size_t first,
                                std::function<std::string_view(std::size_t)> const& nameOf)
{
    if (count == 0)
        return true;
    std::size_t const before = m_count;
    std::size_t const blocksBefore = m_blocks.size();
    // All growth happens here, before the threads start, so the arrays they write to stay put.
    reserve(before + count);

    std::atomic<bool> clash{false};
    std::mutex blockLock;
    parallelForWhole(Range(0, count, kGrain), [&](Range const& range) {
        if (clash.load(std::memory_order_relaxed))
            return;
        // The range's names share one block of text.
        std::vector<std::string_view> names(range.size());
        std::size_t total = 0;
        for (std::size_t k = 0; k < names.size(); ++k)
        {
            // The views are read again when the text is copied, so what nameOf returns must stay
            // valid until its whole range is done.
            names[k] = nameOf(range.begin() + k);
            total += names[k].size();
        }
        std::unique_ptr<char[]> block(new char[std::max<std::size_t>(total, 1)]);
        char* out = block.get();
        {
            // The lock guards only the block list and is taken once per range. The characters stay
            // where they are when their owner moves, so out remains good.
            std::lock_guard<std::mutex> lock(blockLock);
            m_blocks.push_back(std::move(block));
        }
        for (std::size_t k = 0; k < names.size() && !clash.load(std::memory_order_relaxed); ++k)
        {
            std::size_t const i = range.begin() + k;
            std::size_t const e = before + i;
            std::memcpy(out, names[k].data(), names[k].size());
            m_entries[e] = Entry{out, static_cast<std::uint32_t>(names[k].size()),
                                 static_cast<std::uint32_t>(first + i)};
            out += names[k].size();
            // An answer other than npos covers both a name held earlier and one repeated in the
            // list. The flag then lets the other ranges stop early.
            if (place(hashOf(names[k]), e) != npos)
                clash.store(true, std::memory_order_relaxed);
        }
    });

    if (clash.load())
    {
        // Entries of the list were placed after every older one, so no older
        // name's probe passes their slots: freeing them restores the table.
        parallelForWhole(Range(0, m_mask + 1, 1 << 16), [&](Range const& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                std::uint64_t const slot = m_slots[i].load(std::memory_order_relaxed);
                // With before = 3, a lower half of 4 means entry 3 and is freed, while 3 means
                // entry 2 and stays.
                if (slot != 0 && (slot & kLowHalf) - 1 >= before)
                    m_slots[i].store(0, std::memory_order_relaxed);
            }
        });
        // The older blocks come first in the list, so the one single inserts are filling survives.
        m_blocks.resize(blocksBefore);
        return false;
    }
    m_count = before + count;
    return true;
}

void ObjectNameIndex::clear()
{
    m_count = 0;
    m_entryCapacity = 0;
    m_entries.reset();
    m_mask = 0;
    m_slots.reset();
    m_blocks.clear();
    m_free = nullptr;
    m_freeBytes = 0;
}

void ObjectNameIndex::reserve(std::size_t count)
{
    if (count > m_entryCapacity)
    {
        std::size_t const capacity = std::max({count, 2 * m_entryCapacity, std::size_t(16)});
        std::unique_ptr<Entry[]> entries(new Entry[capacity]);
        std::copy(m_entries.get(), m_entries.get() + m_count, entries.get());
        m_entries = std::move(entries);
        m_entryCapacity = capacity;
    }
    std::size_t const slots = m_slots ? m_mask + 1 : 0;
    // With 16 slots, 8 names still fit; 9 need 18, so the size doubles to 32. The size stays a
    // power of two, which lets m_mask replace a modulo.
    if (2 * count <= slots)
        return;
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    m_slots.reset(new Slot[size]);
    m_mask = size - 1;
    parallelForWhole(Range(0, size, 1 << 16), [&](Range const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            m_slots[i].store(0, std::memory_order_relaxed);
    });
    parallelForWhole(Range(0, m_count, kGrain), [&](Range const& range) {
        // The names held are distinct, so place cannot report a duplicate and its answer is
        // dropped.
        for (std::size_t e = range.begin(); e != range.end(); ++e)
            place(hashOf(std::string_view(m_entries[e].text, m_entries[e].length)), e);
    });
}

std::size_t ObjectNameIndex::place(std::uint64_t hash, std::size_t e)
{
    Entry const& entry = m_entries[e];
    std::uint64_t const mine = (hash & ~kLowHalf) | (e + 1);
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask)
    {
        std::uint64_t seen = m_slots[i].load(std::memory_order_acquire);
        // When another thread wins the slot, the failed exchange loads its value into seen, and
        // the checks below treat it like any taken slot. The release half publishes the entry and
        // its text to whoever acquires the slot.
        if (seen == 0 &&
            m_slots[i].compare_exchange_strong(seen, mine, std::memory_order_acq_rel, std::memory_order_acquire))
            return npos;
        // Taken, possibly just now by another thread: the same name there?
        if ((seen >> 32) != (mine >> 32))
            continue;
        std::size_t const other = (seen & kLowHalf) - 1;
        Entry const& held = m_entries[other];
        if (held.length == entry.length && sameText(held.text, entry.text, entry.length))
            return other;
    }
}

char const* ObjectNameIndex::keep(std::string_view text)
{
    if (text.empty())
        return "";
    // A name never spans blocks: with 10 bytes left, a 20-byte name opens a new block and those 10
    // stay unused. Longer names than kBlockBytes get a block of exactly their size.
    if (text.size() > m_freeBytes)
    {
        std::size_t const bytes = std::max(kBlockBytes, text.size());
        m_blocks.emplace_back(new char[bytes]);
        m_free = m_blocks.back().get();
        m_freeBytes = bytes;
    }
    char* const kept = m_free;
    std::memcpy(kept, text.data(), text.size());
    m_free += text.size();
    m_freeBytes -= text.size();
    return kept;
}

} // namespace ZK
