// The shape node end to end: quorHost loads the plug-in, a script builds a
// mesh and a zkQuorMaya node with the bundled example's graph, and the
// node's bounding box is compared with the core's evaluation of the same
// inputs. Bad input shows an error on the host and gives no result.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <Imath/ImathVec.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "maya_test_support.h"
#include "strands/zkQuorData.h"

namespace
{

using ZK::AttributeTypes::Dynamic;
using ZK::AttributeTypes::Static;

// The host's context as the node sets it up with default attributes and the
// given viewport length.
class HostLikeContext : public zkQuorApplicationContext
{
public:
    // With a null region the two region members keep the values the base class gave them, so an
    // unlimited evaluation and a limited one differ in nothing else set here.
    explicit HostLikeContext(float viewportLength, Imath::Box3f const* region = nullptr)
    {
        length = viewportLength;
        featherExpansion = false;
        if (region)
        {
            useRegionOfInterest = true;
            regionOfInterest = *region;
        }
    }
    int evaluationMode() const override { return 1; }
};

// These two must agree with the polyPlane line in sceneLines, which has -sx 8 -sy 8 and -w 10 -h
// 10. If one side changes alone, the host and the core evaluate different meshes and the box
// comparisons lose their meaning.
int const kSubdivisions = 8;
double const kSize = 10.0;

// Adds one attribute and writes its values at the attribute's own time. The element count comes
// from the vector, and nothing here checks it against the detail type, so the caller has to pass
// matching lengths. For the plane below that is 81 values per Vertex attribute, 64 per Face and
// 256 per FaceVarying.
template <typename T>
void fill(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
          ZK::AttributeTypes::TemporalType temporal, std::vector<T> const& values)
{
    auto const attribute = object.addAttribute<T>(name, detail, static_cast<int>(values.size()), temporal);
    attribute->writable(attribute->time()) = values;
}

// The mesh "scalp" as the host's polyPlane builds it (XZ plane facing +Y,
// rows from +Z to -Z), raised by height, in the layout the node converts it to.
std::shared_ptr<ZK::GeoObject> plane(double height)
{
    std::vector<Imath::V3f> points;
    std::vector<float> pointU;
    std::vector<float> pointV;
    // Point (i, j) gets index j * 9 + i, an order the corner indices below rely on. Index 0 is x
    // -5, z 5 with u and v 0; index 80 is x 5, z -5 with u and v 1. The height goes straight into
    // the points, whereas the host scene gets it from the transform.
    for (int j = 0; j <= kSubdivisions; ++j)
        for (int i = 0; i <= kSubdivisions; ++i)
        {
            double const x = -kSize / 2 + kSize * i / kSubdivisions;
            double const z = kSize / 2 - kSize * j / kSubdivisions;
            points.emplace_back(static_cast<float>(x), static_cast<float>(height), static_cast<float>(z));
            pointU.push_back(static_cast<float>(i) / kSubdivisions);
            pointV.push_back(static_cast<float>(j) / kSubdivisions);
        }
    std::vector<Imath::V3f> const normals(points.size(), Imath::V3f(0.0f, 1.0f, 0.0f));
    std::vector<int> counts;
    std::vector<int> corners;
    std::vector<float> u;
    std::vector<float> v;
    int const side = kSubdivisions + 1;
    for (int j = 0; j < kSubdivisions; ++j)
        for (int i = 0; i < kSubdivisions; ++i)
        {
            counts.push_back(4);
            // The corner order runs along +X and then towards -Z, which makes the faces wind about
            // +Y in agreement with the normals. The first face is 0, 1, 10, 9; reversing the order
            // would turn the faces against N.
            for (int corner : {j * side + i, j * side + i + 1, (j + 1) * side + i + 1, (j + 1) * side + i})
            {
                corners.push_back(corner);
                // u and v are stored per face corner, not per point, so each point's pair is
                // repeated for the faces that share it: 256 entries from 81 points.
                u.push_back(pointU[static_cast<std::size_t>(corner)]);
                v.push_back(pointV[static_cast<std::size_t>(corner)]);
            }
        }
    // The object carries the same name as the renamed shape in sceneLines, so both sides hand the
    // graph a mesh called "scalp".
    auto mesh = std::make_shared<ZK::GeoObject>("scalp", ZK::GeometryType::Mesh);
    fill(*mesh, "P", ZK::AttributeTypes::Vertex, Dynamic, points);
    fill(*mesh, "N", ZK::AttributeTypes::Vertex, Dynamic, normals);
    fill(*mesh, "numFaceVertices", ZK::AttributeTypes::Face, Static, counts);
    fill(*mesh, "vertexId", ZK::AttributeTypes::FaceVarying, Static, corners);
    fill(*mesh, "u", ZK::AttributeTypes::FaceVarying, Static, u);
    fill(*mesh, "v", ZK::AttributeTypes::FaceVarying, Static, v);
    // The Static pair takes the same values as P and N. A plane built for height 12 therefore has
    // 12 in both copies, not the height the host scene started from.
    fill(*mesh, "Pundef", ZK::AttributeTypes::Vertex, Static, points);
    fill(*mesh, "Nundef", ZK::AttributeTypes::Vertex, Static, normals);
    return mesh;
}

// A file that cannot be opened gives an empty string here and no error of its own.
std::string readText(std::string const& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a graph through the core without the host, with a new context and new statistics for each
// call, so that no result depends on an earlier one. The checks are EXPECT because the ASSERT
// macros cannot be used in a function that returns a value. After a failure the caller gets an
// empty box and the test goes on.
Imath::Box3f evaluate(std::shared_ptr<zkQuorGraph> const& graph, float time, float viewportLength,
                      Imath::Box3f const* region = nullptr)
{
    zkQuorGraphExecution execution(graph);
    std::shared_ptr<zkQuorData> const result =
        execution.execute(std::make_shared<HostLikeContext>(viewportLength, region), time,
                          std::make_shared<zkQuorGraphStatistics>(), true);
    EXPECT_TRUE(result) << "the core's own evaluation failed";
    // The result is tested again before it is used, since the EXPECT above does not stop a null
    // one from getting here.
    EXPECT_TRUE(result && result->contains(ZK::GeometryType::Fibres));
    return result ? result->boundingBox(ZK::GeometryType::None) : Imath::Box3f();
}

// The example graph over the plane at a height, as the core evaluates it.
Imath::Box3f expectedFromGraph(double height, float time, float viewportLength,
                               Imath::Box3f const* region = nullptr)
{
    // Each call loads its own graph from the example file, so time, mesh and evaluation state do
    // not carry over between the expectations of one test.
    auto graph = std::make_shared<zkQuorGraph>();
    EXPECT_TRUE(graph->initWithMetadata(readText(QUOR_EXAMPLE_GRAPH), true));
    graph->setSampleTime(time);
    graph->addObject(plane(height));
    return evaluate(graph, time, viewportLength, region);
}

void expectSameBox(Imath::Box3f const& actual, Imath::Box3f const& expected, std::string const& what)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // The tolerance is relative to the expected maximum on the axis, with a floor of 1e-4, and
        // serves both ends of the box. A maximum of 12 allows 0.0012; a maximum of 0.3 allows
        // 0.0001. Two empty boxes would pass, so a failed core evaluation has to show through the
        // checks in evaluate.
        float const tolerance = 1e-4f * std::max(1.0f, std::fabs(expected.max[axis]));
        EXPECT_NEAR(actual.min[axis], expected.min[axis], tolerance) << what << " axis " << axis;
        EXPECT_NEAR(actual.max[axis], expected.max[axis], tolerance) << what << " axis " << axis;
    }
}

