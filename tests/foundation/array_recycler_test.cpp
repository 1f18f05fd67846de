#include "foundation/zkArrayRecycler.h"

#include <gtest/gtest.h>

#include <typeindex>

using namespace ZK::ArrayRecycler;
using Detail::Arrays;
using Detail::Pool;

namespace
{

using Clock = Pool::Clock;

std::unique_ptr<Detail::Kept> floats(std::size_t count, float value)
{
    return std::make_unique<Detail::KeptArray<float>>(std::vector<float>(count, value));
}

float firstOf(std::unique_ptr<Detail::Kept> const& kept)
{
    return static_cast<Detail::KeptArray<float> const&>(*kept).values.front();
}

std::type_index const kFloat(typeid(float));
std::type_index const kInt(typeid(int));

} // namespace

// A pool of 100 bytes that keeps arrays for 10 seconds. Each case keeps
// arrays (element counts of float arrays given at seconds from the start)
// and then asks for one.
TEST(ArrayRecyclerPool, KeepsWithinTheBoundAndTheTime)
{
    struct Given
    {
        std::size_t count;
        float value;
        int second;
    };
    struct Case
    {
        char const* name;
        std::vector<Given> given;
        std::type_index type;
        std::size_t bytes;
        int second;
        float taken;             // the first value of the array taken, 0 when none
        std::size_t keptAfter;   // bytes still kept after the request
        std::size_t leftEarlier; // arrays that left while keeping
    };
    Case const cases[] = {
        {"same type and length", {{10, 1.0f, 0}}, kFloat, 40, 1, 1.0f, 0, 0},
        {"another length", {{10, 1.0f, 0}}, kFloat, 44, 1, 0.0f, 40, 0},
        {"another type", {{10, 1.0f, 0}}, kInt, 40, 1, 0.0f, 40, 0},
        {"the newest of two alike", {{10, 1.0f, 0}, {10, 2.0f, 1}}, kFloat, 40, 2, 2.0f, 40, 0},
        {"the oldest leaves for room", {{10, 1.0f, 0}, {10, 2.0f, 1}, {6, 3.0f, 2}}, kFloat, 40, 3, 2.0f, 24, 1},
        {"exactly the bound", {{10, 1.0f, 0}, {10, 2.0f, 1}, {5, 3.0f, 2}}, kFloat, 40, 3, 2.0f, 60, 0},
        {"too large for the bound", {{30, 1.0f, 0}}, kFloat, 120, 1, 0.0f, 0, 1},
        {"kept too long", {{10, 1.0f, 0}}, kFloat, 40, 11, 0.0f, 0, 0},
        {"within the time", {{10, 1.0f, 0}}, kFloat, 40, 10, 1.0f, 0, 0},
    };
    Clock::time_point const start{};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pool pool(100, std::chrono::seconds(10));
        Arrays leaving;
        for (Given const& g : c.given)
            pool.keep(floats(g.count, g.value), kFloat, g.count * sizeof(float), start + std::chrono::seconds(g.second),
                      leaving);
        EXPECT_EQ(leaving.size(), c.leftEarlier);
        Arrays expired;
        auto const taken = pool.take(c.type, c.bytes, start + std::chrono::seconds(c.second), expired);
        if (c.taken == 0.0f)
            EXPECT_EQ(taken, nullptr);
        else
        {
            ASSERT_NE(taken, nullptr);
            EXPECT_EQ(firstOf(taken), c.taken);
        }
        EXPECT_EQ(pool.bytes(), c.keptAfter);
    }
}

TEST(ArrayRecyclerPool, ReleaseAllHandsEveryArrayBack)
{
    Pool pool(1000, std::chrono::seconds(10));
    Arrays leaving;
    pool.keep(floats(10, 1.0f), kFloat, 40, Clock::time_point{}, leaving);
    pool.keep(floats(20, 2.0f), kFloat, 80, Clock::time_point{}, leaving);
    pool.releaseAll(leaving);
    EXPECT_EQ(leaving.size(), 2u);
    EXPECT_EQ(pool.bytes(), 0u);
    EXPECT_EQ(pool.take(kFloat, 40, Clock::time_point{}, leaving), nullptr);
}

// The process's pool through give and take: a large array given back comes
// out again, buffer and contents, for the same element type and length only;
// a small one is left with its owner.
TEST(ArrayRecycler, LargeArraysComeBackForTheSameTypeAndLength)
{
    releaseAll();
    std::size_t const count = kSmallestBytes / sizeof(float) + 3;
    std::vector<float> large(count, 5.0f);
    float const* const buffer = large.data();
    give(large);
    EXPECT_TRUE(large.empty());
    EXPECT_EQ(large.capacity(), 0u);
    EXPECT_EQ(keptBytes(), count * sizeof(float));

    EXPECT_TRUE(take<float>(count - 1).empty());
    EXPECT_TRUE(take<int>(count).empty());
    std::vector<float> again = take<float>(count);
    EXPECT_EQ(again.data(), buffer);
    EXPECT_EQ(again.size(), count);
    EXPECT_EQ(again.back(), 5.0f);
    EXPECT_EQ(keptBytes(), 0u);

    std::vector<float> small(100, 1.0f);
    give(small);
    EXPECT_EQ(small.size(), 100u);
    EXPECT_EQ(keptBytes(), 0u);
    EXPECT_TRUE(take<float>(100).empty());
}
