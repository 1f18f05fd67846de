// Braid generation: the woven strands, the fibre cloud and its attributes,
// refusals of braids that cannot be generated, and thread independence.
#include "feathers/zkQuorBraidFn.h"

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/strand_fixtures.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;
using strandtest::setValues;
using strandtest::valuesOf;

// A ramp holding the same value everywhere.
std::vector<V3f> flatRamp(float value)
{
    return {V3f(0.0f, value, 0.0f), V3f(1.0f, value, 0.0f)};
}

// A braid object along the given centre line with constant ramps: profile 1,
// rotation `rotation`, width 1.
std::shared_ptr<ZK::GeoObject> makeBraid(std::vector<V3f> const& P, float rotation = 0.25f,
                                         std::string const& name = "braid")
{
    auto braid = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Braid);
    setValues(*braid, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*braid, "braid_profile", flatRamp(1.0f), AT::Constant);
    setValues(*braid, "braid_rotation", flatRamp(rotation), AT::Constant);
    setValues(*braid, "braid_curve_width_ramp", flatRamp(1.0f), AT::Constant);
    return braid;
}

void setFloat(ZK::GeoObject& braid, std::string const& name, float value)
{
    setValues(braid, name, std::vector<float>{value}, AT::Constant);
}

std::vector<V3f> straightLine(V3f const& direction, int points, float spacing = 1.0f)
{
    std::vector<V3f> line;
    for (int i = 0; i < points; ++i)
        line.push_back(direction * (spacing * float(i)));
    return line;
}

// Distance of p from the circle of radius R about the z axis in the plane z = 0.
float distanceFromCircle(V3f const& p, float R)
{
    float const radial = std::sqrt(p.x * p.x + p.y * p.y) - R;
    return std::sqrt(radial * radial + p.z * p.z);
}

// ---------------------------------------------------------------------------
// The weave

// Straight centre lines with hand-worked weave frames: U is the up vector made
// perpendicular to the tangent T, Bn = U x T. With braid_phase 2, a constant
// rotation ramp of 0.25 and braid_diameter 2 (a = 0.5), strand k sits at phase
// phi_k = 0.5 + (k / 3)(2 pi / 3) and is offset by
// a sin(pi phi_k) U + a sin(2 pi phi_k) Bn from the centre line:
//   k = 0: 0.5 U,  k = 1: -0.2915133 U + 0.4736818 Bn,
//   k = 2: -0.1600799 U - 0.3033077 Bn.
struct WeaveCase
{
    char const* name;
    V3f direction;
    V3f up;
    V3f U;
    V3f Bn;
};

class BraidWeave : public ::testing::TestWithParam<WeaveCase>
{
};

