// Ramp curves: guards, the five segment types, the monotone slope limiter,
// caller-placed guards, and the scalar and vector forms agreeing.
#include "geometry/zkCurve.h"

#include <Imath/ImathRandom.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using V3f = Imath::V3f;
using FCurve = ZK::Curve<float>;
using VCurve = ZK::Curve<V3f>;

// InterpType is nested in the curve template, so tests on other element types cast these
// float-curve values to their own enum.
FCurve::InterpType const allTypes[] = {FCurve::None, FCurve::Linear, FCurve::Smooth, FCurve::Spline,
                                       FCurve::Monotone};

// Used where one constant is expected everywhere; the entries at 1e30 either way check that it
// still holds far outside the CVs.
float const sampleTs[] = {-1e30f, -5.0f, -0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 10.0f, 1e30f};

// A curve with constructor guards and CVs (0, 0), (1, 1), (2, 0.5), (3, 4).
FCurve zigzag(FCurve::InterpType type)
{
    // The points go in at 2, 0, 3 and 1, so the curve comes out right only if preparePoints() puts
    // them in parameter order before the first evaluation.
    FCurve curve;
    curve.addPoint(2.0f, 0.5f, type);
    curve.addPoint(0.0f, 0.0f, type);
    curve.addPoint(3.0f, 4.0f, type);
    curve.addPoint(1.0f, 1.0f, type);
    curve.preparePoints();
    return curve;
}

// Reference cubic in double. h is the position within the segment, 0 to 1, while s0 and s1 are
// slopes per unit of parameter, so they are scaled by the segment width d. h = 0 gives y0 and h =
// 1 gives y1; h = 0.5 gives (y0 + y1) / 2 + d * (s0 - s1) / 8.
double hermite(double y0, double y1, double s0, double s1, double d, double h)
{
    return y0 * (2 * h * h * h - 3 * h * h + 1) + d * s0 * (h * h * h - 2 * h * h + h) + y1 * (3 * h * h - 2 * h * h * h) +
           d * s1 * (h * h * h - h * h);
}

template <typename T>
class CurveBothTypes : public ::testing::Test
{
};
using ElementTypes = ::testing::Types<float, V3f>;
TYPED_TEST_SUITE(CurveBothTypes, ElementTypes);

} // namespace

TYPED_TEST(CurveBothTypes, GuardsOnlyEvaluateToZero)
{
    ZK::Curve<TypeParam> curve;
    EXPECT_EQ(curve.count(), 2u);
    curve.preparePoints();
    for (float t : sampleTs)
        EXPECT_EQ(curve.getValue(t), TypeParam(0.0f)) << t;

    // The constructor argument must not show up as points: 16 still leaves just the two guards and
    // a curve that is zero.
    ZK::Curve<TypeParam> reserved(16);
    EXPECT_EQ(reserved.count(), 2u);
    reserved.preparePoints();
    EXPECT_EQ(reserved.getValue(3.0f), TypeParam(0.0f));
}

TYPED_TEST(CurveBothTypes, OneCvHoldsItsValueEverywhere)
{
    for (auto type : allTypes)
    {
        ZK::Curve<TypeParam> curve;
        // TypeParam(2.5f) fills all three components of a V3f, so one expectation serves both
        // element types.
        curve.addPoint(0.3f, TypeParam(2.5f), typename ZK::Curve<TypeParam>::InterpType(type));
        curve.preparePoints();
        for (float t : sampleTs)
            EXPECT_EQ(curve.getValue(t), TypeParam(2.5f)) << "type " << type << " t " << t;
    }
}

// The comparisons are exact on purpose: every type has to return the stored value at a CV without
// rounding error, and has to hold 0 or 4 outside the CVs even at FLT_MAX in either direction.
TEST(Curve, ExactAtCvsAndHeldOutsideForEveryType)
{
    for (auto type : allTypes)
    {
        FCurve const curve = zigzag(type);
        // Four CVs plus the two guards from the constructor.
        EXPECT_EQ(curve.count(), 6u);
        EXPECT_EQ(curve.getValue(0.0f), 0.0f) << type;
        EXPECT_EQ(curve.getValue(1.0f), 1.0f) << type;
        EXPECT_EQ(curve.getValue(2.0f), 0.5f) << type;
        EXPECT_EQ(curve.getValue(3.0f), 4.0f) << type;
        for (float t : {-1e30f, -FLT_MAX, -2.0f, -1e-6f})
            EXPECT_EQ(curve.getValue(t), 0.0f) << "type " << type << " t " << t;
        for (float t : {3.5f, 100.0f, 1e30f, FLT_MAX})
            EXPECT_EQ(curve.getValue(t), 4.0f) << "type " << type << " t " << t;
    }
}

