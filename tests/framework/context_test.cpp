/*
 * Checks the application context that a graph is evaluated under: its defaults, the thread count
 * read from the environment, the bytes it feeds to a hash, the names it takes from a graph and its
 * statistics text. The hash tests set hashOf, which asks the context itself, against expectedHash,
 * which rebuilds the byte sequence by hand, so a change of field order, width or type shows up as
 * a mismatch. The counter of constructed contexts is shared by the whole process, so tests compare
 * it with a lower bound or an earlier reading.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorTextureHandleManager.h"
#include "node_test_support.h"

using QuorTest::ScopedEnv;

namespace
{

ZK::MurmurHash hashOf(zkQuorApplicationContext const& context)
{
    ZK::MurmurHash hash;
    context.hash(hash);
    return hash;
}

// Feeds one value as raw bytes, with its own size as the element size. The type of the argument
// therefore decides the hash: a bool must be cast to a 32-bit integer first or it would feed one
// byte instead of four.
template <typename T>
void append(ZK::MurmurHash& hash, T value)
{
    hash.append(&value, sizeof(T), static_cast<int>(sizeof(T)));
}

// The bytes a context of these settings feeds, written out by hand.
ZK::MurmurHash expectedHash(float length, float density, float width, std::string const& path, std::int32_t subdivision,
                            bool feathers, Imath::Box3f const* region)
{
    ZK::MurmurHash hash;
    append(hash, length);
    append(hash, density);
    append(hash, width);
    // The terminating null is fed too, so a path of n characters adds n + 1 bytes, "/textures" for
    // example 10.
    hash.append(path.c_str(), path.size() + 1, 1);
    append(hash, subdivision);
    append(hash, static_cast<std::int32_t>(feathers));
    // The flag is fed with or without a region, and the box follows only when it is 1.
    append(hash, static_cast<std::int32_t>(region != nullptr));
    if (region)
    {
        // Six floats, 24 bytes in all, with the whole minimum corner before the maximum corner.
        float const box[6] = {region->min.x, region->min.y, region->min.z, region->max.x, region->max.y, region->max.z};
        hash.append(box, sizeof(box), 4);
    }
    return hash;
}

class MayaLikeContext : public zkQuorApplicationContext
{
public:
    int evaluationMode() const override { return 1; }
    int subdivisionEvaluation() const override { return 0; }
};

std::shared_ptr<ZK::GeoObject> fibresWithStrands(std::string const& name, int strands)
{
    return QuorTest::makeFibres(name, strands, 2);
}

} // namespace

TEST(ApplicationContext, Defaults)
{
    // A null value leaves the variable unset, so a setting on the machine that runs the test
    // cannot change the default thread count checked below.
    ScopedEnv threads("QUOR_THREAD_COUNT", nullptr);
    zkQuorApplicationContext context;
    EXPECT_EQ(context.density, 1.0f);
    EXPECT_EQ(context.length, 1.0f);
    EXPECT_EQ(context.width, 1.0f);
    EXPECT_EQ(context.verbosity, 0);
    EXPECT_TRUE(context.featherExpansion);
    EXPECT_FALSE(context.outputUVW);
    EXPECT_FALSE(context.useRegionOfInterest);
    EXPECT_TRUE(context.regionOfInterest.isEmpty());
    // An empty box is stored inside out, with its minimum at the largest float and its maximum at
    // the lowest. The hash test for the region relies on these bytes being well defined.
    EXPECT_EQ(context.regionOfInterest.min.x, std::numeric_limits<float>::max());
    EXPECT_EQ(context.regionOfInterest.max.z, -std::numeric_limits<float>::max());
    EXPECT_EQ(context.threadCount, -1);
    EXPECT_NE(context.getTextureCache(), nullptr);
    EXPECT_FALSE(context.requiresCombinedST());
    EXPECT_EQ(context.additionalEndKnots(), 0);
    EXPECT_FALSE(context.supportsInstances());
    EXPECT_EQ(context.varyingInterpolation(), 0);
    EXPECT_EQ(context.evaluationMode(), 2);
    EXPECT_EQ(context.subdivisionEvaluation(), 2);
    // Tests that ran earlier in the same process may have raised the counter already, so only a
    // lower bound can be checked.
    EXPECT_GE(zkQuorApplicationContext::m_globalsInitialized.load(), 1);
}

TEST(ApplicationContext, ThreadCountFromTheEnvironment)
{
    struct Case
    {
        char const* value;
        int count;
    };
    // Leading blanks are skipped and trailing text is ignored, so "12cores" gives 12. Zero,
    // negative numbers and text without a leading number all fall back to -1.
    for (Case const c : {Case{"8", 8}, Case{"0", -1}, Case{"-3", -1}, Case{"many", -1}, Case{"12cores", 12},
                         Case{"  4", 4}, Case{"", -1}, Case{nullptr, -1}})
    {
        ScopedEnv threads("QUOR_THREAD_COUNT", c.value);
        EXPECT_EQ(zkQuorApplicationContext().threadCount, c.count) << (c.value ? c.value : "unset");
    }
}

TEST(ApplicationContext, HashFeedsExactlyTheListedSettings)
{
    zkQuorApplicationContext context;
    EXPECT_EQ(hashOf(context), expectedHash(1, 1, 1, "", 2, true, nullptr));

    context.length = 2.0f;
    context.density = 0.5f;
    context.width = 3.0f;
    context.setImageSearchPath("/textures");
    context.featherExpansion = false;
    EXPECT_EQ(hashOf(context), expectedHash(2, 0.5f, 3, "/textures", 2, false, nullptr));

    // The subclass changes two virtual answers, but only the subdivision value moves in the
    // expected bytes, from 2 to 0. The evaluation mode is not part of the hash.
    MayaLikeContext maya;
    EXPECT_EQ(hashOf(maya), expectedHash(1, 1, 1, "", 0, true, nullptr));
}

TEST(ApplicationContext, SettingsOutsideTheHashLeaveItUnchanged)
{
    zkQuorApplicationContext plain;
    zkQuorApplicationContext other;
    other.verbosity = 3;
    other.outputUVW = true;
    other.owner = "furShape";
    other.globalName = "|fur|furShape";
    other.threadCount = 4;
    other.reservedAttributes.insert("Cd");
    // The box changes while useRegionOfInterest is still false, so its corners must stay out of
    // the hash.
    other.regionOfInterest = Imath::Box3f(Imath::V3f(0), Imath::V3f(1));
    EXPECT_EQ(hashOf(plain), hashOf(other));
}

TEST(ApplicationContext, RegionOfInterestEntersOnlyWhenSwitchedOn)
{
    zkQuorApplicationContext context;
    ZK::MurmurHash const off = hashOf(context);
    context.useRegionOfInterest = true;
    Imath::Box3f const empty = context.regionOfInterest;
    // Switching the region on changes the hash even while the box is still empty, because the flag
    // turns to 1 and the inverted corners are fed.
    EXPECT_NE(hashOf(context), off);
    EXPECT_EQ(hashOf(context), expectedHash(1, 1, 1, "", 2, true, &empty));
    context.regionOfInterest = Imath::Box3f(Imath::V3f(-1, -2, -3), Imath::V3f(1, 2, 3));
    EXPECT_EQ(hashOf(context), expectedHash(1, 1, 1, "", 2, true, &context.regionOfInterest));
}

TEST(ApplicationContext, WithoutTextureCacheTheSearchPathStillCounts)
{
    zkQuorApplicationContext context;
    context.destroyTextureCache();
    EXPECT_EQ(context.getTextureCache(), nullptr);
    // Flushing has to tolerate the cache being gone; the test passes this step simply by returning
    // from it.
    context.flushTextureCache();
    ZK::MurmurHash const before = hashOf(context);
    context.setImageSearchPath("/elsewhere");
    EXPECT_NE(hashOf(context), before);
}

TEST(ApplicationContext, ConcurrentConstructionInitialisesOnce)
{
    int const before = zkQuorApplicationContext::m_globalsInitialized.load();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { zkQuorApplicationContext context; });
    for (auto& thread : threads)
        thread.join();
    // Each construction adds one and destruction takes nothing away, since the four contexts are
    // already gone here. A reading of 9 before must give 13, and an update lost between threads
    // would fall short.
    EXPECT_EQ(zkQuorApplicationContext::m_globalsInitialized.load(), before + 4);
}

TEST(ApplicationContext, GraphGivesItsOwnerAndGlobalName)
{
    auto graph = std::make_shared<zkQuorGraph>();
    auto context = std::make_shared<zkQuorApplicationContext>();
    graph->setContext(context);
    // A graph that names no owner gives none (its own getOwner answers "None").
    EXPECT_EQ(context->owner, "");
    EXPECT_EQ(context->globalName, "");
    graph->setOwner("furShape");
    graph->setGlobalString("global_name", "|fur|furShape");
    // The context is handed over again once the names are set, and the expectations below read
    // what it holds after this second call.
    graph->setContext(context);
    EXPECT_EQ(graph->getContext(), context);
    EXPECT_EQ(context->owner, "furShape");
    EXPECT_EQ(context->globalName, "|fur|furShape");
    graph->setContext(nullptr);
    EXPECT_EQ(graph->getContext(), nullptr);
}

// ---------------------------------------------------------------------------
// Statistics text

TEST(ContextStatistics, EmptyAtVerbosityZeroOrWithoutResult)
{
    zkQuorApplicationContext context;
    auto result = std::make_shared<zkQuorData>();
    result->addObject(fibresWithStrands("fur", 3));
    EXPECT_EQ(context.generateStatistics(result), "");
    context.verbosity = 1;
    EXPECT_EQ(context.generateStatistics(nullptr), "");
}

TEST(ContextStatistics, CountsFibresMeshesAndInstances)
{
    zkQuorApplicationContext context;
    context.verbosity = 1;
    context.owner = "furShape";
    auto result = std::make_shared<zkQuorData>();
    result->addObject(fibresWithStrands("a", 3));
    result->addObject(fibresWithStrands("b", 4));
    result->addObject(std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Fibres));
    result->addObject(std::make_shared<ZK::GeoObject>("skin", ZK::GeometryType::Mesh));
    result->addObject(std::make_shared<ZK::GeoObject>("leafInstance", ZK::GeometryType::Instance));
    result->addObject(std::make_shared<ZK::GeoObject>("dust", ZK::GeometryType::Particles));
    std::string const text = context.generateStatistics(result);
    // Strands add up to 3 + 4 = 7; the fibres object without attributes adds none, and the
    // particles appear in no count. The memory figure depends on real allocations, so only the
    // text around it is pinned.
    EXPECT_THAT(text, ::testing::StartsWith(
                          "furShape generated 7 fibres, 1 meshes and 1 instances in total. Memory usage: "));
    EXPECT_THAT(text, ::testing::EndsWith(" (Graph)"));
}

namespace
{

// A block whose memory use is set by the test.
class SizedData : public zkQuorData
{
public:
    explicit SizedData(std::size_t bytes) : m_bytes(bytes) {}
    // The statistics get their memory figure through this virtual call, so exact byte counts can
    // be tested without allocating them.
    std::size_t memUsage() const override { return m_bytes; }

private:
    std::size_t m_bytes;
};

} // namespace

TEST(ContextStatistics, MemoryInKilobytesOrMegabytes)
{
    struct Case
    {
        std::size_t bytes;
        char const* memory;
    };
    // The unit changes at 1048576 bytes. Just below it, 1048064 / 1024 gives "1023.5k" with one
    // decimal, while 3145728 / 1048576 gives "3.00mb" with two.
    for (Case const c : {Case{3145728, "3.00mb"}, Case{512000, "500.0k"}, Case{1048576, "1.00mb"},
                         Case{1048064, "1023.5k"}, Case{0, "0.0k"}})
    {
        zkQuorApplicationContext context;
        context.verbosity = 2;
        auto result = std::make_shared<SizedData>(c.bytes);
        EXPECT_EQ(context.generateStatistics(result),
                  std::string("Generated 0 fibres, 0 meshes and 0 instances in total. Memory usage: ") + c.memory +
                      " (Graph)")
            << c.bytes;
    }
}
