// The bundled example: the program that writes its cache, and the tool run on
// that cache.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkUtils.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphMutation.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkAlembicIO.h"
#include "io/zkGeoCacheIO.h"
#include "strands/zkQuorData.h"
#include "tools_test_support.h"

namespace
{

using ToolsTest::shellWord;

ToolsTest::Run writeExample(std::string const& arguments)
{
    return ToolsTest::runProgram(QUOR_WRITE_EXAMPLE_PATH, arguments);
}

// The box of the example's inputs (scalp and groom), as the tool prints it.
char const* const kInputBox = "(-5.96223 7.29096 -7.29819) (5.96223 11.1558 5.14496)\n";

class Example : public testing::Test
{
protected:
    void SetUp() override
    {
        written = writeExample(shellWord(dir.file("out")));
        EXPECT_EQ(written.status, 0) << written.err;
        cachePath = dir.file("out/example.fur");
        ASSERT_TRUE(ZK::FileExists(cachePath));
        EXPECT_NE(written.out.find("Wrote the example cache: " + cachePath + "\n"), std::string::npos) << written.out;
    }

    ToolsTest::ScratchDir dir;
    ToolsTest::Run written;
    std::string cachePath;
};

TEST_F(Example, CacheHoldsTheScalpAndTheGraph)
{
    auto inputs = std::make_shared<ZK::GeoContainer>();
    ASSERT_TRUE(ZK::GeoCacheIO::read(inputs, cachePath.c_str()));
    std::shared_ptr<ZK::GeoObject> const scalp = inputs->getObject("scalp");
    ASSERT_TRUE(scalp);
    EXPECT_EQ(scalp->getGeometryType(), ZK::GeometryType::Mesh);

    auto const P = scalp->getAttributeAs<Imath::V3f>("P");
    auto const N = scalp->getAttributeAs<Imath::V3f>("N");
    auto const faceSizes = scalp->getAttributeAs<int>("numFaceVertices");
    auto const faceVertices = scalp->getAttributeAs<int>("vertexId");
    auto const u = scalp->getAttributeAs<float>("u");
    auto const v = scalp->getAttributeAs<float>("v");
    ASSERT_TRUE(P && N && faceSizes && faceVertices && u && v);
    ASSERT_TRUE(scalp->getAttributeAs<Imath::V3f>("Pundef") && scalp->getAttributeAs<Imath::V3f>("Nundef"));
    EXPECT_TRUE(P->isDynamic());
    EXPECT_TRUE(N->isDynamic());

    std::size_t const points = P->readable(0.0f).size();
    EXPECT_EQ(N->readable(0.0f).size(), points);
    EXPECT_EQ(scalp->getAttributeAs<Imath::V3f>("Pundef")->readable(0.0f), P->readable(0.0f));
    std::size_t corners = 0;
    for (int size : faceSizes->readable(0.0f))
        corners += static_cast<std::size_t>(size);
    ASSERT_EQ(faceVertices->readable(0.0f).size(), corners);
    EXPECT_EQ(u->readable(0.0f).size(), corners);
    EXPECT_EQ(v->readable(0.0f).size(), corners);
    for (int index : faceVertices->readable(0.0f))
    {
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<std::size_t>(index), points);
    }
    // Unit normals pointing away from the sphere's centre, on its upper side.
    for (std::size_t i = 0; i < points; ++i)
    {
        Imath::V3f const& p = P->readable(0.0f)[i];
        Imath::V3f const& n = N->readable(0.0f)[i];
        EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
        EXPECT_GT(n.dot(p), 0.0f);
        EXPECT_GT(p.y, 0.0f);
    }

    // The groom the comb follows: 49 strands of 5 vertices, a groom (not a
    // guide set), with root normals facing away from the scalp.
    std::shared_ptr<ZK::GeoObject> const groom = inputs->getObject("groom");
    ASSERT_TRUE(groom);
    EXPECT_EQ(groom->getGeometryType(), ZK::GeometryType::Strands);
    auto const groomCounts = groom->getAttributeAs<int>("numVertices");
    auto const groomType = groom->getAttributeAs<int>("system_type");
    ASSERT_TRUE(groomCounts && groomType && groom->getAttributeAs<Imath::V3f>("P"));
    EXPECT_EQ(groomCounts->readable(0.0f), std::vector<int>(49, 5));
    EXPECT_EQ(groomType->readable(0.0f), std::vector<int>{0});