TEST(Curve, SegmentFormulas)
{
    struct Case
    {
        FCurve::InterpType type;
        float t;
        float expected;
    };
    // Linear and Smooth agree at 0.5, so only the 0.25 rows tell them apart: 3 * 0.0625 - 2 *
    // 0.015625 = 0.15625. None keeps the left CV's value right up to the next CV, hence 0 at
    // 0.999.
    Case const cases[] = {
        {FCurve::None, 0.5f, 0.0f},      {FCurve::Linear, 0.5f, 0.5f},   {FCurve::Smooth, 0.5f, 0.5f},
        {FCurve::Linear, 0.25f, 0.25f},  {FCurve::Smooth, 0.25f, 0.15625f}, // 3h^2 - 2h^3
        {FCurve::None, 0.999f, 0.0f},
    };
    for (Case const& c : cases)
    {
        FCurve curve;
        curve.addPoint(0.0f, 0.0f, c.type);
        curve.addPoint(1.0f, 1.0f, c.type);
        curve.preparePoints();
        EXPECT_FLOAT_EQ(curve.getValue(c.t), c.expected) << "type " << c.type << " t " << c.t;
    }
}

TEST(Curve, SplineIsHermiteWithCentralDifferenceSlopes)
{
    // Caller guards 0.001 outside [0, 2], as strand curves place them.
    FCurve curve;
    // The constructor's guards have to go first. If they stayed, the points at -0.001 and 2.001
    // would be ordinary CVs, and the curve would be held at 3 past the end instead of being
    // extrapolated.
    curve.empty();
    curve.addPoint(-0.001f, 0.0f, FCurve::Spline);
    curve.addPoint(0.0f, 0.0f, FCurve::Spline);
    curve.addPoint(1.0f, 1.0f, FCurve::Spline);
    curve.addPoint(2.0f, 3.0f, FCurve::Spline);
    curve.addPoint(2.001f, 3.0f, FCurve::Spline);
    curve.preparePoints();

    double const p[] = {-0.001, 0.0, 1.0, 2.0, 2.001};
    double const y[] = {0.0, 0.0, 1.0, 3.0, 3.0};
    double s[5] = {0, 0, 0, 0, 0};
    // Each slope spans both neighbours: s[1] = 1 / 1.001, about 0.999, s[2] = 3 / 2 = 1.5 and s[3]
    // = 2 / 1.001, about 1.998. The parameters are rounded to float first because the curve stores
    // them as floats. s[0] and s[4] stay 0 and are not read, since the samples lie between points
    // 1 and 3.
    for (int i = 1; i < 4; ++i)
        s[i] = float((y[i + 1] - y[i - 1]) / (float(p[i + 1]) - float(p[i - 1])));
    for (float t : {0.1f, 0.5f, 0.9f, 1.3f, 1.99f})
    {
        // Point 0 is the caller's start guard, so the segment from 0 to 1 starts at index 1.
        int const i = t < 1.0f ? 1 : 2;
        double const d = p[i + 1] - p[i];
        double const expected = hermite(y[i], y[i + 1], s[i], s[i + 1], d, (t - p[i]) / d);
        EXPECT_NEAR(curve.getValue(t), expected, 1e-5) << t;
    }
    // Beyond the caller's end guard the last segment's formula is extrapolated.
    EXPECT_NE(curve.getValue(3.0f), 3.0f);
}

