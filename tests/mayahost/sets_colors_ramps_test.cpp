// The stand-in host's object sets with mesh components and their
// members-modified message, the colour sets of meshes, and curve ramps as
// compound array attributes: through the command language, the function
// sets and the iterators, and through a saved and opened scene.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnSet.h>
#include <maya/MGlobal.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MNodeMessage.h>
#include <maya/MObjectArray.h>
#include <maya/MObjectSetMessage.h>
#include <maya/MPlug.h>
#include <maya/MPointArray.h>
#include <maya/MRampAttribute.h>
#include <maya/MRichSelection.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>
#include <quorhost/QuorHostSelection.h>

#include "host_test_support.h"

namespace
{

class HostData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QuorHost::setEcho(false);
        // The scene belongs to the host and not to the fixture, so without this the nodes of an
        // earlier test would still be there, and a second "plane" would meet the first.
        QuorHost::newScene();
        QuorHost::clearDisplay();
    }

    static std::string run(std::string const& command) { return hostRun(command); }
    // The shown text is already checked inside, but that the command itself failed is only told by
    // the result, so a caller has to expect true.
    static bool fails(std::string const& command, std::string const& error) { return hostFails(command, error); }

    // Finds a node by name through a selection list. An unknown name is recorded with EXPECT,
    // since ASSERT cannot be used in a function that returns a value; the test then goes on with
    // the object as it is.
    static MObject node(std::string const& name)
    {
        MSelectionList list;
        MObject object;
        EXPECT_TRUE(list.add(MString(name)) == MStatus::kSuccess) << name;
        list.getDependNode(0, object);
        return object;
    }

    // Gives one path to the node, which is enough here because the tests' nodes have a single
    // instance each.
    static MDagPath path(std::string const& name)
    {
        MDagPath dag;
        MDagPath::getAPathTo(node(name), dag);
        return dag;
    }

    // Saves the scene in each form and opens it again, running check after each opening.
    template <typename Check>
    static void saveAndOpen(std::string const& stem, Check check)
    {
        for (char const* form : {"mayaAscii", "mayaBinary"})
        {
            SCOPED_TRACE(form);
            // The form is part of the name, so the text and the binary scene of one test are
            // separate files.
            std::string const file = hostScratchFolder() + "/" + stem + "_" + form;
            run("file -rename \"" + file + "\"");
            run(std::string("file -save -type \"") + form + "\"");
            // Empties the scene before opening, so that what check finds can only have come from
            // the file.
            QuorHost::newScene();
            run("file -open -force \"" + file + "\"");
            // Handles taken before the save belong to the scene that was dropped. The check has to
            // look its nodes up by name again.
            check();
            std::remove(file.c_str());
        }
    }
};