// The lines that build the scene: the mesh "scalp" at height 10 and a node
// with the example graph, driven by time.
std::vector<std::string> sceneLines(std::string const& storedDescription)
{
    // createNode is given no name, and the later lines and the tests count on the host calling the
    // node zkQuorMaya1. The description is pasted between quotes, so it must hold no quote of its
    // own, which base64 text never does. No time is set here: tests that don't set one expect the
    // results of frame 1.
    return {
        "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "setAttr scalpTransform.translateY 10",
        "createNode zkQuorMaya",
        "setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + storedDescription + "\"",
        "connectAttr time1.outTime zkQuorMaya1.currentTime",
        "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
    };
}

// Writes the example cache and copies it as frame 1 of a frame pattern.
std::string examplePattern(std::string const& folder)
{
    std::string const command = std::string(QUOR_WRITE_EXAMPLE_PATH) + " " + folder + " > " + folder + "/write.log";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Frame 1 is the one frame the pattern can find; the bad-input test relies on frame 2 being
    // absent. copy_file throws if the target exists or the source is missing, so the folder must
    // not already hold this frame and the writer must have succeeded.
    std::filesystem::copy_file(folder + "/example.fur", folder + "/example.0001.fur");
    return folder + "/example.%04d.fur";
}

bool isInitialBox(Imath::Box3f const& box)
{
    // The comparison is exact, which works because 65536 is a power of two and has an exact float
    // value. A box that was evaluated, even a huge one, should not count as the initial one.
    return box.min == Imath::V3f(-65536.0f) && box.max == Imath::V3f(65536.0f);
}