TEST(Curve, MonotoneNeverOvershoots)
{
    // Values that make plain splines overshoot: a flat run, then a step.
    float const params[] = {0.0f, 1.0f, 2.0f, 2.2f, 5.0f};
    // The segment from 2 to 2.2 rises with secant 4.9 / 0.2 = 24.5 between much flatter ones. A
    // central difference at 2.2 gives (5 - 0.1) / (5 - 2), about 1.63, which sends a plain spline
    // above 5 although both ends of the last segment are 5.
    float const values[] = {0.0f, 0.0f, 0.1f, 5.0f, 5.0f};
    FCurve mono, spline;
    for (int i = 0; i < 5; ++i)
    {
        mono.addPoint(params[i], values[i], FCurve::Monotone);
        spline.addPoint(params[i], values[i], FCurve::Spline);
    }
    mono.preparePoints();
    spline.preparePoints();

    bool splineOvershoots = false;
    // Starts below the lowest value, 0, so the first sample passes the rising check.
    float previous = -1.0f;
    for (int k = 0; k <= 5000; ++k)
    {
        // Runs from -0.5 to 5.5 in steps of 0.0012, so the held parts on both sides are included
        // in the rising check.
        float const t = -0.5f + 6.0f * float(k) / 5000.0f;
        float const v = mono.getValue(t);
        // Finds the segment whose two end values bound the sample. A sample on an inner CV belongs
        // to the segment on its right, and the limit of 3 keeps t = 5 on the last one.
        int seg = 0;
        while (seg < 3 && t >= params[seg + 1])
            ++seg;
        if (t >= params[0] && t <= params[4])
        {
            float const lo = std::min(values[seg], values[seg + 1]);
            float const hi = std::max(values[seg], values[seg + 1]);
            EXPECT_GE(v, lo - 1e-5f) << t;
            EXPECT_LE(v, hi + 1e-5f) << t;
            float const sv = spline.getValue(t);
            // The spline serves as a control: if it stayed within bounds too, the data would prove
            // nothing about the limiter. Its margin of 1e-3 is wider than the 1e-5 allowed above,
            // so rounding cannot count as overshoot.
            splineOvershoots |= sv < std::min(values[seg], values[seg + 1]) - 1e-3f ||
                                sv > std::max(values[seg], values[seg + 1]) + 1e-3f;
        }
        EXPECT_GE(v, previous - 1e-5f) << t; // rising data give a rising curve
        previous = v;
    }
    EXPECT_TRUE(splineOvershoots);

    // The flat segment between equal values stays flat.
    for (float t : {0.1f, 0.5f, 0.9f})
        EXPECT_EQ(mono.getValue(t), 0.0f);
}

TEST(Curve, MonotoneZeroWidthSegmentAndCoincidentCvs)
{
    // The two CVs at 1 enclose a segment of width 0, where a secant computed by plain division
    // would be infinite. The value at 1 itself is not pinned, only that it is finite.
    FCurve curve;
    curve.addPoint(0.0f, 0.0f, FCurve::Monotone);
    curve.addPoint(1.0f, 1.0f, FCurve::Monotone);
    curve.addPoint(1.0f, 2.0f, FCurve::Monotone);
    curve.addPoint(2.0f, 3.0f, FCurve::Monotone);
    curve.preparePoints();
    for (float t : {-1.0f, 0.0f, 0.5f, 0.999f, 1.0f, 1.5f, 2.0f, 3.0f})
        EXPECT_TRUE(std::isfinite(curve.getValue(t))) << t;
    EXPECT_EQ(curve.getValue(-1.0f), 0.0f);
    EXPECT_EQ(curve.getValue(3.0f), 3.0f);

    // Caller guards on top of the outer CVs: a zero-width end segment holds.
    FCurve tight;
    tight.empty();
    tight.addPoint(0.0f, 0.0f, FCurve::Spline);
    tight.addPoint(0.0f, 0.0f, FCurve::Spline);
    tight.addPoint(1.0f, 2.0f, FCurve::Spline);
    tight.addPoint(1.0f, 2.0f, FCurve::Spline);
    tight.preparePoints();
    EXPECT_EQ(tight.getValue(1.0f), 2.0f);
    // Guards 0.001 outside the end CVs let the curve run on past them; guards exactly on the CVs
    // keep 2 however far t goes.
    EXPECT_EQ(tight.getValue(7.0f), 2.0f);
}

