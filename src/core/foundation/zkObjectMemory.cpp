#include "foundation/zkObjectMemory.h"

#include <cstdint>

#if defined(QUOR_OBJECT_POOL)
#define TBB_PREVIEW_MEMORY_POOL 1
#include <tbb/memory_pool.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ZK
{

namespace
{

void* newMemory(std::size_t bytes, std::size_t alignment)
{
    if (alignment > alignof(std::max_align_t))
        return ::operator new(bytes, std::align_val_t(alignment));
    return ::operator new(bytes);
}

void deleteMemory(void* memory, std::size_t alignment) noexcept
{
    if (alignment > alignof(std::max_align_t))
        ::operator delete(memory, std::align_val_t(alignment));
    else
        ::operator delete(memory);
}

} // namespace

#if defined(QUOR_OBJECT_POOL)

namespace
{

// Hands the pool its raw blocks (a megabyte at a time) out of regions mapped
// 64 MB at once. A block the pool gives back has its pages released and is
// handed out again before a new region is mapped.
class RegionSource
{
public:
    void* take(std::size_t& bytes)
    {
        std::size_t const page = pageSize();
        std::size_t const wanted = (bytes + page - 1) / page * page;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pool asks for blocks of one size nearly always, so the search
        // from the back ends at once.
        auto const returned = std::find_if(m_returned.rbegin(), m_returned.rend(),
                                           [&](Block const& block) { return block.bytes >= wanted; });
        if (returned != m_returned.rend())
        {
            Block const block = *returned;
            m_returned.erase(std::next(returned).base());
            bytes = block.bytes;
            return block.start;
        }
        if (wanted > m_left)
        {
            std::size_t const region = std::max(kRegionBytes, wanted);
            void* const mapped = mmap(nullptr, region, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                return nullptr;
            // The rest of the previous region was never touched and holds no
            // pages; its addresses are left unused.
            m_next = static_cast<char*>(mapped);
            m_left = region;
        }
        void* const block = m_next;
        m_next += wanted;
        m_left -= wanted;
        bytes = wanted;
        return block;
    }

    void give(void* start, std::size_t bytes)
    {
        // Lazily: the system takes the pages back when it needs memory, and
        // a block used again before that costs no page faults. Where lazy
        // release is not known the pages go at once.
#ifdef MADV_FREE
        if (madvise(start, bytes, MADV_FREE) != 0)
#endif
            madvise(start, bytes, MADV_DONTNEED);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_returned.push_back(Block{start, bytes});
    }

private:
    static constexpr std::size_t kRegionBytes = std::size_t(64) << 20;

    static std::size_t pageSize()
    {
        static std::size_t const size = [] {
            long const reported = sysconf(_SC_PAGESIZE);
            return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t(4096);
        }();
        return size;
    }

    struct Block
    {
        void* start;
        std::size_t bytes;
    };

    std::mutex m_mutex;
    char* m_next = nullptr;
    std::size_t m_left = 0;
    std::vector<Block> m_returned;
};

RegionSource& regions()
{
    // Never destroyed: objects may be freed while statics are torn down.
    static RegionSource* const source = new RegionSource;
    return *source;
}

void* takeRegion(std::intptr_t, std::size_t& bytes)
{
    return regions().take(bytes);
}

int giveRegion(std::intptr_t, void* start, std::size_t bytes)
{
    regions().give(start, bytes);
    return 0;
}

// The pool, or null where it could not be made (objects then come from
// operator new).
rml::MemoryPool* pool()
{
    static rml::MemoryPool* const made = [] {
        rml::MemPoolPolicy const policy(takeRegion, giveRegion);
        rml::MemoryPool* created = nullptr;
        return rml::pool_create_v1(0, &policy, &created) == rml::POOL_OK ? created : nullptr;
    }();
    return made;
}

// The pool's small blocks are only sure to be aligned to 8 bytes.
bool overAligned(std::size_t alignment)
{
    return alignment > 8;
}

} // namespace

void* allocateObjectMemory(std::size_t bytes, std::size_t alignment)
{
    rml::MemoryPool* const objects = pool();
    if (!objects)
        return newMemory(bytes, alignment);
    if (bytes == 0)
        bytes = 1;
    void* const memory =
        overAligned(alignment) ? rml::pool_aligned_malloc(objects, bytes, alignment) : rml::pool_malloc(objects, bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void freeObjectMemory(void* memory, std::size_t alignment) noexcept
{
    if (!memory)
        return;
    rml::MemoryPool* const objects = pool();
    if (!objects)
        deleteMemory(memory, alignment);
    else
        rml::pool_free(objects, memory);
}

#else

void* allocateObjectMemory(std::size_t bytes, std::size_t alignment)
{
    return newMemory(bytes, alignment);
}

void freeObjectMemory(void* memory, std::size_t alignment) noexcept
{
    deleteMemory(memory, alignment);
}

#endif

} // namespace ZK
