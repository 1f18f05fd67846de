// The main command's groom actions on a small groom in the host: attribute
// editing and transfer, strands from curves and splines, the shape
// utilities, a texture of a groom attribute written to an image and read
// back, and the errors the host shows for bad selections and arguments.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include <quorhost/QuorHostControl.h>
#include <quorxgen/XgSplineData.h>

#include "foundation/zkSanitizerOptions.h"
#include "geometry/zkAttribute.h"
#include "groom_test_support.h"
#include "zkQuorMayaStrandData.h"

#if defined(__SANITIZE_ADDRESS__)
// A shape node's evaluation makes an OpenImageIO texture system, which the
// library frees through a pointer of another type than it made it with;
// AddressSanitizer reports that as a mismatched delete. The core says so for
// the programs that link it; this program has the core inside the plug-in
// library, so it says so itself.
extern "C" char const* __asan_default_options()
{
    return QUOR_ASAN_DEFAULT_OPTIONS;
}
#endif

namespace
{

class GroomCommand : public GroomScene
{
protected:
    // Whether the scene holds a node of that name.
    static bool exists(std::string const& name)
    {
        std::vector<std::string> const nodes = list("ls");
        return std::find(nodes.begin(), nodes.end(), name) != nodes.end();
    }

    // The string-array result of a command.
    static std::vector<std::string> list(std::string const& command)
    {
        MStringArray result;
        EXPECT_EQ(MGlobal::executeCommand(MString(command.c_str()), result), MStatus::kSuccess) << command;
        std::vector<std::string> names;
        for (unsigned int i = 0; i < result.length(); ++i)
            names.push_back(result[i].str());
        return names;
    }

    std::vector<float> values(std::string const& attribute)
    {
        auto const strands = output();
        auto const values = strands ? strands->strandAttributes.getAttributeAs<float>(attribute) : nullptr;
        return values ? values->readable(values->time()) : std::vector<float>();
    }

    std::vector<float>& writable(zkQuorStrandSystem& strands, std::string const& attribute)
    {
        auto const values = strands.strandAttributes.getAttributeAs<float>(attribute);
        EXPECT_NE(values, nullptr) << attribute;
        static std::vector<float> none;
        return values ? values->writable(values->time()) : none;
    }

    // A groom with three strands grown from curves along +Y whose roots lie
    // on the plane at these x positions.
    void strandsAt(std::vector<float> const& xs)
    {
        std::string select = "select groom";
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            std::string const x = std::to_string(xs[i]);
            std::string const name = "line" + std::to_string(i);
            run("curve -d 1 -p " + x + " 0 0 -p " + x + " 1 0 -n " + name);
            select += " " + name;
        }
        run(select);
        run("zkQuorCommand -addSelectedCurvesToGroom");
    }
};

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(GroomCommand, AttributeEditsShowInTheList)
{
    populate();
    std::vector<std::string> const base = list("zkQuorCommand -listAttributes groom");
    EXPECT_EQ(std::count(base.begin(), base.end(), "s") + std::count(base.begin(), base.end(), "t"), 0);
    struct Case
    {
        char const* command;
        std::vector<std::string> added;  // the names beyond the groom's own after the command
    };
    std::vector<Case> const cases = {
        {"-addAttribute density", {"density"}},
        {"-addAttribute density", {"density"}},
        {"-duplicateAttribute density density", {"density", "density_duplicate"}},
        {"-duplicateAttribute density density", {"density", "density_duplicate", "density_duplicate_duplicate"}},
        {"-renameAttribute density_duplicate clump", {"clump", "density", "density_duplicate_duplicate"}},
        {"-renameAttribute clump clump", {"clump_duplicate", "density", "density_duplicate_duplicate"}},
        {"-removeAttribute density_duplicate_duplicate", {"clump_duplicate", "density"}},
        {"-removeAttribute absent", {"clump_duplicate", "density"}},
        {"-duplicateAttribute absent copy", {"clump_duplicate", "density"}},
        {"-duplicateAttribute length lengths", {"clump_duplicate", "density", "lengths"}},
    };
    for (Case const& c : cases)
    {
        int const before = groom->undoCount() > 0 ? static_cast<int>(groom->undoCount()) : 0;
        run(std::string("zkQuorCommand ") + c.command + " groom");
        std::vector<std::string> expected = base;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(sorted(list("zkQuorCommand -listAttributes groom")), sorted(expected)) << c.command;
        EXPECT_EQ(static_cast<int>(groom->undoCount()), before) << c.command << " takes no snapshot";
    }
    std::vector<float> const density = values("density");
    ASSERT_EQ(density.size(), 81u);
    EXPECT_TRUE(std::all_of(density.begin(), density.end(), [](float v) { return v == 1.0f; }));
    std::vector<float> const lengths = values("lengths");
    ASSERT_EQ(lengths.size(), 81u);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_NEAR(lengths[i], output()->strands[i].length, 1e-5f);
}

