// Loading cache files as graphs and executing them through the public
// library: errors, the merge of several sample times, and the options.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "io/zkGeoCacheIO.h"

#include "api_test_support.h"

namespace
{

using namespace Quor::V1;

// The bundled example with its densityMultiplier parameter replaced.
std::map<std::string, std::string> density(std::string const& value)
{
    // The key includes the bundled value 2, so it matches the parameter only as shipped. The new
    // value may be an expression of the frame: "$F - 1" gives 0 at frame 1 and 1 at frame 2.
    return {{"name=\"densityMultiplier\" value=\"2\"", "name=\"densityMultiplier\" value=\"" + value + "\""}};
}

// Answers an empty list when the attribute is missing or does not hold vectors, so comparing with
// expected times also checks that it exists.
std::vector<float> sampleTimes(GeoObject const& object, std::string const& attribute)
{
    std::vector<float> times;
    if (auto const typed = object.attributes()->getVector(attribute))
        typed->getSampleTimes(times);
    return times;
}

// Null stands for no geometry, for none and for several objects alike. Tests assert on it before
// they use the object.
std::shared_ptr<GeoObject> onlyObject(ExecutionResult const& result)
{
    std::shared_ptr<GeoContainer> const geo = result.geo();
    if (!geo || geo->numObjects() != 1)
        return nullptr;
    return geo->get(0);
}

// Writing the example runs another program, so it is done once for the whole suite. The tests
// share the folder and must leave the example itself unchanged; those that need a variant write it
// under a name of their own.
class GraphTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new ApiTest::ScratchDir;
        example = ApiTest::writeExampleCache(*dir, "example");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Loads the graph anew for every run, so nothing can carry over from one run to the next
    // through the graph object. Tests that need one graph for several executions load it
    // themselves.
    static std::shared_ptr<ExecutionResult> run(std::string const& path, std::vector<float> const& times,
                                                GraphExecutionOptions const& options = {})
    {
        return executeGraph(Graph::loadFromCacheFile(path), times, options);
    }

    static ApiTest::ScratchDir* dir;
    static std::string example;
};

ApiTest::ScratchDir* GraphTest::dir = nullptr;
std::string GraphTest::example;

TEST_F(GraphTest, FilesThatAreNoCachesThrowGraphErrorNamingThePath)
{
    // The damaged variants are cut from the real bytes, so they resemble a cache as far as they
    // go: one lacks its second half, the other its first 512 bytes.
    std::string const cacheBytes = ToolsTest::readFile(example);
    ASSERT_GT(cacheBytes.size(), 64u);
    struct Case
    {
        char const* name;
        std::string bytes;
    };
    std::vector<Case> const cases = {
        {"text.fur", "this is not a cache file\n"},
        {"empty.fur", ""},
        {"truncated.fur", cacheBytes.substr(0, cacheBytes.size() / 2)},
        {"headless.fur", cacheBytes.substr(512)},
    };
    for (Case const& c : cases)
    {
        std::string const path = dir->file(c.name);
        ToolsTest::writeFile(path, c.bytes);
        try
        {
            Graph::loadFromCacheFile(path);
            ADD_FAILURE() << c.name << " loaded";
        }
        catch (GraphError const& error)
        {
            EXPECT_EQ(std::string(error.what()), "Failed to load cache file: " + path);
        }
    }
    // A folder has a modification time but is no cache either.
    EXPECT_THROW(Graph::loadFromCacheFile(dir->path()), GraphError);
}

