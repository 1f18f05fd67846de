// The state of an export over a frame range: one archive per path, opened at
// the first frame asked for, one writer per group and object name, refusals
// thrown, and closing that finishes archives, reports failures and forgets
// them.
#include "io/zkAlembicExportState.h"

#include "io_test_util.h"

#include <alembic/AbcGeom.h>

#include <gmock/gmock.h>

#include <stdexcept>

using namespace iotest;
namespace AbcG = Alembic::AbcGeom;

TEST(AlembicExportStateTest, WritersAreMadeOnceByName)
{
    ZK::AlembicExportState state(24.0, {0.0});
    std::string const path = tempPath("names.abc");
    // The second argument is the first frame, and it counts only when the path is not open yet:
    // the request for frame 7 below returns the archive opened at frame 1.
    auto const file = state.getFile(path, 1.0);
    EXPECT_EQ(state.getFile(path, 7.0), file) << "an open archive keeps its first frame";
    EXPECT_NE(state.getFile(tempPath("other.abc"), 1.0), file);

    auto const group = file->getGroup("grp");
    ASSERT_TRUE(group && group->writer);
    EXPECT_EQ(file->getGroup("grp"), group);
    // Groups nest, and each keeps its own names.
    auto const inner = group->getGroup("inner");
    EXPECT_EQ(group->getGroup("inner"), inner);
    EXPECT_NE(inner, group);

    auto const object = group->getObject("hair", ZK::GeometryType::Fibres);
    ASSERT_TRUE(object);
    EXPECT_EQ(group->getObject("hair", ZK::GeometryType::Fibres), object);
    EXPECT_EQ(group->getObject("hair", ZK::GeometryType::Mesh), object) << "the type of a later request is ignored";
    // The object needs at least one sample, or closeAll() would return false, as
    // RefusalsThrowAndLeaveNothingBehind shows. The groups and the second archive get none and
    // still close successfully.
    EXPECT_TRUE(object->write(twoStrands("hair")));
    EXPECT_TRUE(state.closeAll());
}

TEST(AlembicExportStateTest, RefusalsThrowAndLeaveNothingBehind)
{
    ZK::AlembicExportState state(24.0, {0.0});
    EXPECT_THROW(state.getFile(tempPath("missing/dir/x.abc"), 1.0), std::runtime_error);
    EXPECT_TRUE(state.closeFile(tempPath("missing/dir/x.abc"))) << "a refused archive is not kept open";

    // The offsets run backwards. The constructor accepts them, and the refusal comes only when the
    // first archive is asked for.
    ZK::AlembicExportState badSampling(24.0, {0.5, 0.0});
    // Caught by hand because the message is checked too, which EXPECT_THROW does not do.
    // ADD_FAILURE covers the case where nothing is thrown.
    try
    {
        badSampling.getFile(tempPath("order.abc"), 1.0);
        ADD_FAILURE() << "unordered sample offsets make no archive";
    }
    catch (std::runtime_error const& error)
    {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("could not be created"));
    }

    // The state keeps the archive open, so the group can be used although the file handle is not
    // stored.
    auto const group = state.getFile(tempPath("kinds.abc"), 1.0)->getGroup("grp");
    for (ZK::GeometryType const type : {ZK::GeometryType::Particles, ZK::GeometryType::None})
        EXPECT_THROW(group->getObject("other", type), std::runtime_error);
    // A refused name is asked for again, not answered with an empty writer.
    EXPECT_TRUE(group->getObject("other", ZK::GeometryType::Fibres));
    EXPECT_FALSE(state.closeAll()) << "an object without samples fails its archive";
    EXPECT_TRUE(state.closeAll()) << "a failed archive is forgotten too";
}

TEST(AlembicExportStateTest, ArchivesTakeTheStateSamplingAndFirstFrame)
{
    std::string const path = tempPath("sampling.abc");
    {
        // At 25 frames per second, with samples a quarter frame before, on and after each frame.
        ZK::AlembicExportState state(25.0, {-0.25, 0.0, 0.25});
        auto const group = state.getFile(path, 4.0)->getGroup("g");
        // Asks for frames 4, 5 and 6 by the same path and group name. These reach the one archive
        // and writer, so the first frame stays 4 and the three matrices land in a single
        // transform.
        for (int f = 0; f < 3; ++f)
            EXPECT_TRUE(state.getFile(path, 4.0 + f)->getGroup("g")->writer->write(Imath::M44f()));
        // The archive has to be finished before it is read back below.
        EXPECT_TRUE(state.closeFile(path));
        EXPECT_TRUE(state.closeFile(path)) << "an archive no longer open closes trivially";
    }
    Alembic::Abc::IArchive archive(path);
    ASSERT_TRUE(archive.valid());
    AbcG::IXform g(archive.getTop(), "g");
    auto const sampling = g.getSchema().getTimeSampling();
    EXPECT_EQ(sampling->getTimeSamplingType().getNumSamplesPerCycle(), 3u);
    // One cycle is one frame, 1/25 s or 0.04 s, and holds the three offsets.
    EXPECT_NEAR(sampling->getTimeSamplingType().getTimePerCycle(), 1.0 / 25, 1e-12);
    // The first sample lies at frame 4 with offset -0.25, so at (4 - 0.25) / 25 = 0.15 s.
    EXPECT_NEAR(sampling->getSampleTime(0), 3.75 / 25, 1e-12);
}

TEST(AlembicExportStateTest, ClosingForgetsTheArchives)
{
    ZK::AlembicExportState state(24.0, {0.0});
    std::string const path = tempPath("again.abc");
    // Held across the close to show that an old handle still answers but refuses new samples.
    auto const first = state.getFile(path, 1.0);
    EXPECT_TRUE(first->getGroup("g")->writer->write(Imath::M44f()));
    EXPECT_TRUE(state.closeAll());
    EXPECT_FALSE(first->getGroup("g")->writer->write(Imath::M44f())) << "a finished archive takes no more samples";
    // Opening the same path again makes a new archive with fresh writers, independent of the
    // finished one.
    auto const second = state.getFile(path, 1.0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->getGroup("g")->writer->write(Imath::M44f()));
    EXPECT_TRUE(state.closeFile(path));
    EXPECT_TRUE(state.closeAll()) << "nothing left open";
}
