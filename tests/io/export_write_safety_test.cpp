// Alembic archives and fur descriptions replace their target whole or not at
// all: writers killed in the middle leave a temporary that the next write of
// the target removes, concurrent writers never share a temporary, and a
// failed write keeps the previous file.
#include "cache_test_util.h"
#include "io_test_util.h"

#include "alembic/ogawa/OStream.h"
#include "foundation/zkFileReplace.h"
#include "io/zkAlembicIO.h"
#include "io/zkGeoCacheIO.h"
#include "io/zkGeoObjIO.h"
#include "strands/zkQuorStrandSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace ZK;

namespace
{

// Fibres of n strands of two vertices each.
std::shared_ptr<GeoObject> manyStrands(int n, float dx)
{
    using namespace AttributeTypes;
    auto fibres = std::make_shared<GeoObject>("hair", GeometryType::Fibres);
    std::vector<Imath::V3f> points(std::size_t(2 * n));
    for (int i = 0; i < n; ++i)
    {
        points[std::size_t(2 * i)] = Imath::V3f(float(i) + dx, 0.0f, 0.0f);
        points[std::size_t(2 * i + 1)] = Imath::V3f(float(i) + dx, 1.0f, 0.0f);
    }
    iotest::put<Imath::V3f>(*fibres, "P", Vertex, points);
    iotest::put<int>(*fibres, "numVertices", Uniform, std::vector<int>(std::size_t(n), 2));
    return fibres;
}

bool writeArchive(std::string const& path, int strands, float dx)
{
    AlembicWriter writer(path, AlembicWriterOptions());
    auto group = writer.createGroup("grp");
    auto object = group ? group->createObject("hair", GeometryType::Fibres) : nullptr;
    return object && group->write(Imath::M44f()) && object->write(manyStrands(strands, dx)) && writer.close();
}

// The first point of the archive's fibres; NaN when it cannot be read.
float firstPointOf(std::string const& path)
{
    AlembicReader reader(path);
    float x = std::numeric_limits<float>::quiet_NaN();
    if (!reader.isValidAlembicArchive())
        return x;
    std::function<void(AlembicReader::ObjectContext const&)> walk = [&](AlembicReader::ObjectContext const& c) {
        if (c.name() == "hair")
        {
            auto object = std::make_shared<GeoObject>("hair", GeometryType::None);
            if (c.import(0.0f, object, Imath::M44f()).imported)
            {
                auto const points = iotest::get<Imath::V3f>(*object, "P");
                if (!points.empty())
                    x = points[0].x;
            }
        }
        c.visitChildren();
    };
    reader.visit(walk);
    return x;
}

bool writeFurDescription(std::string const& path, int strands)
{
    zkQuorStrandSystem system(nullptr);
    system.strands.resize(std::size_t(strands));
    for (zkQuorStrand& strand : system.strands)
    {
        strand.positions = {Imath::V3f(0.0f), Imath::V3f(0.0f, 1.0f, 0.0f), Imath::V3f(0.0f, 2.0f, 0.0f)};
        strand.surfaceNormal = Imath::V3f(0.0f, 1.0f, 0.0f);
    }
    return system.exportFurDesc(path);
}

struct ExportKind
{
    char const* name;
    char const* scenario;   // the scenario test that writes the target forever
    char const* target;     // the target's name in the scenario's folder
    std::function<bool(std::string const& path)> write;
};

std::vector<ExportKind> const& exportKinds()
{
    static std::vector<ExportKind> const kinds = {
        {"Alembic", "ExportWriteScenario.AlembicForever", "hair.abc",
         [](std::string const& path) { return writeArchive(path, 10, 0.0f); }},
        {"FurDescription", "ExportWriteScenario.FurDescriptionForever", "fur.xml",
         [](std::string const& path) { return writeFurDescription(path, 10); }},
    };
    return kinds;
}

void PrintTo(ExportKind const& kind, std::ostream* out)
{
    *out << kind.name;
}

class KilledExportWriters : public ::testing::TestWithParam<ExportKind>
{
};

} // namespace

// Scenarios: skipped unless started by the tests below.

TEST(ExportWriteScenario, AlembicForever)
{
    std::string const folder = CacheTest::scenarioFolder();
    if (folder.empty())
        GTEST_SKIP() << "runs only as a scenario of KilledExportWriters";
    for (;;)
        writeArchive(folder + "/hair.abc", 1000000, 0.0f);
}

TEST(ExportWriteScenario, FurDescriptionForever)
{
    std::string const folder = CacheTest::scenarioFolder();
    if (folder.empty())
        GTEST_SKIP() << "runs only as a scenario of KilledExportWriters";
    for (;;)
        writeFurDescription(folder + "/fur.xml", 200000);
}

TEST_P(KilledExportWriters, LeaveNothingForGood)
{
    ExportKind const& kind = GetParam();
    CacheTest::ScratchDir dir;
    std::string const target = dir.file(kind.target);
    // Each killed writer leaves one temporary: the next writer removes the
    // one before.
    for (int kill = 0; kill < 2; ++kill)
    {
        EXPECT_TRUE(CacheTest::killWriterMidWrite(kind.scenario, dir.path(), kind.target)) << dir.listing();
        EXPECT_EQ(CacheTest::temporaries(dir.path()).size(), 1u) << dir.listing();
    }
    // A temporary of a writer still at work stays.
    std::string const live = target + FileReplace::kTemporaryMarker + std::to_string(::getpid()) + "-inprogress";
    CacheTest::writeBytes(live, "being written");
    ASSERT_TRUE(kind.write(target));
    EXPECT_EQ(CacheTest::temporaries(dir.path()), std::vector<std::string>{std::filesystem::path(live).filename()})
        << dir.listing();
}

