// The stand-in host: dependency graph (affects, dirty propagation, compute on
// read, connections), the DAG and meshes, the command language with flag
// parsing, callbacks, plug-in registration and the driver program.
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnSet.h>
#include <maya/MGlobal.h>
#include <maya/MPointArray.h>
#include <maya/MPxSurfaceShapeUI.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

#include "host_test_support.h"

namespace
{

// The plug-in is loaded once for the whole suite and each test starts from an empty scene. That is
// why tests can name adder1 or transform1 outright: numbering starts again with the scene.
class HostTest : public ::testing::Test
{
protected:
    // An ASSERT here ends only this function. A plug-in that fails to load is reported at this
    // line, and tests that create its node types then report errors of their own.
    static void SetUpTestSuite()
    {
        QuorHost::setEcho(false);
        ASSERT_TRUE(QuorHost::loadPlugin(QUOR_HOST_TEST_PLUGIN) == MStatus::kSuccess);
    }

    // The scene is emptied first because a plug-in whose nodes are still in the scene refuses to
    // unload, as RegistrationRefusesTakenNamesAndTypesInUse checks.
    static void TearDownTestSuite()
    {
        QuorHost::newScene();
        EXPECT_TRUE(QuorHost::unloadPlugin("quorHostTestPlugin") == MStatus::kSuccess);
    }

    // A test that ends early at an ASSERT never reaches its own clean-up, so a watch it left
    // running is stopped here, before the next test creates or changes anything.
    void SetUp() override
    {
        QuorHost::newScene();
        QuorHost::clearDisplay();
        run("testWatch -stop");
    }

    static std::string run(std::string const& command) { return hostRun(command); }
    static bool fails(std::string const& command, std::string const& error) { return hostFails(command, error); }

