// The inspection tool's answers that load the cache as a graph: the hash,
// the textures, the evaluated box and the text dump.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescription.h"
#include "io/zkGeoCacheIO.h"
#include "tools_test_support.h"
#include "zkQuorCacheInfo.h"

namespace
{

using ToolsTest::shellWord;
using ZK::AttributeTypes::Dynamic;
using ZK::AttributeTypes::Static;


bool contains(std::string const& text, std::string const& piece)
{
    return text.find(piece) != std::string::npos;
}

// A graph with a description of its own and one mesh whose "P" is keyed at
// times 0 and 1 (the second sample shifted by lateShift).
std::shared_ptr<zkQuorGraph> makeGraph(float lateShift = 0.0f)
{
    // No node is added to the description, so a graph from here has no root node and evaluating it
    // gives no result. The tests of failing samples rely on that.
    auto graph = std::make_shared<zkQuorGraph>();
    graph->description().initialize();
    auto mesh = std::make_shared<ZK::GeoObject>("mesh", ZK::GeometryType::Mesh);
    auto P = mesh->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, Dynamic);
    P->writable(0.0f) = {{0, 0, 0}, {1, 1, 1}};
    // Only the z of the first point differs from the key at time 0. With the default shift of 0
    // both keys hold the same points, so the bounds are (0 0 0) to (1 1 1) at either time.
    P->writable(1.0f) = {{0, 0, lateShift}, {1, 1, 1}};
    graph->addObject(mesh);
    return graph;
}

// Returns the path so that a call can stand where a file name is needed. The check is an EXPECT
// because ASSERT macros do not compile in a function that returns a value; after a failed write
// the test goes on with the path.
std::string writeGraph(std::shared_ptr<zkQuorGraph> const& graph, std::string const& path)
{
    EXPECT_TRUE(ZK::GeoCacheIO::write(graph, path.c_str()));
    return path;
}

// GoogleTest builds a new fixture object for each test, so each gets a scratch folder of its own.
// The checks on the folder's full listing depend on this.
class GraphCache : public testing::Test
{
protected:
    ToolsTest::ScratchDir dir;
};

TEST_F(GraphCache, HashOfTheGraphAtTheGivenTime)
{
    std::string const plain = writeGraph(makeGraph(0.0f), dir.file("plain.fur"));
    std::string const shifted = writeGraph(makeGraph(5.0f), dir.file("shifted.fur"));
    // The time is passed on as text, exactly as it would be typed on the command line.
    auto hashAt = [](std::string const& path, char const* time) {
        ToolsTest::Run const run = ToolsTest::runTool(std::string("--hashAt ") + time + " --file " + shellWord(path));
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    };
    std::string const atZero = hashAt(plain, "0");
    ASSERT_FALSE(atZero.empty());
    EXPECT_EQ(atZero.back(), '\n');
    // Only decimal digits and newlines may appear: a sign, a decimal point or a log line mixed
    // into standard output would fail here.
    EXPECT_EQ(atZero.find_first_not_of("0123456789\n"), std::string::npos) << atZero;
    EXPECT_EQ(hashAt(plain, "0"), atZero);
    // The points of the plain graph are equal at times 0 and 1, so the difference must come from
    // the time itself.
    EXPECT_NE(hashAt(plain, "1"), atZero);
    // The two graphs have the same points at time 0 and differ only in the key at time 1, so the
    // hash has to cover more than the values at the time asked for.
    EXPECT_NE(hashAt(shifted, "0"), atZero);

    // The tool prints what the function answers for the loaded graph.
    std::shared_ptr<zkQuorGraph> const loaded = zkQuorGraph::fromCache(plain);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::to_string(ZK::CacheInfo::graphHashAt(*loaded, 0.0f)) + "\n", atZero);
}

