/*
 * Provides curve interpolation, triangle weights, path tests and debugging checks on numbers. The
 * interpolations and the tangent share one route: t becomes a row of powers, basisWeights
 * multiplies it by the basis matrix, and the control points are summed with the four weights. The
 * path tests turn file system errors into false, and the number checks print through one helper.
 */
#include "foundation/zkUtils.h"

#include <boost/filesystem.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iostream>

namespace ZK
{

// The first three rows each sum to 0 and the last to 1, so position weights sum to 1 for any t and
// moving all control points moves the curve equally.
float const catmullRomBasis[4][4] = {
    {-0.5f, 1.5f, -1.5f, 0.5f},
    {1.0f, -2.5f, 2.0f, -0.5f},
    {-0.5f, 0.0f, 0.5f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
};

namespace
{

// One weight per control point for the power row (r0, r1, r2, r3).
void basisWeights(float r0, float r1, float r2, float r3, float w[4])
{
    // For t = 0.5 the row (0.125, 0.25, 0.5, 1) gives the weights -0.0625, 0.5625, 0.5625,
    // -0.0625.
    for (int i = 0; i < 4; ++i)
        w[i] = r0 * catmullRomBasis[0][i] + r1 * catmullRomBasis[1][i] + r2 * catmullRomBasis[2][i] +
               r3 * catmullRomBasis[3][i];
}

Imath::V3f weighted(float const w[4], Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2,
                    Imath::V3f const& p3)
{
    return p0 * w[0] + p1 * w[1] + p2 * w[2] + p3 * w[3];
}

// The result is false in every case, so a check can print and fail in one return statement.
bool report(char const* name, char const* what, int line)
{
    std::cerr << name << what << line << std::endl;
    return false;
}

} // namespace

float cubicInterpolate(float p0, float p1, float p2, float p3, float t)
{
    float w[4];
    basisWeights(t * t * t, t * t, t, 1.0f, w);
    return w[0] * p0 + w[1] * p1 + w[2] * p2 + w[3] * p3;
}

Imath::V3f cubicInterpolate(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2, Imath::V3f const& p3,
                            float t)
{
    float w[4];
    basisWeights(t * t * t, t * t, t, 1.0f, w);
    return weighted(w, p0, p1, p2, p3);
}

Imath::V3f cubicInterpolateTangent(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2,
                                   Imath::V3f const& p3, float t)
{
    float w[4];
    // This is the power row differentiated by t. At t = 0 it leaves the weights (-0.5, 0, 0.5, 0),
    // half the step from p0 to p2.
    basisWeights(3.0f * t * t, 2.0f * t, 1.0f, 0.0f, w);
    return weighted(w, p0, p1, p2, p3);
}

void computeBarycentricCoordinates(Imath::V3f const& a, Imath::V3f const& b, Imath::V3f const& c,
                                   Imath::V3f const& p, Imath::V3f& weights)
{
    Imath::V3f const n = (b - a).cross(c - a);
    Imath::V3f const u = n.normalized();
    // Equals the length of n, twice the triangle's area; dividing by it makes the areas below
    // relative.
    float const d = n.dot(u);
    weights.x = (b - p).cross(c - p).dot(u) / d;
    weights.y = (c - p).cross(a - p).dot(u) / d;
    // Taken as the remainder, so the three weights sum to 1 up to rounding.
    weights.z = 1.0f - weights.y - weights.x;
}

bool FileExists(std::string const& path)
{
    boost::system::error_code error;
    return boost::filesystem::is_regular_file(boost::filesystem::path(path), error);
}

bool DirectoryExists(std::string const& path)
{
    if (path.empty())
        return false;
    boost::filesystem::path directory(path);
    directory.remove_filename();
    // "a.txt" has no directory part left, so the current directory is tested.
    if (directory.empty())
        directory = ".";
    boost::system::error_code error;
    return boost::filesystem::is_directory(directory, error);
}

bool _checkFloat(float value, char const* name, int line)
{
    // Catches both infinities. NaN compares false here and falls through to the next test.
    if (std::fabs(value) > FLT_MAX)
        return report(name, " isn't finite at line ", line);
    if (std::isnan(value))
        return report(name, " is NaN at line ", line);
    return true;
}

bool _checkVector(Imath::V3f const& value, char const* name, int line)
{
    if (std::fabs(value.x) > FLT_MAX || std::fabs(value.y) > FLT_MAX || std::fabs(value.z) > FLT_MAX)
        return report(name, " isn't finite at line ", line);
    if (std::isnan(value.x) || std::isnan(value.y) || std::isnan(value.z))
        return report(name, " is NaN at line ", line);
    return true;
}

std::string systemReason(int error)
{
    char buffer[256] = {0};
    // The GNU strerror_r answers a pointer to the text, which may not be the buffer.
    char const* const text = strerror_r(error, buffer, sizeof buffer);
    // With no text to show, the number still reaches the reader, as in "error 13".
    return text && *text ? std::string(text) : "error " + std::to_string(error);
}

} // namespace ZK
