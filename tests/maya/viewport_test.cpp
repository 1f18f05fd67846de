// The main shape node in the viewport: the plug-in draws the node's
// evaluated result through its sub-scene override in the stand-in host's
// viewport, which records every render item, stream and shader it gets.
// The hair-curve streams and the shader documents are also checked on their
// own, without a viewport.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <maya/MAnimControl.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFragmentManager.h>
#include <maya/MGlobal.h>
#include <maya/MHWGeometry.h>
#include <maya/MSelectionList.h>
#include <maya/MShaderManager.h>
#include <maya/MViewport2Renderer.h>

#include <quorhost/QuorHostControl.h>
#include <quorhost/QuorHostViewport.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorNode.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "maya_test_support.h"
#include "strands/zkQuorData.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaShaderXML.h"
#include "zkQuorMayaViewportBuffers.h"

namespace
{

using MHWRender::MFrameContext;
using MHWRender::MGeometry;
using MHWRender::MRenderItem;
using QuorHost::RecordedGeometry;
using QuorHost::RecordedStream;

// Names are resolved through a selection list, the API's way from a name to an MObject. The
// statuses are not looked at here, so callers pass names of nodes they have just created.
MObject nodeNamed(std::string const& name)
{
    MSelectionList list;
    list.add(MString(name));
    MObject node;
    list.getDependNode(0, node);
    return node;
}

// Reads the whole file in one go through its stream buffer. A file that does not open contributes
// no characters and the result is an empty string, which then shows up in exampleGraph, where the
// parse is expected to succeed.
std::string readText(std::string const& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The example graph with one of its nodes as the root, or with a Group node
// after grow1 as the root (its members are the feedback points).
std::shared_ptr<zkQuorGraph> exampleGraph(std::string const& root)
{
    // The graph is built anew on each call, so a test may change its root or parameters without
    // touching another test's graph. Each round of edits is followed by a refresh before the graph
    // is used further.
    auto graph = std::make_shared<zkQuorGraph>();
    EXPECT_TRUE(graph->initWithMetadata(readText(QUOR_EXAMPLE_GRAPH), true));
    graph->refresh();
    if (root == "group1")
    {
        // The new node's id is kept because the parameters, the connection and the root are all
        // set by id, not by name.
        ZK::ID const group = graph->mutation().createNode("group1", "group", ZK::ID());
        graph->refresh();
        graph->mutation().setParameter(group, "groupName", std::string("picked"));
        graph->mutation().setParameter(group, "radius", 3.0f);
        // Output 0 of grow1 feeds input 0 of the group, so the group passes on the grown fibres
        // and can pick its members from them.
        graph->mutation().connect(graph->getNode(std::string("grow1"))->id(), 0, group, 0);
        graph->mutation().setRootNode(group);
    }
    else
        graph->mutation().setRootNode(graph->getNode(root)->id());
    // The root is switched in both branches above, so this last refresh covers either way of
    // choosing it.
    graph->refresh();
    return graph;
}

// The result the core gives for the graph over the host's mesh "scalp",
// with the context the node evaluates in.
std::shared_ptr<zkQuorData> coreResult(std::shared_ptr<zkQuorGraph> const& graph)
{
    // The copy is made through the same encoded string that useGraph stores on the node, so both
    // evaluations start from the same serialised state. It also keeps the mesh added below out of
    // the caller's graph, which the tests encode and query separately.
    auto copy = std::make_shared<zkQuorGraph>();
    EXPECT_TRUE(copy->decode64(graph->encode64()));
    copy->addObject(zkQuorMayaContext::retrieveObject(nodeNamed("scalp"), MObject(), nullptr));
    // The scene's current time is used both as the sample time and as the execution time. The node
    // gets its time from time1.outTime, so the two results are comparable only when both use this
    // value.
    float const time = static_cast<float>(MAnimControl::currentTime().value());
    copy->setSampleTime(time);
    zkQuorGraphExecution execution(copy);
    return execution.execute(std::make_shared<zkQuorMayaContext>(), time, std::make_shared<zkQuorGraphStatistics>(),
                             true);
}

// Fixture that gives each test a scene with one mesh and one plug-in shape reading it. A test
// normally sets a graph with useGraph, changes attributes through commands, calls draw() and then
// inspects the returned container, with updates() telling whether that draw rebuilt anything.
class Viewport : public PluginInProcess
{
protected:
    void SetUp() override
    {
        PluginInProcess::SetUp();
        // The viewport is cleared before the scene is built, so that recorded items and counters
        // from an earlier test do not mix with those of this one.
        QuorHost::resetViewport();
        // A plane of 8 by 8 quads lying flat at y = 0. The mesh test relies on both facts: it
        // expects 384 triangle corners and an upward normal.
        run("polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform");
        // The shape gets a fixed name because the connection in makeNode, the lookup in coreResult
        // and the render item "scalp" in the shading test all use it.
        run("rename scalpTransformShape scalp");
        makeNode();
    }

    void TearDown() override { QuorHost::resetViewport(); }

    // The shape zkQuorMaya1 under furTransform, on the mesh; it takes the
    // graph it is given before its first evaluation.
    void makeNode()
    {
        run("createNode transform -n furTransform");
        run("createNode zkQuorMaya -p furTransform");
        // Without this connection the node would not follow the scene time that coreResult
        // evaluates at.
        run("connectAttr time1.outTime zkQuorMaya1.currentTime");
        // The world-space mesh is connected, not the local one, so moving scalpTransform alone
        // changes the node's input. The rebuild test counts on that in its step where the mesh
        // moves.
        run("connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
        // createNode leaves the new node selected, and a selected node also draws its bounding
        // box. Clearing the selection lets a test decide for itself whether the box is expected.
        run("select -clear");
        // The drawing override's attributes, as the host's DAG nodes have them.
        run("addAttr -ln overrideEnabled -at bool zkQuorMaya1");
        // The default of 1 keeps the shape visible when a test turns overrideEnabled on just to
        // change the level of detail.
        run("addAttr -ln overrideVisibility -at bool -dv 1 zkQuorMaya1");
        run("addAttr -ln overrideLevelOfDetail -at short zkQuorMaya1");
        // Looked up again on each call, because a test may delete the node and make a new one,
        // which leaves the earlier handle pointing at the deleted node.
        m_node = nodeNamed("zkQuorMaya1");
    }

    void useGraph(std::shared_ptr<zkQuorGraph> const& graph)
    {
        // The attribute has the plug-in's own data type, so the type is named in the command and
        // the encoded graph follows as one quoted string.
        run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + graph->encode64() + "\"");
    }

    // Draws the node once in the given display style and returns its container. Tests fetch the
    // container and its items again after a further draw, since an update may replace them.
    MHWRender::MSubSceneContainer* draw(unsigned int style = MFrameContext::kGouraudShaded)
    {
        return QuorHost::drawSubScene(m_node, style);
    }

    // A running total for m_node, so tests compare it with the number of rebuilds expected so far,
    // not with the effect of the last draw alone.
    int updates() const { return QuorHost::subSceneUpdates(m_node); }

    // The names are collected in a set, so two items of the same name would count once. Where that
    // matters, a test also compares the container's own count.
    static std::set<std::string> itemNames(MHWRender::MSubSceneContainer const& container)
    {
        std::set<std::string> names;
        MHWRender::MSubSceneContainer::Iterator* it = container.getIterator();
        while (MRenderItem* item = it->next())
            names.insert(item->name().str());
        // The container hands out an iterator that the caller has to give back with destroy(); it
        // is not deleted directly.
        it->destroy();
        return names;
    }

    // Handle of the shape that draw() and updates() work on. It is set by makeNode and is stale
    // once that node is deleted.
    MObject m_node;
};

// Flattens a stream into count times dimension floats: 6 points of dimension 3 give 18 values. A
// missing stream gives an empty vector, so a comparison fails with a readable message instead of
// dereferencing null.
std::vector<float> values(RecordedStream const* stream)
{
    if (!stream)
        return {};
    return std::vector<float>(stream->floats(), stream->floats() + stream->count() * std::size_t(stream->dimension));
}

// Element i of a stream with three floats per element; i = 2 reads floats 6, 7 and 8. It must not
// be used on cvWidth, which has one float per element, and i has to be below count().
Imath::V3f at(RecordedStream const& stream, std::size_t i)
{
    float const* v = stream.floats() + 3 * i;
    return Imath::V3f(v[0], v[1], v[2]);
}

TEST_F(Viewport, TheExampleResultIsOneItemPerObjectWithTheBoxAndTheFeedback)
{
    // The group node is the root here because its members supply the feedback points; with grow1
    // as the root there would be no group to take them from.
    std::shared_ptr<zkQuorGraph> const graph = exampleGraph("group1");
    useGraph(graph);
    run("setAttr zkQuorMaya1.drawFeedback 1");
    run("setAttr zkQuorMaya1.color 0.25 0.5 0.75");
    run("select zkQuorMaya1");
    // The expectation comes from running the same graph through the core directly, so the test
    // holds for whatever the example grows and has no object names or point counts written into
    // it.
    std::shared_ptr<zkQuorData> const expected = coreResult(graph);
    ASSERT_TRUE(expected);
    ASSERT_GT(expected->numObjects(), 0u);

    MHWRender::MSubSceneContainer* const container = draw();
    ASSERT_NE(container, nullptr);
    std::set<std::string> names = {"zkQuorMayaSubSceneBoundingBox", "zkQuorMayaSubScenePointFeedback"};
    for (auto const& object : expected->objects())
        names.insert(object->getName());
    EXPECT_EQ(itemNames(*container), names);
    // Complements the set comparison above: an item that was added twice under one name would pass
    // there but raise this count.
    EXPECT_EQ(container->count(), static_cast<int>(names.size()));

    // The fibres: line segments with the hair shader and its streams.
    std::shared_ptr<ZK::GeoObject> fibres;
    // If the result had several fibre objects, the last one would be kept. The checks that follow
    // look at this one object in detail.
    for (auto const& object : expected->objects())
        if (object->getGeometryType() == ZK::GeometryType::Fibres)
            fibres = object;
    ASSERT_TRUE(fibres);
    MRenderItem const* const item = container->find(MString(fibres->getName()));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type(), MRenderItem::MaterialSceneItem);
    EXPECT_EQ(item->primitive(), MGeometry::kLines);
    EXPECT_EQ(item->drawMode(), MGeometry::kWireframe | MGeometry::kShaded | MGeometry::kTextured);
    EXPECT_TRUE(item->castsShadows() && item->receivesShadows() && !item->excludedFromPostEffects());
    ASSERT_NE(item->getShader(), nullptr);
    EXPECT_EQ(item->getShader()->source(), "zkQuorMayaQuorShaderGraph");
    EXPECT_EQ(item->getShader()->structOutput(), "outSurfaceFinal");
    ASSERT_NE(item->getShader()->parameterValues("ior"), nullptr);
    EXPECT_FLOAT_EQ(item->getShader()->parameterValues("ior")->front(), 1.55f);
    // The expected value is read back from the node's attribute, not written as a constant, so the
    // check ties the shader parameter to the attribute and survives a change of its default.
    EXPECT_FLOAT_EQ(item->getShader()->parameterValues("intensityR")->front(),
                    std::stof(run("getAttr zkQuorMaya1.shaderSpecularIntensity")));

    RecordedGeometry const& geometry = *item->m_recorded;
    std::vector<std::string> streams;
    for (RecordedStream const& stream : geometry.streams)
        streams.push_back(stream.name);
    // Compared as a vector, so the order of the streams is checked along with their names.
    EXPECT_EQ(streams, (std::vector<std::string>{"positions", "normals", "tangents", "cvWidth", "cvMS", "cvColor"}));
    // Attributes are read at their own stored time, so the lookup does not depend on the current
    // frame.
    auto const& P = fibres->getAttributeAs<Imath::V3f>("P")->readable(fibres->getAttributeAs<Imath::V3f>("P")->time());
    auto const& counts = fibres->getAttributeAs<int>("numVertices")->readable(
        fibres->getAttributeAs<int>("numVertices")->time());
    RecordedStream const* const positions = geometry.stream("positions");
    ASSERT_NE(positions, nullptr);
    ASSERT_EQ(positions->count(), P.size());
    // A sample of the points is enough once the sizes agree: indices 0, 97, 194 and so on. The
    // size check has to come first, as it keeps the reads inside the stream.
    for (std::size_t i = 0; i < P.size(); i += 97)
        EXPECT_EQ(at(*positions, i), P[i]) << i;
    // The cvMS stream carries the same values as the positions, float for float.
    EXPECT_EQ(values(geometry.stream("cvMS")), values(positions));
    EXPECT_EQ(geometry.stream("cvWidth")->dimension, 1);
    EXPECT_EQ(geometry.stream("cvWidth")->semantic, MGeometry::kTexture);
    std::vector<float> const widths = values(geometry.stream("cvWidth"));
    auto const width = fibres->getAttributeAs<float>("width");
    // Fibres without a width attribute are expected to get 0.015 at each point. When the attribute
    // exists, the comparison assumes that it holds one value per point.
    std::vector<float> const stored = width ? width->readable(width->time()) : std::vector<float>(P.size(), 0.015f);
    EXPECT_EQ(widths, stored);
    // Without "diffuseColor" every point takes the node's colour.
    ASSERT_FALSE(fibres->getAttributeAs<Imath::V3f>("diffuseColor"));
    RecordedStream const* const colours = geometry.stream("cvColor");
    for (std::size_t i = 0; i < P.size(); i += 101)
        EXPECT_EQ(at(*colours, i), Imath::V3f(0.25f, 0.5f, 0.75f));
    // One index pair per segment, strand after strand.
    std::size_t segments = 0;
    // A strand of n points has n - 1 segments, and one with fewer than two points has none. Counts
    // of 3, 1 and 2 would give 2 + 0 + 1 = 3 segments and so 6 indices.
    for (int count : counts)
        segments += count >= 2 ? std::size_t(count - 1) : 0;
    ASSERT_EQ(geometry.indexCount(), 2 * segments);
    std::uint32_t const* indices = geometry.indexValues();
    // Both ends of a segment are neighbouring points of one strand, so the second index is the
    // first plus one. A pair that jumped from one strand to another strand's later point would
    // break this.
    for (std::size_t s = 0; s < segments; ++s)
        ASSERT_EQ(indices[2 * s] + 1, indices[2 * s + 1]) << s;
    EXPECT_EQ(indices[0], 0u);
    // Tangents follow the strands.
    RecordedStream const* const tangents = geometry.stream("tangents");
    // The first point has no predecessor, so its tangent is the normalised direction to the second
    // point. The comparison has a small tolerance because both sides are normalised separately.
    Imath::V3f const first = (P[1] - P[0]).normalized();
    EXPECT_NEAR((at(*tangents, 0) - first).length(), 0.0f, 1e-6f);
    EXPECT_TRUE(geometry.hasBounds);
    EXPECT_FLOAT_EQ(static_cast<float>(geometry.bounds.max().y), fibres->boundingBox(false).max.y);

    // The bounding box (the node is selected) and the feedback points.
    MRenderItem const* const box = container->find("zkQuorMayaSubSceneBoundingBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type(), MRenderItem::NonMaterialSceneItem);
    EXPECT_EQ(box->drawMode(), MGeometry::kAll);
    // Eight corners, and twelve edges drawn as lines with two indices each, which makes the 24
    // indices checked next.
    EXPECT_EQ(box->m_recorded->stream("positions")->count(), 8u);
    EXPECT_EQ(box->m_recorded->indexCount(), 24u);
    ASSERT_NE(box->getShader(), nullptr);
    EXPECT_EQ(box->getShader()->source(), "k3dSolidShader");
    std::vector<float> const lead = *box->getShader()->parameterValues("solidColor");
    EXPECT_EQ(lead, (std::vector<float>{0.26f, 1.0f, 0.64f, 1.0f})) << "the lead wireframe colour";
    MRenderItem const* const feedback = container->find("zkQuorMayaSubScenePointFeedback");
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->isEnabled());
    EXPECT_EQ(feedback->primitive(), MGeometry::kPoints);
    std::vector<Imath::V3f> points;
    // The points are asked from the graph together with the result that was evaluated, giving the
    // list the feedback item should show. The list must not be empty, or the count comparisons
    // below would prove nothing.
    graph->getDrawables(expected, points);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(feedback->m_recorded->stream("positions")->count(), points.size());
    EXPECT_EQ(feedback->m_recorded->indexCount(), points.size());
    EXPECT_EQ(*feedback->getShader()->parameterValues("solidColor"), (std::vector<float>{1.0f, 0.1f, 0.5f, 1.0f}));
    // The fibres cast shadows, so filling their buffers has to tell the host that its lights and
    // shadows are out of date.
    EXPECT_GT(QuorHost::lightsAndShadowsDirtyCount(), 0);
}

TEST_F(Viewport, TheBundledExampleCacheIsOneItemPerResultObject)
{
    // The example a newcomer runs first, written by its own program and read
    // by the node in cache mode.
    std::string const folder = scratchFolder("viewport_example");
    // The writer gets the target folder as its argument and its output goes to a log in that
    // folder, which keeps the test output short. The exit status is asserted because all that
    // follows reads the file it writes.
    std::string const write = std::string(QUOR_WRITE_EXAMPLE_PATH) + " " + folder + " > " + folder + "/write.log";
    ASSERT_EQ(std::system(write.c_str()), 0);
    std::string const cache = folder + "/example.fur";
    // File mode 1 makes the node take its graph from the cache file, so this test does not call
    // useGraph.
    run("setAttr zkQuorMaya1.fileMode 1");
    run("setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + cache + "\"");
    run("select zkQuorMaya1");

    // The expected result is evaluated from the same file, with the same time for sampling and
    // execution. Unlike in coreResult, no scene mesh is added to the graph.
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(cache);
    ASSERT_TRUE(graph);
    float const time = static_cast<float>(MAnimControl::currentTime().value());
    graph->setSampleTime(time);
    zkQuorGraphExecution execution(graph);
    std::shared_ptr<zkQuorData> const expected =
        execution.execute(std::make_shared<zkQuorMayaContext>(), time, std::make_shared<zkQuorGraphStatistics>(), true);
    ASSERT_TRUE(expected);

    MHWRender::MSubSceneContainer* const container = draw();
    ASSERT_NE(container, nullptr);
    std::set<std::string> names = {"zkQuorMayaSubSceneBoundingBox"};
    std::size_t fibres = 0;
    for (auto const& object : expected->objects())
    {
        names.insert(object->getName());
        // Objects of other kinds still have to appear by name in the container, but the stream
        // checks below apply to curves alone.
        if (object->getGeometryType() != ZK::GeometryType::Fibres)
            continue;
        ++fibres;
        MRenderItem const* const item = container->find(MString(object->getName()));
        ASSERT_NE(item, nullptr) << object->getName();
        EXPECT_EQ(item->primitive(), MGeometry::kLines);
        auto const P = object->getAttributeAs<Imath::V3f>("P");
        RecordedStream const* const positions = item->m_recorded->stream("positions");
        ASSERT_NE(positions, nullptr);
        ASSERT_EQ(positions->count(), P->readable(P->time()).size());
        // Comparing the last point, after the sizes have been found equal, shows that the stream
        // was filled right to its end.
        EXPECT_EQ(at(*positions, positions->count() - 1), P->readable(P->time()).back());
    }
    // Guards the loop above, whose checks would all be skipped if the result held no fibres.
    EXPECT_EQ(fibres, 1u) << "the example makes one fur object";
    EXPECT_EQ(itemNames(*container), names);
}

TEST_F(Viewport, MeshesAndPointsGetTheirOwnItems)
{
    struct Case
    {
        char const* root;
        MGeometry::Primitive primitive;
        char const* shader;
    };
    // Each root gives a result with a single object, the imported mesh or the scattered points, so
    // the item can be checked without searching for it.
    for (Case const& c : {Case{"import1", MGeometry::kTriangles, "k3dDefaultMaterialShader"},
                          Case{"scatter1", MGeometry::kPoints, "k3dFatPointShader"}})
    {
        SCOPED_TRACE(c.root);
        // Deleting the transform takes the shape below it along. Each case then starts with a new
        // node, because a node is to receive its graph before its first evaluation.
        run("delete furTransform");
        makeNode();
        std::shared_ptr<zkQuorGraph> const graph = exampleGraph(c.root);
        useGraph(graph);
        std::shared_ptr<zkQuorData> const expected = coreResult(graph);
        ASSERT_TRUE(expected);
        ASSERT_EQ(expected->numObjects(), 1u);
        std::shared_ptr<ZK::GeoObject> const object = expected->getObject(0);
        MHWRender::MSubSceneContainer* const container = draw();
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(itemNames(*container), std::set<std::string>{object->getName()}) << "nothing selected: no box";
        MRenderItem const* const item = container->find(MString(object->getName()));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->primitive(), c.primitive);
        ASSERT_NE(item->getShader(), nullptr);
        EXPECT_EQ(item->getShader()->source(), c.shader);
        std::size_t const n = item->m_recorded->stream("positions")->count();
        // One index per position in both cases: points need no more, and triangle corners are
        // stored unshared, so nothing is reused.
        EXPECT_EQ(item->m_recorded->indexCount(), n);
        if (c.primitive == MGeometry::kTriangles)
        {
            // 8 x 8 quads, unshared corners with normals and uvs.
            EXPECT_EQ(n, 8u * 8u * 2u * 3u);
            EXPECT_EQ(item->m_recorded->stream("uvCoord")->count(), n);
            // The plane lies flat, so its normal points straight up.
            EXPECT_EQ(at(*item->m_recorded->stream("normals"), 0), Imath::V3f(0.0f, 1.0f, 0.0f));
        }
        else
        {
            EXPECT_EQ(n, object->getAttributeAs<Imath::V3f>("P")->readable(0.0f).size());
        }
    }
}

