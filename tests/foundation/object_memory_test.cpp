// The object pool: standard containers over it, alignment, blocks larger than
// a region, many threads making and freeing objects at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/zkObjectMemory.h"

namespace
{

// 64 bytes in size and alignment, so a block that is merely aligned to 16 bytes fails the check in
// expectAligned.
struct alignas(64) Wide
{
    float lanes[16];
};

struct alignas(16) Pair
{
    double values[2];
};

// Objects of one to three T of every size class nearby keep T's alignment.
template <typename T>
void expectAligned()
{
    ZK::ObjectAllocator<T> allocator;
    // The blocks stay allocated until the loop ends. Freeing each at once could hand the same
    // address back time after time and leave the other positions untested.
    std::vector<std::pair<T*, std::size_t>> made;
    for (std::size_t i = 0; i < 1000; ++i)
    {
        // Counts run 1, 2, 3, 1 and so on, so Pair asks for 16, 32 and 48 bytes and Wide for 64,
        // 128 and 192.
        std::size_t const count = 1 + i % 3;
        made.emplace_back(allocator.allocate(count), count);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made.back().first) % alignof(T), 0u) << alignof(T);
    }
    // deallocate must be given the count that allocate was called with, which is why the pairs
    // keep it.
    for (auto const& [memory, count] : made)
        allocator.deallocate(memory, count);
}

TEST(ObjectMemory, ServesStandardContainersAndSharedObjects)
{
    using Map = std::unordered_map<std::string, int, std::hash<std::string>, std::equal_to<std::string>,
                                   ZK::ObjectAllocator<std::pair<std::string const, int>>>;
    Map map;
    // The map rebinds the allocator to its own node and bucket types, so growing to 10000 entries
    // mixes many small blocks with ever larger bucket arrays.
    for (int i = 0; i < 10000; ++i)
        map["name" + std::to_string(i)] = i;
    ASSERT_EQ(map.size(), 10000u);
    for (int i = 0; i < 10000; i += 997)
        EXPECT_EQ(map.at("name" + std::to_string(i)), i);

    // allocate_shared places the string object and its reference counts in one block from the
    // pool. The 100 characters themselves come from the string's own std::allocator.
    auto shared = std::allocate_shared<std::string>(ZK::ObjectAllocator<std::string>(), 100, 'x');
    EXPECT_EQ(*shared, std::string(100, 'x'));

    // Any allocator frees what any other made.
    ZK::ObjectAllocator<double> doubles;
    ZK::ObjectAllocator<char> chars(doubles);
    EXPECT_TRUE(doubles == chars);
    double* const values = doubles.allocate(3);
    // The block made by one allocator goes back through a third, converted from char to double
    // again. The element type and the count must still match the allocation.
    ZK::ObjectAllocator<double>(chars).deallocate(values, 3);
}

TEST(ObjectMemory, KeepsAlignmentAndServesBlocksLargerThanARegion)
{
    expectAligned<Pair>();
    expectAligned<Wide>();

    ZK::ObjectAllocator<char> bytes;
    for (std::size_t size : {std::size_t(1) << 20, std::size_t(100) << 20})
    {
        char* const block = bytes.allocate(size);
        // Writing the first and last byte touches both ends of the 1 MiB and 100 MiB blocks, so a
        // block that is too short is likely to show.
        block[0] = 1;
        block[size - 1] = 2;
        EXPECT_EQ(block[0] + block[size - 1], 3);
        bytes.deallocate(block, size);
    }
    // Half the largest size_t, times 64 bytes per Wide, does not fit in size_t. The count has to
    // be refused before the product wraps round to a wrong size.
    EXPECT_THROW(ZK::ObjectAllocator<Wide>().allocate(static_cast<std::size_t>(-1) / 2), std::bad_array_new_length);
}

// Every thread fills its objects with its own pattern while the others make
// and free theirs; a block handed out twice shows as another thread's bytes.
TEST(ObjectMemory, ThreadsNeverShareAnObject)
{
    // hardware_concurrency() may answer 0 when the count is unknown; the lower bound of four still
    // gives real contention.
    unsigned const threads = std::max(4u, std::thread::hardware_concurrency());
    std::atomic<int> overwritten{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([t, &overwritten] {
            ZK::ObjectAllocator<unsigned char> bytes;
            std::vector<std::pair<unsigned char*, std::size_t>> held;
            // Starting at 1 keeps the first thread's mark apart from zeroed memory.
            unsigned char const mark = static_cast<unsigned char>(t + 1);
            for (int round = 0; round < 4; ++round)
            {
                for (int i = 0; i < 20000; ++i)
                {
                    // Sizes run from 8 to 307 bytes and change from step to step: i = 10 in round
                    // 1 gives 371 % 300 = 71, so 79 bytes.
                    std::size_t const size = 8 + static_cast<std::size_t>((i * 37 + round) % 300);
                    unsigned char* const block = bytes.allocate(size);
                    std::memset(block, mark, size);
                    held.emplace_back(block, size);
                }
                // Free every other one, keep the rest across rounds.
                std::vector<std::pair<unsigned char*, std::size_t>> kept;
                // Blocks kept from earlier rounds are checked again, so damage done long after the
                // allocation is found too. The list holds 20000 blocks in the first round, then
                // 30000, 35000 and 37500.
                for (std::size_t i = 0; i < held.size(); ++i)
                {
                    auto const [block, size] = held[i];
                    for (std::size_t b = 0; b < size; ++b)
                        if (block[b] != mark)
                        {
                            // Counts damaged blocks rather than bytes, since the scan stops at the
                            // first wrong one. The counter is atomic because the threads share it,
                            // and it is read after they have been joined.
                            ++overwritten;
                            break;
                        }
                    if (i % 2)
                        bytes.deallocate(block, size);
                    else
                        kept.push_back(held[i]);
                }
                held.swap(kept);
            }
            for (auto const& [block, size] : held)
                bytes.deallocate(block, size);
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(overwritten.load(), 0);
}

} // namespace
