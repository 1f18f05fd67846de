// The built procedurals run as a renderer runs them (quorRenderRib), on the
// bundled example's cache: the RIB holds the fur the core evaluates, and bad
// data strings and cache files give an error and no geometry.
#include "zkQuorRenderData.h"
#include "zkQuorRenderman.h"

#include "render_test_support.h"
#include "rib_check.h"

#include "execution/zkQuorGraphExecution.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using ::testing::HasSubstr;

namespace
{

// What the core makes of the cache at time 0 with the procedural's context.
std::shared_ptr<zkQuorData> evaluate(std::string const& cache)
{
    // A cache that cannot be loaded gives a null graph, passed on as a null result for the caller
    // to assert on.
    auto const graph = zkQuorGraph::fromCache(cache);
    if (!graph)
        return nullptr;
    zkQuorGraphExecution execution(graph);
    return execution.execute(std::make_shared<zkQuorRenderman>(), 0.0f, std::make_shared<zkQuorGraphStatistics>(),
                             true);
}

// The order of the objects is kept, because the first test pairs the i-th Curves request with the
// i-th object returned here.
std::vector<std::shared_ptr<ZK::GeoObject>> fibresOf(zkQuorData const& data)
{
    std::vector<std::shared_ptr<ZK::GeoObject>> out;
    for (auto const& object : data.objects())
        if (object->getGeometryType() == ZK::GeometryType::Fibres)
            out.push_back(object);
    return out;
}

// AttributeBegin counts as well, so an object that opens its block without writing a primitive
// also makes this true. The false result is the strict one: no object was started at all.
bool hasGeometry(std::string const& rib)
{
    for (std::string const& request : RenderTest::requests(rib))
        if (request == "Curves" || request == "Points" || request == "PointsGeneralPolygons" ||
            request == "SubdivisionMesh" || request == "ObjectInstance" || request == "AttributeBegin")
            return true;
    return false;
}

class RendermanRib : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty path means the cache could not be made. The fatal assertion in SetUp keeps the
        // test body from running with it.
        cache = RenderTest::exampleCache();
        ASSERT_FALSE(cache.empty()) << "the example cache could not be written";
    }
    std::string cache;
};

TEST_F(RendermanRib, TheExampleCacheBecomesItsFurAsCurves)
{
    std::shared_ptr<zkQuorData> const expected = evaluate(cache);
    ASSERT_NE(expected, nullptr);
    auto const fibres = fibresOf(*expected);
    ASSERT_FALSE(fibres.empty());

    // Sample time 0 matches the time at which evaluate() ran the graph, so the two sets of strands
    // can be compared value by value.
    RenderTest::Run const run =
        RenderTest::renderRib(QUOR_PRMAN_PROCEDURAL, "--file " + cache + " --samples 0", "example_prman");
    ASSERT_EQ(run.status, 0) << run.errors;
    auto const curves = RenderTest::linesOf(run.rib, "Curves");
    // This must be fatal, as the loop below uses one index for both lists.
    ASSERT_EQ(curves.size(), fibres.size());
    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        std::vector<int> const& counts = fibres[i]->getAttributeAs<int>("numVertices")->readable(0.0f);
        std::vector<Imath::V3f> const& P = fibres[i]->getAttributeAs<Imath::V3f>("P")->readable(0.0f);
        // The first array of a Curves request holds the vertex count of each strand. The parser
        // returns floats, hence the conversion of the integer counts below.
        std::vector<float> const written = RenderTest::nthArray(curves[i], 0);
        ASSERT_EQ(written.size(), counts.size());
        std::int64_t total = 0;
        for (std::size_t k = 0; k < counts.size(); ++k)
        {
            EXPECT_EQ(written[k], float(counts[k]));
            total += counts[k];
        }
        // The counts must add up to the number of points, or strands would take vertices from
        // their neighbours.
        EXPECT_EQ(total, std::int64_t(P.size()));
        std::vector<float> const points = RenderTest::parameter(curves[i], "P");
        ASSERT_EQ(points.size(), 3 * P.size());
        // The comparison is exact, without a tolerance: the text in the RIB has to carry enough
        // digits for each float to read back unchanged. It stops at the first point that differs
        // and names its index.
        for (std::size_t k = 0; k < P.size(); ++k)
            ASSERT_EQ(Imath::V3f(points[3 * k], points[3 * k + 1], points[3 * k + 2]), P[k]) << k;
        // The PRMan build asks for combined s/t: two values per curve.
        EXPECT_EQ(RenderTest::parameter(curves[i], "uniform float[2] st").size(), 2 * counts.size());
        // One colour of three floats per strand.
        EXPECT_EQ(RenderTest::parameter(curves[i], "surf_n").size(), 3 * counts.size());
    }
    EXPECT_THAT(RibCheck::problems(run.rib), ::testing::IsEmpty());
    EXPECT_EQ(RenderTest::requests(run.rib).front(), "##RenderMan");
    EXPECT_EQ(RenderTest::linesOf(run.rib, "WorldBegin").size(), 1u);
}

