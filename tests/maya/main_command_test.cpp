// The main command as pipeline scripts drive it through quorHost: caches of
// frame ranges that the cache tool and the public library load with the
// node's box, Alembic archives (plain and in the Unreal groom layout) that
// hold the node's result, OBJ files, texture lists, hashes, host objects,
// one action per call, the host's own errors, and failed exports that leave
// earlier files as they were.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <alembic/AbcGeom.h>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkString.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkGeoCacheIO.h"
#include "maya_test_support.h"
#include "scratch_filesystems.h"

#include <maya/MGlobal.h>

#include <quorhost/QuorHostControl.h>
#include "strands/zkQuorData.h"

namespace
{

namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;

// The straight fur graph's ids of its import node (the scalp mesh) and of
// its root, the grow node.
char const* const kImportId = "a2a8a738-d741-45e9-a2ad-3d651bfec426";
char const* const kGrowId = "018165f2-f3ee-47ae-9183-ef86b59e3003";

std::string readText(std::string const& path)
{
    // Binary mode keeps the bytes as they are, so texts can be compared exactly. A file that
    // cannot be opened gives an empty string, which makes a comparison with expected contents fail
    // instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example graph, or the same graph with the scalp mesh as its result.
std::string graphData(std::string const& folder, bool meshResult)
{
    if (!meshResult)
        return base64File(QUOR_EXAMPLE_GRAPH);
    std::string const path = folder + "/mesh_graph.xml";
    // Only the value of the graph's root is swapped, by plain text: the grow node's id after
    // name="root" becomes the import node's, so the scalp itself is the result. The stream is a
    // temporary that closes at the end of this statement, so the file is complete before
    // base64File reads it.
    std::ofstream(path) << ZK::String::replace(readText(QUOR_EXAMPLE_GRAPH),
                                               std::string("name=\"root\" value=\"") + kGrowId,
                                               std::string("name=\"root\" value=\"") + kImportId);
    return base64File(path);
}

// A shape node over the scalp, "zkQuorMaya<index>", with the example graph
// or the given stored data.
std::vector<std::string> shapeNode(std::string const& folder, int index, bool meshResult = false,
                                   std::string const& data = std::string())
{
    // The index must be the number the host gives to the node created below, since the later lines
    // address it by this name. In a new scene the first shape node is zkQuorMaya1 and the next
    // zkQuorMaya2, so nodes have to be made in the order of their indices. The mesh named scalp
    // must exist by then too.
    std::string const node = "zkQuorMaya" + std::to_string(index);
    return {
        "createNode zkQuorMaya",
        "setAttr -type \"zkQuorMayaData\" " + node + ".zkDataStor \"" +
            (data.empty() ? graphData(folder, meshResult) : data) + "\"",
        "connectAttr time1.outTime " + node + ".currentTime",
        "connectAttr scalp.worldMesh[0] " + node + ".inputGeometry[0]",
    };
}

std::vector<std::string> scene(std::string const& folder, bool meshResult = false)
{
    // The plane is 4 by 4 units with two divisions each way, which gives 9 points and 4 quads; the
    // OBJ test counts on these numbers. Its shape is renamed because shapeNode connects
    // scalp.worldMesh[0], and the same name is then the object name looked up in the caches.
    std::vector<std::string> lines = {"polyPlane -w 4 -h 4 -sx 2 -sy 2 -n scalpTransform",
                                      "rename scalpTransformShape scalp"};
    for (std::string const& line : shapeNode(folder, 1, meshResult))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> operator+(std::vector<std::string> lines, std::vector<std::string> const& more)
{
    // The left side is taken by value, so the caller's list stays unchanged and a chain such as
    // scene(...) + shapeNode(...) + {...} keeps the order in which the host must run the lines.
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

std::vector<float> sampleTimesOf(std::string const& cache, std::string const& object, std::string const& attribute)
{
    // A cache without the object, or without a V3f attribute of that name, gives an empty list.
    // Callers compare it with the times they expect, so a missing attribute shows up as a wrong
    // count of samples.
    auto container = std::make_shared<ZK::GeoContainer>();
    EXPECT_TRUE(ZK::GeoCacheIO::read(container, cache.c_str())) << cache;
    std::vector<float> times;
    if (std::shared_ptr<ZK::GeoObject> const found = container->getObject(object))
        if (auto const values = found->getAttributeAs<Imath::V3f>(attribute))
            values->getSampleTimes(times);
    return times;
}

// The result of the graph a cache file holds, evaluated as the node does.
std::shared_ptr<zkQuorData> resultOfCache(std::string const& cache, float time)
{
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(cache);
    if (!graph)
        return nullptr;
    // The execution needs an application context, and this one stands in for the node's outside
    // the host. Results made with it serve as the reference for points and strand counts in other
    // tests, so a change to these settings changes what those tests compare against.
    struct Context : zkQuorApplicationContext
    {
        int evaluationMode() const override { return 1; }
    };
    auto context = std::make_shared<Context>();
    context->featherExpansion = false;
    zkQuorGraphExecution execution(graph);
    return execution.execute(context, time, std::make_shared<zkQuorGraphStatistics>(), true);
}

// The curves of a fibres object under a node's group: directly, or under
// the object's transform group when it has a world transform.
AbcG::ICurves curvesIn(Abc::IObject const& group, std::string const& name)
{
    Abc::IObject object = group.getChild(name);
    if (!object.valid())
        object = group.getChild(name + "_xform").getChild(name);
    EXPECT_TRUE(object.valid()) << name << " under " << group.getFullName();
    // With kWrapExisting the object itself is opened as curves; the other constructors take a
    // parent and the name of a child.
    return AbcG::ICurves(object, Abc::kWrapExisting);
}

// One capture per number, including exponents such as 1e-05. A box needs six of them, and text
// such as nan or inf does not match, so a box with such a corner is not found at all.
std::string const kNumber = "(-?[0-9.e+-]+)";

TEST(MainCommand, CachesOfAFrameRangeLoadWithTheNodesBox)
{
    std::string const folder = scratchFolder("main_command_caches");
    // The host's export replaces <NAME> by the node's name and %04d by the frame, so frame 2 of
    // zkQuorMaya1 goes to zkQuorMaya1.0002.fur. A line that starts with # labels the output of the
    // line after it, which the test then finds under that label in run.marked. The time is set to
    // 2 again after the export, so that both hashes and the box are taken at the same frame.
    std::string const pattern = folder + "/<NAME>.%04d.fur";
    HostRun const run = runHost(scene(folder) + std::vector<std::string>{
                                                    "currentTime 2",
                                                    "#hashBefore", "zkQuorCommand -currentHash zkQuorMaya1",
                                                    "zkQuorCommand -writeCache \"" + pattern +
                                                        "\" -range 1 2 -storeBoundingBox true -progress zkQuorMaya1",
                                                    "currentTime 2",
                                                    "#node box",
                                                    "#hashAfter", "zkQuorCommand -currentHash zkQuorMaya1",
                                                },
                                folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Caching frame 1 (1 of 2)..."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("100% done"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Finished cache export successfully..."), std::string::npos);
    EXPECT_EQ(run.marked.at("hashAfter"), run.marked.at("hashBefore")) << "the stored box stays out of the graph";
    std::string const first = folder + "/zkQuorMaya1.0001.fur";
    std::string const second = folder + "/zkQuorMaya1.0002.fur";
    ASSERT_TRUE(std::filesystem::exists(first));
    ASSERT_TRUE(std::filesystem::exists(second));

    // Three samples a frame by default, half a frame apart around it.
    EXPECT_EQ(sampleTimesOf(second, "scalp", "P"), (std::vector<float>{1.5f, 2.0f, 2.5f}));

    Imath::Box3f const node = run.box("node");
    // The plane alone is flat at y = 0. Without this check the comparisons below could agree on
    // the box of a scalp with no fur on it.
    ASSERT_GT(node.max.y, 1.0f) << "the fur stands on the plane";
    std::string const triple = "\\(" + kNumber + " " + kNumber + " " + kNumber + "\\)";
    // The file of frame 2 is used because the node's box was taken at that frame. The same box is
    // asked for in three ways: as stored in the file, as evaluated by the cache tool, and through
    // the public library.
    expectSameBox(boxIn(capture(std::string(QUOR_CACHE_INFO_PATH) + " --file " + second + " --bounding_box"),
                        std::regex(triple + " " + triple)),
                  node, "stored box, cache tool");
    expectSameBox(boxIn(capture(std::string(QUOR_CACHE_INFO_PATH) + " --file " + second +
                                " --samples 2 --bounding_box"),
                        std::regex(triple + " " + triple)),
                  node, "evaluated box, cache tool");
    // The public library's example program separates the numbers by commas, so it needs a pattern
    // of its own; the six captures keep their order.
    std::string const comma = kNumber + ", " + kNumber + ", " + kNumber;
    expectSameBox(boxIn(capture(std::string(QUOR_API_EXAMPLE_PATH) + " " + second + " 2 2"),
                        std::regex("bounds \\(" + comma + "\\) to \\(" + comma + "\\)")),
                  node, "public library");
}

// Several nodes: one pattern with <NAME> gives each its files (a namespace's
// colon becomes "_"); one pattern without it gives one file, of the later
// node, and says so; a list gives each node its own name and leaves extra
// names unused. A preview is stored only for a result without a mesh; the
// box of the result is stored either way.
TEST(MainCommand, CacheFilesOfSeveralNodes)
{
    std::string const folder = scratchFolder("main_command_targets");
    std::string const f = folder + "/";
    // Both nodes are named in a fixed order, zkQuorMaya1 before ns:mesh. That order decides which
    // name of a list each node takes, and which node is the later one when they share a pattern.
    auto cached = [&](std::string const& patterns, std::string const& options) {
        return "zkQuorCommand -writeCache \"" + patterns + "\" -range 1 1 -samples 1 " + options +
               " zkQuorMaya1 ns:mesh";
    };
    // The second node is made as zkQuorMaya2, since shapeNode addresses it by that name, and
    // renamed only afterwards. Its result is the scalp mesh, so a cache can be traced back to its
    // node by what its graph evaluates to.
    HostRun const run =
        runHost(scene(folder) + shapeNode(folder, 2, true) +
                    std::vector<std::string>{
                        "rename zkQuorMaya2 ns:mesh",
                        cached(f + "<NAME>.%d.fur", "-generatePreview true"),
                        cached(f + "shared.%d.fur", ""),
                        cached(f + "a.%d.fur|" + f + "b.%d.fur|" + f + "c.%d.fur", "-storeBoundingBox true"),
                    },
                folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    struct Case
    {
        std::string file;
        bool written;
        bool mesh;   // the graph is the mesh node's
        bool box;    // holds the result's box
    };
    // The first two files get their box from -generatePreview alone, the a and b files from
    // -storeBoundingBox, and the shared file has neither option and so no box. Three names for two
    // nodes leave c.1.fur unwritten. The shared file holds the mesh graph, since ns:mesh comes
    // later.
    std::vector<Case> const cases = {
        {"zkQuorMaya1.1.fur", true, false, true}, {"ns_mesh.1.fur", true, true, true},
        {"shared.1.fur", true, true, false},      {"a.1.fur", true, false, true},
        {"b.1.fur", true, true, true},            {"c.1.fur", false, false, false},
    };
    for (Case const& c : cases)
    {
        ASSERT_EQ(std::filesystem::exists(f + c.file), c.written) << c.file;
        if (!c.written)
            continue;
        std::shared_ptr<zkQuorData> const result = resultOfCache(f + c.file, 1.0f);
        ASSERT_TRUE(result) << c.file;
        // Evaluating the graph inside the file shows whose it is, which the file name alone would
        // not prove for the shared pattern.
        EXPECT_EQ(result->contains(ZK::GeometryType::Mesh), c.mesh) << c.file;
        auto container = std::make_shared<ZK::GeoContainer>();
        ASSERT_TRUE(ZK::GeoCacheIO::read(container, (f + c.file).c_str())) << c.file;
        // The box is stored as an object of its own in the cache, so its presence is tested by
        // name.
        EXPECT_EQ(container->getObject("boundingBox_information") != nullptr, c.box) << c.file;
    }
    EXPECT_NE(run.out.find("Wrote cache file (including preview) " + f + "zkQuorMaya1.1.fur..."), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Wrote cache file " + f + "ns_mesh.1.fur..."), std::string::npos) << run.out;
    // Leaving out a node is reported but is no failure: the exit code checked above is still 0.
    EXPECT_TRUE(run.shows("zkQuorCommand: zkQuorMaya1 and ns:mesh write the same files " + f +
                          "shared.%d.fur; only ns:mesh is written"))
        << run.err;
}

// The user interrupts after the second frame: its files stay, the third
// frame is not written and the command fails.
TEST(MainCommand, AnInterruptedExportStopsAfterTheFrameAtHand)
{
    std::string const folder = scratchFolder("main_command_interrupt");
    ::setenv("QUORHOST_INTERRUPT_AFTER", "2", 1);
    // The variable is read by the host process, which inherits it, so it has to be set before both
    // runs and removed after them; otherwise hosts started by later tests would be interrupted as
    // well.
    HostRun const caches = runHost(scene(folder) + std::vector<std::string>{"zkQuorCommand -writeCache \"" + folder +
                                                                            "/fur.%d.fur\" -range 1 3 zkQuorMaya1"},
                                   folder);
    HostRun const archives =
        runHost(scene(folder) + std::vector<std::string>{"zkQuorCommand -writeAlembic \"" + folder +
                                                         "/fur.%d.abc\" -filePerFrame -range 1 3 zkQuorMaya1"},
                folder);
    ::unsetenv("QUORHOST_INTERRUPT_AFTER");
    // Both exports have three frames and are stopped after two. The archive export uses
    // -filePerFrame, so that its finished frames can be told apart as files in the same way as the
    // caches.
    for (HostRun const* run : {&caches, &archives})
    {
        EXPECT_EQ(run->exitCode, 1) << run->out << run->err;
        EXPECT_NE(run->out.find("Cache writing cancelled..."), std::string::npos) << run->out;
    }
    for (char const* file : {"/fur.1.fur", "/fur.2.fur", "/fur.1.abc", "/fur.2.abc"})
        EXPECT_TRUE(std::filesystem::exists(folder + file)) << file;
    EXPECT_FALSE(std::filesystem::exists(folder + "/fur.3.fur"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/fur.3.abc"));
}

TEST(MainCommand, SampleOffsetsComeFromSamplesOrSampleTimes)
{
    struct Case
    {
        std::string options;
        std::vector<float> times;   // of frame 3
    };
    // A count n above 1 gives n + 1 times, spread evenly from half a frame before to half a frame
    // after. For -samples 4 the step is 0.25, so frame 3 is sampled at 2.5, 2.75, 3, 3.25 and 3.5.
    // A count of 1 gives the frame itself. Offsets in -sampleTimes are added to the frame, and the
    // doubled blank in the last case must not count as an empty entry.
    std::vector<Case> const cases = {
        {"-samples 4", {2.5f, 2.75f, 3.0f, 3.25f, 3.5f}},
        {"-samples 2", {2.5f, 3.0f, 3.5f}},
        {"-samples 1", {3.0f}},
        {"-sampleTimes \"-0.2  0.3\"", {2.8f, 3.3f}},
    };
    std::string const folder = scratchFolder("main_command_offsets");
    std::vector<std::string> lines = scene(folder);
    // Each set of options writes to a file of its own, so the result can be found again by the
    // index of the case: the first one is case0.3.fur.
    for (std::size_t i = 0; i < cases.size(); ++i)
        lines.push_back("zkQuorCommand -writeCache \"" + folder + "/case" + std::to_string(i) +
                        ".%d.fur\" -range 3 3 " + cases[i].options + " zkQuorMaya1");
    // The two requests that must fail stand last. Both of their messages are expected below, so
    // the host has to carry on with the next line after one has failed.
    lines.push_back("zkQuorCommand -writeCache \"" + folder + "/none.%d.fur\" -range 3 3 -samples 0 zkQuorMaya1");
    // A piece that is no number fails the request rather than leave its time out.
    lines.push_back("zkQuorCommand -writeCache \"" + folder + "/late.%d.fur\" -range 3 3 -sampleTimes \"-0.2 late 0.3\" "
                    "zkQuorMaya1");
    HostRun const run = runHost(lines, folder);
    EXPECT_EQ(run.exitCode, 1) << "no samples at all is refused";
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        std::vector<float> const times =
            sampleTimesOf(folder + "/case" + std::to_string(i) + ".3.fur", "scalp", "P");
        // The sizes are asserted before the loop, since it indexes both lists with the same k.
        ASSERT_EQ(times.size(), cases[i].times.size()) << cases[i].options;
        for (std::size_t k = 0; k < times.size(); ++k)
            EXPECT_NEAR(times[k], cases[i].times[k], 1e-5f) << cases[i].options;
    }
    // Pieces are counted from 0: -0.2 is piece 0 and the word is piece 1. The command prints this
    // message as output, and the refusal of the whole request appears among the errors.
    EXPECT_NE(run.out.find("The sample time at index 1 does not appear to be a valid numerical represetation"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("zkQuorCommand: No sample times"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zkQuorCommand: -sampleTimes \"-0.2 late 0.3\" is not a list of sample times"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.3.fur"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/late.3.fur"));
}

TEST(MainCommand, AlembicArchivesHoldTheNodesResult)
{
    std::string const folder = scratchFolder("main_command_alembic");
    HostRun const run = runHost(
        scene(folder) + std::vector<std::string>{
                            "zkQuorCommand -writeCache \"" + folder + "/node.%d.fur\" -range 1 1 -samples 1 zkQuorMaya1",
                            "zkQuorCommand -writeAlembic \"" + folder + "/<NAME>.abc\" -range 1 3 zkQuorMaya1",
                            "zkQuorCommand -writeAlembic \"" + folder +
                                "/<NAME>_unreal.%04d.abc\" -filePerFrame -asUnrealAbc -samples 1 -range 1 2 "
                                "zkQuorMaya1",
                            "currentTime 1",
                            "zkQuorCommand -exportUnrealAbc \"" + folder + "/single.abc\" zkQuorMaya1",
                        },
        folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The graph in the cache of frame 1, evaluated in this process, gives the points that the
    // archives are held against. The archives go through the Alembic writer while this does not,
    // so the two agree only if the writer puts the points where they belong.
    std::shared_ptr<zkQuorData> const expected = resultOfCache(folder + "/node.1.fur", 1.0f);
    ASSERT_TRUE(expected);
    std::shared_ptr<ZK::GeoObject> const fur = expected->getObject(0);
    // The test relies on the fur being the first object of the result. The name of this object is
    // also the name looked up inside each archive.
    ASSERT_TRUE(fur && fur->getGeometryType() == ZK::GeometryType::Fibres);
    auto const P = fur->getAttributeAs<Imath::V3f>("P");
    std::vector<Imath::V3f> const& points = P->readable(P->time());

    // One archive for the range: three samples per frame, the first at half
    // a frame before frame 1.
    {
        Abc::IArchive archive(folder + "/zkQuorMaya1.abc");
        Abc::IObject group = archive.getTop().getChild("zkQuorMaya1");
        ASSERT_TRUE(group.valid());
        AbcG::ICurves curves = curvesIn(group, fur->getName());
        ASSERT_TRUE(curves.valid());
        AbcG::ICurvesSchema const& schema = curves.getSchema();
        // Three frames with three samples each make 9. Neighbouring frames both sample the half
        // frame between them, for example 1.5, and neither sample is dropped; with shared ones
        // merged there would be only 7.
        EXPECT_EQ(schema.getNumSamples(), 9u);
        EXPECT_EQ(AbcG::IXform(archive.getTop(), "zkQuorMaya1").getSchema().getNumSamples(), 9u);
        // Alembic times are in seconds, here at 24 frames a second, so the first sample at frame
        // 0.5 lies at 0.5 / 24.
        EXPECT_NEAR(schema.getTimeSampling()->getSampleTime(0), 0.5 / 24.0, 1e-9);
        AbcG::ICurvesSchema::Sample sample;
        // Sample 0 is frame 0.5 and sample 1 is frame 1 itself, the time at which the expected
        // points were evaluated.
        schema.get(sample, Abc::ISampleSelector(Abc::index_t(1)));
        ASSERT_EQ(sample.getPositions()->size(), points.size());
        for (std::size_t i = 0; i < points.size(); i += 7)
            EXPECT_LT(((*sample.getPositions())[i] - points[i]).length(), 1e-5f) << i;
        // The root UV belongs to the groom layout only, so a plain archive must not carry it. The
        // two blocks below check that it is there when the layout is asked for.
        EXPECT_FALSE(schema.getArbGeomParams().getPropertyHeader("groom_root_uv"));
    }
    // One archive per frame in the groom layout, each with its own time base.
    for (int frame : {1, 2})
    {
        char name[64];
        // The frame is padded to four digits as in the pattern given to the command, so frame 1 is
        // read from zkQuorMaya1_unreal.0001.abc.
        std::snprintf(name, sizeof name, "/zkQuorMaya1_unreal.%04d.abc", frame);
        Abc::IArchive archive(folder + name);
        AbcG::IXform group(archive.getTop(), "zkQuorMaya1");
        ASSERT_TRUE(group.valid()) << name;
        // The version mark sits on the node's group, not on the curves, and is read as a 16-bit
        // integer. Reading it under another type would fail, since Alembic properties are typed.
        EXPECT_EQ(Abc::IInt16Property(group.getSchema().getUserProperties(), "groom_version_major").getValue(), 1);
        EXPECT_EQ(group.getSchema().getNumSamples(), 1u) << name;
        AbcG::ICurves curves = curvesIn(group, fur->getName());
        ASSERT_TRUE(curves.valid()) << name;
        EXPECT_EQ(curves.getSchema().getNumSamples(), 1u);
        // With one sample per frame the offset is 0, so each file starts at its own frame: 1 / 24
        // s for the first and 2 / 24 s for the second.
        EXPECT_NEAR(curves.getSchema().getTimeSampling()->getSampleTime(0), frame / 24.0, 1e-9);
        EXPECT_TRUE(curves.getSchema().getArbGeomParams().getPropertyHeader("groom_root_uv")) << name;
    }
    // The node's current result in the groom layout, as the viewport shows it.
    {
        Abc::IArchive archive(folder + "/single.abc");
        AbcG::IXform group(archive.getTop(), "zkQuorMaya1");
        ASSERT_TRUE(group.valid());
        // A groom importer reads the top transform's sample: one, the identity,
        // since the points are written where they are.
        ASSERT_EQ(group.getSchema().getNumSamples(), 1u);
        AbcG::XformSample top;
        group.getSchema().get(top);
        EXPECT_EQ(top.getMatrix(), Imath::M44d());
        EXPECT_FALSE(top.getInheritsXforms());
        AbcG::ICurves curves = curvesIn(group, fur->getName());
        ASSERT_TRUE(curves.valid());
        AbcG::ICurvesSchema::Sample sample;
        curves.getSchema().get(sample);
        // This export takes no range but uses the host's current time. The script sets that to 1
        // just before, which is why the points of frame 1 are the right ones to compare with.
        ASSERT_EQ(sample.getPositions()->size(), points.size());
        for (std::size_t i = 0; i < points.size(); i += 7)
            EXPECT_LT(((*sample.getPositions())[i] - points[i]).length(), 1e-5f) << i;
        EXPECT_TRUE(curves.getSchema().getArbGeomParams().getPropertyHeader("groom_root_uv"));
    }
}

// Two nodes into one archive, each under a group of its own: the fur as
// curves, the mesh result as a mesh. A density given to the export thins the
// exported fur only. With -progress each frame is announced twice, the second
// time with its share done.
TEST(MainCommand, NodesShareAnArchiveUnderGroupsOfTheirOwn)
{
    std::string const folder = scratchFolder("main_command_alembic_nodes");
    std::string const f = folder + "/";
    // The same node is exported before, during and after an export with a changed density. The
    // third archive shows whether the factor was left behind on the node.
    HostRun const run = runHost(
        scene(folder) + shapeNode(folder, 2, true) +
            std::vector<std::string>{
                "zkQuorCommand -writeAlembic \"" + f + "full.abc\" -samples 1 -range 1 1 zkQuorMaya1",
                "zkQuorCommand -writeAlembic \"" + f + "both.abc\" -alembicDensity 0.25 -samples 1 -progress "
                "-range 1 1 zkQuorMaya1 zkQuorMaya2",
                "zkQuorCommand -writeAlembic \"" + f + "again.abc\" -samples 1 -range 1 1 zkQuorMaya1",
            },
        folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The first object of a schema under a node's group, directly or under an
    // object's transform group.
    std::function<Abc::IObject(Abc::IObject const&, bool)> find = [&](Abc::IObject const& group, bool curves) {
        // An invalid group ends the loop at once, so a missing node group gives an invalid object,
        // which callers test for. Children are matched by their header first and searched only
        // when they do not match themselves, so an object is found at any depth.
        for (std::size_t i = 0; group.valid() && i < group.getNumChildren(); ++i)
        {
            Abc::ObjectHeader const& header = group.getChildHeader(i);
            if (curves ? AbcG::ICurves::matches(header) : AbcG::IPolyMesh::matches(header))
                return group.getChild(i);
            if (Abc::IObject const found = find(group.getChild(i), curves))
                return found;
        }
        return Abc::IObject();
    };
    auto curveCount = [&](std::string const& file) -> std::size_t {
        Abc::IArchive archive(f + file);
        Abc::IObject const object = find(archive.getTop().getChild("zkQuorMaya1"), true);
        // No curves counts as 0, and the assertion on the full archive turns that into a failure
        // before the two counts are compared.
        if (!object.valid())
            return 0;
        AbcG::ICurvesSchema::Sample sample;
        AbcG::ICurves(object, Abc::kWrapExisting).getSchema().get(sample);
        return sample.getCurvesNumVertices()->size();
    };
    std::size_t const full = curveCount("full.abc");
    std::size_t const sparse = curveCount("both.abc");
    ASSERT_GT(full, 0u);
    EXPECT_GT(sparse, 0u);
    // The bound is half and not a quarter, as the number of scattered strands need not scale
    // exactly. With 100 strands at full density, anything up to 49 passes.
    EXPECT_LT(sparse, full / 2) << "a quarter of the density";
    EXPECT_EQ(curveCount("again.abc"), full) << "the node's own density is unchanged";

    Abc::IArchive archive(f + "both.abc");
    EXPECT_TRUE(find(archive.getTop().getChild("zkQuorMaya2"), false).valid()) << "the mesh result";
    EXPECT_FALSE(find(archive.getTop().getChild("zkQuorMaya2"), true).valid());
    std::string const line = "Caching frame 1 (1 of 1) for Quor node(s) [ zkQuorMaya1 zkQuorMaya2 ] ...\n";
    // The search for the second announcement starts right behind the first one, so one line cannot
    // pass for both. Only the second is followed by the share done, which is 100% because the
    // range has a single frame.
    std::size_t const first = run.out.find(line);
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(line + "100% done", first + line.size()), std::string::npos) << run.out;
}

TEST(MainCommand, ObjExportWritesTheResultsMeshes)
{
    std::string const folder = scratchFolder("main_command_obj");
    HostRun const run = runHost(scene(folder, true) + std::vector<std::string>{
                                                         "zkQuorCommand -objExport 1 \"" + folder +
                                                             "/all.obj\" true true zkQuorMaya1",
                                                         "zkQuorCommand -objExport 0.5 \"" + folder +
                                                             "/plain.obj\" false false zkQuorMaya1",
                                                     },
                                folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // A line counts when it begins with the head. The blank in the head matters: "v " leaves out
    // lines that start with "vn " or "vt ", which "v" alone would count too.
    auto count = [](std::string const& text, std::string const& head) {
        std::istringstream lines(text);
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.rfind(head, 0) == 0 ? 1 : 0;
        return n;
    };
    std::string const all = readText(folder + "/all.obj");
    EXPECT_EQ(all.rfind("o zkQuorMaya1", 0), 0u) << all.substr(0, 80);
    EXPECT_EQ(count(all, "v "), 9) << "the scalp's 3 x 3 points";
    EXPECT_EQ(count(all, "f "), 4);
    EXPECT_EQ(count(all, "vn "), 9);
    // Four quads with four corners each make 16 texture coordinates, while normals are written
    // once per point and come to 9.
    EXPECT_EQ(count(all, "vt "), 16) << "one per face corner";
    std::string const plain = readText(folder + "/plain.obj");
    // Neither the factor of 0.5 nor the two false arguments change the number of points; only
    // normals and texture coordinates disappear.
    EXPECT_EQ(count(plain, "v "), 9);
    EXPECT_EQ(count(plain, "vn "), 0);
    EXPECT_EQ(count(plain, "vt "), 0);
}

TEST(MainCommand, HashesAreStableAcrossRunsAndFollowTheGraph)
{
    std::string const folder = scratchFolder("main_command_hash");
    // The description as the scene stores it, with every parameter: a
    // description that lacks some gets them, seeds among them, as it loads.
    HostRun const stored = runHost(scene(folder) + std::vector<std::string>{"#data", "getAttr zkQuorMaya1.zkDataStor"},
                                   folder);
    // Checked before the lookup, because at() would throw on a missing label and hide the host's
    // error text.
    ASSERT_EQ(stored.marked.count("data"), 1u) << stored.err;
    std::vector<std::string> const lines =
        std::vector<std::string>{"polyPlane -w 4 -h 4 -sx 2 -sy 2 -n scalpTransform",
                                 "rename scalpTransformShape scalp"} +
        shapeNode(folder, 1, false, stored.marked.at("data")) + shapeNode(folder, 2, true) +
        std::vector<std::string>{
            "#first", "zkQuorCommand -currentHash zkQuorMaya1",
            "#again", "zkQuorCommand -currentHash zkQuorMaya1",
            "#other", "zkQuorCommand -currentHash zkQuorMaya2",
            "#both", "zkQuorCommand -currentHash zkQuorMaya1 zkQuorMaya2",
            "zkQuorGraph -node grow1 -param lengthMax -setParamValueScalar 3 zkQuorMaya1",
            "#edited", "zkQuorCommand -currentHash zkQuorMaya1",
        };
    // The same lines run in two separate host processes, so a hash that depended on addresses or
    // on other state of one process would differ between them. The first node uses the description
    // read back above, which is why nothing in it is filled in anew on each load.
    HostRun const one = runHost(lines, folder);
    HostRun const two = runHost(lines, folder);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(two.exitCode, 0) << two.err;
    std::string const hash = one.marked.at("first");
    EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9]+"))) << hash;
    EXPECT_EQ(one.marked.at("again"), hash);
    EXPECT_EQ(two.marked.at("first"), hash) << "the same graph hashes the same in another run";
    EXPECT_EQ(two.marked.at("edited"), one.marked.at("edited"));
    EXPECT_NE(one.marked.at("other"), hash);
    EXPECT_EQ(one.marked.at("both"), hash) << "the first node's hash only";
    // The edit changes one parameter of the grow node, and the hash must follow it. The edited
    // hashes were also equal in both runs, so the change itself is hashed the same way each time.
    EXPECT_NE(one.marked.at("edited"), hash);
}

TEST(MainCommand, TextureListsFlushesAndHostObjects)
{
    std::string const folder = scratchFolder("main_command_nodes");
    HostRun const run = runHost(
        scene(folder) + shapeNode(folder, 2, true) +
            std::vector<std::string>{
                "zkQuorGraph -create -type texture zkQuorMaya1",
                "zkQuorGraph -create -type texture zkQuorMaya1",
                "zkQuorGraph -create -type texture zkQuorMaya1",
                "zkQuorGraph -node texture0 -param file_name -setParamValueString /maps/a.exr zkQuorMaya1",
                "zkQuorGraph -node texture1 -param file_name -setParamValueString /maps/a.exr zkQuorMaya1",
                // A retired Texture node keeps its file name but reads no image.
                "zkQuorGraph -create -type texture_ zkQuorMaya1",
                "zkQuorGraph -node texture_0 -param file_name -setParamValueString /maps/retired.exr zkQuorMaya1",
                "#textures", "zkQuorCommand -listTextures zkQuorMaya1",
                "#lastNode", "zkQuorCommand -listTextures zkQuorMaya2 zkQuorMaya1",
                "zkQuorCommand -flushTextureCache zkQuorMaya1",
                "zkQuorCommand -flushDisplayCache zkQuorMaya1",
                "zkQuorCommand -flushGeometryCache",
                "zkQuorCommand -writeCache \"" + folder + "/node.%d.fur\" -range 1 1 -samples 1 zkQuorMaya1",
                "currentTime 1",
                "zkQuorCommand -generateMayaObjects zkQuorMaya1 zkQuorMaya2",
                // Again: the host makes the names unique, and the mesh follows its transform's.
                "zkQuorCommand -generateMayaObjects zkQuorMaya2",
                "#all", "ls",
            },
        folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Three texture nodes were made, and the third never got a file name. Two entries are
    // therefore left, both with the same path.
    EXPECT_EQ(run.marked.at("textures"), "/maps/a.exr /maps/a.exr")
        << "duplicates kept, empty names and retired nodes left out";
    EXPECT_EQ(run.marked.at("lastNode"), "/maps/a.exr /maps/a.exr") << "the list of the last node";
    EXPECT_NE(run.out.find("Flushing geometry cache... "), std::string::npos);

    // Names are split at blanks and compared as a whole. This keeps scalp_mesh_ apart from
    // scalp_mesh_1, and a transform apart from its shape.
    std::istringstream names(run.marked.at("all"));
    std::vector<std::string> all;
    for (std::string name; names >> name;)
        all.push_back(name);
    auto has = [&](std::string const& name) { return std::find(all.begin(), all.end(), name) != all.end(); };
    EXPECT_TRUE(has("zkQuorMaya1_generated_"));
    EXPECT_TRUE(has("zkQuorMaya2_generated_"));
    EXPECT_TRUE(has("scalp_mesh_"));
    EXPECT_TRUE(has("scalp_mesh_Shape"));
    // The second call for the same node finds its names taken, so the host adds a number. The mesh
    // shape is named after the transform's final name: scalp_mesh_1 gives scalp_mesh_1Shape, with
    // the number before the ending.
    EXPECT_TRUE(has("zkQuorMaya2_generated_1"));
    EXPECT_TRUE(has("scalp_mesh_1"));
    EXPECT_TRUE(has("scalp_mesh_1Shape"));
    // One curve per strand of the node's result.
    std::shared_ptr<zkQuorData> const result = resultOfCache(folder + "/node.1.fur", 1.0f);
    ASSERT_TRUE(result);
    std::shared_ptr<ZK::GeoObject> const fur = result->getObject(0);
    ASSERT_TRUE(fur);
    auto const strands = fur->getAttributeAs<int>("numVertices");
    ASSERT_TRUE(strands);
    // The attribute numVertices has one entry per strand, so its length is the number of curves to
    // expect.
    std::size_t const count = strands->readable(strands->time()).size();
    EXPECT_TRUE(has(fur->getName() + "_fibres_"));
    // The whole name must match, so the group ending in _fibres_ and names with anything behind
    // the number are not counted as curves.
    std::regex const curve(fur->getName() + "_fibre_[0-9]+");
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](std::string const& name) {
                  return std::regex_match(name, curve);
              })),
              count);
    // Curves are numbered from 0, so the last one carries count - 1. Together with the count above
    // this shows that numbering does not start at 1.
    EXPECT_TRUE(has(fur->getName() + "_fibre_" + std::to_string(count - 1)));
}

// The tests with a fixture need a suite name of their own, since GoogleTest does not allow TEST
// and TEST_F to share one. The plug-in runs inside the test process here, so a test can read the
// host's messages and results directly through QuorHost.
class MainCommandInProcess : public PluginInProcess
{
};

TEST_F(MainCommandInProcess, OneActionPerCallAndErrorsAsTheHostReportsThem)
{
    std::string const folder = scratchFolder("main_command_dispatch");
    for (std::string const& line : scene(folder) + shapeNode(folder, 2))
        run(line);
    struct Case
    {
        std::string command;
        bool succeeds;
        // The text is compared with a whole message and not searched for within one. A message can
        // go with a call that succeeds: having no node to work on is reported as an error, yet the
        // status is success.
        std::string shown;   // among the host's errors; empty: no error at all
    };
    // The -objExport line leaves out its last boolean, so the node's name is taken as argument 4
    // and refused. The line with two file names has three nodes, and a list may have more names
    // than nodes but not fewer; scalp counts as a node here even though it is a mesh.
    std::vector<Case> const cases = {
        {"zkQuorCommand -bogus zkQuorMaya1", false, "Invalid flag '-bogus'."},
        {"zkQuorCommand -writeCache x -range one 2 zkQuorMaya1", false,
         "Invalid argument 1 for flag '-range': expected an integer, got 'one'."},
        {"zkQuorCommand -objExport 1 \"" + folder + "/x.obj\" true zkQuorMaya1", false,
         "Invalid argument 4 for flag '-objExport': expected a boolean, got 'zkQuorMaya1'."},
        {"zkQuorCommand -writeCache \"" + folder + "/x.fur\" zkQuorMaya1", false,
         "zkQuorCommand: Frame range not specified - please us the range flag to specify the frame range."},
        {"zkQuorCommand -writeCache \"" + folder + "/no/such/x.fur\" -range 1 1 zkQuorMaya1", false,
         folder + "/no/such/x.fur directory doesn't exist!"},
        {"zkQuorCommand -writeCache bare.fur -range 1 1 zkQuorMaya1", false, "bare.fur directory doesn't exist!"},
        {"zkQuorCommand -writeCache \"" + folder + "/same.fur\" -range 1 2 zkQuorMaya1", false,
         "zkQuorCommand: " + folder + "/same.fur names no frame (such as %04d): every frame would overwrite the same "
         "file"},
        {"zkQuorCommand -writeAlembic \"" + folder + "/no/such/x.abc\" -range 1 1 zkQuorMaya1", false,
         folder + "/no/such/x.abc directory doesn't exist!"},
        {"zkQuorCommand -writeCache \"" + folder + "/a.fur|" + folder + "/b.fur\" -range 1 1 zkQuorMaya1 zkQuorMaya2 "
         "scalp",
         false, "The number of file names specified in the writeCache parameter does not match the number of nodes "
                "selected."},
        {"zkQuorCommand -writeCache \"" + folder + "/x.fur\" -range 1 1", true,
         "zkQuorCommand: No nodes specified on the command line and/or selected - nothing to do!"},
        {"zkQuorCommand -listAttributes", true,
         "zkQuorCommand - listAttributes: No nodes specified on the command line and/or selected - nothing to do!"},
        {"zkQuorCommand -exportUnrealAbc \"" + folder + "/x.abc\"", true, ""},
        {"zkQuorCommand -range 1 2 zkQuorMaya1", true, ""},
        {"zkQuorCommand -flushGeometryCache", true, ""},
        {"zkQuorCommand -resample zkQuorMaya1", true, ""},
        {"zkQuorCommand -exportTexture \"" + folder + "/t.exr\" exr 8 8 zkQuorMaya1", true, ""},
    };
    // Commands without node names fall back on the selection. It must be empty for the lines below
    // that expect "nothing to do", as building the scene can leave a node selected.
    run("select -clear");
    for (Case const& c : cases)
    {
        // Messages pile up from one command to the next, so they are cleared to make sure that
        // those found belong to this command.
        QuorHost::clearDisplay();
        MStatus const status = MGlobal::executeCommand(MString(c.command));
        EXPECT_EQ(status == MStatus::kSuccess, c.succeeds) << c.command;
        std::vector<std::string> const& errors = QuorHost::displayedErrors();
        if (c.shown.empty())
            EXPECT_TRUE(errors.empty()) << c.command << ": " << (errors.empty() ? "" : errors.front());
        else
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.shown), errors.end()) << c.command;
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/t.exr")) << "a shape node is no groom";
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.fur"));

    // Two actions: the first in the command's order runs, the other not.
    run("zkQuorCommand -currentHash -writeCache \"" + folder + "/both.%d.fur\" -range 1 1 zkQuorMaya1");
    // On the command line -currentHash comes before -writeCache, but the cache is what gets
    // written. The position of the flags therefore does not choose the action.
    EXPECT_TRUE(std::filesystem::exists(folder + "/both.1.fur"));
    EXPECT_EQ(QuorHost::lastResult(), "") << "writing caches sets no hash";
}

// Requests that would write nothing, or less than asked, fail and say why;
// no file of theirs is left behind.
TEST_F(MainCommandInProcess, RequestsThatWouldWriteNothingFailWithTheirReason)
{
    std::string const folder = scratchFolder("main_command_nothing");
    for (std::string const& line : scene(folder))
        run(line);
    run("createNode zkQuorGroom -n groom");
    struct Case
    {
        std::string command;
        std::string shown;   // among the host's errors
        std::string file;    // not written
    };
    std::string const f = folder + "/";
    // The message quotes the text exactly as it was given, so the same helper serves for the empty
    // string as well.
    auto notSampleTimes = [](std::string const& text) {
        return "zkQuorCommand: -sampleTimes \"" + text +
               "\" is not a list of sample times - give numbers separated by blanks, such as \"-0.25 0 0.25\".";
    };
    // The checks on sample times follow one another, and each has its own message. "0.5,nan" is
    // one piece that is no number, as commas do not separate; "nan" alone is read as a number and
    // then refused as not finite. A bad -sampleTimes also fails when -samples is given beside it.
    // For the counts, 1000 is reported as 1001 times by the n + 1 rule, and 2147483647 stays as it
    // is, because one more does not fit an int.
    std::vector<Case> const cases = {
        {"-writeCache \"" + f + "reversed.%d.fur\" -range 3 1 zkQuorMaya1",
         "zkQuorCommand: The frame range 3 to 1 holds no frame - give the first frame first, then the last.",
         "reversed.3.fur"},
        {"-writeAlembic \"" + f + "reversed.abc\" -range 3 1 zkQuorMaya1",
         "zkQuorCommand: The frame range 3 to 1 holds no frame - give the first frame first, then the last.",
         "reversed.abc"},
        {"-writeAlembic \"" + f + "none.abc\" -range 1 1 -samples 0 zkQuorMaya1",
         "zkQuorCommand: No sample times - give -samples a value of at least 1 or -sampleTimes at least one number.",
         "none.abc"},
        // A groom has no graph of its own to write.
        {"-exportGroom \"" + f + "groom.fur\" groom", "zkQuorCommand -exportGroom: groom is not a zkQuorMaya node",
         "groom.fur"},
        {"-saveGroom \"" + f + "groom.fur\" groom", "zkQuorCommand -saveGroom: groom is not a zkQuorMaya node",
         "groom.fur"},
        // Sample times that are not all numbers, or none at all.
        {"-writeCache \"" + f + "comma.%d.fur\" -range 1 1 -sampleTimes \"0.5,nan\" zkQuorMaya1",
         notSampleTimes("0.5,nan"), "comma.1.fur"},
        {"-writeAlembic \"" + f + "letters.abc\" -range 1 1 -sampleTimes \"a,b,c\" zkQuorMaya1",
         notSampleTimes("a,b,c"), "letters.abc"},
        {"-writeAlembic \"" + f + "empty.abc\" -range 1 1 -sampleTimes \"\" zkQuorMaya1",
         notSampleTimes(""), "empty.abc"},
        {"-writeCache \"" + f + "nothing.%d.fur\" -range 1 1 -sampleTimes \"nothing\" -samples 1 zkQuorMaya1",
         notSampleTimes("nothing"), "nothing.1.fur"},
        // Sample times no reader of the file would take.
        {"-writeCache \"" + f + "nan.%d.fur\" -range 1 1 -sampleTimes \"nan\" zkQuorMaya1",
         "zkQuorCommand: -sampleTimes: sample time nan is not a finite number", "nan.1.fur"},
        {"-writeAlembic \"" + f + "nan.abc\" -range 1 1 -sampleTimes \"0 inf\" zkQuorMaya1",
         "zkQuorCommand: -sampleTimes: sample time inf is not a finite number", "nan.abc"},
        {"-writeCache \"" + f + "back.%d.fur\" -range 1 1 -sampleTimes \"0.25 -0.25\" zkQuorMaya1",
         "zkQuorCommand: -sampleTimes: sample times must increase: 0.25 is followed by -0.25", "back.1.fur"},
        {"-writeAlembic \"" + f + "back.abc\" -range 1 1 -sampleTimes \"0 0\" zkQuorMaya1",
         "zkQuorCommand: -sampleTimes: sample times must increase: 0 is followed by 0", "back.abc"},
        {"-writeCache \"" + f + "far.%d.fur\" -range 1 1 -sampleTimes \"1e30\" zkQuorMaya1",
         "zkQuorCommand: -sampleTimes: sample time 1e+30 lies outside the frame range", "far.1.fur"},
        {"-writeAlembic \"" + f + "far.abc\" -range 1 1 -sampleTimes \"-3e9\" zkQuorMaya1",
         "zkQuorCommand: -sampleTimes: sample time -3e+09 lies outside the frame range", "far.abc"},
        {"-writeCache \"" + f + "many.%d.fur\" -range 1 1 -samples 1000 zkQuorMaya1",
         "zkQuorCommand: -samples: 1001 sample times; at most 255 are taken", "many.1.fur"},
        {"-writeAlembic \"" + f + "many.abc\" -range 1 1 -samples 256 zkQuorMaya1",
         "zkQuorCommand: -samples: 257 sample times; at most 255 are taken", "many.abc"},
        // Refused by the count alone: making its offsets first would need gigabytes.
        {"-writeCache \"" + f + "huge.%d.fur\" -range 1 1 -samples 2147483647 zkQuorMaya1",
         "zkQuorCommand: -samples: 2147483647 sample times; at most 255 are taken", "huge.1.fur"},
        {"-writeAlembic \"" + f + "huge.abc\" -range 1 1 -samples 2147483646 zkQuorMaya1",
         "zkQuorCommand: -samples: 2147483647 sample times; at most 255 are taken", "huge.abc"},
        {"-writeAlembic \"" + f + "same.abc\" -filePerFrame -range 1 2 zkQuorMaya1",
         "zkQuorCommand: " + f + "same.abc names no frame (such as %04d): every frame would overwrite the same file",
         "same.abc"},
        {"-writeCache \"" + f + "text.%s.fur\" -range 1 2 zkQuorMaya1",
         "zkQuorCommand: frame pattern \"" + f + "text.%s.fur\": \"%s\" is not a frame conversion (a frame pattern "
         "takes %d, %04d or %1%, and %% for a percent sign)",
         "text.1.fur"},
        {"-writeCache \"" + f + "two.%d.%d.fur\" -range 1 1 zkQuorMaya1",
         "zkQuorCommand: frame pattern \"" + f + "two.%d.%d.fur\": \"%d\" is a second frame conversion; the frame "
         "goes into one",
         "two.1..fur"},
        {"-writeAlembic \"" + f + "wide.%0999d.abc\" -filePerFrame -range 1 1 zkQuorMaya1",
         "zkQuorCommand: frame pattern \"" + f + "wide.%0999d.abc\": \"%0999d\" asks for a field of 999 characters; a "
         "frame field holds at most 255",
         "wide.1.abc"},
        {"-writeCache \"" + f + "mesh.%d.fur\" -range 1 1 scalp",
         "zkQuorCommand -writeCache: none of the nodes given is a zkQuorMaya node - nothing was written",
         "mesh.1.fur"},
        {"-writeAlembic \"" + f + "mesh.abc\" -range 1 1 scalp",
         "zkQuorCommand -writeAlembic: scalp is not a zkQuorMaya node", "mesh.abc"},
        {"-objExport 1 \"" + f + "mesh.obj\" true true scalp",
         "zkQuorCommand -objExport: none of the nodes given is a zkQuorMaya node - nothing was written", "mesh.obj"},
        {"-exportUnrealAbc \"" + f + "unreal.abc\" scalp",
         "zkQuorCommand -exportUnrealAbc: none of the nodes given is a zkQuorMaya node - nothing was written",
         "unreal.abc"},
        {"-objExport 1 \"" + f + "fur.obj\" true true zkQuorMaya1",
         "zkQuorCommand -objExport: " + f + "fur.obj was not written: the result of zkQuorMaya1 holds no mesh, and an "
         "OBJ file takes meshes only",
         "fur.obj"},
        // A factor of 0 would reach the graph as unset, that is as 1.
        {"-objExport 0 \"" + f + "zero.obj\" true true zkQuorMaya1", "zkQuorCommand: -objExport takes a factor above 0, not 0",
         "zero.obj"},
        {"-objExport -2 \"" + f + "zero.obj\" true true zkQuorMaya1",
         "zkQuorCommand: -objExport takes a factor above 0, not -2", "zero.obj"},
        {"-writeAlembic \"" + f + "zero.abc\" -alembicDensity 0 -range 1 1 zkQuorMaya1",
         "zkQuorCommand: -alembicDensity takes a factor above 0, not 0", "zero.abc"},
        {"-writeAlembic \"" + f + "zero.abc\" -alembicLength 0 -range 1 1 zkQuorMaya1",
         "zkQuorCommand: -alembicLength takes a factor above 0, not 0", "zero.abc"},
        {"-writeAlembic \"" + f + "zero.abc\" -alembicWidth -1 -range 1 1 zkQuorMaya1",
         "zkQuorCommand: -alembicWidth takes a factor above 0, not -1", "zero.abc"},
    };
    for (Case const& c : cases)
    {
        QuorHost::clearDisplay();
        std::string const command = "zkQuorCommand " + c.command;
        MStatus const status = MGlobal::executeCommand(MString(command));
        EXPECT_FALSE(status == MStatus::kSuccess) << command;
        std::vector<std::string> const& errors = QuorHost::displayedErrors();
        // The whole message has to match, so a request that fails for some other reason does not
        // pass. The first error is printed to show what came instead.
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.shown), errors.end())
            << command << ": " << (errors.empty() ? "no error" : errors.front());
        // The name is the one that the first frame of the range would have had, which for the
        // range 3 to 1 is frame 3.
        EXPECT_FALSE(std::filesystem::exists(f + c.file)) << command;
    }

    // A node among others that is no shape node is named, and the others are written.
    QuorHost::clearDisplay();
    // The mesh comes first in the list, so the export has to go on to the next node after
    // reporting it.
    run("zkQuorCommand -writeCache \"" + f + "some.%d.fur\" -range 1 1 -samples 1 scalp zkQuorMaya1");
    EXPECT_TRUE(std::filesystem::exists(f + "some.1.fur"));
    std::vector<std::string> const& errors = QuorHost::displayedErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "zkQuorCommand -writeCache: scalp is not a zkQuorMaya node"),
              errors.end());

