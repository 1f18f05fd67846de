// Groom values baked into images over the groom surface's texture space and
// read back into the strands: through the UV rasteriser into an EXR (one is
// left in the build tree for a person to open), back into an attribute and
// into strand lengths, and the failures that must leave files and strands
// as they were.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include "geometry/zkGeoTriMeshFn.h"
#include "maya_test_support.h"
#include "scratch_filesystems.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorGroomTexture.h"

namespace
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;

// A groom of short strands rooted on a 9 x 9 grid over the unit square of
// the xz plane, bound to that square (u along x, v along z), with the float
// attributes "gradient" equal to the root's x and "across" equal to its z.
std::shared_ptr<zkQuorStrandSystem> squareGroom()
{
    auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    std::vector<V3f> P, N;
    std::vector<int> counts;
    std::vector<float> gradient, across;
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 8; ++i)
        {
            V3f const root(float(i) / 8.0f, 0.0f, float(j) / 8.0f);
            P.push_back(root);
            P.push_back(root + V3f(0.0f, 0.5f, 0.0f));
            N.emplace_back(0.0f, 1.0f, 0.0f);
            counts.push_back(2);
            gradient.push_back(root.x);
            across.push_back(root.z);
        }
    strandtest::setValues(*object, "P", P, AT::Vertex, AT::Dynamic);
    strandtest::setValues(*object, "N", N, AT::Uniform, AT::Dynamic);
    strandtest::setValues(*object, "numVertices", counts);
    strandtest::setValues(*object, "gradient", gradient);
    strandtest::setValues(*object, "across", across);
    auto system = std::make_shared<zkQuorStrandSystem>(object);
    system->setSurface(std::make_shared<ZK::GeoTriMeshFn>(strandtest::gridMesh(2, 1.0f), "P", "N"), true);
    return system;
}

std::vector<float> attributeValues(zkQuorStrandSystem const& system, std::string const& name)
{
    auto const attribute = system.strandAttributes.getAttributeAs<float>(name);
    return attribute ? attribute->readable(attribute->time()) : std::vector<float>();
}

struct Pixels
{
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> values;
    // Channel c of the texel in column x of the picture's row y from the top.
    float at(int x, int y, int c) const { return values[std::size_t((y * width + x) * channels + c)]; }
};

Pixels readImage(std::string const& path)
{
    Pixels pixels;
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
    if (!in)
    {
        ADD_FAILURE() << "cannot read " << path;
        return pixels;
    }
    pixels.width = in->spec().width;
    pixels.height = in->spec().height;
    pixels.channels = in->spec().nchannels;
    pixels.values.resize(std::size_t(pixels.width * pixels.height * pixels.channels));
    in->read_image(0, 0, 0, pixels.channels, OIIO::TypeDesc::FLOAT, pixels.values.data());
    return pixels;
}

std::string fileText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GroomTexture, AnAttributeBakedIntoAnExrReadsBackIntoTheStrands)
{
    std::shared_ptr<zkQuorStrandSystem> const groom = squareGroom();
    // Left in the build tree (the test's working folder) for a person to open.
    std::string const image = std::filesystem::absolute("groom_texture_gradient.exr").string();
    zkQuorGroomTextureOptions options;
    options.path = image;
    options.format = "exr";
    options.width = 64;
    options.height = 32;
    options.attribute = "gradient";
    ASSERT_TRUE(zkQuorGroomTexture::exportTexture(groom, options));
    std::cout << "groom texture: " << image << std::endl;

    Pixels const pixels = readImage(image);
    ASSERT_EQ(pixels.width, 64);
    ASSERT_EQ(pixels.height, 32);
    ASSERT_EQ(pixels.channels, 4);
    // u runs along the image's columns: the gradient grows from left to right
    // on every row, and v = 0 is the picture's bottom row.
    for (int y : {0, 15, 31})
        for (int x : {4, 32, 60})
            EXPECT_NEAR(pixels.at(x, y, 0), (float(x) + 0.5f) / 64.0f, 0.08f) << x << ", " << y;

    // v runs up the picture: its top row holds the largest v.
    options.path = std::filesystem::absolute("groom_texture_across.exr").string();
    options.attribute = "across";
    ASSERT_TRUE(zkQuorGroomTexture::exportTexture(groom, options));
    Pixels const across = readImage(options.path);
    for (int x : {4, 32, 60})
    {
        EXPECT_NEAR(across.at(x, 0, 0), 1.0f - 0.5f / 32.0f, 0.08f) << x;
        EXPECT_NEAR(across.at(x, 31, 0), 0.5f / 32.0f, 0.08f) << x;
    }
    options.path = image;

    // Back into a new attribute: each strand reads the texel under its root.
    ASSERT_TRUE(groom->addAttribute("imported"));
    int snapshots = 0;
    options.attribute = "imported";
    ASSERT_TRUE(zkQuorGroomTexture::importTexture(groom, 0.1f, options, [&] { ++snapshots; }));
    EXPECT_EQ(snapshots, 1);
    std::vector<float> const original = attributeValues(*groom, "gradient");
    std::vector<float> const imported = attributeValues(*groom, "imported");
    ASSERT_EQ(imported.size(), original.size());
    for (std::size_t i = 0; i < imported.size(); ++i)
        EXPECT_NEAR(imported[i], original[i], 0.1f) << "strand " << i;
}

