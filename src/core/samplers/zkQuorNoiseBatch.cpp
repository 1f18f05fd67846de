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

// Where a run puts its results for the noise sampler: three floats a point,
// each value rounded to float and mapped from -1..1 to 0..1.
struct UnsignedVectors
{
    float* values;
};

// The lattice hash's tempering (from the Mersenne twister).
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
// Two lanes a block: one 128-bit register a quantity.
constexpr int kLanes = 2;
constexpr bool kGroupsLanes = false;
constexpr bool kWholeTriples = false;
struct LaneGroups
{
};
#include "samplers/zkQuorNoiseBatchLanes.inl"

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

// The row numbers to scalar registers through memory: 128-bit registers have
// no cheap extraction of their upper words here.
inline void rowNumbers(Pair row, std::uint32_t (&at)[2 * kLanes])
{
    std::memcpy(at, &row, sizeof at);
}
#include "samplers/zkQuorNoiseBatchKernel.inl"
} // namespace Portable

#pragma GCC push_options
#pragma GCC target("avx2")
namespace Wide256
{
// Four lanes a block: one 256-bit register a quantity, so that a block's
// values fit the sixteen registers.
constexpr int kLanes = 4;
constexpr bool kGroupsLanes = false;
constexpr bool kWholeTriples = false;
struct LaneGroups
{
};
#include "samplers/zkQuorNoiseBatchLanes.inl"

inline Lanes floorLanes(Lanes x)
{
    return Lanes(_mm256_floor_pd(__m256d(x)));
}

// The processor's truncation gives INT_MIN where a value does not fit.
inline Words truncateLanes(Lanes f)
{
    return Words(_mm256_cvttpd_epi32(__m256d(f)));
}

// Four rows of four values are transposed into the four lanes of each
// component from their 128-bit halves: a half loaded into the upper half of a
// register costs no shuffle, so one unpack gives each component, where whole
// rows would need an unpack and a cross-lane permute.
template <int D>
inline void loadRows(double const* table, std::uint32_t const* at, Lanes (&grad)[D])
{
    double const* const r0 = table + at[0];
    double const* const r1 = table + at[1];
    double const* const r2 = table + at[2];
    double const* const r3 = table + at[3];
    // t0 = r0.0 r0.1 r2.0 r2.1, t1 = r1.0 r1.1 r3.0 r3.1; t2 and t3 the same
    // for values 2 and 3.
    __m256d const t0 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r0)), _mm_load_pd(r2), 1);
    __m256d const t1 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r1)), _mm_load_pd(r3), 1);
    __m256d const t2 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r0 + 2)), _mm_load_pd(r2 + 2), 1);
    __m256d const t3 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(r1 + 2)), _mm_load_pd(r3 + 2), 1);
    __m256d const c[4] = {_mm256_unpacklo_pd(t0, t1), _mm256_unpackhi_pd(t0, t1), _mm256_unpacklo_pd(t2, t3),
                          _mm256_unpackhi_pd(t2, t3)};
    for (int k = 0; k < D; ++k)
        grad[k] = Lanes(c[k]);
}