    // A small factor is a factor like any other.
    run("zkQuorCommand -writeAlembic \"" + f + "sparse.abc\" -alembicDensity 0.25 -samples 1 -range 1 1 zkQuorMaya1");
    EXPECT_TRUE(std::filesystem::exists(f + "sparse.abc"));
}

// Ranges that reach the ends of int write each of their frames once, count
// them right and end. The host interrupts at the third frame, which stops a
// range that runs past its end instead of hanging the test.
TEST_F(MainCommandInProcess, FrameRangesAtTheEndsOfIntEnd)
{
    std::string const folder = scratchFolder("main_command_int_range");
    for (std::string const& line : scene(folder))
        run(line);
    struct Case
    {
        std::string command;
        std::vector<std::string> written;
        std::vector<std::string> said;   // among the messages
    };
    std::string const f = folder + "/";
    // A counter that is raised once more after 2147483647 would overflow, and a count taken as
    // last minus first needs more than an int for wide ranges. Two frames at each end are enough
    // to reach both limits. The progress text "(2 of 2)" shows that the count is right as well.
    std::vector<Case> const cases = {
        {"-writeCache \"" + f + "top.%d.fur\" -range 2147483646 2147483647",
         {"top.2147483646.fur", "top.2147483647.fur"},
         {"Caching frame 2147483647 (2 of 2)...\n100% done\n", "Finished cache export successfully..."}},
        {"-writeAlembic \"" + f + "top.%d.abc\" -filePerFrame -range 2147483646 2147483647",
         {"top.2147483646.abc", "top.2147483647.abc"},
         {"Caching frame 2147483647 (2 of 2) for Quor node(s) [ zkQuorMaya1 ] ...\n100% done\n",
          "Finished Alembic cache export successfully..."}},
        {"-writeCache \"" + f + "bottom.%d.fur\" -range -2147483648 -2147483647",
         {"bottom.-2147483648.fur", "bottom.-2147483647.fur"},
         {"Caching frame -2147483647 (2 of 2)...\n100% done\n"}},
    };
    ::setenv("QUORHOST_INTERRUPT_AFTER", "3", 1);
    // Each command writes two frames, so the interrupt set at three is not reached as long as a
    // range ends where it should. All three commands are expected to succeed, which means that the
    // host counts frames anew for each command.
    for (Case const& c : cases)
    {
        QuorHost::clearDisplay();
        std::string const command = "zkQuorCommand " + c.command + " -samples 1 -progress zkQuorMaya1";
        MStatus const status = MGlobal::executeCommand(MString(command));
        EXPECT_TRUE(status == MStatus::kSuccess) << command;
        for (std::string const& file : c.written)
            EXPECT_TRUE(std::filesystem::exists(f + file)) << command << ": " << file;
        std::vector<std::string> const& said = QuorHost::displayedInfo();
        for (std::string const& line : c.said)
            EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << command << ": " << line;
    }
    // Three cases with two files each make 6. This counts everything in the folder, so nothing
    // else may be written there before this point.
    std::size_t const files = static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
    EXPECT_EQ(files, 6u) << "no frame past the end of a range";

    // The whole of int is counted in full; the host's interrupt ends it.
    ::setenv("QUORHOST_INTERRUPT_AFTER", "1", 1);
    QuorHost::clearDisplay();
    EXPECT_FALSE(MGlobal::executeCommand(MString("zkQuorCommand -writeCache \"" + f +
                                                 "all.%d.fur\" -range -2147483648 2147483647 -samples 1 -progress "
                                                 "zkQuorMaya1")) == MStatus::kSuccess);
    ::unsetenv("QUORHOST_INTERRUPT_AFTER");
    std::vector<std::string> const& said = QuorHost::displayedInfo();
    // The range holds 2147483647 + 2147483648 + 1 = 4294967296 frames, one more than an unsigned
    // 32-bit number can hold, so the count needs a wider type. After one such frame the share done
    // still rounds to 0%.
    EXPECT_NE(std::find(said.begin(), said.end(), "Caching frame -2147483648 (1 of 4294967296)...\n0% done\n"),
              said.end());
    // As in the interrupted export above, the frame that was finished keeps its file although the
    // command fails.
    EXPECT_TRUE(std::filesystem::exists(f + "all.-2147483648.fur"));
}

