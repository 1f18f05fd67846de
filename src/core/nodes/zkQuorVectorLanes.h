#pragma once

#include <cfloat>
#include <cstddef>
#include <cstring>

#include <xmmintrin.h>

#include <Imath/ImathVec.h>

// Vectors and quaternions of floats four at a time, one lane a vector, in
// the processor's 128-bit registers: each operation is Imath's, with its
// operands in Imath's order, in every lane, so that each lane's bits are those
// of the one-vector operation. Only for files that keep products and sums
// apart (no fused multiply-adds).
namespace ZK
{
namespace VectorLanes
{

constexpr int kLanes = 4;
typedef float F4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));

struct V4
{
    F4 x, y, z;
};

struct Q4
{
    F4 r;
    V4 v;
};

inline V4 operator+(V4 const& a, V4 const& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline V4 operator-(V4 const& a, V4 const& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline V4 operator*(V4 const& a, F4 s)
{
    return {a.x * s, a.y * s, a.z * s};
}

inline V4 operator*(F4 s, V4 const& a)
{
    return {s * a.x, s * a.y, s * a.z};
}

inline F4 dot(V4 const& a, V4 const& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline V4 cross(V4 const& a, V4 const& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline F4 select(I4 mask, F4 a, F4 b)
{
    return F4((I4(a) & mask) | (I4(b) & ~mask));
}

inline V4 operator/(V4 const& a, F4 s)
{
    return {a.x / s, a.y / s, a.z / s};
}

// Imath's length where its square is not tiny; lanes where it is tiny, zero
// included, are marked in `alone`: Imath measures them another way.
inline F4 length(V4 const& a, I4& alone)
{
    F4 const length2 = dot(a, a);
    alone |= length2 < F4{} + 2.0f * FLT_MIN;
    return F4(_mm_sqrt_ps(__m128(length2)));
}

// Imath's normalisation, with its length as above; a zero length gives zero.
inline V4 normalized(V4 const& a, I4& alone)
{
    F4 const l = length(a, alone);
    I4 const zero = l == F4{};
    return {select(zero, F4{}, a.x / l), select(zero, F4{}, a.y / l), select(zero, F4{}, a.z / l)};
}

// The lanes where a coordinate is not a finite number. Which operand's sign a
// not-a-number carries follows the order the compiler gives each operation's
// operands, which the lanes need not share with the one-vector code: such a
// lane is worked out again on its own.
inline I4 notFinite(V4 const& a)
{
    F4 const zero{};
    return (a.x - a.x != zero) | (a.y - a.y != zero) | (a.z - a.z != zero);
}

inline Q4 operator*(Q4 const& a, Q4 const& b)
{
    return {a.r * b.r - dot(a.v, b.v), (a.r * b.v + a.v * b.r) + cross(a.v, b.v)};
}

inline V4 rotate(Q4 const& q, V4 const& v)
{
    Q4 const conjugate{q.r, {-q.v.x, -q.v.y, -q.v.z}};
    return ((q * Q4{F4{}, v}) * conjugate).v;
}

inline F4 load(float const* values, std::size_t const (&at)[kLanes])
{
    return F4{values[at[0]], values[at[1]], values[at[2]], values[at[3]]};
}

inline V4 load(Imath::V3f const* values, std::size_t const (&at)[kLanes])
{
    return {F4{values[at[0]].x, values[at[1]].x, values[at[2]].x, values[at[3]].x},
            F4{values[at[0]].y, values[at[1]].y, values[at[2]].y, values[at[3]].y},
            F4{values[at[0]].z, values[at[1]].z, values[at[2]].z, values[at[3]].z}};
}

// Four vectors that follow each other: three loads, and the coordinates
// sorted out by shuffles.
inline F4 loadFour(float const* values)
{
    F4 f;
    std::memcpy(&f, values, sizeof f);
    return f;
}

inline V4 loadFour(Imath::V3f const* values)
{
    F4 m[3];
    std::memcpy(m, values, sizeof m);   // x0 y0 z0 x1, y1 z1 x2 y2, z2 x3 y3 z3
    F4 const x = __builtin_shufflevector(m[0], m[1], 0, 3, 6, 7);
    F4 const y = __builtin_shufflevector(m[0], m[1], 1, 4, 7, 7);
    F4 const z = __builtin_shufflevector(m[0], m[1], 2, 5, 5, 5);
    return {__builtin_shufflevector(x, m[2], 0, 1, 2, 5), __builtin_shufflevector(y, m[2], 0, 1, 2, 6),
            __builtin_shufflevector(z, m[2], 0, 1, 4, 7)};
}

inline void storeFour(V4 const& a, Imath::V3f* values)
{
    F4 const xy = __builtin_shufflevector(a.x, a.y, 0, 4, 1, 5);   // x0 y0 x1 y1
    F4 const zx = __builtin_shufflevector(a.z, a.x, 0, 6, 1, 7);   // z0 x2 z1 x3
    F4 const yz = __builtin_shufflevector(a.y, a.z, 2, 6, 3, 7);   // y2 z2 y3 z3
    F4 const m[3] = {__builtin_shufflevector(xy, zx, 0, 1, 4, 2),   // x0 y0 z0 x1
                     __builtin_shufflevector(__builtin_shufflevector(xy, zx, 3, 6, 5, 5), yz, 0, 1, 2, 4),
                     // y1 z1 x2 y2
                     __builtin_shufflevector(yz, zx, 1, 7, 2, 3)};  // z2 x3 y3 z3
    std::memcpy(static_cast<void*>(values), m, sizeof m);
}

} // namespace VectorLanes
} // namespace ZK
