/*
 * Checks the helpers for interpolation, barycentric weights, paths, ramps and float diagnostics
 * against values worked out by hand. Each test stands alone; the path test creates a directory of
 * its own and removes it, and the diagnostic test captures stderr to compare the exact message.
 */
#include "foundation/zkUtils.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkRampCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <unistd.h>

using namespace ZK;

TEST(Utils, CubicInterpolation)
{
    // The curve runs between the second and third value, with the outer two shaping its slope.
    // Evenly spaced values must give a straight line, here from 1 to 2.
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
        EXPECT_NEAR(cubicInterpolate(0.0f, 1.0f, 2.0f, 3.0f, t), 1.0f + t, 1e-6f) << t;
    // Halfway, the four weights are -1/16, 9/16, 9/16 and -1/16. Only the second value is 1, so
    // the result is 9/16 = 0.5625.
    EXPECT_FLOAT_EQ(cubicInterpolate(0.0f, 1.0f, 0.0f, 0.0f, 0.5f), 0.5625f);

    Imath::V3f const p0(0, 0, 0), p1(1, 2, 0), p2(3, 1, 1), p3(4, 4, 2);
    EXPECT_EQ(cubicInterpolate(p0, p1, p2, p3, 0.0f), p1);
    EXPECT_EQ(cubicInterpolate(p0, p1, p2, p3, 1.0f), p2);
    // At each end the slope is half the difference of the two neighbours, so adjoining segments
    // meet without a kink.
    EXPECT_EQ(cubicInterpolateTangent(p0, p1, p2, p3, 0.0f), (p2 - p0) / 2.0f);
    EXPECT_EQ(cubicInterpolateTangent(p0, p1, p2, p3, 1.0f), (p3 - p1) / 2.0f);
    // The tangent is the derivative of the curve.
    float const h = 1e-3f;
    // A central difference around t = 0.4. It divides a small float difference by 0.002, which
    // magnifies rounding, hence the loose tolerance of 1e-2.
    Imath::V3f const numeric = (cubicInterpolate(p0, p1, p2, p3, 0.4f + h) - cubicInterpolate(p0, p1, p2, p3, 0.4f - h)) / (2 * h);
    EXPECT_TRUE(numeric.equalWithAbsError(cubicInterpolateTangent(p0, p1, p2, p3, 0.4f), 1e-2f));
}

TEST(Utils, BarycentricCoordinates)
{
    Imath::V3f const a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case { Imath::V3f p, expected; };
    // The last case lifts the centroid 5 units off the plane and expects unchanged weights: the
    // point is in effect projected onto the triangle's plane.
    Imath::V3f const centroid = (a + b + c) / 3.0f;
    for (auto const& k : {Case{a, {1, 0, 0}}, Case{b, {0, 1, 0}}, Case{c, {0, 0, 1}},
                          Case{centroid, {1 / 3.f, 1 / 3.f, 1 / 3.f}},
                          Case{centroid + Imath::V3f(0, 0, 5), {1 / 3.f, 1 / 3.f, 1 / 3.f}}})
    {
        Imath::V3f w;
        computeBarycentricCoordinates(a, b, c, k.p, w);
        EXPECT_TRUE(w.equalWithAbsError(k.expected, 1e-6f)) << k.p << " " << w;
    }
    Imath::V3f w;
    // Outside the triangle the weights aren't clamped: (2, 2, 0) is b + c - a, giving (-1, 1, 1).
    // Callers can detect an outside point by a negative weight, while the sum stays 1.
    computeBarycentricCoordinates(a, b, c, Imath::V3f(2, 2, 0), w);
    EXPECT_LT(w.x, 0.0f);
    EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-6f);
}