// A description in which a damaged element left text is refused as every
// loader of cache files refuses it. What the nodes pass over (a parameter
// the node does not have, an input from an ID no element holds) is said when
// the graph is loaded, naming the node, and the load goes on; the execution
// then says what it made of it.
TEST_F(GraphTest, DamagedDescriptionsAreRefusedAndWhatNodesPassOverIsSaid)
{
    // Dropping the opening bracket turns the parameter element into plain text inside its node.
    // The XML still parses, so it is the check for text outside elements that has to refuse it.
    std::string const stray =
        ApiTest::writeExampleCache(*dir, "stray", {{"<param name=\"densityMultiplier\"", "param name=\"densityMultiplier\""}});
    testing::internal::CaptureStderr();
    try
    {
        Graph::loadFromCacheFile(stray);
        ADD_FAILURE() << "a description with text outside elements loaded";
    }
    catch (GraphError const& error)
    {
        EXPECT_EQ(std::string(error.what()), "Cannot load the graph of " + stray +
                                                 ": its description holds 1 text outside elements, what is left of "
                                                 "damaged elements");
    }
    // The capture is ended here, after the try block, so that it is closed whether or not the load
    // threw.
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the text \"param name=\"densityMultiplier\" value=\"2\" />\" inside \"node\" of node "
                       "\"scatter1\" is no element"),
              std::string::npos)
        << log;

    struct Case
    {
        char const* name;
        std::map<std::string, std::string> replacements;
        std::string said;      // on loading
        std::string failure;   // the execution's account; empty when it gives geometry
    };
    // The first case renames a parameter, and the node runs on without it. The second changes the
    // last digit of an input's ID from 6 to 7, so the ID matches no element and the output node
    // has nothing to work on.
    std::vector<Case> const cases = {
        {"misspelt", {{"name=\"densityMultiplier\"", "name=\"densityMultiplyer\""}},
         "node \"scatter1\" (scatter) has no parameter \"densityMultiplyer\": its value \"2\" is not used", ""},
        {"dangling",
         {{"value=\"53525a84-847a-4509-b5d8-49fc6a20afd6\"", "value=\"53525a84-847a-4509-b5d8-49fc6a20afd7\""}},
         "node \"grow1\": input 0 reads from 53525a84-847a-4509-b5d8-49fc6a20afd7, which no element of the "
         "description holds; the input is unconnected",
         "the graph gave no result at any of its 1 sample times (the output node \"grow1\" gave no data, and no "
         "node reported an error)"},
    };
    for (Case const& c : cases)
    {
        std::string const path = ApiTest::writeExampleCache(*dir, c.name, c.replacements);
        // Remarks made while loading go to standard output and errors of the execution to standard
        // error, hence the two different captures.
        testing::internal::CaptureStdout();
        std::shared_ptr<Graph> const graph = Graph::loadFromCacheFile(path);
        std::string const said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("The graph of " + path + ": " + c.said), std::string::npos) << c.name << ": " << said;
        testing::internal::CaptureStderr();
        std::shared_ptr<ExecutionResult> const result = executeGraph(graph, {1.0f}, {});
        std::string const log = testing::internal::GetCapturedStderr();
        // A graph that gives no data still yields a result object; the failure shows in its null
        // geometry and in the log.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->geo() != nullptr, c.failure.empty()) << c.name << ": " << log;
        EXPECT_NE(log.find(c.failure), std::string::npos) << c.name << ": " << log;
        // The graph must have been run and come up empty, not turned away beforehand.
        EXPECT_EQ(log.find("the execution was refused"), std::string::npos) << log;
    }

    // The intact description loads without a word.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Graph::loadFromCacheFile(example);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A cache whose description is no graph, or whose stored inputs every