    // The description rides in the node-properties document: the scalp and
    // the groom imported, fur scattered, grown, combed, clumped, scraggled
    // and given its widths, with Width as the root.
    ZK::QuorGraphDescription description(inputs->getNodeProperties());
    ZK::QuorGraphContainerDescription const items = description.items();
    EXPECT_EQ(items.listNodesOfType("import", false).size(), 2u);
    for (char const* type : {"scatter", "grow", "comb", "clumping", "scraggle", "width"})
        EXPECT_EQ(items.listNodesOfType(type, false).size(), 1u) << type;
    ZK::ID const width = items.listNodesOfType("width", false).front();
    EXPECT_EQ(description.globals().getMetadata<std::string>("root", ""), width.toAttributeString());
}

TEST_F(Example, ScalpIsWrittenAsObj)
{
    std::string const path = dir.file("out/example_scalp.obj");
    EXPECT_NE(written.out.find("Wrote the scalp mesh as OBJ: " + path + "\n"), std::string::npos) << written.out;
    std::istringstream obj(ToolsTest::readFile(path));
    std::map<std::string, int> counts;
    for (std::string line; std::getline(obj, line);)
        ++counts[line.substr(0, line.find(' '))];
    EXPECT_EQ(counts["o"], 1);
    EXPECT_EQ(counts["v"], 81);
    EXPECT_EQ(counts["vn"], 81);
    EXPECT_EQ(counts["vt"], 256);
    EXPECT_EQ(counts["f"], 64);
}

