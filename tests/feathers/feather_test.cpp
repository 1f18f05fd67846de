// Feather objects: the fibres view of their rows, procedural barbs, custom
// feathers, refusals of feathers that cannot be read, and the expansion of a
// data block's feathers into fibres.
#include "feathers/zkQuorFeather.h"

#include "execution/zkQuorFinishingPass.h"
#include "feather_fixtures.h"
#include "framework/zkQuorApplicationContext.h"
#include "strands/zkQuorData.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace feathertest;

// An empty list counts as finite, so a test that needs points has to check the count as well.
bool allFinite(std::vector<V3f> const& values)
{
    for (V3f const& v : values)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// The fibres view

TEST(FeatherView, ThreeRowsWithAccumulatedParameters)
{
    auto feather = std::make_shared<ZK::GeoObject>("wing", ZK::GeometryType::Feather);
    setValues(*feather, "P", templateRows(4), AT::Vertex, AT::Dynamic);
    auto view = zkQuorFeather::featherToFibresObject(feather, 0.0f);
    EXPECT_EQ("wing_fibresObject", view->getName());
    EXPECT_EQ((std::vector<int>{4, 4, 4}), valuesOf<int>(*view, "numVertices"));
    // Parameters run per row and start again at 0: u[4] is the first point of row 1, u[7] its
    // last. The expected values are summed in the same way as the view sums them, so exact
    // equality holds where 2.0f / 3.0f style values might differ in the last bit.
    std::vector<float> const u = valuesOf<float>(*view, "strandu");
    ASSERT_EQ(12u, u.size());
    float const third = 1.0f / 3.0f;
    EXPECT_EQ(0.0f, u[4]);
    EXPECT_EQ(third, u[5]);
    EXPECT_EQ(third + third + third, u[7]);
    // Without a rest pose the view's "Pundef" is the object's "P" itself.
    EXPECT_EQ(feather->getAttribute("P"), view->getAttribute("Pundef"));
    // Compares the attribute handles, not the values: the view shares the feather's "P" instead of
    // holding a copy.
    EXPECT_EQ(feather->getAttribute("P"), view->getAttribute("P"));
}

// ---------------------------------------------------------------------------
// Procedural feathers

TEST(ProceduralFeather, DefaultsOnUnitRachisGiveEightyBarbsPerSide)
{
    auto feather = makeFeather("wing", 6);
    // Five extra attributes follow: `colour` and the hidden `secret` must reach the fibres, while
    // the seed and `motion_offset` must not.
    setValues(*feather, "colour", std::vector<float>{0.5f}, AT::Constant);
    setValues(*feather, "secret", std::vector<float>{0.25f}, AT::Constant);
    feather->getAttribute("secret")->setFlags(AT::Hidden);
    setFloat(*feather, "feather_seed", 3.0f);
    setValues(*feather, "motion_offset", std::vector<V3f>{V3f(1.0f)}, AT::Constant);
    zkQuorFeather generator(feather, 0.0f);
    auto fibres = generator.generate(0.0f, false);
    ASSERT_TRUE(fibres);
    EXPECT_EQ("wing_generated_feather", fibres->getName());
    EXPECT_EQ(ZK::GeometryType::Fibres, fibres->getGeometryType());

    // Density 1 everywhere keeps every barb side: 1 rachis + 2 * 80 barbs.
    std::vector<int> const counts = valuesOf<int>(*fibres, "numVertices");
    // An assert, since the checks below index strands and vertices directly.
    ASSERT_EQ(161u, counts.size());
    for (int n : counts)
        EXPECT_EQ(8, n);
    std::vector<V3f> const P = valuesOf<V3f>(*fibres, "P");
    EXPECT_EQ(161u * 8u, P.size());
    EXPECT_TRUE(allFinite(P));
    // "Pundef" holds one root per strand, "Pref" one rest position per vertex, so their sizes
    // differ by the factor 8.
    EXPECT_EQ(161u, valuesOf<V3f>(*fibres, "Pundef").size());
    EXPECT_EQ(P.size(), valuesOf<V3f>(*fibres, "Pref").size());
    // rootID is the index of a strand's first vertex: strand 3 has 24.
    std::vector<int> const roots = valuesOf<int>(*fibres, "rootID");
    for (std::size_t s = 0; s < roots.size(); ++s)
        EXPECT_EQ(int(8 * s), roots[s]);
    // One value per strand: 0 for the rachis, 1 and 2 for the two sides. The strands start with
    // the rachis, then a barb of side 0 and one of side 1.
    std::vector<float> const part = valuesOf<float>(*fibres, "feather_part");
    EXPECT_EQ(0.0f, part[0]);
    EXPECT_EQ(1.0f, part[1]);
    EXPECT_EQ(2.0f, part[2]);

    // Side 0 barbs reach towards row 0 (x < 0), side 1 towards row 2.
    EXPECT_LT(P[8 + 7].x, -0.1f);
    EXPECT_GT(P[16 + 7].x, 0.1f);

    // Handle equality again: the attribute is passed on as the same object.
    EXPECT_EQ(feather->getAttribute("colour"), fibres->getAttribute("colour"));
    EXPECT_EQ(feather->getAttribute("secret"), fibres->getAttribute("secret")) << "hidden ones too";
    EXPECT_FALSE(fibres->hasAttribute("feather_seed"));
    EXPECT_FALSE(fibres->hasAttribute("motion_offset"));
    EXPECT_FALSE(fibres->hasAttribute("feather_uvw"));

    // The coordinates are an option of `generate`, so a second run asks for them. Vertex 20 is
    // vertex 4 of strand 2 (20 = 2 * 8 + 4), a barb vertex and not one on the rachis.
    auto withUvw = zkQuorFeather(feather, 0.0f).generate(0.0f, true);
    std::vector<V3f> const uvw = valuesOf<V3f>(*withUvw, "feather_uvw");
    ASSERT_EQ(P.size(), uvw.size());
    EXPECT_EQ(0.0f, uvw[20].z);
    EXPECT_EQ(valuesOf<float>(*withUvw, "feather_u")[20], uvw[20].x);
}

TEST(ProceduralFeather, RachisStrandEndsAtTheBarbEnd)
{
    auto feather = makeFeather("wing", 6);
    // The barb end also cuts the rachis strand. Its vertices 0 to 7 span y = 0 to 0.5 on a rachis
    // of length 1.
    setFloat(*feather, "feather_barb_end", 0.5f);
    auto fibres = zkQuorFeather(feather, 0.0f).generate(0.0f, false);
    ASSERT_TRUE(fibres);
    std::vector<V3f> const P = valuesOf<V3f>(*fibres, "P");
    EXPECT_NEAR(0.0f, P[0].y, 1e-6f);
    EXPECT_NEAR(0.5f, P[7].y, 1e-5f);
    EXPECT_NEAR(0.0f, P[7].x, 1e-6f);
}

// The wave a linearity ramp puts in a flat barb: vertex j sits at
// u * length along the barb and length * c off it, with
// c = a * 0.2 * linearity * u and a = sin((1 - u) * 2 * pi * 0.9) taken in
// double. A strong linearity makes c the bulk of the offset, so a wave taken
// in float shows.
TEST(ProceduralFeather, LinearityWaveIsTakenInDouble)
{
    auto feather = makeFeather("wing", 6);
    // The flat ramp of 1 leaves the multiplier as the full linearity.
    setRamp(*feather, "feather_barb_linearity", 1.0f);
    float const linearity = 10000.0f;
    setFloat(*feather, "feather_barb_linearity_mult", linearity);
    auto fibres = zkQuorFeather(feather, 0.0f).generate(0.0f, false);
    ASSERT_TRUE(fibres);
    std::vector<V3f> const P = valuesOf<V3f>(*fibres, "P");
    std::vector<V3f> const roots = valuesOf<V3f>(*fibres, "Pundef");
    std::vector<float> const lengths = valuesOf<float>(*fibres, "length");
    ASSERT_EQ(161u * 8u, P.size());
    // u is summed step by step instead of taken as 3.0f / 7.0f, so that it carries the same
    // rounding as a running parameter. The assert below confirms that the sum still stands for
    // vertex 3.
    float const du = 1.0f / 7.0f;
    float u = 0.0f;
    for (int j = 0; j < 3; ++j)
        u += du;
    ASSERT_EQ(3, int(std::lround(u * 7.0f)));
    // At u = 3/7 the angle is about 3.231, just past pi, so the sine is only about -0.0896. Near
    // this zero a float rounding of the angle becomes a relative error of about 1e-6, well above
    // the tolerance of 2e-7. Pi and 0.9 are float constants widened to double, and the expectation
    // must use the same ones.
    double const a = std::sin((1.0 - double(u)) * 2.0 * double(3.1415927410125732f) * double(0.9f));
    // The product is formed in double and rounded to float once at the end. Here c is about -76.8,
    // against a part of 0.43 along the barb.
    double const c = double(float(a * double(0.2f) * linearity * u));
    // Strand 0 is the rachis and has no such wave. The four strands take barbs from both sides,
    // near the start and further on.
    for (int strand : {1, 2, 80, 159})
    {
        // Vertex 3 of the strand minus the strand's root; "Pundef" has one entry per strand, hence
        // the different index.
        V3f const d = P[std::size_t(8 * strand + 3)] - roots[std::size_t(strand)];
        double const offset = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        double const length = lengths[std::size_t(strand)];
        // The parts along and across the barb are perpendicular, so the squares add up. The barb's
        // length scales both.
        double const expected = length * std::sqrt(c * c + double(u) * u);
        EXPECT_NEAR(expected, offset, 2e-7 * expected) << "strand " << strand;
    }
}

// Projected feather coordinates are the rest positions over the rest box; a
// box without width (or height) gives 0 across it, where 1 / 0 would make
// every coordinate NaN.
TEST(ProceduralFeather, ProjectedCoordinatesSpanTheRestBox)
{
    struct Case
    {
        char const* name;
        // Applies to the rest rows only; "P" keeps its normal width, so the second case is a
        // normal feather with a flat rest box.
        float halfWidth;
    };
    for (Case const c : {Case{"template", 0.25f}, Case{"rest rows on one line", 0.0f}})
    {
        auto feather = makeFeather("wing", templateRows(6), templateRows(6, c.halfWidth));
        // Type 1 selects the projected coordinates that this test describes.
        setValues(*feather, "feather_projection_type", std::vector<int>{1}, AT::Uniform);
        auto fibres = zkQuorFeather(feather, 0.0f).generate(0.0f, false);
        ASSERT_TRUE(fibres) << c.name;
        std::vector<V3f> const ref = valuesOf<V3f>(*fibres, "Pref");
        std::vector<float> const u = valuesOf<float>(*fibres, "feather_u");
        std::vector<float> const v = valuesOf<float>(*fibres, "feather_v");
        ASSERT_EQ(ref.size(), u.size()) << c.name;
        ASSERT_EQ(ref.size(), v.size()) << c.name;
        for (std::size_t i = 0; i < ref.size(); ++i)
        {
            // With half width 0.25 a rest x of -0.25 gives 0, the rachis at x = 0 gives 0.5 and x
            // = 0.25 gives 1. No division by the height is needed for v, because the template runs
            // from y = 0 to 1.
            float const expectedU = c.halfWidth > 0.0f ? (ref[i].x + c.halfWidth) / (2.0f * c.halfWidth) : 0.0f;
            ASSERT_NEAR(expectedU, u[i], 1e-5f) << c.name << " vertex " << i;
            ASSERT_NEAR(ref[i].y, v[i], 1e-5f) << c.name << " vertex " << i;
        }
    }
}

TEST(ProceduralFeather, ZeroDensityRampKeepsOnlyTheRachis)
{
    auto feather = makeFeather("wing", 6);
    // Replaces the density of 1 that makeFeather set. The rachis strand does not depend on this
    // ramp, so one strand remains.
    setRamp(*feather, "feather_barb_density_curve", 0.0f);
    auto fibres = zkQuorFeather(feather, 0.0f).generate(0.0f, false);
    ASSERT_TRUE(fibres);
    EXPECT_EQ(1u, valuesOf<int>(*fibres, "numVertices").size());
}

TEST(ProceduralFeather, SameSeedSameBarbsOtherSeedOtherBarbs)
{
    // Builds a new feather per call, so nothing carries over between seeds. The variation ramps
    // and the tearing are turned on because the fixture's own ramps have no variation for a seed
    // to act on.
    auto make = [](float seed) {
        auto feather = makeFeather("wing", 6);
        setRamp(*feather, "feather_barb_length_variation", 1.0f);
        setRamp(*feather, "feather_barb_azimuth_variation", 0.5f);
        setFloat(*feather, "feather_barb_tearing", 1.0f);
        setFloat(*feather, "feather_seed", seed);
        return valuesOf<V3f>(*zkQuorFeather(feather, 0.0f).generate(0.0f, false), "P");
    };
    std::vector<V3f> const a = make(1.0f);
    // Vector equality is exact and also fails on NaN, so this asks for the very same points.
    EXPECT_EQ(a, make(1.0f));
    EXPECT_NE(a, make(2.0f));
    EXPECT_TRUE(allFinite(a));
}

// Feathers that cannot be read are refused with a reason; degenerate but
// readable ones give finite fibres.
struct DegenerateCase
{
    char const* name;
    // Used both as placed rows and as the template.
    std::vector<V3f> P;
    // Whether `generate` is expected to return fibres. If not, it must return nothing and fill in
    // the reason.
    bool generates;
};

TEST(ProceduralFeather, DegenerateFeathers)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<V3f> withNaN = templateRows(4);
    // Point 5 is row 1, point 1 with k = 4. One bad coordinate is enough for the whole feather to
    // be refused.
    withNaN[5].y = nan;
    // Twelve equal points still form three rows of four and are readable. Three points give rows
    // of one, which have no direction, and eight do not divide into three rows.
    std::vector<DegenerateCase> const cases = {
        {"zero-length rachis", std::vector<V3f>(12, V3f(1.0f, 2.0f, 3.0f)), true},
        {"rows of one point", std::vector<V3f>(3, V3f(0.0f)), false},
        {"point count not three rows", std::vector<V3f>(8, V3f(0.0f)), false},
        {"NaN in a control point", withNaN, false},
        {"no points", {}, false},
    };
    for (auto const& c : cases)
    {
        auto feather = makeFeather("wing", c.P, c.P);
        std::string reason;
        auto fibres = zkQuorFeather(feather, 0.0f).generate(0.0f, true, &reason);
        EXPECT_EQ(c.generates, bool(fibres)) << c.name;
        if (fibres)
        {
            EXPECT_TRUE(allFinite(valuesOf<V3f>(*fibres, "P"))) << c.name;
            // Widths are checked too, because a rachis without length could spoil them while the
            // points stay finite.
            for (float w : valuesOf<float>(*fibres, "width"))
                EXPECT_TRUE(std::isfinite(w)) << c.name;
        }
        else
            EXPECT_FALSE(reason.empty()) << c.name;
    }
}