TEST_F(GroomCommand, TransferAttributeAndLengthFromAnotherGroom)
{
    populate();
    run("createNode zkQuorGroom -n source");
    run("connectAttr time1.outTime source.currentTime");
    run("connectAttr scalp.worldMesh[0] source.inputGeometry");
    zkQuorMayaGroom* source = groomNamed("source");
    ASSERT_NE(source, nullptr);
    std::swap(groom, source);
    populate();
    std::swap(groom, source);
    auto const from = source->getOutputStrandSystem();
    ASSERT_EQ(from->strands.size(), 81u);
    // Values and lengths that vary over the source: the target strands sit
    // on the source's roots and take them over.
    ASSERT_NE(from->addAttribute("density"), nullptr);
    std::vector<float>& density = writable(*from, "density");
    for (std::size_t i = 0; i < density.size(); ++i)
    {
        density[i] = from->strands[i].s;
        from->strands[i].setLength(1.0f + from->strands[i].t, 0.1f);
    }
    std::size_t const snapshots = groom->undoCount();
    run("zkQuorCommand -transferAttribute source density groom");
    run("zkQuorCommand -transferAttribute source length groom");
    EXPECT_EQ(groom->undoCount(), snapshots + 2);
    auto const to = output();
    std::vector<float> const moved = values("density");
    ASSERT_EQ(moved.size(), to->strands.size());
    for (std::size_t i = 0; i < moved.size(); ++i)
    {
        EXPECT_NEAR(moved[i], to->strands[i].s, 0.05f) << i;
        EXPECT_NEAR(to->strands[i].length, 1.0f + to->strands[i].t, 0.15f) << i;
    }
    // The first length transfer is undone by the groom's own undo.
    groom->undoEvent();
    for (zkQuorStrand const& strand : output()->strands)
        EXPECT_NEAR(strand.length, 1.0f, 0.15f);
}

TEST_F(GroomCommand, RemoveDuplicatesKeepsTheFirstOfEachCluster)
{
    struct Case
    {
        std::vector<float> xs;
        double radius;
        std::vector<float> kept;
    };
    std::vector<Case> const cases = {
        {{0.0f, 0.6f, 1.2f}, 1.0, {0.0f, 1.2f}},   // the deleted middle one is not tested against the last
        {{0.0f, 0.6f, 1.2f}, 0.5, {0.0f, 0.6f, 1.2f}},
        {{0.0f, 0.6f, 1.2f}, 2.0, {0.0f}},
        {{0.0f, 0.0f, 3.0f}, 0.1, {0.0f, 3.0f}},
        {{0.0f, 0.0f, 3.0f}, -5.0, {0.0f, 0.0f, 3.0f}},  // no radius, no neighbours
    };
    for (Case const& c : cases)
    {
        output()->strands.clear();
        strandsAt(c.xs);
        run("delete line0 line1 line2");
        ASSERT_EQ(run("zkQuorCommand -strandCount groom"), std::to_string(c.xs.size()));
        run("zkQuorCommand -removeDuplicates " + std::to_string(c.radius) + " groom");
        std::vector<float> kept;
        for (zkQuorStrand const& strand : output()->strands)
            kept.push_back(strand.getDeformedPosition(0).x);
        ASSERT_EQ(kept.size(), c.kept.size()) << c.radius;
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(kept[i], c.kept[i], 1e-4f) << c.radius;
    }
}

