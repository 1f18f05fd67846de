/*
 * Checks the pass that gives each non-empty strand of a fibres object k extra copies of its first
 * and last vertex. reformatAttributes comes first and rewrites the per-vertex attributes;
 * updateStrandCounts then brings "numVertices" and "rootID" into line with the new lengths. A
 * strand of n > 0 vertices grows to d = n + 2k, and varying attributes, when asked for, are
 * resampled to d - 2 values. A flag on the rewritten attributes and on "numVertices" keeps a later
 * pass from padding them twice. The helpers build small objects with matching counts and roots, so
 * the expected numbers can be worked out by hand.
 */
#include "execution/zkQuorEndKnots.h"

#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "execution/test_attributes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <string>
#include <vector>

using namespace ZK;
using namespace ZK::AttributeTypes;
using ::testing::FloatEq;
using ::testing::Pointwise;
using TestAttributes::put;
using TestAttributes::values;

namespace
{

constexpr int kFlag = zkQuorEndKnots::kReformattedFlag;

// A fibres object with the given strand counts and "rootID" as their running total.
std::shared_ptr<GeoObject> makeFibres(std::vector<int> const& counts)
{
    auto fibres = std::make_shared<GeoObject>("fibres", GeometryType::Fibres);
    put(*fibres, "numVertices", Uniform, counts);
    std::vector<int> roots;
    int total = 0;
    for (int n : counts)
    {
        // Taken before the count is added, so a root is its strand's first vertex: counts 4, 3, 2
        // give 0, 4, 7. An empty strand shares its root with the next one.
        roots.push_back(total);
        total += n;
    }
    put(*fibres, "rootID", Uniform, roots);
    return fibres;
}

bool flagged(GeoObject const& object, std::string const& name)
{
    return (object.getAttribute(name)->flags() & kFlag) != 0;
}

// Both steps of the finishing pass for one object.
void finish(std::shared_ptr<GeoObject> const& fibres, int k, int varying)
{
    // The order matters: the values are still laid out by the old counts, which the second step
    // overwrites. A failed assertion leaves only this helper, not the test that called it, though
    // the test is marked as failed.
    ASSERT_TRUE(zkQuorEndKnots::reformatAttributes(fibres, k, varying));
    ASSERT_TRUE(zkQuorEndKnots::updateStrandCounts(fibres, k));
}

} // namespace

TEST(EndKnots, WorkedExampleOneKnotAndVaryingValues)
{
    auto fibres = makeFibres({4});
    std::vector<float> const abce{1.0f, 2.0f, 3.0f, 5.0f};
    put(*fibres, "width", Varying, abce);
    put(*fibres, "Cs", Vertex, abce);
    // One knot makes 6 padded values, and the 6 - 2 = 4 varying samples lie at padded positions 0,
    // 5/3, 10/3 and 5. Position 5/3 is two thirds of the way from 1 to 2, position 10/3 one third
    // of the way from 3 to 5.
    finish(fibres, 1, 1);

    // Padded a, a, b, c, e, e: the varying values run evenly from the first
    // padded value to the last, every vertex in reach and the tip once.
    EXPECT_THAT(values<float>(*fibres, "width"),
                Pointwise(FloatEq(), std::vector<float>{1.0f, 1.0f + 2.0f / 3.0f, 3.0f + 2.0f / 3.0f, 5.0f}));
    EXPECT_EQ(values<float>(*fibres, "Cs"), (std::vector<float>{1, 1, 2, 3, 5, 5}));
    EXPECT_EQ(values<int>(*fibres, "numVertices"), std::vector<int>{6});
    EXPECT_EQ(values<int>(*fibres, "rootID"), std::vector<int>{0});
    EXPECT_TRUE(flagged(*fibres, "width"));
    EXPECT_TRUE(flagged(*fibres, "Cs"));
    EXPECT_TRUE(flagged(*fibres, "numVertices"));
}

// One layout, with the same input stored under both detail types. The outputs are concatenated
// over the strands, like the input.
struct LayoutCase
{
    char const* what;
    int k, varying;
    std::vector<int> counts;
    std::vector<float> input;
    std::vector<float> vertexOut;   // detail type Vertex
    std::vector<float> varyingOut;  // detail type Varying
    std::vector<int> countsOut;
    std::vector<int> rootsOut;
};