// The row numbers to scalar registers two at a time, straight from the
// vector registers: a store and reloads would put the forwarding latency on
// the path from each hash to its rows.
inline void rowNumbers(Pair row, std::uint32_t (&at)[2 * kLanes])
{
    __m256i const v = __m256i(row);
    __m128i const x0 = _mm256_castsi256_si128(v);
    __m128i const x1 = _mm256_extracti128_si256(v, 1);
    std::uint64_t const q[4] = {std::uint64_t(_mm_cvtsi128_si64(x0)), std::uint64_t(_mm_extract_epi64(x0, 1)),
                                std::uint64_t(_mm_cvtsi128_si64(x1)), std::uint64_t(_mm_extract_epi64(x1, 1))};
    std::memcpy(at, q, sizeof q);
}
#include "samplers/zkQuorNoiseBatchKernel.inl"
} // namespace Wide256
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512cd,avx2,prefer-vector-width=512")
namespace Wide512
{
// Eight lanes a block: one 512-bit register a quantity.
constexpr int kLanes = 8;
constexpr bool kGroupsLanes = true;
constexpr bool kWholeTriples = true;
// A block's lanes grouped by the seed of their cell's lowest corner (see
// cornersByGroup), kept for the block's next evaluation.
struct LaneGroups
{
    __m256i seed;   // each lane's seed, as grouped
    __m512i row;    // each lane's group times four, in 64-bit words
    __m128i seeds;  // the groups' seeds, zero past the last group
    bool fits;      // at most four groups, and row and seeds set
    int count;      // the number of groups
};
#include "samplers/zkQuorNoiseBatchLanes.inl"

inline Lanes floorLanes(Lanes x)
{
    return Lanes(_mm512_roundscale_pd(__m512d(x), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

// Eight points of three floats come in and go out whole: two loads or stores
// and a permute a coordinate, where point by point each value would take a
// load or store and an insert or extraction of its own. Float i of the eight
// points is coordinate i % 3 of point i / 3.
inline void loadTriples(float const* in, Lanes (&P)[4])
{
    __m512 const low = _mm512_loadu_ps(in);
    __m512 const high = _mm512_castps256_ps512(_mm256_loadu_ps(in + 16));
    for (int k = 0; k < 3; ++k)
    {
        __m512i const at = _mm512_setr_epi32(k, k + 3, k + 6, k + 9, k + 12, k + 15, k + 18, k + 21, 0, 0, 0, 0, 0,
                                             0, 0, 0);
        P[k] = Lanes(_mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutex2var_ps(low, at, high))));
    }
    P[3] = Lanes{};
}

// Each value rounded to float and mapped to 0..1 as in storeBlock, the three
// coordinates of each point side by side.
inline void storeTriples(Lanes const (&values)[3], float* out)
{
    __m256 const half = _mm256_set1_ps(0.5f);
    __m256 f[3];
    for (int c = 0; c < 3; ++c)
        f[c] = _mm256_add_ps(_mm256_mul_ps(_mm512_cvtpd_ps(__m512d(values[c])), half), half);
    // Coordinates 0 and 1 of the points at 0 to 15 of `pair`, coordinate 2 at
    // 16 to 23 of the permutes' second source.
    __m512 const pair = _mm512_insertf32x8(_mm512_castps256_ps512(f[0]), f[1], 1);
    __m512 const third = _mm512_castps256_ps512(f[2]);
    std::int32_t at[24];
    for (int i = 0; i < 24; ++i)
        at[i] = (i % 3) * 8 + i / 3;
    __m512i const first = _mm512_loadu_si512(at);
    __m512i const rest = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(at + 16)));
    _mm512_storeu_ps(out, _mm512_permutex2var_ps(pair, first, third));
    _mm256_storeu_ps(out + 16, _mm512_castps512_ps256(_mm512_permutex2var_ps(pair, rest, third)));
}

inline Words truncateLanes(Lanes f)
{
    return Words(_mm512_cvttpd_epi32(__m512d(f)));
}

// As on the 256-bit path, the row numbers leave the vector registers two at a
// time by extraction.
inline void rowNumbers(Pair row, std::uint32_t (&at)[2 * kLanes])
{
    __m512i const v = __m512i(row);
    __m256i const low = _mm512_castsi512_si256(v);
    __m256i const high = _mm512_extracti64x4_epi64(v, 1);
    __m128i const x[4] = {_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1),
                          _mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1)};
    std::uint64_t q[8];
    for (int j = 0; j < 4; ++j)
    {
        q[2 * j] = std::uint64_t(_mm_cvtsi128_si64(x[j]));
        q[2 * j + 1] = std::uint64_t(_mm_extract_epi64(x[j], 1));
    }
    std::memcpy(at, q, sizeof q);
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

// For each set of leading lanes (bit l: lane l leads its group), the number
// of each lane's group: how many leading lanes come before it.
struct GroupRanks
{
    alignas(64) std::uint8_t rank[256][8];

    GroupRanks()
    {
        for (int leaders = 0; leaders < 256; ++leaders)
            for (int lane = 0; lane < 8; ++lane)
                rank[leaders][lane] = std::uint8_t(__builtin_popcount(unsigned(leaders) & ((1u << lane) - 1u)));
    }
};

GroupRanks const kGroupRanks;