TEST_P(BraidWeave, StraightCentreLineGivesTheHandWorkedOffsets)
{
    WeaveCase const& c = GetParam();
    auto braid = makeBraid(straightLine(c.direction, 6));
    setFloat(*braid, "braid_phase", 2.0f);
    setFloat(*braid, "braid_diameter", 2.0f);
    setValues(*braid, "braid_upvector", std::vector<V3f>{c.up}, AT::Constant);

    std::array<std::vector<V3f>, 3> strands;
    std::string reason;
    ASSERT_TRUE(zkQuorBraidFn(braid).weave(0.0f, nullptr, strands, &reason)) << reason;

    float const sinPi[3] = {0.5f, -0.29151334f, -0.16007989f};
    float const sin2Pi[3] = {0.0f, 0.47368178f, -0.30330771f};
    for (int k = 0; k < 3; ++k)
    {
        ASSERT_EQ(strands[k].size(), 6u);
        V3f const expected = c.U * sinPi[k] + c.Bn * sin2Pi[k];
        for (std::size_t j = 0; j < 6; ++j)
        {
            V3f const offset = strands[k][j] - c.direction * float(j);
            EXPECT_NEAR(offset.x, expected.x, 1e-5f) << "strand " << k << " point " << j;
            EXPECT_NEAR(offset.y, expected.y, 1e-5f) << "strand " << k << " point " << j;
            EXPECT_NEAR(offset.z, expected.z, 1e-5f) << "strand " << k << " point " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BraidWeave,
    ::testing::Values(
        WeaveCase{"AlongXUpY", V3f(1, 0, 0), V3f(0, 1, 0), V3f(0, 1, 0), V3f(0, 0, -1)},
        WeaveCase{"AlongZUpY", V3f(0, 0, 1), V3f(0, 1, 0), V3f(0, 1, 0), V3f(1, 0, 0)},
        WeaveCase{"AlongYUpZ", V3f(0, 1, 0), V3f(0, 0, 1), V3f(0, 0, 1), V3f(-1, 0, 0)},
        // An up vector leaning along the braid is made perpendicular to it.
        WeaveCase{"AlongXUpLeaning", V3f(1, 0, 0), V3f(3, 1, 0), V3f(0, 1, 0), V3f(0, 0, -1)},
        // An up vector along the braid (the default (0, 1, 0) on a braid
        // standing or hanging along y) or of zero length gives way to the
        // axis most across it, here x.
        WeaveCase{"AlongYUpAlong", V3f(0, 1, 0), V3f(0, 1, 0), V3f(1, 0, 0), V3f(0, 0, 1)},
        WeaveCase{"AlongMinusYUpAlong", V3f(0, -1, 0), V3f(0, 1, 0), V3f(1, 0, 0), V3f(0, 0, -1)},
        WeaveCase{"AlongZUpZero", V3f(0, 0, 1), V3f(0, 0, 0), V3f(1, 0, 0), V3f(0, -1, 0)}),
    [](::testing::TestParamInfo<WeaveCase> const& info) { return std::string(info.param.name); });

TEST(BraidWeave, PhaseAdvancesAlongTheBraid)
{
    // A rotation ramp rising along the braid turns the weave: the strands do
    // not keep one offset.
    auto braid = makeBraid(straightLine(V3f(1, 0, 0), 11));
    setValues(*braid, "braid_rotation", std::vector<V3f>{V3f(0, 0, 0), V3f(0.5f, 0.5f, 0), V3f(1, 1, 0)},
              AT::Constant);
    std::array<std::vector<V3f>, 3> strands;
    ASSERT_TRUE(zkQuorBraidFn(braid).weave(0.0f, nullptr, strands));
    float spread = 0.0f;
    for (std::size_t j = 1; j < strands[0].size(); ++j)
        spread = std::max(spread, ((strands[0][j] - V3f(float(j), 0, 0)) - strands[0][0]).length());
    EXPECT_GT(spread, 0.1f);
}

// ---------------------------------------------------------------------------
// Fibres

TEST(BraidFibres, StraightBraidCarriesIdentityMotionAndTheDocumentedLayout)
{
    auto braid = makeBraid(straightLine(V3f(1, 0, 0), 11));
    braid->setXform(Imath::M44f().setTranslation(V3f(0, 0, 7)));
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 3.0f, nullptr);
    ASSERT_TRUE(fibres);
    EXPECT_EQ(fibres->getName(), "braid_generated_braid");
    EXPECT_EQ(fibres->getGeometryType(), ZK::GeometryType::Fibres);
    EXPECT_EQ(fibres->getSampleTime(), 3.0f);
    EXPECT_EQ(fibres->xform(), braid->xform());

    // density 1, braid_density 1, braid_diameter 1: trunc((pi / 2)^2) = 2
    // fibres; length 10 / step 0.3: 33 steps.
    auto const counts = valuesOf<int>(*fibres, "numVertices");
    ASSERT_EQ(counts, (std::vector<int>{33, 33}));
    EXPECT_EQ(valuesOf<int>(*fibres, "rootID"), (std::vector<int>{0, 33}));
    EXPECT_EQ(valuesOf<float>(*fibres, "id"), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(valuesOf<V3f>(*fibres, "P").size(), 66u);
    EXPECT_EQ(fibres->getAttributeAs<V3f>("P")->temporalType(), AT::Dynamic);
    EXPECT_EQ(valuesOf<float>(*fibres, "strandu").size(), 66u);
    EXPECT_EQ(valuesOf<float>(*fibres, "width").size(), 66u);
    EXPECT_EQ(valuesOf<V3f>(*fibres, "orientations").size(), 66u);
    EXPECT_EQ(valuesOf<V3f>(*fibres, "Pundef"), (std::vector<V3f>(2, V3f(0.0f))));
    EXPECT_EQ(valuesOf<V3f>(*fibres, "N"), (std::vector<V3f>(2, V3f(0, 1, 0))));
    EXPECT_EQ(valuesOf<V3f>(*fibres, "motion_offset"), (std::vector<V3f>(2, V3f(0.0f))));
    std::vector<float> const identityRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(valuesOf<float>(*fibres, "motion_rotation"), identityRows);
    EXPECT_EQ(valuesOf<float>(*fibres, "s"), (std::vector<float>(2, 0.0f)));

    auto const lengths = valuesOf<float>(*fibres, "length");
    auto const strandu = valuesOf<float>(*fibres, "strandu");
    for (std::size_t i = 0; i < 2; ++i)
    {
        // A fibre's parameter runs from 0 to its length factor.
        float const lambda = lengths[i] / 10.0f;
        EXPECT_EQ(strandu[i * 33], 0.0f);
        EXPECT_NEAR(strandu[i * 33 + 32], lambda, 1e-5f);
        EXPECT_GE(lambda, 0.7f - 1e-6f);
        EXPECT_LE(lambda, 1.0f);
    }
    for (V3f const& D : valuesOf<V3f>(*fibres, "orientations"))
        EXPECT_NEAR(D.length(), 1.0f, 1e-4f);
}

TEST(BraidFibres, LengthVariationZeroSpansTheWholeBraid)
{
    auto braid = makeBraid(straightLine(V3f(1, 0, 0), 11));
    setFloat(*braid, "braid_length_variation", 0.0f);
    setFloat(*braid, "braid_density", 10.0f);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    auto const counts = valuesOf<int>(*fibres, "numVertices");
    auto const strandu = valuesOf<float>(*fibres, "strandu");
    ASSERT_EQ(counts.size(), 24u); // trunc(10 (pi / 2)^2)
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_FLOAT_EQ(strandu[i * 33 + 32], 1.0f);
    for (float length : valuesOf<float>(*fibres, "length"))
        EXPECT_FLOAT_EQ(length, 10.0f);
}

// A length variation outside [0, 1] counts as its nearest bound: above 1 the
// length factor (1 - v) + v r would turn negative and fibres would run
// backwards from the root; below 0 they would run past the tip.
TEST(BraidFibres, LengthVariationOutsideZeroToOneKeepsFibresOnTheBraid)
{
    for (float variation : {2.0f, -1.0f})
    {
        auto braid = makeBraid(straightLine(V3f(1, 0, 0), 11));
        setFloat(*braid, "braid_length_variation", variation);
        setFloat(*braid, "braid_density", 10.0f);
        auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
        ASSERT_TRUE(fibres) << variation;
        auto const lengths = valuesOf<float>(*fibres, "length");
        ASSERT_EQ(lengths.size(), 24u) << variation;
        for (float length : lengths)
        {
            EXPECT_GE(length, 0.0f) << variation;
            EXPECT_LE(length, 10.0f) << variation;
        }
        for (float u : valuesOf<float>(*fibres, "strandu"))
        {
            EXPECT_GE(u, 0.0f) << variation;
            EXPECT_LE(u, 1.0f) << variation;
        }
    }
}

TEST(BraidFibres, WidthRampFallingToZeroKeepsTheMinimumWidth)
{
    auto braid = makeBraid(straightLine(V3f(1, 0, 0), 11));
    setValues(*braid, "braid_curve_width_ramp", flatRamp(0.0f), AT::Constant);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    for (float w : valuesOf<float>(*fibres, "width"))
        EXPECT_EQ(w, 0.0001f);
}

TEST(BraidFibres, CurvedBraidStaysWithinItsThickness)
{
    // A half circle of radius 5: the woven strands lie within a quarter
    // diameter times sqrt(2) of the centre line and the fibres within a
    // further quarter diameter of their strand, less than a diameter in all.
    float const R = 5.0f;
    std::vector<V3f> arc;
    for (int i = 0; i <= 60; ++i)
    {
        float const angle = float(M_PI) * float(i) / 60.0f;
        arc.emplace_back(R * std::cos(angle), R * std::sin(angle), 0.0f);
    }
    auto braid = makeBraid(arc);
    setValues(*braid, "braid_upvector", std::vector<V3f>{V3f(0, 0, 1)}, AT::Constant);
    setValues(*braid, "braid_rotation", std::vector<V3f>{V3f(0, 0, 0), V3f(1, 1, 0)}, AT::Constant);
    setFloat(*braid, "braid_density", 40.0f);
    setFloat(*braid, "braid_step_size", 0.05f);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    auto const P = valuesOf<V3f>(*fibres, "P");
    ASSERT_GT(P.size(), 1000u);
    float farthest = 0.0f;
    for (V3f const& p : P)
        farthest = std::max(farthest, distanceFromCircle(p, R));
    EXPECT_LT(farthest, 0.25f * (1.0f + std::sqrt(2.0f)) + 1e-3f);
    // ... and the weave does fill the cross-section.
    EXPECT_GT(farthest, 0.2f);
}

TEST(BraidFibres, MovedBraidIsBuiltAtRestWithItsOffset)
{
    std::vector<V3f> rest = straightLine(V3f(1, 0, 0), 11);
    std::vector<V3f> moved = rest;
    for (V3f& p : moved)
        p += V3f(0, 0, 5);
    auto braid = makeBraid(moved);
    setValues(*braid, "Pundef", rest, AT::Vertex);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    for (V3f const& offset : valuesOf<V3f>(*fibres, "motion_offset"))
        EXPECT_EQ(offset, V3f(0, 0, 5));
    for (V3f const& p : valuesOf<V3f>(*fibres, "P"))
        EXPECT_LT(std::fabs(p.z), 1.0f);
}

TEST(BraidFibres, SurfaceGivesRootFrameAndCoordinates)
{
    // A braid standing on a 4 by 4 grid in the xz plane (u along x, v along
    // z over [0, 1]); its root at (1, 0, 3) lies at u = 0.25, v = 0.75.
    auto mesh = std::make_shared<ZK::GeoTriMeshFn>(strandtest::gridMesh(4, 4.0f), "P", "N");
    std::vector<V3f> line;
    for (int i = 0; i < 11; ++i)
        line.emplace_back(1.0f, float(i), 3.0f);
    auto braid = makeBraid(line);
    setValues(*braid, "braid_upvector", std::vector<V3f>{V3f(1, 0, 0)}, AT::Constant);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, mesh);
    ASSERT_TRUE(fibres);
    for (float s : valuesOf<float>(*fibres, "s"))
        EXPECT_NEAR(s, 0.25f, 1e-5f);
    for (float t : valuesOf<float>(*fibres, "t"))
        EXPECT_NEAR(t, 0.75f, 1e-5f);
    // The mesh has no rest pose: its corner frames are the identity.
    auto const rotation = valuesOf<float>(*fibres, "motion_rotation");
    for (std::size_t i = 0; i < rotation.size(); ++i)
        EXPECT_NEAR(rotation[i], (i % 9) % 4 == 0 ? 1.0f : 0.0f, 1e-6f);
}

TEST(BraidFibres, TurnedSurfaceGivesTheRootFrameThatPlacesTheFibres)
{
    // The grid's rest pose lies in the xz plane facing +y; its current pose is
    // turned a quarter about z, so that +y goes to -x: v M = (-v.y, v.x, v.z).
    auto meshObject = strandtest::gridMesh(2, 2.0f);
    auto const rest = valuesOf<V3f>(*meshObject, "P");
    std::vector<V3f> turned, turnedNormals;
    auto turn = [](V3f const& v) { return V3f(-v.y, v.x, v.z); };
    for (V3f const& p : rest)
    {
        turned.push_back(turn(p));
        turnedNormals.push_back(turn(V3f(0, 1, 0)));
    }
    setValues(*meshObject, "Pundef", rest, AT::Vertex);
    setValues(*meshObject, "Nundef", valuesOf<V3f>(*meshObject, "N"), AT::Vertex);
    setValues(*meshObject, "P", turned, AT::Vertex, AT::Dynamic);
    setValues(*meshObject, "N", turnedNormals, AT::Vertex, AT::Dynamic);
    auto mesh = std::make_shared<ZK::GeoTriMeshFn>(meshObject, "Pundef", "Nundef");

    // The braid stands on the grid's middle, along the normal, in both poses.
    std::vector<V3f> restLine, currentLine;
    for (int i = 0; i < 11; ++i)
    {
        restLine.emplace_back(1.0f, float(i), 1.0f);
        currentLine.push_back(turn(restLine.back()));
    }
    auto braid = makeBraid(currentLine);
    setValues(*braid, "Pundef", restLine, AT::Vertex);
    setValues(*braid, "braid_upvector", std::vector<V3f>{V3f(1, 0, 0)}, AT::Constant);
    setFloat(*braid, "braid_density", 10.0f);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, mesh);
    ASSERT_TRUE(fibres);

    std::vector<float> const expected = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto const rotation = valuesOf<float>(*fibres, "motion_rotation");
    ASSERT_EQ(rotation.size(), 9u * 24u);
    for (std::size_t i = 0; i < rotation.size(); ++i)
        EXPECT_NEAR(rotation[i], expected[i % 9], 1e-5f) << i;
    for (V3f const& offset : valuesOf<V3f>(*fibres, "motion_offset"))
        EXPECT_EQ(offset, currentLine[0] - restLine[0]);

    // Built along the rest line; carried by the motion onto the current one.
    Imath::M33f M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M[r][c] = rotation[std::size_t(r * 3 + c)];
    V3f const R0 = restLine[0];
    V3f const offset = currentLine[0] - R0;
    float const reach = 0.25f * (1.0f + std::sqrt(2.0f)) + 1e-3f;
    for (V3f const& v : valuesOf<V3f>(*fibres, "P"))
    {
        EXPECT_LT(std::hypot(v.x - 1.0f, v.z - 1.0f), reach) << v;
        V3f const placed = (v - R0) * M + R0 + offset;
        EXPECT_LT(std::hypot(placed.y - 1.0f, placed.z - 1.0f), reach) << placed;
    }
}

