/*
 * Checks a single typed attribute: samples keyed by time, the blends that reads between keys
 * produce, and how those blends are kept. A read between two keys may store its result as a
 * further sample, which changes the sample count and the hash, or keep it apart from the samples,
 * depending on the AttributeBlends budget. Other tests cover static attributes, merging, copying,
 * narrowing to runs of elements, and reads from several threads, some alongside a writer.
 */
#include "geometry/zkAttributeContainer.h"

#include <gtest/gtest.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <thread>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace
{

// The samples are written in the order given, each through the array that writable() returns for
// its time.
template <typename T>
std::shared_ptr<Attribute<T>> makeDynamic(std::vector<std::pair<float, std::vector<T>>> const& samples)
{
    auto a = std::make_shared<Attribute<T>>(Vertex, Dynamic);
    for (auto const& s : samples)
        a->writable(s.first) = s.second;
    return a;
}

// getSampleTimes answers in ascending order, whereas walking the raw sample store gives the order
// of storing.
std::vector<float> timesOf(Attribute<float> const& a)
{
    std::vector<float> t;
    a.getSampleTimes(t);
    return t;
}

} // namespace

TEST(Attribute, ReadsBetweenKeysBlendAndCacheOutsideKeysClamp)
{
    auto a = makeDynamic<float>({{1.0f, {10.0f}}, {2.0f, {20.0f}}});
    EXPECT_FLOAT_EQ(a->readable(0.5f)[0], 10.0f);
    EXPECT_FLOAT_EQ(a->readable(3.0f)[0], 20.0f);
    EXPECT_FLOAT_EQ(a->readable(1.0f)[0], 10.0f);
    EXPECT_EQ(timesOf(*a), (std::vector<float>{1.0f, 2.0f}));

    // Halfway between the keys the blend is 0.5 * 10 + 0.5 * 20 = 15. The read also stores it, so
    // the attribute has three samples from here on.
    EXPECT_FLOAT_EQ(a->readable(1.5f)[0], 15.0f);
    EXPECT_EQ(timesOf(*a), (std::vector<float>{1.0f, 1.5f, 2.0f}));
    // The second read is the stored sample itself.
    EXPECT_EQ(&a->readable(1.5f), &a->readable(1.5f));
}

TEST(Attribute, BlendUsesBracketingPair)
{
    auto a = makeDynamic<float>({{0.0f, {0.0f}}, {1.0f, {100.0f}}, {3.0f, {300.0f}}});
    // The keys around 2 are 1 and 3, so equal weights of 100 and 300 give 200. At 0.25 the weights
    // are 0.75 and 0.25, giving 25.
    EXPECT_FLOAT_EQ(a->readable(2.0f)[0], 200.0f);
    EXPECT_FLOAT_EQ(a->readable(0.25f)[0], 25.0f);
}

TEST(Attribute, IntBlendTruncatesTowardZero)
{
    struct Case { int a, b, expected; };
    // The first three averages are 1.5, -1.5 and 1.5, which become 1, -1 and 1. The last case
    // needs more than float precision: 2147483647 rounds up to 2147483648 as a float, which no
    // longer fits an int.
    for (auto c : {Case{1, 2, 1}, Case{-1, -2, -1}, Case{0, 3, 1}, Case{2147483647, 2147483647, 2147483647}})
    {
        auto a = makeDynamic<int>({{0.0f, {c.a}}, {1.0f, {c.b}}});
        EXPECT_EQ(a->readable(0.5f)[0], c.expected) << c.a << " " << c.b;
    }
}

TEST(Attribute, VectorColorMatrixBlendPerComponent)
{
    auto v = makeDynamic<Imath::V3f>({{0.0f, {Imath::V3f(0, 2, 4)}}, {1.0f, {Imath::V3f(2, 4, 8)}}});
    EXPECT_EQ(v->readable(0.5f)[0], Imath::V3f(1, 3, 6));
    auto c = makeDynamic<Imath::C3f>({{0.0f, {Imath::C3f(0, 0, 0)}}, {1.0f, {Imath::C3f(1, 0.5f, 0.25f)}}});
    EXPECT_EQ(c->readable(0.5f)[0], Imath::C3f(0.5f, 0.25f, 0.125f));

    Imath::M44f rot;
    rot.setAxisAngle(Imath::V3f(0, 0, 1), float(M_PI / 2));
    auto m = makeDynamic<Imath::M44f>({{0.0f, {Imath::M44f()}}, {1.0f, {rot}}});
    // The blend averages entries and does not interpolate the rotation. For this quarter turn the
    // first diagonal entry is about (1 + 0) / 2 = 0.5, where a turn of 45 degrees would have about
    // 0.707.
    Imath::M44f const& half = m->readable(0.5f)[0];
    Imath::M44f const identity;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(half[i][j], (identity[i][j] + rot[i][j]) * 0.5f) << i << j;
    EXPECT_EQ(m->type(), Matrix);
}