TEST_F(Viewport, MeshesTakeTheSurfaceShaderOfTheirShadingGroup)
{
    // Loaded for the quorTestSurface node created further down, which serves as the surface
    // shader.
    ASSERT_TRUE(QuorHost::loadPlugin(QUOR_HAIR_OVERRIDE_PLUGIN) == MStatus::kSuccess);
    useGraph(exampleGraph("import1"));
    run("createNode shadingEngine -n furSG");
    // Membership in a shading group is a connection from the shape's instObjGroups to the set's
    // dagSetMembers. At this point the group still has no shader, so the default material is
    // expected.
    run("connectAttr zkQuorMaya1.instObjGroups[0] furSG.dagSetMembers[0]");
    MRenderItem const* item = draw()->find("scalp");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getShader()->source(), "k3dDefaultMaterialShader") << "the group has no surface shader";
    EXPECT_EQ(updates(), 1);
    run("createNode quorTestSurface -n furSurface");
    run("connectAttr furSurface.message furSG.surfaceShader");
    // The item is fetched again after the redraw, since the update may have replaced the one found
    // before.
    item = draw()->find("scalp");
    EXPECT_EQ(updates(), 2) << "the shading is part of the drawn state";
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getShader()->source(), "furSurface");
    // Nodes of the plug-in's types have to be gone and the viewport cleared of their shaders
    // before the plug-in can be unloaded, hence the order of these last steps.
    run("delete furSurface");
    run("delete furSG");
    QuorHost::resetViewport();
    EXPECT_TRUE(QuorHost::unloadPlugin("quorHairOverridePlugin") == MStatus::kSuccess);
}

