// The Redshift integration's extension: loaded by the integration's stand-in,
// it evaluates zkQuorMaya nodes in process at every motion step and hands the
// renderer hair and polygon meshes with the node's own values.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

#include <maya/MAnimControl.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

#include "RSQuorObject.h"
#include "bridge_scene.h"
#include "execution/zkQuorGraphExecution.h"
#include "io/zkAlembicIO.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "redshift_standin.h"
#include "strands/zkQuorData.h"
#include "zkQuorMayaExportInterface.h"
#include "zkQuorRedshiftContext.h"

namespace
{

namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;

// Shared by the tests of the suite. The unnamed namespace keeps it apart from the variable of the
// same name in the Arnold tests, should both be linked into one program.
RSMayaStandIn::Extension* g_extension = nullptr;

// What the node's own evaluation gave at one time, as its live Alembic
// export wrote it: the fur's points and the scalp's points.
struct OwnResult
{
    // The points of all curves lie one after another in fur, and counts says how many belong to
    // each curve in turn. A vertex index therefore runs through the whole of fur and does not
    // start again at a new strand.
    std::vector<Imath::V3f> fur;
    std::vector<int> counts;
    std::vector<Imath::V3f> scalp;
};

// The status of the lookup is not looked at, so the name must belong to an existing DAG node and
// be unique in the scene.
MDagPath pathOf(std::string const& node)
{
    MSelectionList list;
    MDagPath path;
    list.add(MString(node));
    list.getDagPath(0, path);
    return path;
}

// Builds the name the extension is expected to give its Redshift objects: the full DAG path, then
// [0], then the hash of the node in angle brackets. It is computed from the living node because
// the hash cannot be written down in advance.
std::string nodeKey(std::string const& node)
{
    MDagPath const path = pathOf(node);
    return std::string(path.fullPathName().asChar()) + "[0]<" +
           std::to_string(MObjectHandle(path.node()).hashCode()) + ">";
}

// Finds the text anywhere inside a warning, so a line may carry more than the expected words. What
// it sees starts at the last RSStandIn::reset.
bool logged(std::string const& text)
{
    for (std::string const& line : RSStandIn::warnings())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Picks the scene's meshes of one type, in scene order. The pointers are borrowed: after purgeAll
// the objects are gone and the pointers may no longer be followed.
template <typename Mesh>
std::vector<Mesh*> meshesOf(RSScene const& scene)
{
    std::vector<Mesh*> found;
    for (RSMeshBase* mesh : scene.meshes())
        if (auto* typed = dynamic_cast<Mesh*>(mesh))
            found.push_back(typed);
    return found;
}

// Reads three floats starting at the given offset. The caller makes sure that at + 2 is still
// inside the values.
Imath::V3f position(std::vector<float> const& values, std::size_t at)
{
    return Imath::V3f(values[at], values[at + 1], values[at + 2]);
}

// The extension is loaded once for the suite, while the scene it fills belongs to the single test.
// Tests either compare the rendered meshes with ownResult, which gets the same values by way of an
// Alembic file, or compare one render with another.
class RedshiftBridge : public BridgeScene
{
protected:
    static void SetUpTestSuite()
    {
        BridgeScene::SetUpTestSuite();
        g_extension = new RSMayaStandIn::Extension(QUOR_REDSHIFT_EXTENSION);
        ASSERT_TRUE(g_extension->loaded()) << g_extension->error();
        g_extension->registerTypes();
    }

    static void TearDownTestSuite()
    {
        // Unloaded before the base class takes down the plug-in whose nodes the extension
        // evaluates.
        delete g_extension;
        g_extension = nullptr;
        BridgeScene::TearDownTestSuite();
    }

    void SetUp() override
    {
        BridgeScene::SetUp();
        ASSERT_NE(g_extension, nullptr);
        RSStandIn::reset();
        g_extension->create(&m_scene);
    }

    // Every Redshift object goes with the purge, and every list's storage
    // went back to the renderer.
    void TearDown() override
    {
        // The purge also empties the scene's list of meshes, so it has to run while m_scene still
        // exists. The members of the fixture are destroyed only after TearDown.
        g_extension->purgeAll();
        EXPECT_EQ(RSStandIn::liveMeshes(), 0);
        EXPECT_EQ(RSStandIn::liveAllocations(), 0);
    }

    // The fur and its scalp, with the viewport showing what is rendered.
    void growFurAndScalp()
    {
        run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_FUR_AND_SCALP_GRAPH) + "\"");
        // The render and viewport settings are pairs with equal values. ownResult evaluates the
        // node outside a render, so a different density, for example, would give it another number
        // of strands than the hair it is compared with.
        for (char const* line : {"setAttr zkQuorMaya1.renderDensity 1", "setAttr zkQuorMaya1.renderLength 1",
                                 "setAttr zkQuorMaya1.renderWidth 0.5", "setAttr zkQuorMaya1.viewportDensity 1",
                                 "setAttr zkQuorMaya1.viewportLength 1", "setAttr zkQuorMaya1.viewportWidth 0.5"})
            run(line);
    }