// The lanes of a block grouped by their seeds: each lane's conflict bits
// mark the earlier lanes with its seed, and a lane with none leads its group.
inline void groupLanes(__m256i seed, LaneGroups& groups)
{
    constexpr int kGroups = 4;
    groups.seed = seed;
    __m256i const conflict = _mm256_conflict_epi32(seed);
    __mmask8 const leaders = _mm256_cmpeq_epi32_mask(conflict, _mm256_setzero_si256());
    groups.count = __builtin_popcount(unsigned(leaders));
    groups.fits = groups.count <= kGroups;
    if (!groups.fits)
        return;
    // Each lane's leader, the lowest of its conflict bits or itself, and the
    // number of that leader's group.
    __m256i const lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i const lowest = _mm256_and_si256(conflict, _mm256_sub_epi32(_mm256_setzero_si256(), conflict));
    __m256i const leader =
        _mm256_mask_sub_epi32(lanes, __mmask8(~leaders), _mm256_set1_epi32(31), _mm256_lzcnt_epi32(lowest));
    __m256i const ranks = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(kGroupRanks.rank[leaders])));
    __m256i const group = _mm256_permutexvar_epi32(leader, ranks);
    groups.row = _mm512_slli_epi64(_mm512_cvtepu32_epi64(group), 2);
    groups.seeds = _mm256_castsi256_si128(_mm256_maskz_compress_epi32(leaders, seed));
}

// The groups of seeds that are the grouped ones moved by one amount in every
// lane (the cell of a point's next output, mostly) are the same groups: two
// lanes share a seed after the move exactly where they shared one before.
// Only the groups' seeds move; any other seeds are grouped anew.
inline void regroupLanes(__m256i seed, LaneGroups& groups)
{
    __m256i const shift = _mm256_sub_epi32(seed, groups.seed);
    __m256i const first = _mm256_broadcastd_epi32(_mm256_castsi256_si128(shift));
    if (_mm256_cmpeq_epi32_mask(shift, first) != 0xff)
    {
        groupLanes(seed, groups);
        return;
    }
    groups.seed = seed;
    groups.seeds = _mm_add_epi32(groups.seeds, _mm256_castsi256_si128(first));
}

// The gradients of one corner at every lane of a block whose lanes fall in
// kGroups groups, from the groups' rows of the corner starting at table + r[g]:
// each lane's gradient picked out of them by a permute (`pick`, see
// groupPicks), or broadcast from the one group's row.
template <int D, int kGroups>
__attribute__((always_inline)) inline void groupGradients(double const* table, std::uint32_t const* r,
                                                          __m512i const (&pick)[D], Lanes (&grad)[D])
{
    if constexpr (kGroups == 1)
    {
        for (int k = 0; k < D; ++k)
            grad[k] = Lanes(_mm512_set1_pd(table[r[0] + std::uint32_t(k)]));
        return;
    }
    __m512d const low = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(table + r[0])),
                                           _mm256_load_pd(table + r[1]), 1);
    if constexpr (kGroups == 4)
    {
        __m512d const high = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(table + r[2])),
                                                _mm256_load_pd(table + r[3]), 1);
        for (int k = 0; k < D; ++k)
            grad[k] = Lanes(_mm512_permutex2var_pd(low, pick[k], high));
    }
    else
    {
        for (int k = 0; k < D; ++k)
            grad[k] = Lanes(_mm512_permutexvar_pd(pick[k], low));
    }
}

// Lane l's value k of a corner sits at 4 group(l) + k in the rows of groups 0
// and 1 (followed by those of groups 2 and 3).
template <int D>
inline void groupPicks(LaneGroups const& groups, __m512i (&pick)[D])
{
    for (int k = 0; k < D; ++k)
        pick[k] = _mm512_add_epi64(groups.row, _mm512_set1_epi64(k));
}

// The groups' seeds (zero past the last group: its rows are loaded and never
// picked) repeated in each kGroups words of a 16-word vector.
template <int kGroups>
inline Pair groupSeeds(LaneGroups const& groups)
{
    return kGroups == 4   ? Pair(_mm512_broadcast_i32x4(groups.seeds))
           : kGroups == 2 ? Pair(_mm512_broadcastq_epi64(groups.seeds))
                          : Pair(_mm512_broadcastd_epi32(groups.seeds));
}