TEST_F(Viewport, BuffersAreRebuiltOnlyWhenTheDrawnStateChanges)
{
    useGraph(exampleGraph("grow1"));
    MHWRender::MSubSceneContainer* container = draw();
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(updates(), 1);
    // Captures container by reference, so it looks at whichever container the last draw returned.
    // It takes the first item, which is the fibres as long as nothing is selected and no box is
    // drawn.
    auto fibresItem = [&]() -> MRenderItem* {
        MHWRender::MSubSceneContainer::Iterator* it = container->getIterator();
        MRenderItem* item = it->next();
        it->destroy();
        return item;
    };
    ASSERT_NE(fibresItem(), nullptr);
    std::string const fibres = fibresItem()->name().str();
    // Taken before the steps run, so it can be compared at the end with the index count after the
    // viewport length has changed.
    std::size_t const strands = fibresItem()->m_recorded->indexCount();

    struct Step
    {
        char const* what;
        std::string command;
        // The totals are cumulative: an unchanged number means that the draw reused its buffers,
        // and one more means a single rebuild.
        int updates;   // total after the step and a redraw
    };
    // The steps depend on their order, since each one starts from the state the previous one left.
    // Setting the same colour twice stays at 2, which shows that values are compared and that
    // merely setting an attribute does not cause a rebuild.
    std::vector<Step> const steps = {
        {"a redraw with nothing changed", "", 1},
        {"another redraw", "", 1},
        {"the display colour", "setAttr zkQuorMaya1.color 1 0 0", 2},
        {"the same colour again", "setAttr zkQuorMaya1.color 1 0 0", 2},
        {"the mesh moves", "setAttr scalpTransform.translateY 3", 3},
        {"the shape's transform moves", "setAttr furTransform.translateX 2", 4},
        {"the viewport length", "setAttr zkQuorMaya1.viewportLength 2", 5},
        {"selection", "select zkQuorMaya1", 6},
        {"the shading values", "setAttr zkQuorMaya1.shaderMelanin 0.7", 7},
    };
    for (Step const& step : steps)
    {
        // An empty command stands for a plain redraw.
        if (!step.command.empty())
            run(step.command);
        container = draw();
        EXPECT_EQ(updates(), step.updates) << step.what;
    }
    // The last state: recoloured, selected, moved.
    ASSERT_NE(container->find(MString(fibres)), nullptr);
    MRenderItem const* const item = container->find(MString(fibres));
    EXPECT_EQ(at(*item->m_recorded->stream("cvColor"), 0), Imath::V3f(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(item->getShader()->parameterValues("melanin")->front(), 0.7f);
    // Maya matrices keep the translation in their last row, so element (3, 0) is the x offset of 2
    // set on furTransform.
    EXPECT_FLOAT_EQ(static_cast<float>(item->matrix()(3, 0)), 2.0f) << "the item follows the shape's transform";
    EXPECT_NE(container->find("zkQuorMayaSubSceneBoundingBox"), nullptr);
    EXPECT_GT(item->m_recorded->indexCount(), 0u);
    // The length changes where the points lie, not how many there are, so the number of indices
    // stays the same.
    EXPECT_EQ(item->m_recorded->indexCount(), strands) << "the same strands, longer";

    // Display style: a bounding-box style draws the box too.
    draw(MFrameContext::kBoundingBox);
    EXPECT_EQ(updates(), 8);
    // The second draw in the same style adds no update, so the style counts as part of the
    // compared state just like the attributes.
    draw(MFrameContext::kBoundingBox);
    EXPECT_EQ(updates(), 8);
}

TEST_F(Viewport, HiddenBoxedOrSwitchedOffNodesDrawLess)
{
    useGraph(exampleGraph("grow1"));
    // Nothing is selected yet, so the fibres are the one item. The first draw also makes sure that
    // the cases below change a node that has already been drawn.
    ASSERT_EQ(draw()->count(), 1);
    struct Case
    {
        char const* what;
        std::vector<std::string> commands;
        std::set<std::string> items;   // empty: only the bounding box (the node is selected)
        // Whether an item besides the bounding box is expected.
        bool resultDrawn;
    };
    std::vector<Case> const cases = {
        {"bounding-box level of detail", {"setAttr zkQuorMaya1.overrideEnabled 1", "setAttr zkQuorMaya1.overrideLevelOfDetail 1"}, {}, false},
        {"output display off", {"setAttr zkQuorMaya1.displayOutput 0"}, {}, false},
        {"hidden by its override", {"setAttr zkQuorMaya1.overrideEnabled 1", "setAttr zkQuorMaya1.overrideVisibility 0"}, {}, false},
        {"hidden", {"setAttr furTransform.visibility 0"}, {}, false},
        {"visible again", {}, {}, true},
    };
    // Selected for all cases, so the box is expected wherever the node is visible and its absence
    // means that the node is hidden.
    run("select zkQuorMaya1");
    for (Case const& c : cases)
    {
        // All the switches go back to their visible state before a case applies its own commands,
        // so no case inherits the settings of the one before it. The last case has no commands and
        // so tests this state itself.
        run("setAttr zkQuorMaya1.overrideEnabled 0");
        run("setAttr zkQuorMaya1.overrideVisibility 1");
        run("setAttr zkQuorMaya1.overrideLevelOfDetail 0");
        run("setAttr zkQuorMaya1.displayOutput 1");
        run("setAttr furTransform.visibility 1");
        for (std::string const& command : c.commands)
            run(command);
        MHWRender::MSubSceneContainer* const container = draw();
        std::set<std::string> const names = itemNames(*container);
        // The wording of the case decides its expectation: rfind with position 0 matches only at
        // the start, so "hidden" and "hidden by its override" count as hidden. Rewording a case
        // can change what is checked.
        bool const hidden = std::string(c.what).rfind("hidden", 0) == 0;
        EXPECT_EQ(names.count("zkQuorMayaSubSceneBoundingBox"), hidden ? 0u : 1u) << c.what;
        // With the box present, more than one name means that the result is drawn too. For a
        // hidden node the set is empty, which also compares as not drawn.
        EXPECT_EQ(names.size() > 1, c.resultDrawn) << c.what;
        if (hidden)
        {
            EXPECT_TRUE(names.empty()) << c.what << ": an invisible node is cleared and left empty";
        }
    }
}

TEST_F(Viewport, FragmentsRegisterOnceAndAFailedGraphLeavesCurvesUnshaded)
{
    useGraph(exampleGraph("grow1"));
    MHWRender::MFragmentManager* const fragments = MHWRender::MRenderer::theRenderer()->getFragmentManager();
    ASSERT_NE(fragments, nullptr);
    ::testing::internal::CaptureStderr();
    // The first draw creates the node's override, so registration messages would appear inside
    // this capture.
    draw();
    std::string const first = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.find("Unable to load"), std::string::npos) << first;
    // A second node gets an override of its own, which runs into the fragment names that the first
    // one has already registered.
    run("createNode zkQuorMaya -n second");
    ::testing::internal::CaptureStderr();
    QuorHost::drawSubScene(nodeNamed("second"));
    std::string const second = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(second.find("Unable to load"), std::string::npos) << "a second override registers nothing";
    for (std::string const& error : QuorHost::displayedErrors())
        EXPECT_EQ(error.find("Fragment manager"), std::string::npos) << error;
    // The nine fragments and the graph that joins them.
    for (char const* name : {"zkQuorMayaThickCurvesShaderFragment", "zkQuorMayaCPVShaderFragment",
                             "zkQuorMayaFloat3PassThrough", "zkQuorMayaFloatPassThrough", "zkQuorMayaFresnel",
                             "zkQuorMayaHairSpecular", "zkQuorMayaShaderEmission", "zkQuorMayaHairShaderBase",
                             "zkQuorMayaHairShaderCombiner", "zkQuorMayaQuorShaderGraph"})
        EXPECT_TRUE(fragments->hasFragment(name)) << name;

    // A fragment of the same name that lacks the graph's inputs makes the
    // graph fail: the message names it and curves are drawn without shader.
    QuorHost::resetViewport();
    // A well-formed fragment with a single input x and output y. It is accepted on its own, so the
    // failure appears later, when the graph tries to connect to inputs that it does not have.
    std::string const impostor = R"(<fragment name="zkQuorMayaFresnel" type="plumbing" class="ShadeFragment" version="1.0">
        <properties><float name="x" /></properties><outputs><float name="y" /></outputs>
        <implementation><implementation render="OGSRenderer" language="GLSL" lang_version="3.0">
        <function_name val="f" /><source><![CDATA[float f(float x) { return x; }]]></source>
        </implementation></implementation></fragment>)";
    // The manager returns the name on success. The impostor must be in place before the next draw,
    // because that draw registers the plug-in's fragments and skips names already known.
    ASSERT_EQ(fragments->addShadeFragmentFromBuffer(impostor.c_str(), false), "zkQuorMayaFresnel");
    ::testing::internal::CaptureStderr();
    MHWRender::MSubSceneContainer* const container = draw();
    std::string const errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Unable to load/source MAYAFRAG_zkQuorMayaQuorShaderGraph shader graph."), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("MAYAFRAG_zkQuorMayaFresnel"), std::string::npos) << "a known name is not added again";
    // The node "second" was selected by its creation, but m_node is not, so the container holds
    // the curves without a box.
    ASSERT_EQ(container->count(), 1);
    MHWRender::MSubSceneContainer::Iterator* it = container->getIterator();
    MRenderItem const* const item = it->next();
    it->destroy();
    EXPECT_EQ(item->getShader(), nullptr);
    // The indices are still filled although there is no shader, so a failed graph costs the
    // shading and not the item's geometry.
    EXPECT_GT(item->m_recorded->indexCount(), 0u);
}