    // The scalp's height at a step: it moves through the frame.
    static double scalpHeight(double time) { return 3.0 + 2.0 * (time - 12.0); }

    // The node's own result at a time, read back from its live Alembic export.
    OwnResult ownResult(double time, std::string const& name)
    {
        std::string const archive = m_folder + "/" + name + ".abc";
        // Time and scalp height are set before the export is switched on, so the evaluation that
        // writes the archive sees both. At 11.75, 12 and 12.25 the heights are 2.5, 3 and 3.5. The
        // scene is left at the last time asked for.
        MAnimControl::setCurrentTime(MTime(time, MTime::uiUnit()));
        run("setAttr scalpTransform.translateY " + std::to_string(scalpHeight(time)));
        run("setAttr -type \"string\" zkQuorMaya1.liveABCFilename \"" + archive + "\"");
        run("setAttr zkQuorMaya1.liveABCToggle 1");
        // The value is thrown away. Maya computes attributes on demand, so asking for the box is
        // what makes the node evaluate and write its archive while the toggle is on.
        run("getAttr zkQuorMaya1.boundingBoxMax");
        run("setAttr zkQuorMaya1.liveABCToggle 0");
        OwnResult own;
        Abc::IArchive in(archive);
        Abc::IObject const group = in.getTop().getChild("zkQuorMaya1");
        // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value. The loop below tests the group again, so without one the result comes back empty.
        EXPECT_TRUE(group.valid()) << archive;
        for (std::size_t i = 0; group.valid() && i < group.getNumChildren(); ++i)
        {
            Abc::IObject const child = group.getChild(i);
            if (AbcG::ICurves::matches(child.getHeader()))
            {
                // kWrapExisting takes the child itself as the curves object; without it the
                // constructor would look for a named object below the child.
                AbcG::ICurves curves(child, Abc::kWrapExisting);
                AbcG::ICurvesSchema::Sample sample;
                curves.getSchema().get(sample);
                // The sample's arrays are shared with the archive reader, so the points are copied
                // into the result. A second curves object would replace the first, so the graph is
                // expected to yield one set of fur and one scalp.
                own.fur.assign(sample.getPositions()->get(), sample.getPositions()->get() + sample.getPositions()->size());
                own.counts.assign(sample.getCurvesNumVertices()->get(),
                                  sample.getCurvesNumVertices()->get() + sample.getCurvesNumVertices()->size());
                continue;
            }
            if (AbcG::IPolyMesh::matches(child.getHeader()))
            {
                AbcG::IPolyMesh mesh(child, Abc::kWrapExisting);
                AbcG::IPolyMeshSchema::Sample sample;
                mesh.getSchema().get(sample);
                own.scalp.assign(sample.getPositions()->get(), sample.getPositions()->get() + sample.getPositions()->size());
            }
        }
        return own;
    }

    // New for each test. The extension receives its address in SetUp and fills it in renderFrame.
    RSScene m_scene;
};

TEST_F(RedshiftBridge, RegistersTheShapeNodeTypeAndWarnsOfAnotherRendererVersion)
{
    EXPECT_EQ(g_extension->typeNames().length(), 1u);
    EXPECT_STREQ(g_extension->typeNames()[0].asChar(), "zkQuorMaya");
    ASSERT_EQ(g_extension->typeNumbers().length(), 1u);
    EXPECT_EQ(g_extension->typeNumbers()[0], 123u);
    EXPECT_TRUE(QuorHost::displayedWarnings().empty());

    // The suite registered the type without a warning. Registering again under a different version
    // number must give exactly one warning and still leave one type name, neither lost nor listed
    // twice.
    RSStandIn::setAPIVersion(202501);
    g_extension->registerTypes();
    ASSERT_EQ(QuorHost::displayedWarnings().size(), 1u);
    EXPECT_EQ(QuorHost::displayedWarnings()[0],
              "zkQuor: Redshift API mismatch, this may lead to errors and/or instability.  Please ensure you're using "
              "the version of Redshift used to build this release of Quor.");
    EXPECT_EQ(g_extension->typeNames().length(), 1u) << "registration goes on";
    RSStandIn::setAPIVersion(202502);
}

