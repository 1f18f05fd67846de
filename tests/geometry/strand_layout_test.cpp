#include "geometry/zkDiskThinning.h"
#include "geometry/zkFibreSchema.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkStrandLayout.h"
#include "mesh_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

using V3 = Imath::V3f;
using namespace ZK::AttributeTypes;
using meshfixture::setValues;
using ::testing::ElementsAre;

// Strands of 3, 2 and 4 vertices laid out one after the other in "P".
std::shared_ptr<ZK::GeoObject> threeStrands()
{
    auto fibres = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    setValues(*fibres, "numVertices", Uniform, std::vector<int>{3, 2, 4});
    std::vector<V3> P;
    for (int i = 0; i < 9; ++i)
        P.emplace_back(float(i), 0.0f, 0.0f);
    setValues(*fibres, "P", Vertex, P);
    return fibres;
}

struct Slice
{
    bool usable;
    std::size_t root;
    std::size_t count;
};

std::vector<Slice> slices(ZK::StrandLayout const& layout)
{
    std::vector<Slice> out;
    for (std::size_t s = 0; s < layout.strandCount() + 1; ++s)
    {
        ZK::StrandSlice strand{99, 99};
        bool const usable = layout.strand(s, strand);
        out.push_back({usable, strand.root, strand.count});
    }
    return out;
}

MATCHER_P3(IsSlice, usable, root, count, "")
{
    return arg.usable == usable && arg.root == std::size_t(root) && arg.count == std::size_t(count);
}

} // namespace

TEST(StrandLayout, RootsComeFromRootIdOrTheRunningVertexCount)
{
    auto fibres = threeStrands();
    ZK::StrandLayout const running(*fibres, ZK::StrandLayout::Access::Read);
    ASSERT_TRUE(running.valid());
    EXPECT_FALSE(running.hasRootIds());
    EXPECT_THAT(slices(running), ElementsAre(IsSlice(true, 0, 3), IsSlice(true, 3, 2), IsSlice(true, 5, 4),
                                             IsSlice(false, 99, 99)));

    // A short "rootID" is no "rootID".
    setValues(*fibres, "rootID", Uniform, std::vector<int>{5});
    EXPECT_THAT(slices(ZK::StrandLayout(*fibres, ZK::StrandLayout::Access::Read)),
                ElementsAre(IsSlice(true, 0, 3), IsSlice(true, 3, 2), IsSlice(true, 5, 4), IsSlice(false, 99, 99)));

    // Bad strands are refused without touching the slice: a root outside
    // "P", a negative root or count, a count reaching past the end.
    setValues(*fibres, "rootID", Uniform, std::vector<int>{6, -1, 5});
    fibres->getAttributeAs<int>("numVertices")->writable(0.0f) = {3, 2, 2147483647};
    ZK::StrandLayout const given(*fibres, ZK::StrandLayout::Access::Read);
    EXPECT_TRUE(given.hasRootIds());
    EXPECT_THAT(slices(given), ElementsAre(IsSlice(true, 6, 3), IsSlice(false, 99, 99), IsSlice(false, 99, 99),
                                           IsSlice(false, 99, 99)));

    auto empty = std::make_shared<ZK::GeoObject>("empty", ZK::GeometryType::Fibres);
    EXPECT_FALSE(ZK::StrandLayout(*empty, ZK::StrandLayout::Access::Read).valid());
}