    // Reads the number after "computes=", which is nine characters long; stoi stops at the first
    // character that is no digit, so the rest of the report does not matter. Reading does not
    // reset the count, so callers compare it with an earlier reading.
    static int computes()
    {
        std::string const report = run("testWatch -report");
        return std::stoi(report.substr(report.find("computes=") + 9));
    }
};

TEST_F(HostTest, OutputIsComputedOnReadAndOnlyWhenDirty)
{
    EXPECT_EQ(run("createNode adder"), "adder1");
    // The count may already hold computes from earlier tests, so the checks below are relative to
    // this value and not to zero.
    int const before = computes();
    run("setAttr adder1.input1 2.5");
    run("setAttr adder1.input2 4");
    EXPECT_EQ(computes(), before) << "setting inputs computes nothing";
    // This read is what triggers the compute: 2.5 + 4 = 6.5, and the count goes up by one for it.
    EXPECT_EQ(run("getAttr adder1.output"), "6.5");
    EXPECT_EQ(computes(), before + 1);
    EXPECT_EQ(run("getAttr adder1.output"), "6.5");
    EXPECT_EQ(computes(), before + 1) << "a clean output is not computed again";
    run("setAttr adder1.input2 -1");
    EXPECT_EQ(run("getAttr adder1.output"), "1.5");
    EXPECT_EQ(computes(), before + 2);
    // Hard limits clamp.
    run("setAttr adder1.input2 1000");
    // 1000 is accepted without an error and stored as 100, the upper limit of input2.
    EXPECT_EQ(run("getAttr adder1.input2"), "100");
}

TEST_F(HostTest, ConnectionsPullUpstreamAndKeepTheLastValueWhenBroken)
{
    run("createNode adder");
    run("createNode adder");
    run("connectAttr adder1.output adder2.input1");
    run("setAttr adder1.input1 3");
    run("setAttr adder2.input2 10");
    // adder1 gives 3 + 0, which arrives at adder2.input1, and 3 + 10 = 13. Reading the downstream
    // node is enough to bring the upstream one up to date.
    EXPECT_EQ(run("getAttr adder2.output"), "13");
    run("setAttr adder1.input2 1");
    EXPECT_EQ(run("getAttr adder2.output"), "14") << "an upstream change dirties the downstream output";
    // A connected input belongs to its source, so a direct set is refused instead of being
    // overwritten at the next read.
    EXPECT_TRUE(fails("setAttr adder2.input1 0", "locked or connected"));
    EXPECT_TRUE(fails("connectAttr adder1.output adder2.input1", "already connected"));
    // The direction matters: the first plug is the source and the second the destination, and an
    // output cannot be a destination.
    EXPECT_TRUE(fails("connectAttr adder1.input1 adder2.output", "cannot be written"));
    run("disconnectAttr adder1.output adder2.input1");
    run("setAttr adder1.input1 100");
    // adder2.input1 keeps the 4 it last received (3 + 1), so the sum stays 4 + 10 = 14. Had it
    // still followed adder1, the result would be 101 + 10 = 111.
    EXPECT_EQ(run("getAttr adder2.output"), "14") << "a broken connection leaves the last value";
    EXPECT_TRUE(fails("disconnectAttr adder1.output adder2.input1", "no connection"));
}

// Two kinds of loop are read: one that runs through the computes of both nodes, and one made of
// inputs alone. Only a non-empty answer is required, because the value depends on where the
// evaluation stops going round; endless recursion would bring the test program down.
TEST_F(HostTest, CyclesOfConnectionsEndInsteadOfRecursing)
{
    run("createNode adder");
    run("createNode adder");
    run("connectAttr adder1.output adder2.input1");
    run("connectAttr adder2.output adder1.input1");
    run("setAttr adder1.input2 1");
    EXPECT_FALSE(run("getAttr adder2.output").empty());
    // Here input2 feeds input2 in both directions, so following sources from either plug comes
    // back to it without passing through an output.
    run("connectAttr adder1.input2 adder2.input2");
    run("connectAttr adder2.input2 adder1.input2");
    EXPECT_FALSE(run("getAttr adder1.output").empty());
}

TEST_F(HostTest, ArrayElementsComeAndGoWithTheirConnections)
{
    run("createNode adder");
    run("createNode adder");
    run("setAttr adder1.input1 2");
    // -na takes the next free element, which is index 0 here, as the disconnect below shows.
    run("connectAttr -na adder1.output adder2.values");
    run("setAttr adder2.values[5] 7");
    // The array is sparse: elements 0 and 5 exist, so the size is 2 and not 6.
    EXPECT_EQ(run("getAttr -size adder2.values"), "2");
    // Element 0 brings 2 from adder1 and element 5 holds 7, so the sum is 9.
    EXPECT_EQ(run("getAttr adder2.output"), "9");
    run("disconnectAttr adder1.output adder2.values[0]");
    // Only the element that lost its connection goes. Element 5 was set by hand, keeps its index
    // and still gives 7 to the output.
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
    // This set works only because the deletion took the connection with it; a plug that still
    // counted as connected would refuse the value.
    run("setAttr adder2.input1 1");
    EXPECT_EQ(run("getAttr adder2.output"), "1");
}

TEST_F(HostTest, CommandFlagsAreParsedBySyntax)
{
    run("createNode adder");
    run("createNode adder");
    // Short and long flags mix freely: -scale takes two numbers, -v takes none, and -name and -nm
    // are the same flag given twice, which is counted as names=2.
    EXPECT_EQ(run("testFlags -n 3 -scale 0.5 2 -v -name a -nm b adder1"),
              "number=3 scale=0.5,2 verbose=1 names=2 adder1");
    // The word after -number is taken as its value even though it starts with a dash, so -4 is a
    // number here and not an unknown flag. Flags that are not given report 0.
    EXPECT_EQ(run("testFlags -number -4 adder1 adder2"), "number=-4 scale=0,0 verbose=0 names=0 adder1 adder2");
    struct Case
    {
        char const* command;
        char const* error;
    };
    // Each row breaks one rule and names a part of the error it must give. The command takes one
    // or two objects, so both none and three are refused.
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
    // This read leaves the output clean, so the set below turns it from clean to dirty while the
    // node is being watched.
    run("getAttr adder1.output");
    run("testWatch adder1");
    run("setAttr adder1.input1 1");
    std::string report = run("testWatch -report");
    EXPECT_NE(report.find("input1 "), std::string::npos) << report;
    EXPECT_NE(report.find("output "), std::string::npos) << "the affected output goes dirty: " << report;
    // A change of input1 affects the output but not its sibling input2, so input2 must not be
    // reported.
    EXPECT_EQ(report.find("input2"), std::string::npos) << report;
    run("rename adder1 summer");
    report = run("testWatch -report");
    // The callback gives the old name; the new one is already in force, and the next line reads
    // the node by it.
    EXPECT_NE(report.find("renamed=1 previous=adder1"), std::string::npos) << report;
    EXPECT_EQ(run("getAttr summer.output"), "1");
    run("testWatch -stop");
    run("setAttr summer.input2 1");
    // The set itself still takes place after -stop; it is just no longer recorded.
    EXPECT_EQ(run("testWatch -report").find("plugs=input2"), std::string::npos);
}

TEST_F(HostTest, GlobalCallbacksSeeNodesConnectionsTimeSelectionAndScenes)
{
    run("testWatch -global");
    run("createNode transform");
    // -ss creates the node without selecting it, so no SelectionChanged follows added:adder1 in
    // the expected events.
    run("createNode -ss adder");
    run("connectAttr time1.outTime adder1.input1");
    run("currentTime 3");
    run("select adder1");
    run("delete adder1");
    std::string report = run("testWatch -report");
    // The events start after the first seven characters of the report and end before the '|'.
    std::string events = report.substr(7, report.find('|') - 7);
    // In order: creating the transform selects it, but its creation is not listed because the
    // filter lets adders through; then come the adder, its connection, the time change and the
    // select. The delete gives three events: disconnected, removed and the selection change.
    EXPECT_EQ(events, "SelectionChanged added:adder1 connected:time1.outTime>adder1.input1 time:3 timeChanged SelectionChanged "
                      "disconnected:time1.outTime>adder1.input1 removed:adder1 SelectionChanged ")
        << "node added callbacks filter by type; deleting breaks connections first, and a deleted selected node "
           "leaves the selection";
    // A node that was not selected leaves the selection as it is.
    run("createNode -ss adder");
    run("select transform1");
    // Reading the report empties the list of events, so the next one holds only what the delete
    // causes.
    run("testWatch -report");
    run("delete adder1");
    report = run("testWatch -report");
    events = report.substr(7, report.find('|') - 7);
    EXPECT_EQ(events, "removed:adder1 ");
    EXPECT_EQ(run("ls -sl"), "transform1");
    QuorHost::newScene();
    // The watch stays on across the new scene, so its callbacks must live on when the nodes go.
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
    // A fractional time passes through unrounded, and input2 is still 0, so the output equals the
    // time.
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
    // Two by one faces need (2 + 1) * (1 + 1) = 6 vertices.
    EXPECT_EQ(mesh.numVertices(), 6);
    EXPECT_EQ(mesh.numPolygons(), 2);
    MPointArray world;
    mesh.getPoints(world, MSpace::kWorld);
    // Vertex 0 lies at (-1, 0, 2) in the mesh's own space: half the width to the left and half the
    // height along z. Scale applies before translation, which gives (-1, 2, 5) in world space.
    EXPECT_DOUBLE_EQ(world[0].x, -2.0 + 1.0);   // (-1 * 2) + 1
    EXPECT_DOUBLE_EQ(world[0].y, 2.0);
    EXPECT_DOUBLE_EQ(world[0].z, 2.0 + 3.0);
    MFloatVectorArray normals;
    mesh.getVertexNormals(false, normals, MSpace::kWorld);
    EXPECT_FLOAT_EQ(normals[0].y, 1.0f);
    // The attribute is in the shape's own space: half of 2 and half of 4, untouched by the scale
    // and translation of the transform above it.
    EXPECT_EQ(run("getAttr floorShape.boundingBoxMax"), "1 0 2");
    // Deleting the shape removes the transform it leaves empty.
    run("delete floorShape");
    EXPECT_TRUE(fails("getAttr floor.translateX", "No object matches name"));
}

// A transform takes another node as its child: the child leaves its old
// place, its paths and world space follow the new parent. A shape takes no
// child, a node cannot go below itself, and this host keeps no instances.
TEST_F(HostTest, ATransformTakesAChildFromItsOldPlace)
{
    run("createNode transform -n top");
    run("setAttr top.translate 1 0 0");
    run("polyPlane -w 2 -h 2 -sx 1 -sy 1 -n floor");
    run("createNode transform -n holder");
    run("createNode transform -n other -p holder");
    // Looks a node up by name for the function sets below. A missing name is reported here with
    // the name, and the caller then gets a null object.
    auto node = [](char const* name) {
        MSelectionList list;
        MObject object;
        EXPECT_TRUE(list.add(name) == MStatus::kSuccess) << name;
        list.getDependNode(0, object);
        return object;
    };
    auto path = [](char const* name) {
        MSelectionList list;
        MDagPath dag;
        list.add(name);
        list.getDagPath(0, dag);
        return dag.fullPathName().str();
    };
    // The path is looked up again on each call, since the floor moves to another parent between
    // calls and its world space follows the path.
    auto worldX = [&]() {
        MSelectionList list;
        MDagPath dag;
        list.add("floorShape");
        list.getDagPath(0, dag);
        MPointArray points;
        MFnMesh(dag).getPoints(points, MSpace::kWorld);
        return points[0].x;
    };
    // Kept from before the move, so the check below measures only what the new parent adds: its
    // translation of 1 along x.
    double const before = worldX();

    MFnDagNode top(node("top"));
    MObject floor = node("floor");
    ASSERT_TRUE(top.addChild(floor) == MStatus::kSuccess);
    EXPECT_EQ(path("floorShape"), "|top|floor|floorShape");
    // The handle in top was made before the child was added, yet it must show the present count.
    EXPECT_EQ(top.childCount(), 1u);
    EXPECT_DOUBLE_EQ(worldX(), before + 1.0);

    // From one parent to another, at the front.
    MFnDagNode holder(node("holder"));
    // Position 0 puts the floor before "other", which holder already has as a child, so child(0)
    // is the floor and the count is 2.
    ASSERT_TRUE(holder.addChild(floor, 0) == MStatus::kSuccess);
    // No explicit removal was made: taking the child in holder takes it out of top.
    EXPECT_EQ(top.childCount(), 0u);
    ASSERT_EQ(holder.childCount(), 2u);
    EXPECT_EQ(MFnDependencyNode(holder.child(0)).name().str(), "floor");
    EXPECT_EQ(path("floorShape"), "|holder|floor|floorShape");

    MObject topObject = node("top");
    MObject holderObject = node("holder");
    EXPECT_FALSE(MFnDagNode(node("floorShape")).addChild(topObject) == MStatus::kSuccess) << "a shape";
    // holder is the parent of floor at this point, so the move would close a loop in the
    // hierarchy.
    EXPECT_FALSE(MFnDagNode(node("floor")).addChild(holderObject) == MStatus::kSuccess) << "below itself";
    EXPECT_FALSE(holder.addChild(holderObject) == MStatus::kSuccess) << "its own child";
    // The last argument asks to keep the existing parent as well, which would give the floor two
    // paths.
    EXPECT_FALSE(top.addChild(floor, MFnDagNode::kNextPos, true) == MStatus::kSuccess) << "an instance";
    // The refused calls must leave the hierarchy as it was, not stop half way with the child
    // already detached.
    EXPECT_EQ(path("floorShape"), "|holder|floor|floorShape");
    EXPECT_EQ(path("holder"), "|holder");
}

TEST_F(HostTest, ScriptsDefineProceduresAndSourceFiles)
{
    std::string const folder = hostScratchFolder();
    {
        std::ofstream script(folder + "/hostTestScript.mel");
        script << "// a comment\nglobal proc setBoth(string $node, float $value)\n{\n"
                  "    setAttr ($node) $value;\n}\n";
    }
    // The file exists by now, but its folder is not yet among the script paths, so the name alone
    // finds nothing.
    EXPECT_TRUE(fails("source hostTestScript", "Cannot find file"));
    QuorHost::addScriptPath(folder);
    // The name is given without .mel; the search adds it.
    run("source hostTestScript");
    run("createNode adder");
    // Parenthesised words are not part of this language: the body fails when it runs.
    EXPECT_TRUE(fails("setBoth adder1.input1 2", "Syntax error near \"(\""));
    {
        std::ofstream script(folder + "/hostTestScript.mel");
        script << "// a comment\nglobal proc float setInput(string $plug, float $value)\n{\n"
                  "    setAttr $plug $value;\n    return `getAttr $plug`;\n}\n";
    }
    // Sourcing reads the rewritten file again, so the procedures defined now are those of the
    // second version.
    run("source hostTestScript");
    // The result is the procedure's return value, which comes from the getAttr in backticks and
    // not from setAttr.
    EXPECT_EQ(run("setInput adder1.input1 4"), "4");
    // An if statement hands on the result of the branch it ran, here the 1 that setInput returns.
    EXPECT_EQ(run("if (`exists setInput`) setInput adder1.input2 1; else print no;"), "1");
    // The inputs are now 4 and 1, which gives 5.
    EXPECT_EQ(run("if (! `exists nothing`) { getAttr adder1.output; }"), "5");
    EXPECT_TRUE(fails("setInput adder1.input1", "Wrong number of arguments"));
    // The call form of a procedure.
    EXPECT_EQ(run("setInput(\"adder1.input1\", 3);"), "3");
    // The backticks run first, so input2 receives the 3 just stored in input1. The last statement
    // in a block needs no semicolon.
    EXPECT_EQ(run("if (`exists setInput`) { setInput(\"adder1.input2\", `getAttr adder1.input1`) }"), "3");
    EXPECT_TRUE(fails("setInput(\"adder1.input1\",);", "Syntax error in the call of setInput"));
    EXPECT_TRUE(fails("setInput(\"adder1.input1\" 3);", "Syntax error in the call of setInput"));
    // The procedure calls itself without end; a limit on depth turns that into an ordinary error
    // before the stack runs out.
    EXPECT_TRUE(fails("global proc forever() { forever; } forever", "nested too deeply"));
    // The index has eleven digits and does not fit a 32-bit integer, so it must be refused instead
    // of wrapping round to some other element.
    EXPECT_TRUE(fails("getAttr adder1.values[99999999999]", "Bad element index"));
    EXPECT_TRUE(fails("print \"open", "Unterminated string"));
    std::remove((folder + "/hostTestScript.mel").c_str());
}

TEST_F(HostTest, RegistrationRefusesTakenNamesAndTypesInUse)
{
    // This one adder is what keeps the plug-in in use, both for the direct call and for the
    // command below.
    run("createNode adder");
    EXPECT_FALSE(QuorHost::unloadPlugin("quorHostTestPlugin") == MStatus::kSuccess)
        << "a plug-in whose nodes are in the scene stays loaded";
    EXPECT_TRUE(fails("createNode noSuchType", "Unknown node type"));
    EXPECT_TRUE(fails("unloadPlugin quorHostTestPlugin", "is in use"));
    // The macro must be a string literal, since the compiler joins it to the words before it.
    EXPECT_TRUE(fails("loadPlugin " QUOR_HOST_TEST_PLUGIN, "already loaded"));
}

TEST_F(HostTest, APluginShapeHasOneUserInterfaceObjectFromItsRegisteredCreator)
{
    run("createNode plainShape -n shapeA");
    run("createNode plainShape -n shapeB");
    run("createNode transform -n plainTransform");
    auto pathOf = [](char const* name) {
        MSelectionList list;
        list.add(name);
        MDagPath path;
        list.getDagPath(0, path);
        return path;
    };
    MStatus status;
    MPxSurfaceShapeUI* const a = MPxSurfaceShapeUI::surfaceShapeUI(pathOf("shapeA"), &status);
    EXPECT_TRUE(status == MStatus::kSuccess);
    ASSERT_NE(a, nullptr);
    // The second request returns the same pointer, so the object is kept with its node and not
    // made anew for each call.
    EXPECT_EQ(MPxSurfaceShapeUI::surfaceShapeUI(pathOf("shapeA")), a) << "one object a node";
    MPxSurfaceShapeUI* const b = MPxSurfaceShapeUI::surfaceShapeUI(pathOf("shapeB"));
    EXPECT_NE(b, nullptr);
    EXPECT_NE(b, a);
    // A transform has no such object: the answer is a null pointer together with a failing status,
    // and callers have to be ready for both.
    EXPECT_EQ(MPxSurfaceShapeUI::surfaceShapeUI(pathOf("plainTransform"), &status), nullptr);
    EXPECT_FALSE(status == MStatus::kSuccess);
    // Deletes a shape whose interface object already exists. The pointer in a is not used after
    // this.
    run("delete shapeA");
}

TEST_F(HostTest, CurveMovesAndPointEditsReachItsWorldSpaceOutput)
{
    run("curve -d 1 -p 0 0 0 -p 4 0 0 -p 4 3 0 -n path");
    MSelectionList list;
    // The plug is kept for the whole test, so later reads through it have to follow edits made
    // after it was looked up.
    ASSERT_TRUE(list.add("pathShape.worldSpace[0]") == MStatus::kSuccess);
    MPlug worldSpace;
    ASSERT_TRUE(list.getPlug(0, worldSpace) == MStatus::kSuccess);
    // Fetches the curve from the plug on each call, so a dirty output is brought up to date first.
    // At degree 1 the three points lie at parameters 0, 1 and 2, so 2.0 is the last point.
    auto end = [&] {
        MPoint point;
        MFnNurbsCurve(worldSpace.asMObject()).getPointAtParam(2.0, point);
        return point;
    };
    EXPECT_DOUBLE_EQ(end().z, 0.0);
    run("testWatch pathShape");
    run("setAttr path.translateZ 2");
    EXPECT_NE(run("testWatch -report").find("worldSpace"), std::string::npos) << "a move dirties worldSpace";
    EXPECT_DOUBLE_EQ(end().z, 2.0);
    // The move changed the transform alone, so the stored point keeps z = 0 while the world space
    // end is at z = 2.
    EXPECT_EQ(run("getAttr pathShape.controlPoints[2]"), "4 3 0") << "the points are the curve's own";
    run("testWatch -report");
    // end() has read the curve since the move, so worldSpace is clean again and this edit is able
    // to dirty it.
    run("setAttr pathShape.controlPoints[2] 4 6 0");
    EXPECT_NE(run("testWatch -report").find("worldSpace"), std::string::npos) << "so does a point edit";
    EXPECT_DOUBLE_EQ(end().y, 6.0);
    // The edited point still goes through the transform: its own z of 0 becomes 2.
    EXPECT_DOUBLE_EQ(end().z, 2.0);
    // Setting one coordinate leaves the others alone: 4 0 0 becomes 5 0 0.
    run("setAttr pathShape.controlPoints[1].xValue 5");
    EXPECT_EQ(run("getAttr pathShape.controlPoints[1]"), "5 0 0");
    // Three points have indices 0 to 2. A set beyond them is refused and does not lengthen the
    // curve.
    EXPECT_TRUE(fails("setAttr pathShape.controlPoints[3] 1 1 1", "no control point 3"));
    run("testWatch -stop");
}

TEST_F(HostTest, KeyedPlugsFollowTheTimeThroughTheirAnimationCurve)
{
    run("createNode adder");
    run("setAttr adder1.input2 0.5");
    EXPECT_EQ(run("setKeyframe -t 1 -v 0 adder1.input1"), "1");
    // The attribute may be part of the plug's name or given with -at; both calls key the same
    // plug, so there is one curve for it in the list below.
    EXPECT_EQ(run("setKeyframe -t 11 -v 10 -at input1 adder1"), "1");
    run("currentTime 4");
    run("setKeyframe adder1.input2");   // at the current time, with the value it has
    // Each keyed plug has a curve of its own, named after the node and the attribute.
    EXPECT_EQ(run("ls -type animCurve"), "adder1_input1 adder1_input2");
    struct Case
    {
        char const* time;
        char const* output;
    };
    // input2 adds a constant 0.5. Between the keys (1, 0) and (11, 10) the value runs in a
    // straight line: time 3.5 gives 2.5 and so 3, time 6 gives 5 and so 5.5. Outside the keys the
    // nearest one holds: time 0 gives 0 and time 20 gives 10.
    for (Case const c : {Case{"1", "0.5"}, Case{"6", "5.5"}, Case{"0", "0.5"}, Case{"20", "10.5"}, Case{"3.5", "3"}})
    {
        run(std::string("currentTime ") + c.time);
        EXPECT_EQ(run("getAttr adder1.output"), c.output) << "at " << c.time;
    }
    // A key at a keyed time replaces the value there.
    run("setKeyframe -t 11 -v 20 adder1.input1");
    run("currentTime 11");
    EXPECT_EQ(run("getAttr adder1.output"), "20.5");
    EXPECT_TRUE(fails("setAttr adder1.input1 3", "locked or connected")) << "a keyed plug follows its curve";

    // The animation is part of the scene.
    std::string const path = hostScratchFolder() + "/hostKeys.mb";
    run("file -rename \"" + path + "\"");
    run("file -save");
    // Emptied first, so that the value read after the open can only have come from the file.
    QuorHost::newScene();
    run("file -open -f \"" + path + "\"");
    run("currentTime 6");
    // Time 6 is half way between 0 at 1 and the replaced 20 at 11, so the curve gives 10, and
    // input2 adds its 0.5.
    EXPECT_EQ(run("getAttr adder1.output"), "10.5");
    std::remove(path.c_str());

    run("createNode adder");
    run("connectAttr adder1.output adder2.input1");
    // A connection from something other than an animation curve is not replaced by a key; the
    // command refuses.
    EXPECT_TRUE(fails("setKeyframe adder2.input1", "is connected and cannot be keyed"));
    EXPECT_TRUE(fails("setKeyframe adder2", "name the attribute"));
    EXPECT_TRUE(fails("setKeyframe -at values adder2", "holds no single number"));
}

TEST_F(HostTest, ScriptsGiveTheCurrentToolPointerInputInTheView)
{
    EXPECT_TRUE(fails("viewPointer -press 1 2", "No tool is current"));
    run("testTool recorder");
    run("setToolTo recorder");
    run("testWatch -global");
    // Drops the events recorded up to here, so that the next report holds only pointer input.
    run("testWatch -report");
    run("viewPointer -move 5 6");
    run("viewPointer -press 10 20");
    run("viewPointer -drag 11 21 -button middle -ctrl");
    run("viewPointer -drag 12 22 -shift -ctrl");
    run("viewPointer -release 12 22");
    std::string const report = run("testWatch -report");
    // Each event reads kind:x,y,button,modifiers. Left is the button when none is given. -ctrl
    // counts 4 and -shift adds 1, so both together give 5, and the next event is back at 0.
    EXPECT_EQ(report.substr(7, report.find('|') - 7),
              "move:5,6,left,0 press:10,20,left,0 drag:11,21,middle,4 drag:12,22,left,5 release:12,22,left,0 ");
    struct Case
    {
        char const* line;
        char const* error;
    };
    // All but the last row fail while the command line is read. In the last, -1 is a valid number
    // and reaches the tool, whose refusal must come back as the command's failure.
    for (Case const c : {Case{"viewPointer -press 1", "give -press, -drag, -release or -move"},
                         Case{"viewPointer -jump 1 2", "give -press, -drag, -release or -move"},
                         Case{"viewPointer -press 1 two", "'two' is no position"},
                         Case{"viewPointer -press 1 99999", "'99999' is no position"},
                         Case{"viewPointer -press 1 2 -button right", "unknown argument '-button'"},
                         Case{"viewPointer -press -1 2", "the tool refused the event"}})
        EXPECT_TRUE(fails(c.line, c.error)) << c.line;
    run("testWatch -stop");
}

// Gives an empty string when no node has this name.
std::string uuidOf(std::string const& name)
{
    MSelectionList list;
    MObject node;
    if (list.add(MString(name)) != MStatus::kSuccess || list.getDependNode(0, node) != MStatus::kSuccess)
        return std::string();
    return MFnDependencyNode(node).uuid().asString().str();
}

TEST_F(HostTest, ScenesAreSavedAndOpenedInEitherForm)
{
    struct Form
    {
        char const* file;
        char const* type;   // empty: from the file's name
    };
    // The first two rows name the type; the last two leave it to the file name, where .mb means
    // binary and an unfamiliar ending means text.
    for (Form const form : {Form{"hostScene.ma", "mayaAscii"}, Form{"hostScene.mb", "mayaBinary"},
                            Form{"hostSceneByName.mb", ""}, Form{"hostSceneOther.scene", ""}})
    {
        SCOPED_TRACE(form.file);
        QuorHost::newScene();
        run("polyPlane -w 2 -h 4 -sx 2 -sy 1 -n floor");
        run("setAttr floor.translate 1 2 3.25");
        run("curve -d 1 -p 0 0 0 -p 1 0.5 0 -p 1 1 1 -n path");
        run("createNode adder -n sum");
        run("createNode adder -n relay");
        run("setAttr sum.input2 0.1");
        run("setAttr sum.values[3] 7");
        run("addAttr -ln extra -sn ex -at double -dv 2 -min 0 -max 10 sum");
        // The value differs from the default of 2, so a reader that restored only the attribute
        // and not its value would be noticed.
        run("setAttr sum.extra 5");
        run("connectAttr time1.outTime sum.input1");
        run("connectAttr sum.output relay.input1");
        run("sets -n group floor sum");
        run("currentTime 4");
        // Taken before the save, to check that nodes come back with their identity and not just
        // their names.
        std::string const meshUuid = uuidOf("floorShape");
        std::string const sumUuid = uuidOf("sum");
        std::string const path = hostScratchFolder() + "/" + form.file;
        run("file -rename \"" + path + "\"");
        run(std::string("file -save") + (*form.type ? std::string(" -type \"") + form.type + "\"" : std::string()));
        std::ifstream saved(path, std::ios::binary);
        // The extra parentheses keep this from being parsed as the declaration of a function.
        std::string const bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        bool const binary = std::string(form.file).find(".mb") != std::string::npos;
        // A zero byte tells the forms apart: the binary one stores lengths as eight-byte integers,
        // whose upper bytes are zero for short strings, while the text form has none.
        EXPECT_EQ(bytes.find('\0') != std::string::npos, binary) << "the form follows the type or the name";

        QuorHost::newScene();
        EXPECT_TRUE(fails("getAttr sum.input2", "No object matches name"));
        EXPECT_EQ(run("file -open -force \"" + path + "\""), path);
        EXPECT_EQ(run("currentTime -q"), "4");
        EXPECT_EQ(run("getAttr floor.translate"), "1 2 3.25");
        EXPECT_EQ(run("getAttr sum.input2"), "0.1");
        EXPECT_EQ(run("getAttr sum.values[3]"), "7");
        EXPECT_EQ(run("getAttr sum.extra"), "5") << "an added attribute comes back with its value";
        // Set by the short name and read by the long one: both must lead to the same attribute,
        // and 20 is held to the restored maximum of 10.
        run("setAttr sum.ex 20");
        EXPECT_EQ(run("getAttr sum.extra"), "10") << "and its limits";
        // 4 from the time, 0.1 from input2 and 7 from values[3] make 11.1; the added attribute
        // takes no part in the sum.
        EXPECT_EQ(run("getAttr sum.output"), "11.1") << "time, input2 and the element add up";
        EXPECT_EQ(run("getAttr relay.output"), "11.1");
        run("currentTime 6");
        // Two more frames add 2 at the far end of the chain, so both time1 to sum and sum to relay
        // are live again.
        EXPECT_EQ(run("getAttr relay.output"), "13.1") << "the time connection came back";
        EXPECT_EQ(run("getAttr floorShape.boundingBoxMax"), "1 0 2") << "the mesh came back";
        EXPECT_EQ(uuidOf("floorShape"), meshUuid);
        EXPECT_EQ(uuidOf("sum"), sumUuid);
        MSelectionList list;
        ASSERT_TRUE(list.add("path") == MStatus::kSuccess);
        MDagPath curvePath;
        ASSERT_TRUE(list.getDagPath(0, curvePath) == MStatus::kSuccess);
        // "path" names the transform, so the path is taken down to the curve below it.
        curvePath.extendToShape();
        MFnNurbsCurve curve(curvePath);
        EXPECT_EQ(curve.numCVs(), 3);
        MPoint last;
        curve.getPointAtParam(2.0, last);
        EXPECT_DOUBLE_EQ(last.z, 1.0);
        MSelectionList members;
        MObject group;
        ASSERT_TRUE(list.add("group") == MStatus::kSuccess);
        // The list still holds "path" at index 0, so the set just added is at 1.
        list.getDependNode(1, group);
        MFnSet(group).getMembers(members, false);
        EXPECT_EQ(members.length(), 2u);
        std::remove(path.c_str());
    }
}

TEST_F(HostTest, SceneFilesThatCannotBeOpenedOrSavedSaySo)
{
    std::string const folder = hostScratchFolder();
    // The name left by an earlier save is cleared, or the save below would have a file to write
    // to.
    QuorHost::setCurrentFile(std::string());
    run("file -new");
    EXPECT_TRUE(fails("file -save", "has no name"));
    run("createNode adder");
    run("file -rename \"" + folder + "/hostSceneErrors.ma\"");
    EXPECT_TRUE(fails("file -save -type \"movie\"", "unknown file type"));
    run("file -save");
    // The same scene whole in the binary form, to cut short.
    run("file -rename \"" + folder + "/hostSceneWhole.mb\"");
    run("file -save -type \"mayaBinary\"");
    std::ifstream saved(folder + "/hostSceneWhole.mb", std::ios::binary);
    std::string const whole((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 100u);
    run("file -rename \"" + folder + "/hostSceneErrors.ma\"");
    // Without -f the open is refused before the file is read, which protects the scene in memory.
    // Only the rename came after the last save.
    EXPECT_TRUE(fails("file -open \"" + folder + "/hostSceneErrors.ma\"", "unsaved changes"));
    // -f gets past the question of unsaved changes, so this error is about the file itself.
    EXPECT_TRUE(fails("file -open -f \"" + folder + "/noSuchScene.ma\"", "cannot open"));
    EXPECT_EQ(run("ls -type adder"), "adder1") << "a file that cannot be read leaves the scene as it was";

    struct Damaged
    {
        char const* name;
        std::string bytes;
        char const* error;
    };
    // This line is 22 bytes long with its newline, so the first record starts at byte 22. The
    // offsets in the errors below count from the start of the file.
    std::string const binaryHead = "QuorHostBinaryScene 1\n";
    std::string const asciiHead = "//QuorHost ASCII scene 1\n";
    std::string hugeCount = binaryHead;
    // A string in the binary form is its length as eight bytes in the machine's own order, then
    // the characters without a terminator.
    auto text = [](std::string const& value) {
        std::uint64_t const size = value.size();
        return std::string(reinterpret_cast<char const*>(&size), sizeof size) + value;
    };
    hugeCount += text("createNode") + text("nurbsCurve") + text("c") + text("") + text("") + text("curve") + text("c");
    // A count of about 1.1 million million points with none following: the reader has to check it
    // against the bytes that are left before making room for them.
    std::int64_t const many = 1LL << 40;
    hugeCount += std::string(reinterpret_cast<char const*>(&many), sizeof many);
    auto integer = [](std::int64_t value) { return std::string(reinterpret_cast<char const*>(&value), sizeof value); };
    double const time = 3.0;
    // 8 + 11 bytes for the keyword and 8 for the number make 27, so a record after this one starts
    // at byte 22 + 27 = 49.
    std::string const timeRecord = text("currentTime") + std::string(reinterpret_cast<char const*>(&time), sizeof time);
    // The errors must name the place. In cutAt30.mb the eight length bytes of the first keyword
    // are there but not its characters, and the error gives the record's start, 22. In hugeName.mb
    // the bad length follows 22 + 18 + 13 = 53 bytes. In truncated.mb the cut falls inside a
    // length itself.
    std::vector<Damaged> const cases = {
        // Cut at a record's keyword or inside one: the file is refused where it breaks.
        {"cutAt30.mb", whole.substr(0, 30), "record 1 at byte 22: the file is cut short or damaged there"},
        {"cutAt100.mb", whole.substr(0, 100), " at byte "},
        {"negativeKeyword.mb", binaryHead + timeRecord + integer(-1) + "createNode",
         "record 2 at byte 49: the file is cut short or damaged there"},
        {"hugeName.mb", binaryHead + text("createNode") + text("adder") + integer(1LL << 62) + "a",
         "record 1 (createNode) at byte 53: a damaged node"},
        {"notAScene.ma", "createNode adder;\n", "is no scene file"},
        {"truncated.mb", binaryHead + text("createNode") + text("adder").substr(0, 6), "damaged node"},
        {"hugeCount.mb", hugeCount, "damaged curve points"},
        {"unknownRecord.ma", asciiHead + "explode \"now\";\n", "unknown record \"explode\""},
        {"unknownType.ma", asciiHead + "createNode \"noSuchType\" \"a\" \"\" \"\";\n", "Unknown node type"},
        {"badMesh.ma",
         asciiHead + "createNode \"mesh\" \"m\" \"\" \"\";\nsetAttr \"m\" \"outMesh\" -1 \"mesh\" 1 0 0 0 1 1 3 3 0 1 2 0 0;\n",
         "damaged \"mesh\" value"},
        {"badIndex.ma", asciiHead + "createNode \"adder\" \"a\" \"\" \"\";\nsetAttr \"a\" \"input1\" 4 \"number\" 1;\n",
         "does not fit"},
        {"badAttribute.mb", binaryHead + text("createNode") + text("adder") + text("a") + text("") + text("") +
                                text("addAttr") + text("a") + text("x") + text("x") + std::string(8, '\x7f'),
         "damaged attribute"},
        {"extraWords.ma", asciiHead + "currentTime 3 4;\n", "more than it should"},
        {"missingPlugin.ma", asciiHead + "requires \"noSuchPlugin\";\n", "not loaded"},
    };
    for (Damaged const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = folder + "/" + c.name;
        {
            // The inner block closes the stream, so that all bytes are on disk before the host
            // opens the file.
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        EXPECT_TRUE(fails("file -open -force \"" + path + "\"", c.error));
        std::vector<std::string> const& errors = QuorHost::displayedErrors();
        EXPECT_TRUE(!errors.empty() && errors.back().find(path) != std::string::npos) << "the error names the file";
        // The present scene may be replaced only once the whole file has been read without error.
        EXPECT_EQ(run("ls -type adder"), "adder1") << "the scene open before stays as it was";
        // negativeKeyword.mb has a sound first record that sets the time to 3 and breaks at the
        // second. Time 1 shows that records read before the break are not left applied.
        EXPECT_EQ(run("currentTime -q"), "1");
        std::remove(path.c_str());
    }
    std::remove((folder + "/hostSceneErrors.ma").c_str());
    std::remove((folder + "/hostSceneWhole.mb").c_str());
}

struct ProgramRun
{
    // As std::system returns it: take it apart with WIFEXITED and WEXITSTATUS, not by comparing it
    // with an exit code.
    int status;
    std::string text;   // standard output and error together
};

// Runs quorHost on the test plug-in and a script of these lines; environment
// and options come before the program and before the plug-in.
ProgramRun runProgram(std::string const& name, std::string const& lines, std::string const& environment = "",
                      std::string const& options = "")
{
    std::string const folder = hostScratchFolder();
    std::string const script = folder + "/" + name + ".txt";
    std::string const output = folder + "/" + name + ".out";
    {
        // The stream has to be closed at the end of this block, or the program could start on a
        // script not yet written out.
        std::ofstream out(script);
        out << lines;
    }
    // The shell runs this line, so a NAME=value in front sets that variable for this one run only,
    // and 2>&1 after the redirection sends errors to the same file.
    std::string const command = environment + " " + QUOR_HOST_PATH + " " + options + " " + QUOR_HOST_TEST_PLUGIN +
                                " " + script + " > " + output + " 2>&1";
    int const status = std::system(command.c_str());
    std::ifstream in(output);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(script.c_str());
    std::remove(output.c_str());
    return {status, text};
}

// Runs the host as a separate process that loads the plug-in itself, so it does not need HostTest
// or its shared scene.
TEST(QuorHostProgram, RunsAScriptAndUnloadsThePlugin)
{
    ProgramRun const run = runProgram("quorHostProgram",
                                      "createNode adder\nsetAttr adder1.input1 2\ngetAttr adder1.output\ntestFlags -n\n");
    EXPECT_NE(run.text.find("// Result: adder1 //"), std::string::npos) << run.text;
    EXPECT_NE(run.text.find("// Result: 2 //"), std::string::npos) << run.text;
    // The script used the short -n, but the error gives the flag by its long name.
    EXPECT_NE(run.text.find("// Error: Flag '-number' needs 1 argument(s)."), std::string::npos) << run.text;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "a failed command gives exit status 1";
}

// With its user interface the host types keys into its view's window as the
// platform delivers them: a key is pressed and released unless -press or
// -release says which, a character types itself (in capitals with shift), a
// named key types nothing, and the modifier keys go down before it and up
// after it, each a key of its own as on a keyboard.
TEST(QuorHostProgram, ViewKeyTypesIntoTheViewsWindow)
{
#if !QUOR_HOST_HAS_INTERFACE
    // Skipping leaves the test at this point; the rest still has to compile in a build without the
    // interface.
    GTEST_SKIP() << "the host is built without its user interface";
#endif
    // The offscreen platform lets Qt open its windows without a display. The unknown key comes
    // last, after the report, so its failure cannot disturb the recorded events.
    ProgramRun const run = runProgram("quorHostViewKey",
                                      "testKeys -start\n"
                                      "viewKey z\n"
                                      "viewKey -ctrl -alt z\n"
                                      "viewKey -press -shift a\n"
                                      "viewKey -release -shift a\n"
                                      "viewKey Escape\n"
                                      "viewKey \"[\"\n"
                                      "testKeys -report\n"
                                      "viewKey notakey\n",
                                      "QT_QPA_PLATFORM=offscreen", "--ui");
    // An event reads kind:key,text,modifiers,source, with c, a and s for control, alt and shift. A
    // modifier's press already counts itself, and its release no longer does: Alt goes down with
    // "ca" and up with "c". With -press -shift a, shift stays down until the -release line lets A
    // go and then Shift.
    EXPECT_NE(run.text.find("// Result: "
                            "press:Z,z,,platform release:Z,z,,platform "
                            "press:Control,,c,platform press:Alt,,ca,platform "
                            "press:Z,z,ca,platform release:Z,z,ca,platform "
                            "release:Alt,,c,platform release:Control,,,platform "
                            "press:Shift,,s,platform press:A,A,s,platform "
                            "release:A,A,s,platform release:Shift,,,platform "
                            "press:Esc,,,platform release:Esc,,,platform "
                            "press:[,[,,platform release:[,[,,platform  //"),
              std::string::npos)
        << run.text;
    EXPECT_NE(run.text.find("viewKey: 'notakey' is no key."), std::string::npos) << run.text;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "a key that is none fails the script";
}

} // namespace