TEST(ShapeNode, EvaluatesTheExampleGraphLikeTheCoreAndUnloadsCleanly)
{
    std::string const folder = scratchFolder("main");
    examplePattern(folder);
    // The cache file name may refer to the environment; frame 0.5 rounds up to 1.
    setenv("QUOR_MAYA_TEST_CACHES", folder.c_str(), 1);
    std::vector<std::string> lines = sceneLines(base64File(QUOR_EXAMPLE_GRAPH));
    // The order matters. The duplicate needs time and mesh connected to it before its box is asked
    // for. viewportLength stays at 2 when the node goes over to cache mode, so the cache
    // expectation uses 2 as well. Both nodes are deleted before unloadPlugin, because the plug-in
    // refuses to unload while its nodes are in the scene.
    for (std::string const& line : std::vector<std::string>{
             "currentTime 1", "#first box",
             "duplicate zkQuorMaya1", "connectAttr time1.outTime zkQuorMaya2.currentTime",
             "connectAttr scalp.worldMesh[0] zkQuorMaya2.inputGeometry[0]", "#copy box zkQuorMaya2",
             "delete zkQuorMaya2",
             "currentTime 2", "setAttr scalpTransform.translateY 12", "#second box",
             "setAttr zkQuorMaya1.viewportLength 2", "#longer box",
             "setAttr zkQuorMaya1.fileMode 1",
             "setAttr -type \"string\" zkQuorMaya1.cacheFileName \"${QUOR_MAYA_TEST_CACHES}/example.%04d.fur\"",
             "currentTime 0.5", "#cache box",
             "#uuid", "getAttr zkQuorMaya1.uuid",
             "#version", "getAttr zkQuorMaya1.pluginVersion",
             "delete zkQuorMaya1",
             "unloadPlugin zkQuorMaya",
             "#reloaded", "loadPlugin " QUOR_MAYA_PLUGIN})
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    // Checked before the marks are read, since a script that stopped early may lack some of them
    // and at() throws for a missing key.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("left its"), std::string::npos) << "everything was deregistered: " << run.err;

    expectSameBox(run.box("first"), expectedFromGraph(10.0, 1.0f, 1.0f), "frame 1");
    expectSameBox(run.box("copy"), run.box("first"), "a duplicate evaluates its own copy of the graph");
    expectSameBox(run.box("second"), expectedFromGraph(12.0, 2.0f, 1.0f), "frame 2, mesh moved");
    // The mesh rises by 2, so a lift of more than 1.5 shows that the move reached the node while
    // leaving room for the change from frame 1 to frame 2.
    EXPECT_GT(run.box("second").min.y, run.box("first").min.y + 1.5f) << "the result follows the mesh";
    expectSameBox(run.box("longer"), expectedFromGraph(12.0, 2.0f, 2.0f), "viewport length 2");
    EXPECT_GT(run.box("longer").max.y, run.box("second").max.y + 1.0f) << "longer strands reach higher";

    std::shared_ptr<zkQuorGraph> const cached = zkQuorGraph::fromCache(folder + "/example.0001.fur");
    ASSERT_TRUE(cached);
    // The rounding of frame 0.5 picks the file, example.0001.fur, but the evaluation time stays
    // 0.5, so the core is asked for 0.5 and not 1.
    expectSameBox(run.box("cache"), evaluate(cached, 0.5f, 2.0f), "cache mode");

    // A UUID in its usual text form has 36 characters: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(run.marked.at("uuid").size(), 36u);
    EXPECT_EQ(run.marked.at("version"), "5.2.4");
    EXPECT_EQ(run.marked.at("reloaded"), "zkQuorMaya") << "after a clean unload the plug-in registers again";
}

