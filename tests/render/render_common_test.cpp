// What the procedurals share: cache-path patterns, the region of interest,
// and merging later time samples into the first result, where samples whose
// element counts differ from the first's are left out.
#include "zkQuorRenderCommon.h"

#include "render_test_support.h"

#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

namespace
{

TEST(RenderCommon, CachePathPatterns)
{
    // Each %SPACE% marker becomes one blank, so two adjacent markers give two blanks rather than
    // being merged.
    EXPECT_EQ(QuorRender::restoreBlanks("/a%SPACE%b/c%SPACE%d.fur"), "/a b/c d.fur");
    EXPECT_EQ(QuorRender::restoreBlanks("%SPACE%%SPACE%"), "  ");
    struct Row
    {
        char const* pattern;
        int frame;
        bool ok;
        char const* path;
    };
    // The rows cover a padded frame (7 through %04d gives 0007), a pattern without a conversion,
    // which passes unchanged, a second %d, which comes out empty, and an unknown conversion, which
    // is refused.
    for (Row const& row : {Row{"f.%04d.fur", 7, true, "f.0007.fur"}, Row{"f.fur", 7, true, "f.fur"},
                           Row{"f.%d.%d.fur", 3, true, "f.3..fur"}, Row{"f.%q.fur", 3, false, "kept"}})
    {
        // Preset so that the refused row can show that a failed call leaves the caller's path
        // untouched.
        std::string path = "kept";
        std::string error;
        EXPECT_EQ(QuorRender::framePath(row.pattern, row.frame, path, error), row.ok) << row.pattern;
        EXPECT_EQ(path, row.path) << row.pattern;
        EXPECT_EQ(error.empty(), row.ok) << error;
    }
}

TEST(RenderCommon, RegionOfInterestNeedsSixValues)
{
    zkQuorApplicationContext context;
    EXPECT_TRUE(QuorRender::setRegionOfInterest(context, {0, 1, 2, 3, 4, 5}));
    // The six values are the minimum corner followed by the maximum corner, so the last three land
    // in max.
    EXPECT_EQ(context.regionOfInterest.max, V3(3, 4, 5));
    // Uses the context that has just accepted a region: a list of the wrong length must also leave
    // the region switched off.
    EXPECT_FALSE(QuorRender::setRegionOfInterest(context, {0, 1, 2, 3, 4}));
    EXPECT_FALSE(context.useRegionOfInterest);
}

// Only "fur" takes the requested point count. "grass" stays at 2 points, so it can always be
// merged and shows that objects are judged one by one.
std::shared_ptr<zkQuorData> sample(float time, std::size_t points)
{
    auto data = std::make_shared<zkQuorData>();
    for (char const* name : {"fur", "grass"})
    {
        auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
        object->setSampleTime(time);
        object->addAttribute<V3>("P", AT::Vertex, 0, AT::Dynamic)->writable(time) =
            std::vector<V3>(std::string(name) == "fur" ? points : 2, V3(time, 0, 0));
        data->addObject(object);
    }
    return data;
}

TEST(RenderCommon, LaterSamplesOfAnotherCountAreLeftOut)
{
    std::shared_ptr<zkQuorData> result;
    EXPECT_TRUE(QuorRender::mergeSample(result, nullptr).empty());
    EXPECT_EQ(result, nullptr);
    // The first non-null sample becomes the result, and its counts (fur 4, grass 2) are what later
    // samples are compared with.
    EXPECT_TRUE(QuorRender::mergeSample(result, sample(0.0f, 4)).empty());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(QuorRender::mergeSample(result, nullptr).empty());
    EXPECT_TRUE(QuorRender::mergeSample(result, sample(1.0f, 4)).empty());
    // Fur has 5 points here against 4 before, so its name is returned and time 2 is missing from
    // its times below, while grass still gains it.
    EXPECT_THAT(QuorRender::mergeSample(result, sample(2.0f, 5)), ElementsAre("fur"));

    std::vector<float> times;
    result->getObject("fur")->getAttributeAs<V3>("P")->getSampleTimes(times);
    EXPECT_THAT(times, ElementsAre(0.0f, 1.0f));
    // The vector still holds fur's times, so the exact match below also requires getSampleTimes to
    // replace the contents instead of appending.
    result->getObject("grass")->getAttributeAs<V3>("P")->getSampleTimes(times);
    EXPECT_THAT(times, ElementsAre(0.0f, 1.0f, 2.0f));
}

TEST(RenderCommon, StrandRanges)
{
    std::vector<std::size_t> offsets;
    EXPECT_FALSE(QuorRender::strandOffsets({2, -1}, offsets));
    ASSERT_TRUE(QuorRender::strandOffsets({4, 5}, offsets));
    // Running sums with a leading zero: strand i spans offsets[i] to offsets[i + 1], and the last
    // entry is the total, 4 + 5 = 9.
    EXPECT_THAT(offsets, ElementsAre(0u, 4u, 9u));
    std::vector<float> const in = {0, 1, 2, 3, 10, 11, 12, 13, 14};
    // Each strand loses its first and last value, so two strands with 9 values leave 9 - 2 * 2 =
    // 5.
    std::vector<float> out(5);
    QuorRender::trimStrandEnds(offsets, in.data(), out.data());
    EXPECT_THAT(out, ElementsAre(1, 2, 11, 12, 13));
    std::vector<float> uv(4);
    float const s[] = {1, 2}, t[] = {3, 4};
    QuorRender::interleave(s, t, 2, uv.data());
    EXPECT_THAT(uv, ElementsAre(1, 3, 2, 4));
}

} // namespace