// evaluation would stop at, is refused when it is loaded, as every other
// loader of cache files refuses it.
TEST_F(GraphTest, CachesThatHoldNoUsableGraphThrowGraphError)
{
    struct Case
    {
        char const* name;
        // Changes the core's own container in memory. It is then written as a well-formed cache
        // file, so what gets refused is the content and not the file format.
        std::function<void(ZK::GeoContainer&)> damage;
        std::string refusal;
    };
    std::vector<Case> const cases = {
        {"none", [](ZK::GeoContainer& c) { c.getNodeProperties().reset(); }, "it holds no graph description"},
        {"page",
         [](ZK::GeoContainer& c) { c.getNodeProperties().load_string("<html><body><p>no graph</p></body></html>"); },
         "its description is a \"html\" document, not a graph"},
        {"infinite",
         [](ZK::GeoContainer& c) {
             // Writes into the sample at the attribute's current time, so the file holds one
             // non-finite coordinate among otherwise intact points.
             auto const points = c.getObject("scalp")->getAttributeAs<Imath::V3f>("P");
             points->writable(points->time())[0].x = std::numeric_limits<float>::infinity();
         },
         "object 'scalp': \"P\" holds (inf "},
        {"counts",
         [](ZK::GeoContainer& c) {
             // The counts add up to 245 in the intact groom, the number of points. Adding 3 to the
             // first strand makes the sum 248, which is the mismatch the message reports.
             auto const counts = c.getObject("groom")->getAttributeAs<int>("numVertices");
             counts->writable(counts->time())[0] += 3;
         },
         "Strands object \"groom\": \"numVertices\" adds up to 248 vertices but \"P\" holds 245"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = dir->file(std::string(c.name) + ".fur");
        // Every case starts from a new container filled from the example, so the damage of one
        // case is not added to that of the next.
        auto container = std::make_shared<ZK::GeoContainer>();
        ASSERT_TRUE(ZK::GeoCacheIO::read(container, example.c_str()));
        c.damage(*container);
        ASSERT_TRUE(ZK::GeoCacheIO::write(container, path.c_str()));
        testing::internal::CaptureStderr();
        try
        {
            Graph::loadFromCacheFile(path);
            ADD_FAILURE() << "loaded";
        }
        catch (GraphError const& error)
        {
            // Compares the start of the message only, as what follows may depend on the data, such
            // as the other coordinates of the infinite point.
            EXPECT_EQ(std::string(error.what()).rfind("Cannot load the graph of " + path + ": " + c.refusal, 0), 0u)
                << error.what();
        }
        // Ends the capture and drops the text; the exception alone is checked here.
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(GraphTest, APathThatNamesNoFileThrowsTheFileSystemError)
{
    // The empty path takes the same way as a missing file and must come back unchanged in the
    // error.
    for (std::string const& path : {dir->file("missing.fur"), std::string()})
    {
        try
        {
            Graph::loadFromCacheFile(path);
            ADD_FAILURE() << "'" << path << "' loaded";
        }
        catch (GraphError const&)
        {
            ADD_FAILURE() << "a missing file is a file-system error, not a GraphError";
        }
        catch (std::filesystem::filesystem_error const& error)
        {
            EXPECT_EQ(error.path1().string(), path);
            // Error codes are equal only if their category matches as well as their number, so the
            // error has to carry the generic category that make_error_code uses.
            EXPECT_EQ(error.code(), std::make_error_code(std::errc::no_such_file_or_directory));
            EXPECT_NE(std::string(error.what()).find("Cannot read the cache file"), std::string::npos);
        }
    }
}

TEST_F(GraphTest, EachLoadIsAnIndependentGraphAndAChangedFileIsReadAgain)
{
    std::string const path = dir->file("changing.fur");
    // The test rewrites this copy further down, which leaves the shared example intact for the
    // other tests.
    std::filesystem::copy_file(example, path, std::filesystem::copy_options::overwrite_existing);
    std::shared_ptr<Graph> const first = Graph::loadFromCacheFile(path);
    std::shared_ptr<Graph> const second = Graph::loadFromCacheFile(path);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    std::shared_ptr<GeoObject> const scalp1 = first->geo()->get("scalp");
    std::shared_ptr<GeoObject> const scalp2 = second->geo()->get("scalp");
    ASSERT_TRUE(scalp1 && scalp2);
    EXPECT_NE(scalp1->uuid(), scalp2->uuid());   // copies, not the cached objects
    // UUIDs are not part of the digest, so two separate copies of the same data still compare
    // equal.
    EXPECT_EQ(ApiTest::digest(*first->geo()), ApiTest::digest(*second->geo()));
    long const strands = ApiTest::strandCount(*executeGraph(first, {0.0f}, {}));
    EXPECT_GT(strands, 0);

    // Rewritten with a denser graph: the next load sees the new file.
    std::string const denser = ApiTest::writeExampleCache(*dir, "denser", density("6"));
    std::filesystem::copy_file(denser, path, std::filesystem::copy_options::overwrite_existing);
    std::shared_ptr<Graph> const third = Graph::loadFromCacheFile(path);
    // The density rises from 2 to 6, about three times the strands. Asking for more than twice as
    // many leaves room for the scatter's variation and still rules out the old file's content.
    EXPECT_GT(ApiTest::strandCount(*executeGraph(third, {0.0f}, {})), 2 * strands);
    // The graphs loaded before keep what they read.
    EXPECT_EQ(ApiTest::strandCount(*executeGraph(first, {0.0f}, {})), strands);
}

// A graph of the client's own making.
class ClientGraph : public Graph
{
public:
    // Clients can derive from Graph, so executeGraph may be handed an object that carries nothing
    // it can run.
    std::shared_ptr<GeoContainer> geo() const override { return nullptr; }
};

TEST_F(GraphTest, ExecutingNoGraphOrAForeignOneAnswersNothing)
{
    testing::internal::CaptureStderr();
    // Here the answer is a null pointer. Unusable times or failing nodes give a result object
    // without geometry instead, so callers have two cases to tell apart.
    EXPECT_EQ(executeGraph(nullptr, {0.0f}, {}), nullptr);
    EXPECT_EQ(executeGraph(std::make_shared<ClientGraph>(), {0.0f}, {}), nullptr);
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("executeGraph was given no graph"), std::string::npos) << log;
    EXPECT_NE(log.find("a graph that Graph::loadFromCacheFile did not make"), std::string::npos) << log;
}

TEST_F(GraphTest, NoTimesGiveAResultWithoutGeometry)
{
    testing::internal::CaptureStderr();
    std::shared_ptr<ExecutionResult> const result = run(example, {});
    std::string const log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result);
    // A result without geometry can still be queried: lists are empty, lookups answer null or an
    // empty string, and none of them needs a check of geo() first.
    EXPECT_EQ(result->geo(), nullptr);
    EXPECT_TRUE(result->instanceObjectNames().empty());
    EXPECT_TRUE(result->mappedAttributes(GeometryType::Fibres).empty());
    EXPECT_EQ(result->getInstanceObject("scatter1_scalp_grow1"), nullptr);
    EXPECT_EQ(result->getAttributeMapping(GeometryType::Fibres, "P"), "");
    EXPECT_NE(log.find("no sample times"), std::string::npos) << log;
}

// Times that are no usable frames are refused before anything runs: the
// result holds no geometry and the log says which time and why.
TEST_F(GraphTest, UnusableTimesGiveAResultWithoutGeometryAndSayWhy)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<float> times;
        char const* message;
    };
    // One bad time is enough to refuse the whole request, even after a good one as in the second
    // case. The last time is finite, so it passes the first check and is refused by the range of
    // frames.
    std::vector<Case> const cases = {
        {{nan}, "executeGraph times: sample time nan is not a finite number; nothing was executed"},
        {{0.0f, inf}, "executeGraph times: sample time inf is not a finite number"},
        {{-inf, 1.0f}, "executeGraph times: sample time -inf is not a finite number"},
        {{1e30f}, "executeGraph times: sample time 1e+30 lies outside the frame range"},
    };
    std::shared_ptr<Graph> const graph = Graph::loadFromCacheFile(example);
    for (Case const& c : cases)
    {
        testing::internal::CaptureStderr();
        std::shared_ptr<ExecutionResult> const result = executeGraph(graph, c.times, {});
        std::string const log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result) << c.message;
        EXPECT_EQ(result->geo(), nullptr) << c.message;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