// A 2 x 2 plane: faces 0 to 3, vertices 0 to 8, vertex 4 in the middle of all four faces.
void makePlane()
{
    // The transform is called plane and its mesh planeShape; the tests use both names.
    MGlobal::executeCommand("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
}

// Lists the face indices in the order the iterator walks them. A null component means the whole
// mesh. A component of another kind puts a failure into status, if one is given, and leaves the
// list empty.
std::vector<int> facesOf(MDagPath const& mesh, MObject const& component, MStatus* status = nullptr)
{
    std::vector<int> faces;
    MItMeshPolygon it(mesh, component, status);
    for (; !it.isDone(); it.next())
        faces.push_back(it.index());
    return faces;
}

// The client data must point to an int that lives as long as the callback is registered.
void countMembersModified(MObject&, void* clientData)
{
    ++*static_cast<int*>(clientData);
}

// Edits sets by command and reads them back as text. Then it checks the refusals, the same members
// through MFnSet, and the same sets after saving and opening.
TEST_F(HostData, SetsHoldFacesAndVerticesOfMeshesAsTheCommandsGiveThem)
{
    makePlane();
    // Faces 1 and 2 are given through the transform. Adding face 0 makes one run, 0:2, and taking
    // out face 1 splits it into two entries, f[0] and f[2].
    EXPECT_EQ(run("sets -n faces plane.f[1:2]"), "faces");
    EXPECT_EQ(run("sets -q faces"), "planeShape.f[1:2]") << "a transform's components are its mesh's";
    run("sets -add faces planeShape.f[0]");
    EXPECT_EQ(run("sets -q faces"), "planeShape.f[0:2]") << "components of the same mesh join";
    run("sets -rm faces plane.f[1]");
    EXPECT_EQ(run("sets -q faces"), "planeShape.f[0] planeShape.f[2]");
    run("sets -rm faces plane.f[0] plane.f[2]");
    EXPECT_EQ(run("sets -q faces"), "") << "a mesh without a member face leaves the set";

    EXPECT_EQ(run("sets -fo -n onlyFaces plane"), "onlyFaces");
    EXPECT_EQ(run("sets -q onlyFaces"), "planeShape.f[0:3]") << "a faces-only set takes a mesh as all its faces";
    EXPECT_EQ(run("sets -v -n onlyVertices plane.vtx[*]"), "onlyVertices");
    EXPECT_EQ(run("sets -q onlyVertices"), "planeShape.vtx[0:8]");
    // One set can hold the transform as a whole and a single vertex of its mesh side by side; they
    // stay two members.
    EXPECT_EQ(run("sets -n mixed plane plane.vtx[4]"), "mixed");
    EXPECT_EQ(run("sets -q mixed"), "plane planeShape.vtx[4]");

    struct Refusal
    {
        char const* command;
        char const* error;
    };
    // The plane has faces 0 to 3, so f[4] is the first index past the end; 2:1 runs backwards and
    // x is no number. Of the last two, "nothing" names no node at all, while plane is a node but
    // not a set.
    for (Refusal const& r : {Refusal{"sets -add onlyFaces plane.vtx[0]", "takes faces only"},
                             Refusal{"sets -add onlyVertices plane.f[0]", "takes vertices only"},
                             Refusal{"sets -fo -n lights time1", "takes faces only: time1 is no mesh"},
                             Refusal{"sets plane.f[4]", "No component matches name: plane.f[4]"},
                             Refusal{"sets plane.f[2:1]", "No component matches name"},
                             Refusal{"sets plane.f[x]", "No component matches name"},
                             Refusal{"sets -add nothing plane", "no object set matches name: nothing"},
                             Refusal{"sets -q plane", "no object set matches name: plane"}})
    {
        SCOPED_TRACE(r.command);
        EXPECT_TRUE(fails(r.command, r.error));
    }
    EXPECT_EQ(run("sets -q onlyFaces"), "planeShape.f[0:3]") << "a refused edit changes nothing";
    // The set "faces" is still listed although its last member was removed above, so an empty set
    // lives on. "lights" is absent because its creation was refused.
    EXPECT_EQ(run("ls -type objectSet"), "faces onlyFaces onlyVertices mixed") << "a refused set is not left behind";

    // The function set lists component members as a mesh path and a component.
    MSelectionList members;
    // With false the members are not flattened. The list keeps the order of the query above: entry
    // 0 is the transform, entry 1 the vertex component.
    MFnSet(node("mixed")).getMembers(members, false);
    ASSERT_EQ(members.length(), 2u);
    MDagPath memberPath;
    MObject component;
    members.getDagPath(1, memberPath, component);
    EXPECT_EQ(memberPath.partialPathName(), MString("planeShape"));
    // Given the component, the iterator visits its vertices and not all nine of the mesh.
    MItMeshVertex vertices(memberPath, component);
    ASSERT_EQ(vertices.count(), 1);
    EXPECT_EQ(vertices.index(), 4);
    EXPECT_TRUE(MFnSet(node("mixed")).isMember(node("plane")));
    EXPECT_FALSE(MFnSet(node("mixed")).isMember(node("planeShape"))) << "components are no whole member";

    saveAndOpen("componentSets", [&] {
        EXPECT_EQ(run("sets -q onlyFaces"), "planeShape.f[0:3]");
        EXPECT_EQ(run("sets -q mixed"), "plane planeShape.vtx[4]");
        EXPECT_TRUE(fails("sets -add onlyFaces plane.vtx[0]", "takes faces only")) << "the restriction came back";
    });
}

// Puts one mesh into sets in four ways, by some faces, as a whole, by vertices and by a
// connection, and asks the mesh which sets it is in. A fifth set holds another plane only and must
// not appear.
TEST_F(HostData, AMeshListsTheSetsOfItsInstanceWithItsMembersInThem)
{
    makePlane();
    run("polyPlane -n other");
    run("sets -n picked plane.f[1] plane.f[3]");
    run("sets -n whole plane");
    run("sets -v -n points plane.vtx[0:2]");
    run("sets -n elsewhere other");
    run("createNode shadingEngine -n shading");
    // Membership made by a plain connection, without the sets command. The first element of
    // instObjGroups stands for the mesh's first instance, the same instance 0 that is asked for
    // below.
    run("connectAttr planeShape.instObjGroups[0] shading.dagSetMembers[0]");

    MDagPath const mesh = path("planeShape");
    MObjectArray sets;
    MObjectArray comps;
    // Fills two parallel arrays: comps[i] holds the members that belong to sets[i]. The last
    // argument false asks for every set, not just renderable ones.
    ASSERT_TRUE(MFnMesh(mesh).getConnectedSetsAndMembers(0, sets, comps, false) == MStatus::kSuccess);
    std::vector<std::string> names;
    for (unsigned int i = 0; i < sets.length(); ++i)
        names.push_back(MFnDependencyNode(sets[i]).name().str());
    // The sets come in the order they were made above, and "elsewhere" is left out. The indices
    // into comps below rely on this order.
    EXPECT_EQ(names, (std::vector<std::string>{"picked", "whole", "points", "shading"}));
    ASSERT_EQ(comps.length(), 4u);
    EXPECT_EQ(facesOf(mesh, comps[0]), (std::vector<int>{1, 3}));
    EXPECT_EQ(facesOf(mesh, comps[1]), (std::vector<int>{0, 1, 2, 3})) << "the whole mesh is all its faces";
    MStatus status;
    EXPECT_TRUE(facesOf(mesh, comps[2], &status).empty());
    EXPECT_FALSE(status == MStatus::kSuccess) << "vertices are no faces to walk";
    EXPECT_EQ(facesOf(mesh, comps[3]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(facesOf(mesh, MObject()), (std::vector<int>{0, 1, 2, 3})) << "no component: every face";
    EXPECT_TRUE(MFnDependencyNode(sets[3]).hasAttribute("surfaceShader"));
    EXPECT_FALSE(MFnDependencyNode(sets[0]).findPlug("isLayer", true).asBool());

    // The same arrays are passed again and must be refilled, not added to: they held four entries
    // and now hold one.
    ASSERT_TRUE(MFnMesh(mesh).getConnectedSetsAndMembers(0, sets, comps, true) == MStatus::kSuccess);
    ASSERT_EQ(sets.length(), 1u) << "renderable sets only: the shading group";
    EXPECT_EQ(MFnDependencyNode(sets[0]).name(), MString("shading"));
}

// Faces 0 and 3 are put into a set, then the mesh shrinks to one face. The set still names face 3,
// which no longer exists, and walking its component must give face 0 alone.
TEST_F(HostData, FacesAMeshNoLongerHasAreNotWalked)
{
    makePlane();
    run("sets -n picked plane.f[0] plane.f[3]");
    // The mesh becomes one quad.
    MFnMeshData data;
    // The data object holds the new geometry, so it can be built without adding a mesh node to the
    // scene.
    MObject geometry = data.create();
    MPointArray points;
    for (MPoint const& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(1, 0, 1), MPoint(0, 0, 1)})
        points.append(p);
    // One entry with the value 4: a single polygon with four corners.
    MIntArray counts(1u, 4);
    MIntArray connects;
    for (int v : {0, 1, 2, 3})
        connects.append(v);
    MFnMesh().create(4, 1, points, counts, connects, geometry);
    // Writing the plug exchanges the geometry under the same node, so the set's membership is not
    // edited.
    ASSERT_TRUE(MFnDependencyNode(node("planeShape")).findPlug("outMesh", true).setValue(geometry) == MStatus::kSuccess);
    MDagPath const mesh = path("planeShape");
    MObjectArray sets;
    MObjectArray comps;
    MFnMesh(mesh).getConnectedSetsAndMembers(0, sets, comps, false);
    ASSERT_EQ(comps.length(), 1u);
    EXPECT_EQ(facesOf(mesh, comps[0]), std::vector<int>{0});
}

// Counts the messages a set sends. A message is due when the membership really changes, not
// whenever an edit is asked for.
TEST_F(HostData, ChangingASetsMembersTellsItsWatchers)
{
    makePlane();
    run("polyPlane -n other");
    run("sets -n guides plane.f[0]");
    MObject set = node("guides");
    int told = 0;
    MStatus status;
    // The callback writes to a local variable, so it must be gone before the test returns;
    // deleting the set at the end sees to that.
    MCallbackId const id = MObjectSetMessage::addSetMembersModifiedCallback(set, countMembersModified, &told, &status);
    ASSERT_TRUE(status == MStatus::kSuccess);
    MObject notASet = node("plane");
    // Uses the same counter, so a callback wrongly registered on the transform would also show up
    // in the counts below.
    MObjectSetMessage::addSetMembersModifiedCallback(notASet, countMembersModified, &told, &status);
    EXPECT_FALSE(status == MStatus::kSuccess) << "only sets have members";

    struct Step
    {
        char const* command;
        int told;   // after the command
    };
    // The counts run on from step to step. Adding face 1 again and removing face 3, which is no
    // member, leave them unchanged, and so does moving the plane. Removing 0:1 takes out two faces
    // in one command and counts once, from 2 to 3.
    for (Step const& step : {Step{"sets -add guides plane.f[1]", 1}, Step{"sets -add guides plane.f[1]", 1},
                             Step{"sets -add guides other", 2}, Step{"sets -rm guides plane.f[3]", 2},
                             Step{"sets -rm guides plane.f[0:1]", 3}, Step{"setAttr plane.translateX 2", 3},
                             Step{"delete other", 4}})
    {
        SCOPED_TRACE(step.command);
        run(step.command);
        EXPECT_EQ(told, step.told);
    }
    EXPECT_EQ(run("sets -q guides"), "") << "a deleted member leaves its sets";
    MFnSet(set).addMember(node("plane"));
    EXPECT_EQ(told, 5) << "the function set tells too";
    run("delete guides");
    // A failure is the expected answer here: the id is no longer registered once the set is
    // deleted.
    EXPECT_FALSE(MMessage::removeCallback(id) == MStatus::kSuccess) << "the callback went with its set";
}

// Stores a weighted selection first and reads it with soft selection off, then on, then after a
// new scene.
TEST_F(HostData, TheRichSelectionIsTheSoftSelectionWhileItIsOn)
{
    makePlane();
    MFnSingleIndexedComponent fn;
    MObject const vertices = fn.create(MFn::kMeshVertComponent);
    fn.addElement(4);
    fn.addElement(1);
    // The first argument is the position in the component, not the vertex. Position 0 is vertex 4
    // with weight 1, position 1 is vertex 1 with weight 0.25.
    fn.setWeight(0, MWeight(1.0f));
    fn.setWeight(1, MWeight(0.25f));
    MSelectionList weighted;
    weighted.add(path("plane"), vertices);
    MRichSelection given;
    given.setSelection(weighted);
    ASSERT_TRUE(MGlobal::setRichSelection(given) == MStatus::kSuccess);
    // Gives the active selection a whole object, which is what the fallback returns below. The
    // rich selection set before survives this, as the second half of the test reads it back.
    run("select -r plane");

    // Soft selection off: the active selection, or nothing without it.
    MRichSelection rich;
    // False forbids falling back to the active selection, so with soft selection off there is
    // nothing to answer. The next call leaves the argument out and gets the fallback.
    EXPECT_FALSE(MGlobal::getRichSelection(rich, false) == MStatus::kSuccess);
    ASSERT_TRUE(MGlobal::getRichSelection(rich) == MStatus::kSuccess);
    MSelectionList list;
    rich.getSelection(list);
    ASSERT_EQ(list.length(), 1u);
    MDagPath dag;
    MObject component;
    list.getDagPath(0, dag, component);
    // A null component shows that this is the plainly selected plane and not the weighted
    // vertices.
    EXPECT_TRUE(component.isNull());

    QuorHost::setSoftSelection(true);
    ASSERT_TRUE(MGlobal::getRichSelection(rich, false) == MStatus::kSuccess);
    rich.getSelection(list);
    ASSERT_EQ(list.length(), 1u);
    list.getDagPath(0, dag, component);
    EXPECT_TRUE(dag == path("plane"));
    MFnSingleIndexedComponent const read(component);
    ASSERT_TRUE(read.hasWeights());
    // Elements keep the order they were added in, 4 and then 1, so position 1 holds vertex 1 and
    // its weight.
    EXPECT_EQ(read.element(1), 1);
    EXPECT_FLOAT_EQ(read.weight(1).influence(), 0.25f);

    // A new scene has no soft selection.
    QuorHost::newScene();
    EXPECT_FALSE(MGlobal::getRichSelection(rich, false) == MStatus::kSuccess);
}

// Fills two colour sets through commands and the function set, reads them per vertex and per
// face-vertex, then checks refusals and a saved scene.
TEST_F(HostData, ColourSetsHoldAColourPerFaceVertex)
{
    makePlane();
    MFnMesh mesh(path("planeShape"));
    EXPECT_EQ(run("polyColorSet -q -acs plane"), "");
    // A mesh without colour sets gets one at its first colour.
    run("polyColorPerVertex -rgb 1 0 0 plane.vtx[4]");
    EXPECT_EQ(run("polyColorSet -q -acs plane"), "colorSet1");
    EXPECT_EQ(run("polyColorSet -q -ccs plane"), "colorSet1");
    EXPECT_EQ(run("polyColorSet -cr -cs dirt plane"), "dirt");
    EXPECT_EQ(mesh.currentColorSetName(), MString("dirt")) << "a new set becomes current";
    // Colours go into the current set, now "dirt", and leave colorSet1 alone. Only green is given.
    run("polyColorPerVertex -g 0.5 plane");
    // One face-vertex of the middle vertex gets a colour of its own.
    ASSERT_TRUE(mesh.setFaceVertexColor(MColor(0.0f, 0.0f, 1.0f), 2, 4) == MStatus::kSuccess);
    EXPECT_FALSE(mesh.setFaceVertexColor(MColor(), 0, 8) == MStatus::kSuccess) << "face 0 has no vertex 8";

    struct Case
    {
        char const* set;
        int vertex;
        std::vector<float> reds;   // red of each face-vertex of the vertex, in face order
        std::vector<float> blues;
    };
    // The middle vertex 4 has four face-vertices, the corners 0 and 8 one each. In "dirt" the blue
    // of vertex 4 stands third because it was set on face 2. Vertex 0 was not coloured in
    // colorSet1, and -1 marks a face-vertex without a colour.
    for (Case const& c : {Case{"colorSet1", 4, {1, 1, 1, 1}, {0, 0, 0, 0}},
                          Case{"colorSet1", 0, {-1}, {-1}},
                          Case{"dirt", 4, {0, 0, 0, 0}, {0, 0, 1, 0}},
                          Case{"dirt", 8, {0}, {0}}})
    {
        SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.vertex));
        MString const name(c.set);
        MItMeshVertex it(path("planeShape"));
        while (!it.isDone() && it.index() != c.vertex)
            it.next();
        MColorArray colors;
        // Passing the name reads that set even when it is not the current one, as with colorSet1
        // here.
        ASSERT_TRUE(it.getColors(colors, &name) == MStatus::kSuccess);
        std::vector<float> reds;
        std::vector<float> blues;
        for (unsigned int i = 0; i < colors.length(); ++i)
        {
            reds.push_back(colors[i].r);
            blues.push_back(colors[i].b);
        }
        EXPECT_EQ(reds, c.reds);
        EXPECT_EQ(blues, c.blues);
    }
    MColorArray all;
    mesh.getFaceVertexColors(all);
    // Four quads with four corners each.
    ASSERT_EQ(all.length(), 16u);
    EXPECT_FLOAT_EQ(all[0].g, 0.5f) << "channels not given keep their values";
    EXPECT_FLOAT_EQ(all[0].a, 1.0f);

    for (auto const& r : {std::make_pair("polyColorSet -cr -cs dirt plane", "taken"),
                          std::make_pair("polyColorSet -ccs -cs nothing plane", "no colour set 'nothing'"),
                          std::make_pair("polyColorPerVertex -rgb 1 1 1 plane.f[0]", "give vertices"),
                          std::make_pair("polyColorPerVertex -rgb 1 1 1 time1", "time1 is no mesh")})
    {
        SCOPED_TRACE(r.first);
        EXPECT_TRUE(fails(r.first, r.second));
    }

    saveAndOpen("colourSets", [&] {
        // A new function set is needed, since "mesh" refers to the shape of the scene that was
        // closed.
        MFnMesh opened(path("planeShape"));
        EXPECT_EQ(run("polyColorSet -q -acs plane"), "colorSet1 dirt");
        EXPECT_EQ(opened.currentColorSetName(), MString("dirt"));
        MColorArray colors;
        opened.getFaceVertexColors(colors);
        ASSERT_EQ(colors.length(), all.length());
        // An exact comparison holds here: 0, 0.5 and 1 have exact float values and short decimal
        // forms, so the text scene loses nothing either.
        for (unsigned int i = 0; i < colors.length(); ++i)
            EXPECT_TRUE(colors[i].r == all[i].r && colors[i].g == all[i].g && colors[i].b == all[i].b) << i;
    });
}