TEST_F(RendermanRib, TheThreeDelightBuildAsksForNoCombinedST)
{
    RenderTest::Run const run =
        RenderTest::renderRib(QUOR_DL_PROCEDURAL, "--file " + cache + " --samples 0", "example_3delight");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(RibCheck::problems(run.rib), ::testing::IsEmpty());
    auto const curves = RenderTest::linesOf(run.rib, "Curves");
    ASSERT_FALSE(curves.empty());
    for (std::string const& line : curves)
    {
        // The same cache and data string as in the test before; only the procedural differs, so
        // the missing s/t is that build's own choice.
        EXPECT_FALSE(RenderTest::hasParameter(line, "uniform float[2] st"));
        EXPECT_TRUE(RenderTest::hasParameter(line, "P"));
    }
}

TEST_F(RendermanRib, CentredSamplesRunAroundTheFrame)
{
    RenderTest::Run const run = RenderTest::renderRib(
        QUOR_PRMAN_PROCEDURAL, "--file " + cache + " --frame 10 --center_samples --samples -0.25 0 0.25",
        "centred");
    ASSERT_EQ(run.status, 0) << run.errors;
    auto const blocks = RenderTest::linesOf(run.rib, "MotionBegin");
    ASSERT_FALSE(blocks.empty());
    for (std::string const& block : blocks)
        EXPECT_EQ(block, "MotionBegin [-0.25 0 0.25]");
    // Each object brings two motion blocks, one for its transform and one for its curves, and the
    // latter holds three Curves requests. One object thus gives 2 blocks and 3 * 2 / 2 = 3
    // requests.
    EXPECT_EQ(RenderTest::linesOf(run.rib, "Curves").size(), 3 * blocks.size() / 2);
    EXPECT_THAT(RibCheck::problems(run.rib), ::testing::IsEmpty());

    // The RIB shows only the motion times. The same string is therefore run again inside the test,
    // where the execution times can be read too: frame 10 with offsets of a quarter gives 9.75, 10
    // and 10.25.
    zkQuorRenderData data("--file " + cache + " --frame 10 --center_samples --samples -0.25 0 0.25");
    ASSERT_TRUE(data.valid);
    // Subdivide clears the context in the data, as checked below, so a pointer of our own is
    // needed to look at the times afterwards.
    std::shared_ptr<zkQuorRenderman> const context = data.context;
    RenderTest::captureRib([&] { zkQuorRendermanSubdivide(&data); });
    EXPECT_THAT(context->executionTimes, ::testing::ElementsAre(9.75f, 10.0f, 10.25f));
    EXPECT_THAT(context->motionTimes, ::testing::ElementsAre(-0.25f, 0.0f, 0.25f));
    EXPECT_EQ(data.context, nullptr);
    // A second Subdivide on the same data emits nothing.
    EXPECT_EQ(RenderTest::requests(RenderTest::captureRib([&] { zkQuorRendermanSubdivide(&data); })).size(), 2u);
}