TEST_F(GraphTest, TheExampleGrowsFibresWhoseKeyedSamplesMerge)
{
    // Both times see the same strands, so the two evaluations merge into one object with two
    // samples instead of giving two objects.
    std::shared_ptr<ExecutionResult> const result = run(example, {1.0f, 2.0f});
    ASSERT_TRUE(result);
    std::shared_ptr<GeoObject> const fur = onlyObject(*result);
    ASSERT_TRUE(fur);
    EXPECT_EQ(fur->geometryType(), GeometryType::Fibres);
    EXPECT_EQ(sampleTimes(*fur, "P"), (std::vector<float>{1.0f, 2.0f}));

    std::shared_ptr<AttributeContainer> const attributes = fur->attributes();
    std::shared_ptr<TypedAttribute<int>> const numVertices = attributes->getInt("numVertices");
    std::shared_ptr<TypedAttribute<Vector3>> const P = attributes->getVector("P");
    ASSERT_TRUE(numVertices && P);
    ElementSpan<int> const counts = numVertices->get(1.0f);
    std::uint64_t points = 0;
    // Adding up the vertices per strand gives the total number of points, which the Vertex count
    // and both samples of "P" must match.
    for (std::uint64_t i = 0; i < counts.count; ++i)
        points += static_cast<std::uint64_t>(counts.data[i]);
    EXPECT_GT(counts.count, 0u);
    EXPECT_EQ(fur->attributeDetailCount(DetailType::Uniform), counts.count);
    EXPECT_EQ(fur->attributeDetailCount(DetailType::Vertex), points);
    EXPECT_EQ(fur->attributeDetailCount(DetailType::Face), 0u);
    EXPECT_EQ(P->get(1.0f).count, points);
    EXPECT_EQ(P->get(2.0f).count, points);
    EXPECT_FALSE(fur->boundingBox(true).isEmpty());

    // The Import node names the host attributes of fibres.
    EXPECT_EQ(result->getAttributeMapping(GeometryType::Fibres, "id"), "fur_id");
    EXPECT_EQ(result->getAttributeMapping(GeometryType::Fibres, "nothing"), "");
    // Mappings are kept per geometry type: the name that is mapped for fibres is unknown for
    // meshes.
    EXPECT_EQ(result->getAttributeMapping(GeometryType::Mesh, "id"), "");
    std::vector<std::string> const mapped = result->mappedAttributes(GeometryType::Fibres);
    EXPECT_NE(std::find(mapped.begin(), mapped.end(), "P"), mapped.end());
    // An ordinary object is no instance source.
    EXPECT_EQ(result->getInstanceObject(fur->name()), nullptr);
    EXPECT_TRUE(result->instanceObjectNames().empty());
}