TEST(ProceduralFeather, MissingRampsTakeConstantProfiles)
{
    // Only "P" and the detail are set: no rest pose, no normals, no ramps. The strand count is the
    // same as with the fixture's ramps, so a missing density ramp acts like a flat density of 1.
    auto feather = std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Feather);
    setValues(*feather, "P", templateRows(5), AT::Vertex, AT::Dynamic);
    setFloat(*feather, "feather_barb_detail", 0.0f);
    auto fibres = zkQuorFeather(feather, 0.0f).generate(0.0f, false);
    ASSERT_TRUE(fibres);
    std::vector<int> const counts = valuesOf<int>(*fibres, "numVertices");
    EXPECT_EQ(161u, counts.size());
    EXPECT_EQ(2, counts[0]); // detail below 2 counts as 2
    EXPECT_TRUE(allFinite(valuesOf<V3f>(*fibres, "P")));
}

// ---------------------------------------------------------------------------
// Custom feathers

// Custom geometry: one strand of three points across the template at
// v = 0.5, with template coordinates u = 0, 0.5, 1 and heights h.
std::shared_ptr<ZK::GeoObject> customGeometry(float h)
{
    // In "CustomDeformationData" x and y are the template coordinates u and v, and z is the height
    // over the vane. "P" holds the same strand in template space, where x = (u - 0.5) * 0.5.
    auto custom = std::make_shared<ZK::GeoObject>("barbs", ZK::GeometryType::Fibres);
    setValues(*custom, "P", std::vector<V3f>{V3f(-0.25f, 0.5f, h), V3f(0, 0.5f, h), V3f(0.25f, 0.5f, h)},
              AT::Vertex, AT::Dynamic);
    setValues(*custom, "CustomDeformationData",
              std::vector<V3f>{V3f(0.0f, 0.5f, h), V3f(0.5f, 0.5f, h), V3f(1.0f, 0.5f, h)}, AT::Vertex);
    setValues(*custom, "numVertices", std::vector<int>{3});
    return custom;
}

