// The inspection tool's answers about cache files: loading, the stored box.
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "foundation/zkUtils.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "io/zkGeoCacheIO.h"
#include "tools_test_support.h"
#include "zkQuorCacheInfo.h"

namespace
{

using ToolsTest::shellWord;
using ZK::AttributeTypes::Static;
using ZK::AttributeTypes::Vertex;

// Checks which bounding box the inspection tool reports and how it refuses files it cannot use.
// The box tests build a container in memory and compare the text from printBox, so corners and
// number format are checked together. The file tests write to a scratch directory, run the tool as
// a process and look at its status and both output streams. The text below belongs to a default
// Imath box, whose minimum is the largest float and whose maximum is the lowest.
std::string const kEmptyBox = "(3.40282e+38 3.40282e+38 3.40282e+38) (-3.40282e+38 -3.40282e+38 -3.40282e+38)\n";

std::shared_ptr<ZK::GeoObject> pointsObject(std::string const& name, ZK::GeometryType type,
                                            std::vector<Imath::V3f> const& points)
{
    auto object = std::make_shared<ZK::GeoObject>(name, type);
    // The attribute's size is taken from points, so it agrees with the values assigned to the
    // sample at time 0.
    object->addAttribute<Imath::V3f>("P", Vertex, static_cast<int>(points.size()), Static)->writable(0.0f) = points;
    return object;
}

std::string boxText(Imath::Box3f const& box)
{
    std::ostringstream out;
    ZK::CacheInfo::printBox(box, out);
    return out.str();
}

TEST(BoxText, CornersInImathVectorForm)
{
    // Numbers are printed with six significant digits, so 1234567 comes out as 1.23457e+06.
    EXPECT_EQ(boxText(Imath::Box3f(Imath::V3f(-1.5f, 0.0f, 2.0f), Imath::V3f(3.0f, 4.25f, 1234567.0f))),
              "(-1.5 0 2) (3 4.25 1.23457e+06)\n");
    EXPECT_EQ(boxText(Imath::Box3f()), kEmptyBox);
}

class StoredBox : public testing::Test
{
protected:
    void SetUp() override
    {
        // These two points span (-1, 0, 0) to (1, 2, 3). The information boxes in the tests are
        // larger, so the answer shows which source it came from.
        inputs->addObject(pointsObject("scalp", ZK::GeometryType::Mesh, {{-1, 0, 0}, {1, 2, 3}}));
    }

    // The information object that a host's cache writer adds, with the given
    // corner values; no maximum attribute at all when maximum is empty.
    void addInformation(std::vector<Imath::V3f> const& minimum, std::vector<Imath::V3f> const& maximum)
    {
        auto information = std::make_shared<ZK::GeoObject>("boundingBox_information", ZK::GeometryType::None);
        information->addAttribute<Imath::V3f>("boundingBoxMin", ZK::AttributeTypes::Constant, 0, Static)
            ->writable(0.0f) = minimum;
        if (!maximum.empty())
            information->addAttribute<Imath::V3f>("boundingBoxMax", ZK::AttributeTypes::Constant, 0, Static)
                ->writable(0.0f) = maximum;
        inputs->addObject(information);
    }

    std::string stored() const { return boxText(ZK::CacheInfo::storedBoundingBox(*inputs)); }

    std::shared_ptr<ZK::GeoContainer> inputs = std::make_shared<ZK::GeoContainer>();
};

TEST_F(StoredBox, InformationObjectGivesTheCorners)
{
    // The minimum holds two values and only the first one counts.
    addInformation({{-10, -20, -30}, {0, 0, 0}}, {{10, 20, 30}});
    EXPECT_EQ(stored(), "(-10 -20 -30) (10 20 30)\n");
}

TEST_F(StoredBox, WithoutInformationTheInputsGiveTheBox)
{
    // The single point lowers y to -4 and leaves the other sides alone: the box is the union over
    // all objects.
    inputs->addObject(pointsObject("hair", ZK::GeometryType::Fibres, {{0, -4, 0}}));
    EXPECT_EQ(stored(), "(-1 -4 0) (1 2 3)\n");
}

TEST_F(StoredBox, IncompleteInformationFallsBackToTheInputs)
{
    addInformation({{-10, -20, -30}}, {});   // no maximum
    EXPECT_EQ(stored(), "(-1 0 0) (1 2 3)\n");
    // A maximum alone is not combined with a minimum taken from the points: the information counts
    // as a whole or not at all.
    addInformation({}, {{10, 20, 30}});      // a minimum without values
    EXPECT_EQ(stored(), "(-1 0 0) (1 2 3)\n");
}

TEST_F(StoredBox, NoPointsGiveTheEmptyBox)
{
    // empty() clears the container here. It is not the query that standard containers have under
    // this name.
    inputs->empty();
    EXPECT_EQ(stored(), kEmptyBox);
}

TEST(CacheFile, UnreadableFileFails)
{
    ToolsTest::ScratchDir dir;
    std::string const path = dir.file("junk.fur");
    ToolsTest::writeFile(path, "this is no cache file\n");
    for (char const* mode : {"--bounding_box", "--fastBoundingBox", "--hashAt 0", "--textures"})
    {
        ToolsTest::Run const run = ToolsTest::runTool(std::string(mode) + " --file " + shellWord(path));
        EXPECT_EQ(run.status, 1) << mode;
        EXPECT_EQ(run.out, "") << mode;
        EXPECT_NE(run.err.find("ERROR Failed to load cache file: " + path + "\n"), std::string::npos) << run.err;
    }
}

// A cache whose description is no graph (none at all, or a document of
// another kind) is refused alike by every mode, before any answer.
TEST(CacheFile, DescriptionThatIsNoGraphFailsInEveryMode)
{
    ToolsTest::ScratchDir dir;
    struct
    {
        char const* name;
        char const* description; // empty: none
        char const* refusal;
    } const cases[] = {
        {"none.fur", "", "it holds no graph description"},
        {"page.fur", "<html><body><p>not a graph</p></body></html>", "its description is a \"html\" document, not a graph"},
    };
    for (auto const& c : cases)
    {
        auto container = std::make_shared<ZK::GeoContainer>();
        // Without a description the node properties stay untouched, so the cache is written with
        // none.
        if (*c.description)
            container->getNodeProperties().load_string(c.description);
        // With a point stored, even the modes that only need a box would have something to answer,
        // so the refusal can only come from the description.
        container->addObject(pointsObject("hair", ZK::GeometryType::Fibres, {{0, -4, 0}}));
        std::string const path = dir.file(c.name);
        // The write has to succeed, or the tool would fail for want of a readable file and not for
        // the reason under test.
        ASSERT_TRUE(ZK::GeoCacheIO::write(container, path.c_str())) << c.name;
        for (std::string const& mode : std::vector<std::string>{"--bounding_box", "--fastBoundingBox", "--hashAt 0",
                                                                "--textures", "--asciiout " + shellWord(dir.file("out.txt"))})
        {
            ToolsTest::Run const run = ToolsTest::runTool(mode + " --file " + shellWord(path));
            EXPECT_EQ(run.status, 1) << c.name << " " << mode;
            EXPECT_EQ(run.out, "") << c.name << " " << mode;
            EXPECT_NE(run.err.find("ERROR Cannot load the graph of " + path + ": " + c.refusal), std::string::npos)
                << c.name << " " << mode << ": " << run.err;
        }
        // The last mode names a text file, and a refused run must not leave one behind.
        EXPECT_FALSE(ZK::FileExists(dir.file("out.txt")));
    }
}

} // namespace