TEST_F(Example, ToolReadsTheStoredBox)
{
    // Without a stored box the tool answers the box of the graph's inputs:
    // the scalp and the groom lying back over it.
    ToolsTest::Run const run = ToolsTest::runTool("--fastBoundingBox --file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kInputBox);
}

// The number of points in the "P" attributes of the first sample of a text
// dump, over all its objects.
std::size_t pointCount(std::string const& dump)
{
    std::string const sample = dump.substr(0, dump.find("\nSample 1: "));
    std::size_t count = 0;
    for (std::size_t label = sample.find("\nP: \n"); label != std::string::npos;
         label = sample.find("\nP: \n", label + 1))
    {
        std::size_t const start = label + 5;
        std::size_t const end = sample.find('\n', start);
        count += static_cast<std::size_t>(std::count(sample.begin() + static_cast<std::ptrdiff_t>(start),
                                                     end == std::string::npos ? sample.end()
                                                                              : sample.begin() + static_cast<std::ptrdiff_t>(end),
                                                     '('));
    }
    return count;
}

TEST_F(Example, FurIsGeneratedExportedAndInspected)
{
    std::string const furPath = dir.file("out/example_fur.abc");
    EXPECT_NE(written.out.find("as Alembic curves: " + furPath + "\n"), std::string::npos) << written.out;
    EXPECT_EQ(ToolsTest::readFile(furPath).substr(0, 5), "Ogawa");

    // A cache alone asks for nothing: the usage says what may be asked.
    ToolsTest::Run run = ToolsTest::runTool("--file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: zkQuorCacheInfo --file <cache> --bounding_box"), std::string::npos) << run.err;

    // Evaluated box, stored box and text dump, in that order, over three samples.
    std::string const dumpPath = dir.file("fur.txt");
    run = ToolsTest::runTool("--asciiout " + shellWord(dumpPath) +
                             " --fastBoundingBox --bounding_box --samples 0 1 2 --file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 0) << run.err;
    std::string const inputBox = kInputBox;
    ASSERT_GT(run.out.size(), inputBox.size());
    EXPECT_EQ(run.out.substr(run.out.size() - inputBox.size()), inputBox);
    std::istringstream boxText(run.out);
    Imath::V3f minimum;
    Imath::V3f maximum;
    char ignored;
    boxText >> ignored >> minimum.x >> minimum.y >> minimum.z >> ignored >> ignored >> maximum.x >> maximum.y >>
        maximum.z;
    ASSERT_TRUE(boxText);
    // Strands 1.2 to 1.8 units long grow from the scalp, whose top is at
    // y = 10 and whose rim is at y = 7.6 and |x|, |z| = 5.1, and are combed
    // back (towards -z) and out to the sides: the fur lies low over the top
    // and hangs past the rim behind and at the sides, not in front.
    EXPECT_GT(minimum.y, 7.0f);
    EXPECT_GT(maximum.y, 10.5f);
    EXPECT_LT(maximum.y, 11.6f);
    EXPECT_GT(maximum.x, 5.5f);
    EXPECT_LT(minimum.x, -5.5f);
    EXPECT_LT(minimum.z, -6.0f);
    EXPECT_LT(maximum.z, 5.6f);

    std::string const dump = ToolsTest::readFile(dumpPath);
    EXPECT_EQ(dump.rfind("Sample 0: 0\nObject: ", 0), 0u) << dump.substr(0, 200);
    EXPECT_NE(dump.find("\nSample 1: 1\nObject: "), std::string::npos);
    EXPECT_NE(dump.find("\nSample 2: 2\nObject: "), std::string::npos);
    EXPECT_NE(dump.find("\nXform: ("), std::string::npos);
    EXPECT_NE(dump.find("\nnumVertices: \n"), std::string::npos);

    // Half the density, fewer strands.
    std::string const thinPath = dir.file("thin.txt");
    run = ToolsTest::runTool("--asciiout " + shellWord(thinPath) + " --density 0.5 --file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 0) << run.err;
    std::size_t const full = pointCount(dump);
    std::size_t const thin = pointCount(ToolsTest::readFile(thinPath));
    EXPECT_GT(full, 0u);
    EXPECT_GT(thin, 0u);
    EXPECT_LT(thin, full);
}

// The vectors "(x y z)" of the named attribute of the first object of the
// first sample of a text dump.
std::vector<Imath::V3f> dumpedVectors(std::string const& dump, std::string const& name)
{
    std::vector<Imath::V3f> values;
    std::string const sample = dump.substr(0, dump.find("\nSample 1: "));
    std::size_t const label = sample.find("\n" + name + ": \n");
    if (label == std::string::npos)
        return values;
    std::size_t const start = label + name.size() + 4;
    std::istringstream line(sample.substr(start, sample.find('\n', start) - start));
    char open, close;
    Imath::V3f v;
    while (line >> open >> v.x >> v.y >> v.z >> close)
        values.push_back(v);
    return values;
}

// The numbers of the named float attribute of the first object of the first
// sample of a text dump.
std::vector<float> dumpedFloats(std::string const& dump, std::string const& name)
{
    std::vector<float> values;
    std::string const sample = dump.substr(0, dump.find("\nSample 1: "));
    std::size_t const label = sample.find("\n" + name + ": \n");
    if (label == std::string::npos)
        return values;
    std::size_t const start = label + name.size() + 4;
    std::istringstream line(sample.substr(start, sample.find('\n', start) - start));
    for (float v = 0; line >> v;)
        values.push_back(v);
    return values;
}

// The fibres of the first sample, read back from the Alembic archive.
std::shared_ptr<ZK::GeoObject> furFromAlembic(std::string const& path)
{
    std::shared_ptr<ZK::GeoObject> fur;
    ZK::AlembicReader reader(path);
    EXPECT_TRUE(reader.isValidAlembicArchive()) << reader.errorMessage();
    ZK::AlembicReader::Callback walk = [&](ZK::AlembicReader::ObjectContext const& object) {
        if (object.fullName() == "/fur/scatter1_scalp_grow1")
        {
            fur = std::make_shared<ZK::GeoObject>(object.name(), ZK::GeometryType::None);
            EXPECT_TRUE(object.import(0.0f, fur, Imath::M44f()).imported);
        }
        object.visitChildren();
    };
    reader.visit(walk);
    return fur;
}

// What the writer made, three ways: its summary line, the Alembic archive and
// the cache tool's text dump of the executed cache agree.
TEST_F(Example, SummaryAlembicAndTextDumpAgree)
{
    std::smatch match;
    ASSERT_TRUE(std::regex_search(written.out, match,
                                  std::regex("Generated ([0-9]+) strands with ([0-9]+) vertices in the box \\(")))
        << written.out;
    std::size_t const strands = std::stoul(match[1]);
    std::size_t const vertices = std::stoul(match[2]);
    // About 150 strands per square unit over the scalp's 107 square units, 11
    // vertices each.
    EXPECT_GT(strands, 14000u);
    EXPECT_LT(strands, 18000u);
    EXPECT_EQ(vertices, 11 * strands);

    auto const fur = furFromAlembic(dir.file("out/example_fur.abc"));
    ASSERT_TRUE(fur);
    auto const counts = fur->getAttributeAs<int>("numVertices");
    auto const P = fur->getAttributeAs<Imath::V3f>("P");
    ASSERT_TRUE(counts && P);
    EXPECT_EQ(counts->readable(counts->time()), std::vector<int>(strands, 11));
    std::vector<Imath::V3f> const& archived = P->readable(P->time());
    ASSERT_EQ(archived.size(), vertices);

    std::string const dumpPath = dir.file("fur.txt");
    ToolsTest::Run const run = ToolsTest::runTool("--asciiout " + shellWord(dumpPath) + " --file " + shellWord(cachePath));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Imath::V3f> const dumped = dumpedVectors(ToolsTest::readFile(dumpPath), "P");
    ASSERT_EQ(dumped.size(), vertices);
    // The dump prints six significant digits.
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < vertices; ++i)
        for (int axis = 0; axis < 3; ++axis)
            if (std::abs(archived[i][axis] - dumped[i][axis]) > 1e-5f * std::max(1.0f, std::abs(archived[i][axis])))
                ++mismatches;
    EXPECT_EQ(mismatches, 0u);

    // The Width node's widths, one per vertex, thinning from root to tip:
    // the archive's curves carry the ones the cache evaluates to.
    auto const widths = fur->getAttributeAs<float>("width");
    ASSERT_TRUE(widths) << "the archived curves carry no widths";
    std::vector<float> const& archivedWidths = widths->readable(widths->time());
    std::vector<float> const dumpedWidths = dumpedFloats(ToolsTest::readFile(dumpPath), "width");
    ASSERT_EQ(archivedWidths.size(), vertices);
    ASSERT_EQ(dumpedWidths.size(), vertices);
    mismatches = 0;
    for (std::size_t i = 0; i < vertices; ++i)
        if (std::abs(archivedWidths[i] - dumpedWidths[i]) > 1e-5f * std::max(1.0f, archivedWidths[i]))
            ++mismatches;
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(archivedWidths[0], archivedWidths[10]);
    EXPECT_GT(archivedWidths[10], 0.0f);
}

// The tips of the strands of each clump, with and without the Clumping node:
// clumping gathers them toward their clump's centre.
TEST_F(Example, ClumpingDrawsStrandsTowardTheirClumpCentres)
{
    auto const graph = zkQuorGraph::fromCache(cachePath);
    ASSERT_TRUE(graph);
    auto run = [&graph] {
        zkQuorGraphExecution execution(graph);
        auto const result = execution.execute(std::make_shared<zkQuorApplicationContext>(), 0.0f,
                                              std::make_shared<zkQuorGraphStatistics>(), true);
        return result ? result->getObject("scatter1_scalp_grow1") : nullptr;
    };
    auto const clumped = run();
    ASSERT_TRUE(clumped) << graph->errorString();
    std::vector<float> const index = clumped->getAttributeAs<float>("clumpIndex")->readable(0.0f);
    std::vector<Imath::V3f> const tipsClumped = [&] {
        std::vector<Imath::V3f> tips;
        auto const& P = clumped->getAttributeAs<Imath::V3f>("P")->readable(0.0f);
        for (std::size_t s = 0; s < index.size(); ++s)
            tips.push_back(P[11 * s + 10]);
        return tips;
    }();

    ZK::QuorGraphContainerDescription const items = graph->description().items();
    ASSERT_EQ(items.listNodesOfType("clumping", false).size(), 1u);
    graph->mutation().setParameter(items.listNodesOfType("clumping", false).front(), "ignore", true);
    graph->refresh();
    auto const loose = run();
    ASSERT_TRUE(loose) << graph->errorString();
    EXPECT_FALSE(loose->hasAttribute("clumpIndex"));
    auto const& P = loose->getAttributeAs<Imath::V3f>("P")->readable(0.0f);
    ASSERT_EQ(P.size(), 11 * index.size());

    // Per clump: the mean distance of its strands' tips from their centroid.
    std::map<int, std::vector<std::size_t>> members;
    for (std::size_t s = 0; s < index.size(); ++s)
        if (index[s] > 0.0f)
            members[static_cast<int>(index[s])].push_back(s);
    // Nearly every strand is clumped (5 percent fly away), into over a hundred clumps.
    std::size_t clumpedStrands = 0;
    for (auto const& clump : members)
        clumpedStrands += clump.second.size();
    EXPECT_GT(clumpedStrands, index.size() * 9 / 10);
    EXPECT_GT(members.size(), 100u);
    auto spread = [&members](auto tipOf) {
        double total = 0.0;
        for (auto const& clump : members)
        {
            Imath::V3f centre(0.0f);
            for (std::size_t s : clump.second)
                centre += tipOf(s);
            centre /= static_cast<float>(clump.second.size());
            for (std::size_t s : clump.second)
                total += (tipOf(s) - centre).length();
        }
        return total;
    };
    double const together = spread([&](std::size_t s) { return tipsClumped[s]; });
    double const apart = spread([&](std::size_t s) { return P[11 * s + 10]; });
    EXPECT_LT(together, 0.6 * apart) << together << " against " << apart;
}

TEST_F(Example, ResultWithoutFurIsNoAnswerInAnyMode)
{
    // So low a density scatters no point: the result is valid but holds no
    // points, so there is no box to give (never an inverted "empty" one) and
    // no text dump either: every mode that evaluates takes one rule.
    std::string const dump = dir.file("empty.txt");
    struct
    {
        std::string arguments;
        std::string message;
    } const cases[] = {
        {"--bounding_box", "hold no points: no bounding box"},
        {"--asciiout " + shellWord(dump), "hold no points: " + dump + " is not written"},
    };
    for (auto const& c : cases)
    {
        ToolsTest::Run const run =
            ToolsTest::runTool(c.arguments + " --density 0.000001 --file " + shellWord(cachePath));
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
    EXPECT_FALSE(ZK::FileExists(dump));
}

TEST_F(Example, NodeErrorInAnySampleFailsTheRun)
{
    // Scraggle's amount is not a number at frame 1 only.
    auto const graph = zkQuorGraph::fromCache(cachePath);
    ASSERT_TRUE(graph);
    ZK::QuorGraphContainerDescription const items = graph->description().items();
    ASSERT_EQ(items.listNodesOfType("scraggle", false).size(), 1u);
    graph->mutation().setParameter(items.listNodesOfType("scraggle", false).front(), "scraggle",
                                   std::string("0.12 * ($F - 1) / ($F - 1)"));
    graph->refresh();
    std::string const path = dir.file("nan_at_1.fur");
    ASSERT_TRUE(ZK::GeoCacheIO::write(graph, path.c_str()));
    std::string const refusal =
        "ERROR ( scraggle1 in None ) Parameter \"scraggle\" is not a number; it must be a finite number";
    struct Case
    {
        char const* arguments;
        int status;
        char const* message; // on the error stream, besides the node's error
    };
    Case const cases[] = {
        {"--bounding_box --samples 0", 0, ""},
        {"--bounding_box --samples 0 1", 1, "Not every sample of "},
        {"--asciiout out.txt --samples 0 1", 1, "Not every sample of "},
    };
    for (Case const& c : cases)
    {
        std::string arguments = c.arguments;
        std::string::size_type const at = arguments.find("out.txt");
        if (at != std::string::npos)
            arguments.replace(at, 7, shellWord(dir.file("out.txt")));
        ToolsTest::Run const run = ToolsTest::runTool(arguments + " --file " + shellWord(path));
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_EQ(run.err.find(refusal) != std::string::npos, c.status != 0) << c.arguments << "\n" << run.err;
        if (c.status != 0)
        {
            EXPECT_EQ(run.out, "") << c.arguments;
        }
    }
}

TEST(ExampleWriter, BadArgumentsFail)
{
    ToolsTest::ScratchDir dir;
    ToolsTest::writeFile(dir.file("broken.xml"), "<quor-graph version=\"2\"><items>");
    ToolsTest::writeFile(dir.file("file"), "");
    struct Case
    {
        std::string arguments;
        char const* message;
    };
    Case const cases[] = {
        {"", "usage: quorWriteExampleCache"},
        {"a b c", "usage: quorWriteExampleCache"},
        {"--bogus " + shellWord(dir.file("refused")), "unknown option --bogus"},
        {shellWord(dir.file("refused")) + " -x", "unknown option -x"},
        {shellWord(dir.file("out")) + " " + shellWord(dir.file("missing.xml")), "Cannot read the graph description"},
        {shellWord(dir.file("out")) + " " + shellWord(dir.file("broken.xml")), "is not well-formed XML"},
        {shellWord(dir.file("file/out")), "Cannot create the output folder"},
    };
    for (Case const& c : cases)
    {
        ToolsTest::Run const run = writeExample(c.arguments);
        // Wrong usage exits with 2, failures while writing with 1.
        bool const usage = std::string(c.message).find("usage") != std::string::npos ||
                           std::string(c.message).find("option") != std::string::npos;
        EXPECT_EQ(run.status, usage ? 2 : 1) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("refused"))) << "no output for a refused command line";
}

TEST(ExampleWriter, HelpPrintsTheUsageAndWritesNothing)
{
    // Run from a scratch folder, where a folder named after the option would
    // appear if the option were taken for the output folder.
    ToolsTest::ScratchDir dir;
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (char const* option : {"--help", "-h"})
    {
        ToolsTest::Run const run = writeExample(option);
        EXPECT_EQ(run.status, 0) << option << ": " << run.err;
        EXPECT_EQ(run.out.rfind("usage: quorWriteExampleCache [--] <output folder> [graph description]\n", 0), 0u)
            << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(std::filesystem::exists(option)) << option;
    }
    // After "--" a name that looks like an option is a folder.
    ToolsTest::Run const run = writeExample("-- -out");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ZK::FileExists(dir.file("-out/example.fur")));
    std::filesystem::current_path(previous);
}

} // namespace