TEST_F(RendermanRib, BadStringsAndCachesGiveAnErrorAndNoGeometry)
{
    std::filesystem::path const folder = RenderTest::scratch("bad");
    std::filesystem::path const damaged = folder / "damaged.fur";
    {
        // The first third of a real cache: it begins correctly and then breaks off, unlike the
        // garbage file, which is wrong from its first byte. The inner scope closes the stream, so
        // the bytes are on disk before a render reads them.
        std::string const bytes = RenderTest::readFile(cache);
        std::ofstream out(damaged, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 3));
    }
    std::filesystem::path const garbage = folder / "garbage.fur";
    {
        std::ofstream out(garbage);
        out << "not a cache file\n";
    }
    // Only frame 1 of the numbered sequence exists. Overwriting lets the test run again in a
    // folder left from an earlier run.
    std::filesystem::copy_file(cache, folder / "fur.0001.fur", std::filesystem::copy_options::overwrite_existing);

    struct Row
    {
        std::string data;
        std::string message;
    };
    // The rows cover files that are absent or unreadable, a frame number whose file is absent
    // (frame 2 becomes fur.0002.fur), a missing file name, a value that is no number and option
    // names that do not exist.
    std::vector<Row> const rows = {
        {"--file " + (folder / "missing.fur").string() + " --samples 0", "No cache file"},
        {"--file " + damaged.string() + " --samples 0", "Cannot load the cache file"},
        {"--file " + garbage.string() + " --samples 0", "Cannot load the cache file"},
        {"--file " + (folder / "fur.%04d.fur").string() + " --frame 2 --samples 0", "No cache file"},
        {"--samples 0", "File name not specified in the parameter list!"},
        {"--file " + cache + " --samples zero", "Malformed parameter list"},
        {"--file " + cache + " --sample 0 --nonsense", "Malformed parameter list"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        RenderTest::Run const run = RenderTest::renderRib(QUOR_PRMAN_PROCEDURAL, rows[i].data, "bad" + std::to_string(i));
        EXPECT_EQ(run.status, 1) << rows[i].data;
        EXPECT_THAT(run.errors, HasSubstr(rows[i].message)) << rows[i].data;
        // A failed render leaves no RIB behind.
        EXPECT_EQ(run.rib, "") << rows[i].data;
    }
    // The frame that has its file renders.
    RenderTest::Run const good = RenderTest::renderRib(
        QUOR_PRMAN_PROCEDURAL, "--file " + (folder / "fur.%04d.fur").string() + " --frame 1 --samples 0", "frame1");
    EXPECT_EQ(good.status, 0) << good.errors;
    EXPECT_TRUE(hasGeometry(good.rib));
}

// What a renderer must not take is refused with the same words in every
// renderer; the run fails and leaves no RIB with an empty world behind.
TEST(RibDriver, UnusableValuesAreRefusedAndLeaveNoRib)
{
    std::string const cache = RenderTest::exampleCache();
    ASSERT_FALSE(cache.empty());
    // The list is taken as a copy of our own so that rows meant only for the data string can be
    // appended.
    std::vector<RenderTest::Refusal> rows = RenderTest::refusals();
    // Cases of the data string alone: no times at all (a short flag is no
    // option here, so "-s 0" names none), and a graph that fails on the way.
    rows.push_back({"", "", "", "", "", "--samples: no sample times given; at least one is needed"});
    rows.push_back({"-s 0", "", "", "", "", "--samples: no sample times given; at least one is needed"});
    // This string parses without complaint; the failure comes later, when the graph is evaluated.
    rows.push_back({"--samples 0 --density 1e9", "", "", "", "", "gave no result, nothing is rendered"});
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        RenderTest::Refusal const& row = rows[i];
        // A row without a file of its own uses the good example cache, so what is refused must
        // then come from the rest of the string.
        std::string const data = "--file " + (row.file.empty() ? cache : row.file) + " " + row.rib;
        RenderTest::Run const run = RenderTest::renderRib(QUOR_PRMAN_PROCEDURAL, data, "refused" + std::to_string(i));
        EXPECT_EQ(run.status, 1) << data;
        EXPECT_THAT(run.errors, HasSubstr(row.message)) << data;
        EXPECT_EQ(run.rib, "") << data;
    }
}

