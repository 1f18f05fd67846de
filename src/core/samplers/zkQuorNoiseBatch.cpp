#include "samplers/zkQuorNoiseBatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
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

// The gradient number of a lattice corner: its coordinates blended into a
// seed with the linear congruential constants, tempered, and reduced to a
// byte mixed from the third and first bytes.
inline std::uint32_t temper(std::uint32_t s)
{
    s ^= s >> 11;
    s ^= (s << 7) & 0x9d2c5680u;
    s ^= (s << 15) & 0xefc60000u;
    s ^= s >> 18;
    return s;
}

namespace Portable
{
template <int D>
inline void cornerLookup(std::uint32_t const (&index)[D][kLanes], int corner, int* lookup)
{
    for (int l = 0; l < kLanes; ++l)
    {
        std::uint32_t seed = 0;
        for (int k = 0; k < D; ++k)
            seed = seed * 1664525u + (index[k][l] + ((corner >> k) & 1u)) + 1013904223u;
        std::uint32_t const s = temper(seed);
        lookup[l] = static_cast<int>((((s & 0xff0000u) >> 4) + (s & 0xffu)) & 0xffu) * D;
    }
}

inline void gatherLanes(double const* base, int const* index, double* out)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = base[index[l]];
}
#include "samplers/zkQuorNoiseBatchKernel.inl"
} // namespace Portable

#pragma GCC push_options
#pragma GCC target("avx2")
// The lattice hash of eight lanes in one 256-bit register, for both wide
// paths (the 512-bit one has every instruction it uses).
namespace Lanes256
{
template <int D>
inline void cornerLookup(std::uint32_t const (&index)[D][kLanes], int corner, int* lookup)
{
    __m256i seed = _mm256_setzero_si256();
    __m256i const multiplier = _mm256_set1_epi32(1664525);
    __m256i const increment = _mm256_set1_epi32(1013904223);
    for (int k = 0; k < D; ++k)
    {
        __m256i const at = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(index[k])),
                                            _mm256_set1_epi32((corner >> k) & 1));
        seed = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(seed, multiplier), at), increment);
    }
    __m256i s = seed;
    s = _mm256_xor_si256(s, _mm256_srli_epi32(s, 11));
    s = _mm256_xor_si256(s, _mm256_and_si256(_mm256_slli_epi32(s, 7), _mm256_set1_epi32(int(0x9d2c5680u))));
    s = _mm256_xor_si256(s, _mm256_and_si256(_mm256_slli_epi32(s, 15), _mm256_set1_epi32(int(0xefc60000u))));
    s = _mm256_xor_si256(s, _mm256_srli_epi32(s, 18));
    __m256i const mixed =
        _mm256_and_si256(_mm256_add_epi32(_mm256_srli_epi32(_mm256_and_si256(s, _mm256_set1_epi32(0xff0000)), 4),
                                          _mm256_and_si256(s, _mm256_set1_epi32(0xff))),
                         _mm256_set1_epi32(0xff));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lookup), _mm256_mullo_epi32(mixed, _mm256_set1_epi32(D)));
}

} // namespace Lanes256

namespace Wide256
{
using Lanes256::cornerLookup;
inline void gatherLanes(double const* base, int const* index, double* out)
{
    __m128i const low = _mm_loadu_si128(reinterpret_cast<__m128i const*>(index));
    __m128i const high = _mm_loadu_si128(reinterpret_cast<__m128i const*>(index + 4));
    _mm256_storeu_pd(out, _mm256_i32gather_pd(base, low, 8));
    _mm256_storeu_pd(out + 4, _mm256_i32gather_pd(base, high, 8));
}
#include "samplers/zkQuorNoiseBatchKernel.inl"
} // namespace Wide256
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx2,prefer-vector-width=512")
namespace Wide512
{
using Lanes256::cornerLookup;
inline void gatherLanes(double const* base, int const* index, double* out)
{
    __m256i const lanes = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(index));
    _mm512_storeu_pd(out, _mm512_i32gather_pd(lanes, base, 8));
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