TEST_F(GroomCommand, CurvesBecomeStrands)
{
    run("setAttr groom.strandSegmentLength 0.25");
    // A curve selected first is no groom: nothing is added.
    run("curve -d 1 -p 1 0 1 -p 1 2 1 -n tall");
    run("curve -d 1 -p -2 0 -2 -p -2 0.1 -2 -n short");
    run("select tall groom");
    run("zkQuorCommand -addSelectedCurvesToGroom");
    EXPECT_EQ(run("zkQuorCommand -strandCount groom"), "0");
    // Through a set and directly: the tall curve is added twice.
    run("sets -n pair tall short");
    run("select groom pair tall");
    run("zkQuorCommand -addSelectedCurvesToGroom");
    auto strands = output();
    ASSERT_EQ(strands->strands.size(), 3u);
    EXPECT_EQ(strands->strands[0].positions.size(), 9u);  // 0, 0.25, ..., 1.75 and the end at 2
    EXPECT_EQ(strands->strands[1].positions.size(), 2u);  // shorter than a segment: its two ends
    EXPECT_EQ(strands->strands[2].positions.size(), 9u);
    Imath::V3f const tip = strands->strands[0].getDeformedPosition(8);
    EXPECT_NEAR(tip.x, 1.0f, 1e-3f);
    EXPECT_NEAR(tip.y, 2.0f, 1e-3f);
    EXPECT_NEAR(tip.z, 1.0f, 1e-3f);
    // A segment length far below the curve's would take millions of points:
    // the curve is named and left out.
    run("setAttr groom.strandSegmentLength 0.000001");
    QuorHost::clearDisplay();
    run("select groom tall");
    run("zkQuorCommand -addSelectedCurvesToGroom");
    EXPECT_EQ(output()->strands.size(), 3u);
    EXPECT_EQ(QuorHost::displayedErrors(),
              std::vector<std::string>{"zkQuorCommand -addSelectedCurvesToGroom: tallShape of length 2 at a "
                                       "strandSegmentLength of 1e-06 takes more than a million points - the curve "
                                       "is left out"});
    run("setAttr groom.strandSegmentLength 0.25");

    // A guide set replaces the strands, sampled every step.
    struct Case
    {
        std::string flags;
        std::size_t tallVertices;
    };
    for (Case const& c : std::vector<Case>{{"", 20u}, {" -stepSize 0.5", 10u}, {" -inputGeometry nothing", 20u},
                                           {" -inputGeometry scalp -stepSize 0.5", 10u}})
    {
        run("zkQuorCommand -convertFromCurves pair" + c.flags + " groom");
        strands = output();
        ASSERT_EQ(strands->strands.size(), 2u) << c.flags;
        EXPECT_EQ(strands->systemType, 0) << c.flags;
        std::size_t const tall =
            std::max(strands->strands[0].positions.size(), strands->strands[1].positions.size());
        EXPECT_GE(tall, c.tallVertices - 1) << c.flags;
        EXPECT_LE(tall, c.tallVertices + 1) << c.flags;
    }
    // A set in a namespace is named with it.
    run("rename pair ns:pair");
    output()->strands.clear();
    QuorHost::clearDisplay();
    run("zkQuorCommand -convertFromCurves pair groom");
    EXPECT_EQ(QuorHost::displayedErrors(),
              std::vector<std::string>{"zkQuorCommand -convertFromCurves: No guide set with that name!"});
    EXPECT_TRUE(output()->strands.empty());
    run("zkQuorCommand -convertFromCurves ns:pair groom");
    ASSERT_EQ(output()->strands.size(), 2u);

    // Back to curves: one per strand, each under a transform of its own
    // named by the strand, grouped and gathered in a set.
    std::size_t const before = list("ls -type nurbsCurve").size();
    run("zkQuorCommand -convertToCurves groom");
    EXPECT_EQ(list("ls -type nurbsCurve").size(), before + 2);
    for (char const* name : {"groom_strand_0", "groom_strand_1"})
    {
        MSelectionList found;
        MDagPath path;
        ASSERT_TRUE(found.add(name) == MStatus::kSuccess) << name;
        ASSERT_TRUE(found.getDagPath(0, path) == MStatus::kSuccess) << name;
        EXPECT_EQ(path.fullPathName().str(), std::string("|groom_strand_xform|") + name);
        MFnDagNode const transform(path);
        ASSERT_EQ(transform.childCount(), 1u) << name;
        EXPECT_TRUE(transform.child(0).hasFn(MFn::kNurbsCurve)) << name;
    }
    EXPECT_EQ(list("sets -q groom_strand_set"), (std::vector<std::string>{"groom_strand_0", "groom_strand_1"}));
}