// Three motion steps with the scalp moving: the hair and the scalp mesh hold,
// at each step, the points of the node's own evaluation at that step.
TEST_F(RedshiftBridge, HairAndMeshCarryTheNodesOwnEvaluationAtEveryMotionStep)
{
    growFurAndScalp();
    std::vector<double> const steps = {11.75, 12.0, 12.25};
    std::vector<OwnResult> own;
    // The node's own results are collected before the render, while nothing of the extension has
    // run. Each call changes the scene, so the render has to set the scalp's height again for its
    // own steps.
    for (std::size_t k = 0; k < steps.size(); ++k)
        own.push_back(ownResult(steps[k], "step" + std::to_string(k)));
    ASSERT_GT(own[0].fur.size(), 0u);
    ASSERT_EQ(own[0].scalp.size(), 4u);
    ASSERT_NE(own[0].fur[0], own[2].fur[0]) << "the fur moves with the scalp";

    std::vector<RSMayaShapeInstance> const instances = g_extension->instances();
    ASSERT_EQ(instances.size(), 1u);
    // The callback receives the index of the step, not its time, and looks the time up in steps.
    // It uses the same height as ownResult did, so a step evaluated with the scene of another step
    // would be off by at least 0.5 in y.
    g_extension->renderFrame(m_scene, steps, [&](int step) {
        run("setAttr scalpTransform.translateY " + std::to_string(scalpHeight(steps[static_cast<std::size_t>(step)])));
    });
    // The message is built only when the expectation fails. The list then has at least one entry,
    // so front is valid.
    EXPECT_TRUE(RSStandIn::warnings().empty()) << RSStandIn::warnings().front();
    ASSERT_EQ(m_scene.meshes().size(), 2u);

    std::string const key = nodeKey("zkQuorMaya1");
    std::vector<RSMeshHair*> const hairs = meshesOf<RSMeshHair>(m_scene);
    std::vector<RSMesh*> const meshes = meshesOf<RSMesh>(m_scene);
    ASSERT_EQ(hairs.size(), 1u);
    ASSERT_EQ(meshes.size(), 1u);
    // The hair and the mesh are brought to their common base because both must carry the same
    // name, host values, materials and motion steps.
    for (RSMeshBase const* mesh : {static_cast<RSMeshBase const*>(hairs[0]), static_cast<RSMeshBase const*>(meshes[0])})
    {
        EXPECT_EQ(mesh->GetName(), key);
        EXPECT_EQ(mesh->displayName(), "zkQuorMaya1");
        EXPECT_EQ(mesh->hostValue1(), instances[0].hostValue1);
        EXPECT_EQ(mesh->hostValue2(), instances[0].hostValue2);
        EXPECT_EQ(mesh->hostInteger(), instances[0].hostInteger);
        ASSERT_EQ(mesh->materials().size(), 1u);
        EXPECT_EQ(mesh->materials()[0], RS_Material_GetGlobalInvalid()) << "no shading group";
        EXPECT_EQ(mesh->motionSamples(), 3u);
        // Three steps are filled in, but the mesh may be finished just once, after the last of
        // them.
        EXPECT_EQ(mesh->finishCount(), 1);
        // The node sits at the origin: every step's matrix is the mirror of z.
        EXPECT_TRUE(mesh->transformMotion());
        ASSERT_EQ(mesh->transforms().size(), 3u);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(mesh->transforms()[static_cast<std::size_t>(k)].second, k);
            EXPECT_FLOAT_EQ(mesh->transforms()[static_cast<std::size_t>(k)].first.m[2][2], -1.0f);
        }
    }
    // One lookup serves both objects. Without a shading group the name in front of the bracket is
    // empty and the hash is that of a null object.
    EXPECT_EQ(RSStandIn::materialLookups(),
              std::vector<std::string>{"<" + std::to_string(MObjectHandle(MObject()).hashCode()) + ">"});

    // The hair: the node's strands, each vertex with the node's point at
    // every step and the render width as its radius.
    RSMeshHair const& hair = *hairs[0];
    ASSERT_EQ(hair.strandCounts().size(), own[0].counts.size());
    for (std::size_t i = 0; i < own[0].counts.size(); ++i)
        ASSERT_EQ(hair.strandCounts()[i], static_cast<unsigned>(own[0].counts[i])) << i;
    ASSERT_EQ(hair.vertexCount(), own[0].fur.size());
    for (std::size_t v = 0; v < hair.vertexCount(); ++v)
    {
        // Each step takes four floats, three for the position and one for the radius, so three
        // steps make 12. Step 2 starts at 4 * 2 = 8 and has its radius at index 11.
        std::vector<float> const values = hair.floats("<<position+radius>>", v);
        ASSERT_EQ(values.size(), 12u);
        for (std::size_t k = 0; k < 3; ++k)
        {
            EXPECT_LT((position(values, 4 * k) - own[k].fur[v]).length(), 1e-5f) << "vertex " << v << " step " << k;
            EXPECT_FLOAT_EQ(values[4 * k + 3], 0.5f);
        }
    }

    // The scalp: its two triangles, every corner at one of the node's scalp
    // points at every step, all four points used.
    RSMesh const& scalp = *meshes[0];
    ASSERT_EQ(scalp.triangleCount(), 2u);
    for (std::size_t k = 0; k < 3; ++k)
    {
        // Matching each corner to some point would also accept a mesh folded onto two or three of
        // them. Marking the points that were hit shows that the six corners cover all four.
        std::vector<bool> used(own[k].scalp.size(), false);
        for (std::size_t c = 0; c < scalp.vertexCount(); ++c)
        {
            // The mesh has no radius, so a step takes three floats and step 2 starts at index 6.
            // The corner is matched by place and not by index, because the order of the triangle
            // corners is not laid down here.
            Imath::V3f const p = position(scalp.floats("<<position>>", c), 3 * k);
            auto const found = std::find_if(own[k].scalp.begin(), own[k].scalp.end(),
                                            [&](Imath::V3f const& q) { return (p - q).length() < 1e-5f; });
            ASSERT_NE(found, own[k].scalp.end()) << "corner " << c << " step " << k;
            used[static_cast<std::size_t>(found - own[k].scalp.begin())] = true;
        }
        EXPECT_EQ(std::count(used.begin(), used.end(), true), 4) << "step " << k;
    }
}

