#include "samplers/zkQuorNoiseBatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <immintrin.h>

// The library's own permutation table ("p") and gradient tables
// ("NOISE_TABLES<d>::g"), kept private to this file.
namespace
{
namespace Library
{
#include <KSeExpr/NoiseTables.h>
} // namespace Library
} // namespace

// Every kernel must round each product and each sum on its own, as the
// library's build does: a fused multiply-add would change the last bits.
#pragma GCC optimize("fp-contract=off")
// The block vectors are wider than the portable build's registers; they never
// cross a function this file does not inline.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ZK
{
namespace NoiseBatch
{
namespace
{

constexpr int kLanes = 8;

// Rows of three gradient values are padded to four: every row is then one
// aligned 32-byte load that never straddles a cache line, and its number is a
// shift of the hash byte. Rows of one, two and four values are the library's
// own layout. Only the first 256 rows are ever used.
template <int D>
constexpr int kRowShift = D == 1 ? 0 : D == 2 ? 1 : 2;

template <int D>
constexpr int kRowStride = 1 << kRowShift<D>;

template <int D>
struct alignas(64) GradientRows
{
    double values[256 * kRowStride<D>];

    GradientRows()
    {
        for (int row = 0; row < 256; ++row)
            for (int k = 0; k < kRowStride<D>; ++k)
                values[row * kRowStride<D> + k] = k < D ? Library::NOISE_TABLES<D>::g[std::size_t(row)][std::size_t(k)] : 0.0;
    }
};

template <int D>
double const* gradientRows()
{
    static GradientRows<D> const rows;
    return rows.values;
}

auto const& kPermutation = Library::p;

// The int a double truncates to on this processor: its integral value when
// that fits, the "integer indefinite" value INT_MIN otherwise (also for NaN),
// which is what the library's conversion gives.
inline int latticeIndex(double f)
{
    return f >= -2147483648.0 && f < 2147483648.0 ? static_cast<int>(f) : INT_MIN;
}

// The library converts a cell's floor straight to a 32-bit unsigned value:
// through a 64-bit truncation, whose low 32 bits it keeps (0 when the value
// does not fit 64 bits, or is not a number).
inline std::uint32_t cellIndex(double f)
{
    return f >= -9223372036854775808.0 && f < 9223372036854775808.0
               ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(f)))
               : 0u;
}

// The lattice hash's tempering (from the Mersenne twister).
inline std::uint32_t temper(std::uint32_t s)
{
    s ^= s >> 11;
    s ^= (s << 7) & 0x9d2c5680u;
    s ^= (s << 15) & 0xefc60000u;
    s ^= s >> 18;
    return s;
}

// Eight lanes of each kind; the compiler lays each operation on them over the
// registers of the instruction set it compiles for.
typedef double Lanes __attribute__((vector_size(64)));
typedef std::int64_t Mask __attribute__((vector_size(64)));
typedef std::uint32_t Words __attribute__((vector_size(32)));
typedef std::int32_t Ints __attribute__((vector_size(32)));
typedef std::uint32_t Pair __attribute__((vector_size(64)));
static_assert(sizeof(Lanes) == kLanes * sizeof(double), "eight doubles a block");

// Each lane truncated to int as the processor truncates, written out for a
// compiler that may not convert a value that does not fit.
inline Words truncateLanesByRule(Lanes f)
{
    Mask const fits = (f >= -2147483648.0) & (f < 2147483648.0);
    Lanes const safe = fits ? f : Lanes{};
    Ints const whole = __builtin_convertvector(safe, Ints);
    Ints const keep = __builtin_convertvector(fits, Ints);
    return Words((whole & keep) | ((Ints{} + INT_MIN) & ~keep));
}

// Lane by lane: grad[k] lane l = table[at[l] + k].
template <int D>
inline void rowsByLane(double const* table, std::uint32_t const* at, Lanes (&grad)[D])
{
    double values[D][kLanes];
    for (int l = 0; l < kLanes; ++l)
        for (int k = 0; k < D; ++k)
            values[k][l] = table[at[l] + std::uint32_t(k)];
    std::memcpy(grad, values, sizeof values);
}

// The row numbers to scalar registers through memory: one store and sixteen
// loads are cheaper than sixteen extractions, which would compete with the
// transposition for the shuffle unit. The empty statement keeps the compiler
// from turning the loads back into extractions.
inline void rowsThroughMemory(Pair row, std::uint32_t (&at)[2 * kLanes])
{
    std::memcpy(at, &row, sizeof at);
    __asm__ volatile("" : "+m"(at));
}

namespace Portable
{
inline Lanes floorLanes(Lanes x)
{
    Lanes r;
    for (int l = 0; l < kLanes; ++l)
        r[l] = std::floor(x[l]);
    return r;
}

inline Words truncateLanes(Lanes f)
{
    return truncateLanesByRule(f);
}

template <int D>
inline void loadRows(double const* table, std::uint32_t const* at, Lanes (&grad)[D])
{
    rowsByLane<D>(table, at, grad);
}
#include "samplers/zkQuorNoiseBatchKernel.inl"
} // namespace Portable

#pragma GCC push_options
#pragma GCC target("avx2")
namespace Wide256
{
inline Lanes floorLanes(Lanes x)
{
    __m256d halves[2];
    std::memcpy(halves, &x, sizeof x);
    halves[0] = _mm256_floor_pd(halves[0]);
    halves[1] = _mm256_floor_pd(halves[1]);
    std::memcpy(&x, halves, sizeof x);
    return x;
}

// The processor's truncation gives INT_MIN where a value does not fit.
inline Words truncateLanes(Lanes f)
{
    __m256d halves[2];
    std::memcpy(halves, &f, sizeof f);
    __m128i const words[2] = {_mm256_cvttpd_epi32(halves[0]), _mm256_cvttpd_epi32(halves[1])};
    Words w;
    std::memcpy(&w, words, sizeof w);
    return w;
}

// Four rows of four values are transposed into four lanes of each component
// from their 128-bit halves: a half loaded into the upper half of a register
// costs no shuffle, so one unpack gives two components of four lanes, where
// whole rows would need an unpack and a cross-lane permute per component.
template <int D>
inline void loadRows(double const* table, std::uint32_t const* at, Lanes (&grad)[D])
{
    __m256d halves[4][2];
    for (int h = 0; h < 2; ++h)
    {
        double const* const r0 = table + at[4 * h];
        double const* const r1 = table + at[4 * h + 1];
        double const* const r2 = table + at[4 * h + 2];
        double const* const r3 = table + at[4 * h + 3];
        // t0 = r0.0 r0.1 r2.0 r2.1, t1 = r1.0 r1.1 r3.0 r3.1; t2 and t3 the same
        // for values 2 and 3.
        __m256d const t0 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r0)), _mm_load_pd(r2), 1);
        __m256d const t1 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r1)), _mm_load_pd(r3), 1);
        __m256d const t2 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r0 + 2)), _mm_load_pd(r2 + 2), 1);
        __m256d const t3 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r1 + 2)), _mm_load_pd(r3 + 2), 1);
        halves[0][h] = _mm256_unpacklo_pd(t0, t1);
        halves[1][h] = _mm256_unpackhi_pd(t0, t1);
        halves[2][h] = _mm256_unpacklo_pd(t2, t3);
        halves[3][h] = _mm256_unpackhi_pd(t2, t3);
    }
    for (int k = 0; k < D; ++k)
        std::memcpy(&grad[k], halves[k], sizeof grad[k]);
}
#include "samplers/zkQuorNoiseBatchKernel.inl"
} // namespace Wide256
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx2,prefer-vector-width=512")
namespace Wide512
{
inline Lanes floorLanes(Lanes x)
{
    __m512d v;
    std::memcpy(&v, &x, sizeof x);
    v = _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    std::memcpy(&x, &v, sizeof x);
    return x;
}

inline Words truncateLanes(Lanes f)
{
    __m512d v;
    std::memcpy(&v, &f, sizeof f);
    __m256i const words = _mm512_cvttpd_epi32(v);
    Words w;
    std::memcpy(&w, &words, sizeof w);
    return w;
}

// Eight rows of four values loaded whole, paired into 512-bit registers
// (rows 0 and 2, 1 and 3, 4 and 6, 5 and 7), and transposed into the
// components by unpacks and 128-bit block shuffles: none of them overwrites
// its sources, so no register needs copying first.
template <int D>
inline void loadRows(double const* table, std::uint32_t const* at, Lanes (&grad)[D])
{
    __m512d t[4];
    for (int j = 0; j < 4; ++j)
    {
        int const first = (j & 1) + 4 * (j >> 1);
        t[j] = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(table + at[first])),
                                  _mm256_load_pd(table + at[first + 2]), 1);
    }
    // u0 = r0.0 r1.0 r0.2 r1.2 r2.0 r3.0 r2.2 r3.2, u2 the same for rows 4
    // to 7, u1 and u3 for values 1 and 3.
    __m512d const u0 = _mm512_unpacklo_pd(t[0], t[1]);
    __m512d const u1 = _mm512_unpackhi_pd(t[0], t[1]);
    __m512d const u2 = _mm512_unpacklo_pd(t[2], t[3]);
    __m512d const u3 = _mm512_unpackhi_pd(t[2], t[3]);
    int constexpr even = 0x88; // blocks 0 and 2 of each source
    int constexpr odd = 0xdd;  // blocks 1 and 3
    __m512d const c[4] = {_mm512_shuffle_f64x2(u0, u2, even), _mm512_shuffle_f64x2(u1, u3, even),
                          _mm512_shuffle_f64x2(u0, u2, odd), _mm512_shuffle_f64x2(u1, u3, odd)};
    for (int k = 0; k < D; ++k)
        std::memcpy(&grad[k], &c[k], sizeof grad[k]);
}
#include "samplers/zkQuorNoiseBatchKernel.inl"
} // namespace Wide512
#pragma GCC pop_options