TEST_F(GraphTest, TheFirstTimesResultIsTheBaseAndLaterObjectsAreNotAdded)
{
    // No points are scattered at frame 1, a density of 1 at frame 2.
    std::string const path = ApiTest::writeExampleCache(*dir, "from-frame-2", density("$F - 1"));
    std::shared_ptr<Graph> const graph = Graph::loadFromCacheFile(path);

    std::shared_ptr<ExecutionResult> const forward = executeGraph(graph, {1.0f, 2.0f}, {});
    ASSERT_TRUE(forward && forward->geo());
    // The geometry exists and holds no object. Frame 1 succeeded with nothing scattered, so it is
    // the base, and the fur of frame 2 finds no object there to merge into.
    EXPECT_EQ(forward->geo()->numObjects(), 0);

    std::shared_ptr<ExecutionResult> const backward = executeGraph(graph, {2.0f, 1.0f}, {});
    ASSERT_TRUE(backward);
    std::shared_ptr<GeoObject> const fur = onlyObject(*backward);
    ASSERT_TRUE(fur);
    // With frame 2 first, the fur is in the base. Frame 1 has no counterpart for it, so the fur
    // keeps its single sample and equals that of a run at frame 2 alone.
    EXPECT_EQ(sampleTimes(*fur, "P"), std::vector<float>{2.0f});
    EXPECT_EQ(ApiTest::digest(*backward->geo()), ApiTest::digest(*executeGraph(graph, {2.0f}, {})->geo()));
}

TEST_F(GraphTest, AFailedTimeIsSkippedAndTheNextOneBecomesTheBase)
{
    // Far too many candidate points at frame 1 make the Scatter node fail.
    std::string const path = ApiTest::writeExampleCache(*dir, "fails-at-frame-1", density("1e12 * ($F < 1.5) + 2"));
    std::shared_ptr<Graph> const graph = Graph::loadFromCacheFile(path);

    testing::internal::CaptureStderr();
    std::shared_ptr<ExecutionResult> const failed = executeGraph(graph, {1.0f}, {});
    // Unlike an empty but successful first time, a failed one does not become the base. Frame 2
    // takes that place and frame 3 merges into it, which leaves the samples 2 and 3.
    std::shared_ptr<ExecutionResult> const result = executeGraph(graph, {1.0f, 2.0f, 3.0f}, {});
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Too many candidate points"), std::string::npos) << log;
    EXPECT_NE(log.find("the graph gave no result at any of its 1 sample times (its nodes reported the errors "
                       "logged above)"),
              std::string::npos)
        << log;
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->geo(), nullptr);

    ASSERT_TRUE(result);
    std::shared_ptr<GeoObject> const fur = onlyObject(*result);
    ASSERT_TRUE(fur);
    EXPECT_EQ(sampleTimes(*fur, "P"), (std::vector<float>{2.0f, 3.0f}));
    EXPECT_GT(fur->attributeDetailCount(DetailType::Uniform), 0u);
}

