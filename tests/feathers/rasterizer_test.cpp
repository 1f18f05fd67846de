// The UV rasteriser: coverage of triangles in pixel space, scalar and
// direction values on a square whose answer is known, value ranges, the
// degenerate grooms, images written for a person to open, and thread
// independence.
#include "feathers/zkQuorRasterizer.h"

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;
using strandtest::setValues;

constexpr int kSize = 16;

struct Image
{
    explicit Image(int w = kSize, int h = kSize) : width(w), height(h), pixels(std::size_t(w * h * 4), -1.0f) {}
    float const* at(int x, int y) const { return &pixels[std::size_t((y * width + x) * 4)]; }
    int width;
    int height;
    std::vector<float> pixels;
};

// A groom of strands rooted on a grid over the unit square of the xz plane
// (spacing 1/8, 81 strands), each standing along chord, with the per-strand
// float attributes "constant" (0.75) and "gradient" (the root's x). Bound to
// the square's surface when bound is set.
std::shared_ptr<zkQuorStrandSystem> squareGroom(std::vector<V3f> const& roots, V3f const& chord, bool bound,
                                                std::shared_ptr<ZK::GeoTriMeshFn> const& surface)
{
    auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    std::vector<V3f> P, N;
    std::vector<int> counts;
    std::vector<float> constant, gradient;
    for (V3f const& root : roots)
    {
        P.push_back(root);
        P.push_back(root + chord);
        N.emplace_back(0.0f, 1.0f, 0.0f);
        counts.push_back(2);
        constant.push_back(0.75f);
        gradient.push_back(root.x);
    }
    setValues(*object, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*object, "N", N, AT::Uniform, AT::Dynamic);
    setValues(*object, "numVertices", counts);
    setValues(*object, "constant", constant);
    setValues(*object, "gradient", gradient);
    auto system = std::make_shared<zkQuorStrandSystem>(object);
    if (bound)
        system->setSurface(surface, true);
    return system;
}

std::vector<V3f> gridRoots()
{
    std::vector<V3f> roots;
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 8; ++i)
            roots.emplace_back(float(i) / 8.0f, 0.0f, float(j) / 8.0f);
    return roots;
}

std::shared_ptr<ZK::GeoTriMeshFn> squareSurface()
{
    return std::make_shared<ZK::GeoTriMeshFn>(strandtest::gridMesh(1, 1.0f), "P", "N");
}

// Draws every triangle of the surface as the texture export does, its UV
// square mapped onto the middle half of an image of size x size pixels
// (pixels [4, 12) of a 16 by 16 image).
void drawSurface(zkQuorRasterizer& rasterizer, ZK::GeoTriMeshFn const& surface, int size = kSize)
{
    float const margin = float(size) / 4.0f, span = float(size) / 2.0f;
    for (ZK::Triangle const& t : surface.m_triangles)
    {
        V3f P[3], N[3];
        float x[3], y[3];
        for (std::size_t k = 0; k < 3; ++k)
        {
            ZK::TriVertex const* vertex = t.getVertex(k);
            P[k] = *vertex->m_position;
            N[k] = vertex->m_normal;
            x[k] = margin + span * t.m_u[k];
            y[k] = margin + span * t.m_v[k];
        }
        rasterizer.DrawTriangle(P[0], N[0], x[0], y[0], P[1], N[1], x[1], y[1], P[2], N[2], x[2], y[2]);
    }
}

Image rasterizeSquare(std::shared_ptr<zkQuorStrandSystem> const& groom, std::string const& attribute, float low,
                      float high, int size = kSize)
{
    Image image(size, size);
    auto surface = groom && groom->surface ? groom->surface : squareSurface();
    zkQuorRasterizer rasterizer;
    rasterizer.SetFrameBuffer(image.pixels.data(), static_cast<unsigned long>(size), static_cast<unsigned long>(size));
    rasterizer.SetStrandSystem(groom, attribute, low, high);
    rasterizer.Clear();
    drawSurface(rasterizer, *surface, size);
    return image;
}

bool insideSquare(int x, int y)
{
    return x >= 4 && x < 12 && y >= 4 && y < 12;
}