int g_outMeshDirty = 0;

// The last argument asks for the long attribute name, without which the comparison with "outMesh"
// would not match. Other plugs that get dirty are not counted.
void countOutMesh(MObject&, MPlug& plug, void*)
{
    if (plug.partialName(false, false, false, false, false, true) == MString("outMesh"))
        ++g_outMeshDirty;
}

// Whatever reads the mesh learns of a change by the dirty message of outMesh, so each kind of
// colour edit has to send one.
TEST_F(HostData, ColourEditsReachWhatReadsTheMesh)
{
    makePlane();
    MObject shape = node("planeShape");
    g_outMeshDirty = 0;
    MCallbackId const id = MNodeMessage::addNodeDirtyPlugCallback(shape, countOutMesh);
    // The third edit makes "dirt" current although creating it had already done so; it is still
    // expected to send the message.
    for (char const* edit : {"polyColorSet -cr -cs dirt plane", "polyColorPerVertex -r 1 plane.vtx[0]",
                             "polyColorSet -ccs -cs dirt plane", "polyColorSet -d -cs dirt plane"})
    {
        int const before = g_outMeshDirty;
        run(edit);
        // Greater, not one more: an edit may dirty the plug several times.
        EXPECT_GT(g_outMeshDirty, before) << edit;
    }
    MMessage::removeCallback(id);
}