TEST(ShapeNode, ARotatedRegionOfInterestLimitsTheResultAndFollowsItsNode)
{
    std::string const folder = scratchFolder("region");
    std::vector<std::string> lines = sceneLines(base64File(QUOR_EXAMPLE_GRAPH));
    // center and size describe the box before the node's transform, and size is the full extent:
    // 2.5 and 5 give x from 0 to 5, 10 and 4 give y from 8 to 12, 0 and 10 give z from -5 to 5.
    // The y range takes in the mesh at height 10. A message connection carries no value, so the
    // later translateZ cannot reach the shape as plug data.
    for (std::string const& line : std::vector<std::string>{
             "createNode transform -n region", "addAttr -ln center -at double3 region",
             "addAttr -ln size -at double3 region", "setAttr region.center 2.5 10 0", "setAttr region.size 5 4 10",
             "setAttr region.rotateY 90", "connectAttr region.message zkQuorMaya1.regionOfInterest",
             "#rotated box", "setAttr region.translateZ 5", "#moved box"})
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Turned a quarter about Y, the region's x range [0, 5] becomes z in [-5, 0].
    Imath::Box3f const rotated(Imath::V3f(-5.0f, 8.0f, -5.0f), Imath::V3f(5.0f, 12.0f, 0.0f));
    expectSameBox(run.box("rotated"), expectedFromGraph(10.0, 1.0f, 1.0f, &rotated), "rotated region");
    // The mesh reaches z 5, and so does the region before its turn. Staying below 0.5 shows that
    // the rotation was applied, with some slack for strands that lean over the edge at 0.
    EXPECT_LT(run.box("rotated").max.z, 0.5f);
    // Moving the region node re-evaluates the shape through its callback.
    Imath::Box3f const moved(Imath::V3f(-5.0f, 8.0f, 0.0f), Imath::V3f(5.0f, 12.0f, 5.0f));
    expectSameBox(run.box("moved"), expectedFromGraph(10.0, 1.0f, 1.0f, &moved), "moved region");
    // translateZ 5 shifts the z range from [-5, 0] to [0, 5], so a box left over from the first
    // evaluation would fail here.
    EXPECT_GT(run.box("moved").min.z, -0.5f);
}

