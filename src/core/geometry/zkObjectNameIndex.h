#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace ZK
{

// The positions of a container's objects by the names they were added with.
// The names are copied into a few large blocks of text and looked up in an
// open-addressing table of entry numbers: a million entries cost a handful
// of allocations, and a list of new names goes in on several threads that
// share no counter, each claiming its table slot with one compare-and-swap.
//
// find may overlap other finds; every other call needs the index to itself.
class ObjectNameIndex
{
public:
    static constexpr std::size_t npos = ~std::size_t(0);

    ObjectNameIndex();
    ObjectNameIndex(ObjectNameIndex const& other);
    ObjectNameIndex& operator=(ObjectNameIndex const&) = delete;
    ~ObjectNameIndex();

    // The number of names held.
    std::size_t size() const { return m_count; }
    // The position stored under name; npos when the name is not held.
    std::size_t find(std::string_view name) const;
    // Stores position under name unless the name is held already. Answers
    // the position the name holds afterwards and whether it is the new one.
    std::pair<std::size_t, bool> insert(std::string_view name, std::size_t position);
    // Stores first + i under nameOf(i) for every i below count, on several
    // threads; nameOf is called once for each i, from any thread. When a name
    // is held already or repeats within the list, the index is left as it
    // was and false is answered (nameOf may then not have been called for
    // every i).
    bool insertAll(std::size_t count, std::size_t first, std::function<std::string_view(std::size_t)> const& nameOf);
    // Forgets every name and frees the memory.
    void clear();

    // Calls visit(name, position) for every name, in the order they went in
    // (a list's names in list order).
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        for (std::size_t e = 0; e < m_count; ++e)
            visit(std::string_view(m_entries[e].text, m_entries[e].length), std::size_t(m_entries[e].position));
    }

private:
    struct Entry
    {
        char const* text;
        std::uint32_t length;
        std::uint32_t position;
    };
    using Slot = std::atomic<std::uint64_t>;

    // Makes room for count names: entries and a table at most half full.
    void reserve(std::size_t count);
    // Places entry e, whose name has that hash, in a table slot; answers the
    // entry already holding the same name, or npos once e has a slot.
    std::size_t place(std::uint64_t hash, std::size_t e);
    // Copies text into the block the single inserts share.
    char const* keep(std::string_view text);

    std::size_t m_count = 0;
    std::size_t m_entryCapacity = 0;
    std::unique_ptr<Entry[]> m_entries;
    // Slot value: the name's hash tag in the upper half, entry + 1 in the
    // lower half; 0 is a free slot.
    std::size_t m_mask = 0;
    std::unique_ptr<Slot[]> m_slots;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_freeBytes = 0;
};

} // namespace ZK