TEST_F(Viewport, WithoutShaderManagerNothingIsDrawnAndShadersAreGivenBack)
{
    useGraph(exampleGraph("grow1"));
    draw();
    EXPECT_EQ(QuorHost::liveShaderInstances(), 5) << "default material, hair, point, solid and feedback";
    // The draws after this let the host notice that the node is gone: one uses the stale handle
    // and the next has no node at all. The instance count is read only after both.
    run("delete furTransform");
    draw();
    QuorHost::drawSubScene(MObject());
    EXPECT_EQ(QuorHost::liveShaderInstances(), 0) << "a deleted node's override gives its shaders back";

    // Switched off before the new node is created, so that its override is made without a shader
    // manager from the start.
    QuorHost::setViewportManagers(false);
    run("createNode zkQuorMaya -n other");
    MHWRender::MSubSceneContainer* const container = QuorHost::drawSubScene(nodeNamed("other"));
    // The container exists even so; it is just left without items.
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->count(), 0);
    EXPECT_EQ(QuorHost::liveShaderInstances(), 0);
}

// ---------------------------------------------------------------------------
// The hair-curve streams on their own.

template <typename T>
void put(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail, std::vector<T> values)
{
    // The values are moved into a static attribute at time 0. Their number is not checked against
    // the detail type, which lets tests store arrays whose size does not match their points or
    // curves.
    object.addAttribute<T>(name, detail, 0, ZK::AttributeTypes::Static)->writable(0.0f) = std::move(values);
}