TEST(Attribute, BlendOfUnequalSamplesKeepsEarlierCountAndStaysInBounds)
{
    auto a = makeDynamic<float>({{0.0f, {0.0f, 1.0f, 2.0f}}, {1.0f, {10.0f}}});
    // The earlier sample sets the count. Element 0 blends 0 and 10 to 5, while element 2 has no
    // partner in the later sample and keeps its 2. In the reverse case the later sample's extra
    // element is dropped.
    auto const& r = a->readable(0.5f);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FLOAT_EQ(r[0], 5.0f);
    EXPECT_FLOAT_EQ(r[2], 2.0f);
    auto b = makeDynamic<float>({{0.0f, {1.0f}}, {1.0f, {3.0f, 5.0f}}});
    EXPECT_EQ(b->readable(0.5f).size(), 1u);
}

TEST(Attribute, SingleSampleAndStaticKeys)
{
    auto single = makeDynamic<float>({{4.0f, {7.0f}}});
    // With one key there is nothing to blend, so every time answers with that sample and no read
    // adds another.
    for (float t : {-100.0f, 4.0f, 4.5f, 1e9f})
        EXPECT_FLOAT_EQ(single->readable(t)[0], 7.0f);
    EXPECT_EQ(single->numSamples(), 1u);

    Attribute<float> s(Constant, Static);
    s.writable(5.0f) = {1.0f};
    // A static attribute keeps everything under the single key 0, whatever time is passed in.
    EXPECT_EQ(&s.writable(7.0f), &s.writable(5.0f));
    EXPECT_EQ(timesOf(s), std::vector<float>{0.0f});
}

TEST(Attribute, ReadWithoutSamplesIsEmpty)
{
    Attribute<Imath::V3f> a(Vertex, Dynamic);
    // With no sample to fall back on, the read returns an empty array instead of failing.
    EXPECT_TRUE(a.readable(1.0f).empty());
    EXPECT_EQ(a.numElements(), 0u);
    EXPECT_EQ(a.memUsage(), 0u);
}

TEST(Attribute, NanTimeReadsFirstSampleWithoutInserting)
{
    auto a = makeDynamic<float>({{1.0f, {10.0f}}, {2.0f, {20.0f}}});
    // NaN is not equal even to itself, so a sample stored under it could not be found again by its
    // time. The read falls back to the first sample and stores nothing.
    EXPECT_FLOAT_EQ(a->readable(std::nanf(""))[0], 10.0f);
    EXPECT_EQ(a->numSamples(), 2u);
}

TEST(Attribute, RemoveSamples)
{
    auto a = makeDynamic<float>({{1.0f, {1.0f}}, {2.0f, {2.0f}}, {3.0f, {3.0f}}});
    // The bound is exclusive: the sample at 1 goes and the one at exactly 2 stays.
    a->removeSamples(2.0f);
    EXPECT_EQ(timesOf(*a), (std::vector<float>{2.0f, 3.0f}));

    Attribute<float> s(Constant, Static);
    s.writable(0.0f) = {1.0f};
    // The static sample sits at key 0, before 10, and must survive all the same.
    s.removeSamples(10.0f);
    EXPECT_EQ(s.numSamples(), 1u);
}

