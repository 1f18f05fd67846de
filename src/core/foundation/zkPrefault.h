#pragma once

#include <algorithm>
#include <cstddef>

namespace ZK
{

// Has the system map the whole pages of [data, data + bytes), freshly
// allocated and not yet written, on several threads at once. Writing a large
// new array for the first time otherwise takes one page fault per page on
// the writing thread; a serial zero fill of a few tens of megabytes then
// costs more in faults than in writing. The contents are not changed. Small
// ranges are left alone, and where the system cannot do it nothing happens.
void prefaultPages(void* data, std::size_t bytes);

// Asks the system to back the whole pages of [data, data + bytes), freshly
// allocated and not yet written, with large pages where it can. A first
// write then takes one fault per large page instead of hundreds, and handing
// the memory back costs as little. Small ranges are left alone, and where the
// system cannot do it nothing happens.
void adviseLargePages(void* data, std::size_t bytes);

// Calls work(context, first, last) over pieces [first, last) of [0, count),
// `piece` long (the last one shorter), on many threads. Every piece is done
// when it returns: no cancellation of the caller's evaluation skips one.
void forPieces(std::size_t count, std::size_t piece, void (*work)(void*, std::size_t, std::size_t), void* context);

// Sets the count elements at data to value, on many threads where there are
// megabytes of them: one thread writes a large array at a fraction of the
// rate the memory allows.
template <typename T>
void fillInParallel(T* data, std::size_t count, T const& value)
{
    struct Fill
    {
        T* data;
        T const& value;
    } fill{data, value};
    std::size_t const piece = std::max<std::size_t>(1, (std::size_t(1) << 20) / sizeof(T));
    if (count <= 2 * piece)
    {
        std::fill_n(data, count, value);
        return;
    }
    forPieces(
        count, piece,
        [](void* context, std::size_t first, std::size_t last) {
            Fill const& f = *static_cast<Fill const*>(context);
            std::fill(f.data + first, f.data + last, f.value);
        },
        &fill);
}

} // namespace ZK