// The bundled example's description names no seed for its nodes: what a load
// makes up for them must not change from one process to the next, or every
// run would see a new graph.
TEST_F(GraphCache, OneDescriptionHashesTheSameInEveryProcess)
{
    std::shared_ptr<zkQuorGraph> const graph = makeGraph();
    graph->replaceMetadata(ToolsTest::readFile(QUOR_EXAMPLE_GRAPH));
    // Confirms that the replaced description gave the graph a root node; otherwise the hashes
    // below would say nothing about the example's nodes.
    ASSERT_TRUE(graph->rootNode());
    std::string const path = writeGraph(graph, dir.file("example_as_written.fur"));
    std::vector<std::string> hashes;
    for (int run = 0; run < 3; ++run)
    {
        ToolsTest::Run const answer = ToolsTest::runTool("--hashAt 0 --file " + shellWord(path));
        EXPECT_EQ(answer.status, 0) << answer.err;
        hashes.push_back(answer.out);
    }
    // Three empty answers would also be equal to each other, so the first must hold something.
    EXPECT_FALSE(hashes[0].empty());
    EXPECT_EQ(hashes[1], hashes[0]);
    EXPECT_EQ(hashes[2], hashes[0]);
}

TEST_F(GraphCache, TexturesOfTheTopLevelOnly)
{
    std::shared_ptr<zkQuorGraph> const graph = makeGraph();
    ZK::QuorGraphContainerDescription items = graph->description().items(true);
    ZK::QuorGraphNodeDescription skin = items.addNode();
    skin.setName("skin");
    skin.setType("texture");
    // The variable is expected back unexpanded in the tool's output.
    skin.asParameters().getParameter("file_name", true).setValue<std::string>("${MAPS}/skin.tx");
    // With no file name set, this node is still listed: its name, a space and then nothing.
    ZK::QuorGraphNodeDescription bare = items.addNode();
    bare.setName("bare");
    bare.setType("texture");
    // Has a file name but another type, which shows that nodes are picked by type and not by that
    // parameter.
    ZK::QuorGraphNodeDescription other = items.addNode();
    other.setName("other");
    other.setType("scatter");
    other.asParameters().getParameter("file_name", true).setValue<std::string>("not/a/texture.tx");
    ZK::QuorGraphNodeDescription nested = items.addSubgraph().asContainer().addNode();
    nested.setName("nested");
    nested.setType("texture");
    // The recursive search finds skin, bare and nested. This proves that the nested node is really
    // there, so its absence from the tool's answer comes from the tool looking at the top level
    // only.
    ASSERT_EQ(items.listNodesOfType("texture", true).size(), 3u);
    std::string const path = writeGraph(graph, dir.file("textures.fur"));

    // The box is requested too, yet the expected output holds the texture lines alone, in the
    // order the nodes were added.
    ToolsTest::Run const run = ToolsTest::runTool("--textures --bounding_box --file " + shellWord(path));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "skin ${MAPS}/skin.tx\nbare \n");

    // With the hash asked as well, only the hash is printed.
    ToolsTest::Run const both = ToolsTest::runTool("--textures --hashAt 0 --file " + shellWord(path));
    EXPECT_EQ(both.status, 0);
    EXPECT_FALSE(contains(both.out, "skin"));
    EXPECT_EQ(both.out.find('\n'), both.out.size() - 1);
}

