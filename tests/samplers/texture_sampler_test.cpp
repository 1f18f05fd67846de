#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <boost/filesystem.hpp>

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
        directory = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("quor-tex-%%%%%%%%");
        boost::filesystem::create_directories(directory);
        for (char const* name : {"tex.0012.exr", "tex.-003.exr", "tex.####.exr", "a12_.exr", "lone%"})
            write(name, 3, {0.2f, 0.4f, 0.6f});
        write("rgba.exr", 4, {0.1f, 0.2f, 0.3f, 0.8f});
    }
    ~TextureFiles()
    {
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
        ASSERT_TRUE(ZK::writeImage(written, 16, 16, channels, pixels.data()));
        boost::filesystem::rename(written, target);
    }
};

class TextureSamplerTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { files = new TextureFiles(); }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }

    TextureSamplerTest()
    {
        context->addFloatVariable("s", {0.4f, 0.6f});
        context->addFloatVariable("t", {0.5f, 0.5f});
        context->addFloatVariable("F", {12.0f, 12.0f});
        sampler->setName("paint");
        sampler->fileNameParameter()->setString(files->path("tex.%04d.exr"));
        node.colour->setSampler(sampler);
    }

    V3f at(int element)
    {
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
        context->uniform = element;
        V3f const v = q.asVector();
        context->uniform = 0;
        return v;
    }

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
    EXPECT_EQ(info.parameters[2].enumOptions, (std::vector<std::string>{"RGB", "Red", "Green", "Blue", "Alpha"}));
    EXPECT_EQ(info.outputs[0].dataType, ZK::AttributeTypes::Vector);
}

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
        std::string result = "unchanged";
        EXPECT_EQ(ZK::QuorTextureSamplerBinding::formatFileName(c.pattern, c.frame, result), c.ok) << c.pattern;
        EXPECT_EQ(result, c.expected) << c.pattern;
    }
}

TEST_F(TextureSamplerTest, FrameNumberIsTruncatedTowardZero)
{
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
    ASSERT_EQ(context->errors.size(), 1u);
    EXPECT_EQ(context->errors[0],
              "( paint ) Filename " + name + " is not valid or contains invalid formatting specifiers.");
    EXPECT_TRUE(binding->validate());
    expectNear(binding->evaluate().asVector(), V3f(0.2f, 0.4f, 0.6f));
}

TEST_F(TextureSamplerTest, MissingFileIsReportedAndGivesZero)
{
    sampler->getParameterPtr("frame")->setExpr("13");
    auto binding = bind();
    ASSERT_EQ(context->errors.size(), 1u);
    EXPECT_EQ(context->errors[0], "( paint ) Invalid texture request " + files->path("tex.0013.exr"));
    EXPECT_FALSE(binding->validate());
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
}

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

TEST_F(TextureSamplerTest, OutputOtherThanZeroGivesZero)
{
    auto binding = bind(1);
    EXPECT_TRUE(binding->validate());
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
}

TEST_F(TextureSamplerTest, WithoutAnApplicationContextTheFileIsNotFound)
{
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
    frame->expressionParameter()->setString("$f0 + 2");
    frame->getParameterPtr("float0")->setExpr("10");
    sampler->getParameterPtr("frame")->setSampler(frame);
    expectNear(at(0), V3f(0.2f, 0.4f, 0.6f));
    EXPECT_TRUE(bind()->validate());
}

} // namespace
