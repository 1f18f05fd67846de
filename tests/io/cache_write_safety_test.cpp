// Cache writes that fail or are cut short: a full disk, writers killed in the
// middle, concurrent writers of one target. The old file stays, no temporary
// is left for good, and the process ends cleanly.
#include "cache_test_util.h"
#include "scratch_filesystems.h"

#include "foundation/zkFileReplace.h"
#include "io/zkGeoCacheIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ZK;

namespace
{

// A container whose points do not compress: n random vectors.
std::shared_ptr<GeoContainer> noiseContainer(int n)
{
    auto container = std::make_shared<GeoContainer>();
    auto object = std::make_shared<GeoObject>("obj", GeometryType::Mesh);
    auto points = object->addAttribute<Imath::V3f>("P", AttributeTypes::Vertex, n, AttributeTypes::Static);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (Imath::V3f& p : points->writable(0.0f))
        p = Imath::V3f(value(random), value(random), value(random));
    container->addObject(object);
    return container;
}

using ScratchFilesystems::SmallFilesystem;

} // namespace

// Scenarios: skipped unless started by the tests below.

TEST(CacheWriteScenario, FillTheDisk)
{
    std::string const folder = CacheTest::scenarioFolder();
    if (folder.empty())
        GTEST_SKIP() << "runs only as a scenario of FullDiskWriteFailsCleanly";
    std::string const path = folder + "/cache.fur";
    auto const good = noiseContainer(1000);
    ASSERT_TRUE(GeoCacheIO::write(good, path.c_str()));
    std::string const before = CacheTest::readBytes(path);
    // 12 MB of points onto a disk of 4 MB.
    EXPECT_FALSE(GeoCacheIO::write(noiseContainer(1000000), path.c_str()));
    EXPECT_EQ(CacheTest::readBytes(path), before);
    EXPECT_TRUE(CacheTest::temporaries(folder).empty());
    // The disk has room again: a small write goes through.
    EXPECT_TRUE(GeoCacheIO::write(noiseContainer(2000), path.c_str()));
    EXPECT_TRUE(CacheTest::temporaries(folder).empty());
}

TEST(CacheWriteScenario, WriteForever)
{
    std::string const folder = CacheTest::scenarioFolder();
    if (folder.empty())
        GTEST_SKIP() << "runs only as a scenario of KilledWritersLeaveNothingForGood";
    auto const big = noiseContainer(2000000);
    for (;;)
        GeoCacheIO::write(big, (folder + "/cache.fur").c_str());
}

TEST(CacheWriteSafety, FullDiskWriteFailsCleanly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small filesystem needs root";
    CacheTest::ScratchDir dir;
    std::string const folder = dir.file("disk");
    std::filesystem::create_directory(folder);
    std::string const log = dir.file("scenario.log");
    int status = -1;
    {
        SmallFilesystem disk(folder, "4m");
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here";
        status = CacheTest::finishScenario(CacheTest::startScenario("CacheWriteScenario.FillTheDisk", folder, log));
    }
    std::string const output = CacheTest::readBytes(log);
    // The scenario passed and its process ended normally, without HDF5
    // failing to close the broken file at exit.
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Error writing " + folder + "/cache.fur"), std::string::npos) << output;
    EXPECT_EQ(output.find("H5Fclose failed"), std::string::npos) << output;
}

TEST(CacheWriteSafety, KilledWritersLeaveNothingForGood)
{
    CacheTest::ScratchDir dir;
    std::string const target = dir.file("cache.fur");
    std::string const other = dir.file("other.fur");
    ASSERT_TRUE(GeoCacheIO::write(CacheTest::smallContainer(10, 1.0f), other.c_str()));

    // Writers killed in the middle of a write each leave a temporary; the
    // next writer of the target removes it.
    for (int kill = 0; kill < 2; ++kill)
    {
        EXPECT_TRUE(CacheTest::killWriterMidWrite("CacheWriteScenario.WriteForever", dir.path(), "cache.fur"))
            << dir.listing();
        EXPECT_EQ(CacheTest::temporaries(dir.path()).size(), 1u) << dir.listing();
    }
    // A temporary of a writer still at work, and one of another target.
    std::string const live = target + FileReplace::kTemporaryMarker + std::to_string(::getpid()) + "-inprogress";
    CacheTest::writeBytes(live, "being written");
    std::string const otherStale = other + FileReplace::kTemporaryMarker + "999999999-x";
    CacheTest::writeBytes(otherStale, "left by another target's writer");

    auto const fresh = CacheTest::smallContainer(20, 2.0f);
    ASSERT_TRUE(GeoCacheIO::write(fresh, target.c_str()));
    std::vector<std::string> const left = CacheTest::temporaries(dir.path());
    ASSERT_EQ(left.size(), 2u) << dir.listing();
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(otherStale));
    auto loaded = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(loaded, target.c_str()));
    EXPECT_EQ(CacheTest::difference(*fresh, *loaded), "");
}

TEST(CacheWriteSafety, ConcurrentWritersOfOneTargetNeverShareATemporary)
{
    CacheTest::ScratchDir dir;
    std::string const target = dir.file("cache.fur");
    std::vector<std::string> names(64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 64; i += 4)
                names[std::size_t(i)] = FileReplace::temporaryFor(target);
        });
    for (auto& thread : threads)
        thread.join();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    for (std::string const& name : names)
        EXPECT_EQ(name.rfind(target + FileReplace::kTemporaryMarker + std::to_string(::getpid()) + "-", 0), 0u)
            << name;
}
