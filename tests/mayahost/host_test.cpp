// The stand-in host: dependency graph (affects, dirty propagation, compute on
// read, connections), the DAG and meshes, the command language with flag
// parsing, callbacks, plug-in registration and the driver program.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <maya/MDagPath.h>
#include <maya/MFnMesh.h>
#include <maya/MGlobal.h>
#include <maya/MPointArray.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

namespace
{

class HostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QuorHost::setEcho(false);
        ASSERT_TRUE(QuorHost::loadPlugin(QUOR_HOST_TEST_PLUGIN) == MStatus::kSuccess);
    }

    static void TearDownTestSuite()
    {
        QuorHost::newScene();
        EXPECT_TRUE(QuorHost::unloadPlugin("quorHostTestPlugin") == MStatus::kSuccess);
    }

    void SetUp() override
    {
        QuorHost::newScene();
        QuorHost::clearDisplay();
        run("testWatch -stop");
    }

    static std::string run(std::string const& command)
    {
        MString result;
        MStatus const status = MGlobal::executeCommand(MString(command), result);
        EXPECT_TRUE(status == MStatus::kSuccess) << command << ": " << status.errorString();
        return result.str();
    }

    static bool fails(std::string const& command, std::string const& error)
    {
        QuorHost::clearDisplay();
        MStatus const status = MGlobal::executeCommand(MString(command));
        std::vector<std::string> const& errors = QuorHost::displayedErrors();
        bool const shown = std::any_of(errors.begin(), errors.end(),
                                       [&](std::string const& e) { return e.find(error) != std::string::npos; });
        EXPECT_TRUE(shown) << command << " should show \"" << error << "\"; shown: "
                           << (errors.empty() ? std::string("nothing") : errors.back());
        return status != MStatus::kSuccess && shown;
    }

    static int computes()
    {
        std::string const report = run("testWatch -report");
        return std::stoi(report.substr(report.find("computes=") + 9));
    }
};

TEST_F(HostTest, OutputIsComputedOnReadAndOnlyWhenDirty)
{
    EXPECT_EQ(run("createNode adder"), "adder1");
    int const before = computes();
    run("setAttr adder1.input1 2.5");
    run("setAttr adder1.input2 4");
    EXPECT_EQ(computes(), before) << "setting inputs computes nothing";
    EXPECT_EQ(run("getAttr adder1.output"), "6.5");
    EXPECT_EQ(computes(), before + 1);
    EXPECT_EQ(run("getAttr adder1.output"), "6.5");
    EXPECT_EQ(computes(), before + 1) << "a clean output is not computed again";
    run("setAttr adder1.input2 -1");
    EXPECT_EQ(run("getAttr adder1.output"), "1.5");
    EXPECT_EQ(computes(), before + 2);
    // Hard limits clamp.
    run("setAttr adder1.input2 1000");
    EXPECT_EQ(run("getAttr adder1.input2"), "100");
}

TEST_F(HostTest, ConnectionsPullUpstreamAndKeepTheLastValueWhenBroken)
{
    run("createNode adder");
    run("createNode adder");
    run("connectAttr adder1.output adder2.input1");
    run("setAttr adder1.input1 3");
    run("setAttr adder2.input2 10");
    EXPECT_EQ(run("getAttr adder2.output"), "13");
    run("setAttr adder1.input2 1");
    EXPECT_EQ(run("getAttr adder2.output"), "14") << "an upstream change dirties the downstream output";
    EXPECT_TRUE(fails("setAttr adder2.input1 0", "locked or connected"));
    EXPECT_TRUE(fails("connectAttr adder1.output adder2.input1", "already connected"));
    EXPECT_TRUE(fails("connectAttr adder1.input1 adder2.output", "cannot be written"));
    run("disconnectAttr adder1.output adder2.input1");
    run("setAttr adder1.input1 100");
    EXPECT_EQ(run("getAttr adder2.output"), "14") << "a broken connection leaves the last value";
    EXPECT_TRUE(fails("disconnectAttr adder1.output adder2.input1", "no connection"));
}