// The corners of a block whose lanes have at most four distinct seeds: the
// seeds of the groups of lanes that share one are hashed once, kGroups (four,
// or two or one where there are no more) to each corner's part of a 16-word
// vector, each group's row of a corner loaded once, and every lane's gradient
// picked out of the rows of the groups (see groupGradients). The values are
// then those of cornersByLane, bit for bit: the same gradients meet the same
// offsets in the same operations.
template <int D, int kGroups>
__attribute__((always_inline)) inline void cornersOfGroups(Cell<D> const& cell, double const* table,
                                                          Lanes (&values)[1 << D], LaneGroups const& groups)
{
    static_assert(kRowStride<D> == 4, "rows of four values");
    constexpr int kCorners = 1 << D;
    constexpr int kPerHash = 16 / kGroups;
    Pair const parts = groupSeeds<kGroups>(groups);
    // The row numbers of corner c at at[c][0 .. kGroups - 1], 16 words a
    // hash (past the last corner where one group fills less).
    alignas(64) std::uint32_t at[(kCorners * kGroups + 15) / 16 * 16 / kGroups][kGroups];
    for (int first = 0; first < kCorners; first += kPerHash)
    {
        Pair offsets;
        for (int word = 0; word < 16; ++word)
            offsets[word] = cornerOffset<D>(first + word / kGroups);
        Pair const rows = rowsOfSeeds<kRowShift<D>>(parts + offsets);
        std::memcpy(at[first], &rows, sizeof rows);
    }
    // The row numbers are read back from memory, not extracted from the
    // vector registers: the loads use the load ports, the extractions would
    // use the vector ports the rest of the block is waiting for.
    asm("" : "+m"(at));
    __m512i pick[D];
    groupPicks<D>(groups, pick);
#pragma GCC unroll 16
    for (int corner = 0; corner < kCorners; ++corner)
    {
        Lanes grad[D];
        groupGradients<D, kGroups>(table, at[corner], pick, grad);
        values[corner] = cornerValue<D>(corner, cell, grad);
    }
}

// Every corner's value from the rows of the groups of the block's lanes
// (see cornersOfGroups), or false where they are more than four. `related`:
// the cell may be the last one grouped in `groups` moved along the lattice,
// whose grouping is then checked and reused.
template <int D>
__attribute__((always_inline)) inline bool cornersByGroup(Cell<D> const& cell, double const* table,
                                                         Lanes (&values)[1 << D], LaneGroups& groups, bool related)
{
    __m256i const seed = _mm512_castsi512_si256(__m512i(cell.base));
    if (related)
        regroupLanes(seed, groups);
    else
        groupLanes(seed, groups);
    if (!groups.fits)
        return false;
    if (groups.count == 1)
        cornersOfGroups<D, 1>(cell, table, values, groups);
    else if (groups.count == 2)
        cornersOfGroups<D, 2>(cell, table, values, groups);
    else
        cornersOfGroups<D, 4>(cell, table, values, groups);
    return true;
}

// The words of outputsOfGroups's hashes, worked out once: hash h's word w
// holds group g's seed of corner c of output o where 16 h + w is
// (o 2^D + c) kGroups + g; `offsets` holds the corner's offset from the
// lowest corner's seed (see cornerOffset), and bit w of from[h][o] is set
// where the word belongs to output o or a later one.
template <int D, int O, int kGroups>
struct OutputWords
{
    static constexpr int kPerOutput = (1 << D) * kGroups;
    static constexpr int kHashes = (O * kPerOutput + 15) / 16;
    alignas(64) std::uint32_t offsets[kHashes][16] = {};
    std::uint16_t from[kHashes][O] = {};

    constexpr OutputWords()
    {
        for (int hash = 0; hash < kHashes; ++hash)
            for (int word = 0; word < 16; ++word)
            {
                int const n = 16 * hash + word;
                offsets[hash][word] = cornerOffset<D>(n / kGroups % (1 << D));
                for (int o = 0; o < O; ++o)
                    if (n / kPerOutput >= o)
                        from[hash][o] = std::uint16_t(from[hash][o] | (1u << word));
            }
    }
};