TEST(MainCommand, FailedExportsLeaveEarlierFiles)
{
    std::string const folder = scratchFolder("main_command_atomic");
    ScratchFilesystems::ReadOnlyFolder lockedFolder(folder + "/locked");
    std::string const& locked = lockedFolder.folder();
    std::vector<std::string> const files = {"fur.1.fur", "fur.abc", "unreal.abc", "fur.obj"};
    // The old contents need not be valid files. They only have to be recognisable later, and they
    // must be written before the folder is locked.
    for (std::string const& file : files)
        std::ofstream(locked + "/" + file) << "earlier " << file;
    std::ofstream(folder + "/empty.obj") << "earlier empty.obj";
    lockedFolder.lock();
    // Some users, root among them, can write to a folder in spite of its permissions. The exports
    // into it would then succeed and replace the files, so those commands are added only when the
    // lock holds.
    bool const lockedIsWritable = !lockedFolder.locked();

    // A node without a graph has nothing to write: the file stays.
    std::vector<std::string> lines = scene(folder) + std::vector<std::string>{
                                                         "createNode zkQuorMaya",
                                                         "zkQuorCommand -objExport 1 \"" + folder +
                                                             "/empty.obj\" true true zkQuorMaya2",
                                                     };
    if (!lockedIsWritable)
        lines = lines + std::vector<std::string>{
                            "zkQuorCommand -writeCache \"" + locked + "/fur.%d.fur\" -range 1 1 zkQuorMaya1",
                            "zkQuorCommand -writeAlembic \"" + locked + "/fur.abc\" -range 1 1 zkQuorMaya1",
                            "zkQuorCommand -exportUnrealAbc \"" + locked + "/unreal.abc\" zkQuorMaya1",
                            "zkQuorCommand -objExport 1 \"" + locked + "/fur.obj\" true true zkQuorMaya1",
                        };
    HostRun const run = runHost(lines, folder);
    lockedFolder.unlock();
    // The node without a graph is enough to make the run fail, so this holds with or without the
    // locked folder.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readText(folder + "/empty.obj"), "earlier empty.obj");
    EXPECT_NE(run.err.find("zkQuorCommand -objExport: " + folder + "/empty.obj was not written: zkQuorMaya2 has no "
                           "result"),
              std::string::npos)
        << run.err;
    // Skipping leaves the test at once, so it stands after the checks that hold for every user and
    // before those that need the locked folder.
    if (lockedIsWritable)
        GTEST_SKIP() << "no folder could be made read-only for this user: only the failure without a graph is shown";
    for (std::string const& file : files)
        EXPECT_EQ(readText(locked + "/" + file), "earlier " + file) << file;
    // Besides the contents, the number of entries is compared: four files were there before, and
    // an export that had begun a new file beside the old one would leave a fifth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), std::filesystem::directory_iterator()),
              static_cast<long>(files.size()))
        << "no temporary is left behind";
}

} // namespace