// Without an output file the RIB goes to standard output, which then carries
// nothing else: the procedural's banner and log lines go to standard error.
TEST(RibDriver, StandardOutputCarriesTheRibAlone)
{
    std::string const cache = RenderTest::exampleCache();
    ASSERT_FALSE(cache.empty());
    std::filesystem::path const folder = RenderTest::scratch("stdout");
    struct Row
    {
        std::string data;
        int status;
        bool banner;   // verbosity 0 (also when not given) asks for none
    };
    // The banner follows the verbosity and not the outcome: a run refused for its nan sample still
    // prints it at verbosity 1.
    for (Row const& row : {Row{"--file " + cache + " --samples 0 --verbosity 1", 0, true},
                           Row{"--file " + cache + " --samples 0 --verbosity 0", 0, false},
                           Row{"--file " + cache + " --samples nan --verbosity 1", 1, true},
                           Row{"--file " + cache + " --samples nan", 1, false}})
    {
        // The driver is started through the shell so that its two output streams land in separate
        // files. The data string contains spaces and has to be quoted to arrive as one argument.
        std::string const command = RenderTest::quoted(QUOR_RENDER_RIB) + " " +
                                    RenderTest::quoted(QUOR_PRMAN_PROCEDURAL) + " " + RenderTest::quoted(row.data) +
                                    " > " + RenderTest::quoted((folder / "out").string()) + " 2> " +
                                    RenderTest::quoted((folder / "err").string());
        int const status = std::system(command.c_str());
        std::string const out = RenderTest::readFile(folder / "out");
        std::string const err = RenderTest::readFile(folder / "err");
        // The value from std::system is a wait status, not an exit code. WEXITSTATUS has a meaning
        // only after a normal exit, so that is asserted first.
        ASSERT_TRUE(WIFEXITED(status)) << row.data;
        EXPECT_EQ(WEXITSTATUS(status), row.status) << err;
        EXPECT_EQ(err.find("Quor v") != std::string::npos, row.banner) << row.data << '\n' << err;
        if (row.status != 0)
        {
            EXPECT_EQ(out, "") << row.data;
            // Leaving here also protects the check of the last 9 characters below, which on empty
            // output would start beyond the end of the string and throw.
            continue;
        }
        EXPECT_EQ(out.rfind("##RenderMan RIB\nversion 3.04\nWorldBegin\n", 0), 0u) << out.substr(0, 200);
        // "WorldEnd" and its line break are 9 characters, so nothing may follow the closing
        // request.
        EXPECT_EQ(out.substr(out.size() - 9), "WorldEnd\n");
        // The banner and the log lines carry this word, so its absence shows that none of them
        // strayed into the RIB.
        EXPECT_THAT(out, ::testing::Not(HasSubstr("Quor")));
        EXPECT_TRUE(hasGeometry(out));
    }
}

TEST(RendermanEntryPoints, NullDataIsRefusedAndIgnored)
{
    ::testing::internal::CaptureStderr();
    // The call only has to return; there is no data from which anything could be written.
    zkQuorRendermanSubdivide(nullptr);
    // Without a file name the data is invalid, yet the object exists and can be passed on.
    // Subdivide then writes nothing, which leaves the two header lines.
    zkQuorRenderData invalid("--samples 0");
    std::string const rib = RenderTest::captureRib([&] { zkQuorRendermanSubdivide(&invalid); });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(RenderTest::requests(rib).size(), 2u);
}

} // namespace