TEST(GroomTexture, AWhiteImageSetsLengthsInsideTheRangeOnly)
{
    std::string const folder = scratchFolder("groom_texture_lengths");
    std::string const white = folder + "/white.png";
    {
        std::vector<unsigned char> const bytes(8 * 8 * 3, 255);
        std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(white);
        ASSERT_TRUE(out && out->open(white, OIIO::ImageSpec(8, 8, 3, OIIO::TypeDesc::UINT8)));
        out->write_image(OIIO::TypeDesc::UINT8, bytes.data());
        out->close();
    }
    std::shared_ptr<zkQuorStrandSystem> const groom = squareGroom();
    zkQuorGroomTextureOptions options;
    options.path = white;
    options.attribute = "length";
    options.minimum = 0.25;
    options.maximum = 2.0;
    // Only the left half of the square: strands with s above 0.5 keep their length.
    options.uMin = 0.0;
    options.uMax = 0.5;
    options.normaliseRange();
    ASSERT_TRUE(zkQuorGroomTexture::importTexture(groom, 0.1f, options, {}));
    for (zkQuorStrand const& strand : groom->strands)
    {
        float length = 0.0f;
        for (std::size_t k = 1; k < strand.positions.size(); ++k)
            length += (strand.positions[k] - strand.positions[k - 1]).length();
        if (strand.s <= 0.5f)
            EXPECT_NEAR(length, 2.0f, 1e-3f) << "s " << strand.s;
        else
            EXPECT_NEAR(length, 0.5f, 1e-5f) << "s " << strand.s;
    }
}

TEST(GroomTexture, TextureRangesAreNormalised)
{
    struct Case
    {
        double low, high, expectLow, expectHigh;
    };
    for (Case const& c : {Case{1, 0, 0, 1}, Case{0.5, 0.5, 0.5, 0.501}, Case{0.2, 0.7, 0.2, 0.7}})
    {
        zkQuorGroomTextureOptions options;
        options.uMin = c.low;
        options.uMax = c.high;
        options.vMin = c.low;
        options.vMax = c.high;
        options.normaliseRange();
        EXPECT_DOUBLE_EQ(options.uMin, c.expectLow);
        EXPECT_NEAR(options.uMax, c.expectHigh, 1e-12);
        EXPECT_DOUBLE_EQ(options.vMin, c.expectLow);
        EXPECT_NEAR(options.vMax, c.expectHigh, 1e-12);
    }
}

TEST(GroomTexture, FailuresKeepTheFileAndTheStrands)
{
    std::string const folder = scratchFolder("groom_texture_failures");
    std::string const image = folder + "/kept.exr";
    {
        std::ofstream(image) << "an earlier image";
    }
    std::shared_ptr<zkQuorStrandSystem> const groom = squareGroom();
    zkQuorGroomTextureOptions options;
    options.path = image;
    options.format = "no-such-format";
    options.width = 8;
    options.height = 8;
    EXPECT_FALSE(zkQuorGroomTexture::exportTexture(groom, options));
    options.format = "exr";
    options.width = 0;
    EXPECT_FALSE(zkQuorGroomTexture::exportTexture(groom, options));
    // An image larger than the memory the process may use is refused before
    // it is made.
    options.width = 2147483647;
    options.height = 2147483647;
    EXPECT_FALSE(zkQuorGroomTexture::exportTexture(groom, options));
    EXPECT_EQ(fileText(image), "an earlier image");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no temporary is left behind";

    // An image that cannot be read changes nothing and takes no snapshot.
    int snapshots = 0;
    options.attribute = "gradient";
    EXPECT_FALSE(zkQuorGroomTexture::importTexture(groom, 0.1f, options, [&] { ++snapshots; }));
    EXPECT_EQ(snapshots, 0);
    EXPECT_EQ(attributeValues(*groom, "gradient"), attributeValues(*squareGroom(), "gradient"));
}

TEST(GroomTexture, AnImageIntoAReadOnlyFolderKeepsThePreviousOne)
{
    ScratchFilesystems::ReadOnlyFolder locked(scratchFolder("groom_texture_read_only") + "/locked");
    std::string const image = locked.folder() + "/kept.exr";
    {
        std::ofstream(image) << "an earlier image";
    }
    locked.lock();
    bool const writable = !locked.locked();
    zkQuorGroomTextureOptions options;
    options.path = image;
    options.format = "exr";
    options.width = 8;
    options.height = 8;
    bool const written = writable ? true : zkQuorGroomTexture::exportTexture(squareGroom(), options);
    locked.unlock();
    if (writable)
        GTEST_SKIP() << "no folder could be made read-only for this user";
    EXPECT_FALSE(written);
    EXPECT_EQ(fileText(image), "an earlier image");
}

} // namespace
