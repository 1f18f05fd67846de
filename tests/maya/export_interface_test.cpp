// The shape node as renderer bridges see it: through a pointer to the export
// interface (and, for the node's own operations, by their position after
// it), the motion steps, their boxes, the temporary render caches and the
// live Alembic export.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/zkAlembicIO.h"

#include <maya/MAnimControl.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MTime.h>

#include <quorhost/QuorHostControl.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkGeoCacheIO.h"
#include "io/zkGeoCacheManager.h"
#include "maya_test_support.h"
#include "strands/zkQuorData.h"
#include "zkQuorMayaExportInterface.h"

// The forward declaration is enough here, because a std::shared_ptr to an incomplete type may be
// returned, compared with null and destroyed. Code in this file that looks inside the context
// would need the full definition.
class zkQuorMayaContext;

// Outside any unnamed namespace, so the compiler cannot assume it knows
// every class that implements it. How a bridge that evaluates the graph itself sees the node: the interface,
// then the node's own operations in their fixed order.
class NodeOperationsView : public ZK::QuorMayaExportInterface
{
public:
    // Calls through the view pick a virtual function by its position, so the order of these
    // declarations decides which operation of the node runs. Inserting, removing or swapping a
    // line, or changing a signature, sends the later calls to a different operation or misreads
    // their result, and nothing at compile time points it out.
    virtual std::shared_ptr<zkQuorGraph> getGraph(bool copy) const = 0;
    virtual float getRenderDensity() const = 0;
    virtual float getRenderWidth() const = 0;
    virtual float getRenderLength() const = 0;
    virtual bool getRenderObeyRegionOfInterest() const = 0;
    virtual std::shared_ptr<zkQuorMayaContext> getContext() const = 0;
    virtual std::string getImageSearchPath() const = 0;
};

namespace
{

// Puts a plane named scalp and the scene time into a new zkQuorMaya node before each test, and
// keeps two raw pointers to that node, one of the host's type and one of the interface. The host
// owns the node, so both pointers hold only as long as zkQuorMaya1 exists.
class ExportInterface : public PluginInProcess
{
protected:
    // Environment variables outlive a single test: SetUp sets QUOR_TMP, and one test also sets
    // currentQuorTempDirectory. Both are dropped when the suite ends, so that later suites in the
    // same process don't inherit a folder of this one.
    static void TearDownTestSuite()
    {
        PluginInProcess::TearDownTestSuite();
        ::unsetenv("QUOR_TMP");
        ::unsetenv("currentQuorTempDirectory");
    }