TEST_F(GroomCommand, StrandsFromTheGraphOfAShapeNode)
{
    run("curve -d 1 -p 1 0 1 -p 1 2 1 -n guideA");
    run("curve -d 1 -p -1 0 -1 -p -1 1 -1 -n guideB");
    run("sets -n guides guideA guideB");
    run("createNode zkQuorMaya");
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    run("connectAttr time1.outTime zkQuorMaya1.currentTime");
    run("connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    run("connectAttr guides.message zkQuorMaya1.guideSets[0]");
    EXPECT_EQ(list("zkQuorCommand -listGrooms zkQuorMaya1"), std::vector<std::string>{}) << "guides are no groom";
    // Names are matched exactly: another case finds no node; a missing object changes nothing.
    run("zkQuorCommand -setStrands zkquormaya1 guides groom");
    run("zkQuorCommand -setStrands zkQuorMaya1 nothing groom");
    EXPECT_EQ(run("zkQuorCommand -strandCount groom"), "0");
    // The graph's guide strands become the groom's strands.
    run("zkQuorCommand -setStrands zkQuorMaya1 guides groom");
    auto const strands = output();
    ASSERT_NE(strands, nullptr);
    ASSERT_EQ(strands->strands.size(), 2u);
    EXPECT_EQ(strands->systemType, 0);
    std::vector<float> tips;
    for (zkQuorStrand const& strand : strands->strands)
        tips.push_back(strand.getDeformedPosition(strand.positions.size() - 1).y);
    std::sort(tips.begin(), tips.end());
    EXPECT_NEAR(tips[0], 1.0f, 0.05f);
    EXPECT_NEAR(tips[1], 2.0f, 0.05f);
}

TEST_F(GroomCommand, ShapeUtilitiesHandTheWorkToTheGroom)
{
    EXPECT_EQ(run("zkQuorCommand -strandCount groom"), "0");
    // No strands: only the group, no set.
    run("zkQuorCommand -convertToCurves groom");
    EXPECT_TRUE(exists("groom_strand_xform"));
    EXPECT_FALSE(exists("groom_strand_set"));
    populate();
    EXPECT_EQ(run("zkQuorCommand -strandCount groom"), "81");
    // Resampling by count records one snapshot and gives every strand that count.
    run("setAttr groom.strandCreationType 1");
    run("setAttr groom.strandSegmentCount 4");
    std::size_t const snapshots = groom->undoCount();
    run("zkQuorCommand -resample groom");
    EXPECT_EQ(groom->undoCount(), snapshots + 1);
    for (zkQuorStrand const& strand : output()->strands)
        EXPECT_EQ(strand.positions.size(), 5u);
    // Saving the shape and the rest pose keep the placed strands where they are.
    std::vector<Imath::V3f> const before = vertices();
    run("zkQuorCommand -saveCurrentStrandShape groom");
    run("zkQuorCommand -saveGroomRestPose groom");
    std::vector<Imath::V3f> const after = vertices();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_LT((after[i] - before[i]).length(), 1e-4f) << i;
    EXPECT_EQ(groom->undoCount(), snapshots + 1);
    // Another node first does nothing.
    EXPECT_EQ(run("zkQuorCommand -strandCount scalp"), "");
    run("zkQuorCommand -resample scalp");
    EXPECT_EQ(groom->undoCount(), snapshots + 1);
}

TEST_F(GroomCommand, TextureOfAnAttributeAndItsImportBack)
{
    populate();
    auto const strands = output();
    ASSERT_NE(strands->addAttribute("density"), nullptr);
    std::vector<float>& density = writable(*strands, "density");
    for (std::size_t i = 0; i < density.size(); ++i)
        density[i] = 0.2f + 0.6f * strands->strands[i].s;
    // Left in the build tree, for a person to open.
    std::string const image = (std::filesystem::current_path() / "groom_density_texture.exr").string();
    std::filesystem::remove(image);
    run("zkQuorCommand -exportTexture \"" + image + "\" exr 64 64 -attribute density 0 1 groom");
    ASSERT_TRUE(std::filesystem::exists(image)) << image;
    std::cout << "groom attribute texture: " << image << "\n";

    for (float& value : density)
        value = -1.0f;
    std::size_t const snapshots = groom->undoCount();
    run("zkQuorCommand -importTexture \"" + image + "\" -attribute density 0 1 groom");
    EXPECT_EQ(groom->undoCount(), snapshots + 1);
    std::vector<float> const back = values("density");
    ASSERT_EQ(back.size(), strands->strands.size());
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_NEAR(back[i], 0.2f + 0.6f * strands->strands[i].s, 0.05f) << i;

    // Lengths from the same image: mapped onto [1, 3].
    run("zkQuorCommand -importTexture \"" + image + "\" -attribute length 1 3 groom");
    for (zkQuorStrand const& strand : output()->strands)
        EXPECT_NEAR(strand.length, 1.0f + 2.0f * (0.2f + 0.6f * strand.s), 0.2f);

    // An image that cannot be read changes nothing and takes no snapshot.
    std::size_t const kept = groom->undoCount();
    run("zkQuorCommand -importTexture \"" + image + ".missing\" -attribute density 0 1 groom");
    EXPECT_EQ(groom->undoCount(), kept);
    EXPECT_EQ(values("density"), back);
}

TEST_F(GroomCommand, SplinesBecomeANewGroom)
{
    run(std::string("loadPlugin ") + QUOR_SPLINE_NODE_PLUGIN);
    XGenSplineAPI::XgSplineBatch batch;
    for (unsigned int k = 0; k < 2; ++k)
    {
        batch.primitiveInfos.insert(batch.primitiveInfos.end(), {k * 3, 3u});
        for (unsigned int i = 0; i < 3; ++i)
        {
            batch.positions.insert(batch.positions.end(), {static_cast<float>(k), static_cast<float>(i), 0.0f});
            batch.widths.push_back(0.1f);
            batch.patchUVs.insert(batch.patchUVs.end(), {0.5f, 0.5f});
            batch.faceIds.push_back(0);
        }
    }
    std::string text;
    static char const digits[] = "0123456789abcdef";
    for (unsigned char c : XGenSplineAPI::encodeSplineData({batch}))
        text += {digits[c >> 4], digits[c & 15]};
    run("createNode xgmSplineDescription -n \"hair:splines\"");
    run("setAttr -type \"string\" hair:splines.splineData \"" + text + "\"");
    run("zkQuorCommand -xgenToGroom \"hair:splines\"");
    run("zkQuorCommand -xgenToGroom \"hair:splines\"");
    EXPECT_TRUE(exists("splines_groom"));
    EXPECT_TRUE(exists("splines_groomShape"));
    zkQuorMayaGroom* made = groomNamed("splines_groomShape");
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->getOutputStrandSystem(), nullptr);
    EXPECT_EQ(made->getOutputStrandSystem()->strands.size(), 2u);
    EXPECT_EQ(made->getOutputStrandSystem()->systemType, 0);
    // The second run made a second groom under a name of its own.
    std::vector<std::string> const grooms = list("ls -type zkQuorGroom");
    EXPECT_EQ(grooms.size(), 3u);
    // Another node first does nothing.
    run("zkQuorCommand -xgenToGroom scalp");
    EXPECT_EQ(list("ls -type zkQuorGroom").size(), 3u);
}

