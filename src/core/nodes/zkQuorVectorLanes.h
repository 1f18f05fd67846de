#pragma once

#include <cfloat>
#include <cstddef>
#include <cstring>

#include <immintrin.h>

#include <Imath/ImathVec.h>

// Vectors and quaternions of floats several at a time, one lane a vector, in
// the processor's 128-bit registers (four lanes) or 512-bit ones (sixteen):
// each operation is Imath's, with its operands in Imath's order, in every
// lane, so that each lane's bits are those of the one-vector operation. Only
// for files that keep products and sums apart (no fused multiply-adds). The
// sixteen-lane square root, loads and stores are only in code built for
// AVX-512 (a file of its own, that a processor without it never enters: see
// wideLanes), which must use no inline function that code built without it
// uses too.
namespace ZK
{
namespace VectorLanes
{

#define QUOR_LANES inline __attribute__((always_inline))

constexpr int kLanes = 4;
constexpr int kWideLanes = 16;
typedef float F4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));
typedef float F16 __attribute__((vector_size(64)));
typedef int I16 __attribute__((vector_size(64)));

// The lane types of a register of N floats.
template <int N>
struct Width;
template <>
struct Width<4>
{
    typedef F4 F;
    typedef I4 I;
};
template <>
struct Width<16>
{
    typedef F16 F;
    typedef I16 I;
};

template <typename F>
struct V
{
    F x, y, z;
};

template <typename F>
struct Q
{
    F r;
    V<F> v;
};

typedef V<F4> V4;
typedef Q<F4> Q4;