// The corners of every output of a block at once, the outputs' cells sharing
// their offsets and their lanes' grouping (see planOutputs): the seeds of
// all of them hashed together, 16 words a hash, and each corner of each
// output blended into its noise as soon as it is known (see blendCorner), so
// that the loads of one output overlap the arithmetic of the others.
template <int D, int O, int kGroups>
__attribute__((always_inline)) inline void outputsOfGroups(Cell<D> const& cell, Pair const (&shifts)[O],
                                                          double const* table, LaneGroups const& groups,
                                                          Lanes (&noise)[O])
{
    static_assert(kRowStride<D> == 4, "rows of four values");
    constexpr int kCorners = 1 << D;
    constexpr int kHashes = OutputWords<D, O, kGroups>::kHashes;
    Pair const parts = groupSeeds<kGroups>(groups);
    // Group g's row number of corner c of output o at at[(o kCorners + c)
    // kGroups + g].
    alignas(64) std::uint32_t at[kHashes * 16];
    static constexpr OutputWords<D, O, kGroups> kWords{};
#pragma GCC unroll 8
    for (int hash = 0; hash < kHashes; ++hash)
    {
        Pair shift = shifts[0];
        for (int o = 1; o < O; ++o)
            if (kWords.from[hash][o] != 0)
                shift = Pair(_mm512_mask_blend_epi32(__mmask16(kWords.from[hash][o]), __m512i(shift),
                                                     __m512i(shifts[o])));
        Pair offsets;
        std::memcpy(&offsets, kWords.offsets[hash], sizeof offsets);
        Pair const rows = rowsOfSeeds<kRowShift<D>>(parts + shift + offsets);
        std::memcpy(at + 16 * hash, &rows, sizeof rows);
    }
    // Read back from memory, as in cornersOfGroups.
    asm("" : "+m"(at));
    __m512i pick[D];
    groupPicks<D>(groups, pick);
    Fades<D> const fades = fadesOf<D>(cell);
#pragma GCC unroll 4
    for (int o = 0; o < O; ++o)
    {
        Lanes below[D];
#pragma GCC unroll 8
        for (int corner = 0; corner < kCorners; ++corner)
        {
            Lanes grad[D];
            groupGradients<D, kGroups>(table, at + (o * kCorners + corner) * kGroups, pick, grad);
            blendCorner<D>(corner, cornerValue<D>(corner, cell, grad), fades, below, noise[o]);
        }
    }
}

// Whether the outputs of a block can go through their corners together
// (outputsOfPlan): their cells are one another moved along the lattice with
// every lane's offsets the same bit for bit (the coordinates moved by 1000
// exactly), and so their fades, each output's seeds are the first's plus one
// amount in every lane, so that the lanes group alike at every output, and
// they fall in at most four groups.
template <int D, int O>
__attribute__((always_inline)) inline void planOutputs(Cell<D> const (&cells)[O], OutputsPlan<O>& plan)
{
    plan.together = false;
    __mmask8 moved = 0;
    for (int o = 1; o < O; ++o)
        for (int k = 0; k < D; ++k)
            moved |= _mm512_cmpneq_epi64_mask(__m512i(cells[o].low[k]), __m512i(cells[0].low[k]));
    if (moved != 0)
        return;
    __m256i const seed = _mm512_castsi512_si256(__m512i(cells[0].base));
    plan.shifts[0] = Pair{};
    for (int o = 1; o < O; ++o)
    {
        __m256i const shift = _mm256_sub_epi32(_mm512_castsi512_si256(__m512i(cells[o].base)), seed);
        __m256i const first = _mm256_broadcastd_epi32(_mm256_castsi256_si128(shift));
        if (_mm256_cmpeq_epi32_mask(shift, first) != 0xff)
            return;
        plan.shifts[o] = Pair(_mm512_broadcastd_epi32(_mm256_castsi256_si128(shift)));
    }
    groupLanes(seed, plan.groups);
    plan.together = plan.groups.fits;
}

// The noise of every output of a block at once, as planned (see planOutputs
// and outputsOfGroups); `cell` is the first output's.
template <int D, int O>
__attribute__((always_inline)) inline void outputsOfPlan(Cell<D> const& cell, OutputsPlan<O> const& plan,
                                                        double const* table, Lanes (&noise)[O])
{
    if (plan.groups.count == 1)
        outputsOfGroups<D, O, 1>(cell, plan.shifts, table, plan.groups, noise);
    else if (plan.groups.count == 2)
        outputsOfGroups<D, O, 2>(cell, plan.shifts, table, plan.groups, noise);
    else
        outputsOfGroups<D, O, 4>(cell, plan.shifts, table, plan.groups, noise);
}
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
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512cd"))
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

bool noiseVectors(int outputs, float const* in, float* out, std::size_t count)
{
    switch (chosen())
    {
    case Path::Avx512: return Wide512::noiseVectorsDispatch(outputs, in, out, count);
    case Path::Avx2: return Wide256::noiseVectorsDispatch(outputs, in, out, count);
    default: return Portable::noiseVectorsDispatch(outputs, in, out, count);
    }
}

bool fbmVectors(int outputs, float const* in, float* out, std::size_t count, int octaves, double lacunarity,
                double gain)
{
    switch (chosen())
    {
    case Path::Avx512: return Wide512::fbmVectorsDispatch(outputs, in, out, count, octaves, lacunarity, gain);
    case Path::Avx2: return Wide256::fbmVectorsDispatch(outputs, in, out, count, octaves, lacunarity, gain);
    default: return Portable::fbmVectorsDispatch(outputs, in, out, count, octaves, lacunarity, gain);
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