TEST(EndKnots, StrandLayouts)
{
    // For counts 0, 1, 3, 0 with one knot, the new counts are 0, 3, 5, 0. With varying on, the
    // strand of 3 padded values gives one sample, its first value 9, and the strand of 5 gives
    // three, at positions 0, 2 and 4: 1, 2, 3. A strand with fewer than three padded values gives
    // none, so an attribute can end up empty. With varying off, varying data is padded like vertex
    // data.
    LayoutCase const cases[] = {
        {"varying only: four, three and two vertices", 0, 1, {4, 3, 2},
         {1, 2, 3, 4, 10, 20, 30, 7, 8},
         {1, 2, 3, 4, 10, 20, 30, 7, 8},
         {1, 4, 10},
         {4, 3, 2}, {0, 4, 7}},
        {"two knots, no varying", 2, 0, {2, 3}, {1, 2, 5, 6, 7},
         {1, 1, 1, 2, 2, 2, 5, 5, 5, 6, 7, 7, 7},
         {1, 1, 1, 2, 2, 2, 5, 5, 5, 6, 7, 7, 7},
         {6, 7}, {0, 6}},
        {"empty and single-vertex strands with a knot", 1, 0, {0, 1, 3, 0}, {9, 1, 2, 3},
         {9, 9, 9, 1, 1, 2, 3, 3},
         {9, 9, 9, 1, 1, 2, 3, 3},
         {0, 3, 5, 0}, {0, 0, 3, 8}},
        {"empty and single-vertex strands with a knot and varying", 1, 1, {0, 1, 3, 0}, {9, 1, 2, 3},
         {9, 9, 9, 1, 1, 2, 3, 3},
         {9, 1, 2, 3},
         {0, 3, 5, 0}, {0, 0, 3, 8}},
        {"too short for varying values", 0, 1, {1, 0, 2}, {4, 5, 6},
         {4, 5, 6},
         {},
         {1, 0, 2}, {0, 1, 1}},
        {"negative knot count reads as none", -1, 1, {4}, {1, 2, 3, 4},
         {1, 2, 3, 4},
         {1, 4},
         {4}, {0}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto fibres = makeFibres(c.counts);
        put(*fibres, "vertexData", Vertex, c.input);
        put(*fibres, "varyingData", Varying, c.input);
        finish(fibres, c.k, c.varying);
        EXPECT_EQ(values<float>(*fibres, "vertexData"), c.vertexOut);
        EXPECT_EQ(values<float>(*fibres, "varyingData"), c.varyingOut);
        EXPECT_EQ(values<int>(*fibres, "numVertices"), c.countsOut);
        EXPECT_EQ(values<int>(*fibres, "rootID"), c.rootsOut);
    }
}

TEST(EndKnots, EveryValueTypeBlendsComponentWise)
{
    auto fibres = makeFibres({6});
    put(*fibres, "i", Varying, std::vector<int>{0, 10, 20, 30, 40, 50});
    put(*fibres, "neg", Varying, std::vector<int>{0, -10, -20, -30, -40, -50});
    std::vector<Imath::V3f> vectors;
    std::vector<Imath::C3f> colours;
    std::vector<Imath::M44f> matrices;
    for (int j = 0; j < 6; ++j)
    {
        // Steps of 3 put the four samples, 5/3 apart, at whole numbers: 3 * 5/3 = 5, then 10 and
        // 15.
        float const x = 3.0f * static_cast<float>(j);
        vectors.emplace_back(x, -x, 1.0f);
        colours.emplace_back(x, 2.0f * x, 0.5f);
        Imath::M44f m;
        m[3][0] = x;
        m[0][1] = -x;
        matrices.push_back(m);
    }
    put(*fibres, "V", Varying, vectors);
    put(*fibres, "C", Varying, colours);
    put(*fibres, "M", Varying, matrices);
    ASSERT_TRUE(zkQuorEndKnots::reformatAttributes(fibres, 0, 1));

    // Samples fall at 0, 5/3, 10/3 and 5; ints truncate toward zero.
    EXPECT_EQ(values<int>(*fibres, "i"), (std::vector<int>{0, 16, 33, 50}));
    EXPECT_EQ(values<int>(*fibres, "neg"), (std::vector<int>{0, -16, -33, -50}));
    float const at[] = {0.0f, 5.0f, 10.0f, 15.0f};
    auto const& V = values<Imath::V3f>(*fibres, "V");
    auto const& C = values<Imath::C3f>(*fibres, "C");
    auto const& M = values<Imath::M44f>(*fibres, "M");
    ASSERT_EQ(V.size(), 4u);
    ASSERT_EQ(C.size(), 4u);
    ASSERT_EQ(M.size(), 4u);
    for (int j = 0; j < 4; ++j)
    {
        // Positions such as 5/3 are not exact in float, hence the tolerance; components that are
        // equal on every vertex get the tighter check.
        EXPECT_NEAR(V[j].x, at[j], 1e-5f);
        EXPECT_NEAR(V[j].y, -at[j], 1e-5f);
        EXPECT_FLOAT_EQ(V[j].z, 1.0f);
        EXPECT_NEAR(C[j].y, 2.0f * at[j], 1e-5f);
        EXPECT_FLOAT_EQ(C[j].z, 0.5f);
        EXPECT_NEAR(M[j][3][0], at[j], 1e-5f);
        EXPECT_NEAR(M[j][0][1], -at[j], 1e-5f);
        EXPECT_FLOAT_EQ(M[j][0][0], 1.0f);
        EXPECT_FLOAT_EQ(M[j][3][3], 1.0f);
    }
}

TEST(EndKnots, OnlyUnflaggedPerVertexAttributesOfTheRightLengthChange)
{
    // Two strands of two make four vertices, the length a per-vertex attribute must have to be
    // rewritten; "short" has three values.
    auto fibres = makeFibres({2, 2});
    std::vector<float> const four{1, 2, 3, 4};
    put(*fibres, "short", Varying, std::vector<float>{1, 2, 3});
    put(*fibres, "perStrand", Uniform, std::vector<float>{1, 2});
    put(*fibres, "perFace", Face, four);
    // Marked as already rewritten, so it is passed over; bit 8 alone, as on "hidden", does not
    // stop the rewrite.
    put(*fibres, "done", Vertex, four)->setFlags(kFlag | 8);
    put(*fibres, "hidden", Vertex, four)->setFlags(8);

    ASSERT_TRUE(zkQuorEndKnots::reformatAttributes(fibres, 1, 1));
    EXPECT_EQ(values<float>(*fibres, "short"), (std::vector<float>{1, 2, 3}));
    EXPECT_FALSE(flagged(*fibres, "short"));
    EXPECT_EQ(values<float>(*fibres, "perStrand"), (std::vector<float>{1, 2}));
    EXPECT_FALSE(flagged(*fibres, "perStrand"));
    EXPECT_EQ(values<float>(*fibres, "perFace"), four);
    EXPECT_EQ(values<float>(*fibres, "done"), four);
    EXPECT_EQ(fibres->getAttribute("done")->flags(), kFlag | 8);
    EXPECT_EQ(values<float>(*fibres, "hidden"), (std::vector<float>{1, 1, 2, 2, 3, 3, 4, 4}));
    // The flag is added to the bits already set, not put in their place.
    EXPECT_EQ(fibres->getAttribute("hidden")->flags(), kFlag | 8);
    // The counts wait for the count update.
    EXPECT_EQ(values<int>(*fibres, "numVertices"), (std::vector<int>{2, 2}));
}

TEST(EndKnots, ASecondPassChangesNothing)
{
    auto fibres = makeFibres({3, 1, 0, 5});
    std::vector<float> const input{1, 2, 3, 4, 5, 6, 7, 8, 9};
    put(*fibres, "a", Vertex, input);
    put(*fibres, "b", Varying, input);
    finish(fibres, 2, 1);
    // Copies and not references, which would compare the second pass's values with themselves.
    auto const a = values<float>(*fibres, "a");
    auto const b = values<float>(*fibres, "b");
    auto const counts = values<int>(*fibres, "numVertices");
    auto const roots = values<int>(*fibres, "rootID");

    // Without the flags, the counts 3, 1, 0, 5 that became 7, 5, 0, 9 would grow again to 11, 9,
    // 0, 13.
    finish(fibres, 2, 1);
    EXPECT_EQ(values<float>(*fibres, "a"), a);
    EXPECT_EQ(values<float>(*fibres, "b"), b);
    EXPECT_EQ(values<int>(*fibres, "numVertices"), counts);
    EXPECT_EQ(values<int>(*fibres, "rootID"), roots);
}

TEST(EndKnots, ManyStrandsKeepTheirOwnValuesWhateverTheThreadCount)
{
    int const strands = 40000;
    int const k = 2;
    std::vector<int> counts(strands);
    std::vector<float> input;
    for (int s = 0; s < strands; ++s)
    {
        // 7 and 13 have no common factor, so the counts run through all of 0 to 12 in scattered
        // order (0, 7, 1, 8 and so on), with an empty strand every 13.
        counts[s] = (s * 7) % 13;
        // With at most 12 vertices to a strand, the steps of 100 keep strands apart, so a value
        // names its strand and vertex. The largest, near 4 million, is still exact in float, which
        // allows the exact comparisons below.
        for (int j = 0; j < counts[s]; ++j)
            input.push_back(static_cast<float>(s) * 100.0f + static_cast<float>(j));
    }

    auto run = [&](int threads) {
        auto fibres = makeFibres(counts);
        put(*fibres, "vertex", Vertex, input);
        put(*fibres, "varying", Varying, input);
        tbb::task_arena(threads).execute([&] { finish(fibres, k, 1); });
        return fibres;
    };
    auto one = run(1);
    auto many = run(8);
    EXPECT_EQ(values<float>(*one, "vertex"), values<float>(*many, "vertex"));
    EXPECT_EQ(values<float>(*one, "varying"), values<float>(*many, "varying"));

    auto const& padded = values<float>(*many, "vertex");
    auto const& varying = values<float>(*many, "varying");
    auto const& roots = values<int>(*many, "rootID");
    auto const& newCounts = values<int>(*many, "numVertices");
    // Varying values have no roots of their own: their start is carried along, moving by d - 2 for
    // each non-empty strand.
    std::size_t varyingAt = 0;
    for (int s = 0; s < strands; ++s)
    {
        int const n = counts[s];
        int const d = n > 0 ? n + 2 * k : 0;
        ASSERT_EQ(newCounts[s], d) << s;
        float const first = static_cast<float>(s) * 100.0f;
        float const last = first + static_cast<float>(n - 1);
        for (int j = 0; j < d; ++j)
        {
            // With n = 7 and k = 2, d is 11: places 0 and 1 repeat the first value, 2 to 8 hold
            // values 0 to 6, and 9 and 10 repeat the last.
            float const expected = j < k ? first : (j >= n + k ? last : first + static_cast<float>(j - k));
            ASSERT_EQ(padded[roots[s] + j], expected) << s << " " << j;
        }
        if (d >= 3)
        {
            ASSERT_EQ(varying[varyingAt], first) << s;
            ASSERT_EQ(varying[varyingAt + d - 3], last) << s;
            varyingAt += d - 2;
        }
    }
    EXPECT_EQ(varyingAt, varying.size());
    EXPECT_EQ(static_cast<std::size_t>(roots.back() + newCounts.back()), padded.size());
}

TEST(EndKnots, CountUpdate)
{
    auto fibres = makeFibres({3, 0, 1});
    // With no knots the counts stay unflagged, so the update with two knots that follows still
    // takes effect.
    ASSERT_TRUE(zkQuorEndKnots::updateStrandCounts(fibres, 0));
    EXPECT_FALSE(flagged(*fibres, "numVertices"));

    ASSERT_TRUE(zkQuorEndKnots::updateStrandCounts(fibres, 2));
    EXPECT_EQ(values<int>(*fibres, "numVertices"), (std::vector<int>{7, 0, 5}));
    EXPECT_EQ(values<int>(*fibres, "rootID"), (std::vector<int>{0, 7, 7}));
    EXPECT_TRUE(flagged(*fibres, "numVertices"));
    ASSERT_TRUE(zkQuorEndKnots::updateStrandCounts(fibres, 2));
    EXPECT_EQ(values<int>(*fibres, "numVertices"), (std::vector<int>{7, 0, 5}));

    // "rootID" of the wrong length is rewritten whole; a missing one stays missing.
    auto wrongRoots = makeFibres({2, 2});
    put(*wrongRoots, "rootID", Uniform, std::vector<int>{0});
    ASSERT_TRUE(zkQuorEndKnots::updateStrandCounts(wrongRoots, 1));
    EXPECT_EQ(values<int>(*wrongRoots, "rootID"), (std::vector<int>{0, 4}));
    auto noRoots = makeFibres({2});
    noRoots->removeAttribute("rootID");
    ASSERT_TRUE(zkQuorEndKnots::updateStrandCounts(noRoots, 1));
    EXPECT_EQ(values<int>(*noRoots, "numVertices"), std::vector<int>{4});
    EXPECT_FALSE(noRoots->hasAttribute("rootID"));

    // Over a block: fibres objects only.
    GeoContainer block;
    auto a = block.addObject(makeFibres({1, 2}));
    auto strands = std::make_shared<GeoObject>("strands", GeometryType::Strands);
    // The same counts as the fibres object under another geometry type, so only the type can
    // decide.
    put(*strands, "numVertices", Uniform, std::vector<int>{1, 2});
    block.addObject(strands);
    zkQuorEndKnots::updateStrandCounts(block, 1);
    EXPECT_EQ(values<int>(*a, "numVertices"), (std::vector<int>{3, 4}));
    EXPECT_EQ(values<int>(*strands, "numVertices"), (std::vector<int>{1, 2}));
}

TEST(EndKnots, BadStrandCountsAreReported)
{
    struct Case
    {
        char const* what;
        std::shared_ptr<GeoObject> fibres;
    };
    auto noCounts = std::make_shared<GeoObject>("fibres", GeometryType::Fibres);
    auto floatCounts = std::make_shared<GeoObject>("fibres", GeometryType::Fibres);
    put(*floatCounts, "numVertices", Uniform, std::vector<float>{2.0f});
    // The counts add up to 4, the length of "P", so the sum looks right and the negative count
    // itself has to be found.
    auto negative = makeFibres({2, -1, 3});
    for (auto const& c : {Case{"no counts", noCounts}, Case{"float counts", floatCounts},
                          Case{"negative count", negative}})
    {
        SCOPED_TRACE(c.what);
        put(*c.fibres, "P", Vertex, std::vector<float>{1, 2, 3, 4});
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(zkQuorEndKnots::reformatAttributes(c.fibres, 1, 1));
        EXPECT_FALSE(zkQuorEndKnots::updateStrandCounts(c.fibres, 1));
        // Ends the capture, which must happen before the next round starts another.
        std::string const err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Fibres object \"fibres\""), std::string::npos) << err;
        // A refused object keeps its values and stays unflagged, so the pass is not taken as done.
        EXPECT_EQ(values<float>(*c.fibres, "P"), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_FALSE(flagged(*c.fibres, "P"));
    }
    EXPECT_EQ(values<int>(*negative, "numVertices"), (std::vector<int>{2, -1, 3}));
    EXPECT_FALSE(zkQuorEndKnots::reformatAttributes(nullptr, 1, 1));
    EXPECT_FALSE(zkQuorEndKnots::updateStrandCounts(std::shared_ptr<GeoObject>(), 1));
}

TEST(EndKnots, IntVaryingValuesTruncateTowardZero)
{
    // Seven vertices: samples at 0, 1.5, 3, 4.5 and 6; 10.5 and 31.5 truncate
    // to 10 and 31, their negatives to -10 and -31.
    auto fibres = makeFibres({7});
    put(*fibres, "pos", Varying, std::vector<int>{0, 7, 14, 21, 28, 35, 42});
    put(*fibres, "neg", Varying, std::vector<int>{0, -7, -14, -21, -28, -35, -42});
    ASSERT_TRUE(zkQuorEndKnots::reformatAttributes(fibres, 0, 1));
    EXPECT_EQ(values<int>(*fibres, "pos"), (std::vector<int>{0, 10, 21, 31, 42}));
    // Rounding down would give -11 and -32 here.
    EXPECT_EQ(values<int>(*fibres, "neg"), (std::vector<int>{0, -10, -21, -31, -42}));
}