// Three curves along x at heights 0, 1 and 2: of 3, 1 and 2 points.
std::shared_ptr<ZK::GeoObject> threeCurves(std::vector<int> const& counts)
{
    // The six points are fixed, while the counts come from the caller. The tests can therefore
    // pass counts that add up to more or fewer than six.
    auto fibres = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    put<Imath::V3f>(*fibres, "P", ZK::AttributeTypes::Vertex,
                    {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 2, 2}});
    put<int>(*fibres, "numVertices", ZK::AttributeTypes::Uniform, counts);
    return fibres;
}

// Plain copies of the built buffers, so the tests can compare them after the buffer container has
// been destroyed.
struct Built
{
    std::map<std::string, std::vector<float>> streams;
    std::vector<std::uint32_t> indices;
};

Built build(ZK::GeoObject const& object)
{
    zkQuorMayaViewportBufferContainer buffers;
    // The colour given here is the fallback for curves without "diffuseColor". Its three
    // components differ, so a mix-up of channels would show.
    ZK::buildHairCurveBuffers(object, Imath::C3f(0.1f, 0.2f, 0.3f), buffers);
    Built built;
    MHWRender::MVertexBufferArray const& array = buffers.vertexBufferArray();
    for (unsigned int i = 0; i < array.count(); ++i)
    {
        MHWRender::MVertexBuffer* const buffer = array.getBuffer(i);
        auto const* data = static_cast<float const*>(buffer->map());
        // Copied while the buffer is mapped, since the pointer is not to be used after unmap().
        built.streams[array.getName(i).str()].assign(
            data, data + std::size_t(buffer->vertexCount()) * std::size_t(buffer->descriptor().dimension()));
        buffer->unmap();
    }
    auto const* indices = static_cast<std::uint32_t const*>(buffers.indexBuffer()->map());
    // Without any segments the mapping may give null, as it can for an empty list of counts; the
    // indices then simply stay empty.
    if (indices)
        built.indices.assign(indices, indices + buffers.indexBuffer()->size());
    return built;
}

