#include "foundation/zkPrefault.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include <tbb/parallel_for.h>

namespace ZK
{

void prefaultPages(void* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    // Below a few megabytes the faults cost little, and the memory is often
    // reused from the heap, already mapped.
    constexpr std::size_t kSmallest = std::size_t(4) << 20;
    if (!data || bytes < kSmallest)
        return;
    long const pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    std::uintptr_t const page = static_cast<std::uintptr_t>(pageSize);
    std::uintptr_t const address = reinterpret_cast<std::uintptr_t>(data);
    // Whole pages only: the partial pages at the ends are left to the writer.
    std::uintptr_t const begin = (address + page - 1) / page * page;
    std::uintptr_t const end = (address + bytes) / page * page;
    std::uintptr_t const chunk = 256 * page;
    if (end <= begin)
        return;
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

} // namespace ZK