TEST(CustomFeather, PointsFollowTheRows)
{
    // Rows moved and turned: the template turned a quarter about y and lifted.
    std::vector<V3f> const P = placedRows(5, float(M_PI) / 2.0f, V3f(0.0f, 1.0f, 0.0f));
    auto feather = makeFeather("plume", P, templateRows(5));
    // The generator reads this flag when it is constructed, so it has to be set before.
    feather->setMetaDataBoolean("customFeatherGeometry", true);
    zkQuorFeather generator(feather, 0.0f);
    EXPECT_TRUE(generator.custom);
    // A custom feather without its geometry yields no fibres; it does not fall back to procedural
    // barbs.
    EXPECT_FALSE(generator.generate(0.0f, false)) << "no custom geometry yet";

    auto custom = customGeometry(0.0f);
    // A hidden attribute on the custom geometry, to see that it is passed on like a visible one.
    setValues(*custom, "rootID", std::vector<int>{0});
    custom->getAttribute("rootID")->setFlags(AT::Hidden);
    generator.customObject = custom;
    auto fibres = generator.generate(0.0f, true);
    ASSERT_TRUE(fibres);
    // With k = 5, v = 0.5 falls exactly on point 2 of each row. For the first vertex, u = 0 picks
    // the edge at x = -0.25; the quarter turn takes it to z = 0.25 and the lift to y = 1.5.
    std::vector<V3f> const out = valuesOf<V3f>(*fibres, "P");
    ASSERT_EQ(3u, out.size());
    // Rows at v = 0.5: edge rows at z = +-0.25 (turned), rachis at z = 0.
    EXPECT_NEAR(0.0f, (out[0] - V3f(0.0f, 1.5f, 0.25f)).length(), 1e-4f);
    EXPECT_NEAR(0.0f, (out[1] - V3f(0.0f, 1.5f, 0.0f)).length(), 1e-4f);
    EXPECT_NEAR(0.0f, (out[2] - V3f(0.0f, 1.5f, -0.25f)).length(), 1e-4f);
    // The strands keep their layout, so the counts are shared with the custom object and not
    // rebuilt.
    EXPECT_EQ(custom->getAttribute("numVertices"), fibres->getAttribute("numVertices"));
    EXPECT_EQ(custom->getAttribute("rootID"), fibres->getAttribute("rootID")) << "hidden ones too";
    // The coordinates were asked for in the call above, but custom fibres do not get them.
    EXPECT_FALSE(fibres->hasAttribute("feather_uvw"));

    // A height moves the points off the vane along its normal.
    generator.customObject = customGeometry(0.1f);
    std::vector<V3f> const lifted = valuesOf<V3f>(*generator.generate(0.0f, false), "P");
    EXPECT_NEAR(0.1f, (lifted[1] - out[1]).length(), 1e-4f);
    // The turned vane lies in the plane x = 0, so its normal has no y part and the lift must leave
    // y alone.
    EXPECT_NEAR(0.0f, lifted[1].y - out[1].y, 1e-4f);
}