// Names the groom keeps its strands under, and the empty name, are refused
// by every command that names an attribute: written back as strand
// attributes they would empty the groom when its stored block is read.
TEST_F(GroomCommand, NamesTheGroomOwnsAreRefused)
{
    populate();
    run("zkQuorCommand -addAttribute density groom");
    std::vector<std::string> const before = sorted(list("zkQuorCommand -listAttributes groom"));
    std::size_t const strands = output()->strands.size();
    ASSERT_GT(strands, 0u);
    for (char const* command :
         {"-addAttribute P", "-addAttribute N", "-addAttribute numVertices", "-addAttribute \"\"",
          "-addAttribute system_type", "-renameAttribute density P", "-duplicateAttribute density numVertices",
          "-duplicateAttribute density \"\""})
    {
        SCOPED_TRACE(command);
        MString result;
        EXPECT_NE(MGlobal::executeCommand(MString((std::string("zkQuorCommand ") + command + " groom").c_str()), result),
                  MStatus::kSuccess);
        EXPECT_EQ(sorted(list("zkQuorCommand -listAttributes groom")), before);

        zkQuorMayaStrandData stored;
        stored.setStrandSystem(output());
        std::ostringstream out;
        ASSERT_EQ(stored.writeBinary(out), MStatus::kSuccess);
        std::string const block = out.str();
        zkQuorMayaStrandData reread;
        std::istringstream in(block);
        ASSERT_EQ(reread.readBinary(in, static_cast<unsigned int>(block.size())), MStatus::kSuccess);
        EXPECT_EQ(reread.getStrandSystem()->strands.size(), strands);
    }
}

} // namespace

