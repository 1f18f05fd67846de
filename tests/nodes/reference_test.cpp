#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "graph_runner.h"
#include "io/zkGeoCacheIO.h"
#include "nodes/zkQuorReference.h"

using namespace nodetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// A folder of cache files for one test, removed afterwards.
struct CacheFolder
{
    CacheFolder()
    {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = temporaryPath(std::string("quor_reference_") + info->name());
        std::filesystem::create_directories(path);
    }
    ~CacheFolder() { std::filesystem::remove_all(path); }

    std::string file(std::string const& name) const { return path + "/" + name; }

    std::string path;
};

// A graph that imports the mesh "body" among its inputs and, with fibres,
// the strands object "hair" as well.
void writeImportCache(std::string const& path)
{
    GraphRunner source;
    source.graph->addObject(restGrid(2, 2, "body"));
    source.add("import1", "import", {{"geometry", "body"}});
    ASSERT_TRUE(ZK::GeoCacheIO::write(source.graph, path.c_str()));
}

// A graph whose only node references pattern.
void writeReferenceCache(std::string const& path, std::string const& pattern)
{
    GraphRunner source;
    source.add("inner", "reference", {{"reference_file", pattern}});
    ASSERT_TRUE(ZK::GeoCacheIO::write(source.graph, path.c_str()));
}

} // namespace

TEST(ReferenceNode, TypeDescriptionAndParameters)
{
    ZK::TypeInfo const& info = zkQuorReference::factory->info();
    EXPECT_EQ(info.typeName, "reference");
    EXPECT_EQ(info.niceName, "Reference");
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.maxInputs, 0);
    auto const registry = zkQuorTypeRegistry::global();
    EXPECT_EQ(registry->getTypeIndex("reference"), registry->getTypeIndex("import") + 1);
    EXPECT_EQ(registry->getTypeIndex("file"), registry->getTypeIndex("reference") + 1);
    GraphFixture fixture;
    auto node = fixture.add<zkQuorReference>("reference1");
    EXPECT_EQ(node->getParameterPtr("reference_file")->uiType(), ZK::kUIFilePath);
    EXPECT_EQ(node->getParameterPtr("reference_file")->label(), "Reference File");
    EXPECT_EQ(node->getParameterPtr("frame")->label(), "Frame");
}

// The frame fills the pattern; the referenced objects come out renamed after
// the node, with the referenced graph's host names.
TEST(ReferenceNode, LoadsTheFrameFileAndRenamesItsObjects)
{
    CacheFolder folder;
    writeImportCache(folder.file("fur.0012.fur"));
    struct Case
    {
        char const* frame;
        float time;
    };
    for (Case const& c : {Case{nullptr, 12.0f}, Case{"12.9", 3.0f}, Case{"$F + 0.5", 12.0f}})
    {
        GraphRunner runner;
        std::vector<Setting> settings = {{"reference_file", folder.file("fur.%04d.fur")}};
        if (c.frame)
            settings.emplace_back("frame", c.frame);
        ZK::ID const id = runner.add("reference1", "reference", settings);
        auto const result = runner.run(c.time);
        ASSERT_TRUE(result) << runner.errors;
        ASSERT_EQ(result->numObjects(), 1u);
        EXPECT_EQ(result->objects().front()->getName(), "reference1_" + id.toString() + "_body");
        EXPECT_EQ(valuesOf<V3>(*result->objects().front(), "P").size(), 9u);
        EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Mesh, "u"), "s");
    }
}

TEST(ReferenceNode, BadPatternsAndMissingFilesAreErrors)
{
    CacheFolder folder;
    std::ofstream(folder.file("not_a_cache.0001.fur")) << "plain text\n";
    struct Case
    {
        std::string pattern;
        std::string error;
    };
    std::string const invalid = " is not valid or contains invalid formatting specifiers";
    std::vector<Case> const cases = {
        {"/cache/fur.fur", "Filename /cache/fur.fur" + invalid},
        {"/cache/%d.%d.fur", "Filename /cache/%d.%d.fur" + invalid},
        // Refused before any formatting: no field is that wide.
        {"/cache/%0500000000d.fur", "Filename /cache/%0500000000d.fur" + invalid},
        {"/cache/%", "Filename /cache/%" + invalid},
        {folder.file("fur.%04d.fur"), "File " + folder.file("fur.0001.fur") + " does not exist!"},
        {folder.file("100%%.%d.fur"), "File " + folder.file("100%.1.fur") + " does not exist!"},
        {folder.file("not_a_cache.%04d.fur"), "No graph!"},
    };
    for (Case const& c : cases)
    {
        GraphRunner runner;
        runner.add("reference1", "reference", {{"reference_file", c.pattern}});
        EXPECT_FALSE(runner.run(1.0f)) << c.pattern;
        EXPECT_THAT(runner.errors, HasSubstr(c.error)) << c.pattern;
    }
}