template <typename F>
QUOR_LANES V<F> operator+(V<F> const& a, V<F> const& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

template <typename F>
QUOR_LANES V<F> operator-(V<F> const& a, V<F> const& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

template <typename F>
QUOR_LANES V<F> operator*(V<F> const& a, F s)
{
    return {a.x * s, a.y * s, a.z * s};
}

template <typename F>
QUOR_LANES V<F> operator*(F s, V<F> const& a)
{
    return {s * a.x, s * a.y, s * a.z};
}

template <typename F>
QUOR_LANES F dot(V<F> const& a, V<F> const& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename F>
QUOR_LANES V<F> cross(V<F> const& a, V<F> const& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <typename F, typename I>
QUOR_LANES F select(I mask, F a, F b)
{
    return F((I(a) & mask) | (I(b) & ~mask));
}

template <typename F>
QUOR_LANES V<F> operator/(V<F> const& a, F s)
{
    return {a.x / s, a.y / s, a.z / s};
}

QUOR_LANES F4 squareRoot(F4 a)
{
    return F4(_mm_sqrt_ps(__m128(a)));
}

#ifdef __AVX512F__
// The compiler's own header leaves the masked-off lanes it never uses
// undefined, which it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
QUOR_LANES F16 squareRoot(F16 a)
{
    return F16(_mm512_sqrt_ps(__m512(a)));
}
#pragma GCC diagnostic pop
#endif

// Imath's length where its square is not tiny; lanes where it is tiny, zero
// included, are marked in `alone`: Imath measures them another way.
template <typename F, typename I>
QUOR_LANES F length(V<F> const& a, I& alone)
{
    F const length2 = dot(a, a);
    alone |= length2 < F{} + 2.0f * FLT_MIN;
    return squareRoot(length2);
}

// Imath's normalisation, with its length as above; a zero length gives zero.
template <typename F, typename I>
QUOR_LANES V<F> normalized(V<F> const& a, I& alone)
{
    F const l = length(a, alone);
    I const zero = l == F{};
    return {select(zero, F{}, a.x / l), select(zero, F{}, a.y / l), select(zero, F{}, a.z / l)};
}

// The lanes where a coordinate is not a finite number. Which operand's sign a
// not-a-number carries follows the order the compiler gives each operation's
// operands, which the lanes need not share with the one-vector code: such a
// lane is worked out again on its own.
template <typename F>
QUOR_LANES auto notFinite(V<F> const& a)
{
    F const zero{};
    return (a.x - a.x != zero) | (a.y - a.y != zero) | (a.z - a.z != zero);
}

// The four-lane operations by name, for operands written as braced lists.
QUOR_LANES I4 notFinite(V4 const& a)
{
    return notFinite<F4>(a);
}

QUOR_LANES F4 dot(V4 const& a, V4 const& b)
{
    return dot<F4>(a, b);
}

QUOR_LANES V4 cross(V4 const& a, V4 const& b)
{
    return cross<F4>(a, b);
}

QUOR_LANES V4 normalized(V4 const& a, I4& alone)
{
    return normalized<F4, I4>(a, alone);
}

// Whether any lane is marked.
template <typename I>
QUOR_LANES bool any(I mask)
{
    int marked = 0;
    for (std::size_t l = 0; l < sizeof(I) / sizeof(int); ++l)
        marked |= mask[l];
    return marked != 0;
}

template <typename F>
QUOR_LANES Q<F> operator*(Q<F> const& a, Q<F> const& b)
{
    return {a.r * b.r - dot(a.v, b.v), (a.r * b.v + a.v * b.r) + cross(a.v, b.v)};
}

template <typename F>
QUOR_LANES V<F> rotate(Q<F> const& q, V<F> const& v)
{
    Q<F> const conjugate{q.r, {-q.v.x, -q.v.y, -q.v.z}};
    return ((q * Q<F>{F{}, v}) * conjugate).v;
}

template <typename F, std::size_t N>
QUOR_LANES void loadInto(float const* values, std::size_t const (&at)[N], F& f)
{
    for (std::size_t l = 0; l < N; ++l)
        f[l] = values[at[l]];
}

// The lanes of values at the indices at, one lane an index.
template <std::size_t N>
QUOR_LANES typename Width<int(N)>::F load(float const* values, std::size_t const (&at)[N])
{
    typename Width<int(N)>::F f;
    loadInto(values, at, f);
    return f;
}

template <std::size_t N>
QUOR_LANES V<typename Width<int(N)>::F> load(Imath::V3f const* values, std::size_t const (&at)[N])
{
    V<typename Width<int(N)>::F> a;
    for (std::size_t l = 0; l < N; ++l)
    {
        a.x[l] = values[at[l]].x;
        a.y[l] = values[at[l]].y;
        a.z[l] = values[at[l]].z;
    }
    return a;
}

// Four vectors that follow each other: three loads, and the coordinates
// sorted out by shuffles.
QUOR_LANES F4 loadFour(float const* values)
{
    F4 f;
    std::memcpy(&f, values, sizeof f);
    return f;
}

QUOR_LANES V4 loadFour(Imath::V3f const* values)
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

// The lanes of a whole block of N values that follow each other.
template <int N>
struct Whole;
template <>
struct Whole<4>
{
    static QUOR_LANES F4 load(float const* values) { return loadFour(values); }
    static QUOR_LANES V4 load(Imath::V3f const* values) { return loadFour(values); }
    static QUOR_LANES void store(V4 const& a, Imath::V3f* values) { storeFour(a, values); }
};
#ifdef __AVX512F__
// Sixteen floats or vectors that follow each other, for code built for
// AVX-512: the coordinates sorted out of three loads by two permutes each.
QUOR_LANES F16 loadSixteen(float const* values)
{
    F16 f;
    std::memcpy(&f, values, sizeof f);
    return f;
}

// Indices of coordinate c of vectors 0 .. 15 in the first two of three
// registers of 16 floats, and then in the third.
struct SixteenIndices
{
    int first[3][16];
    int third[3][16];
    constexpr SixteenIndices() : first(), third()
    {
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < 16; ++l)
            {
                int const at = 3 * l + c;   // in 0 .. 47
                first[c][l] = at < 32 ? at : 0;
                third[c][l] = at < 32 ? l : 16 + (at - 32);
            }
    }
};

QUOR_LANES V<F16> loadSixteen(Imath::V3f const* values)
{
    constexpr SixteenIndices kAt{};
    float const* const f = &values[0].x;
    __m512 const m0 = _mm512_loadu_ps(f);
    __m512 const m1 = _mm512_loadu_ps(f + 16);
    __m512 const m2 = _mm512_loadu_ps(f + 32);
    __m512 c[3];
    for (int k = 0; k < 3; ++k)
    {
        __m512i first, third;
        std::memcpy(&first, kAt.first[k], sizeof first);
        std::memcpy(&third, kAt.third[k], sizeof third);
        c[k] = _mm512_permutex2var_ps(_mm512_permutex2var_ps(m0, first, m1), third, m2);
    }
    return {F16(c[0]), F16(c[1]), F16(c[2])};
}

// Indices of float 0 .. 47 of sixteen vectors among the x and y lanes (the
// first two registers), and then among those and the z lanes.
struct SixteenStores
{
    int pair[3][16];
    int third[3][16];
    constexpr SixteenStores() : pair(), third()
    {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 16; ++i)
            {
                int const at = 16 * k + i;   // float at of the 48
                int const l = at / 3;
                int const c = at % 3;
                pair[k][i] = c < 2 ? 16 * c + l : 0;
                third[k][i] = c < 2 ? i : 16 + l;
            }
    }
};

QUOR_LANES void storeSixteen(V<F16> const& a, Imath::V3f* values)
{
    constexpr SixteenStores kAt{};
    float* const f = &values[0].x;
    for (int k = 0; k < 3; ++k)
    {
        __m512i pair, third;
        std::memcpy(&pair, kAt.pair[k], sizeof pair);
        std::memcpy(&third, kAt.third[k], sizeof third);
        __m512 const xy = _mm512_permutex2var_ps(__m512(a.x), pair, __m512(a.y));
        _mm512_storeu_ps(f + 16 * k, _mm512_permutex2var_ps(xy, third, __m512(a.z)));
    }
}

template <>
struct Whole<16>
{
    static QUOR_LANES F16 load(float const* values)
    {
        return loadSixteen(values);
    }
    static QUOR_LANES V<F16> load(Imath::V3f const* values)
    {
        return loadSixteen(values);
    }
    static QUOR_LANES void store(V<F16> const& a, Imath::V3f* values)
    {
        storeSixteen(a, values);
    }
};

#endif

// Whether this processor runs the sixteen-lane code (AVX-512).
inline bool wideLanes()
{
    static bool const available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return available;
}

#undef QUOR_LANES

} // namespace VectorLanes
} // namespace ZK