TEST_F(GraphTest, LaterSamplesWithOtherElementCountsAreLeftOut)
{
    // The density follows the frame, so every frame has its own strand count.
    std::string const path = ApiTest::writeExampleCache(*dir, "density-by-frame", density("$F"));
    std::shared_ptr<Graph> const graph = Graph::loadFromCacheFile(path);
    long const atOne = ApiTest::strandCount(*executeGraph(graph, {1.0f}, {}));
    long const atTwo = ApiTest::strandCount(*executeGraph(graph, {2.0f}, {}));
    ASSERT_GT(atOne, 0);
    // Guards the test's premise: with equal strand counts the samples would merge and nothing
    // would be left out.
    ASSERT_NE(atOne, atTwo);

    struct Case
    {
        std::vector<float> times;
        // The strand count of the time listed first, since that evaluation is the base.
        long strands;
        float kept;
    };
    // Runs both orders, which shows that the order of the request decides which sample stays, and
    // not the smaller time or the larger count.
    for (Case const& c : {Case{{1.0f, 2.0f}, atOne, 1.0f}, Case{{2.0f, 1.0f}, atTwo, 2.0f}})
    {
        testing::internal::CaptureStdout();
        std::shared_ptr<ExecutionResult> const result = executeGraph(graph, c.times, {});
        std::string const log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(result);
        std::shared_ptr<GeoObject> const fur = onlyObject(*result);
        ASSERT_TRUE(fur);
        EXPECT_EQ(ApiTest::strandCount(*result), c.strands);
        EXPECT_EQ(sampleTimes(*fur, "P"), std::vector<float>{c.kept});
        // Asking for the time that was left out still answers the kept sample, so the number of
        // points agrees with the object's Vertex count.
        EXPECT_EQ(fur->attributes()->getVector("P")->get(c.times[1]).count,
                  fur->attributeDetailCount(DetailType::Vertex));
        // The message prints whole times without decimals, hence the cast to int: 2.0f must appear
        // as "2".
        EXPECT_NE(log.find("samples of \"" + fur->name() + "\" at time " + std::to_string(int(c.times[1])) +
                           " left out"),
                  std::string::npos)
            << log;
    }
}

TEST_F(GraphTest, ExecutingLeavesTheGraphAsLoaded)
{
    std::shared_ptr<Graph> const graph = Graph::loadFromCacheFile(example);
    std::string const before = ApiTest::digest(*graph->geo());
    // Includes a time between two frames, so evaluation at a fraction of a frame must leave the
    // stored objects alone too.
    std::shared_ptr<ExecutionResult> const result = executeGraph(graph, {0.0f, 0.5f, 1.0f}, {});
    ASSERT_TRUE(result && result->geo());
    EXPECT_EQ(ApiTest::digest(*graph->geo()), before);

    std::shared_ptr<GeoObject> const scalp = graph->geo()->get("scalp");
    ASSERT_TRUE(scalp);
    EXPECT_EQ(scalp->geometryType(), GeometryType::Mesh);
    EXPECT_EQ(scalp->attributeDetailCount(DetailType::Vertex), 81u);
    EXPECT_EQ(scalp->attributeDetailCount(DetailType::Face), 64u);
    // 256 face corners over 64 faces make four per face.
    EXPECT_EQ(scalp->attributeDetailCount(DetailType::FaceVarying), 256u);
}

TEST_F(GraphTest, OptionsReachTheExecution)
{
    GraphExecutionOptions const plain;
    // The plain run is the baseline that the options below are compared with, one option at a
    // time.
    long const strands = ApiTest::strandCount(*run(example, {0.0f}, plain));
    ASSERT_GT(strands, 0);

    GraphExecutionOptions sparse;
    sparse.density = 0.25f;
    long const fewer = ApiTest::strandCount(*run(example, {0.0f}, sparse));
    EXPECT_GT(fewer, 0);
    // A quarter of the density should give roughly a quarter of the strands. The limit of one half
    // allows for the scatter's variation.
    EXPECT_LT(fewer, strands / 2);

    GraphExecutionOptions uvw;
    uvw.generateUVW = true;
    std::shared_ptr<GeoObject> const withUVW = onlyObject(*run(example, {0.0f}, uvw));
    ASSERT_TRUE(withUVW);
    EXPECT_TRUE(withUVW->attributes()->getVector("uvw"));
    // Checks the default as well: without the option the attribute must be absent, or the check
    // above would prove nothing.
    EXPECT_FALSE(onlyObject(*run(example, {0.0f}, plain))->attributes()->contains("uvw"));

    GraphExecutionOptions knots;
    knots.additionalEndKnots = 1;
    std::shared_ptr<GeoObject> const knotted = onlyObject(*run(example, {0.0f}, knots));
    ASSERT_TRUE(knotted);
    std::size_t const plainPoints = onlyObject(*run(example, {0.0f}, plain))->attributeDetailCount(DetailType::Vertex);
    // One additional knot goes to each end of a strand, so every strand gains two points: 10
    // strands would gain 20.
    EXPECT_EQ(knotted->attributeDetailCount(DetailType::Vertex), plainPoints + 2 * static_cast<std::size_t>(strands));
}