// A node with a curve ramp "profile", added as the plug-in adds one to its nodes.
MObject nodeWithRamp()
{
    MGlobal::executeCommand("createNode transform -n holder");
    MSelectionList list;
    list.add("holder");
    MObject holder;
    list.getDependNode(0, holder);
    // Adds the attribute to this one node and not to its type, so other transforms have no
    // "profile".
    MFnDependencyNode(holder).addAttribute(MRampAttribute::createCurveRamp("profile", "pf"));
    return holder;
}

// Turns each entry into {index, position, value, interpolation}, all as floats, so that one
// comparison covers a whole ramp. getEntries fills four parallel arrays, one item per entry.
std::vector<std::vector<float>> entriesOf(MObject const& node)
{
    MRampAttribute ramp(MFnDependencyNode(node).findPlug("profile", true));
    MIntArray indices;
    MFloatArray positions;
    MFloatArray values;
    MIntArray interps;
    ramp.getEntries(indices, positions, values, interps);
    std::vector<std::vector<float>> entries;
    for (unsigned int i = 0; i < indices.length(); ++i)
        entries.push_back({static_cast<float>(indices[i]), positions[i], values[i], static_cast<float>(interps[i])});
    return entries;
}

// Edits one ramp by turns through MRampAttribute and through commands on its elements, and expects
// each side to see what the other wrote.
TEST_F(HostData, RampEntriesArePlugsOfTheRampsElements)
{
    MObject const holder = nodeWithRamp();
    MPlug const plug = MFnDependencyNode(holder).findPlug("profile", true);
    MStatus status;
    MRampAttribute ramp(plug, &status);
    ASSERT_TRUE(status == MStatus::kSuccess);
    EXPECT_EQ(ramp.getNumEntries(), 0u);
    // translate is a compound too, but not a ramp, and the constructor reports that through
    // status.
    MRampAttribute notARamp(MFnDependencyNode(holder).findPlug("translate", true), &status);
    EXPECT_FALSE(status == MStatus::kSuccess);

    MFloatArray positions;
    MFloatArray values;
    MIntArray interps;
    // The positions are out of order on purpose: entries keep the index they were given in, so 0.8
    // stays at index 0 and is not sorted behind 0.2.
    for (std::pair<float, float> const& entry : {std::make_pair(0.8f, 0.25f), std::make_pair(0.2f, 0.75f),
                                                std::make_pair(0.5f, 0.5f)})
    {
        positions.append(entry.first);
        values.append(entry.second);
        interps.append(MRampAttribute::kSpline);
    }
    // setRamp takes the values before the positions, while addEntries and getEntries take the
    // positions first. Both are float arrays, so the compiler does not notice a swap.
    ASSERT_TRUE(ramp.setRamp(values, positions, interps) == MStatus::kSuccess);
    EXPECT_EQ(plug.numElements(), 3u) << "each entry is an element of the ramp";
    EXPECT_EQ(run("getAttr holder.profile[2].profile_FloatValue"), "0.5");
    EXPECT_EQ(run("getAttr holder.profile[2].profile_Interp"), "3");
    run("setAttr holder.profile[1].profile_FloatValue 0.125");
    // Writing to an element that does not exist creates it. Indices 3 and 4 stay absent, so the
    // ramp has four entries, not six.
    run("setAttr holder.profile[5].profile_Position 0.9");
    EXPECT_EQ(entriesOf(holder), (std::vector<std::vector<float>>{
                                     {0, 0.8f, 0.25f, 3}, {1, 0.2f, 0.125f, 3}, {2, 0.5f, 0.5f, 3}, {5, 0.9f, 0, 1}}))
        << "entries in index order; a new element takes the value 0 and linear interpolation";
    run("removeMultiInstance -b on holder.profile[0]");
    // After index 0 is removed, 1, 2 and 5 remain. The three added entries become 6, 7 and 8, and
    // deleting 2 leaves 1, 5, 6, 7 and 8: five entries.
    ramp.addEntries(positions, values, interps);
    MIntArray gone;
    gone.append(2);
    ramp.deleteEntries(gone);
    std::vector<std::vector<float>> const entries = entriesOf(holder);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], (std::vector<float>{1, 0.2f, 0.125f, 3}));
    EXPECT_EQ(entries[1][0], 5.0f);
    EXPECT_EQ(entries[2], (std::vector<float>{6, 0.8f, 0.25f, 3})) << "added entries follow the last index";
    EXPECT_TRUE(fails("removeMultiInstance holder.profile", "is no array element"));

    ASSERT_TRUE(ramp.setRamp(0.5f, 0.1f) == MStatus::kSuccess);
    EXPECT_EQ(entriesOf(holder), (std::vector<std::vector<float>>{{0, 0.1f, 0.5f, 1}})) << "setRamp replaces them all";
    // Puts three entries back for the saved scene. Their indices start at 0 again, and the value
    // at index 1 is 0.75, not the 0.125 set by command earlier.
    ASSERT_TRUE(ramp.setRamp(values, positions, interps) == MStatus::kSuccess);
    saveAndOpen("ramps", [&] {
        EXPECT_EQ(entriesOf(node("holder")),
                  (std::vector<std::vector<float>>{{0, 0.8f, 0.25f, 3}, {1, 0.2f, 0.75f, 3}, {2, 0.5f, 0.5f, 3}}));
    });
}

std::vector<std::string> g_dirtyPlugs;

// Records the full plug name with node and element index, so a test can tell which entry was
// meant.
void recordPlug(MObject&, MPlug& plug, void*)
{
    g_dirtyPlugs.push_back(plug.name().str());
}

TEST_F(HostData, EditingARampEntryDirtiesIt)
{
    MObject holder = nodeWithRamp();
    g_dirtyPlugs.clear();
    MCallbackId const id = MNodeMessage::addNodeDirtyPlugCallback(holder, recordPlug);
    run("setAttr holder.profile[0].profile_Position 0.3");
    // Exactly one message, for the child that was set; its element and the ramp are not reported
    // separately.
    EXPECT_EQ(g_dirtyPlugs, std::vector<std::string>{"holder.profile[0].profile_Position"});
    g_dirtyPlugs.clear();
    run("removeMultiInstance holder.profile[0]");
    // Removing an element is reported on the array itself, as the element's own plug no longer
    // exists.
    EXPECT_EQ(g_dirtyPlugs, std::vector<std::string>{"holder.profile"});
    // The node outlives the test body, so the callback is removed by hand.
    MMessage::removeCallback(id);
}

} // namespace