enum class Path
{
    Portable,
    Avx2,
    Avx512
};

// The widest path this processor has.
Path best()
{
    static Path const widest = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl"))
            return Path::Avx512;
        if (__builtin_cpu_supports("avx2"))
            return Path::Avx2;
        return Path::Portable;
    }();
    return widest;
}

// -1: the widest; otherwise a Path forced by a test.
std::atomic<int> s_forced{-1};

Path chosen()
{
    int const forced = s_forced.load(std::memory_order_relaxed);
    return forced < 0 ? best() : static_cast<Path>(forced);
}

} // namespace

bool noise(int inputs, int outputs, double const* in, double* out, std::size_t count)
{
    switch (chosen())
    {
    case Path::Avx512: return Wide512::noiseDispatch(inputs, outputs, in, out, count);
    case Path::Avx2: return Wide256::noiseDispatch(inputs, outputs, in, out, count);
    default: return Portable::noiseDispatch(inputs, outputs, in, out, count);
    }
}

bool fbm(int inputs, int outputs, double const* in, double* out, std::size_t count, int octaves, double lacunarity,
         double gain)
{
    switch (chosen())
    {
    case Path::Avx512: return Wide512::fbmDispatch(inputs, outputs, in, out, count, octaves, lacunarity, gain);
    case Path::Avx2: return Wide256::fbmDispatch(inputs, outputs, in, out, count, octaves, lacunarity, gain);
    default: return Portable::fbmDispatch(inputs, outputs, in, out, count, octaves, lacunarity, gain);
    }
}

bool cellnoise(int inputs, int outputs, double const* in, double* out, std::size_t count)
{
    switch (chosen())
    {
    case Path::Avx512: return Wide512::cellDispatch(inputs, outputs, in, out, count);
    case Path::Avx2: return Wide256::cellDispatch(inputs, outputs, in, out, count);
    default: return Portable::cellDispatch(inputs, outputs, in, out, count);
    }
}

char const* path()
{
    switch (chosen())
    {
    case Path::Avx512: return "avx512";
    case Path::Avx2: return "avx2";
    default: return "sse2";
    }
}

bool forcePath(char const* name)
{
    std::string const wanted = name ? name : "";
    if (wanted.empty())
    {
        s_forced.store(-1, std::memory_order_relaxed);
        return true;
    }
    Path const path = wanted == "avx512" ? Path::Avx512 : wanted == "avx2" ? Path::Avx2 : Path::Portable;
    if ((wanted != "sse2" && wanted != "avx2" && wanted != "avx512") || static_cast<int>(path) > static_cast<int>(best()))
        return false;
    s_forced.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

} // namespace NoiseBatch
} // namespace ZK