// Errors as the host shows them in a script: nothing selected, an unknown
// source or attribute, a wrong selection, bad arguments. None ends the host.
TEST(GroomCommandInHost, ErrorsAreShownNotFatal)
{
    std::string const folder = scratchFolder("GroomCommandErrors");
    struct Case
    {
        std::string line;
        std::string shown;  // on the error stream
    };
    std::vector<Case> const cases = {
        {"zkQuorCommand -listAttributes",
         "zkQuorCommand - listAttributes: No nodes specified on the command line and/or selected - nothing to do!"},
        {"zkQuorCommand -addAttribute density",
         "zkQuorCommand - addAttribute: No nodes specified on the command line and/or selected - nothing to do!"},
        {"zkQuorCommand -setStrands zkquormaya1 guides groom", "zkQuorCommand -setStrands: No Quor node found!"},
        {"zkQuorCommand -convertFromCurves nothing groom",
         "zkQuorCommand -convertFromCurves: No guide set with that name!"},
        {"zkQuorCommand -transferAttribute nobody density groom", "Source groom node not found."},
        {"zkQuorCommand -transferAttribute other unknown groom",
         "Source groom doesn't have an attribute named unknown."},
        {"zkQuorCommand -transferAttribute other density scalp", "Please select the groom shape first."},
        {"zkQuorCommand -addSelectedCurvesToGroom scalp", "Please select the groom shape first."},
        {"zkQuorCommand -removeDuplicates groom", "zkQuorCommand"},
        {"zkQuorCommand -renameAttribute onlyOne groom", "zkQuorCommand"},
    };
    std::vector<std::string> lines = {
        std::string("loadPlugin ") + QUOR_GROOM_DRIVER_PLUGIN,
        "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "createNode zkQuorGroom -n groom",
        "connectAttr time1.outTime groom.currentTime",
        "connectAttr scalp.worldMesh[0] groom.inputGeometry",
        "createNode zkQuorGroom -n other",
        "connectAttr scalp.worldMesh[0] other.inputGeometry",
        "quorGroomDrive populate groom",
        "quorGroomDrive populate other",
        "select -cl",
    };
    for (Case const& c : cases)
        lines.push_back(c.line);
    lines.push_back("#count");
    lines.push_back("zkQuorCommand -strandCount groom");
    HostRun const run = runHost(lines, folder);
    ASSERT_NE(run.exitCode, -1) << run.out << run.err;
    for (Case const& c : cases)
        EXPECT_TRUE(run.shows(c.shown)) << c.line << "\n" << run.err;
    EXPECT_EQ(run.marked.at("count"), "81");
}
