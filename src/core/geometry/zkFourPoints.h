#pragma once

#include <emmintrin.h>

// Four consecutive 3-float points as SSE registers: their 12 floats x0 y0 z0
// x1 | y1 z1 x2 y2 | z2 x3 y3 z3, as three unaligned loads, and back.
namespace ZK
{
namespace FourPoints
{

// The components x0 x1 x2 x3, y0 .. y3 and z0 .. z3 of the four points.
inline void components(__m128 a, __m128 b, __m128 c, __m128& x, __m128& y, __m128& z)
{
    x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)),
                       _MM_SHUFFLE(2, 0, 2, 0));
    z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)), _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 0, 0)),
                       _MM_SHUFFLE(2, 0, 2, 0));
}

// The components of the four points from their first float.
inline void load(float const* p, __m128& x, __m128& y, __m128& z)
{
    components(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), x, y, z);
}

// One value of each point, v0 .. v3, spread over the point's 12 floats:
// v0 v0 v0 v1 | v1 v1 v2 v2 | v2 v3 v3 v3.
inline void spread(__m128 v, __m128& a, __m128& b, __m128& c)
{
    a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 0, 0));
    b = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 1, 1));
    c = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 2));
}

} // namespace FourPoints
} // namespace ZK
