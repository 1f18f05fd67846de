#pragma once

#include "foundation/zkUuid.h"

#include <Imath/ImathVec.h>

#include <string>

namespace ZK
{

// The uniform Catmull-Rom basis (tension one half). Row r holds the
// coefficients of t^(3-r) for the control points p0..p3.
extern float const catmullRomBasis[4][4];

// v normalised as Imath's normalized() does to within rounding, with one
// division instead of three: zero stays zero. For hot loops.
inline Imath::V3f unitVector(Imath::V3f const& v)
{
    float const l = v.length();
    return l == 0.0f ? Imath::V3f(0.0f) : v * (1.0f / l);
}

// Catmull-Rom interpolation through p1 (t = 0) and p2 (t = 1); t is not
// clamped, so values outside 0..1 extrapolate the segment's cubic.
float cubicInterpolate(float p0, float p1, float p2, float p3, float t);
Imath::V3f cubicInterpolate(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2, Imath::V3f const& p3,
                            float t);
// Derivative of the Vec3 form with respect to t (not normalised).
Imath::V3f cubicInterpolateTangent(Imath::V3f const& p0, Imath::V3f const& p1, Imath::V3f const& p2,
                                   Imath::V3f const& p3, float t);

// Weights of a, b and c for p (in x, y, z), measured along the triangle's
// normal: a point off the plane gets the weights of its projection, a point
// outside the triangle a negative weight. A degenerate triangle gives NaN.
void computeBarycentricCoordinates(Imath::V3f const& a, Imath::V3f const& b, Imath::V3f const& c,
                                   Imath::V3f const& p, Imath::V3f& weights);

// True when path names an existing regular file (symbolic links followed).
bool FileExists(std::string const& path);

// The system's reason for a failed file operation, as strerror gives it
// ("Permission denied"), from the error number the operation left in errno.
std::string systemReason(int error);
// True when the directory that would hold path exists. A bare file name
// lives in the current directory; an empty path has no directory.
bool DirectoryExists(std::string const& path);

// Debugging aids: write "<name> isn't finite at line <line>" or
// "<name> is NaN at line <line>" to standard error and return false.
bool _checkFloat(float value, char const* name, int line);
bool _checkVector(Imath::V3f const& value, char const* name, int line);

} // namespace ZK