TEST(HairCurveStreams, SegmentsTangentsAndDefaults)
{
    Built const built = build(*threeCurves({3, 1, 2}));
    // With counts 3, 1 and 2 the curves start at points 0, 3 and 4. The first gives the pairs 0-1
    // and 1-2, the second none, and the third 4-5.
    EXPECT_EQ(built.indices, (std::vector<std::uint32_t>{0, 1, 1, 2, 4, 5}));
    // Point 1 shows the inner case: (3, 0, 0) minus (0, 0, 0) normalises to (1, 0, 0). In the last
    // curve both ends use their single segment, (0, 0, 2), which gives (0, 0, 1).
    EXPECT_EQ(built.streams.at("tangents"),
              (std::vector<float>{1, 0, 0, 1, 0, 0, 1, 0, 0,   // ends: neighbours; inside: next minus previous
                                  0, 1, 0,                     // a one-point curve keeps (0, 1, 0)
                                  0, 0, 1, 0, 0, 1}));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(built.streams.at("normals")[3 * i + 1], 1.0f);
    EXPECT_EQ(built.streams.at("cvWidth"), std::vector<float>(6, 0.015f));
    EXPECT_EQ(built.streams.at("cvMS"), built.streams.at("positions"));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::vector<float>(built.streams.at("cvColor").begin() + 3 * i,
                                     built.streams.at("cvColor").begin() + 3 * i + 3),
                  (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST(HairCurveStreams, WidthsAndColoursPerPointPerCurveOrDefault)
{
    // Six widths match the points, three match the curves, and two match neither, so the last case
    // falls back to the default.
    struct Case
    {
        char const* what;
        std::vector<float> widths;
        std::vector<float> expected;
    };
    for (Case const& c : std::vector<Case>{
             {"per point", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
             {"per curve", {7, 8, 9}, {7, 7, 7, 8, 9, 9}},
             {"neither", {1, 2}, std::vector<float>(6, 0.015f)},
         })
    {
        auto fibres = threeCurves({3, 1, 2});
        // The attribute is declared per vertex in all cases, so the number of values has to decide
        // how they are spread. For counts 3, 1 and 2 the widths 7, 8, 9 become 7, 7, 7, 8, 9, 9.
        put<float>(*fibres, "width", ZK::AttributeTypes::Vertex, c.widths);
        EXPECT_EQ(build(*fibres).streams.at("cvWidth"), c.expected) << c.what;
    }
    auto fibres = threeCurves({3, 1, 2});
    // Three colours for three curves are repeated over each curve's points and take precedence
    // over the fallback colour that build() passes in.
    put<Imath::V3f>(*fibres, "diffuseColor", ZK::AttributeTypes::Uniform, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    EXPECT_EQ(build(*fibres).streams.at("cvColor"),
              (std::vector<float>{1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}));
}

TEST(HairCurveStreams, CountsThatDoNotFitThePointsAreCut)
{
    // Counts are walked in order against the six points. In {3, 1, 5} the last curve would start
    // at point 4 and need five points where two remain, so it is dropped whole and the pair 4-5
    // does not appear. In {3, -4, 2} the negative count takes no points, so the next curve starts
    // at 3 and gives 3-4.
    struct Case
    {
        char const* what;
        std::vector<int> counts;
        std::vector<std::uint32_t> indices;
    };
    for (Case const& c : std::vector<Case>{
             {"more counted than there are points", {3, 1, 5}, {0, 1, 1, 2}},
             {"a negative count", {3, -4, 2}, {0, 1, 1, 2, 3, 4}},
             {"fewer counted", {2}, {0, 1}},
             {"no curves", {}, {}},
         })
    {
        Built const built = build(*threeCurves(c.counts));
        EXPECT_EQ(built.indices, c.indices) << c.what;
        // Six points of three floats each, whatever the counts say; cutting affects the indices
        // and not the vertex streams.
        EXPECT_EQ(built.streams.at("positions").size(), 18u) << c.what << ": every point is uploaded";
    }
    auto noCounts = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    put<Imath::V3f>(*noCounts, "P", ZK::AttributeTypes::Vertex, {{0, 0, 0}});
    EXPECT_TRUE(build(*noCounts).streams.empty()) << "fibres without numVertices get no geometry";
}

TEST(HairCurveStreams, SegmentsMapBackToTheirCurve)
{
    ZK::MayaHairCurves const curves(*threeCurves({3, 1, 2}), Imath::C3f(1.0f));
    // Segments are numbered through all curves: 0 and 1 belong to the first curve and 2 to the
    // third.
    ASSERT_EQ(curves.segmentCount(), 3u);
    EXPECT_EQ(curves.curveOfSegment(0), 0);
    EXPECT_EQ(curves.curveOfSegment(1), 0);
    EXPECT_EQ(curves.curveOfSegment(2), 2) << "the one-point curve has no segment";
    // A segment number past the end gives -1, so callers can tell a miss from curve 0.
    EXPECT_EQ(curves.curveOfSegment(3), -1);
    // The third curve starts after the 3 + 1 points of the two before it.
    EXPECT_EQ(curves.firstPoint(2), 4u);
}

TEST(FeatherGrid, LinesAndTrianglesOverThreeRows)
{
    // 7 points: 3 rows of 2 columns, the seventh not indexed.
    EXPECT_EQ(ZK::featherGridLines(7), (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 3, 2, 3, 2, 4, 3, 5, 4, 5}));
    // With two columns there is one quad between each pair of rows. The first has the corners 0,
    // 1, 2, 3 and splits into 0-2-1 and 2-3-1; the second repeats that two points further on.
    EXPECT_EQ(ZK::featherGridTriangles(7),
              (std::vector<std::uint32_t>{0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3}));
    // One column: only the segments between the rows, and no triangles.
    EXPECT_EQ(ZK::featherGridLines(3), (std::vector<std::uint32_t>{0, 1, 1, 2}));
    // Five points still make just one column, as 5 / 3 rounds down to 1, and two points make none.
    EXPECT_TRUE(ZK::featherGridTriangles(5).empty());
    EXPECT_TRUE(ZK::featherGridLines(2).empty());
}

// ---------------------------------------------------------------------------
// The shader documents.

struct FragmentCase
{
    // An accessor that returns a reference to the document text, so the table stores functions and
    // the text is fetched when the case runs.
    std::string const& (*text)();
    char const* name;
    char const* type;
    // Kept apart from the name because the two can differ: zkQuorMayaHairShaderBase is implemented
    // by hairShaderBase.
    char const* function;
    // The order must match the order of the implementations in the document, as the test pairs
    // them by position. The strings are compared literally, so "2.1" and "2.100000" are different.
    char const* versions[3];   // Cg, HLSL, GLSL
};

TEST(ShaderFragments, AreValidDocumentsWithTheirNames)
{
    using X = ZK::MayaShaderXML;
    std::vector<FragmentCase> const cases = {
        {X::MAYAFRAG_zkQuorMayaThickCurvesShaderFragment, "zkQuorMayaThickCurvesShaderFragment", "geometryShader",
         "zkQuorMayaThickCurvesShaderFragment", {"2.100000", "11.000000", "3.000000"}},
        {X::MAYAFRAG_zkQuorMayaCPVShaderFragment, "zkQuorMayaCPVShaderFragment", "plumbing",
         "zkQuorMayaCPVShaderFragment", {"2.100000", "11.000000", "3.000000"}},
        {X::MAYAFRAG_zkQuorMayaFloat3PassThrough, "zkQuorMayaFloat3PassThrough", "plumbing",
         "zkQuorMayaFloat3PassThrough", {"2.100000", "10.000000", "3.000000"}},
        {X::MAYAFRAG_zkQuorMayaFloatPassThrough, "zkQuorMayaFloatPassThrough", "plumbing",
         "zkQuorMayaFloatPassThrough", {"2.100000", "10.000000", "3.000000"}},
        {X::MAYAFRAG_zkQuorMayaFresnel, "zkQuorMayaFresnel", "plumbing", "zkQuorMayaFresnel", {"2.1", "10.0", "3.0"}},
        {X::MAYAFRAG_zkQuorMayaHairShaderBase, "zkQuorMayaHairShaderBase", "plumbing", "hairShaderBase",
         {"2.1", "10.0", "3.0"}},
        {X::MAYAFRAG_zkQuorMayaHairShaderCombiner, "zkQuorMayaHairShaderCombiner", "plumbing", "hairShaderCombiner",
         {"2.1", "11.0", "3.0"}},
        {X::MAYAFRAG_zkQuorMayaHairSpecular, "zkQuorMayaHairSpecular", "plumbing", "zkQuorMayaHairSpecular",
         {"2.100000", "10.000000", "3.000000"}},
        {X::MAYAFRAG_zkQuorMayaShaderEmission, "zkQuorMayaShaderEmission", "plumbing", "zkQuorMayaShaderEmission",
         {"2.100000", "11.0", "3.0"}},
    };
    for (FragmentCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Compares addresses, not contents: two calls have to return the same string object.
        EXPECT_EQ(&c.text(), &c.text()) << "built once";
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.text().c_str()));
        pugi::xml_node const fragment = document.child("fragment");
        EXPECT_STREQ(fragment.attribute("name").as_string(), c.name);
        EXPECT_STREQ(fragment.attribute("uiName").as_string(), c.name);
        EXPECT_STREQ(fragment.attribute("type").as_string(), c.type);
        EXPECT_STREQ(fragment.attribute("class").as_string(), "ShadeFragment");
        EXPECT_STREQ(fragment.attribute("version").as_string(), "1.0");
        EXPECT_STREQ(fragment.attribute("feature_level").as_string(), "0");
        EXPECT_FALSE(std::string(fragment.child("description").text().as_string()).empty());
        std::vector<std::string> languages;
        int i = 0;
        for (pugi::xml_node const implementation : fragment.child("implementation").children("implementation"))
        {
            languages.push_back(implementation.attribute("language").as_string());
            EXPECT_STREQ(implementation.attribute("render").as_string(), "OGSRenderer");
            EXPECT_STREQ(implementation.attribute("lang_version").as_string(), c.versions[i++]);
            EXPECT_STREQ(implementation.child("function_name").attribute("val").as_string(), c.function);
            std::string const source = implementation.child("source").text().as_string();
            // Looks for the name directly followed by a parenthesis, so that the entry point named
            // in function_name is also found in the source text.
            EXPECT_NE(source.find(std::string(c.function) + "("), std::string::npos) << "the source defines it";
        }
        EXPECT_EQ(languages, (std::vector<std::string>{"Cg", "HLSL", "GLSL"}));
    }
    pugi::xml_document fresnel;
    // The document read here is the hair specular one, the fragment whose property list is checked
    // at both ends below.
    fresnel.load_string(X::MAYAFRAG_zkQuorMayaHairSpecular().c_str());
    std::vector<std::string> properties;
    for (pugi::xml_node const property : fresnel.child("fragment").child("properties").children())
        properties.push_back(property.attribute("name").as_string());
    // Asserted, not just expected, because front() and back() need a list that is not empty.
    ASSERT_EQ(properties.size(), 25u);
    EXPECT_EQ(properties.front(), "specularI");
    EXPECT_EQ(properties.back(), "bFaceCamera");
}

TEST(ShaderFragments, TheGraphJoinsThemAndReadsTheCurveStreams)
{
    // This test has no fixture, so it clears the viewport itself; fragments or error messages left
    // by an earlier test would otherwise affect the registration below.
    QuorHost::resetViewport();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(ZK::MayaShaderXML::MAYAFRAG_zkQuorMayaQuorShaderGraph().c_str()));
    pugi::xml_node const graph = document.child("fragment_graph");
    EXPECT_STREQ(graph.attribute("name").as_string(), "zkQuorMayaQuorShaderGraph");
    EXPECT_STREQ(graph.attribute("ref").as_string(), "zkQuorMayaQuorShaderGraph");
    EXPECT_STREQ(graph.attribute("class").as_string(), "FragmentGraph");
    int fragments = 0;
    // Adds one for each reference that names a fragment, so an entry without a ref would lower the
    // total.
    for (auto const& ref : graph.child("fragments").children("fragment_ref"))
        fragments += !ref.attribute("ref").empty();
    EXPECT_EQ(fragments, 22);
    int connections = 0;
    for (auto const& connection : graph.child("connections").children("connect"))
        connections += !connection.attribute("from").empty();
    EXPECT_EQ(connections, 31);
    EXPECT_STREQ(graph.child("outputs").child("struct").attribute("name").as_string(), "mayaSurfaceShaderOutput");

    // The viewport checks every reference of the graph against the fragments.
    ZK::registerMayaShaderFragments();
    // The message is evaluated only when the check fails, which is when the list has an element
    // for front() to return.
    EXPECT_TRUE(QuorHost::displayedErrors().empty()) << QuorHost::displayedErrors().front();
    MHWRender::MShaderManager const* const shaders = MHWRender::MRenderer::theRenderer()->getShaderManager();
    MHWRender::MShaderInstance* const hair =
        shaders->getFragmentShader("zkQuorMayaQuorShaderGraph", "outSurfaceFinal", true);
    ASSERT_NE(hair, nullptr);
    for (char const* parameter : {"ior", "melanin", "melaninRedness", "roughness", "intensityR", "diffuseColor"})
    {
        float const value[3] = {0.5f, 0.5f, 0.5f};
        // The colour takes three floats and the other parameters a single one, so each is set
        // through its matching overload.
        MStatus const status = std::string(parameter) == "diffuseColor" ? hair->setParameter(parameter, value)
                                                                        : hair->setParameter(parameter, 0.5f);
        EXPECT_TRUE(status == MStatus::kSuccess) << parameter;
    }
    // Shows that setParameter does refuse unknown names, which gives the successes above their
    // meaning.
    EXPECT_FALSE(hair->setParameter("nonesuch", 1.0f) == MStatus::kSuccess);
    // The streams the fragments read are the ones the curve builder makes.
    MHWRender::MVertexBufferDescriptorList required;
    hair->requiredVertexBuffers(required);
    // A set, so the order in which the shader lists its streams does not matter.
    std::set<std::pair<int, std::string>> reads;
    for (int i = 0; i < required.length(); ++i)
    {
        MHWRender::MVertexBufferDescriptor descriptor;
        required.getDescriptor(i, descriptor);
        // The key joins name, semantic name and dimension, as in "cvWidth/TEXCOORD0/1". Streams
        // without a name start with the slash, as in "/Pw/3".
        reads.emplace(descriptor.semantic(), descriptor.name().str() + "/" + descriptor.semanticName().str() + "/" +
                                                 std::to_string(descriptor.dimension()));
    }
    std::set<std::pair<int, std::string>> const expected = {
        {MGeometry::kPosition, "/Pw/3"},
        {MGeometry::kNormal, "/Nw/3"},
        {MGeometry::kTangent, "/TANGENT/3"},
        {MGeometry::kTexture, "cvWidth/TEXCOORD0/1"},
        {MGeometry::kTexture, "cvMS/TEXCOORD1/3"},
        {MGeometry::kTexture, "cvColor/TEXCOORD2/3"},
    };
    EXPECT_EQ(reads, expected);
    zkQuorMayaViewportBufferContainer buffers;
    ZK::buildHairCurveBuffers(*threeCurves({3, 1, 2}), Imath::C3f(1.0f), buffers);
    for (auto const& read : expected)
    {
        // The position, normal and tangent entries have no stream name to look up, so only the
        // texture streams are matched by name.
        if (read.first != MGeometry::kTexture)
            continue;
        std::string const name = read.second.substr(0, read.second.find('/'));
        MHWRender::MVertexBuffer* const buffer = buffers.vertexBufferArray().getBuffer(MString(name));
        ASSERT_NE(buffer, nullptr) << name;
        EXPECT_EQ(buffer->descriptor().semantic(), MGeometry::kTexture);
        // Cuts the semantic name out of the key: for "cvWidth/TEXCOORD0/1" it starts at 7 + 1 = 8
        // and takes nine characters, the length of "TEXCOORD0". A semantic name of another length
        // would need a different cut.
        EXPECT_EQ(buffer->descriptor().semanticName().str(), read.second.substr(name.size() + 1, 9));
    }
    // The instance was acquired from the shader manager by this test and has to be given back to
    // it; later tests count the live instances.
    shaders->releaseShader(hair);
}

} // namespace