// Two nodes: their own keys, objects and materials; one motion step exports
// in the same call; objects are kept across frames until purged.
TEST_F(RedshiftBridge, EachNodeKeepsItsOwnObjectsAndShadingGroupAcrossFrames)
{
    growFur();
    // The second node gets the same time and scalp as the first. Only zkQuorMaya1 is put into
    // furSG, so the two must differ in their material while their strands agree.
    for (char const* line : {"createNode zkQuorMaya", "connectAttr time1.outTime zkQuorMaya2.currentTime",
                             "connectAttr scalp.worldMesh[0] zkQuorMaya2.inputGeometry[0]",
                             "createNode shadingEngine -n furSG",
                             "connectAttr zkQuorMaya1.instObjGroups[0] furSG.dagSetMembers[0]"})
        run(line);
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya2.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    run("setAttr zkQuorMaya2.renderDensity 1");
    run("setAttr zkQuorMaya2.renderLength 1");
    MSelectionList list;
    MObject furSG;
    list.add("furSG");
    list.getDependNode(0, furSG);
    // The key under which the extension asks for a material: the name of the shading group and its
    // hash. Adding the material under exactly this text before the render is what lets the lookup
    // find it.
    std::string const lookup = "furSG<" + std::to_string(MObjectHandle(furSG).hashCode()) + ">";
    RSMaterial* const material = RSStandIn::addMaterial(lookup);

    std::vector<RSMayaShapeInstance> const instances = g_extension->instances();
    ASSERT_EQ(instances.size(), 2u);
    MObjectArray const groups = g_extension->queryMaterials(instances);
    ASSERT_EQ(groups.length(), 1u) << "only the first node has a shading group";
    EXPECT_TRUE(groups[0] == furSG);

    g_extension->renderFrame(m_scene, {5.0});
    std::vector<RSMeshHair*> const first = meshesOf<RSMeshHair>(m_scene);
    ASSERT_EQ(first.size(), 2u);
    // The hairs are sorted by their key because the order in which the scene holds them is not
    // part of what is tested.
    std::map<std::string, RSMeshHair*> byKey;
    for (RSMeshHair* hair : first)
        byKey[hair->GetName()] = hair;
    ASSERT_EQ(byKey.count(nodeKey("zkQuorMaya1")), 1u);
    ASSERT_EQ(byKey.count(nodeKey("zkQuorMaya2")), 1u);
    RSMeshHair const& one = *byKey[nodeKey("zkQuorMaya1")];
    RSMeshHair const& two = *byKey[nodeKey("zkQuorMaya2")];
    EXPECT_EQ(one.materials(), std::vector<RSMaterial*>{material});
    EXPECT_EQ(two.materials(), std::vector<RSMaterial*>{RS_Material_GetGlobalInvalid()});
    EXPECT_EQ(one.displayName(), "zkQuorMaya1");
    EXPECT_EQ(two.displayName(), "zkQuorMaya2");
    EXPECT_EQ(one.strandCounts(), two.strandCounts()) << "the same graph on the same scalp";
    EXPECT_GT(one.strandCounts().size(), 0u);
    for (RSMeshHair const* hair : {&one, &two})
    {
        // With a single step there is no motion: one transform, filed under step -1 and not under
        // 0, and one motion sample.
        EXPECT_FALSE(hair->transformMotion());
        ASSERT_EQ(hair->transforms().size(), 1u);
        EXPECT_EQ(hair->transforms()[0].second, -1);
        EXPECT_EQ(hair->motionSamples(), 1u);
    }

    // The next frame refills the same objects; after a purge they are made anew.
    g_extension->renderFrame(m_scene, {6.0});
    std::vector<RSMeshHair*> const second = meshesOf<RSMeshHair>(m_scene);
    // The pointers are compared as sets, so the order may change but the objects must be the same
    // ones. This has to happen before the purge, after which first and second point at objects
    // that no longer exist.
    EXPECT_EQ(std::set<RSMeshHair*>(second.begin(), second.end()), std::set<RSMeshHair*>(first.begin(), first.end()));
    EXPECT_EQ(RSStandIn::liveMeshes(), 2);
    g_extension->purgeAll();
    EXPECT_EQ(RSStandIn::liveMeshes(), 0);
    EXPECT_TRUE(m_scene.meshes().empty());
    g_extension->renderFrame(m_scene, {6.0});
    EXPECT_EQ(meshesOf<RSMeshHair>(m_scene).size(), 2u);
    EXPECT_EQ(RSStandIn::liveMeshes(), 2);
}