// ---------------------------------------------------------------------------
// Expansion of a data block

std::vector<std::string> mappedKeys(zkQuorData const& block, ZK::GeometryType type)
{
    // Sorted, so the result does not depend on the order in which the block lists its mappings.
    std::vector<std::string> keys;
    block.getMappedAttributes(type, keys);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(FeatherExpansion, BlockWithoutFeathersStaysAsItIs)
{
    zkQuorData block;
    block.addObject(std::make_shared<ZK::GeoObject>("mesh", ZK::GeometryType::Mesh));
    // Without a feather the call must add neither objects nor fibre mappings; a block with only a
    // mesh shows both.
    block.expandFeathers(true, 0.0f, 1.0f);
    EXPECT_EQ(1u, block.numObjects());
    EXPECT_TRUE(mappedKeys(block, ZK::GeometryType::Fibres).empty());
}

TEST(FeatherExpansion, FeathersBecomeFibresWithTheirExportNames)
{
    // Both settings are run, because asking for "feather_uvw" adds the attribute as well as one
    // mapping: 14 instead of 13.
    for (bool uvw : {false, true})
    {
        zkQuorData block;
        block.addObject(makeFeather("wing", 6));
        // Export names given to feathers, with different fates on the fibres: the density name is
        // carried over, "u" is not, and "id" ends as "fur_id" whatever the feather's mapping says.
        block.mapAttribute(ZK::GeometryType::Feather, "u", "uu");
        block.mapAttribute(ZK::GeometryType::Feather, "v", "vv");
        block.mapAttribute(ZK::GeometryType::Feather, "feather_barb_density", "density_out");
        block.mapAttribute(ZK::GeometryType::Feather, "id", "other_id");
        block.expandFeathers(uvw, 0.0f, 1.0f);
        // The fibres replace the feather: the count stays at one, the old name is gone and the new
        // one has the suffix.
        ASSERT_EQ(1u, block.numObjects());
        EXPECT_FALSE(block.getObject("wing"));
        auto fibres = block.getObject("wing_generated_feather");
        ASSERT_TRUE(fibres);
        EXPECT_EQ(uvw, fibres->hasAttribute("feather_uvw"));
        std::vector<std::string> keys = mappedKeys(block, ZK::GeometryType::Fibres);
        EXPECT_EQ(uvw ? 14u : 13u, keys.size());
        EXPECT_EQ("density_out", block.getAttributeMapping(ZK::GeometryType::Fibres, "feather_barb_density"));
        EXPECT_EQ("fur_id", block.getAttributeMapping(ZK::GeometryType::Fibres, "id"));
        EXPECT_EQ("surf_n", block.getAttributeMapping(ZK::GeometryType::Fibres, "N"));
        EXPECT_EQ("", block.getAttributeMapping(ZK::GeometryType::Fibres, "u"));
        EXPECT_EQ(uvw ? "feather_uvw" : "", block.getAttributeMapping(ZK::GeometryType::Fibres, "feather_uvw"));
    }
}

TEST(FeatherExpansion, MissingCustomFileIsReportedOncePerName)
{
    zkQuorData block;
    // Two feathers name the same file, so the file is missed twice but must be reported once.
    for (char const* name : {"a", "b"})
    {
        auto feather = makeFeather(name, 4);
        feather->setMetaDataBoolean("customFeatherGeometry", true);
        feather->setMetaDataString("customFeatherGeometryFileName", "/nonexistent/feather.quor");
        block.addObject(feather);
    }
    // Flagged as custom but without a file name, a third way to end up without geometry.
    auto empty = makeFeather("c", 4);
    empty->setMetaDataBoolean("customFeatherGeometry", true);
    block.addObject(empty);
    testing::internal::CaptureStderr();
    block.expandFeathers(false, 0.0f, 1.0f);
    std::string const log = testing::internal::GetCapturedStderr();
    // None of the three leaves an object behind, neither fibres nor the original feather.
    EXPECT_EQ(0u, block.numObjects());
    std::string const line = "File /nonexistent/feather.quor does not exist!";
    ASSERT_NE(std::string::npos, log.find(line)) << log;
    // The search starts one character after the first hit, so it finds a second report if there is
    // one.
    EXPECT_EQ(std::string::npos, log.find(line, log.find(line) + 1)) << log;
}

TEST(FeatherExpansion, UnreadableFeatherIsDroppedWithAnError)
{
    zkQuorData block;
    block.addObject(makeFeather("good", 4));
    // Four points cannot form three rows. The bad feather shares the block with a good one to show
    // that its failure does not stop the other.
    block.addObject(makeFeather("bad", std::vector<V3f>(4, V3f(0.0f)), std::vector<V3f>(4, V3f(0.0f))));
    testing::internal::CaptureStderr();
    block.expandFeathers(false, 0.0f, 1.0f);
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(block.getObject("good_generated_feather"));
    EXPECT_FALSE(block.getObject("bad_generated_feather"));
    // The error has to carry the feather's name, so that it can be traced in a scene with many.
    EXPECT_NE(std::string::npos, log.find("Feather bad")) << log;
}

TEST(FeatherExpansion, FinishingPassExpandsUnlessTheContextSaysNo)
{
    for (bool expand : {false, true})
    {
        auto context = std::make_shared<zkQuorApplicationContext>();
        // Set explicitly for both cases, so the test does not depend on the context's default.
        context->featherExpansion = expand;
        auto block = std::make_shared<zkQuorData>();
        block->addObject(makeFeather("wing", 4));
        zkQuorFinishingPass::apply(context, block, 0.0f);
        // Exactly one of the two objects may exist: the feather if expansion is off, the generated
        // fibres if it is on.
        EXPECT_EQ(!expand, bool(block->getObject("wing")));
        EXPECT_EQ(expand, bool(block->getObject("wing_generated_feather")));
    }
}

TEST(FeatherExpansion, SameResultAtAnyThreadCount)
{
    // Builds a new block for each run, since expansion replaces the block's objects. The feathers
    // have distinct names because the fibres' names are derived from them.
    auto expandWith = [](int threads) {
        zkQuorData block;
        for (int i = 0; i < 24; ++i)
        {
            auto feather = makeFeather("f" + std::to_string(i), placedRows(5, 0.3f * float(i), V3f(float(i), 0, 0)),
                                       templateRows(5));
            // Length variation and a density below 1 make the barbs differ, so the runs compare
            // more than one regular pattern.
            setRamp(*feather, "feather_barb_length_variation", 0.5f);
            setRamp(*feather, "feather_barb_density_curve", 0.7f);
            setFloat(*feather, "parent_id", float(i));
            block.addObject(feather);
        }
        tbb::task_arena(threads).execute([&] { block.expandFeathers(true, 0.0f, 1.0f); });
        std::vector<V3f> all;
        // The points are joined in the block's own order, so a change in the order of the objects
        // would show as well.
        for (auto const& object : block.objects())
        {
            std::vector<V3f> const P = valuesOf<V3f>(*object, "P");
            all.insert(all.end(), P.begin(), P.end());
        }
        return all;
    };
    std::vector<V3f> const one = expandWith(1);
    // Unexpanded, 24 feathers of 15 points would give only 360 points, so more than 2400 proves
    // that fibres were made.
    ASSERT_GT(one.size(), 24u * 100u) << "the feathers were expanded";
    for (int threads : {4, 32})
    {
        std::vector<V3f> const other = expandWith(threads);
        // Must hold before memcmp, which reads one.size() points from both.
        ASSERT_EQ(one.size(), other.size());
        EXPECT_EQ(0, std::memcmp(one.data(), other.data(), one.size() * sizeof(V3f))) << threads << " threads";
    }
}

} // namespace