TEST(Attribute, CombineSamples)
{
    auto from = makeDynamic<float>({{1.0f, {1.0f}}, {2.0f, {2.0f}}});
    auto into = makeDynamic<float>({{2.0f, {20.0f}}, {3.0f, {30.0f}}});
    // The source wins at a shared time, so 2 replaces 20 at time 2, while the target's own sample
    // at 3 is untouched.
    combineAttributeSamples<float>(from, into);
    EXPECT_EQ(timesOf(*into), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(into->readable(2.0f)[0], 2.0f);
    EXPECT_FLOAT_EQ(into->readable(3.0f)[0], 30.0f);

    auto intoStatic = std::make_shared<Attribute<float>>(Constant, Static);
    intoStatic->writable(0.0f) = {99.0f};
    // Both source samples land on the static attribute's single key, so one overwrites the other
    // and the value from time 2 remains.
    combineAttributeSamples<float>(from, intoStatic);
    EXPECT_EQ(timesOf(*intoStatic), std::vector<float>{0.0f});
    EXPECT_FLOAT_EQ(intoStatic->readable(0.0f)[0], 2.0f);

    // Mismatched element types are left alone.
    auto ints = makeDynamic<int>({{5.0f, {5}}});
    combineAttributeSamples<float>(ints, into);
    EXPECT_EQ(into->numSamples(), 3u);
}

TEST(Attribute, MemUsageCountsCapacityAndNumElements)
{
    Attribute<Imath::V3f> a(Vertex, Dynamic);
    auto& v = a.writable(0.0f);
    // Reserving more than is used separates the two measures: at least 1200 bytes are counted
    // although the three elements fill only 36.
    v.reserve(100);
    v.resize(3);
    EXPECT_EQ(a.memUsage(), v.capacity() * sizeof(Imath::V3f));
    EXPECT_EQ(a.numElements(), 3u);
}

TEST(Attribute, HashChangesWhenBlendIsStoredAndCopiesHashEqually)
{
    auto a = makeDynamic<float>({{1.0f, {10.0f}}, {2.0f, {20.0f}}});
    MurmurHash before;
    a->hash(before);
    // The copy is made before any blend is stored, so it has the same two samples and the same
    // hash.
    Attribute<float> copy(*a);
    MurmurHash copied;
    copy.hash(copied);
    EXPECT_EQ(before, copied);

    // The result is not needed; the read is made for its side effect of storing a blend, which is
    // enough to change the hash.
    a->readable(1.5f);
    MurmurHash after;
    a->hash(after);
    EXPECT_NE(before, after);

    // The copy is independent.
    copy.writable(1.0f)[0] = 0.0f;
    EXPECT_FLOAT_EQ(a->readable(1.0f)[0], 10.0f);
}

TEST(Attribute, ConcurrentReadsBetweenKeysAgree)
{
    constexpr std::size_t kCount = 10000;
    std::vector<Imath::V3f> lo(kCount), hi(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
    {
        lo[i] = Imath::V3f(float(i), 0, 0);
        hi[i] = Imath::V3f(float(i) + 2.0f, 2.0f, 4.0f);
    }
    auto a = makeDynamic<Imath::V3f>({{0.0f, lo}, {1.0f, hi}});

    constexpr int kThreads = 8;
    constexpr int kTimes = 16;
    // Addresses are collected, not values: a returned array must stay in place while other threads
    // add blends at other times, and all threads must be given the same one.
    std::vector<std::vector<std::vector<Imath::V3f> const*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n)
        threads.emplace_back([&, n] {
            for (int k = 1; k < kTimes; ++k)
                seen[n].push_back(&a->readable(float(k) / kTimes));
        });
    for (auto& t : threads)
        t.join();

    // Two keys plus the 15 times strictly between them make 17 samples, however many threads asked
    // for each.
    EXPECT_EQ(a->numSamples(), std::size_t(2 + kTimes - 1));
    for (int k = 1; k < kTimes; ++k)
    {
        float const w = float(k) / kTimes;
        for (int n = 0; n < kThreads; ++n)
            ASSERT_EQ(seen[n][k - 1], seen[0][k - 1]) << "every reader gets the stored blend";
        auto const& v = *seen[0][k - 1];
        ASSERT_EQ(v.size(), kCount);
        EXPECT_FLOAT_EQ(v[kCount - 1].y, 2.0f * w);
    }
}

namespace
{

// Sets the budget of what reads between stored times keep, for one test.
class BlendBudget
{
public:
    // The budget is shared by all attributes, so the destructor puts the previous value back, even
    // when a failed ASSERT leaves the test early.
    explicit BlendBudget(std::size_t bytes) : m_before(AttributeBlends::budget()) { AttributeBlends::setBudget(bytes); }
    ~BlendBudget() { AttributeBlends::setBudget(m_before); }

private:
    std::size_t m_before;
};

// A vector attribute keyed at 0 and 1 with count points.
std::shared_ptr<Attribute<Imath::V3f>> twoKeys(std::size_t count)
{
    // Values such as 0.1 and 1.7 have no exact float form, so two blends are equal bit for bit
    // only if they are computed alike.
    std::vector<Imath::V3f> lo(count), hi(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        lo[i] = Imath::V3f(float(i), 0.1f, -3.0f);
        hi[i] = Imath::V3f(float(i) * 1.7f + 2.0f, 2.3f, 4.0f);
    }
    return makeDynamic<Imath::V3f>({{0.0f, lo}, {1.0f, hi}});
}

} // namespace

// Reads at many distinct times between two keys keep at most the budget,
// whether part of it goes to blends kept as samples or none does.
TEST(Attribute, ReadsBetweenKeysKeepAtMostTheBudget)
{
    constexpr std::size_t kCount = 1000;
    constexpr int kTimes = 3200;
    std::size_t const blendBytes = kCount * sizeof(Imath::V3f);
    struct Case
    {
        char const* what;
        std::size_t budget;
        std::size_t blendsAsSamples;
    };
    // Half of the first budget goes to blends stored as samples, hence 20 out of 40. The second is
    // 6000 bytes against 12000 for one blend, so none is stored and the two keys stay alone.
    std::vector<Case> const cases = {
        {"a budget of 40 blends", 40 * AttributeBlends::cost(blendBytes), 20},
        {"a budget below one blend", blendBytes / 2, 0},
    };
    for (Case const& c : cases)
    {
        BlendBudget const budget(c.budget);
        auto const a = twoKeys(kCount);
        std::size_t const stored = a->memUsage();
        std::size_t most = 0;
        for (int k = 1; k <= kTimes; ++k)
        {
            // Dividing by kTimes + 1 keeps each time strictly between the keys; k = kTimes would
            // otherwise hit the key at 1.
            a->readable(float(k) / float(kTimes + 1));
            most = std::max(most, a->memUsage());
        }
        // One blend above the budget is allowed, because a read has to hand out an array even when
        // the budget is smaller than that array.
        EXPECT_LE(most, stored + c.budget + blendBytes) << c.what;
        EXPECT_EQ(a->numSamples(), 2 + c.blendsAsSamples) << c.what;
    }
}

// Blends kept apart from the samples hold the values a first read at their
// time gives, and a time whose blend was dropped is blended again alike; the
// samples, and so the hash, stay as they were.
TEST(Attribute, BlendsKeptApartHoldTheValuesOfAFirstRead)
{
    constexpr std::size_t kCount = 1000;
    // Too little for a blend as a sample; one blend kept apart.
    BlendBudget const budget(2 * AttributeBlends::cost(kCount * sizeof(Imath::V3f)) - 1);
    auto const a = twoKeys(kCount);
    // This copy is never read itself. Each comparison below copies it again, so the expected blend
    // is always a first one, made from the two keys.
    Attribute<Imath::V3f> const pristine(*a);
    MurmurHash before;
    a->hash(before);

    // 0.5 and 0.25 return after other times have been read. With room for one blend theirs has
    // been dropped by then and must be computed anew.
    std::vector<float> const times = {0.5f, 0.25f, 0.75f, 0.125f, 0.5f, 0.875f, 0.25f, 1.0f / 3.0f};
    for (float t : times)
    {
        // The reference is used only until the next time is read, since that read may drop this
        // blend.
        auto const& values = a->readable(t);
        EXPECT_EQ(&a->readable(t), &values) << t << ": a second read is a lookup";
        EXPECT_EQ(values, Attribute<Imath::V3f>(pristine).readable(t)) << t;
    }
    EXPECT_EQ(a->numSamples(), 2u);
    MurmurHash after;
    a->hash(after);
    EXPECT_EQ(after, before);
}

// The sample store keeps samples in the order they were stored, one per
// time; copies are independent; erasing unlinks only the given time.
TEST(Attribute, SampleStoreOrderCopiesAndErase)
{
    ZK::AttributeSamples<std::vector<float>> samples;
    EXPECT_TRUE(samples.empty());
    EXPECT_TRUE(samples.insert({2.0f, {2.0f}}).second);
    EXPECT_TRUE(samples.insert({0.5f, {0.5f}}).second);
    // Inserting at a taken time reports false and points to the stored sample; the 9 is discarded,
    // not written over the 2.
    auto const again = samples.insert({2.0f, {9.0f}});
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->second, std::vector<float>{2.0f}) << "the stored sample is kept";
    EXPECT_TRUE(samples.insert({-1.0f, {-1.0f}}).second);
    auto times = [](ZK::AttributeSamples<std::vector<float>> const& store) {
        std::vector<float> out;
        for (auto const& sample : store)
            out.push_back(sample.first);
        return out;
    };
    EXPECT_EQ(times(samples), (std::vector<float>{2.0f, 0.5f, -1.0f}));
    EXPECT_EQ(samples.size(), 3u);

    ZK::AttributeSamples<std::vector<float>> copy(samples);
    copy.find(0.5f)->second[0] = 7.0f;
    EXPECT_EQ(samples.find(0.5f)->second[0], 0.5f);
    // The result is the number of samples removed, 1 and then 0, and the other samples keep their
    // order.
    EXPECT_EQ(samples.unsafe_erase(0.5f), 1u);
    EXPECT_EQ(samples.unsafe_erase(0.5f), 0u);
    EXPECT_EQ(times(samples), (std::vector<float>{2.0f, -1.0f}));
    EXPECT_EQ(samples.count(0.5f), 0u);
    EXPECT_EQ(times(copy), (std::vector<float>{2.0f, 0.5f, -1.0f}));
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.size(), 0u);
}

