// End to end in the host: a script builds a mesh and a groom, populates
// guides, combs them with a drag of synthetic pointer events, undoes the
// stroke, and saves and loads the strand data through the data type's
// binary writer and reader; the scene's text form is shown by getAttr.
#include <sstream>

#include <gtest/gtest.h>

#include "maya_test_support.h"

namespace
{

std::vector<double> numbers(std::string const& text)
{
    std::istringstream in(text);
    std::vector<double> values;
    double v = 0.0;
    while (in >> v)
        values.push_back(v);
    return values;
}

} // namespace

TEST(GroomInHost, PopulateCombUndoSaveAndLoad)
{
    std::string const folder = scratchFolder("GroomInHost");
    std::string const file = folder + "/groom.zkqs";
    HostRun const run = runHost(
        {
            std::string("loadPlugin ") + QUOR_GROOM_DRIVER_PLUGIN,
            "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform",
            "rename scalpTransformShape scalp",
            "createNode zkQuorGroom -n groom",
            "connectAttr time1.outTime groom.currentTime",
            "connectAttr scalp.worldMesh[0] groom.inputGeometry",
            "#populated",
            "quorGroomDrive populate groom",
            "#before",
            "quorGroomDrive tip groom 40",
            "#under",
            "quorGroomDrive comb groom",
            "#combed",
            "quorGroomDrive tip groom 40",
            "quorGroomDrive undo groom",
            "#undone",
            "quorGroomDrive tip groom 40",
            "quorGroomDrive redo groom",
            "#redone",
            "quorGroomDrive tip groom 40",
            "quorGroomDrive save groom " + file,
            "createNode zkQuorGroom -n loaded",
            "connectAttr scalp.worldMesh[0] loaded.inputGeometry",
            "quorGroomDrive load loaded " + file,
            "#loaded",
            "quorGroomDrive tip loaded 40",
            "#text",
            "getAttr groom.zkDataStor",
        },
        folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.marked.at("populated"), "81");
    EXPECT_GT(std::stoi(run.marked.at("under")), 0);
    std::vector<double> const before = numbers(run.marked.at("before"));
    std::vector<double> const combed = numbers(run.marked.at("combed"));
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(combed.size(), 3u);
    EXPECT_GT(combed[0], before[0] + 0.05);  // the drag runs along +X
    EXPECT_EQ(numbers(run.marked.at("undone")), before);
    EXPECT_EQ(numbers(run.marked.at("redone")), combed);
    EXPECT_EQ(numbers(run.marked.at("loaded")), combed);
    EXPECT_EQ(run.marked.at("text").rfind("ZKQS10 groom ", 0), 0u);
}