// Writes the image through OpenImageIO; PNG stores 8 bits per channel.
void writeImage(Image const& image, std::string const& name)
{
    for (char const* extension : {".exr", ".png"})
    {
        std::string const path = std::string(QUOR_TEST_OUTPUT_DIR) + "/" + name + extension;
        auto out = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(out) << OIIO::geterror();
        OIIO::TypeDesc const format =
            std::string(extension) == ".png" ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::FLOAT;
        OIIO::ImageSpec const spec(image.width, image.height, 4, format);
        ASSERT_TRUE(out->open(path, spec)) << out->geterror();
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, image.pixels.data())) << out->geterror();
        ASSERT_TRUE(out->close());
        std::cout << "rasterised image: " << path << std::endl;

        // Read back: the file holds the image.
        auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in) << OIIO::geterror();
        EXPECT_EQ(in->spec().width, image.width);
        EXPECT_EQ(in->spec().height, image.height);
        EXPECT_EQ(in->spec().nchannels, 4);
        std::vector<float> back(image.pixels.size());
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, back.data()));
        // PNG keeps [0, 1] in 8 bits: negative direction components read 0.
        bool const eightBits = format == OIIO::TypeDesc::UINT8;
        for (std::size_t i = 0; i < back.size(); ++i)
        {
            float const expected = eightBits ? std::max(0.0f, std::min(image.pixels[i], 1.0f)) : image.pixels[i];
            ASSERT_NEAR(back[i], expected, eightBits ? 0.5f / 255.0f + 1e-6f : 0.0f) << path << " float " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Coverage: a "strand_vector" image without a groom writes (0, 0, 0, 1) on
// every covered pixel and leaves the cleared ones at 0.

struct CoverageCase
{
    char const* name;
    float corners[6];
    std::function<bool(int, int)> covered;
};

class RasterizerCoverage : public ::testing::TestWithParam<CoverageCase>
{
};

TEST_P(RasterizerCoverage, FillsExactlyTheCoveredPixels)
{
    CoverageCase const& c = GetParam();
    Image image;
    zkQuorRasterizer rasterizer;
    rasterizer.SetFrameBuffer(image.pixels.data(), kSize, kSize);
    rasterizer.SetStrandSystem(nullptr, zkQuorRasterizer::kStrandVector, 0.0f, 1.0f);
    rasterizer.Clear();
    V3f const P(0.0f), N(0, 1, 0);
    rasterizer.DrawTriangle(P, N, c.corners[0], c.corners[1], P, N, c.corners[2], c.corners[3], P, N, c.corners[4],
                            c.corners[5]);
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            float const* pixel = image.at(x, y);
            EXPECT_EQ(pixel[3], c.covered(x, y) ? 1.0f : 0.0f) << "pixel " << x << ", " << y;
            EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0.0f);
            covered += pixel[3] == 1.0f;
        }
    RecordProperty("covered", covered);
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, RasterizerCoverage,
    ::testing::Values(
        // Rows 4 to 11; per row y the columns from 4 to y - 1 (the right
        // column and the bottom row are not drawn).
        CoverageCase{"LowerLeftHalf", {4, 4, 4, 12, 12, 12}, [](int x, int y) { return y >= 4 && y < 12 && x >= 4 && x < y; }},
        CoverageCase{"UpperRightHalf", {4, 4, 12, 12, 12, 4}, [](int x, int y) { return y >= 4 && y < 12 && x >= y && x < 12; }},
        CoverageCase{"OneRow", {0, 5, 10, 5, 5, 5}, [](int, int) { return false; }},
        // Partly above the image: its rows inside the image are still drawn.
        CoverageCase{"AboveTheImage", {0, -8, 16, -8, 0, 8}, [](int x, int y) { return y < 8 && x < 8 - y; }},
        // Partly left of the image: only the columns from 0 on.
        CoverageCase{"LeftOfTheImage", {-8, 0, 8, 16, -8, 16}, [](int x, int y) { return x < y - 8; }},
        CoverageCase{"BeyondTheImage", {20, 0, 40, 0, 20, 16}, [](int, int) { return false; }},
        CoverageCase{"NotANumber", {0, 0, NAN, 16, 16, 16}, [](int, int) { return false; }}),
    [](::testing::TestParamInfo<CoverageCase> const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Values on the square

TEST(RasterizerSquare, ConstantAttributeFillsTheCoveredTexels)
{
    auto groom = squareGroom(gridRoots(), V3f(1, 1, 0), false, nullptr);
    Image const image = rasterizeSquare(groom, "constant", 0.0f, 1.0f);
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int c = 0; c < 4; ++c)
            {
                if (insideSquare(x, y))
                {
                    EXPECT_NEAR(image.at(x, y)[c], 0.75f, 1e-6f) << x << ", " << y;
                }
                else
                {
                    EXPECT_EQ(image.at(x, y)[c], 0.0f) << x << ", " << y;
                }
                covered += insideSquare(x, y) && c == 0;
            }
    EXPECT_EQ(covered, 64);
}