namespace
{

// A run that fails after it wrote some of its outputs replaces none of the
// earlier ones, or says which files are new, and leaves no temporary behind.
TEST_F(Example, AFailedRunSaysWhichFilesAreNew)
{
    std::vector<std::string> const names = {"example.fur", "example_fur.abc", "example_scalp.obj"};
    std::map<std::string, std::string> before;
    for (std::string const& name : names)
        before[name] = ToolsTest::readFile(dir.file("out/" + name));
    auto listing = [&] {
        std::vector<std::string> present;
        for (auto const& entry : std::filesystem::directory_iterator(dir.file("out")))
            present.push_back(entry.path().filename().string());
        std::sort(present.begin(), present.end());
        return present;
    };

    // The archive cannot be put in place: nothing is replaced.
    std::filesystem::rename(dir.file("out/example_fur.abc"), dir.file("earlier.abc"));
    std::filesystem::create_directory(dir.file("out/example_fur.abc"));
    std::filesystem::rename(dir.file("earlier.abc"), dir.file("out/example_fur.abc/kept.abc"));
    ToolsTest::Run failed = writeExample(shellWord(dir.file("out")));
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("Cannot move " + dir.file("out/example_fur.abc") + " into place"), std::string::npos)
        << failed.err;
    for (std::string const name : {"example.fur", "example_scalp.obj"})
    {
        EXPECT_EQ(ToolsTest::readFile(dir.file("out/" + name)), before[name]) << name;
        EXPECT_NE(failed.err.find(dir.file("out/" + name) + " is the earlier one"), std::string::npos)
            << failed.err;
    }
    EXPECT_EQ(listing(), names);
    std::filesystem::rename(dir.file("out/example_fur.abc/kept.abc"), dir.file("earlier.abc"));
    std::filesystem::remove(dir.file("out/example_fur.abc"));
    std::filesystem::rename(dir.file("earlier.abc"), dir.file("out/example_fur.abc"));

    // A graph without nodes gives no result: its cache and the scalp are
    // written (to be inspected), and the message says the archive is not new.
    ToolsTest::writeFile(dir.file("empty.xml"), "<quor-graph version=\"2\"><items/></quor-graph>\n");
    failed = writeExample(shellWord(dir.file("out")) + " " + shellWord(dir.file("empty.xml")));
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("gave no result; wrote " + dir.file("out/example.fur") + " and " +
                              dir.file("out/example_scalp.obj") + ", not " + dir.file("out/example_fur.abc") +
                              " (one there is from an earlier run)"),
              std::string::npos)
        << failed.err;
    EXPECT_NE(ToolsTest::readFile(dir.file("out/example.fur")), before["example.fur"]);
    EXPECT_EQ(ToolsTest::readFile(dir.file("out/example_fur.abc")), before["example_fur.abc"]);
    EXPECT_EQ(listing(), names);
}

} // namespace