// The region of interest counts only when the node obeys it and one is
// connected: then the fur grows inside it alone.
TEST_F(RedshiftBridge, TheFurGrowsInTheRegionOfInterestOnlyWhenTheNodeObeysOne)
{
    growFur();
    // With a density of 1 there could be too few strands for a cut by the region to show. The
    // check for more than 20 makes sure there is enough to lose.
    run("setAttr zkQuorMaya1.renderDensity 20");
    // Renders the scene anew and returns the number of strands. It uses EXPECT because it returns
    // a value, and it gives zero when no hair was made, so a failed render is not followed by an
    // access to a missing element.
    auto strands = [&] {
        g_extension->renderFrame(m_scene, {1.0});
        std::vector<RSMeshHair*> const hairs = meshesOf<RSMeshHair>(m_scene);
        EXPECT_EQ(hairs.size(), 1u);
        return hairs.empty() ? std::size_t(0) : hairs[0]->strandCounts().size();
    };
    std::size_t const all = strands();
    ASSERT_GT(all, 20u);
    run("setAttr zkQuorMaya1.renderObeyRegionOfInterest 1");
    EXPECT_EQ(strands(), all) << "obeyed, but no region is connected";
    // Obeying is switched off before the region is connected, so the next count tests a connected
    // region that must have no effect. The region spans x from -1 to 1, y from 2 to 4 and z from 0
    // to 1. The plane lies at y = 3 with z from -1 to 1, so about half of it is inside.
    for (char const* line : {"setAttr zkQuorMaya1.renderObeyRegionOfInterest 0", "createNode transform -n region",
                             "addAttr -ln center -at double3 region", "addAttr -ln size -at double3 region",
                             "setAttr region.center 0 3 0.5", "setAttr region.size 2 2 1",
                             "connectAttr region.message zkQuorMaya1.regionOfInterest"})
        run(line);
    EXPECT_EQ(strands(), all) << "a region the node does not obey";
    run("setAttr zkQuorMaya1.renderObeyRegionOfInterest 1");
    // Both bounds are needed: zero strands would mean that the region missed the plane, and all of
    // them that it was ignored.
    std::size_t const inside = strands();
    EXPECT_GT(inside, 0u);
    EXPECT_LT(inside, all);
}