TEST_F(HostTest, CyclesOfConnectionsEndInsteadOfRecursing)
{
    run("createNode adder");
    run("createNode adder");
    run("connectAttr adder1.output adder2.input1");
    run("connectAttr adder2.output adder1.input1");
    run("setAttr adder1.input2 1");
    EXPECT_FALSE(run("getAttr adder2.output").empty());
    run("connectAttr adder1.input2 adder2.input2");
    run("connectAttr adder2.input2 adder1.input2");
    EXPECT_FALSE(run("getAttr adder1.output").empty());
}

TEST_F(HostTest, ArrayElementsComeAndGoWithTheirConnections)
{
    run("createNode adder");
    run("createNode adder");
    run("setAttr adder1.input1 2");
    run("connectAttr -na adder1.output adder2.values");
    run("setAttr adder2.values[5] 7");
    EXPECT_EQ(run("getAttr -size adder2.values"), "2");
    EXPECT_EQ(run("getAttr adder2.output"), "9");
    run("disconnectAttr adder1.output adder2.values[0]");
    EXPECT_EQ(run("getAttr -size adder2.values"), "1") << "delete on disconnect removes the element";
    EXPECT_EQ(run("getAttr adder2.output"), "7");
    EXPECT_TRUE(fails("setAttr adder2.values 1", "is an array"));
}

TEST_F(HostTest, DeletingANodeBreaksItsConnections)
{
    run("createNode adder");
    run("createNode adder");
    run("connectAttr adder1.output adder2.input1");
    run("setAttr adder1.input1 5");
    EXPECT_EQ(run("getAttr adder2.output"), "5");
    run("delete adder1");
    EXPECT_EQ(run("ls -type adder"), "adder2");
    run("setAttr adder2.input1 1");
    EXPECT_EQ(run("getAttr adder2.output"), "1");
}

TEST_F(HostTest, CommandFlagsAreParsedBySyntax)
{
    run("createNode adder");
    run("createNode adder");
    EXPECT_EQ(run("testFlags -n 3 -scale 0.5 2 -v -name a -nm b adder1"),
              "number=3 scale=0.5,2 verbose=1 names=2 adder1");
    EXPECT_EQ(run("testFlags -number -4 adder1 adder2"), "number=-4 scale=0,0 verbose=0 names=0 adder1 adder2");
    struct Case
    {
        char const* command;
        char const* error;
    };
    Case const cases[] = {
        {"testFlags -bogus adder1", "Invalid flag '-bogus'"},
        {"testFlags adder1 -n", "needs 1 argument"},   // flags may follow the objects
        {"testFlags -n", "needs 1 argument"},
        {"testFlags -n x adder1", "expected an integer, got 'x'"},
        {"testFlags -scale 1 adder1", "expected a number, got 'adder1'"},
        {"testFlags -v -v adder1", "can only be used once"},
        {"testFlags", "Not enough objects"},
        {"testFlags adder1 adder2 adder1", "Too many objects"},
        {"testFlags -q adder1", "Query flag is not supported"},
        {"testFlags nothingHere", "No object matches name: nothingHere"},
        {"noSuchCommand 1", "Cannot find procedure \"noSuchCommand\""},
        {"setAttr adder1.nothing 1", "No object matches name"},
        {"setAttr adder1.input1 abc", "not a valid value"},
        {"getAttr", "Not enough objects"},
    };
    for (Case const& c : cases)
        EXPECT_TRUE(fails(c.command, c.error)) << c.command;
}