// This test is outside the unnamed namespace; the using directive inside that namespace still
// makes the fixture names visible here.
TEST(ProceduralFeather, SettingsThatAreNotFiniteRefuseTheFeather)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const* setting;
        // Decides how the value is written: as the y of a ramp's first point, with the second
        // point finite, or as a single value.
        bool ramp;    // a ramp's points, else one value
        float value;
    };
    // Covers a plain setting, multipliers, the "_scalar" companion of a ramp and a ramp's own
    // points, with infinity as well as NaN.
    Case const cases[] = {
        {"feather_tip_start", false, nan},
        {"feather_barb_width_mult", false, inf},
        {"feather_barb_azimuth_variation_mult", false, nan},
        {"feather_barb_width_scalar", false, nan},
        {"feather_profile", true, nan},
    };
    for (Case const& c : cases)
    {
        // The default feather generates fibres, so a refusal can only come from the one setting
        // overwritten below.
        auto feather = makeFeather();
        if (c.ramp)
            setValues(*feather, c.setting, std::vector<V3f>{V3f(0.0f, c.value, 0.0f), V3f(1.0f, 1.0f, 0.0f)},
                      AT::Varying);
        else
            setValues(*feather, c.setting, std::vector<float>{c.value}, AT::Constant);
        std::string reason;
        EXPECT_FALSE(zkQuorFeather(feather, 0.0f).generate(0.0f, false, &reason)) << c.setting;
        // The whole text is compared, quotes included, so rewording the message breaks this test.
        EXPECT_EQ(reason, "has a setting \"" + std::string(c.setting) + "\" that is not a finite number");
    }
    // Finite settings still give fibres.
    auto feather = makeFeather();
    // Uses a setting from the refused cases with a finite value, which shows that the value and
    // not the setting's presence led to the refusal.
    setFloat(*feather, "feather_tip_start", 0.2f);
    EXPECT_TRUE(zkQuorFeather(feather, 0.0f).generate(0.0f, false));
}
