// A groomed scene saved by the host in either form and opened by another run
// of the host: the shape node's hash and fur box, the groom's strands and
// box, and the feather and braid nodes' objects come back as they were.
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    "#feather", "getAttr zkQuorMayaFeather1.outputData",
    "#braid",  "getAttr zkQuorMayaBraid1.outputData",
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
    // The example graph as a scene stores it, with every parameter: a bare
    // description gets the ones it lacks, random seeds among them, as it loads.
    HostRun const stored = runHost(groomedScene(base64File(QUOR_EXAMPLE_GRAPH)) +
                                       std::vector<std::string>{"#data", "getAttr fur.zkDataStor"},
                                   folder);
    ASSERT_EQ(stored.marked.count("data"), 1u) << stored.err;
    for (char const* type : {"mayaAscii", "mayaBinary"})
    {
        SCOPED_TRACE(type);
        std::string const path = folder + "/groomed_" + type;
        HostRun const saved = runHost(groomedScene(stored.marked.at("data")) + kMarks +
                                          std::vector<std::string>{"file -rename \"" + path + "\"",
                                                                   "file -save -type \"" + std::string(type) + "\""},
                                      folder);
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        EXPECT_EQ(saved.err.find("Error"), std::string::npos) << saved.err;
        HostRun const opened =
            runHost(std::vector<std::string>{"file -open -force \"" + path + "\""} + kMarks, folder);
        ASSERT_EQ(opened.exitCode, 0) << opened.err;
        EXPECT_EQ(opened.err.find("Error"), std::string::npos) << opened.err;

        EXPECT_GT(saved.box("groom").max.y, 0.5f) << "the groom holds strands";
        EXPECT_NE(saved.marked.at("strands"), saved.marked.at("populated")) << "and they were combed";
        EXPECT_FALSE(saved.marked.at("braid").empty());
        for (char const* mark : {"hash", "strands", "feather", "braid", "furMin", "furMax", "groomMin", "groomMax"})
            EXPECT_EQ(opened.marked.at(mark), saved.marked.at(mark)) << mark;
        EXPECT_FALSE(saved.box("fur").isEmpty());
    }
}
