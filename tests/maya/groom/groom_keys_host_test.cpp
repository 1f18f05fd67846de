// The groom tool's keys, typed in the host's view by a script as an artist
// types them: Ctrl+Z and Ctrl+Shift+Z undo and redo the last stroke, '[' and
// ']' shrink and grow the brush, and a held B makes a drag resize the brush. The host runs with its user interface on Qt's
// offscreen platform, so that the keys reach the view's window.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maya_test_support.h"

TEST(GroomToolKeys, UndoRedoAndBrushSizeFromTheKeyboard)
{
    std::string const folder = scratchFolder("GroomToolKeys");
    // The view's camera looks down -Z from (0, 0, 10): turned up, the scalp
    // faces it, and a pixel (x, 240) lies over the scalp's point ((x - 320) / 48, 0, 0).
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
        "#before box groom", "#before", "getAttr groom.zkDataStor",
        "viewPointer -press 418 240",
    };
    for (int x = 428; x <= 548; x += 10)
        lines.push_back("viewPointer -drag " + std::to_string(x) + " 240");
    for (std::string const& line : std::vector<std::string>{
             "viewPointer -release 558 240",
             "#combed box groom", "#combed", "getAttr groom.zkDataStor",
             "viewKey -ctrl z",
             "#undone box groom", "#undone", "getAttr groom.zkDataStor",
             "viewKey -ctrl -shift z",
             "#redone box groom", "#redone", "getAttr groom.zkDataStor",
             "viewKey \"]\"",
             "#grown", "zkQuorGroomCtxCommand -q -br groomTool",
             "viewKey \"[\"",
             "viewKey \"[\"",
             "#shrunk", "zkQuorGroomCtxCommand -q -br groomTool",
             // Held B: the drag sizes the brush.
             "viewKey -press b",
             "viewPointer -press 418 240",
             "viewPointer -drag 448 240",
             "viewPointer -drag 478 240",
             "viewPointer -release 478 240",
             "viewKey -release b",
             "#resized", "zkQuorGroomCtxCommand -q -br groomTool",
             "viewKey notakey",
         })
        lines.push_back(line);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    HostRun const run = runHost(lines, folder, "--ui");
    ASSERT_EQ(run.exitCode, 1) << "the last line, a key that is none, fails the script: " << run.out << run.err;
    EXPECT_EQ(run.err.find("Error"), run.err.rfind("Error")) << "one error, the last line's: " << run.err;
    EXPECT_TRUE(run.shows("viewKey: 'notakey' is no key.")) << run.err;
    EXPECT_NE(run.marked.at("combed"), run.marked.at("before"));
    EXPECT_EQ(run.marked.at("undone"), run.marked.at("before")) << "Ctrl+Z undid the stroke";
    EXPECT_EQ(run.marked.at("redone"), run.marked.at("combed")) << "Ctrl+Shift+Z redid it";
    EXPECT_NEAR(std::stod(run.marked.at("grown")), 1.1, 1e-6);
    EXPECT_NEAR(std::stod(run.marked.at("shrunk")), 0.9, 1e-6);
    EXPECT_GT(std::stod(run.marked.at("resized")), std::stod(run.marked.at("shrunk"))) << "a drag to the right grows it";
}
