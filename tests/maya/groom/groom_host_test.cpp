// End to end in the host, through the groom tool as an artist uses it: a
// script builds a mesh and a groom, populates the groom with a fill of the
// populate brush, combs it with a press, drags and a release in the view,
// undoes and redoes the stroke, and saves the scene and opens it again.
#include <gtest/gtest.h>

#include "maya_test_support.h"

TEST(GroomInHost, PopulateCombUndoSaveAndOpenThroughTheTool)
{
    std::string const folder = scratchFolder("GroomInHost");
    std::string const file = folder + "/groomed.mb";
    // The view's camera looks down -Z from (0, 0, 10): turned up, the scalp
    // faces it, and a pixel (x, 240) lies over the scalp's point ((x - 320) / 48, 0, 0).
    std::vector<std::string> stroke = {"viewPointer -press 418 240"};
    for (int x = 428; x <= 548; x += 10)
        stroke.push_back("viewPointer -drag " + std::to_string(x) + " 240");
    stroke.push_back("viewPointer -release 558 240");
    std::vector<std::string> lines = {
        "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "setAttr scalpTransform.rotateX 90",
        "createNode zkQuorGroom -n groom",
        "connectAttr time1.outTime groom.currentTime",
        "connectAttr scalp.worldMesh[0] groom.inputGeometry",
        "zkQuorGroomCtxCommand groomTool",
        "select -r groom",
        "setToolTo groomTool",
        "zkQuorGroomCtxCommand -e -bm 2 groomTool",
        "zkQuorGroomCtxCommand -e -fill groomTool",
        "zkQuorGroomCtxCommand -e -bm 0 -tm 0 -br 1 -bs 1 groomTool",
        "#before box groom",
        "#before", "getAttr groom.zkDataStor",
    };
    lines.insert(lines.end(), stroke.begin(), stroke.end());
    // Each state is read after the groom's output, as a redraw would; the
    // save right after the redo comes before any.
    for (std::string const& line : std::vector<std::string>{
             "#combed box groom",
             "#combed", "getAttr groom.zkDataStor",
             "zkQuorGroomCtxCommand -e -undo groomTool",
             "#undone box groom",
             "#undone", "getAttr groom.zkDataStor",
             "zkQuorGroomCtxCommand -e -redo groomTool",
             "file -rename \"" + file + "\"",
             "file -save",
             "#redone box groom",
             "#redone", "getAttr groom.zkDataStor",
             "file -open -force \"" + file + "\"",
             "#opened", "getAttr groom.zkDataStor",
         })
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_EQ(run.marked.at("before").rfind("ZKQS10 groom ", 0), 0u);
    EXPECT_NE(run.marked.at("combed"), run.marked.at("before"));
    // The stroke runs along +X over the edge of the scalp: the strands there lean out past it.
    EXPECT_NEAR(run.box("before").max.x, 5.0f, 1e-3f);
    EXPECT_GT(run.box("combed").max.x, 5.05f);
    EXPECT_EQ(run.marked.at("undone"), run.marked.at("before"));
    EXPECT_EQ(run.marked.at("redone"), run.marked.at("combed"));
    EXPECT_EQ(run.marked.at("opened"), run.marked.at("combed"));
}
