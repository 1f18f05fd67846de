// The geometry cache manager: served from memory while the file is unchanged,
// read again when it changes (also within one second), empty pointers for
// missing, vanished and unreadable files, the byte budget, paths used as
// given, and many threads at once.
#include "cache_test_util.h"
#include "cancelled_evaluation.h"

#include "io/zkGeoCacheIO.h"
#include "io/zkGeoCacheManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

using namespace ZK;
using CacheTest::difference;

namespace
{

class CacheManager : public ::testing::Test
{
protected:
    CacheTest::ScratchDir dir;
    GeoCacheManager manager;

    std::string write(std::shared_ptr<GeoContainer> const& container, std::string const& name)
    {
        std::string const path = dir.file(name);
        EXPECT_TRUE(GeoCacheIO::write(container, path.c_str()));
        return path;
    }

    std::shared_ptr<GeoContainer> quietRequest(std::string const& path)
    {
        testing::internal::CaptureStderr();
        auto result = manager.request(path);
        testing::internal::GetCapturedStderr();
        return result;
    }
};

} // namespace

TEST_F(CacheManager, UnchangedFileIsServedFromMemory)
{
    auto container = CacheTest::smallContainer(10, 1.0f);
    std::string const path = write(container, "a.fur");
    auto first = manager.request(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(difference(*container, *first), "");
    EXPECT_EQ(manager.request(path), first);
    EXPECT_EQ(manager.total(), first->memUsage());
    EXPECT_GT(manager.total(), 0u);
}

// A graph referenced by a node is loaded through the cache while the
// evaluation may be cancelled by a failing node elsewhere: the container the
// cache keeps is whole, and the cost it is counted at is all of it.
TEST_F(CacheManager, LoadsAndCountsWholeInACancelledEvaluation)
{
    auto container = std::make_shared<GeoContainer>();
    for (int i = 0; i < 1500; ++i)
    {
        auto object = std::make_shared<GeoObject>("obj" + std::to_string(i), GeometryType::Mesh);
        object->addAttribute<Imath::V3f>("P", AttributeTypes::Vertex, 4, AttributeTypes::Static);
        container->addObject(object);
    }
    std::string const path = write(container, "many.fur");
    std::shared_ptr<GeoContainer> loaded;
    ASSERT_TRUE(CancelledEvaluation::run([&] { loaded = manager.request(path); }));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(difference(*container, *loaded), "");
    EXPECT_EQ(manager.total(), loaded->memUsage());
}

TEST_F(CacheManager, RewrittenFileIsReadAgainWithinTheSameSecond)
{
    std::string const path = write(CacheTest::smallContainer(10, 1.0f), "a.fur");
    auto first = manager.request(path);
    ASSERT_TRUE(first);

    // Same layout and size of data, other values, written at once.
    auto second = CacheTest::smallContainer(10, 2.0f);
    write(second, "a.fur");
    auto reread = manager.request(path);
    ASSERT_TRUE(reread);
    EXPECT_NE(reread, first);
    EXPECT_EQ(difference(*second, *reread), "");
    // The entry of the older version stays until evicted.
    EXPECT_EQ(manager.total(), first->memUsage() + reread->memUsage());
}

TEST_F(CacheManager, MissingVanishedAndUnreadableFilesGiveEmptyPointers)
{
    EXPECT_FALSE(manager.request(dir.file("none.fur")));
    EXPECT_FALSE(manager.request(""));
    EXPECT_FALSE(manager.request(dir.path())); // a directory

    std::string const path = write(CacheTest::smallContainer(10, 1.0f), "a.fur");
    auto held = manager.request(path);
    ASSERT_TRUE(held);
    std::filesystem::remove(path);
    EXPECT_FALSE(manager.request(path));
    EXPECT_EQ(held->numObjects(), 1u); // what callers hold lives on

    std::string const text = dir.file("text.fur");
    CacheTest::writeBytes(text, "not a cache");
    std::size_t const total = manager.total();
    EXPECT_FALSE(quietRequest(text));
    EXPECT_FALSE(quietRequest(text));
    EXPECT_EQ(manager.total(), total);
}

TEST_F(CacheManager, KeepsLoadedFilesWithinTheBudget)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(write(CacheTest::smallContainer(1000, float(i)), "f" + std::to_string(i) + ".fur"));
    auto probe = manager.request(paths[0]);
    ASSERT_TRUE(probe);
    std::size_t const cost = probe->memUsage();
    manager.flush();

    // Room for two files: the third makes the oldest go (the entry that passes
    // the budget stays, the ones before it are dropped).
    manager.setBudget(2 * cost);
    auto a = manager.request(paths[0]);
    auto b = manager.request(paths[1]);
    auto c = manager.request(paths[2]);
    EXPECT_EQ(manager.total(), 3 * cost);
    auto d = manager.request(paths[3]);
    EXPECT_EQ(manager.total(), 3 * cost);
    EXPECT_EQ(manager.request(paths[3]), d);
    EXPECT_EQ(manager.request(paths[2]), c);
    EXPECT_NE(manager.request(paths[0]), a); // evicted, read again
    EXPECT_LE(manager.total(), 3 * cost);

    manager.setBudget(0);
    EXPECT_LE(manager.total(), cost);
}

TEST(CacheManagerBudget, ReadFromTheEnvironment)
{
    struct Case
    {
        char const* text;
        std::size_t budget;
    };
    for (Case const& c : {Case{"1024", 1073741824u}, Case{"0x100", 268435456u}, Case{"010", 8388608u},
                          Case{"abc", 0u}, Case{"  12MB", 12582912u}, Case{"+3", 3145728u}, Case{"", 0u}})
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GeoCacheManager::budgetFromText(c.text), c.budget);
        ::setenv("QUOR_GEOCACHE_SIZE", c.text, 1);
        GeoCacheManager manager;
        EXPECT_EQ(manager.budget(), c.budget);
    }
    ::unsetenv("QUOR_GEOCACHE_SIZE");
    GeoCacheManager manager;
    EXPECT_EQ(manager.budget(), std::size_t(512) << 20);
}

TEST_F(CacheManager, PathIsUsedExactlyAsGiven)
{
    // The caller resolved "${QUOR_CACHE_A}" already; its value names a file
    // whose name holds a reference itself. Resolving once more would name
    // another file.
    ::setenv("QUOR_CACHE_B", "other", 1);
    auto container = CacheTest::smallContainer(3, 1.0f);
    std::string const literal = dir.file("${QUOR_CACHE_B}.fur");
    std::filesystem::rename(write(container, "copy.fur"), literal);
    write(CacheTest::smallContainer(3, 9.0f), "other.fur");

    auto loaded = manager.request(literal);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(difference(*container, *loaded), "");
    ::unsetenv("QUOR_CACHE_B");
}

TEST_F(CacheManager, ConcurrentRequests)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(write(CacheTest::smallContainer(500 + i, float(i)), "c" + std::to_string(i) + ".fur"));
    std::vector<std::vector<std::shared_ptr<GeoContainer>>> seen(16);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                seen[t].push_back(manager.request(paths[(t + std::size_t(round)) % paths.size()]));
        });
    for (auto& thread : threads)
        thread.join();
    std::set<GeoContainer*> distinct;
    for (auto const& list : seen)
        for (auto const& container : list)
        {
            ASSERT_TRUE(container);
            distinct.insert(container.get());
        }
    EXPECT_EQ(distinct.size(), paths.size());
}

TEST(CacheManagerInstance, OneInstancePerProcess)
{
    EXPECT_EQ(&GeoCacheManager::getInstance(), &GeoCacheManager::getInstance());
}