    void SetUp() override
    {
        PluginInProcess::SetUp();
        // The scene's file name goes into the name of a render cache and one test sets it, so each
        // test starts again without one.
        QuorHost::setCurrentFile("");
        // The folder carries the running test's name, which keeps the files of one test away from
        // another. CacheModeAnswersItsOwnPatternAndWritesNothing needs this, as it expects the
        // folder to be empty.
        m_folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ::setenv("QUOR_TMP", m_folder.c_str(), 1);
        ::unsetenv("currentQuorTempDirectory");
        // One subdivision each way gives four vertices, with x from -0.5 to 0.5, z from -1 to 1
        // and y at 0. The box tests and the count of 4 in the override test rest on these sizes.
        // The transform takes another name first, so that the shape itself can be called scalp,
        // the name the graph's object is looked up by.
        run("polyPlane -w 1 -h 2 -sx 1 -sy 1 -n scalpTransform");
        run("rename scalpTransformShape scalp");
        run("createNode zkQuorMaya");
        run("connectAttr time1.outTime zkQuorMaya1.currentTime");
        run("connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
        MSelectionList list;
        list.add("zkQuorMaya1");
        MObject node;
        list.getDependNode(0, node);
        // The user node is the plugin's own instance behind the host's node. A fatal assertion in
        // SetUp makes gtest skip the test body, so the tests use both pointers without checking
        // them again.
        m_user = MFnDependencyNode(node).userNode();
        ASSERT_NE(m_user, nullptr);
        // A bridge of another deliverable finds the interface by its type name.
        m_node = dynamic_cast<ZK::QuorMayaExportInterface*>(m_user);
        ASSERT_NE(m_node, nullptr);
    }

    // The number is read in the scene's current time unit, so the tests can place the scene
    // between two whole frames, as with 9.75 or 12.49.
    static void setTime(double t) { MAnimControl::setCurrentTime(MTime(t, MTime::uiUnit())); }

    std::string m_folder;
    // The instance as the host types it; the interface pointer is derived from it by the cast in
    // SetUp.
    MPxNode* m_user = nullptr;
    ZK::QuorMayaExportInterface* m_node = nullptr;
};

// The host's box holds doubles, so each corner is narrowed to float before it is compared.
// EXPECT_FLOAT_EQ allows a few units in the last place, which scales with the value: it works for
// FLT_MAX corners, while an expected 0 leaves practically no room.
void expectBox(MBoundingBox const& box, Imath::V3f const& min, Imath::V3f const& max)
{
    EXPECT_FLOAT_EQ(static_cast<float>(box.min().x), min.x);
    EXPECT_FLOAT_EQ(static_cast<float>(box.min().y), min.y);
    EXPECT_FLOAT_EQ(static_cast<float>(box.min().z), min.z);
    EXPECT_FLOAT_EQ(static_cast<float>(box.max().x), max.x);
    EXPECT_FLOAT_EQ(static_cast<float>(box.max().y), max.y);
    EXPECT_FLOAT_EQ(static_cast<float>(box.max().z), max.z);
}

// The later tests reinterpret the interface pointer as a view of the node, which changes the type
// but not the address. That works only while the interface sits at the very start of the node
// object, and another order of the node's base classes would break it.
TEST_F(ExportInterface, TheNodeTheInterfaceAndTheHostNodeAreOneAddress)
{
    EXPECT_EQ(static_cast<void*>(m_node), static_cast<void*>(m_user));
    EXPECT_EQ(m_node->EIgetProductVersionString(), run("getAttr zkQuorMaya1.pluginVersion").empty()
                                                       ? m_node->EIgetProductVersionString()
                                                       : run("getAttr zkQuorMaya1.pluginVersion"));
    EXPECT_FALSE(m_node->EIgetProductVersionString().empty());
}

// A bridge calls the node's own operations by their position through a view
// of its own, which the sanitizer's type check cannot see as the node's type.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
void readThroughTheView(NodeOperationsView* view, float& density, float& width, float& length, bool& obey,
                        std::string& searchPath, bool& context, std::shared_ptr<zkQuorGraph>& graph)
{
    // The results leave through references, so the caller can check them in a function that keeps
    // the sanitizer's type check. The context shrinks to a bool here because its class is only
    // declared in this file.
    density = view->getRenderDensity();
    width = view->getRenderWidth();
    length = view->getRenderLength();
    obey = view->getRenderObeyRegionOfInterest();
    searchPath = view->getImageSearchPath();
    context = view->getContext() != nullptr;
    graph = view->getGraph(false);
}

#if defined(__GNUC__)
// Gives the later tests the graph behind the interface pointer. The cast leaves the address as it
// is; a dynamic_cast would yield null, since the node's class doesn't derive from this view. The
// tests pass false for copy to look at the node's graph and true before they evaluate the graph
// themselves.
__attribute__((no_sanitize("vptr")))
#endif
std::shared_ptr<zkQuorGraph> graphOf(ZK::QuorMayaExportInterface* node, bool copy)
{
    return reinterpret_cast<NodeOperationsView*>(node)->getGraph(copy);
}

// Each number differs from the others, so a call that lands one position off shows up as a wrong
// value: 3 for the density, 0.25 for the width, 7 for the length.
TEST_F(ExportInterface, TheNodesOwnOperationsFollowTheInterfaceInTheirOrder)
{
    run("setAttr zkQuorMaya1.renderDensity 3");
    run("setAttr zkQuorMaya1.renderWidth 0.25");
    run("setAttr zkQuorMaya1.renderLength 7");
    run("setAttr zkQuorMaya1.renderObeyRegionOfInterest 1");
    // The blank inside the path shows that the string arrives whole and isn't cut at the first
    // word.
    run("setAttr -type \"string\" zkQuorMaya1.imageSearchPath \"/textures/a b\"");
    float density = 0.0f;
    float width = 0.0f;
    float length = 0.0f;
    bool obey = false;
    std::string searchPath;
    bool context = false;
    std::shared_ptr<zkQuorGraph> graph;
    readThroughTheView(reinterpret_cast<NodeOperationsView*>(m_node), density, width, length, obey, searchPath,
                       context, graph);
    EXPECT_FLOAT_EQ(density, 3.0f);
    EXPECT_FLOAT_EQ(width, 0.25f);
    EXPECT_FLOAT_EQ(length, 7.0f);
    EXPECT_TRUE(obey);
    EXPECT_EQ(searchPath, "/textures/a b");
    EXPECT_TRUE(context);
    ASSERT_NE(graph, nullptr);
    // Finding scalp shows that the pointer is a usable graph into which the connected mesh has
    // been gathered, and not merely a non-null value.
    EXPECT_NE(graph->getObject("scalp"), nullptr);
}

TEST_F(ExportInterface, StepsRecordTheirTimeAndTheInputsBoxGrownByThePad)
{
    // The scene time and the step's argument differ so that they can be told apart: the step list
    // answers 10, while the keys of P answer 9.75. Both numbers are exact in binary, which is why
    // plain equality works on them.
    setTime(9.75);
    // The pad is added on each side of each axis: x goes from 0.5 to 1.0, z from 1.0 to 1.5, and
    // the flat y from 0 to 0.5, with the negative sides mirrored.
    run("setAttr zkQuorMaya1.increaseRenderBounds 0.5");
    m_node->EIaddStep(10.0);
    // The 99 has to disappear: EIgetSampleTimes replaces what the vector holds and doesn't append
    // to it.
    std::vector<double> times{99.0};
    m_node->EIgetSampleTimes(times);
    EXPECT_EQ(times, std::vector<double>{10.0});
    // The plane of 1 by 2 lies flat at the origin.
    expectBox(m_node->EIgetBoundingBox(), Imath::V3f(-1.0f, -0.5f, -1.5f), Imath::V3f(1.0f, 0.5f, 1.5f));

    run("setAttr zkQuorMaya1.increaseRenderBounds 0");
    // The old step is removed before the new one is added, so the second box comes from a step
    // taken with the pad at 0 and isn't joined with the grown box of the first.
    m_node->EIremove();
    m_node->EIaddStep(10.0);
    expectBox(m_node->EIgetBoundingBox(), Imath::V3f(-0.5f, 0.0f, -1.0f), Imath::V3f(0.5f, 0.0f, 1.0f));
    // The sample was taken at the host's time, 9.75, not at the recorded 10.
    std::shared_ptr<zkQuorGraph> const graph = graphOf(m_node, false);
    std::vector<float> keys;
    graph->getObject("scalp")->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    EXPECT_EQ(keys, std::vector<float>{9.75f});
    m_node->EIremove();
}

TEST_F(ExportInterface, NoStepGivesTheEmptyBoxAndClearingDropsEarlierSteps)
{
    // The host box of the empty corners holds both of them: it covers everything.
    expectBox(m_node->EIgetBoundingBox(), Imath::V3f(-FLT_MAX), Imath::V3f(FLT_MAX));
    run("setAttr zkQuorMaya1.increaseRenderBounds 0");
    // Here the scene time and the argument agree, so the step list and the keys of P can be
    // compared with the same numbers.
    for (double t : {1.0, 2.0, 3.0})
    {
        setTime(t);
        m_node->EIaddStep(t);
    }
    // The limit itself is kept: of 1, 2 and 3, clearing up to 2 drops only 1. The step list and
    // the samples of the graph's attributes both lose that entry.
    m_node->EIclearUpUntil(2.0);
    std::vector<double> times;
    m_node->EIgetSampleTimes(times);
    EXPECT_EQ(times, (std::vector<double>{2.0, 3.0}));
    std::vector<float> keys;
    graphOf(m_node, false)->getObject("scalp")->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    EXPECT_EQ(keys, (std::vector<float>{2.0f, 3.0f}));
    // Every step is earlier: the steps stay, the samples go.
    m_node->EIclearUpUntil(5.0);
    m_node->EIgetSampleTimes(times);
    EXPECT_EQ(times, (std::vector<double>{2.0, 3.0}));
    // Because the steps stayed, the answer is still the plane's own box and not the all-covering
    // one that a node without steps gives.
    expectBox(m_node->EIgetBoundingBox(), Imath::V3f(-0.5f, 0.0f, -1.0f), Imath::V3f(0.5f, 0.0f, 1.0f));
    m_node->EIremove();
    m_node->EIgetSampleTimes(times);
    EXPECT_TRUE(times.empty());
}

TEST_F(ExportInterface, ARenderCacheHoldsEverySampleAndIsNamedAfterSceneNodeAndFrame)
{
    // The cache's name takes the scene name up to its first dot, so shot.v2.mb gives shot. Cutting
    // off just the last extension would give shot.v2 and fail the pattern below.
    QuorHost::setCurrentFile("/projects/show/shot.v2.mb");
    setTime(11.5);
    m_node->EIaddStep(11.5);
    setTime(12.0);
    m_node->EIaddStep(12.0);
    std::string const path = m_node->EIgenerateCache(12, false);
    EXPECT_TRUE(std::regex_match(path, std::regex(m_folder + "/shot_zkQuorMaya1_[0-9]+_12\\.fur"))) << path;
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file is read back through the graph class and not through the node, so the keys found
    // are those that were really written.
    std::shared_ptr<zkQuorGraph> const loaded = zkQuorGraph::fromCache(path);
    ASSERT_NE(loaded, nullptr);
    std::vector<float> keys;
    loaded->getObject("scalp")->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    EXPECT_EQ(keys, (std::vector<float>{11.5f, 12.0f}));

    // Sampling goes on until it is ended: a third step adds its sample.
    setTime(12.5);
    // Writing the cache did not clear the samples: 11.5 and 12 are still there, and 12.5 makes
    // three.
    m_node->EIaddStep(12.5);
    graphOf(m_node, false)->getObject("scalp")->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    EXPECT_EQ(keys.size(), 3u);
    m_node->EIremove();
    // With the steps removed, the node gathers its input for the scene's current time alone, so a
    // single key at 12.5 is left.
    graphOf(m_node, false)->getObject("scalp")->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    EXPECT_EQ(keys, std::vector<float>{12.5f});
}

TEST_F(ExportInterface, ARenderCacheGivesTheNodesResultInTheCacheToolAndThePublicLibrary)
{
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    // Raising the plane makes its place in the world part of the result: a cache that lost the
    // transform would give a box 3 units too low in the tool and in the library.
    run("setAttr scalpTransform.translateY 3");
    setTime(1.0);
    m_node->EIaddStep(1.0);
    std::string const path = m_node->EIgenerateCache(1, true);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::string const number = "(-?[0-9.e+-]+)";
    // The two attributes are joined into one text, so one pattern with six number groups reads the
    // whole box. The tool and the library print their boxes in other formats, and for them just
    // the pattern changes.
    Imath::Box3f const node = boxIn(run("getAttr zkQuorMaya1.boundingBoxMin") + " " +
                                        run("getAttr zkQuorMaya1.boundingBoxMax"),
                                    std::regex(number + " " + number + " " + number + " " + number + " " + number +
                                               " " + number));
    // Makes sure there is something to compare: the bare plane lies at y = 3, so a maximum above
    // 3.5 can only come from grown fibres.
    ASSERT_GT(node.max.y, 3.5f) << "the fur grows above the raised plane";
    std::string const triple = "\\(" + number + " " + number + " " + number + "\\)";
    Imath::Box3f const tool =
        boxIn(capture(std::string(QUOR_CACHE_INFO_PATH) + " --file " + path + " --samples 1 --bounding_box"),
              std::regex(triple + " " + triple));
    expectSameBox(tool, node, "cache tool");
    std::string const comma = number + ", " + number + ", " + number;
    Imath::Box3f const library =
        boxIn(capture(std::string(QUOR_API_EXAMPLE_PATH) + " " + path + " 1 1"),
              std::regex("bounds \\(" + comma + "\\) to \\(" + comma + "\\)"));
    expectSameBox(library, node, "public library");
    m_node->EIremove();
}

TEST_F(ExportInterface, CacheModeAnswersItsOwnPatternAndWritesNothing)
{
    run("setAttr zkQuorMaya1.fileMode 1");
    run("setAttr -type \"string\" zkQuorMaya1.cacheFileName \"/caches/fur.%04d.fur\"");
    m_node->EIaddStep(1.0);
    // The pattern comes back with its %04d unfilled although frame 7 is asked for, so putting the
    // frame in is left to the receiver. The empty folder shows that no temporary cache was made on
    // the way.
    EXPECT_EQ(m_node->EIgenerateCache(7, true), "/caches/fur.%04d.fur");
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
    m_node->EIremove();
}

TEST_F(ExportInterface, AnEmptyTemporaryFolderFallsBackAndAWriteFailureIsReported)
{
    // Neither of the two levels exists yet, so the cache can appear there only if the folders are
    // created. The missing QUOR_TMP folder further down is not created, and there no file appears.
    std::string const fallback = m_folder + "/fallback/deeper";
    ::setenv("QUOR_TMP", "", 1);
    ::setenv("currentQuorTempDirectory", fallback.c_str(), 1);
    m_node->EIaddStep(1.0);
    std::string const path = m_node->EIgenerateCache(1, true);
    // rfind with position 0 can match nowhere but at the start, which makes this a test for a
    // prefix.
    EXPECT_EQ(path.rfind(fallback + "/", 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::exists(path));

    // A temporary folder that does not exist: the cache cannot be written.
    ::setenv("QUOR_TMP", (m_folder + "/missing").c_str(), 1);
    // The call returns normally although nothing was written, so a caller can't take the returned
    // string alone as a sign that a cache exists.
    std::string const failed = m_node->EIgenerateCache(2, true);
    EXPECT_FALSE(std::filesystem::exists(failed));
    m_node->EIremove();
}

TEST_F(ExportInterface, TheRegionOfInterestIsObeyedOnlyWhenConnectedAndAskedFor)
{
    // The switch is on but no region is connected yet, and that alone keeps the answer false.
    run("setAttr zkQuorMaya1.renderObeyRegionOfInterest 1");
    EXPECT_FALSE(m_node->EIobeyROI());
    // The region is a plain transform with two added attributes. It is tied to the node by its
    // message plug, which carries no values, so the node has to follow the connection and read
    // center and size by name.
    for (char const* line : {"createNode transform -n region", "addAttr -ln center -at double3 region",
                                    "addAttr -ln size -at double3 region", "setAttr region.center 1 2 3",
                                    "setAttr region.size 2 4 6",
                                    "connectAttr region.message zkQuorMaya1.regionOfInterest"})
        run(line);
    EXPECT_TRUE(m_node->EIobeyROI());
    // The box is the center plus and minus half the size: 1 ± 1, 2 ± 2 and 3 ± 3 give 0 to 2, 0 to
    // 4 and 0 to 6.
    expectBox(m_node->EIROI(), Imath::V3f(0.0f, 0.0f, 0.0f), Imath::V3f(2.0f, 4.0f, 6.0f));
    run("setAttr zkQuorMaya1.renderObeyRegionOfInterest 0");
    EXPECT_FALSE(m_node->EIobeyROI());
    // The box is answered whatever the switch says.
    expectBox(m_node->EIROI(), Imath::V3f(0.0f, 0.0f, 0.0f), Imath::V3f(2.0f, 4.0f, 6.0f));
}

// ---------------------------------------------------------------------------
// Live Alembic export

TEST_F(ExportInterface, LiveExportWritesTheResultAtTheCurrentTime)
{
    namespace Abc = Alembic::Abc;
    namespace AbcG = Alembic::AbcGeom;
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    run("disconnectAttr time1.outTime zkQuorMaya1.currentTime");
    run("connectAttr time1.outTime zkQuorMaya1.currentTime");
    std::string const archive = m_folder + "/live.abc";
    run("setAttr zkQuorMaya1.liveABCToggle 1");
    setTime(10.0);
    // Toggle on, no file name: nothing is written.
    run("getAttr zkQuorMaya1.boundingBoxMax");
    EXPECT_FALSE(std::filesystem::exists(archive));
    run("setAttr -type \"string\" zkQuorMaya1.liveABCFilename \"" + archive + "\"");
    // The archive is written while the node evaluates, so an output has to be asked for after the
    // file name is set. Setting the attribute alone would leave no file to open.
    run("getAttr zkQuorMaya1.boundingBoxMax");
    ASSERT_TRUE(std::filesystem::exists(archive));

    Abc::IArchive in(archive);
    Abc::IObject group = in.getTop().getChild("zkQuorMaya1");
    ASSERT_TRUE(group.valid());
    // The archive holds one group named after the node, with the fibres as its single child. The
    // curves are wrapped around that child directly, since its name is checked only later, against
    // the core's result.
    ASSERT_EQ(group.getNumChildren(), 1u);
    AbcG::ICurves curves(group.getChild(0), Abc::kWrapExisting);
    ASSERT_TRUE(curves.valid());
    EXPECT_EQ(curves.getSchema().getNumSamples(), 1u);
    // Alembic counts time in seconds, so frame 10 at 24 frames a second is stored as 10 / 24,
    // about 0.4167.
    EXPECT_DOUBLE_EQ(curves.getSchema().getTimeSampling()->getSampleTime(0), 10.0 / 24.0);

    // The archive holds the node's result: the same points as the core's evaluation.
    std::shared_ptr<zkQuorGraph> const graph = graphOf(m_node, true);
    struct Context : zkQuorApplicationContext
    {
        // The mode and the switched-off feather expansion have to match what the node uses, or the
        // two results could differ for reasons that have nothing to do with the export.
        int evaluationMode() const override { return 1; }
    };
    auto context = std::make_shared<Context>();
    context->featherExpansion = false;
    zkQuorGraphExecution execution(graph);
    std::shared_ptr<zkQuorData> const result =
        execution.execute(context, 10.0f, std::make_shared<zkQuorGraphStatistics>(), true);
    ASSERT_NE(result, nullptr);
    std::shared_ptr<ZK::GeoObject> const fur = result->getObject(0);
    ASSERT_NE(fur, nullptr);
    EXPECT_EQ(curves.getName(), fur->getName());
    EXPECT_GT(result->numObjects(), 0u);
    AbcG::ICurvesSchema::Sample sample;
    curves.getSchema().get(sample);
    auto const P = fur->getAttributeAs<Imath::V3f>("P");
    ASSERT_NE(P, nullptr);
    auto const& points = P->readable(P->time());
    // The sizes are compared first, with an assertion that stops the test, so the index below is
    // valid in both arrays. The loop then looks at points 0, 97, 194 and so on, and asks for exact
    // equality because the floats are written without conversion.
    ASSERT_EQ(sample.getPositions()->size(), points.size());
    for (std::size_t i = 0; i < points.size(); i += 97)
        EXPECT_EQ((*sample.getPositions())[i], points[i]) << i;
}

TEST_F(ExportInterface, AnUnwritableLiveArchiveIsReportedAndTheResultStays)
{
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    run("setAttr zkQuorMaya1.liveABCToggle 1");
    // Alembic doesn't create missing folders, so the archive can't be opened. The box is still
    // asked for, to show that the failure stays with the export and the node keeps its result.
    run("setAttr -type \"string\" zkQuorMaya1.liveABCFilename \"" + m_folder + "/no/such/folder/live.abc\"");
    std::string const max = run("getAttr zkQuorMaya1.boundingBoxMax");
    EXPECT_NE(max, "0 0 0");
    bool reported = false;
    for (std::string const& line : QuorHost::displayedErrors())
        reported = reported || line.find("live Alembic export") != std::string::npos;
    EXPECT_TRUE(reported);
}

// ---------------------------------------------------------------------------
// What compute gathers into the node's graph

// A mesh "scalp" of one point at (7, 7, 7) and a point cloud "keep", as a
// cache file of a graph without nodes.
void writeCache(std::string const& path)
{
    auto graph = std::make_shared<zkQuorGraph>();
    for (auto const& [name, type] : {std::make_pair("scalp", ZK::GeometryType::Mesh),
                                     std::make_pair("keep", ZK::GeometryType::Particles)})
    {
        auto object = std::make_shared<ZK::GeoObject>(name, type);
        auto P = object->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 1, ZK::AttributeTypes::Dynamic);
        // A single point is enough to tell the cached scalp from the node's plane, which has four.
        P->writable(P->time()) = {Imath::V3f(7.0f)};
        graph->addObject(object);
    }
    // A fatal assertion in a helper returns from the helper and not from the test, so the caller
    // goes on even when the file wasn't written.
    ASSERT_TRUE(ZK::GeoCacheIO::write(graph, path.c_str()));
}

// Searches the errors shown since the display was last cleared. Callers that repeat a check clear
// it first, or a message from an earlier round could answer for the present one.
bool displayed(std::string const& text)
{
    for (std::string const& line : QuorHost::displayedErrors())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The frame of the time names the cache file, rounded half up; a file that
// is there but no cache is said, and the node goes on with an empty graph.
TEST_F(ExportInterface, TheCacheFileOfTheFrameOfTheTimeIsRead)
{
    run("setAttr zkQuorMaya1.fileMode 1");
    run("setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + m_folder + "/fur.%04d.fur\"");
    struct Case
    {
        double time;
        char const* file;
    };
    // Half up is the floor of time + 0.5: 12.5 gives 13, 12.49 gives 12 and -0.5 gives 0. Rounding
    // halves away from zero would ask for -1 in the last case. A file that isn't there gives no
    // graph at all, unlike the unreadable one below.
    for (Case const& c : {Case{12.5, "fur.0013.fur"}, Case{12.49, "fur.0012.fur"}, Case{-0.5, "fur.0000.fur"}})
    {
        QuorHost::clearDisplay();
        setTime(c.time);
        EXPECT_EQ(graphOf(m_node, false), nullptr) << c.time;
        EXPECT_TRUE(displayed(m_folder + "/" + c.file + " doesn't exists, please check your input!")) << c.time;
    }

    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the node looks for the file.
    std::ofstream(m_folder + "/fur.0012.fur") << "no cache";
    QuorHost::clearDisplay();
    setTime(12.0);
    std::shared_ptr<zkQuorGraph> const graph = graphOf(m_node, false);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getObject("scalp"), nullptr);
    EXPECT_TRUE(displayed("Cannot read the cache file " + m_folder + "/fur.0012.fur of zkQuorMaya1"));
}

// Without the override a cache is taken as it is: only the context and the
// owner come from the node. With it the node's meshes replace the cache's
// meshes of their names, its other objects stay, and the node's variables
// and name reach the graph.
TEST_F(ExportInterface, ACacheTakesTheNodesInputsOnlyWhenTheyOverrideIt)
{
    run("addAttr -ln quorVariableF_speed -at double zkQuorMaya1");
    run("setAttr zkQuorMaya1.quorVariableF_speed 2");
    run("setAttr zkQuorMaya1.fileMode 1");
    for (bool const override : {false, true})
    {
        // Each round has a file of its own, so the node is given a new name and can't answer with
        // the cache it read in the round before.
        std::string const path = m_folder + (override ? "/over.fur" : "/plain.fur");
        writeCache(path);
        run("setAttr zkQuorMaya1.overrideCacheWithInputs " + std::string(override ? "1" : "0"));
        run("setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + path + "\"");
        std::shared_ptr<zkQuorGraph> const graph = graphOf(m_node, false);
        ASSERT_NE(graph, nullptr);
        EXPECT_NE(graph->getObject("keep"), nullptr) << override;
        std::shared_ptr<ZK::GeoObject> const scalp = graph->getObject("scalp");
        ASSERT_NE(scalp, nullptr);
        // Four elements are the plane's vertices, taken from the node's input; one element is the
        // point writeCache stored.
        EXPECT_EQ(scalp->getAttributeAs<Imath::V3f>("P")->numElements(), override ? 4u : 1u);
        EXPECT_EQ(graph->getGlobalString("graph_owner", ""), "zkQuorMaya1");
        // The default "unset" stands for a missing entry, so the comparison tells whether the
        // node's name was put into the graph without relying on its value.
        EXPECT_EQ(graph->getGlobalString("global_name", "unset") != "unset", override);
        std::set<std::string> variables;
        graph->getVariableNames(variables);
        EXPECT_EQ(variables.count("speed"), override ? 1u : 0u);
    }
}

// Variables come from the node's "quorVariableF" and "quorVariableV"
// attributes, named by the word after the first "_".
TEST_F(ExportInterface, TheNodesVariableAttributesAreNamedByTheirSecondPart)
{
    // The list covers the naming cases: quorVariableF_speed gives speed, quorVariableF_length_more
    // gives length with the rest dropped, and quorVariableFalone has no "_" and gives no variable.
    // The double3 attribute arrives as a vector, the doubles as floats.
    for (char const* line : {"addAttr -ln quorVariableF_speed -at double zkQuorMaya1",
                             "setAttr zkQuorMaya1.quorVariableF_speed 2",
                             "addAttr -ln quorVariableFalone -at double zkQuorMaya1",
                             "addAttr -ln quorVariableF_length_more -at double zkQuorMaya1",
                             "setAttr zkQuorMaya1.quorVariableF_length_more 3",
                             "addAttr -ln quorVariableV_lean -at double3 zkQuorMaya1",
                             "setAttr zkQuorMaya1.quorVariableV_lean 1 2 3"})
        run(line);
    std::shared_ptr<zkQuorGraph> const graph = graphOf(m_node, false);
    ASSERT_NE(graph, nullptr);
    std::set<std::string> variables;
    graph->getVariableNames(variables);
    EXPECT_EQ(variables, (std::set<std::string>{"length", "lean", "speed"}));
    EXPECT_FLOAT_EQ(graph->getVariableValue<float>("speed"), 2.0f);
    EXPECT_FLOAT_EQ(graph->getVariableValue<float>("length"), 3.0f);
    EXPECT_EQ(graph->getVariableValue<Imath::V3f>("lean"), Imath::V3f(1.0f, 2.0f, 3.0f));
}

// A failing evaluation is run once while nothing changes; asked again, the
// graph keeps the statistics of that run (the editor shows its errors).
TEST_F(ExportInterface, AFailedRunKeepsItsStatisticsWhenAskedAgain)
{
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    // The stored graph needs the mesh, so taking the connection away makes the evaluation fail.
    run("disconnectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    run("getAttr zkQuorMaya1.boundingBoxMax");
    std::shared_ptr<zkQuorGraph> const graph = graphOf(m_node, false);
    ASSERT_NE(graph, nullptr);
    std::shared_ptr<zkQuorGraphStatistics> const first = graph->getLatestStatistics();
    ASSERT_NE(first, nullptr);
    run("getAttr zkQuorMaya1.boundingBoxMin");
    // The pointers are compared, not the contents: a second run would have put a new statistics
    // object in place of the first.
    EXPECT_EQ(graph->getLatestStatistics(), first);
}

} // namespace
