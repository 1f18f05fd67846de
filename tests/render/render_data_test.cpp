// The procedural's data string: options, blanks, frame patterns, and the
// refusals that leave it without data.
#include "zkQuorRenderData.h"
#include "zkQuorRenderman.h"

#include "render_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// Parses a data string, collecting what was logged as errors.
struct Parsed
{
    // The data is built in the body, not in an initializer, because parsing happens in its
    // constructor and the capture has to be running by then. The capture ends before this
    // constructor returns, so several Parsed objects can follow one another in a test.
    explicit Parsed(std::string const& parameters)
    {
        ::testing::internal::CaptureStderr();
        data = std::make_unique<zkQuorRenderData>(parameters);
        errors = ::testing::internal::GetCapturedStderr();
    }
    std::unique_ptr<zkQuorRenderData> data;
    std::string errors;
};

TEST(RenderData, OptionsTakeTheirValues)
{
    // Besides plain values this mixes in a shortened name (--den), the --length=3 form, a negative
    // number that must be read as a value and not as an option, and lists that end at the next
    // option.
    Parsed const p("--file /nowhere/my%SPACE%dir/fur.%04d.fur --frame 7 --samples -0.25 0 0.25 --center_samples 5 "
                   "--den 2 --length=3 --width 0.5 --verbosity 2 --imageSearchPath /maps%SPACE%a:/maps "
                   "--regionOfInterest 0 1 2 3 4 5 --curveChunkSize 7 --threads 3 --motionBlockSamples 1 2");
    zkQuorRenderData const& d = *p.data;
    EXPECT_EQ(d.fileName, "/nowhere/my dir/fur.%04d.fur");
    // fileName keeps the frame pattern with its blanks restored, while cachePath is the same text
    // with frame 7 filled in.
    EXPECT_EQ(d.cachePath, "/nowhere/my dir/fur.0007.fur");
    EXPECT_EQ(d.frame, 7);
    EXPECT_THAT(d.samples, ElementsAre(-0.25f, 0.0f, 0.25f));
    EXPECT_THAT(d.motionBlockSamples, ElementsAre(1.0f, 2.0f));
    EXPECT_THAT(d.regionOfInterest, ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_TRUE(d.centerSamples);
    EXPECT_EQ(d.density, 2.0f);
    EXPECT_EQ(d.length, 3.0f);
    EXPECT_EQ(d.width, 0.5f);
    EXPECT_EQ(d.verbosity, 2);
    EXPECT_EQ(d.curveChunkSize, 7);
    EXPECT_EQ(d.imageSearchPath, "/maps a:/maps");
    // No such file: not valid, and said so.
    EXPECT_FALSE(d.valid);
    EXPECT_THAT(p.errors, HasSubstr("No cache file /nowhere/my dir/fur.0007.fur for frame 7"));
}

TEST(RenderData, DefaultsAndSmallForms)
{
    struct Row
    {
        char const* parameters;
        std::string cachePath;
        std::int32_t frame;
        float density;
        std::vector<float> samples;
    };
    // Without --frame the frame is 0, which a pattern still receives (f.0000.fur), and without
    // --density it is 1. Extra blanks between options do no harm. Repeating --samples adds to the
    // list, so 1 followed by 2 3 gives 1, 2, 3.
    Row const rows[] = {
        {"--file /x/f.%04d.fur", "/x/f.0000.fur", 0, 1.0f, {}},
        {"--file /x/f.fur --frame -3", "/x/f.fur", -3, 1.0f, {}},
        {"--density=4 --file /x/f.%d.fur --frame 12", "/x/f.12.fur", 12, 4.0f, {}},
        {"  --d   0.5   --file /x/f.fur  ", "/x/f.fur", 0, 0.5f, {}},
        {"--samples 1 --file /x/f.fur --samples 2 3", "/x/f.fur", 0, 1.0f, {1, 2, 3}},
    };
    for (Row const& row : rows)
    {
        Parsed const p(row.parameters);
        EXPECT_EQ(p.data->cachePath, row.cachePath) << row.parameters;
        EXPECT_EQ(p.data->frame, row.frame) << row.parameters;
        EXPECT_EQ(p.data->density, row.density) << row.parameters;
        EXPECT_EQ(p.data->samples, row.samples) << row.parameters;
        // None of these paths is expected to exist, so the data is not valid, yet the parsed
        // options above can still be read.
        EXPECT_FALSE(p.data->valid);
    }
}

TEST(RenderData, MalformedStringsAreRefusedWithAMessage)
{
    struct Row
    {
        char const* parameters;
        char const* message;
    };
    // A missing file name has its own message, whether the string is empty or holds other options.
    // An unknown option, a value that is not a number, an option without its value and a repeated
    // --frame all count as malformed; unlike --samples, --frame may be given once. The last row
    // parses, but its pattern cannot take the frame.
    Row const rows[] = {
        {"", "File name not specified in the parameter list!"},
        {"--frame 3", "File name not specified in the parameter list!"},
        {"--file /x/f.fur --bogus 1", "Malformed parameter list"},
        {"--file /x/f.fur --density much", "Malformed parameter list"},
        {"--file /x/f.fur --frame 1 --frame 2", "Malformed parameter list"},
        {"--file /x/f.fur --frame", "Malformed parameter list"},
        {"--file /x/f.%04d.%s.%q.fur --frame 2", "Cannot put frame 2 into the file name"},
    };
    for (Row const& row : rows)
    {
        Parsed const p(row.parameters);
        EXPECT_FALSE(p.data->valid) << row.parameters;
        EXPECT_THAT(p.errors, HasSubstr(row.message)) << row.parameters;
    }
}

TEST(RenderData, TheCacheOfTheFrameIsLoaded)
{
    std::string const cache = RenderTest::exampleCache();
    // exampleCache returns an empty path when the example writer fails, and the copy below would
    // then have no source.
    ASSERT_FALSE(cache.empty());
    // A frame pattern that names the example for frame 3 only.
    std::filesystem::path const folder = RenderTest::scratch("frames");
    // Overwriting lets the test run again within one process, where the scratch folder and the
    // earlier copy are still there; without it copy_file would throw.
    std::filesystem::copy_file(cache, folder / "fur.0003.fur", std::filesystem::copy_options::overwrite_existing);
    std::string const pattern = (folder / "fur.%04d.fur").string();

    // Frame 3 turns the pattern into fur.0003.fur, the copy just made, so both the graph and the
    // context are filled in.
    Parsed const found("--file " + pattern + " --frame 3 --samples 0");
    EXPECT_TRUE(found.data->valid);
    EXPECT_NE(found.data->graph, nullptr);
    EXPECT_NE(found.data->context, nullptr);

    // The same pattern with frame 4 names fur.0004.fur, which was not created. The graph stays
    // null, and the message gives the resolved path rather than the pattern.
    Parsed const missing("--file " + pattern + " --frame 4 --samples 0");
    EXPECT_FALSE(missing.data->valid);
    EXPECT_EQ(missing.data->graph, nullptr);
    EXPECT_THAT(missing.errors, HasSubstr("No cache file " + (folder / "fur.0004.fur").string() + " for frame 4"));
}

} // namespace
