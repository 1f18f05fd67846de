// The bundled example: the program that writes its cache, and the tool run on
// that cache.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "foundation/zkUtils.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraphDescription.h"
#include "io/zkGeoCacheIO.h"
#include "tools_test_support.h"

namespace
{

using ToolsTest::shellWord;

ToolsTest::Run writeExample(std::string const& arguments)
{
    return ToolsTest::runProgram(QUOR_WRITE_EXAMPLE_PATH, arguments);
}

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

    // The description rides in the node-properties document: Import, Scatter
    // and Grow, with Grow as the root.
    ZK::QuorGraphDescription description(inputs->getNodeProperties());
    ZK::QuorGraphContainerDescription const items = description.items();
    for (char const* type : {"import", "scatter", "grow"})
        EXPECT_EQ(items.listNodesOfType(type, false).size(), 1u) << type;
    ZK::ID const grow = items.listNodesOfType("grow", false).front();
    EXPECT_EQ(description.globals().getMetadata<std::string>("root", ""), grow.toAttributeString());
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
    // Without a stored box the tool answers the box of the scalp, the
    // graph's only input.
    ToolsTest::Run const run = ToolsTest::runTool("--fastBoundingBox --file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "(-5.14496 7.62493 -5.14496) (5.14496 10 5.14496)\n");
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

    // A cache alone asks for nothing.
    ToolsTest::Run run = ToolsTest::runTool("--file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");

    // Evaluated box, stored box and text dump, in that order, over three samples.
    std::string const dumpPath = dir.file("fur.txt");
    run = ToolsTest::runTool("--asciiout " + shellWord(dumpPath) +
                             " --fastBoundingBox --bounding_box --samples 0 1 2 --file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 0) << run.err;
    std::string const scalpBox = "(-5.14496 7.62493 -5.14496) (5.14496 10 5.14496)\n";
    ASSERT_GT(run.out.size(), scalpBox.size());
    EXPECT_EQ(run.out.substr(run.out.size() - scalpBox.size()), scalpBox);
    std::istringstream boxText(run.out);
    Imath::V3f minimum;
    Imath::V3f maximum;
    char ignored;
    boxText >> ignored >> minimum.x >> minimum.y >> minimum.z >> ignored >> ignored >> maximum.x >> maximum.y >>
        maximum.z;
    ASSERT_TRUE(boxText);
    // Strands 1.5 to 2.5 units long grow outwards from the scalp, whose top
    // is at y = 10 and whose rim is at y = 7.6.
    EXPECT_GE(minimum.y, 7.62f);
    EXPECT_GT(maximum.y, 11.4f);
    EXPECT_LT(maximum.y, 12.6f);
    EXPECT_GT(maximum.x, 5.15f);
    EXPECT_LT(minimum.z, -5.15f);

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

TEST_F(Example, ResultWithoutFurGivesNoBox)
{
    // So low a density scatters no point: the result is valid but holds no
    // points, so there is no box to give (never an inverted "empty" one).
    ToolsTest::Run const run =
        ToolsTest::runTool("--bounding_box --density 0.0001 --file " + shellWord(cachePath));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("hold no points: no bounding box"), std::string::npos) << run.err;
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
        {shellWord(dir.file("out")) + " " + shellWord(dir.file("missing.xml")), "Cannot read the graph description"},
        {shellWord(dir.file("out")) + " " + shellWord(dir.file("broken.xml")), "is not well-formed XML"},
        {shellWord(dir.file("file/out")), "Cannot create the output folder"},
    };
    for (Case const& c : cases)
    {
        ToolsTest::Run const run = writeExample(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
}

} // namespace