TEST(RasterizerSquare, GradientIsLinearAcrossTheTexels)
{
    auto groom = squareGroom(gridRoots(), V3f(1, 1, 0), false, nullptr);
    Image const image = rasterizeSquare(groom, "gradient", 0.0f, 1.0f);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
        {
            // Pixel x lies at u = (x - 4) / 8, where the gradient is u.
            EXPECT_NEAR(image.at(x, y)[0], float(x - 4) / 8.0f, 1e-4f) << x << ", " << y;
            EXPECT_EQ(image.at(x, y)[0], image.at(x, y)[3]);
            if (x > 4)
            {
                EXPECT_NEAR(image.at(x, y)[0] - image.at(x - 1, y)[0], 0.125f, 2e-4f) << x << ", " << y;
            }
        }
    writeImage(image, "rasterized_gradient");
}

TEST(RasterizerSquare, StrandVectorIsTheDirectionInTheTextureFrame)
{
    // The square's u runs along x, v along z, its normal is y: strands
    // leaning along (1, 1, 0) read (0.7071, 0, 0.7071) in (u, v, normal).
    auto surface = squareSurface();
    auto groom = squareGroom(gridRoots(), V3f(1, 1, 0), true, surface);
    Image const image = rasterizeSquare(groom, zkQuorRasterizer::kStrandVector, 0.0f, 1.0f);
    float const h = std::sqrt(0.5f);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            float const* pixel = image.at(x, y);
            bool const inside = insideSquare(x, y);
            EXPECT_NEAR(pixel[0], inside ? h : 0.0f, 1e-5f) << x << ", " << y;
            EXPECT_NEAR(pixel[1], 0.0f, 1e-5f) << x << ", " << y;
            EXPECT_NEAR(pixel[2], inside ? h : 0.0f, 1e-5f) << x << ", " << y;
            EXPECT_EQ(pixel[3], inside ? 1.0f : 0.0f) << x << ", " << y;
        }
    writeImage(image, "rasterized_strand_vector");
}