TEST(Attribute, GetAttributeAsChecksElementType)
{
    AttributeContainer c;
    c.addAttribute<int>("id", Uniform, 3, Static);
    // A wrong element type gives the same empty pointer as a missing name, so this call alone
    // cannot tell the two apart.
    EXPECT_FALSE(c.getAttributeAs<float>("id"));
    EXPECT_FALSE(c.getAttributeAs<float>("missing"));
    EXPECT_TRUE(c.getAttributeAs<int>("id"));
}

TEST(Attribute, EngineRangesReadBlendOncePerRangeWhileWritersAddKeys)
{
    constexpr std::size_t kCount = 100000;
    auto a = makeDynamic<float>({{0.0f, std::vector<float>(kCount, 0.0f)}, {1.0f, std::vector<float>(kCount, 8.0f)}});
    std::vector<float> out(kCount, -1.0f);
    std::thread writer([&] {
        // The new keys start at 10, beyond the pair at 0 and 1, so the blend at 0.25 is 0.25 * 8 =
        // 2 however the threads interleave.
        for (int k = 0; k < 50; ++k)
            a->writable(10.0f + float(k)) = {1.0f};
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kCount, 2048), [&](tbb::blocked_range<std::size_t> const& r) {
        // Each range asks for the array itself; the first request makes the blend and the others
        // must find it.
        auto const& values = a->readable(0.25f);
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            out[i] = values[i];
    });
    writer.join();
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_FLOAT_EQ(out[i], 2.0f) << i;
    // The two keys, one blend shared by all ranges, and the 50 keys from the writer, which has
    // been joined by now.
    EXPECT_EQ(a->numSamples(), 2u + 1u + 50u);
}