TEST(ReferenceNode, EmptyPatternGivesAnEmptyResult)
{
    GraphRunner runner;
    runner.add("reference1", "reference");
    auto const result = runner.run();
    ASSERT_TRUE(result) << runner.errors;
    EXPECT_EQ(result->numObjects(), 0u);
    EXPECT_TRUE(runner.errors.empty());
}

// A cache that references itself, directly or through another, fails
// instead of loading itself without end, and the process goes on to run good
// graphs.
TEST(ReferenceNode, ReferenceCyclesFailAndTheProcessGoesOn)
{
    CacheFolder folder;
    // Patterns take the frame (1), so the file names carry it.
    auto name = [&](char const* stem) { return folder.file(std::string(stem) + ".1.fur"); };
    auto pattern = [&](char const* stem) { return folder.file(std::string(stem) + ".%d.fur"); };
    writeReferenceCache(name("self"), pattern("self"));
    writeReferenceCache(name("a"), pattern("b"));
    writeReferenceCache(name("b"), pattern("a"));
    writeImportCache(name("good"));
    for (char const* start : {"self", "a"})
    {
        GraphRunner runner;
        runner.add("reference1", "reference", {{"reference_file", pattern(start)}});
        EXPECT_FALSE(runner.run()) << start;
        EXPECT_EQ(runner.errors, "( reference1 in None ) Empty graph returned!\n");

        GraphRunner good;
        good.add("reference1", "reference", {{"reference_file", pattern("good")}});
        auto const result = good.run();
        ASSERT_TRUE(result) << good.errors;
        EXPECT_EQ(result->numObjects(), 1u);
    }
}

// A referenced graph that itself references another runs to the end (the
// process-wide lock is taken once), and two graphs referencing at once both
// finish.
TEST(ReferenceNode, NestedAndConcurrentReferencesFinish)
{
    CacheFolder folder;
    writeImportCache(folder.file("leaf.1.fur"));
    writeReferenceCache(folder.file("middle.1.fur"), folder.file("leaf.%d.fur"));
    auto runMiddle = [&] {
        GraphRunner runner;
        runner.add("outer", "reference", {{"reference_file", folder.file("middle.%d.fur")}});
        auto const result = runner.run();
        EXPECT_TRUE(result) << runner.errors;
        return result ? result->numObjects() : 0u;
    };
    EXPECT_EQ(runMiddle(), 1u);
    std::size_t first = 0, second = 0;
    std::thread one([&] { first = runMiddle(); });
    std::thread two([&] { second = runMiddle(); });
    one.join();
    two.join();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 1u);
}

namespace
{

// A renderer that takes instance objects.
struct InstancingContext : zkQuorApplicationContext
{
    bool supportsInstances() const override { return true; }
};

} // namespace

// Instance objects name the object they repeat; the referenced objects come
// out renamed, so the names the instances refer to, and the set of objects
// that exist only to be instanced, are renamed with them. Otherwise every
// instance would point at nothing and its source would render on its own.
TEST(ReferenceNode, InstancesKeepReferringToTheirRenamedSources)
{
    CacheFolder folder;
    {
        GraphRunner source;
        source.graph->addObject(restGrid(2, 2, "body"));
        source.graph->addObject(restGrid(1, 1, "pebble"));
        ZK::ID const body = source.add("import1", "import", {{"geometry", "body"}});
        ZK::ID const pebble = source.add("import2", "import", {{"geometry", "pebble"}});
        source.add("instance1", "instance", {{"generateAs", 1}, {"instanceTo", 0}}, {body, pebble});
        ASSERT_TRUE(ZK::GeoCacheIO::write(source.graph, folder.file("inst.0001.fur").c_str()));
    }
    GraphRunner runner;
    runner.context = std::make_shared<InstancingContext>();
    runner.add("reference1", "reference", {{"reference_file", folder.file("inst.%04d.fur")}, {"frame", "1"}});
    auto const result = runner.run(1.0f);
    ASSERT_TRUE(result) << runner.errors;
    int instances = 0;
    for (auto const& object : result->objects())
    {
        if (object->getGeometryType() != ZK::GeometryType::Instance)
            continue;
        ++instances;
        std::string const referred = object->getMetaDataString("instanceObject", "");
        EXPECT_TRUE(result->getObject(referred)) << referred;
        EXPECT_EQ(result->instanceReferences.count(referred), 1u) << referred;
    }
    EXPECT_GT(instances, 0);
}