// ---------------------------------------------------------------------------
// A geometry override drawing hair curves: the host asks for the streams
// the hair shader reads, under the item's custom stream name.

TEST(GeometryOverrideDrawing, FillsTheStreamsTheHairShaderReads)
{
    // This test also runs without the fixture and so clears the viewport and the scene itself
    // before loading the plug-in.
    QuorHost::resetViewport();
    QuorHost::newScene();
    ASSERT_TRUE(QuorHost::loadPlugin(QUOR_HAIR_OVERRIDE_PLUGIN) == MStatus::kSuccess);
    MString created;
    // The command returns the name the node was actually given, which is used for the lookup and
    // for the setAttr further down.
    ASSERT_TRUE(MGlobal::executeCommand("createNode quorTestHair", created) == MStatus::kSuccess);
    MObject const node = nodeNamed(created.str());
    MHWRender::MRenderItemList* const items = QuorHost::drawGeometry(node);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->length(), 1);
    MRenderItem const* const item = items->itemAt(0);
    EXPECT_EQ(item->customStreamName(), "quorTestHairCurvesStream");
    RecordedGeometry const& geometry = *item->m_recorded;
    std::set<std::string> streams;
    for (RecordedStream const& stream : geometry.streams)
    {
        streams.insert(stream.name);
        // Two strands of three points each, so all the streams have the same length.
        EXPECT_EQ(stream.count(), 6u) << stream.name;
    }
    // The streams are recorded here under the semantic names the shader asks for, not under names
    // such as cvWidth that the curve builder uses.
    EXPECT_EQ(streams, (std::set<std::string>{"Pw", "Nw", "TANGENT", "TEXCOORD0", "TEXCOORD1", "TEXCOORD2"}));
    EXPECT_EQ(values(geometry.stream("TEXCOORD0")), std::vector<float>(6, 0.015f));
    // Points 0 to 2 form the first strand and 3 to 5 the second, and no pair joins 2 to 3.
    EXPECT_EQ(std::vector<std::uint32_t>(geometry.indexValues(), geometry.indexValues() + geometry.indexCount()),
              (std::vector<std::uint32_t>{0, 1, 1, 2, 3, 4, 4, 5}));
    EXPECT_EQ(at(*geometry.stream("TANGENT"), 1), Imath::V3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(QuorHost::geometryPopulations(node), 1);

    ASSERT_TRUE(MGlobal::executeCommand("setAttr " + created + ".strands 5") == MStatus::kSuccess);
    QuorHost::drawGeometry(node);
    EXPECT_EQ(QuorHost::geometryPopulations(node), 2);
    // Five strands with two segments each and two indices per segment give 20. The item found
    // before the change is read again, so this relies on the second draw refilling the same item.
    EXPECT_EQ(item->m_recorded->indexCount(), 5u * 2u * 2u);

    // Without shader, the host asks for no streams: only the indices remain.
    QuorHost::resetViewport();
    // Switched off after the reset and before the draw, so the override is set up again without
    // managers and its item gets no shader.
    QuorHost::setViewportManagers(false);
    MRenderItem const* const bare = QuorHost::drawGeometry(node)->itemAt(0);
    EXPECT_EQ(bare->getShader(), nullptr);
    EXPECT_TRUE(bare->m_recorded->streams.empty());
    // The node still has its five strands, so the index count is the same 20 as with the shader.
    EXPECT_EQ(bare->m_recorded->indexCount(), 20u);
    QuorHost::resetViewport();

    // The new scene removes the quorTestHair node, so that none of the plug-in's nodes is left
    // when it is unloaded.
    QuorHost::newScene();
    EXPECT_TRUE(QuorHost::unloadPlugin("quorHairOverridePlugin") == MStatus::kSuccess);
    // Checked last, when the viewport, the scene and the plug-in have all been cleared away, so
    // any instance left would be one that was never released.
    EXPECT_EQ(QuorHost::liveShaderInstances(), 0);
}
