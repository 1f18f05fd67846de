/*
 * Tests the texture sampler from the file name pattern to the sampled colour, on images written to
 * a temporary directory. The fixture's tests change one parameter, then either read the node's
 * colour through at() or call bind() to see the binding's validity and the errors collected in the
 * context. The tests after it work on noise images: damaged copies must give one error and zeros,
 * and good ones must match a direct lookup through OpenImageIO. In both groups the context's
 * uniform index picks the element whose s and t are looked up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <Imath/ImathVec.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>

#include <boost/filesystem.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTextureHandle.h"
#include "graph_test_support.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "samplers/zkQuorTextureSampler.h"

namespace
{

using SamplerTest::GraphContext;
using SamplerTest::TestNode;
using V3f = Imath::V3f;

// Constant 16 x 16 images: an RGB one per frame name and an RGBA one. Tests
// sample them away from the border, where the filter reaches outside.
class TextureFiles
{
public:
    TextureFiles()
    {
        // unique_path replaces each % of the model with a random hex digit, so the directory adds
        // no % of its own to the patterns that tests build from it.
        directory = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("quor-tex-%%%%%%%%");
        boost::filesystem::create_directories(directory);
        // These are names as they look after formatting: frame -3 in %04d gives -003, because the
        // width of 4 counts the sign, and a%d_%d with frame 12 gives a12_.
        for (char const* name : {"tex.0012.exr", "tex.-003.exr", "tex.####.exr", "a12_.exr", "lone%"})
            write(name, 3, {0.2f, 0.4f, 0.6f});
        write("rgba.exr", 4, {0.1f, 0.2f, 0.3f, 0.8f});
    }
    ~TextureFiles()
    {
        // The overload taking an error code does not throw when removal fails, which matters in a
        // destructor.
        boost::system::error_code ignored;
        boost::filesystem::remove_all(directory, ignored);
    }
    std::string path(std::string const& name) const { return (directory / name).string(); }

    boost::filesystem::path directory;

private:
    void write(std::string const& name, int channels, std::vector<float> const& colour)
    {
        std::vector<float> pixels;
        for (int i = 0; i < 16 * 16; ++i)
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        // Files without an image extension are written as EXR and renamed.
        std::string const target = path(name);
        std::string const written = target + ".exr";
        // ASSERT_TRUE returns from write() only: the rename is skipped, the failure is recorded
        // and the constructor goes on with the next image.
        ASSERT_TRUE(ZK::writeImage(written, 16, 16, channels, pixels.data()));
        boost::filesystem::rename(written, target);
    }
};

class TextureSamplerTest : public ::testing::Test
{
public:
    // One set of images serves the whole suite, since the fixture's tests only read them; sampler,
    // context and node are made anew for each test.
    static void SetUpTestSuite() { files = new TextureFiles(); }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }

    TextureSamplerTest()
    {
        // Two elements: on a 16 pixel image s falls at 6.4 and 9.6 and t at 8, well away from the
        // border. F is 12 for both, so the default frame turns the pattern below into
        // tex.0012.exr.
        context->addFloatVariable("s", {0.4f, 0.6f});
        context->addFloatVariable("t", {0.5f, 0.5f});
        context->addFloatVariable("F", {12.0f, 12.0f});
        sampler->setName("paint");
        sampler->fileNameParameter()->setString(files->path("tex.%04d.exr"));
        node.colour->setSampler(sampler);
    }

    // Reads the colour of one element through the node's parameter. The variables follow the
    // address of uniform, so the index may be set after the query is made, as long as that happens
    // before asVector(). It goes back to 0 so that a later bind() starts at the first element.
    V3f at(int element)
    {
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
        context->uniform = element;
        V3f const v = q.asVector();
        context->uniform = 0;
        return v;
    }

    // Prepares the sampler directly, without the node, for tests that need the binding itself.
    // Messages from prepare() are in context->errors as soon as this returns.
    std::shared_ptr<ZK::QuorSamplerBinding> bind(int output = 0) { return sampler->prepare(context, output); }

    static TextureFiles* files;
    std::shared_ptr<GraphContext> context = std::make_shared<GraphContext>();
    std::shared_ptr<ZK::QuorTextureSampler> sampler = std::make_shared<ZK::QuorTextureSampler>();
    TestNode node;
};

TextureFiles* TextureSamplerTest::files = nullptr;

void expectNear(V3f const& a, V3f const& b)
{
    SamplerTest::expectNear(a, b, 1e-4f);
}

TEST(TextureSamplerType, Description)
{
    ZK::TypeInfo const info = ZK::getTypeInfoFromSampler(std::make_shared<ZK::QuorTextureSampler>());
    EXPECT_EQ(info.typeName, "texture");
    EXPECT_EQ(info.niceName, "Texture");
    std::vector<std::string> names, values;
    for (auto const& parameter : info.parameters)
    {
        names.push_back(parameter.name);
        values.push_back(parameter.value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"file_name", "frame", "channels", "uCoord", "vCoord"}));
    EXPECT_EQ(values, (std::vector<std::string>{"", "$F", "0", "$s", "$t"}));
    EXPECT_EQ(info.parameters[0].uiType, ZK::kUIFilePath);
    // The position in this list is the value the channels parameter takes: 0 is RGB and 4 is
    // Alpha.
    EXPECT_EQ(info.parameters[2].enumOptions, (std::vector<std::string>{"RGB", "Red", "Green", "Blue", "Alpha"}));
    EXPECT_EQ(info.outputs[0].dataType, ZK::AttributeTypes::Vector);
}

// At most one directive receives the frame: in a%d_%d.tx the second one formats to nothing, and %%
// becomes a plain percent sign. %1% is the positional form and takes the number without padding.
TEST(TextureFileNames, FrameGoesIntoTheDirective)
{
    struct
    {
        char const* pattern;
        int frame;
        bool ok;
        char const* expected;
    } const cases[] = {
        {"tex.%04d.tx", 12, true, "tex.0012.tx"},   {"tex.%04d.tx", -3, true, "tex.-003.tx"},
        {"tex.%1%.tx", 7, true, "tex.7.tx"},        {"tex.####.tx", 12, true, "tex.####.tx"},
        {"a%d_%d.tx", 12, true, "a12_.tx"},         {"100%%.tx", 12, true, "100%.tx"},
        {"lone%", 12, false, "unchanged"},          {"bad%q%.tx", 12, false, "unchanged"},
        // Widths past any file name, and conversions that are no frame.
        {"tex.%2000000000d.tx", 12, false, "unchanged"}, {"tex.%s.tx", 12, false, "unchanged"},
        {"tex.%x.tx", 12, false, "unchanged"},           {"tex.%c.tx", 65, false, "unchanged"},
    };
    for (auto const& c : cases)
    {
        // The preset text shows that a refused pattern leaves the result untouched, rather than
        // empty or half formatted.
        std::string result = "unchanged";
        EXPECT_EQ(ZK::QuorTextureSamplerBinding::formatFileName(c.pattern, c.frame, result), c.ok) << c.pattern;
        EXPECT_EQ(result, c.expected) << c.pattern;
    }
}

TEST_F(TextureSamplerTest, FrameNumberIsTruncatedTowardZero)
{
    // 12.7 must become 12 and -3.5 must become -3. Rounding the first up to 13, or the second down
    // to -4, would name a file that does not exist and leave an error in the context.
    sampler->getParameterPtr("frame")->setExpr("12.7");
    expectNear(at(0), V3f(0.2f, 0.4f, 0.6f));
    EXPECT_TRUE(bind()->validate());
    sampler->getParameterPtr("frame")->setExpr("-3.5");
    expectNear(at(1), V3f(0.2f, 0.4f, 0.6f));
    EXPECT_TRUE(context->errors.empty());
}

TEST_F(TextureSamplerTest, DefaultFrameIsTheGraphVariable)
{
    expectNear(at(0), V3f(0.2f, 0.4f, 0.6f));
}

TEST_F(TextureSamplerTest, NamesWithoutADirectiveOrWithTwoAreLookedUp)
{
    // The first name holds no directive and is used literally, hash signs included; the second
    // becomes a12_.exr with frame 12. Both files exist, so no error may appear.
    for (char const* name : {"tex.####.exr", "a%d_%d.exr"})
    {
        sampler->fileNameParameter()->setString(files->path(name));
        expectNear(at(0), V3f(0.2f, 0.4f, 0.6f));
    }
    EXPECT_TRUE(context->errors.empty());
}

TEST_F(TextureSamplerTest, MalformedDirectiveIsReportedAndTheNameUsedAsItIs)
{
    std::string const name = files->path("lone%");
    sampler->fileNameParameter()->setString(name);
    auto binding = bind();
    // The bad pattern costs one message but does not make the binding invalid: an image exists
    // under the literal name, and its colour is still returned.
    ASSERT_EQ(context->errors.size(), 1u);
    EXPECT_EQ(context->errors[0],
              "( paint ) Filename " + name + " is not valid or contains invalid formatting specifiers.");
    EXPECT_TRUE(binding->validate());
    expectNear(binding->evaluate().asVector(), V3f(0.2f, 0.4f, 0.6f));
}

TEST_F(TextureSamplerTest, MissingFileIsReportedAndGivesZero)
{
    // The pattern gives tex.0013.exr, which was never written. The message is already there after
    // prepare(), before anything is evaluated.
    sampler->getParameterPtr("frame")->setExpr("13");
    auto binding = bind();
    ASSERT_EQ(context->errors.size(), 1u);
    EXPECT_EQ(context->errors[0], "( paint ) Invalid texture request " + files->path("tex.0013.exr"));
    EXPECT_FALSE(binding->validate());
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
}

// A single channel is copied into all three components, so Green of (0.2, 0.4, 0.6) gives (0.4,
// 0.4, 0.4). Alpha of an image with three channels gives 0, not 1.
TEST_F(TextureSamplerTest, ChannelsPickOneComponent)
{
    struct
    {
        char const* file;
        int channel;
        V3f expected;
    } const cases[] = {
        {"tex.0012.exr", 0, V3f(0.2f, 0.4f, 0.6f)}, {"tex.0012.exr", 1, V3f(0.2f)},
        {"tex.0012.exr", 2, V3f(0.4f)},            {"tex.0012.exr", 3, V3f(0.6f)},
        {"tex.0012.exr", 4, V3f(0.0f)},            {"rgba.exr", 0, V3f(0.1f, 0.2f, 0.3f)},
        {"rgba.exr", 4, V3f(0.8f)},
    };
    for (auto const& c : cases)
    {
        sampler->fileNameParameter()->setString(files->path(c.file));
        sampler->channelsParameter()->setInt(c.channel);
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.channel));
        expectNear(at(1), c.expected);
    }
}

// A channel past the options would reach the image library as a channel
// count (a crash for a million); it is refused, naming sampler and parameter,
// and no texture is looked up.
TEST_F(TextureSamplerTest, ChannelsOutsideTheOptionsAreRefused)
{
    // The refusal prints the value with six significant digits, hence 2147483647 appears as
    // 2.14748e+09 and 1000000 as 1e+06.
    struct
    {
        char const* value;
        char const* refusal;
    } const cases[] = {
        {"5", "( paint ) Parameter \"channels\" is 5; it must be a finite number from 0 to 4"},
        {"1000000", "( paint ) Parameter \"channels\" is 1e+06; it must be a finite number from 0 to 4"},
        {"2147483647", "( paint ) Parameter \"channels\" is 2.14748e+09; it must be a finite number from 0 to 4"},
        {"1e30", "( paint ) Parameter \"channels\" is 1e+30; it must be a finite number from 0 to 4"},
        {"-1", "( paint ) Parameter \"channels\" is -1; it must be a finite number from 0 to 4"},
    };
    for (auto const& c : cases)
    {
        // All cases share one context, so the messages of the previous case must go before the
        // exact match below.
        context->errors.clear();
        // Set as an expression because a value such as 1e30 does not fit the int that setInt() is
        // given elsewhere.
        sampler->channelsParameter()->setExpr(c.value);
        auto binding = bind();
        EXPECT_FALSE(binding->validate()) << c.value;
        EXPECT_THAT(context->errors, testing::ElementsAre(c.refusal)) << c.value;
        EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f)) << c.value;
    }
}

// A message of a sampler attached to one of this sampler's parameters says
// whose parameter it is.
TEST_F(TextureSamplerTest, ErrorsOfANestedSamplerNameThisSamplerAndItsParameter)
{
    // The expression language takes nan for the name of a variable, not for a number, so
    // evaluating uCoord fails.
    sampler->getParameterPtr("uCoord")->setExpr("nan");
    auto binding = bind();
    EXPECT_FALSE(binding->validate());
    ASSERT_EQ(context->errors.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(context->errors[0].rfind("( paint ) Error evaluating uCoord parameter - ", 0), 0u) << context->errors[0];
    EXPECT_NE(context->errors[0].find("No variable named 'nan'"), std::string::npos) << context->errors[0];
}

TEST_F(TextureSamplerTest, OutputOtherThanZeroGivesZero)
{
    // The file exists and loads, so the binding is valid; only the output index decides that the
    // result is zero instead of the image's colour.
    auto binding = bind(1);
    EXPECT_TRUE(binding->validate());
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
}

TEST_F(TextureSamplerTest, WithoutAnApplicationContextTheFileIsNotFound)
{
    // Has to happen before bind(), as the lookup is made during prepare(). The image is on disk,
    // yet the message is the one for a missing file.
    context->liveGraph->setContext(nullptr);
    auto binding = bind();
    EXPECT_FALSE(binding->validate());
    ASSERT_FALSE(context->errors.empty());
    EXPECT_EQ(context->errors[0], "( paint ) Invalid texture request " + files->path("tex.0012.exr"));
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
    // Reads outside an element have no graph at all.
    EXPECT_EQ(node.colour->asVector(), V3f(0.0f));
}

TEST_F(TextureSamplerTest, FrameFromANestedExpressionSampler)
{
    auto const frame = std::make_shared<ZK::QuorExpressionSampler>(1, 0);
    // float0 is 10, so the nested sampler yields 12 and the texture sampler opens tex.0012.exr.
    frame->expressionParameter()->setString("$f0 + 2");
    frame->getParameterPtr("float0")->setExpr("10");
    sampler->getParameterPtr("frame")->setSampler(frame);
    expectNear(at(0), V3f(0.2f, 0.4f, 0.6f));
    EXPECT_TRUE(bind()->validate());
}

} // namespace

namespace
{

std::string readAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncation matters when the new bytes are fewer than the old, as no old tail may remain. The
// temporary stream closes at the end of the statement, so the file is complete before a reader
// opens it.
void writeAll(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites four bytes in place, so at + 3 must lie within the string. 100000 is stored as 00 01
// 86 a0, the byte order PNG uses.
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

// The same for EXR headers, lowest byte first: 1 << 20 is stored as 00 00 10 00.
void putLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Computes the checksum PNG keeps for each chunk, bit by bit and without a table. Subtracting the
// low bit from 0 gives a mask of all ones or all zeros, which applies the polynomial only when
// that bit is set.
std::uint32_t crc32(std::string const& bytes, std::size_t at, std::size_t length)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = at; i < at + length; ++i)
    {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A 64 x 64 RGB image of noise (so that it does not compress to nothing),
// written in the format the extension names, tiled when tile is above 0.
std::string writeNoise(boost::filesystem::path const& directory, std::string const& name, int tile = 0)
{
    std::string const path = (directory / name).string();
    std::vector<float> pixels(64 * 64 * 3);
    // The fixed seed makes the same pixels on every run. Unsigned arithmetic wraps, so the state
    // may overflow freely.
    std::uint32_t state = 12345;
    for (float& value : pixels)
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 to just below 1, and a float holds
        // 24 bits exactly, so the largest one does not round up to 1.
        value = float(state >> 8) / float(1u << 24);
    }
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(path);
    EXPECT_TRUE(output);
    // The pixels are floats in memory whatever the file stores; write_image() converts them to 8
    // bits for PNG and to half floats for the rest.
    OIIO::ImageSpec spec(64, 64, 3, name.find(".png") != std::string::npos ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::HALF);
    if (tile > 0)
    {
        spec.tile_width = tile;
        spec.tile_height = tile;
    }
    if (name.find(".tif") != std::string::npos)
        spec.attribute("compression", "zip");
    EXPECT_TRUE(output->open(path, spec));
    EXPECT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
    EXPECT_TRUE(output->close());
    return path;
}

// Where the value of the named header attribute of an EXR file starts.
std::size_t exrAttribute(std::string const& bytes, std::string const& name, std::string const& type)
{
    // An EXR attribute is laid out as name, zero byte, type, zero byte, four bytes of size, then
    // the value. For dataWindow of type box2i the value thus starts 10 + 1 + 5 + 1 + 4 = 21 bytes
    // after the name. The zero bytes are added as strings of length one, since a literal would end
    // at them.
    std::string const head = name + std::string(1, '\0') + type + std::string(1, '\0');
    std::size_t const at = bytes.find(head);
    EXPECT_NE(at, std::string::npos) << name;
    return at + head.size() + 4;
}

// A context of two elements, at (s, t) = (0.3, 0.3) and (0.7, 0.7).
std::shared_ptr<GraphContext> twoElementContext()
{
    auto context = std::make_shared<GraphContext>();
    context->addFloatVariable("s", {0.3f, 0.7f});
    context->addFloatVariable("t", {0.3f, 0.7f});
    return context;
}

std::shared_ptr<ZK::QuorTextureSampler> samplerOf(std::string const& path)
{
    auto sampler = std::make_shared<ZK::QuorTextureSampler>();
    sampler->setName("paint");
    sampler->fileNameParameter()->setString(path);
    return sampler;
}

// One case of the table below. The path that make answers need not lie in the directory it is
// given: the device case ignores the directory.
struct DamagedTexture
{
    char const* name;
    std::function<std::string(boost::filesystem::path const& directory)> make; // answers the texture's path
    char const* message; // in the sampler's errors or in the log
    // The image library loses the reader's error text when libpng gives up
    // on a short file (it jumps past the text's owner): the leak checker of
    // the sanitizer builds is told to ignore what is allocated while such a
    // file is read.
    bool libraryLeaks = false;
};

} // namespace

// Damaged and hostile textures, each made from a good one: every one is
// refused with a message naming the file, and samples as 0, without reading
// pixels that are not there or were never written.
TEST(DamagedTextures, AreRefusedWithAMessage)
{
    auto const truncated = [](char const* name) {
        return [name](boost::filesystem::path const& d) {
            std::string const path = writeNoise(d, name);
            std::string const bytes = readAll(path);
            // Keeps the first six tenths of the bytes, so the start of the file stays as it was
            // written.
            writeAll(path, bytes.substr(0, bytes.size() * 6 / 10));
            return path;
        };
    };
    // Every seventh byte of the second half flipped.
    auto const damagedPixels = [](char const* name) {
        return [name](boost::filesystem::path const& d) {
            std::string const path = writeNoise(d, name);
            std::string bytes = readAll(path);
            for (std::size_t i = bytes.size() / 2; i < bytes.size(); i += 7)
                bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
            // Exclusive or with a value other than zero changes every byte it touches, and the
            // length of the file stays the same.
            writeAll(path, bytes);
            return path;
        };
    };
    std::vector<DamagedTexture> const cases = {
        {"truncated EXR", truncated("cut.exr"), "could not be read"},
        {"truncated PNG", truncated("cut.png"), "could not be read", true},
        {"PNG claiming 100000 x 100000 pixels",
         [](boost::filesystem::path const& d) {
             std::string const path = writeNoise(d, "huge.png");
             std::string bytes = readAll(path);
             // The IHDR chunk: length, type, width, height, ..., CRC over type and data.
             std::size_t const ihdr = bytes.find("IHDR");
             putBigEndian(bytes, ihdr + 4, 100000);
             putBigEndian(bytes, ihdr + 8, 100000);
             // ihdr points at the chunk type, so width is at +4, height at +8 and the checksum
             // after the 13 data bytes, at +17. It is computed last, over the new sizes: with a
             // stale checksum the file could be turned down for that instead of for its size.
             putBigEndian(bytes, ihdr + 4 + 13, crc32(bytes, ihdr, 4 + 13));
             writeAll(path, bytes);
             return path;
         },
         "claims 100000 x 100000 pixels"},
        // The data window is xMin, yMin, xMax, yMax.
        {"EXR whose data window grew down",
         [](boost::filesystem::path const& d) {
             std::string const path = writeNoise(d, "tall.exr");
             std::string bytes = readAll(path);
             // yMax is the fourth 32-bit number, hence the offset of 12. It goes from 63 to
             // 1048576 while the file holds data for 64 rows.
             putLittleEndian(bytes, exrAttribute(bytes, "dataWindow", "box2i") + 12, 1u << 20);
             writeAll(path, bytes);
             return path;
         },
         "tall.exr is not a readable image"},
        {"tiled EXR whose tiles grew",
         [](boost::filesystem::path const& d) {
             std::string const path = writeNoise(d, "tiles.exr", 16);
             std::string bytes = readAll(path);
             std::size_t const tiles = exrAttribute(bytes, "tiles", "tiledesc");
             // The value begins with the tile's width and height, four bytes each; both grow from
             // 16 to 65536.
             putLittleEndian(bytes, tiles, 1u << 16);
             putLittleEndian(bytes, tiles + 4, 1u << 16);
             writeAll(path, bytes);
             return path;
         },
         "tiles.exr"},
        {"EXR with damaged pixel data", damagedPixels("pixels.exr"), "pixels.exr"},
        // Stored in strips: the texture system reads such an image whole
        // and answers every lookup, even where the strips are missing.
        {"truncated TIFF", truncated("cut.tif"), "could not be read"},
        {"TIFF with damaged pixel data", damagedPixels("pixels.tif"), "pixels.tif could not be read"},
        {"a device", [](boost::filesystem::path const&) { return std::string("/dev/zero"); },
         "/dev/zero is not a regular file"},
    };
    TextureFiles const files;
    for (DamagedTexture const& damaged : cases)
    {
        SCOPED_TRACE(damaged.name);
        std::string const path = damaged.make(files.directory);
        auto context = twoElementContext();
        auto sampler = samplerOf(path);
        // Capturing starts before prepare(), because the expected text may go to the log instead
        // of the context.
        testing::internal::CaptureStderr();
        V3f first, second;
        {
#if defined(__SANITIZE_ADDRESS__)
            // Declared before the binding and so destroyed after it, which keeps the leak checker
            // off for the binding's whole life. The optional stays empty in the other cases, where
            // leaks are still reported.
            std::optional<__lsan::ScopedDisabler> libraryLeak;
            if (damaged.libraryLeaks)
                libraryLeak.emplace();
#endif
            std::shared_ptr<ZK::QuorSamplerBinding> const binding = sampler->prepare(context, 0);
            first = binding->evaluate().asVector();
            // The same binding moves to the second element without being prepared again.
            context->uniform = 1;
            second = binding->evaluate().asVector();
        }
        std::string const log = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(context->errors.empty()) << log;
        // One prepare() and two evaluations must together report the damage once, not once per
        // lookup.
        EXPECT_EQ(context->errors.size(), 1u);
        std::string const everything = log + context->errors[0];
        EXPECT_NE(everything.find(damaged.message), std::string::npos) << everything;
        EXPECT_NE(everything.find(path), std::string::npos) << everything;
        // t = 0.3 falls near row 19 of 64, which a file cut at 60 percent may still contain. It
        // has to be 0 as well: a damaged image is refused whole, not only where data is lacking.
        EXPECT_EQ(first, V3f(0.0f));
        EXPECT_EQ(second, V3f(0.0f));
    }
}

// Good images of the formats above sample as the texture system answers
// them (within its rounding of one lookup against another), without an
// error.
TEST(GoodTextures, SampleAsTheTextureSystemAnswers)
{
    struct Case
    {
        char const* name;
        int tile;
    } const cases[] = {{"noise.tif", 0}, {"tiles.tif", 16}, {"noise.png", 0}, {"noise.exr", 0}, {"tiles.exr", 16}};
    TextureFiles const files;
    for (Case const& good : cases)
    {
        SCOPED_TRACE(good.name);
        std::string const path = writeNoise(files.directory, good.name, good.tile);
        float expected[2][4] = {};
        {
            // Passing false asks for a private texture system, so the reference lookups share no
            // cached pixels with the sampler.
            OIIO::TextureSystem* system = OIIO::TextureSystem::create(false);
            OIIO::TextureOpt options;
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE(system->texture(OIIO::ustring(path), options, 0.3f + 0.4f * float(i),
                                            0.3f + 0.4f * float(i), 0.0f, 0.0f, 0.0f, 0.0f, 4, expected[i]));
            OIIO::TextureSystem::destroy(system, true);
        }
        auto context = twoElementContext();
        // The sampler is a temporary whose pointer is gone after this statement, so the binding
        // has to keep whatever evaluate() needs.
        std::shared_ptr<ZK::QuorSamplerBinding> const binding = samplerOf(path)->prepare(context, 0);
        for (int i = 0; i < 2; ++i)
        {
            context->uniform = i;
            SamplerTest::expectNear(binding->evaluate().asVector(), V3f(expected[i][0], expected[i][1], expected[i][2]),
                                    1e-5f);
        }
        // front() is evaluated only when the expectation fails, that is, when there is an error to
        // print.
        EXPECT_TRUE(context->errors.empty()) << context->errors.front();
    }
}