TEST(BraidFibres, DensityFromTheCallerMultipliesTheBraids)
{
    auto braid = makeBraid(straightLine(V3f(1, 0, 0), 11));
    setFloat(*braid, "braid_density", 4.0f);
    auto fibres = zkQuorBraidFn(braid).generate(2.5f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    EXPECT_EQ(valuesOf<int>(*fibres, "numVertices").size(), 24u); // trunc(10 (pi / 2)^2)
    // A density of zero still gives one fibre.
    auto one = zkQuorBraidFn(braid).generate(0.0f, 0.0f, nullptr);
    ASSERT_TRUE(one);
    EXPECT_EQ(valuesOf<int>(*one, "numVertices").size(), 1u);
}

TEST(BraidFibres, RepeatedPointsInsideTheCentreLineAreSkipped)
{
    auto braid = makeBraid({V3f(0, 0, 0), V3f(0, 0, 0), V3f(1, 0, 0), V3f(2, 0, 0), V3f(2, 0, 0), V3f(3, 0, 0)});
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    auto const P = valuesOf<V3f>(*fibres, "P");
    // Length 3 over a step of 0.3f, divided as floats: 10 (9.9999996 in
    // double, which would drop a step).
    ASSERT_EQ(P.size(), 2u * 10u);
    for (V3f const& p : P)
    {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LT(std::hypot(p.y, p.z), 0.25f * (1.0f + std::sqrt(2.0f)) + 1e-3f);
    }
}

TEST(BraidFibres, FibresOfABraidAlongTheirReferenceDirectionStillSpread)
{
    // The fibres' reference direction is the up vector turned by the
    // rotation taking y to (1, 1, 1): a braid along that diagonal.
    V3f const diagonal = V3f(1, 1, 1).normalized();
    auto braid = makeBraid(straightLine(diagonal, 11));
    setFloat(*braid, "braid_density", 10.0f);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    for (V3f const& D : valuesOf<V3f>(*fibres, "orientations"))
        EXPECT_NEAR(D.length(), 1.0f, 1e-4f);
}

TEST(BraidFibres, CurrentPoseCollapsedToAPointGivesFibresAtTheRoot)
{
    // The rest line has a length, so fibres are made; the current pose has
    // none, so they have nowhere to go but its root.
    auto braid = makeBraid(std::vector<V3f>(11, V3f(0, 0, 2)));
    setValues(*braid, "Pundef", straightLine(V3f(1, 0, 0), 11), AT::Vertex);
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    for (V3f const& p : valuesOf<V3f>(*fibres, "P"))
        EXPECT_EQ(p, V3f(0.0f));
    for (V3f const& offset : valuesOf<V3f>(*fibres, "motion_offset"))
        EXPECT_EQ(offset, V3f(0, 0, 2));
}

TEST(BraidFibres, ShortBraidStillGivesTwoVerticesPerFibre)
{
    // Length 0.2 with a step of 0.3 is less than one step.
    auto braid = makeBraid({V3f(0, 0, 0), V3f(0.1f, 0, 0), V3f(0.2f, 0, 0)});
    auto fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(fibres);
    for (int n : valuesOf<int>(*fibres, "numVertices"))
        EXPECT_EQ(n, 2);
    for (V3f const& p : valuesOf<V3f>(*fibres, "P"))
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// ---------------------------------------------------------------------------
// Braids that cannot be generated

struct RefusalCase
{
    char const* name;
    std::function<void(ZK::GeoObject&)> spoil;
    char const* reason;
};

class BraidRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(BraidRefusal, GivesNoObjectAndSaysWhy)
{
    RefusalCase const& c = GetParam();
    auto braid = makeBraid(straightLine(V3f(1, 0, 0), 11));
    c.spoil(*braid);
    std::string reason;
    EXPECT_FALSE(zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // Without a place for the reason the answer is the same.
    EXPECT_FALSE(zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Braids, BraidRefusal,
    ::testing::Values(
        RefusalCase{"OnePoint", [](ZK::GeoObject& b) { setValues(b, "P", std::vector<V3f>{V3f(1, 2, 3)}, AT::Vertex); },
                    "no length"},
        RefusalCase{"RepeatedPoints",
                    [](ZK::GeoObject& b) { setValues(b, "P", std::vector<V3f>(5, V3f(1, 2, 3)), AT::Vertex); },
                    "no length"},
        RefusalCase{"RestPoseWithoutLength",
                    [](ZK::GeoObject& b) { setValues(b, "Pundef", std::vector<V3f>(11, V3f(0.0f)), AT::Vertex); },
                    "no length"},
        RefusalCase{"EmptyCentreLine", [](ZK::GeoObject& b) { setValues(b, "P", std::vector<V3f>{}, AT::Vertex); },
                    "no centre line"},
        RefusalCase{"NoCentreLine", [](ZK::GeoObject& b) { b.removeAttribute("P"); }, "no centre line"},
        RefusalCase{"RestPoseOfAnotherCount",
                    [](ZK::GeoObject& b) { setValues(b, "Pundef", straightLine(V3f(1, 0, 0), 4), AT::Vertex); },
                    "\"Pundef\" has 4 points where \"P\" has 11"},
        RefusalCase{"NoProfile", [](ZK::GeoObject& b) { b.removeAttribute("braid_profile"); }, "\"braid_profile\""},
        RefusalCase{"EmptyRotation",
                    [](ZK::GeoObject& b) { setValues(b, "braid_rotation", std::vector<V3f>{}, AT::Constant); },
                    "\"braid_rotation\""},
        RefusalCase{"NoWidthRamp", [](ZK::GeoObject& b) { b.removeAttribute("braid_curve_width_ramp"); },
                    "\"braid_curve_width_ramp\""},
        RefusalCase{"ZeroStep", [](ZK::GeoObject& b) { setFloat(b, "braid_step_size", 0.0f); },
                    "\"braid_step_size\" must be greater than 0"},
        RefusalCase{"TooManyVertices", [](ZK::GeoObject& b) { setFloat(b, "braid_density", 1e9f); },
                    "more than 2147483647 fibre vertices"}),
    [](::testing::TestParamInfo<RefusalCase> const& info) { return std::string(info.param.name); });

TEST(BraidRefusal, EmptyObjectPointer)
{
    std::string reason;
    EXPECT_FALSE(zkQuorBraidFn(nullptr).generate(1.0f, 0.0f, nullptr, &reason));
    EXPECT_FALSE(reason.empty());
}

// ---------------------------------------------------------------------------
// Repeatability

TEST(BraidFibres, SameBraidGivesTheSameFibresAtAnyThreadCount)
{
    std::vector<V3f> line;
    for (int i = 0; i <= 40; ++i)
        line.emplace_back(0.5f * float(i), std::sin(0.3f * float(i)), 0.2f * float(i));
    auto braid = makeBraid(line);
    setFloat(*braid, "braid_density", 80.0f);
    setFloat(*braid, "braid_seed", 17.0f);

    auto generateWith = [&](int threads) {
        std::shared_ptr<ZK::GeoObject> fibres;
        tbb::task_arena(threads).execute([&] { fibres = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr); });
        return fibres;
    };
    auto reference = generateWith(1);
    ASSERT_TRUE(reference);
    auto const P1 = valuesOf<V3f>(*reference, "P");
    // The work was done: every fibre has its vertices, away from the root.
    ASSERT_EQ(valuesOf<int>(*reference, "numVertices").size(), 197u); // trunc(80 (pi / 2)^2)
    ASSERT_EQ(P1.size(), 197u * valuesOf<int>(*reference, "numVertices")[0]);
    EXPECT_GT((P1.back() - P1.front()).length(), 5.0f);

    for (int threads : {4, 32})
    {
        auto other = generateWith(threads);
        ASSERT_TRUE(other);
        auto const P = valuesOf<V3f>(*other, "P");
        ASSERT_EQ(P.size(), P1.size());
        EXPECT_EQ(0, std::memcmp(P.data(), P1.data(), P.size() * sizeof(V3f))) << threads << " threads";
        EXPECT_EQ(valuesOf<float>(*other, "width"), valuesOf<float>(*reference, "width"));
        EXPECT_EQ(valuesOf<float>(*other, "length"), valuesOf<float>(*reference, "length"));
        EXPECT_EQ(valuesOf<V3f>(*other, "orientations"), valuesOf<V3f>(*reference, "orientations"));
    }

    // Another seed gives other fibres.
    setFloat(*braid, "braid_seed", 18.0f);
    auto reseeded = generateWith(4);
    ASSERT_TRUE(reseeded);
    EXPECT_NE(valuesOf<V3f>(*reseeded, "P"), P1);
}

} // namespace

TEST(BraidGeneration, SettingsThatAreNotFiniteRefuseTheBraid)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        char const* setting;
        std::vector<float> scalar; // one value, or empty for a vector
        V3f vector;
    };
    std::vector<Case> const cases = {
        {"braid_diameter", {nan}, V3f(0.0f)},
        {"braid_phase", {std::numeric_limits<float>::infinity()}, V3f(0.0f)},
        {"braid_profile_scalar", {nan}, V3f(0.0f)},
        {"braid_upvector", {}, V3f(0.0f, nan, 0.0f)},
    };
    for (Case const& c : cases)
    {
        auto braid = makeBraid(straightLine(V3f(1, 0, 0), 6));
        if (c.scalar.empty())
            setValues(*braid, c.setting, std::vector<V3f>{c.vector}, AT::Constant);
        else
            setValues(*braid, c.setting, c.scalar, AT::Constant);
        std::string reason;
        EXPECT_FALSE(zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr, &reason)) << c.setting;
        EXPECT_EQ(reason, "the braid's \"" + std::string(c.setting) + "\" is not a finite number");
    }
    auto braid = makeBraid(straightLine(V3f(1, 0, 0), 6));
    setFloat(*braid, "braid_diameter", 0.5f);
    EXPECT_TRUE(zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr));
}