TEST(Curve, OrderOfAdditionDoesNotMatter)
{
    // The fixed seed makes every run use the same values.
    Imath::Rand48 rng(5);
    std::vector<float> params, values;
    for (int i = 0; i < 20; ++i)
    {
        // The parameters are all distinct, so there is only one sorted order and both curves must
        // then give bit-identical results. Coincident parameters would leave their relative order
        // open.
        params.push_back(float(i) * 0.37f);
        values.push_back(float(rng.nextf(-2.0, 2.0)));
    }
    for (auto type : allTypes)
    {
        FCurve inOrder, reversed;
        for (int i = 0; i < 20; ++i)
            inOrder.addPoint(params[i], values[i], type);
        for (int i = 19; i >= 0; --i)
            reversed.addPoint(params[i], values[i], type);
        inOrder.preparePoints();
        reversed.preparePoints();
        for (float t = -1.0f; t < 9.0f; t += 0.013f)
            ASSERT_EQ(inOrder.getValue(t), reversed.getValue(t)) << "type " << type << " t " << t;
    }
}

TEST(Curve, InvalidTypeGivesZeroOnItsSegment)
{
    FCurve curve;
    // A CV's type governs the segment to its right. The bad type therefore zeroes the curve from 0
    // up to 1, even at t = 0 where the stored value is 1, while the linear segment after it still
    // gives (2 + 3) / 2 = 2.5 at 1.5.
    curve.addPoint(0.0f, 1.0f, FCurve::InterpType(7));
    curve.addPoint(1.0f, 2.0f, FCurve::Linear);
    curve.addPoint(2.0f, 3.0f, FCurve::Linear);
    curve.preparePoints();
    EXPECT_FALSE(FCurve::interpTypeValid(FCurve::InterpType(7)));
    EXPECT_FALSE(FCurve::interpTypeValid(FCurve::InterpType(-1)));
    EXPECT_TRUE(FCurve::interpTypeValid(FCurve::Monotone));
    EXPECT_EQ(curve.getValue(0.0f), 0.0f);
    EXPECT_EQ(curve.getValue(0.5f), 0.0f);
    EXPECT_EQ(curve.getValue(1.5f), 2.5f);
    EXPECT_EQ(curve.getValue(-1.0f), 1.0f); // the start guard still holds the first value
}

TEST(Curve, LowerBoundCvSkipsTheStartGuard)
{
    FCurve const curve = zigzag(FCurve::Linear);
    struct Case
    {
        float t;
        float parameter;
    };
    // The result is the last CV at or before t: 2.9 gives the CV at 2, and 1 gives the CV at 1
    // itself. Outside the range the nearest real CV is returned, not a guard.
    Case const cases[] = {{-100.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 1.0f},
                          {2.9f, 2.0f},    {3.0f, 3.0f}, {50.0f, 3.0f}};
    for (Case const& c : cases)
    {
        FCurve::CV const cv = curve.getLowerBoundCV(c.t);
        EXPECT_EQ(cv.parameter, c.parameter) << c.t;
        EXPECT_EQ(cv.interp, FCurve::Linear) << c.t;
    }
}

TEST(Curve, EmptyRemovesTheGuardsToo)
{
    FCurve curve;
    curve.addPoint(0.5f, 1.0f, FCurve::Linear);
    curve.empty();
    // The count drops to 0, not back to the 2 of a new curve.
    EXPECT_EQ(curve.count(), 0u);
    // Not a curve the system evaluates, but it answers without reading outside.
    curve.preparePoints();
    EXPECT_EQ(curve.getValue(1.0f), 0.0f);
    curve.addPoint(0.5f, 4.0f, FCurve::Linear);
    curve.preparePoints();
    EXPECT_EQ(curve.getValue(1.0f), 4.0f);
    // Nothing lies at or before 0 here, so the only CV, at 0.5, is returned.
    EXPECT_EQ(curve.getLowerBoundCV(0.0f).value, 4.0f);
}