TEST(StrandLayout, SubstitutesStandInForMissingAttributes)
{
    auto fibres = threeStrands();
    ZK::StrandLayout const bare(*fibres, ZK::StrandLayout::Access::Read);
    ZK::StrandSlice strand;
    ASSERT_TRUE(bare.strand(2, strand));
    EXPECT_EQ(bare.elementId(2), 2) << "the strand index without \"id\"";
    EXPECT_FLOAT_EQ(bare.strandu(strand, 1), 1.0f / 3.0f);
    EXPECT_EQ(bare.rotation(2), Imath::M33f());
    EXPECT_EQ(bare.offset(2), V3(0.0f));
    EXPECT_EQ(bare.restRoot(2, strand), V3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(bare.restNormal(2), V3(0.0f));
    EXPECT_FLOAT_EQ(bare.length(2, strand), 3.0f);

    // One truncation rule for float ids, also outside the int range.
    setValues(*fibres, "id", Uniform, std::vector<float>{-2.7f, 3e9f, std::nanf("")});
    setValues(*fibres, "motion_offset", Uniform, std::vector<V3>(3, V3(0.0f, 1.0f, 0.0f)));
    setValues(*fibres, "N", Uniform, std::vector<V3>(3, V3(0.0f, 0.0f, 1.0f)));
    ZK::StrandLayout const placed(*fibres, ZK::StrandLayout::Access::Read);
    EXPECT_EQ(placed.elementId(0), -2);
    EXPECT_EQ(placed.elementId(1), 2147483647);
    EXPECT_EQ(placed.elementId(2), 0);
    EXPECT_EQ(placed.restRoot(2, strand), V3(5.0f, 1.0f, 0.0f));
    EXPECT_EQ(placed.restNormal(2), V3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(placed.toReference(2, V3(5.0f, 0.0f, 0.0f), V3(6.0f, 0.0f, 0.0f)), V3(6.0f, 1.0f, 0.0f));
}

TEST(StrandLayout, WriteAccessHandsOutTheStoredArrays)
{
    auto fibres = threeStrands();
    setValues(*fibres, "length", Uniform, std::vector<float>{2.0f, 1.0f, 3.0f});
    EXPECT_EQ(ZK::StrandLayout(*fibres, ZK::StrandLayout::Access::Read).writablePositions(), nullptr);
    ZK::StrandLayout layout(*fibres, ZK::StrandLayout::Access::Write);
    ASSERT_NE(layout.writablePositions(), nullptr);
    ASSERT_NE(layout.writableLengths(), nullptr);
    (*layout.writablePositions())[0] = V3(7.0f);
    (*layout.writableLengths())[1] = 5.0f;
    EXPECT_EQ(fibres->getAttributeAs<V3>("P")->readable(0.0f)[0], V3(7.0f));
    EXPECT_EQ(fibres->getAttributeAs<float>("length")->readable(0.0f)[1], 5.0f);
}

TEST(StrandCurve, RunsOverArcLengthAndContinuesPastTheTip)
{
    std::vector<V3> const points{V3(0.0f), V3(0.0f, 1.0f, 0.0f), V3(0.0f, 3.0f, 0.0f)};
    ZK::Curve<V3> curve;
    ZK::strandCurveWithLength(points.data(), points.size(), curve);
    EXPECT_NEAR(curve.getValue(1.0f).y, 1.0f, 1e-5f);
    EXPECT_NEAR(curve.getValue(3.0f).y, 3.0f, 1e-5f);
    EXPECT_NEAR(curve.getValue(6.0f).y, 6.0f, 1e-3f) << "straight on past the tip, up to twice the length";
    EXPECT_FLOAT_EQ(ZK::polylineLength(points.data(), points.size()), 3.0f);
}

// The length of a polyline is the sum, in order, of Imath's segment lengths,
// bit for bit: for every count of points around the groups of four segments
// it may take at once, and with segments whose squared length is below
// Imath's careful bound (tiny but not zero, and zero), huge ones whose square
// overflows, and not finite ones; and where a long segment is followed by
// segments of half its last bit, which vanish when added one by one and
// would not if added to each other first.
TEST(PolylineLength, HasTheBitsOfImathsSegmentLengthsAddedInOrder)
{
    float const tiny = 1e-20f;
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const* name;
        float scale; // of the whole polyline
        V3 odd;      // the step of every third segment
    };
    V3 const ordinary(0.3f, -1.7f, 0.01f);
    Case const cases[] = {
        {"ordinary", 1.0f, ordinary},
        {"tiny", tiny, ordinary},
        {"zero", 1.0f, V3(0.0f)},
        {"overflowing square", 1.0f, V3(3e19f, 0.0f, -3e19f)},
        {"infinite", 1.0f, V3(inf, 0.0f, 0.0f)},
        {"not a number", 1.0f, V3(std::nanf(""), 1.0f, 0.0f)},
    };
    auto const bits = [](float f) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    for (Case const& c : cases)
        for (std::size_t n = 0; n <= 13; ++n)
        {
            std::vector<V3> points;
            V3 p(0.1f, 0.2f, 0.3f);
            for (std::size_t k = 0; k < n; ++k)
            {
                points.push_back(p * c.scale);
                // Steps of lengths from 0.01 to 100, whose sums round
                // differently when added in another order.
                float const size = std::pow(10.0f, float(int(k % 5) - 2));
                V3 const step(std::sin(1.7f * float(k)), std::cos(2.3f * float(k)), 0.3f);
                p += k % 3 == 1 ? c.odd : step * size;
            }
            float expected = 0.0f;
            for (std::size_t k = 1; k < n; ++k)
                expected += (points[k] - points[k - 1]).length();
            EXPECT_EQ(bits(ZK::polylineLength(points.data(), n)), bits(expected)) << c.name << ", " << n << " points";
        }
    float const half = std::ldexp(1.0f, -24);
    for (std::size_t n = 2; n <= 13; ++n)
    {
        std::vector<V3> points{V3(0.0f)};
        for (std::size_t k = 1; k < n; ++k)
            points.push_back(V3(1.0f, half * float(k - 1), 0.0f));
        EXPECT_EQ(ZK::polylineLength(points.data(), n), 1.0f) << n << " points";
    }
}

TEST(DiskThinning, RemovesTheMostCoveredDisksUntilNoneOverlapsMuch)
{
    // Three disks in a row, 0.5 apart with radius 1: the middle one is
    // covered twice (0.75 + 0.75) and goes; the outer two then touch only at
    // their rims (weight 0) and stay.
    std::vector<V3> const centres{V3(0.0f), V3(0.5f, 0.0f, 0.0f), V3(1.0f, 0.0f, 0.0f)};
    auto const kept = ZK::thinOverlappingDisks(centres, {1.0f, 1.0f, 1.0f}, 0.05f);
    EXPECT_THAT(kept, ::testing::UnorderedElementsAre(0u, 2u));

    // Far apart: all stay, in heap order; no disks, nothing.
    std::vector<V3> const apart{V3(0.0f), V3(5.0f, 0.0f, 0.0f), V3(10.0f, 0.0f, 0.0f)};
    auto const all = ZK::thinOverlappingDisks(apart, {1.0f, 1.0f, 1.0f}, 0.05f);
    EXPECT_THAT(all, ::testing::UnorderedElementsAre(0u, 1u, 2u));
    EXPECT_TRUE(ZK::thinOverlappingDisks({}, {}, 0.05f).empty());
}

TEST(FibreSchema, OneListAddsNamesAndResolvesTheFibreAttributes)
{
    ZK::GeoObject fibres("fur", ZK::GeometryType::Fibres);
    ZK::FibreSchema::add(fibres, 2, 7);
    ZK::FibreSchema::Arrays const arrays(fibres);
    ASSERT_TRUE(arrays.complete());
    EXPECT_EQ(arrays.P->size(), 7u);
    EXPECT_EQ(arrays.strandu->size(), 7u);
    EXPECT_EQ(arrays.numVertices->size(), 2u);
    EXPECT_EQ(arrays.rotation->size(), 18u);
    EXPECT_TRUE(fibres.getAttribute("rootID")->isHidden());
    EXPECT_FALSE(fibres.getAttribute("id")->isHidden());
    EXPECT_TRUE(fibres.getAttribute("P")->isDynamic());
    EXPECT_TRUE(ZK::FibreSchema::contains("motion_rotation"));
    EXPECT_FALSE(ZK::FibreSchema::contains("width"));
    EXPECT_FALSE(ZK::FibreSchema::Arrays(ZK::GeoObject("bare", ZK::GeometryType::Fibres)).complete());
}