INSTANTIATE_TEST_SUITE_P(Exports, KilledExportWriters, ::testing::ValuesIn(exportKinds()),
                         [](::testing::TestParamInfo<ExportKind> const& info) { return info.param.name; });

TEST(ExportWriteSafety, OpenArchivesOfOneTargetHaveTheirOwnTemporaries)
{
    CacheTest::ScratchDir dir;
    std::string const target = dir.file("hair.abc");
    {
        std::vector<std::unique_ptr<Alembic::Ogawa::OStream>> streams;
        for (int i = 0; i < 4; ++i)
            streams.push_back(std::make_unique<Alembic::Ogawa::OStream>(target));
        std::vector<std::string> const names = CacheTest::temporaries(dir.path());
        ASSERT_EQ(names.size(), 4u) << dir.listing();
        std::string const own = "hair.abc" + std::string(FileReplace::kTemporaryMarker) + std::to_string(::getpid()) + "-";
        for (std::string const& name : names)
            EXPECT_EQ(name.rfind(own, 0), 0u) << name;
    }
    // Abandoned streams take their temporaries with them.
    EXPECT_TRUE(CacheTest::temporaries(dir.path()).empty()) << dir.listing();
}

TEST(ExportWriteSafety, ConcurrentArchiveWritersEachReplaceTheTargetWhole)
{
    CacheTest::ScratchDir dir;
    std::string const target = dir.file("hair.abc");
    std::vector<int> written(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                written[std::size_t(t)] += writeArchive(target, 1000, float(t)) ? 1 : 0;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(written, std::vector<int>(4, 5));
    EXPECT_TRUE(CacheTest::temporaries(dir.path()).empty()) << dir.listing();
    // The archive is one writer's whole file.
    float const x = firstPointOf(target);
    EXPECT_TRUE(x == 0.0f || x == 1.0f || x == 2.0f || x == 3.0f) << x;
}

TEST(ExportWriteSafety, FailedArchiveKeepsThePreviousFile)
{
    CacheTest::ScratchDir dir;
    std::string const target = dir.file("hair.abc");
    ASSERT_TRUE(writeArchive(target, 10, 5.0f));
    std::string const before = CacheTest::readBytes(target);
    {
        // An object that never got a sample: the archive is never completed.
        AlembicWriter writer(target, AlembicWriterOptions());
        auto group = writer.createGroup("grp");
        ASSERT_TRUE(group);
        ASSERT_TRUE(group->createObject("hair", GeometryType::Fibres));
        EXPECT_FALSE(writer.close());
    }
    EXPECT_EQ(CacheTest::readBytes(target), before);
    EXPECT_EQ(firstPointOf(target), 5.0f);
    EXPECT_TRUE(CacheTest::temporaries(dir.path()).empty()) << dir.listing();
}

TEST(ExportWriteSafety, FailedFurDescriptionKeepsWhatWasThere)
{
    CacheTest::ScratchDir dir;
    // A folder in the way of the rename: the write fails and the folder
    // stays as it was.
    std::string const target = dir.file("fur.xml");
    std::filesystem::create_directory(target);
    CacheTest::writeBytes(target + "/inside", "kept");
    EXPECT_FALSE(writeFurDescription(target, 3));
    EXPECT_EQ(CacheTest::readBytes(target + "/inside"), "kept");
    EXPECT_TRUE(CacheTest::temporaries(dir.path()).empty()) << dir.listing();
}

// A target that is a link is written through it: the file it names gets the
// new content and the link stays. A target that is a device (a link to
// /dev/null here, so that a faulty writer replaces only the link) is written
// in place: moving a file over it would put a plain file where the device was,
// for every program on the machine.
TEST(ExportWriteSafety, LinksAndDevicesAreWrittenThroughNotReplaced)
{
    namespace fs = std::filesystem;
    struct Writer
    {
        char const* name;
        std::function<bool(std::string const& path)> write;
    };
    Writer const writers[] = {
        {"archive.abc", [](std::string const& path) { return writeArchive(path, 10, 7.0f); }},
        {"fur.xml", [](std::string const& path) { return writeFurDescription(path, 4); }},
        {"cache.fur",
         [](std::string const& path) { return GeoCacheIO::write(CacheTest::smallContainer(3, 2.0f), path.c_str()); }},
        {"mesh.obj",
         [](std::string const& path) {
             return GeoObjIO::write(std::make_shared<GeoContainer>(), path, "scalp", false, false);
         }},
    };
    for (Writer const& w : writers)
    {
        SCOPED_TRACE(w.name);
        CacheTest::ScratchDir dir;
        std::string const real = dir.file(std::string("real_") + w.name);
        std::string const link = dir.file(w.name);
        CacheTest::writeBytes(real, "old");
        fs::create_symlink(fs::path(real).filename(), link);
        EXPECT_TRUE(w.write(link));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link was replaced";
        EXPECT_NE(CacheTest::readBytes(real), "old") << "the file the link names kept its old content";

        std::string const device = dir.file(std::string("null_") + w.name);
        fs::create_symlink("/dev/null", device);
        w.write(device);   // whether a format can be written to a device is its own matter
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(device))) << "the link to the device was replaced";
        EXPECT_TRUE(fs::is_character_file(fs::status("/dev/null")));
        EXPECT_TRUE(CacheTest::temporaries(dir.path()).empty()) << dir.listing();
        EXPECT_TRUE(CacheTest::temporaries("/dev").empty());
    }
}
