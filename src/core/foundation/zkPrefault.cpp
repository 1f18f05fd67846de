#include "foundation/zkPrefault.h"
#include "foundation/zkParallel.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include <tbb/parallel_for.h>

namespace ZK
{

namespace
{

// Below a few megabytes the faults cost little, and the memory is often
// reused from the heap, already mapped.
constexpr std::size_t kSmallest = std::size_t(4) << 20;

// The whole pages of [data, data + bytes), [begin, end); false when the range
// is small or holds no whole page. The partial pages at the ends are left to
// the writer.
bool wholePages(void const* data, std::size_t bytes, std::uintptr_t& begin, std::uintptr_t& end,
                std::uintptr_t& page)
{
    if (!data || bytes < kSmallest)
        return false;
    long const pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return false;
    page = static_cast<std::uintptr_t>(pageSize);
    std::uintptr_t const address = reinterpret_cast<std::uintptr_t>(data);
    begin = (address + page - 1) / page * page;
    end = (address + bytes) / page * page;
    return end > begin;
}

} // namespace

void prefaultPages(void* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    std::uintptr_t begin = 0, end = 0, page = 0;
    if (!wholePages(data, bytes, begin, end, page))
        return;
    std::uintptr_t const chunk = 256 * page;
    std::size_t const chunks = static_cast<std::size_t>((end - begin + chunk - 1) / chunk);
    auto const populate = [&](std::size_t c) {
        std::uintptr_t const first = begin + c * chunk;
        std::uintptr_t const length = std::min(chunk, end - first);
        return madvise(reinterpret_cast<void*>(first), static_cast<std::size_t>(length), MADV_POPULATE_WRITE) == 0;
    };
    // A kernel without the request refuses the first chunk; the writer then
    // takes the faults as usual.
    if (!populate(0))
        return;
    tbb::parallel_for(std::size_t(1), chunks, [&](std::size_t c) { populate(c); });
#else
    (void)data;
    (void)bytes;
#endif
}

void adviseLargePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    std::uintptr_t begin = 0, end = 0, page = 0;
    if (wholePages(data, bytes, begin, end, page))
        madvise(reinterpret_cast<void*>(begin), static_cast<std::size_t>(end - begin), MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void forPieces(std::size_t count, std::size_t piece, void (*work)(void*, std::size_t, std::size_t), void* context)
{
    if (count == 0)
        return;
    piece = std::max<std::size_t>(piece, 1);
    std::size_t const pieces = (count - 1) / piece + 1;
    parallelForWhole(std::size_t(0), pieces,
                     [&](std::size_t p) { work(context, p * piece, std::min(count, (p + 1) * piece)); });
}

} // namespace ZK