TEST_F(HostTest, CallbacksFireOnDirtyPlugsAndRenames)
{
    run("createNode adder");
    run("getAttr adder1.output");
    run("testWatch adder1");
    run("setAttr adder1.input1 1");
    std::string report = run("testWatch -report");
    EXPECT_NE(report.find("input1 "), std::string::npos) << report;
    EXPECT_NE(report.find("output "), std::string::npos) << "the affected output goes dirty: " << report;
    EXPECT_EQ(report.find("input2"), std::string::npos) << report;
    run("rename adder1 summer");
    report = run("testWatch -report");
    EXPECT_NE(report.find("renamed=1 previous=adder1"), std::string::npos) << report;
    EXPECT_EQ(run("getAttr summer.output"), "1");
    run("testWatch -stop");
    run("setAttr summer.input2 1");
    EXPECT_EQ(run("testWatch -report").find("plugs=input2"), std::string::npos);
}

TEST_F(HostTest, GlobalCallbacksSeeNodesConnectionsTimeSelectionAndScenes)
{
    run("testWatch -global");
    run("createNode transform");
    run("createNode -ss adder");
    run("connectAttr time1.outTime adder1.input1");
    run("currentTime 3");
    run("select adder1");
    run("delete adder1");
    std::string report = run("testWatch -report");
    std::string events = report.substr(7, report.find('|') - 7);
    EXPECT_EQ(events, "SelectionChanged added:adder1 connected:time1.outTime>adder1.input1 time:3 timeChanged SelectionChanged "
                      "disconnected:time1.outTime>adder1.input1 removed:adder1 SelectionChanged ")
        << "node added callbacks filter by type; deleting breaks connections first, and a deleted selected node "
           "leaves the selection";
    // A node that was not selected leaves the selection as it is.
    run("createNode -ss adder");
    run("select transform1");
    run("testWatch -report");
    run("delete adder1");
    report = run("testWatch -report");
    events = report.substr(7, report.find('|') - 7);
    EXPECT_EQ(events, "removed:adder1 ");
    EXPECT_EQ(run("ls -sl"), "transform1");
    QuorHost::newScene();
    EXPECT_NE(run("testWatch -report").find("afterNew"), std::string::npos);
    run("testWatch -stop");
}

TEST_F(HostTest, TimeDrivesConnectedNodes)
{
    run("createNode adder");
    run("connectAttr time1.outTime adder1.input1");
    run("currentTime 12");
    EXPECT_EQ(run("getAttr adder1.output"), "12");
    EXPECT_EQ(run("currentTime -q"), "12");
    run("currentTime 13.5");
    EXPECT_EQ(run("getAttr adder1.output"), "13.5");
    EXPECT_TRUE(fails("currentTime soon", "is not a time"));
}

TEST_F(HostTest, MeshesLiveInTheDagWithWorldSpaceQueries)
{
    EXPECT_EQ(run("polyPlane -w 2 -h 4 -sx 2 -sy 1 -n floor"), "floor floorShape");
    run("setAttr floor.translate 1 2 3");
    run("setAttr floor.scale 2 1 1");
    MSelectionList list;
    ASSERT_TRUE(list.add("floorShape") == MStatus::kSuccess);
    MDagPath path;
    ASSERT_TRUE(list.getDagPath(0, path) == MStatus::kSuccess);
    EXPECT_EQ(path.fullPathName().str(), "|floor|floorShape");
    MFnMesh mesh(path);
    EXPECT_EQ(mesh.numVertices(), 6);
    EXPECT_EQ(mesh.numPolygons(), 2);
    MPointArray world;
    mesh.getPoints(world, MSpace::kWorld);
    EXPECT_DOUBLE_EQ(world[0].x, -2.0 + 1.0);   // (-1 * 2) + 1
    EXPECT_DOUBLE_EQ(world[0].y, 2.0);
    EXPECT_DOUBLE_EQ(world[0].z, 2.0 + 3.0);
    MFloatVectorArray normals;
    mesh.getVertexNormals(false, normals, MSpace::kWorld);
    EXPECT_FLOAT_EQ(normals[0].y, 1.0f);
    EXPECT_EQ(run("getAttr floorShape.boundingBoxMax"), "1 0 2");
    // Deleting the shape removes the transform it leaves empty.
    run("delete floorShape");
    EXPECT_TRUE(fails("getAttr floor.translateX", "No object matches name"));
}

