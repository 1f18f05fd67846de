#pragma once

// Large arrays kept from one evaluation for the next.
//
// Every evaluation makes its large attribute arrays afresh (the positions of
// every fibre vertex, the rotations of every point), and the previous
// evaluation's arrays go away shortly before or after. A page the system
// hands out afresh costs several times a write to a page already mapped:
// the system clears it first, and under a virtual machine the host maps it
// too. Writing a cache frame by frame, or redrawing in the host, then spent a
// good part of each frame clearing hundreds of megabytes of new pages. The
// arrays of attribute samples that go away are kept here instead, for a few
// seconds and up to a bound, and a new sample of the same element type and
// length takes one of them, already mapped.
//
// Only arrays of at least kSmallestBytes of trivially destructible elements
// are kept: the heap mostly reuses smaller blocks on its own. One number per
// strand of a million strands (4 MB) is kept: the system hands such blocks
// back and maps them afresh. The kept bytes
// never pass an eighth of the physical memory, and an array kept longer than
// kKeepSeconds is freed at the next call. Everything is thread-safe.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace ZK
{
namespace ArrayRecycler
{

constexpr std::size_t kSmallestBytes = std::size_t(1) << 20;
constexpr double kKeepSeconds = 10.0;

namespace Detail
{

// One kept array behind a type-erased handle.
struct Kept
{
    virtual ~Kept() = default;
};

template <typename T>
struct KeptArray final : Kept
{
    explicit KeptArray(std::vector<T>&& from) : values(std::move(from)) {}
    std::vector<T> values;
};

using Arrays = std::vector<std::unique_ptr<Kept>>;

// The kept arrays, oldest first. Arrays that leave the pool come back to the
// caller in `leaving`, to be freed once the pool's lock is let go: handing
// pages back to the system takes a while.
class Pool
{
public:
    using Clock = std::chrono::steady_clock;

    Pool(std::size_t boundBytes, Clock::duration keepFor);

    // Keeps the array of `bytes` bytes of elements of `type`. Arrays kept for
    // longer than keepFor leave, and then the oldest until it fits the bound;
    // an array larger than the bound leaves at once.
    void keep(std::unique_ptr<Kept> array, std::type_index type, std::size_t bytes, Clock::time_point now,
              Arrays& leaving);
    // The array of `type` and exactly `bytes` bytes kept last, or null; the
    // arrays kept for too long leave first.
    std::unique_ptr<Kept> take(std::type_index type, std::size_t bytes, Clock::time_point now, Arrays& leaving);
    void releaseAll(Arrays& leaving);
    std::size_t bytes();

private:
    struct Entry
    {
        std::type_index type;
        std::size_t bytes;
        Clock::time_point kept;
        std::unique_ptr<Kept> array;
    };

    void expire(Clock::time_point now, Arrays& leaving);
    void leave(std::size_t count, Arrays& leaving);

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::size_t m_bytes = 0;
    std::size_t const m_bound;
    Clock::duration const m_keepFor;
};

// The process's pool: kSmallestBytes, kKeepSeconds and an eighth of the
// physical memory. keep frees the array where it cannot keep it, and never
// throws: arrays are given back from destructors.
void keep(std::unique_ptr<Kept> array, std::type_info const& type, std::size_t bytes) noexcept;
std::unique_ptr<Kept> take(std::type_info const& type, std::size_t bytes);

} // namespace Detail

// Whether arrays of T may be kept: elements that hold nothing else, so that
// a kept array holds only its own memory.
template <typename T>
constexpr bool kKeepable = std::is_trivially_destructible<T>::value;

// Hands over the array of `values` when it is large enough to keep, leaving
// `values` empty; anything else is left as it is, for its owner to free.
template <typename T>
void give(std::vector<T>& values)
{
    if constexpr (kKeepable<T>)
    {
        std::size_t const bytes = values.capacity() * sizeof(T);
        if (bytes < kSmallestBytes)
            return;
        std::unique_ptr<Detail::Kept> kept;
        try
        {
            kept = std::make_unique<Detail::KeptArray<T>>(std::move(values));
        }
        catch (...)
        {
            // No room for the handle: values, untouched, is its owner's.
            return;
        }
        Detail::keep(std::move(kept), typeid(T), bytes);
    }
}

// Any other store has nothing to hand over.
template <typename Other>
void give(Other&)
{
}

// A kept array of room for exactly count elements, holding whatever its last
// owner left (its length unchanged), or an empty vector when none is kept or
// count is too small to be kept.
template <typename T>
std::vector<T> take(std::size_t count)
{
    if constexpr (kKeepable<T>)
    {
        std::size_t const bytes = count * sizeof(T);
        if (count == 0 || bytes / sizeof(T) != count || bytes < kSmallestBytes)
            return {};
        std::unique_ptr<Detail::Kept> kept = Detail::take(typeid(T), bytes);
        if (!kept)
            return {};
        return std::move(static_cast<Detail::KeptArray<T>&>(*kept).values);
    }
    else
    {
        (void)count;
        return {};
    }
}

// Frees every array the process's pool keeps now.
void releaseAll();

// The bytes the process's pool keeps now.
std::size_t keptBytes();

} // namespace ArrayRecycler
} // namespace ZK