// A node without a graph and a cache-mode node whose cache is missing: the
// render log says why nothing is rendered, and nothing crashes.
TEST_F(RedshiftBridge, NodesWithNothingToRenderAreReportedInTheRenderLog)
{
    // As the lines of a case are not undone, the second case starts from the node the first one
    // left, still without a graph.
    struct Case
    {
        char const* what;
        std::vector<std::string> lines;
        char const* warning;
    };
    std::vector<Case> const cases = {
        {"no graph", {}, "zkQuor: zkQuorMaya1 has no graph to render"},
        {"missing cache",
         {"setAttr zkQuorMaya1.fileMode 1",
          "setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + m_folder + "/missing.%04d.fur\""},
         "zkQuor: zkQuorMaya1 has no graph to render"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (std::string const& line : c.lines)
            run(line);
        // Clears the log before each render. Both cases expect the same words, so a warning left
        // over from the first would otherwise make the second pass.
        RSStandIn::reset();
        // Two steps are rendered, so the way through several motion steps is the one shown to cope
        // with a node that gives nothing.
        g_extension->renderFrame(m_scene, {7.0, 7.5});
        EXPECT_TRUE(m_scene.meshes().empty());
        EXPECT_TRUE(logged(c.warning));
    }
}

// The evaluation context of a frame over the node's own graph (its render
// cache, written with the inputs of three steps): a step that fails leaves
// the next step's result alone, and three steps merge into one result
// carrying the samples of all three.
TEST_F(RedshiftBridge, TheContextMergesItsStepsAndSkipsAFailedOne)
{
    growFur();
    auto* const node =
        dynamic_cast<ZK::QuorMayaExportInterface*>(MFnDependencyNode(pathOf("zkQuorMaya1").node()).userNode());
    ASSERT_NE(node, nullptr);
    // The times serve as the scalp's heights too, so a point's height tells which step it came
    // from.
    std::vector<float> const times = {1.0f, 1.5f, 2.0f};
    for (float time : times)
    {
        MAnimControl::setCurrentTime(MTime(time, MTime::uiUnit()));
        run("setAttr scalpTransform.translateY " + std::to_string(time));
        // The step is added after the time and the scalp's height have been set, because the cache
        // is to hold the inputs as they are at that moment.
        node->EIaddStep(time);
    }
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(node->EIgenerateCache(1, true));
    // The cache is read into the graph first and the node's part is cleared up afterwards. The
    // checks below work on the graph alone.
    node->EIremove();
    ASSERT_NE(graph, nullptr);
    auto const execution = std::make_shared<zkQuorGraphExecution>(graph);

    auto failing = std::make_shared<zkQuorRedshiftContext>();
    // An empty graph serves as the step that fails. It leaves no result, but its time stays in the
    // list, so sampleTimes ends as 1 and 2 although only the second step produced anything.
    failing->addSample(std::make_shared<zkQuorGraphExecution>(std::make_shared<zkQuorGraph>()), 1.0f);
    EXPECT_EQ(failing->result, nullptr);
    failing->addSample(execution, 2.0f);
    ASSERT_NE(failing->result, nullptr);
    EXPECT_EQ(failing->sampleTimes, (std::vector<float>{1.0f, 2.0f}));

    auto merged = std::make_shared<zkQuorRedshiftContext>();
    // The same execution is added at all three times, so the differences between the samples come
    // from the inputs stored in the cache and not from separate graphs.
    for (float time : times)
        merged->addSample(execution, time);
    ASSERT_NE(merged->result, nullptr);
    EXPECT_EQ(merged->sampleTimes, times);
    std::shared_ptr<ZK::GeoObject> fur;
    // The result may hold other geometry beside the fur, so the object is chosen by its type and
    // not by its place in the list.
    for (std::shared_ptr<ZK::GeoObject> const& object : merged->result->objects())
        if (object && object->getGeometryType() == ZK::GeometryType::Fibres)
            fur = object;
    ASSERT_NE(fur, nullptr);
    auto const P = fur->getAttributeAs<Imath::V3f>("P");
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->numSamples(), 3u);
    // The scalp rose from 1 to 2 between these times and the fur must rise with it by 1. Samples
    // that were mixed up or repeated would give another difference, such as 0 or 0.5.
    EXPECT_NEAR(P->readable(2.0f)[0].y - P->readable(1.0f)[0].y, 1.0f, 1e-4f);
}

} // namespace