// Narrowing an attribute to some of its runs of elements (the strands kept
// of a per-strand attribute with several values per strand): every sample of
// that size, and what reads between the samples give afterwards, whether
// their blends were samples or kept apart.
TEST(Attribute, KeepRunsNarrowsEverySampleAndTheBlends)
{
    // The large budget lets the blend become a sample; a single byte has no room for one, so it is
    // kept apart.
    for (std::size_t budget : {std::size_t(1) << 20, std::size_t(1)})
    {
        BlendBudget const limit(budget);
        // The last sample has one element instead of six, so it does not fit the runs and must be
        // left as it is.
        auto a = makeDynamic<float>({{0.0f, {0, 1, 2, 3, 4, 5}}, {1.0f, {10, 11, 12, 13, 14, 15}}, {2.0f, {7}}});
        // This read comes before the narrowing so that a blend of the old size already exists.
        EXPECT_EQ(a->readable(0.5f), (std::vector<float>{5, 6, 7, 8, 9, 10})) << budget;
        // The six elements are three runs of two. Keeping runs 2 and 0, in that order, turns 0 to
        // 5 into 4, 5, 0, 1.
        a->keepRuns(2, 3, {2, 0});
        EXPECT_EQ(a->readable(0.0f), (std::vector<float>{4, 5, 0, 1})) << budget;
        EXPECT_EQ(a->readable(1.0f), (std::vector<float>{14, 15, 10, 11})) << budget;
        // The blend kept from before must have been narrowed or dropped: (4 + 14) / 2 = 9 now
        // comes first, where the old array began with 5.
        EXPECT_EQ(a->readable(0.5f), (std::vector<float>{9, 10, 5, 6})) << budget;
        EXPECT_EQ(a->readable(2.0f), (std::vector<float>{7})) << budget;
    }
}
