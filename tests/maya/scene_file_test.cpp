// A groomed scene saved by the host in either form and opened by another run
// of the host: the shape node's hash and fur box, the groom's strands and
// box, and the feather and braid nodes' boxes come back as they were.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zkString.h"

#include "maya_test_support.h"

namespace
{

// A shape node with the given stored graph on a mesh, a groom populated and
// combed with the groom tool, a feather node and a braid node on a curve.
std::vector<std::string> groomedScene(std::string const& graph)
{
    return {
        "currentTime 3",
        "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "createNode zkQuorMaya -n fur",
        "setAttr -type \"zkQuorMayaData\" fur.zkDataStor \"" + graph + "\"",
        "connectAttr time1.outTime fur.currentTime",
        "connectAttr scalp.worldMesh[0] fur.inputGeometry[0]",
        "createNode zkQuorGroom -n groom",
        "connectAttr time1.outTime groom.currentTime",
        "connectAttr scalp.worldMesh[0] groom.inputGeometry",
        "zkQuorGroomCtxCommand groomTool",
        "select -r groom",
        "setToolTo groomTool",
        // The tool's actions use the settings it had before the command.
        "zkQuorGroomCtxCommand -e -bm 2 groomTool",
        "zkQuorGroomCtxCommand -e -fill groomTool",
        "#populated", "getAttr groom.zkDataStor",
        "zkQuorGroomCtxCommand -e -bm 0 -tm 7 -bs 0.5 groomTool",
        "zkQuorGroomCtxCommand -e -fill groomTool",
        "select -cl",
        "createNode zkQuorMayaFeather",
        "setAttr zkQuorMayaFeather1.feather_num_divisions 5",
        "setAttr zkQuorMayaFeather1.feather_barb_density 2",
        "curve -d 1 -p 0 0 0 -p 4 0 0 -p 4 3 0 -n braidCurve",
        "setAttr braidCurve.translateZ 2",
        "createNode zkQuorMayaBraid",
        "setAttr zkQuorMayaBraid1.braid_step_size 0.25",
        "connectAttr braidCurveShape.worldSpace[0] zkQuorMayaBraid1.inputCurve",
    };
}

std::vector<std::string> const kMarks = {
    "#hash",   "zkQuorCommand -currentHash fur",
    "#fur box fur",
    "#groom box groom",
    "#strands", "getAttr groom.zkDataStor",
    // Their boxes follow their evaluated control points and curve.
    "getAttr zkQuorMayaFeather1.outputData",
    "getAttr zkQuorMayaBraid1.outputData",
    "#feather box zkQuorMayaFeather1",
    "#braid box zkQuorMayaBraid1",
};

std::vector<std::string> operator+(std::vector<std::string> lines, std::vector<std::string> const& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

} // namespace

TEST(SceneFiles, AGroomedSceneOpensAsItWasSavedInEitherForm)
{
    std::string const folder = scratchFolder("scene_files");
    // The example graph as written, without the seeds of its nodes: what its
    // load makes up for them is the same in every session and after the
    // scene is saved and opened, and so is the hash.
    std::string const bare = base64File(QUOR_EXAMPLE_GRAPH);
    HostRun const otherSession = runHost(groomedScene(bare) + kMarks, folder);
    ASSERT_EQ(otherSession.marked.count("hash"), 1u) << otherSession.err;
    for (char const* type : {"mayaAscii", "mayaBinary"})
    {
        SCOPED_TRACE(type);
        std::string const path = folder + "/groomed_" + type;
        HostRun const saved = runHost(groomedScene(bare) + kMarks +
                                          std::vector<std::string>{"file -rename \"" + path + "\"",
                                                                   "file -save -type \"" + std::string(type) + "\""},
                                      folder);
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        EXPECT_EQ(saved.err.find("Error"), std::string::npos) << saved.err;
        // A groom populated from nothing stored is no damaged strand set.
        EXPECT_EQ(saved.err.find("ERROR"), std::string::npos) << saved.err;
        HostRun const opened =
            runHost(std::vector<std::string>{"file -open -force \"" + path + "\""} + kMarks, folder);
        ASSERT_EQ(opened.exitCode, 0) << opened.err;
        EXPECT_EQ(opened.err.find("Error"), std::string::npos) << opened.err;

        EXPECT_GT(saved.box("groom").max.y, 0.5f) << "the groom holds strands";
        EXPECT_NE(saved.marked.at("strands"), saved.marked.at("populated")) << "and they were combed";
        EXPECT_FALSE(saved.box("braid").isEmpty());
        for (char const* mark : {"hash", "strands", "featherMin", "featherMax", "braidMin", "braidMax",
                                 "furMin", "furMax", "groomMin", "groomMax"})
            EXPECT_EQ(opened.marked.at(mark), saved.marked.at(mark)) << mark;
        EXPECT_EQ(saved.marked.at("hash"), otherSession.marked.at("hash"));
        EXPECT_FALSE(saved.box("fur").isEmpty());
    }
}

// A stored value the scene cannot take whole is refused when the scene opens,
// and the scene open before stays: groom strand data under the graph's
// attribute, and a stored graph that a cache reader would refuse. The same
// scene with the graph as it was opens.
TEST(SceneFiles, AStoredValueTheNodeCannotTakeIsRefusedWhenTheSceneOpens)
{
    std::string const folder = scratchFolder("scene_values");
    std::string graph;
    {
        std::ifstream in(QUOR_EXAMPLE_GRAPH, std::ios::binary);
        graph.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // One reference of grow1's input made no ID by a changed last character.
    std::size_t const reference = graph.find("value=\"", graph.find("name=\"grow1\""));
    ASSERT_NE(reference, std::string::npos);
    std::string damaged = graph;
    damaged[reference + 7 + 35] = 'Z';
    auto base64 = [](std::string const& text) {
        return ZK::String::base64_encode(reinterpret_cast<unsigned char const*>(text.data()),
                                         static_cast<std::uint32_t>(text.size()));
    };
    struct Case
    {
        char const* name;
        std::string value;   // the stored value of fur.zkDataStor
        char const* error;   // empty: the scene opens
    };
    std::vector<Case> const cases = {
        {"good", "\"zkQuorMayaData\" \"" + base64(graph) + "\"", ""},
        {"strandData", "\"zkQuorMayaStrandData\" ZKQS10 groom 3 numVertices 0 0 1 2 P 2 1 2 0 0 0 0 1 0 N 2 1 1 0 1 0",
         "the attribute does not hold \"zkQuorMayaStrandData\" data"},
        {"damagedReference", "\"zkQuorMayaData\" \"" + base64(damaged) + "\"",
         "of a \"ref\" element of node \"grow1\" is not an ID"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = folder + "/" + c.name + ".ma";
        {
            std::ofstream out(path);
            out << "//QuorHost ASCII scene 1\nrequires \"zkQuorMaya\";\n"
                << "createNode \"transform\" \"furTransform\" \"\" \"\";\n"
                << "createNode \"zkQuorMaya\" \"fur\" \"furTransform\" \"\";\n"
                << "setAttr \"fur\" \"zkDataStor\" -1 \"data\" " << c.value << ";\n";
        }
        HostRun const run = runHost({"createNode transform -n before", "file -open -force \"" + path + "\"",
                                     "#transforms", "ls -type transform"},
                                    folder);
        if (!*c.error)
        {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.marked.at("transforms"), "furTransform");
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(run.shows(c.error)) << run.err;
        EXPECT_TRUE(run.shows(path)) << "the error names the file: " << run.err;
        EXPECT_EQ(run.marked.at("transforms"), "before") << "the scene open before stays";
    }
}