TEST(ShapeNode, TheStoredDescriptionReadsBackAsWritten)
{
    std::string const folder = scratchFolder("stored");
    std::vector<std::string> lines = sceneLines(base64File(QUOR_EXAMPLE_GRAPH));
    lines.push_back("#stored");
    lines.push_back("getAttr zkQuorMaya1.zkDataStor");
    // Asking for the box makes the node evaluate between the two reads, so "again" holds the text
    // as compute left it. Without this line the owner checked below might not have been written
    // yet.
    lines.push_back("#box box");
    lines.push_back("#again");
    lines.push_back("getAttr zkQuorMaya1.zkDataStor");
    HostRun const run = runHost(lines, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto graph = std::make_shared<zkQuorGraph>();
    ASSERT_TRUE(graph->decode64(run.marked.at("again")));
    EXPECT_TRUE(graph->getNode(std::string("grow1")));
    // The default is an empty string, so a missing entry fails the comparison instead of passing
    // for the node's name.
    EXPECT_EQ(graph->getGlobalString("graph_owner", ""), "zkQuorMaya1") << "compute writes the live graph back";
}

// One way to break the scene. The lines run after those of sceneLines, and error is searched for
// as part of the host's output, not compared whole. With freshBox false the final box is left
// unchecked.
struct BadInput
{
    char const* name;
    std::string description;   // the stored description the scene starts with
    std::vector<std::string> lines;
    std::string error;
    bool freshBox;   // the node never had a result: its box is still the initial cube
};

TEST(ShapeNode, BadInputShowsAnErrorAndGivesNoResult)
{
    std::string const folder = scratchFolder("bad");
    std::string const pattern = examplePattern(folder);
    std::string const good = base64File(QUOR_EXAMPLE_GRAPH);
    // freshBox depends on whether a box was asked for while the input was good. The missing cache
    // file is set before the first evaluation, so the initial cube stays. The two cases that read
    // bbmx first get a result at frame 1 and break afterwards: time 1.5 rounds up to frame 2,
    // which has no file, or the mesh is disconnected.
    std::vector<BadInput> const cases = {
        {"not base64", "***", {}, "the stored graph description is damaged", true},
        {"not a description", "PHF1b3ItZ3JhcGg+", {}, "the stored graph description is damaged", true},
        {"damaged over a good one", good, {"setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"%%\""},
         "the stored graph description is damaged", false},
        {"missing cache file", good,
         {"setAttr zkQuorMaya1.fileMode 1",
          "setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + folder + "/none.%04d.fur\""},
         "none.0001.fur doesn't exists, please check your input!", true},
        // A pattern the frame-pattern reader refuses is read as a file name.
        {"cache-file pattern refused", good,
         {"setAttr zkQuorMaya1.fileMode 1",
          "setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + folder + "/text.%s.fur\""},
         "The cache file name of zkQuorMaya1 is read as it stands: frame pattern \"" + folder +
             "/text.%s.fur\": \"%s\" is not a frame conversion",
         true},
        {"cache-file pattern of two frames", good,
         {"setAttr zkQuorMaya1.fileMode 1",
          "setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + folder + "/two.%d.%d.fur\""},
         "The cache file name of zkQuorMaya1 is read as it stands: frame pattern \"" + folder +
             "/two.%d.%d.fur\": \"%d\" is a second frame conversion; the frame goes into one",
         true},
        {"frame without a file", good,
         {"setAttr zkQuorMaya1.fileMode 1",
          "setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + pattern + "\"", "getAttr zkQuorMaya1.bbmx",
          "currentTime 1.5"},
         "example.0002.fur doesn't exists, please check your input!", false},
        {"mesh disconnected", good,
         {"getAttr zkQuorMaya1.bbmx", "disconnectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]"},
         "zkQuorMaya: zkQuorMaya1 gave no result: ( import1 in zkQuorMaya1 ) No input objects match requested geometry",
         false},
    };
    for (BadInput const& bad : cases)
    {
        std::vector<std::string> lines = sceneLines(bad.description);
        lines.insert(lines.end(), bad.lines.begin(), bad.lines.end());
        lines.push_back("#result box");
        HostRun const run = runHost(lines, folder);
        // Failing commands may give other exit codes, and these are accepted; -1 is the one that
        // stands for a crash.
        EXPECT_NE(run.exitCode, -1) << bad.name << ": the host crashed\n" << run.err;
        EXPECT_TRUE(run.shows("// Error: ")) << bad.name << ": " << run.err;
        EXPECT_TRUE(run.shows(bad.error)) << bad.name << ": " << run.err;
        if (bad.freshBox)
        {
            EXPECT_TRUE(isInitialBox(run.box("result"))) << bad.name;
        }
        EXPECT_EQ(run.err.find("left its"), std::string::npos) << bad.name << ": " << run.err;
    }
}

// A failing evaluation is evaluated and reported once while nothing
// changes, however often the host asks (each plug of a box, each draw), and
// again once it fails anew after a result.
TEST(ShapeNode, AFailureIsReportedOnceUntilTheNodeChanges)
{
    std::string const folder = scratchFolder("failure_once");
    std::vector<std::string> lines = sceneLines(base64File(QUOR_EXAMPLE_GRAPH));
    // The first getAttr gives a result. The three reads after the disconnect share one failure,
    // the reconnected mesh gives a result again, and the read after the second disconnect fails
    // anew. That makes two failures over four failing reads.
    for (char const* line :
         {"getAttr zkQuorMaya1.bbmx", "disconnectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
          "getAttr zkQuorMaya1.bbmx", "getAttr zkQuorMaya1.bbmn", "getAttr zkQuorMaya1.bbmx",
          "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]", "getAttr zkQuorMaya1.bbmx",
          "disconnectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]", "getAttr zkQuorMaya1.bbmx"})
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    // The failed evaluations don't fail the getAttr commands, so the script is expected to run to
    // its end with exit code 0.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto count = [&](std::string const& text) {
        std::size_t n = 0;
        for (std::size_t at = run.err.find(text); at != std::string::npos; at = run.err.find(text, at + 1))
            ++n;
        return n;
    };
    // The search is case-sensitive, so "// Error:" and "ERROR" lines are counted apart. The last
    // count covers the evaluation itself: if the node evaluated again on each read and merely kept
    // quiet about it, import1 would report 4 times instead of 2.
    EXPECT_EQ(count("// Error: zkQuorMaya: zkQuorMaya1 gave no result"), 2u) << run.err;
    EXPECT_EQ(count("ERROR zkQuorMaya: zkQuorMaya1 gave no result"), 2u) << run.err;
    EXPECT_EQ(count("ERROR ( import1 in zkQuorMaya1 )"), 2u) << "the node's own error line, once per evaluation";
}

TEST(ShapeNode, UnloadingWithNodesInTheSceneIsRefused)
{
    std::string const folder = scratchFolder("unload");
    std::vector<std::string> lines = sceneLines(base64File(QUOR_EXAMPLE_GRAPH));
    // sceneLines leaves zkQuorMaya1 in the scene, and that is what makes this command fail.
    lines.push_back("unloadPlugin zkQuorMaya");
    HostRun const run = runHost(lines, folder);
    EXPECT_EQ(run.exitCode, 1) << "the unload command fails";
    EXPECT_TRUE(run.shows("is in use")) << run.err;
    EXPECT_EQ(run.err.find("uninitializePlugin function failed"), std::string::npos)
        << "at exit the scene is cleared and the plug-in unloads: " << run.err;
}

} // namespace