TEST(Utils, FileAndDirectoryChecks)
{
    // The process id keeps test runs going on at the same time out of each other's directory.
    std::string const dir = ::testing::TempDir() + "quor_utils_" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string const file = dir + "/present.txt";
    std::ofstream(file) << "x";

    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(dir + "/missing"));
    EXPECT_FALSE(FileExists(""));

    // DirectoryExists asks whether the directory that would hold the path exists, not whether the
    // path itself does. So a missing file in dir passes, while a path below a regular file fails.
    EXPECT_TRUE(DirectoryExists(dir + "/missing.fur"));
    EXPECT_TRUE(DirectoryExists(file));
    EXPECT_FALSE(DirectoryExists(dir + "/nodir/out.fur"));
    EXPECT_FALSE(DirectoryExists(file + "/out.fur"));
    // A bare file name is written to the current directory.
    EXPECT_TRUE(DirectoryExists("out.fur"));
    EXPECT_FALSE(DirectoryExists(""));
    // The file has to go first, since rmdir removes only empty directories.
    std::remove(file.c_str());
    std::system(("rmdir '" + dir + "'").c_str());
}

TEST(Utils, RampToCurve)
{
    auto ramp = std::make_shared<Attribute<Imath::V3f>>(AttributeTypes::Constant, AttributeTypes::Static);
    // x is the position on the ramp and y the value there. The 9 in the middle point's third
    // component must not disturb its value of 1.
    ramp->writable(0.0f) = {Imath::V3f(0, 0, 0), Imath::V3f(0.5f, 1, 9), Imath::V3f(1, 0, 0)};
    auto curve = rampToCurve(ramp);
    EXPECT_NEAR(curve.getValue(0.0), 0.0, 1e-9);
    EXPECT_NEAR(curve.getValue(0.5), 1.0, 1e-9);
    EXPECT_NEAR(curve.getValue(1.0), 0.0, 1e-9);
    double const quarter = curve.getValue(0.25);
    EXPECT_GT(quarter, 0.0);
    EXPECT_LT(quarter, 1.0);

    auto noScale = rampToCurveWithScalar(ramp, nullptr);
    auto emptyScale = std::make_shared<Attribute<float>>(AttributeTypes::Constant, AttributeTypes::Static);
    // Creates the sample but puts no value in it. A scale without a value must act like a null one
    // and leave the curve as it is.
    emptyScale->writable(0.0f);
    auto twice = std::make_shared<Attribute<float>>(AttributeTypes::Constant, AttributeTypes::Static);
    twice->writable(0.0f) = {2.0f};
    auto scaledEmpty = rampToCurveWithScalar(ramp, emptyScale);
    auto doubled = rampToCurveWithScalar(ramp, twice);
    for (double x : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0})
    {
        EXPECT_DOUBLE_EQ(noScale.getValue(x), curve.getValue(x)) << x;
        EXPECT_DOUBLE_EQ(scaledEmpty.getValue(x), curve.getValue(x)) << x;
        EXPECT_NEAR(doubled.getValue(x), 2.0 * curve.getValue(x), 1e-9) << x;
    }

    // No ramp: a curve without points, safe to evaluate.
    auto none = rampToCurve(nullptr);
    EXPECT_TRUE(std::isfinite(none.getValue(0.5)));
}

TEST(Utils, DebugChecks)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float value; bool ok; char const* message; };
    for (auto const& c : {Case{1.0f, true, ""}, Case{inf, false, "v isn't finite at line 12\n"},
                          Case{-inf, false, "v isn't finite at line 12\n"}, Case{nan, false, "v is NaN at line 12\n"}})
    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(_checkFloat(c.value, "v", 12), c.ok);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    }
    ::testing::internal::CaptureStderr();
    // A vector gets a single message for all its components, and that says "isn't finite" even
    // though x is NaN.
    EXPECT_FALSE(_checkVector(Imath::V3f(nan, 0, inf), "p", 3));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "p isn't finite at line 3\n");
    EXPECT_TRUE(_checkVector(Imath::V3f(1, 2, 3), "p", 3));
}