namespace
{

std::vector<double> numbers(std::string const& text)
{
    std::istringstream in(text);
    std::vector<double> out;
    // Reading stops at the first piece that is no number, so "1 2 x 3" gives two values.
    // expectNumbers compares the sizes first and so reports such a text instead of accepting it.
    for (double value; in >> value;)
        out.push_back(value);
    return out;
}

void expectNumbers(std::string const& text, std::vector<double> const& expected, char const* what)
{
    std::vector<double> const actual = numbers(text);
    // A failed ASSERT in a helper returns from the helper only; the test that called it goes on
    // with its next line.
    ASSERT_EQ(actual.size(), expected.size()) << what << ": " << text;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " " << i;
}

// Every flag of the command, in its long and its short form, with
// arguments of its types: the host parses them all. Nothing is selected, so
// the actions find nothing to work on.
TEST_F(MainCommandInProcess, EveryFlagParsesInBothForms)
{
    struct Flag
    {
        char const* longName;
        char const* shortName;
        char const* arguments;
    };
    // The arguments are written as they would stand in a script, quotes included, and the folder
    // /x is only a name in them. Adding a flag to the command means adding a row here with one
    // valid value for each argument.
    std::vector<Flag> const table = {
        {"currentHash", "hsh", ""}, {"generateMayaObjects", "gmo", ""},
        {"objExport", "oe", "1 \"/x/f.obj\" true false"}, {"writeCache", "w", "\"/x/f.fur\""},
        {"range", "r", "1 2"}, {"samples", "sm", "3"}, {"sampleTimes", "st", "\"0 0.5\""},
        {"updateViewport", "uv", "false"}, {"generatePreview", "prv", "true"}, {"storeBoundingBox", "sbb", "on"},
        {"progress", "p", ""}, {"writeAlembic", "wa", "\"/x/f.abc\""}, {"filePerFrame", "fpf", ""},
        {"alembicDensity", "cd", "0.5"}, {"alembicLength", "cl", "1"}, {"alembicWidth", "cw", "2"},
        {"asUnrealAbc", "asu", ""}, {"exportUnrealAbc", "eua", "\"/x/u.abc\""}, {"flushTextureCache", "ft", ""},
        {"listTextures", "lt", ""}, {"flushGeometryCache", "fg", ""}, {"flushDisplayCache", "fdc", ""},
        {"exportGroom", "eg", "\"/x/g.fur\""}, {"importTexture", "it", "\"/x/t.exr\""},
        {"exportTexture", "et", "\"/x/t.exr\" exr 64 64"}, {"uvrange", "rg", "0 1 0 1"},
        {"attribute", "at", "length 0 2"}, {"listAttributes", "la", ""}, {"addAttribute", "aa", "a"},
        {"removeAttribute", "ra", "a"}, {"duplicateAttribute", "da", "a b"}, {"renameAttribute", "na", "a b"},
        {"objectSelection", "os", "1 \"print\" \"Pick\""}, {"saveGroom", "sg", "\"/x/g.fur\""},
        {"saveGroomRestPose", "bkg", ""}, {"saveCurrentStrandShape", "sgr", ""}, {"resample", "rmp", ""},
        {"convertToCurves", "cnv", ""}, {"convertFromCurves", "cfc", "guides"}, {"inputGeometry", "ing", "scalp"},
        {"stepSize", "sss", "0.2"}, {"removeDuplicates", "rel", "0.01"}, {"strandCount", "sct", ""},
        {"addSelectedCurvesToGroom", "adc", ""}, {"transferAttribute", "xfa", "groom1 length"},
        {"listGrooms", "lg", ""}, {"setStrands", "ss", "zkQuorMaya1 grow1"}, {"saveGuidesRestPosition", "srp", ""},
        {"removeGuidesRestPosition", "rrp", ""}, {"xgenToGroom", "xgg", ""},
    };
    run("select -clear");
    for (Flag const& flag : table)
        for (std::string const& name : {std::string(flag.longName), std::string(flag.shortName)})
        {
            QuorHost::clearDisplay();
            std::string const command = "zkQuorCommand -" + name + " " + flag.arguments;
            // The status is left aside on purpose, since many actions report that there is nothing
            // to work on or miss another flag. Only the phrases below count, with which the host
            // reports a flag or an argument it could not read.
            MGlobal::executeCommand(MString(command.c_str()));
            for (std::string const& error : QuorHost::displayedErrors())
                for (char const* parse : {"Invalid flag", "Invalid argument", "needs", "can only be used once"})
                    EXPECT_EQ(error.find(parse), std::string::npos) << command << ": " << error;
        }
}

TEST_F(MainCommandInProcess, GuideCurvesKeepAndDropTheirRestPose)
{
    // This curve runs 5 units along x from (1, 2, 3), so its length, root and direction can be
    // read off directly in the checks below.
    run("curve -d 1 -p 1 2 3 -p 6 2 3 -n straight");
    // Half a unit long: its direction is sampled a tenth along it, at 0.053,
    // where the corner has turned it upwards.
    run("curve -d 1 -p 0 0 0 -p 0.03 0 0 -p 0.03 0.5 0 -n bent");
    run("polyPlane -w 1 -h 1 -sx 1 -sy 1 -n ground");
    run("sets -n guides bent ground");
    // One argument is a curve's transform and the other a set, so both ways of naming guides are
    // covered in one call. The values end up on the curve shapes, which the plugs below address.
    run("zkQuorCommand -saveGuidesRestPosition straight guides");
    EXPECT_EQ(run("getAttr straightShape.quorReferenceLength"), "5");
    expectNumbers(run("getAttr straightShape.quorReferencePosition"), {1, 2, 3}, "root");
    expectNumbers(run("getAttr straightShape.quorReferenceNormal"), {1, 0, 0}, "direction");
    // The bent curve is 0.03 + 0.5 = 0.53 long, and a tenth of that is 0.053. This point lies 0.03
    // along x and 0.023 up, at a distance of about 0.0378 from the root, which gives a direction
    // of about (0.794, 0.608, 0).
    double const up = 0.023 / std::sqrt(0.03 * 0.03 + 0.023 * 0.023);
    expectNumbers(run("getAttr bentShape.quorReferenceNormal"), {std::sqrt(1.0 - up * up), up, 0}, "turned");
    EXPECT_FALSE(MGlobal::executeCommand("getAttr groundShape.quorReferenceLength") == MStatus::kSuccess)
        << "a mesh in the set is left alone";

    // Saved again after a move: every value is replaced.
    run("setAttr straight.translateY 1");
    run("zkQuorCommand -saveGuidesRestPosition straight");
    // The move was made on the transform while the curve's own points stayed the same. The stored
    // root goes from y = 2 to y = 3, so it is taken with the transform applied.
    expectNumbers(run("getAttr straightShape.quorReferencePosition"), {1, 3, 3}, "moved root");

    // Removal is given a set and a shape, whereas saving was given a transform. The attributes
    // themselves must be gone afterwards, so that getAttr fails, and not merely be reset.
    run("zkQuorCommand -removeGuidesRestPosition guides straightShape");
    for (char const* plug : {"straightShape.quorReferenceLength", "straightShape.quorReferencePosition",
                             "bentShape.quorReferenceNormal"})
        EXPECT_FALSE(MGlobal::executeCommand(MString((std::string("getAttr ") + plug).c_str())) == MStatus::kSuccess)
            << plug;

    run("select -clear");
    QuorHost::clearDisplay();
    run("zkQuorCommand -removeGuidesRestPosition");
    // The whole list is compared, so one message and no other may appear.
    EXPECT_EQ(QuorHost::displayedErrors(),
              std::vector<std::string>{"zkQuorCommand - removeGuidesRestPosition: No nodes specified on the command "
                                       "line and/or selected - nothing to do!"});
}

TEST_F(MainCommandInProcess, GroomsAndGraphsOfAShapeNodeGoIntoCacheFiles)
{
    std::string const folder = scratchFolder("main_command_grooms");
    run("curve -d 1 -p 0 0 0 -p 0 2 0 -n guideA");
    run("sets -n guides guideA");
    for (std::string const& line : scene(folder))
        run(line);
    // This comes after the scene is built, since the shape node has to exist to be connected. The
    // set enters the graph through it, and the files written below are checked for an object with
    // the set's name.
    run("connectAttr guides.message zkQuorMaya1.guideSets[0]");
    run("zkQuorCommand -listGrooms zkQuorMaya1");
    EXPECT_EQ(QuorHost::lastResult(), "") << "a guide set is no groom";

    ::setenv("QUOR_GROOM_FOLDER", folder.c_str(), 1);
    // The variable is left in the text for the command to expand; in a C++ string it is passed on
    // as it stands. The file is then looked for under the real folder.
    run("zkQuorCommand -exportGroom \"${QUOR_GROOM_FOLDER}/exported.fur\" zkQuorMaya1");
    run("zkQuorCommand -saveGroom \"" + folder + "/saved.fur\" zkQuorMaya1");
    for (char const* file : {"/exported.fur", "/saved.fur"})
    {
        std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(folder + file);
        ASSERT_TRUE(graph) << file;
        // The files must be loadable as graphs and hold both inputs under their scene names, the
        // guide set and the scalp mesh.
        EXPECT_TRUE(graph->getObject("guides")) << file;
        EXPECT_TRUE(graph->getObject("scalp")) << file;
    }
    // Not a shape node, nor its transform: nothing is written or listed, and
    // the writes say so.
    QuorHost::clearDisplay();
    // Messages are not cleared inside this loop, because the list compared below takes in all four
    // refusals and the call without nodes after them. Their order there follows the loops: both
    // flags for transform1, then both for guideA.
    for (std::string const target : {"transform1", "guideA"})
        for (char const* flag : {"-saveGroom", "-exportGroom"})
        {
            EXPECT_FALSE(MGlobal::executeCommand(MString("zkQuorCommand " + std::string(flag) + " \"" + folder +
                                                         "/other.fur\" " + target)) == MStatus::kSuccess)
                << flag << " " << target;
            EXPECT_FALSE(std::filesystem::exists(folder + "/other.fur")) << flag << " " << target;
        }
    // With nothing named or selected the command does nothing and says so, as every action does.
    run("select -clear");
    run("zkQuorCommand -saveGroom \"" + folder + "/none.fur\"");
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.fur"));
    EXPECT_EQ(QuorHost::displayedErrors(),
              (std::vector<std::string>{"zkQuorCommand -saveGroom: transform1 is not a zkQuorMaya node",
                                        "zkQuorCommand -exportGroom: transform1 is not a zkQuorMaya node",
                                        "zkQuorCommand -saveGroom: guideA is not a zkQuorMaya node",
                                        "zkQuorCommand -exportGroom: guideA is not a zkQuorMaya node",
                                        "zkQuorCommand - saveGroom: No nodes specified on the command line and/or "
                                        "selected - nothing to do!"}));

    QuorHost::clearDisplay();
    EXPECT_FALSE(MGlobal::executeCommand("zkQuorCommand -exportGroom bare.fur zkQuorMaya1") == MStatus::kSuccess);
    // A variable that is not set is not replaced by nothing: the message expected below still
    // shows it as written. The path is thus refused as a folder that does not exist, and nothing
    // is written at the root of the file system.
    EXPECT_FALSE(MGlobal::executeCommand("zkQuorCommand -saveGroom \"${QUOR_NO_SUCH_FOLDER}/g.fur\" zkQuorMaya1") ==
                 MStatus::kSuccess);
    ::unsetenv("QUOR_GROOM_FOLDER");
    std::vector<std::string> const& errors = QuorHost::displayedErrors();
    // Both messages are looked for in one list, since nothing was cleared between the two calls.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "bare.fur directory doesn't exist!"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "${QUOR_NO_SUCH_FOLDER}/g.fur directory doesn't exist!"),
              errors.end());
}

} // namespace