TEST(Curve, VectorCurveWorksPerComponent)
{
    Imath::Rand48 rng(11);
    for (auto type : allTypes)
    {
        auto const vtype = VCurve::InterpType(type);
        VCurve vec;
        FCurve comps[3];
        for (int i = 0; i < 8; ++i)
        {
            // The random part is at most 0.3 against a step of 0.5, so the parameters keep rising
            // with gaps of about 0.2 or more.
            float const p = float(i) * 0.5f + float(rng.nextf(0.0, 0.3));
            // C++ leaves the order of these three calls open, so the components may differ between
            // compilers. That does no harm, because the scalar curves are filled from the same v.
            V3f const v(float(rng.nextf(-1, 1)), float(rng.nextf(-1, 1)), float(rng.nextf(-1, 1)));
            vec.addPoint(p, v, vtype);
            for (int c = 0; c < 3; ++c)
                comps[c].addPoint(p, v[c], type);
        }
        vec.preparePoints();
        for (FCurve& c : comps)
            c.preparePoints();
        for (float t = -0.5f; t < 5.0f; t += 0.07f)
        {
            V3f const v = vec.getValue(t);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(v[c], comps[c].getValue(t)) << "type " << type << " t " << t << " c " << c;
        }
    }
    // comp() lets shared code read either element type: the index picks a component of a vector
    // and makes no difference for a scalar.
    EXPECT_EQ(VCurve::comp(V3f(1, 2, 3), 2), 3.0);
    EXPECT_EQ(FCurve::comp(4.0f, 2), 4.0);
}

TEST(Curve, ClampCurveSegmentLimitsSlopes)
{
    V3f slope0(5.0f, -1.0f, 2.0f), slope1(0.5f, 1.0f, 7.0f);
    // The first argument is the secant, and both slopes are changed in place, each component by
    // itself. In x the secant is 1, so 5 is cut to 3 while 0.5 is already within the limit and
    // stays.
    VCurve::clampCurveSegment(V3f(1.0f, 0.0f, -1.0f), slope0, slope1);
    EXPECT_EQ(slope0, V3f(3.0f, 0.0f, 0.0f)); // 3x secant; zero secant; wrong sign
    EXPECT_EQ(slope1, V3f(0.5f, 0.0f, 0.0f));
}

TEST(Curve, NanParametersDoNotDisturbTheOtherCvs)
{
    // Damaged input: CVs without a usable parameter must not break the ramp
    // between the good CVs, nor take the place of its guards.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    for (auto type : allTypes)
    {
        FCurve curve;
        // Good CVs arrive in falling order with a NaN one before each, and nine more NaN ones
        // follow. The value 100 lies far above the good range of 1 to 51, so a NaN CV that leaked
        // into the result would show.
        for (int i = 0; i < 60; ++i)
        {
            curve.addPoint(nan, 100.0f, FCurve::Linear);
            if (i <= 50)
                curve.addPoint(float(50 - i), float(50 - i) + 1.0f, type);
        }
        curve.preparePoints();
        // The NaN CVs are still counted: 60 of them, 51 good ones and 2 guards.
        EXPECT_EQ(curve.count(), 113u);
        // The good values lie on the line t + 1, but a type such as None leaves it between CVs, so
        // only Linear is checked there.
        if (type == FCurve::Linear)
            for (float t : {0.0f, 0.5f, 12.25f, 33.5f, 49.75f})
                EXPECT_FLOAT_EQ(curve.getValue(t), t + 1.0f);
        // Held at the first and the last good CV's value outside them.
        for (float t : {-3.0f, -1e30f, -FLT_MAX, -inf})
            EXPECT_EQ(curve.getValue(t), 1.0f) << "type " << type << " t " << t;
        for (float t : {50.0f, 60.0f, FLT_MAX, inf})
            EXPECT_EQ(curve.getValue(t), 51.0f) << "type " << type << " t " << t;
        EXPECT_EQ(curve.getLowerBoundCV(-3.0f).parameter, 0.0f);
        (void)curve.getValue(nan);
    }
    EXPECT_TRUE(FCurve::cvLessThan(FCurve::CV(0.0f, 0.0f, FCurve::None), FCurve::CV(1.0f, 0.0f, FCurve::None)));
    // A NaN parameter is neither less nor greater than another, so by this comparison it ties with
    // both 0 and 1 although 0 is less than 1. That is no strict weak ordering, which std::sort
    // needs, so NaN entries cannot be sorted by this comparison alone.
    EXPECT_FALSE(FCurve::cvLessThan(FCurve::CV(nan, 0.0f, FCurve::None), FCurve::CV(1.0f, 0.0f, FCurve::None)));
    EXPECT_FALSE(FCurve::cvLessThan(FCurve::CV(0.0f, 0.0f, FCurve::None), FCurve::CV(nan, 0.0f, FCurve::None)));
}