TEST_F(GraphTest, TheRegionOfInterestLimitsScatteringOnlyWhenObeyed)
{
    GraphExecutionOptions options;
    // The half of the scalp with negative x.
    options.regionOfInterest.min = Vector3{-100.0f, -100.0f, -100.0f};
    options.regionOfInterest.max = Vector3{0.0f, 100.0f, 100.0f};
    // The region is already set here but not obeyed, so this run gives the full count to compare
    // with.
    long const all = ApiTest::strandCount(*run(example, {0.0f}, options));
    options.obeyRegionOfInterest = true;
    std::shared_ptr<ExecutionResult> const limited = run(example, {0.0f}, options);
    long const inside = ApiTest::strandCount(*limited);
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, all);
    // Every root (the first point of a strand) lies in the region.
    std::shared_ptr<GeoObject> const fur = onlyObject(*limited);
    ASSERT_TRUE(fur);
    ElementSpan<int> const counts = fur->attributes()->getInt("numVertices")->get(0.0f);
    ElementSpan<Vector3> const points = fur->attributes()->getVector("P")->get(0.0f);
    // Index of the current strand's root in the flat list of points. It moves on by each strand's
    // vertex count, so counts of 5, 5 and 5 put the roots at 0, 5 and 10.
    std::uint64_t first = 0;
    for (std::uint64_t i = 0; i < counts.count; ++i)
    {
        // Stops before reading past the points if the counts do not fit them.
        ASSERT_LT(first, points.count);
        // Allows for rounding at the border, where the region ends at x = 0.
        EXPECT_LE(points.data[first].x, 1e-4f);
        first += static_cast<std::uint64_t>(counts.data[i]);
    }
}

TEST_F(GraphTest, AVerbosityAboveOneLogsEachExecutionsDuration)
{
    // Verbosity 1 is the highest level that stays silent about durations; at 2 there is one line
    // per sample time, so two for this run.
    for (int verbosity : {1, 2})
    {
        GraphExecutionOptions options;
        options.verbosity = verbosity;
        options.ownerName = "client";   // replaced by the graph's own owner
        testing::internal::CaptureStdout();
        run(example, {0.0f, 1.0f}, options);
        std::string const log = testing::internal::GetCapturedStdout();
        std::size_t lines = 0;
        // The example's graph names no owner: its lines leave the name out.
        for (std::size_t at = log.find(": Graph Execution Took: "); at != std::string::npos;
             at = log.find(": Graph Execution Took: ", at + 1))
        {
            ++lines;
            EXPECT_NE(log.find("s.\n", at), std::string::npos);
        }
        EXPECT_EQ(lines, verbosity > 1 ? 2u : 0u) << log;
        EXPECT_EQ(log.find("client"), std::string::npos) << log;
        // A missing owner must not be replaced by a placeholder name in the line.
        EXPECT_EQ(log.find("None"), std::string::npos) << log;
    }
}

TEST_F(GraphTest, ResultsAndViewsOutliveWhatMadeThem)
{
    // Declared outside the block so that it is all that remains once the graph, the result and the
    // object have been released. The view has to keep the data it reads alive by itself.
    std::shared_ptr<TypedAttribute<Vector3>> P;
    std::uint64_t count = 0;
    {
        std::shared_ptr<Graph> graph = Graph::loadFromCacheFile(example);
        std::shared_ptr<ExecutionResult> result = executeGraph(graph, {0.0f}, {});
        std::shared_ptr<GeoObject> const fur = onlyObject(*result);
        ASSERT_TRUE(fur);
        P = fur->attributes()->getVector("P");
        ASSERT_TRUE(P);
        count = P->get(0.0f).count;
    }
    // Takes a new span after the release instead of keeping one from inside the block, so both the
    // lookup and the data are tried.
    ElementSpan<Vector3> const span = P->get(0.0f);
    ASSERT_EQ(span.count, count);
    ASSERT_GT(span.count, 0u);
    // Summing touches every element, so the whole span is read and not just its count.
    float sum = 0.0f;
    for (std::uint64_t i = 0; i < span.count; ++i)
        sum += span.data[i].y;
    EXPECT_GT(sum, 0.0f);   // the scalp is above the origin
}

} // namespace
