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

template <int D>
double const* gradient()
{
    return Library::NOISE_TABLES<D>::g.front().data();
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
static_assert(sizeof(Lanes) == kLanes * sizeof(double), "eight doubles a block");

namespace Portable
{
inline Lanes floorLanes(Lanes x)
{
    Lanes r;
    for (int l = 0; l < kLanes; ++l)
        r[l] = std::floor(x[l]);
    return r;
}

inline Lanes gatherLanes(double const* base, Words index)
{
    Lanes r;
    for (int l = 0; l < kLanes; ++l)
        r[l] = base[index[l]];
    return r;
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

inline Lanes gatherLanes(double const* base, Words index)
{
    __m128i quarters[2];
    std::memcpy(quarters, &index, sizeof index);
    __m256d halves[2] = {_mm256_i32gather_pd(base, quarters[0], 8), _mm256_i32gather_pd(base, quarters[1], 8)};
    Lanes r;
    std::memcpy(&r, halves, sizeof r);
    return r;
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

inline Lanes gatherLanes(double const* base, Words index)
{
    __m256i i;
    std::memcpy(&i, &index, sizeof index);
    __m512d const v = _mm512_i32gather_pd(i, base, 8);
    Lanes r;
    std::memcpy(&r, &v, sizeof r);
    return r;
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