TEST_F(HostTest, ScriptsDefineProceduresAndSourceFiles)
{
    std::string const folder = ::testing::TempDir();
    {
        std::ofstream script(folder + "/hostTestScript.mel");
        script << "// a comment\nglobal proc setBoth(string $node, float $value)\n{\n"
                  "    setAttr ($node) $value;\n}\n";
    }
    EXPECT_TRUE(fails("source hostTestScript", "Cannot find file"));
    QuorHost::addScriptPath(folder);
    run("source hostTestScript");
    run("createNode adder");
    // Parenthesised words are not part of this language: the body fails when it runs.
    EXPECT_TRUE(fails("setBoth adder1.input1 2", "Syntax error near \"(\""));
    {
        std::ofstream script(folder + "/hostTestScript.mel");
        script << "// a comment\nglobal proc float setInput(string $plug, float $value)\n{\n"
                  "    setAttr $plug $value;\n    return `getAttr $plug`;\n}\n";
    }
    run("source hostTestScript");
    EXPECT_EQ(run("setInput adder1.input1 4"), "4");
    EXPECT_EQ(run("if (`exists setInput`) setInput adder1.input2 1; else print no;"), "1");
    EXPECT_EQ(run("if (! `exists nothing`) { getAttr adder1.output; }"), "5");
    EXPECT_TRUE(fails("setInput adder1.input1", "Wrong number of arguments"));
    // The call form of a procedure.
    EXPECT_EQ(run("setInput(\"adder1.input1\", 3);"), "3");
    EXPECT_EQ(run("if (`exists setInput`) { setInput(\"adder1.input2\", `getAttr adder1.input1`) }"), "3");
    EXPECT_TRUE(fails("setInput(\"adder1.input1\",);", "Syntax error in the call of setInput"));
    EXPECT_TRUE(fails("setInput(\"adder1.input1\" 3);", "Syntax error in the call of setInput"));
    EXPECT_TRUE(fails("global proc forever() { forever; } forever", "nested too deeply"));
    EXPECT_TRUE(fails("getAttr adder1.values[99999999999]", "Bad element index"));
    EXPECT_TRUE(fails("print \"open", "Unterminated string"));
    std::remove((folder + "/hostTestScript.mel").c_str());
}

TEST_F(HostTest, RegistrationRefusesTakenNamesAndTypesInUse)
{
    run("createNode adder");
    EXPECT_FALSE(QuorHost::unloadPlugin("quorHostTestPlugin") == MStatus::kSuccess)
        << "a plug-in whose nodes are in the scene stays loaded";
    EXPECT_TRUE(fails("createNode noSuchType", "Unknown node type"));
    EXPECT_TRUE(fails("unloadPlugin quorHostTestPlugin", "is in use"));
    EXPECT_TRUE(fails("loadPlugin " QUOR_HOST_TEST_PLUGIN, "already loaded"));
}

TEST(QuorHostProgram, RunsAScriptAndUnloadsThePlugin)
{
    std::string const folder = ::testing::TempDir();
    std::string const script = folder + "/quorHostProgram.txt";
    std::string const output = folder + "/quorHostProgram.out";
    {
        std::ofstream out(script);
        out << "createNode adder\nsetAttr adder1.input1 2\ngetAttr adder1.output\ntestFlags -n\n";
    }
    std::string const command = std::string(QUOR_HOST_PATH) + " " + QUOR_HOST_TEST_PLUGIN + " " + script + " > " +
                                output + " 2>&1";
    int const status = std::system(command.c_str());
    std::ifstream in(output);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("// Result: adder1 //"), std::string::npos) << text;
    EXPECT_NE(text.find("// Result: 2 //"), std::string::npos) << text;
    EXPECT_NE(text.find("// Error: Flag '-number' needs 1 argument(s)."), std::string::npos) << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a failed command gives exit status 1";
    std::remove(script.c_str());
    std::remove(output.c_str());
}

} // namespace
