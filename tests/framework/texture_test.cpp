/*
 * Exercises texture lookup and sampling through handle managers, using small images written to a
 * temporary folder. The fixture makes directories and single-colour files; a test then gives
 * directories to a manager, asks it for a handle and samples that. Because a file has one colour
 * throughout, the sampled colour tells which file was found. Managers take settings from
 * environment variables, so a test that depends on these sets or unsets them before it constructs
 * a manager.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <vector>

#include <boost/filesystem.hpp>
#include <tbb/parallel_for.h>

#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorTextureHandle.h"
#include "framework/zkQuorTextureHandleManager.h"
#include "node_test_support.h"

using QuorTest::ScopedEnv;
namespace fs = boost::filesystem;

namespace
{

// A folder of its own under the test temporary directory, removed afterwards.
class TextureFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random part of the name keeps tests and parallel runs out of each other's files.
        root = fs::path(::testing::TempDir()) / fs::unique_path("quor-tex-%%%%-%%%%-%%%%");
        fs::create_directories(root);
    }
    void TearDown() override
    {
        boost::system::error_code error;
        // The overload with an error code does not throw, so a failed clean-up leaves files behind
        // without failing the test.
        fs::remove_all(root, error);
    }

    std::string dir(std::string const& name)
    {
        fs::path const path = root / name;
        // The directory is created before its name is returned, since search paths keep only
        // directories that exist.
        fs::create_directories(path);
        return path.string();
    }

    // A 4x4 image of one colour with as many channels as the colour has values.
    std::string image(std::string const& relative, std::vector<float> const& colour)
    {
        fs::path const path = root / relative;
        // Parent folders are made on demand, so "first/sub/z.exr" needs no earlier dir() call.
        // Writing to a name already used replaces the file, which the reload test relies on.
        fs::create_directories(path.parent_path());
        int const channels = static_cast<int>(colour.size());
        std::vector<float> pixels;
        // Channels are interleaved for 16 pixels: the colour {1, 0, 0} becomes 48 floats, read as
        // three channels.
        for (int i = 0; i < 16; ++i)
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        EXPECT_TRUE(ZK::writeImage(path.string(), 4, 4, channels, pixels.data()));
        return path.string();
    }

    static Imath::Color4<float> sampleCentre(zkQuorTextureHandle const& handle)
    {
        // The start value of -1 lies outside the colours used here, so a channel that sampling
        // leaves untouched shows up in the comparison.
        Imath::Color4<float> colour(-1.0f, -1.0f, -1.0f, -1.0f);
        handle.sample(0.5f, 0.5f, colour);
        return colour;
    }

    fs::path root;
};

void expectColour(Imath::Color4<float> const& colour, float r, float g, float b, float a)
{
    EXPECT_NEAR(colour.r, r, 1e-5f);
    EXPECT_NEAR(colour.g, g, 1e-5f);
    EXPECT_NEAR(colour.b, b, 1e-5f);
    EXPECT_NEAR(colour.a, a, 1e-5f);
}

} // namespace

TEST(TextureSystemMode, SharedOnlyWhenTheVariableBeginsWithOne)
{
    struct Case
    {
        char const* value;
        bool shared;
    };
    for (Case const c : {Case{"1", true}, Case{"10", true}, Case{"0", false}, Case{"yes", false},
                         Case{"", false}, Case{nullptr, false}})
    {
        // The variable must be in place before both managers are constructed. The value "10"
        // counts as shared because only its first character matters, whereas "yes" does not.
        ScopedEnv env("QUOR_TEXTURECACHE_SHARED", c.value);
        zkQuorTextureHandleManager first;
        zkQuorTextureHandleManager second;
        EXPECT_EQ(first.isShared(), c.shared) << (c.value ? c.value : "unset");
        // Sharing is seen from outside as two managers returning the same texture system pointer;
        // otherwise each has its own.
        EXPECT_EQ(first.textureSystem() == second.textureSystem(), c.shared) << (c.value ? c.value : "unset");
        ASSERT_NE(first.textureSystem(), nullptr);
    }
}

TEST(TextureSystemMode, MemoryLimitFromTheEnvironmentInBothModes)
{
    struct Case
    {
        char const* shared;
        char const* size;
        float megabytes;
    };
    // A number at the start of the text is enough, so "64.5mb" gives 64.5. "abc" has none and ends
    // at the 1 MB minimum, while an unset variable gives 4096.
    for (Case const c : {Case{nullptr, nullptr, 4096.0f}, Case{nullptr, "512", 512.0f}, Case{nullptr, "abc", 1.0f},
                         Case{nullptr, "64.5mb", 64.5f}, Case{"1", "256", 256.0f}})
    {
        ScopedEnv shared("QUOR_TEXTURECACHE_SHARED", c.shared);
        ScopedEnv size("QUOR_TEXTURECACHE_SIZE", c.size);
        zkQuorTextureHandleManager manager;
        // The texture system raises a limit below 1 MB to 1 MB.
        EXPECT_FLOAT_EQ(manager.memoryLimit(), c.megabytes) << (c.size ? c.size : "unset");
    }
}

TEST_F(TextureFolder, SearchPathsKeepExistingDistinctDirectories)
{
    // A path inherited from the surroundings would add directories, and the check for an empty
    // list below would fail.
    ScopedEnv unset("ZK_IMAGE_PATH", nullptr);
    std::string const a = dir("a");
    std::string const b = dir("b");
    zkQuorTextureHandleManager manager;
    EXPECT_TRUE(manager.searchPaths().empty());

    // The extra colons produce empty entries at the start, middle and end; these are skipped, and
    // the order of a and b is kept.
    manager.addSearchPaths("::" + a + "::" + b + ":");
    EXPECT_THAT(manager.searchPaths(), ::testing::ElementsAre(a, b));
    EXPECT_EQ(manager.publishedSearchPath(), a + ":" + b);

    std::string const file = image("plain.exr", {1, 1, 1});
    // None of the three entries may be added: the first is a file, the second does not exist and
    // the third is already listed.
    manager.addSearchPaths(file + ":" + (root / "missing").string() + ":" + a);
    EXPECT_THAT(manager.searchPaths(), ::testing::ElementsAre(a, b));
    manager.addSearchPaths("");
    EXPECT_EQ(manager.publishedSearchPath(), a + ":" + b);

    ScopedEnv base("QUOR_TEST_TEXTURE_ROOT", root.string().c_str());
    // The directory has to exist by the time the path with the variable is expanded and added.
    std::string const c = dir("c");
    manager.addSearchPaths("${QUOR_TEST_TEXTURE_ROOT}/c");
    EXPECT_THAT(manager.searchPaths(), ::testing::ElementsAre(a, b, c));
}

TEST_F(TextureFolder, ResettingKeepsOnlyTheImagePathDirectories)
{
    std::string const a = dir("a");
    std::string const b = dir("b");
    {
        ScopedEnv unset("ZK_IMAGE_PATH", nullptr);
        zkQuorTextureHandleManager manager;
        manager.addSearchPaths(a);
        manager.resetSearchPaths();
        EXPECT_TRUE(manager.searchPaths().empty());
        // With no image path directories to go back to, the list becomes empty but the published
        // string keeps its last value.
        EXPECT_EQ(manager.publishedSearchPath(), a);
    }
    // The missing directory in the variable is dropped just as one passed to addSearchPaths is, so
    // the manager starts with b alone.
    ScopedEnv imagePath("ZK_IMAGE_PATH", (b + ":" + (root / "gone").string()).c_str());
    zkQuorTextureHandleManager manager;
    EXPECT_THAT(manager.searchPaths(), ::testing::ElementsAre(b));
    manager.addSearchPaths(a);
    manager.resetSearchPaths();
    EXPECT_THAT(manager.searchPaths(), ::testing::ElementsAre(b));
    // Here a directory remains after the reset, so the published string is replaced and no longer
    // contains a.
    EXPECT_EQ(manager.publishedSearchPath(), b);
}

TEST_F(TextureFolder, HandlesAreFoundAsGivenThenUnderTheSearchDirectories)
{
    ScopedEnv unset("ZK_IMAGE_PATH", nullptr);
    std::string const first = dir("first");
    std::string const second = dir("second");
    std::string const direct = image("direct.exr", {0.5f, 0.5f, 0.5f});
    image("first/x.exr", {1, 0, 0});
    image("second/y.exr", {0, 0, 1});
    // Two files named z.exr with different colours let the test tell the relative path from the
    // bare file name.
    image("first/sub/z.exr", {1, 1, 0});
    image("first/z.exr", {0, 1, 1});

    zkQuorTextureHandleManager manager;
    manager.addSearchPaths(first + ":" + second);

    auto handle = manager.createTextureHandle(direct, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->path(), direct);

    // An absolute path that does not exist is looked up by its file name.
    handle = manager.createTextureHandle("/gone/dir/y.exr", 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->path(), second + "/y.exr");
    // The file has three channels, so the fourth value reads as 0.
    expectColour(sampleCentre(*handle), 0, 0, 1, 0);

    // A relative path found under no directory falls back to its file name.
    handle = manager.createTextureHandle("sub/x.exr", 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->path(), first + "/x.exr");
    expectColour(sampleCentre(*handle), 1, 0, 0, 0);
    // Within one directory the relative path comes first.
    handle = manager.createTextureHandle("sub/z.exr", 0);
    ASSERT_NE(handle, nullptr);
    // Yellow is the colour of first/sub/z.exr; the file name alone would have led to first/z.exr,
    // which is cyan.
    expectColour(sampleCentre(*handle), 1, 1, 0, 0);

    EXPECT_EQ(manager.createTextureHandle("/gone/dir/nothing.exr", 0), nullptr);
    EXPECT_EQ(manager.createTextureHandle("nothing.exr", 0), nullptr);
}

TEST_F(TextureFolder, ChannelRules)
{
    std::string const rgba = image("rgba.exr", {0.1f, 0.2f, 0.3f, 0.4f});
    std::string const rgb = image("rgb.exr", {0.6f, 0.7f, 0.8f});
    zkQuorTextureHandleManager manager;

    struct Case
    {
        int channel;
        int count;
        float expected[4];
    };
    // Zero and negative channels deliver all four values. A positive one counts from 1 and is
    // copied to all four outputs, so 3 picks the third value and gives 0.3 everywhere.
    for (Case const& c : {Case{0, 4, {0.1f, 0.2f, 0.3f, 0.4f}}, Case{-2, 4, {0.1f, 0.2f, 0.3f, 0.4f}},
                          Case{1, 1, {0.1f, 0.1f, 0.1f, 0.1f}}, Case{3, 1, {0.3f, 0.3f, 0.3f, 0.3f}},
                          Case{4, 1, {0.4f, 0.4f, 0.4f, 0.4f}}})
    {
        auto handle = manager.createTextureHandle(rgba, c.channel);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->channelCount(), c.count);
        EXPECT_EQ(handle->channel(), c.channel);
        SCOPED_TRACE(c.channel);
        expectColour(sampleCentre(*handle), c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
    }
    auto handle = manager.createTextureHandle(rgb, 0);
    ASSERT_NE(handle, nullptr);
    // A channel the file lacks is filled with 0, so an image without alpha does not come out
    // opaque.
    expectColour(sampleCentre(*handle), 0.6f, 0.7f, 0.8f, 0.0f);
}

TEST(TextureHandle, WithoutAFileHandleSamplingChangesNothing)
{
    zkQuorTextureHandle handle(nullptr, "anything.exr", 0);
    EXPECT_FALSE(handle.valid());
    Imath::Color4<float> colour(0.25f, 0.5f, 0.75f, 1.0f);
    // Sampling a handle that is not valid has to leave the caller's colour as it was, so callers
    // can preset a fallback.
    handle.sample(0.5f, 0.5f, colour);
    expectColour(colour, 0.25f, 0.5f, 0.75f, 1.0f);
}

TEST_F(TextureFolder, ManyThreadsFindAndSampleAtOnce)
{
    ScopedEnv unset("ZK_IMAGE_PATH", nullptr);
    std::string const textures = dir("textures");
    image("textures/leaf.exr", {0.2f, 0.4f, 0.6f, 1.0f});
    zkQuorTextureHandleManager manager;
    manager.addSearchPaths(textures);
    auto probe = manager.createTextureHandle("/elsewhere/leaf.exr", 0);
    ASSERT_NE(probe, nullptr);
    Imath::Color4<float> expected(0.0f, 0.0f, 0.0f, 0.0f);
    // One lookup and sample on this thread sets the reference the parallel results are compared
    // with.
    probe->sample(0.3f, 0.7f, expected);
    std::atomic<int> wrong{0};
    // The path exists only by file name under the search directory, so every task goes through the
    // search as well as the sampling. Failures go into an atomic counter that is checked once,
    // after the loop has finished.
    tbb::parallel_for(0, 256, [&](int) {
        auto handle = manager.createTextureHandle("/elsewhere/leaf.exr", 0);
        if (!handle)
        {
            ++wrong;
            // This leaves only the current iteration; the others still run.
            return;
        }
        Imath::Color4<float> colour(0.0f, 0.0f, 0.0f, 0.0f);
        handle->sample(0.3f, 0.7f, colour);
        // The comparison is exact because the same file is sampled at the same coordinates with
        // the same start colour.
        if (colour != expected)
            ++wrong;
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TextureFolder, InvalidatingReloadsFilesChangedOnDisk)
{
    std::string const path = image("changing.exr", {1, 0, 0});
    zkQuorTextureHandleManager manager;
    // Sampling now brings the red version into the cache; without it there would be nothing stale
    // to reload.
    expectColour(sampleCentre(*manager.createTextureHandle(path, 0)), 1, 0, 0, 0);

    image("changing.exr", {0, 0, 1});
    // File times here count whole seconds, so a rewrite within the same second could look
    // unchanged. Moving the time forward makes the difference certain.
    fs::last_write_time(path, fs::last_write_time(path) + 10);
    manager.invalidateAll();
    expectColour(sampleCentre(*manager.createTextureHandle(path, 0)), 0, 0, 1, 0);

    image("changing.exr", {0, 1, 0});
    // The rewrite has set the time back to the present, so 20 seconds are added to land beyond the
    // earlier shift of 10.
    fs::last_write_time(path, fs::last_write_time(path) + 20);
    // Flushing must make the change visible as well, without a call to invalidateAll.
    manager.flush();
    expectColour(sampleCentre(*manager.createTextureHandle(path, 0)), 0, 1, 0, 0);
}

TEST_F(TextureFolder, ContextSearchPathReachesItsManager)
{
    ScopedEnv unset("ZK_IMAGE_PATH", nullptr);
    std::string const maps = dir("maps");
    image("maps/density.exr", {0.5f, 0.5f, 0.5f, 0.5f});
    auto context = std::make_shared<zkQuorApplicationContext>();
    // The second context gets no search path and shows that directories given to one context do
    // not reach the other's manager.
    auto bare = std::make_shared<zkQuorApplicationContext>();
    context->setImageSearchPath(maps);
    EXPECT_EQ(context->imageSearchPath, maps);
    ASSERT_NE(context->getTextureCache(), nullptr);
    EXPECT_NE(context->getTextureCache(), bare->getTextureCache());
    EXPECT_NE(context->getTextureCache()->createTextureHandle("/elsewhere/density.exr", 1), nullptr);
    EXPECT_EQ(bare->getTextureCache()->createTextureHandle("/elsewhere/density.exr", 1), nullptr);

    // From here on the context has no manager. Flushing must still be harmless, and a new search
    // path must still be stored in the context.
    context->destroyTextureCache();
    EXPECT_EQ(context->getTextureCache(), nullptr);
    context->flushTextureCache();
    context->setImageSearchPath("elsewhere");
    EXPECT_EQ(context->imageSearchPath, "elsewhere");
}