TEST(RasterizerSquare, StrandVectorWithoutUsableNeighbours)
{
    auto surface = squareSurface();
    struct Case
    {
        char const* name;
        std::shared_ptr<zkQuorStrandSystem> groom;
    };
    Case const cases[] = {
        // The only neighbour is the farthest and has no weight.
        {"single strand", squareGroom({V3f(0.5f, 0, 0.5f)}, V3f(1, 1, 0), true, surface)},
        {"no strands", squareGroom({}, V3f(1, 1, 0), true, surface)},
        // Chords that cancel out.
        // Two chords that cancel out at the pixel's root; the third strand
        // is the farthest neighbour and has no weight.
        {"opposed chords", [&] {
             auto object = std::make_shared<ZK::GeoObject>("pairs", ZK::GeometryType::Strands);
             setValues(*object, "P", std::vector<V3f>{V3f(0.5f, 0, 0.5f), V3f(1.5f, 0, 0.5f), V3f(0.5f, 0, 0.5f),
                                                      V3f(-0.5f, 0, 0.5f), V3f(0, 0, 0), V3f(0, 1, 0)},
                       AT::Vertex, AT::Dynamic);
             setValues(*object, "N", std::vector<V3f>(3, V3f(0, 1, 0)), AT::Uniform, AT::Dynamic);
             setValues(*object, "numVertices", std::vector<int>{2, 2, 2});
             auto pairs = std::make_shared<zkQuorStrandSystem>(object);
             pairs->setSurface(surface, true);
             return pairs;
         }()},
        // A groom that is not bound has no texture frame.
        {"unbound groom", squareGroom(gridRoots(), V3f(1, 1, 0), false, nullptr)},
        {"no groom", nullptr},
    };
    for (Case const& c : cases)
    {
        Image image;
        zkQuorRasterizer rasterizer;
        rasterizer.SetFrameBuffer(image.pixels.data(), kSize, kSize);
        rasterizer.SetStrandSystem(c.groom, zkQuorRasterizer::kStrandVector, 0.0f, 1.0f);
        rasterizer.Clear();
        // The pixel at (8, 8) lies at (0.5, 0, 0.5).
        drawSurface(rasterizer, *surface);
        float const* pixel = image.at(8, 8);
        EXPECT_NEAR(pixel[0], 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(pixel[1], 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(pixel[2], 0.0f, 1e-6f) << c.name;
        EXPECT_EQ(pixel[3], 1.0f) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Scalar values and their range

TEST(RasterizerScalar, RangeMapsAndClamps)
{
    // One strand: its weight is 1 and the blend is its own value, 0.75; the
    // name that is no attribute reads its length, sqrt(2).
    auto groom = squareGroom({V3f(0.5f, 0, 0.5f)}, V3f(1, 1, 0), false, nullptr);
    struct Case
    {
        char const* attribute;
        float a, b;
        float expected;
    };
    Case const cases[] = {
        {"constant", 0.0f, 1.0f, 0.75f},   {"constant", 1.0f, 0.0f, 0.75f},   {"constant", 0.75f, 1.0f, 0.0f},
        {"constant", 0.0f, 0.75f, 1.0f},   {"constant", 2.0f, 3.0f, 0.0f},    {"constant", -3.0f, -2.0f, 1.0f},
        {"constant", 0.75f, 0.75f, 1.0f},  {"constant", 0.5f, 0.5f, 1.0f},    {"constant", 0.8f, 0.8f, 0.0f},
        {"constant", 0.5f, 1.0f, 0.5f},    {"missing", 0.0f, 2.0f, std::sqrt(2.0f) / 2.0f},
        {"", 0.0f, 2.0f, std::sqrt(2.0f) / 2.0f},
    };
    for (Case const& c : cases)
    {
        float pixel[4] = {-1, -1, -1, -1};
        zkQuorRasterizer rasterizer;
        rasterizer.SetFrameBuffer(pixel, 1, 1);
        rasterizer.SetStrandSystem(groom, c.attribute, c.a, c.b);
        rasterizer.SetPixel(0u, 0u, V3f(0.5f, 0, 0.5f), V3f(0, 1, 0));
        for (float channel : pixel)
            EXPECT_NEAR(channel, c.expected, 1e-6f) << c.attribute << " [" << c.a << ", " << c.b << "]";
    }
}

TEST(RasterizerScalar, GroomWithoutStrandsWritesTheMappedZero)
{
    auto groom = squareGroom({}, V3f(1, 1, 0), false, nullptr);
    float pixel[4] = {-1, -1, -1, -1};
    zkQuorRasterizer rasterizer;
    rasterizer.SetFrameBuffer(pixel, 1, 1);
    rasterizer.SetStrandSystem(groom, "constant", -1.0f, 1.0f);
    rasterizer.SetPixel(0u, 0u, V3f(0.5f, 0, 0.5f), V3f(0, 1, 0));
    for (float channel : pixel)
        EXPECT_EQ(channel, 0.5f);
    // Without a groom the pixel is empty.
    rasterizer.SetStrandSystem(nullptr, "constant", -1.0f, 1.0f);
    rasterizer.SetPixel(0u, 0u, V3f(0.5f, 0, 0.5f), V3f(0, 1, 0));
    for (float channel : pixel)
        EXPECT_EQ(channel, 0.0f);
}

TEST(RasterizerPixels, OutsideTheBufferIsIgnored)
{
    std::vector<float> pixels(2 * 2 * 4, -1.0f);
    zkQuorRasterizer rasterizer;
    rasterizer.SetFrameBuffer(pixels.data(), 2, 2);
    rasterizer.SetStrandSystem(nullptr, zkQuorRasterizer::kStrandVector, 0.0f, 1.0f);
    V3f const P(0.0f), N(0, 1, 0);
    rasterizer.SetPixel(-1, 0, P, N);
    rasterizer.SetPixel(0, -1, P, N);
    rasterizer.SetPixel(-0.5f, 1.0f, P, N);
    rasterizer.SetPixel(2u, 0u, P, N);
    rasterizer.SetPixel(0u, 2u, P, N);
    rasterizer.SetPixel(NAN, 0.0f, P, N);
    for (float value : pixels)
        EXPECT_EQ(value, -1.0f);
    // The float overload truncates toward zero.
    rasterizer.SetPixel(1.9f, 1.2f, P, N);
    EXPECT_EQ(pixels[4 * 3 + 3], 1.0f);
}

TEST(RasterizerPixels, LineIncludesBothEnds)
{
    std::vector<float> pixels(kSize * kSize * 4, 0.0f);
    zkQuorRasterizer rasterizer;
    rasterizer.SetFrameBuffer(pixels.data(), kSize, kSize);
    rasterizer.SetStrandSystem(nullptr, zkQuorRasterizer::kStrandVector, 0.0f, 1.0f);
    V3f const P(0.0f), N(0, 1, 0);
    rasterizer.DrawLine(P, N, 2.0f, 3.0f, P, N, 10.0f, 7.0f);
    int drawn = 0;
    for (int i = 0; i < kSize * kSize; ++i)
        drawn += pixels[std::size_t(i * 4 + 3)] == 1.0f;
    EXPECT_EQ(drawn, 9);
    EXPECT_EQ(pixels[std::size_t((3 * kSize + 2) * 4 + 3)], 1.0f);
    EXPECT_EQ(pixels[std::size_t((7 * kSize + 10) * 4 + 3)], 1.0f);
    // A line far beyond the image ends at its edge.
    rasterizer.DrawLine(P, N, -1e9f, 0.0f, P, N, 1e9f, 1.0f);
    EXPECT_EQ(pixels[std::size_t((0 * kSize + 15) * 4 + 3)], 1.0f);
}

// ---------------------------------------------------------------------------
// Threads

TEST(RasterizerSquare, SameImageAtAnyThreadCount)
{
    // A 256 by 256 image of a swirling groom: 33 x 33 strands whose chords
    // turn around the square's middle, with the gradient along x. The two
    // images are written for a person to look at.
    auto surface = squareSurface();
    std::vector<V3f> roots;
    for (int j = 0; j <= 32; ++j)
        for (int i = 0; i <= 32; ++i)
            roots.emplace_back(float(i) / 32.0f, 0.0f, float(j) / 32.0f);
    auto groom = squareGroom(roots, V3f(0, 1, 0), true, surface);
    for (zkQuorStrand& strand : groom->strands)
    {
        V3f const r = strand.positions[0] - V3f(0.5f, 0, 0.5f);
        strand.positions[1] = strand.positions[0] + V3f(-r.z, 0.3f, r.x);
        strand.curvePrepared = false;
    }
    int const size = 256;
    for (char const* attribute : {"gradient", zkQuorRasterizer::kStrandVector})
    {
        auto imageWith = [&](int threads) {
            Image image;
            tbb::task_arena(threads).execute([&] { image = rasterizeSquare(groom, attribute, 0.0f, 1.0f, size); });
            return image;
        };
        Image const reference = imageWith(1);
        // The work was done: the square's pixels are written (the gradient
        // is 0 on its first column).
        int written = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                written += reference.at(x, y)[3] != 0.0f;
        EXPECT_GE(written, 127 * 128) << attribute;
        for (int threads : {4, 32})
        {
            Image const other = imageWith(threads);
            EXPECT_EQ(0, std::memcmp(other.pixels.data(), reference.pixels.data(),
                                     reference.pixels.size() * sizeof(float)))
                << attribute << " at " << threads << " threads";
        }
        writeImage(reference, std::string("rasterized_swirl_") + attribute);
    }
}

} // namespace