TEST_F(GraphCache, BoxWithoutAnyResultFails)
{
    // No root node: no sample gives a result.
    std::string const path = writeGraph(makeGraph(), dir.file("rootless.fur"));
    // The negative time checks that -3 is read as a sample value and not as another option.
    ToolsTest::Run const run = ToolsTest::runTool("--bounding_box --samples 1 2.5 -3 --file " + shellWord(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");   // never an inverted "empty" box
    // The literals join into one string, so the three messages must follow each other directly,
    // numbered from 0 in the order given.
    EXPECT_TRUE(contains(run.err, "No valid result for sample #0 at 1\n"
                                  "No valid result for sample #1 at 2.5\n"
                                  "No valid result for sample #2 at -3\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "ERROR No sample of " + path + " gave a result")) << run.err;

    // The stored box is still answered, after the evaluated one.
    ToolsTest::Run const fast = ToolsTest::runTool("--fastBoundingBox --bounding_box --file " + shellWord(path));
    // The stored box is printed, but the failed evaluation still decides the exit status.
    EXPECT_EQ(fast.status, 1);
    EXPECT_EQ(fast.out, "(0 0 0) (1 1 1)\n");
}

TEST_F(GraphCache, TextDumpThatCannotBeWrittenFails)
{
    std::string const path = writeGraph(makeGraph(), dir.file("graph.fur"));
    struct Case
    {
        std::string target;
        char const* reason;   // the system's, after the path
    };
    // One target lies in a folder that does not exist, the other is the scratch folder itself. The
    // graph has no root node either, and the error about the target must be reported all the same.
    for (Case const& c : {Case{dir.file("no/such/folder/out.txt"), "No such file or directory"},
                          Case{dir.path(), "Is a directory"}})
    {
        ToolsTest::Run const run =
            ToolsTest::runTool("--asciiout " + shellWord(c.target) + " --file " + shellWord(path));
        EXPECT_EQ(run.status, 1) << c.target;
        EXPECT_TRUE(contains(run.err, "ERROR Cannot open " + c.target + " for writing: " + c.reason + "\n"))
            << run.err;
    }
}

TEST_F(GraphCache, TextDumpWithoutResultsFailsAndWritesNothing)
{
    std::string const path = writeGraph(makeGraph(), dir.file("graph.fur"));
    std::string const target = dir.file("out.txt");
    ToolsTest::Run run =
        ToolsTest::runTool("--asciiout " + shellWord(target) + " --samples 0 1 --file " + shellWord(path));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "No valid result for sample #0 at 0\nNo valid result for sample #1 at 1\n"));
    EXPECT_TRUE(contains(run.err, "ERROR No sample of " + path + " gave a result: " + target + " is not written"))
        << run.err;
    // Neither an empty target nor a temporary file may be left beside the cache.
    EXPECT_EQ(dir.listing(), "graph.fur");

    // An earlier text file stays as it was.
    ToolsTest::writeFile(target, "old contents\n");
    // This time the target exists and could be opened, so the run must find out that it has no
    // results before it truncates the file.
    run = ToolsTest::runTool("--asciiout " + shellWord(target) + " --samples 0 1 --file " + shellWord(path));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ToolsTest::readFile(target), "old contents\n");
    EXPECT_EQ(dir.listing(), "graph.fur out.txt");
}

TEST(ObjectText, NamesInByteOrderWithFloatAndVectorValues)
{
    auto object = std::make_shared<ZK::GeoObject>("hair", ZK::GeometryType::Fibres);
    auto width = object->addAttribute<float>("width", ZK::AttributeTypes::Vertex, 0, Dynamic);
    width->writable(0.0f) = {1.0f, 3.0f};
    // At time 2, halfway between the keys at 0 and 4, the first value is (1 + 3) / 2 = 2 and the
    // second (3 + 5) / 2 = 4, which gives the line "2 4" below.
    width->writable(4.0f) = {3.0f, 5.0f};   // read at the object's time 2: halfway
    object->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, Static)->writable(0.0f) = {
        {0, 1, 2}, {0.5f, -1, 1e7f}};
    // An integer attribute: its name is printed, but no line of values follows.
    object->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, 0, Static)->writable(0.0f) = {2};
    // A float attribute without values still gets its value line, which is empty. That is the
    // second newline after "Zeta: " in the expected text.
    object->addAttribute<float>("Zeta", ZK::AttributeTypes::Constant, 0, Static)->writable(0.0f) = {};
    Imath::M44f transform;
    transform.setTranslation(Imath::V3f(1, 2, 3));
    object->addAttribute<Imath::M44f>("ws", ZK::AttributeTypes::Constant, 0, Static)->writable(0.0f) = {transform};
    object->setSampleTime(2.0f);

    std::ostringstream out;
    ZK::CacheInfo::printObject(*object, out);
    // The expected matrix text is made with the same stream operator, so the test does not depend
    // on how Imath lays out a matrix.
    std::ostringstream matrix;
    matrix << transform;
    // Byte order puts capitals before small letters, so the names come as P, Zeta, numVertices,
    // width, ws, although width was added first. Each value is followed by a space, even the last
    // one on a line. The matrix shows on the Xform line, while its own entry has no values.
    EXPECT_EQ(out.str(), "Object: hair\n"
                         "Xform: " + matrix.str() + "\n"
                         "P: \n(0 1 2) (0.5 -1 1e+07) \n"
                         "Zeta: \n\n"
                         "numVertices: \n"
                         "width: \n2 4 \n"
                         "ws: \n");
}

} // namespace
