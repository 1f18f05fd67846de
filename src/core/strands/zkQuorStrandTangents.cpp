// The strand's curve as one cubic per segment, and the batch tangent query
// the smooth brush runs on it: for many arc lengths at once, the unit chord
// tangent of vinterpolate, turned and weighted, added to per-vertex sums.
// Then the curve's segments once more, for the batch queries that must give
// the very bits of vinterpolate and interpolate (the groom nodes').
#include "strands/zkQuorStrand.h"
#include "strands/zkQuorTangentKernels.h"
#include "strands/zkQuorCurveValues.h"

#include "foundation/zkUtils.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUOR_WIDE_TANGENTS 1
#endif

using Vec3f = zkQuorStrand::Vec3f;
using Matrix33f = zkQuorStrand::Matrix33f;

namespace
{

bool finite(Vec3f const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Floats after a segment table's arrays, so that the sixteen-lane query
// may read 32 floats from the start of any array.
constexpr std::size_t kTablePadding = 32;

// The number of CVs of a segment table of the given size.
std::size_t cvsOf(std::size_t tableSize)
{
    return (tableSize - kTablePadding + 13) / 14;
}

// Where the array of coefficient a<power> (y0 is power 0) of one axis
// starts, counted from the inverse widths, in a table of `rows` segments.
std::size_t coefficientOffset(std::size_t rows, int power, int axis)
{
    return rows * static_cast<std::size_t>(1 + 3 * power + axis);
}

// Four floats handled as one.
using Lanes = float __attribute__((vector_size(16)));

Lanes lanesAt(float const* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The arrays of a segment table with n CVs (n - 1 segments).
struct Table
{
    Table(float const* data, std::size_t n)
        : cvs(n), starts(data), inverse(data + cvs)
    {
        std::size_t const rows = cvs - 1;
        for (int power = 0; power < 4; ++power)
            for (int axis = 0; axis < 3; ++axis)
                coefficient[power][axis] = inverse + coefficientOffset(rows, power, axis);
    }

    std::size_t cvs;
    float const* starts;
    float const* inverse;
    float const* coefficient[4][3];
};

// Adds (unit(tangent) * rotation) * weight to sum i unless it is not finite.
inline void addTurned(std::size_t i, Vec3f const& tangent, Matrix33f const& rotation, float weight, float* x, float* y,
                      float* z)
{
    Vec3f const turned = ZK::unitVector(tangent) * rotation;
    if (finite(turned))
    {
        x[i] += turned.x * weight;
        y[i] += turned.y * weight;
        z[i] += turned.z * weight;
    }
}

#ifdef QUOR_WIDE_TANGENTS

bool detectWide()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

// The batch query eight lengths at a time, both chord ends of each in one
// sixteen-lane register (lower ends in lanes 0-7, upper ends in 8-15), over
// strands whose tables have at most 16 * Blocks CVs (Blocks 2 or 4): each
// array of a table then fits Blocks registers, a lane's segment is found by
// a binary search over the parameters and its coefficients are read by
// permutes. The sums stay in
// registers while every strand adds to them, in the strands' order. Every
// lane does the scalar query's operations in the same order (no fused
// multiply-adds), so the sums get the same bits; a chord too short to
// normalise directly takes the scalar step.
#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12's headers build some results from an undefined register, which
// its own flow analysis then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct WideStrand
{
    float const* table;
    std::size_t cvs;
    float length;
    float weight;
    Matrix33f const* rotation;
};

inline __mmask16 lowMask(std::size_t n)
{
    return n >= 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
}

inline __m256 upperHalf(__m512 v)
{
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}

// Entry `row` of each lane from an array of the given number of rows, at
// most 16 * Blocks. The loads may read past the array's end into the next
// array or the table's padding (32 floats); no row reaches those entries.
template <int Blocks>
inline __m512 pick(float const* array, std::size_t rows, __m512i row)
{
    __m512 const low = _mm512_permutex2var_ps(_mm512_loadu_ps(array), row, _mm512_loadu_ps(array + 16));
    if constexpr (Blocks == 2)
        return low;
    else
    {
        __m512 const high =
            _mm512_permutex2var_ps(_mm512_maskz_loadu_ps(lowMask(rows > 32 ? rows - 32 : 0), array + 32), row,
                                   _mm512_maskz_loadu_ps(lowMask(rows > 48 ? rows - 48 : 0), array + 48));
        return _mm512_mask_mov_ps(low, _mm512_cmpge_epi32_mask(row, _mm512_set1_epi32(32)), high);
    }
}

// The CV parameters of a table, 16 to a register, infinity past the last
// (so that a search never picks them).
template <int Blocks>
struct Starts
{
    Starts(float const* starts, std::size_t cvs)
    {
        __m512 const infinity = _mm512_set1_ps(std::numeric_limits<float>::infinity());
        for (int b = 0; b < Blocks; ++b)
        {
            std::size_t const first = 16 * static_cast<std::size_t>(b);
            part[b] = _mm512_mask_loadu_ps(infinity, lowMask(cvs > first ? cvs - first : 0), starts + first);
        }
    }

    __m512 at(__m512i row) const
    {
        __m512 const low = _mm512_permutex2var_ps(part[0], row, part[1]);
        if constexpr (Blocks == 2)
            return low;
        else
            return _mm512_mask_mov_ps(low, _mm512_cmpge_epi32_mask(row, _mm512_set1_epi32(32)),
                                      _mm512_permutex2var_ps(part[2], row, part[3]));
    }

    __m512 part[Blocks];
};

// t * rotation, column `column` of it, in the order of Imath's product.
inline __m256 turned(Matrix33f const& r, int column, __m256 tx, __m256 ty, __m256 tz)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(tx, _mm256_set1_ps(r[0][column])),
                                       _mm256_mul_ps(ty, _mm256_set1_ps(r[1][column]))),
                         _mm256_mul_ps(tz, _mm256_set1_ps(r[2][column])));
}

template <int Blocks>
void wideSums(float const* d, std::size_t count, WideStrand const* strands, std::size_t strandCount, float* x,
              float* y, float* z)
{
    constexpr std::size_t kChunks = 3; // eight lengths each
    __m256 const one8 = _mm256_set1_ps(1.0f);
    __m256 const tinyLength = _mm256_set1_ps(2.0f * std::numeric_limits<float>::min());
    __m256 const zero8 = _mm256_setzero_ps();

    for (std::size_t first = 0; first < count; first += 8 * kChunks)
    {
        __m256 lengths[kChunks];
        __m256i store[kChunks];
        __m256 sx[kChunks], sy[kChunks], sz[kChunks];
        #pragma GCC unroll 3
        for (std::size_t c = 0; c < kChunks; ++c)
        {
            // Chunks past the end hold no lengths (their masks are empty):
            // they are computed and never stored.
            std::size_t const at = std::min(first + 8 * c, count);
            std::size_t const m = std::min<std::size_t>(8, count - at);
            store[c] = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(m)), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
            lengths[c] = _mm256_maskload_ps(d + at, store[c]);
            sx[c] = _mm256_maskload_ps(x + at, store[c]);
            sy[c] = _mm256_maskload_ps(y + at, store[c]);
            sz[c] = _mm256_maskload_ps(z + at, store[c]);
        }
        for (std::size_t k = 0; k < strandCount; ++k)
        {
            WideStrand const& strand = strands[k];
            std::size_t const cvs = strand.cvs;
            std::size_t const rows = cvs - 1;
            float const* const starts = strand.table;
            float const* const inverses = starts + cvs;
            auto const coefficient = [&](int power, int axis) {
                return inverses + coefficientOffset(rows, power, axis);
            };
            Starts<Blocks> const start(starts, cvs);
            __m256 const length = _mm256_set1_ps(strand.length);
            Matrix33f const& r = *strand.rotation;
            __m256 const w = _mm256_set1_ps(strand.weight);
            // Each step for the three chunks at once: they do not wait on
            // each other.
            __m512 t[kChunks];
            #pragma GCC unroll 3
            for (std::size_t c = 0; c < kChunks; ++c)
            {
                // u = clamp01(d / length), NaN to 0; the chord ends as
                // tangentChord picks them (u + 0.01 is never below 0).
                __m256 const u = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(lengths[c], length), zero8), one8);
                __m256 upper = _mm256_add_ps(u, _mm256_set1_ps(0.01f));
                __m256 const over = _mm256_cmp_ps(upper, one8, _CMP_GT_OQ);
                __m256 lower = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(upper, _mm256_set1_ps(0.02f)), zero8), one8);
                upper = _mm256_blendv_ps(upper, one8, over);
                lower = _mm256_blendv_ps(lower, _mm256_set1_ps(0.98f), over);
                t[c] = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lower)),
                                                           _mm256_castps_pd(upper), 1));
            }
            // The segment of t: the last CV whose parameter is not above t
            // (CV 0 lies below 0 and t is in [0, 1]).
            __m512i row[kChunks];
            #pragma GCC unroll 3
            for (std::size_t c = 0; c < kChunks; ++c)
                row[c] = _mm512_setzero_si512();
            #pragma GCC unroll 6
            for (int step = 8 * Blocks; step > 0; step /= 2)
                #pragma GCC unroll 3
                for (std::size_t c = 0; c < kChunks; ++c)
                {
                    __m512i const next = _mm512_add_epi32(row[c], _mm512_set1_epi32(step));
                    __m512 const s = start.at(next);
                    row[c] = _mm512_mask_mov_epi32(row[c], _mm512_cmp_ps_mask(s, t[c], _CMP_LE_OQ), next);
                }
            __m512 h[kChunks];
            #pragma GCC unroll 3
            for (std::size_t c = 0; c < kChunks; ++c)
                h[c] = _mm512_mul_ps(_mm512_sub_ps(t[c], start.at(row[c])), pick<Blocks>(inverses, rows, row[c]));
            __m256 chord[3][kChunks];
            #pragma GCC unroll 3
            for (int axis = 0; axis < 3; ++axis)
            {
                #pragma GCC unroll 3
                for (std::size_t c = 0; c < kChunks; ++c)
                {
                    __m512 v = _mm512_mul_ps(h[c], pick<Blocks>(coefficient(3, axis), rows, row[c]));
                    v = _mm512_mul_ps(h[c], _mm512_add_ps(pick<Blocks>(coefficient(2, axis), rows, row[c]), v));
                    v = _mm512_mul_ps(h[c], _mm512_add_ps(pick<Blocks>(coefficient(1, axis), rows, row[c]), v));
                    v = _mm512_add_ps(pick<Blocks>(coefficient(0, axis), rows, row[c]), v);
                    chord[axis][c] = _mm256_sub_ps(upperHalf(v), _mm512_castps512_ps256(v));
                }
            }
            #pragma GCC unroll 3
            for (std::size_t c = 0; c < kChunks; ++c)
            {
                __m256 const X = chord[0][c], Y = chord[1][c], Z = chord[2][c];
                __m256 const L2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(X, X), _mm256_mul_ps(Y, Y)), _mm256_mul_ps(Z, Z));
                __m256 const inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(L2));
                __m256 const TX = _mm256_mul_ps(X, inverse);
                __m256 const TY = _mm256_mul_ps(Y, inverse);
                __m256 const TZ = _mm256_mul_ps(Z, inverse);
                __m256 const RX = turned(r, 0, TX, TY, TZ);
                __m256 const RY = turned(r, 1, TX, TY, TZ);
                __m256 const RZ = turned(r, 2, TX, TY, TZ);
                // x - x is 0 exactly for a finite x; short chords wait for
                // the scalar step.
                __m256 const small = _mm256_cmp_ps(L2, tinyLength, _CMP_LT_OQ);
                __m256 const use = _mm256_andnot_ps(
                    small, _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(RX, RX), zero8, _CMP_EQ_OQ),
                                                       _mm256_cmp_ps(_mm256_sub_ps(RY, RY), zero8, _CMP_EQ_OQ)),
                                         _mm256_cmp_ps(_mm256_sub_ps(RZ, RZ), zero8, _CMP_EQ_OQ)));
                sx[c] = _mm256_blendv_ps(sx[c], _mm256_add_ps(sx[c], _mm256_mul_ps(RX, w)), use);
                sy[c] = _mm256_blendv_ps(sy[c], _mm256_add_ps(sy[c], _mm256_mul_ps(RY, w)), use);
                sz[c] = _mm256_blendv_ps(sz[c], _mm256_add_ps(sz[c], _mm256_mul_ps(RZ, w)), use);
                int const shortLanes = _mm256_movemask_ps(small) & _mm256_movemask_ps(_mm256_castsi256_ps(store[c]));
                if (shortLanes)
                {
                    alignas(32) float ax[8], ay[8], az[8], cx[8], cy[8], cz[8];
                    _mm256_store_ps(ax, sx[c]);
                    _mm256_store_ps(ay, sy[c]);
                    _mm256_store_ps(az, sz[c]);
                    _mm256_store_ps(cx, X);
                    _mm256_store_ps(cy, Y);
                    _mm256_store_ps(cz, Z);
                    for (std::size_t lane = 0; lane < 8; ++lane)
                        if (shortLanes & (1 << lane))
                            addTurned(lane, Vec3f(cx[lane], cy[lane], cz[lane]), r, strand.weight, ax, ay, az);
                    sx[c] = _mm256_load_ps(ax);
                    sy[c] = _mm256_load_ps(ay);
                    sz[c] = _mm256_load_ps(az);
                }
            }
        }
        #pragma GCC unroll 3
        for (std::size_t c = 0; c < kChunks; ++c)
        {
            std::size_t const at = std::min(first + 8 * c, count);
            _mm256_maskstore_ps(x + at, store[c], sx[c]);
            _mm256_maskstore_ps(y + at, store[c], sy[c]);
            _mm256_maskstore_ps(z + at, store[c], sz[c]);
        }
    }
}
#pragma GCC diagnostic pop
#pragma GCC pop_options

#else

bool detectWide()
{
    return false;
}

#endif

bool const kWideAvailable = detectWide();
std::atomic<bool> wideEnabled{kWideAvailable};

// The table of a ZK::CurveValues: its CV count n and array width w first,
// then the arrays, then the CV parameters.
enum ExactArray
{
    kStart,
    kWidth,
    kCube,
    kThreeWidth,
    kCubic,
    kValue,               // x, y, z
    kDelta = kValue + 3,  // x, y, z
    kSlopeSum = kDelta + 3,
    kStartSlope = kSlopeSum + 3,
    kExactArrays = kStartSlope + 3
};

// The most CVs of a table the wide queries take; a table's parameters are
// followed by infinities up to this many.
constexpr std::size_t kWideCvs = 17;

// The table's CV count and array width.
constexpr std::size_t kHeader = 2;

struct Exact
{
    Exact() = default;
    explicit Exact(std::vector<double> const& table)
        : cvs(static_cast<std::size_t>(table[0])), width(static_cast<std::size_t>(table[1])),
          data(table.data() + kHeader)
    {
    }

    double const* array(int which) const { return data + static_cast<std::size_t>(which) * width; }
    double const* parameters() const { return data + kExactArrays * width; }

    std::size_t cvs = 0;
    std::size_t width = 0;
    double const* data = nullptr;
};

// The value at t of the curve whose table this is, as Curve::getValue
// computes it: the segment is the one that the first CV above t ends
// (between the second CV and the last), and a cubic segment's value is
// its Hermite polynomial in the same operations, in double precision.
Vec3f exactValue(Exact const& table, float t)
{
    double const* const parameters = table.parameters();
    // No CV lies above a NaN: its segment is the last.
    std::size_t end = std::isnan(t) ? table.cvs : 0;
    while (end < table.cvs && parameters[end] <= double(t))
        ++end;
    std::size_t const k = std::min(std::max<std::size_t>(end, 1), table.cvs - 1) - 1;
    Vec3f value;
    if (table.array(kCubic)[k] == 0.0)
    {
        for (int c = 0; c < 3; ++c)
            value[c] = static_cast<float>(table.array(kValue + c)[k]);
        return value;
    }
    double const d = table.array(kWidth)[k];
    double const x = double(t) - table.array(kStart)[k];
    double const rise = table.array(kThreeWidth)[k] - 2.0 * x;
    double const fall = x - d;
    for (int c = 0; c < 3; ++c)
    {
        double const a = table.array(kDelta + c)[k] * rise * x;
        double const b = (table.array(kSlopeSum + c)[k] * x - table.array(kStartSlope + c)[k]) * fall * d;
        value[c] = static_cast<float>(table.array(kValue + c)[k] + x * (a + b) / table.array(kCube)[k]);
    }
    return value;
}

#ifdef QUOR_WIDE_TANGENTS
#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// exactValue of eight parameters in each of N batches, each lane on the
// segment k of its table (pick(b, array) gives each lane of batch b its
// segment's entry of an array): each lane does exactValue's operations in
// the same order (no fused multiply-adds), so it gets the same bits; x, y
// and z as floats. The batches go through each step side by side, so that
// none waits on the latency of its own last step.
template <int N, typename Pick>
inline void wideExactSegments(__m512d const* td, Pick const& pick, __m256 (*out)[3])
{
    __mmask8 cubic[N];
    __m512d d[N], x[N], rise[N], fall[N];
    #pragma GCC unroll 4
    for (int b = 0; b < N; ++b)
    {
        cubic[b] = _mm512_cmp_pd_mask(pick(b, kCubic), _mm512_setzero_pd(), _CMP_NEQ_UQ);
        d[b] = pick(b, kWidth);
        x[b] = _mm512_sub_pd(td[b], pick(b, kStart));
        rise[b] = _mm512_sub_pd(pick(b, kThreeWidth), _mm512_mul_pd(_mm512_set1_pd(2.0), x[b]));
        fall[b] = _mm512_sub_pd(x[b], d[b]);
    }
    for (int c = 0; c < 3; ++c)
    {
        #pragma GCC unroll 4
        for (int b = 0; b < N; ++b)
        {
            __m512d const y0 = pick(b, kValue + c);
            __m512d const a = _mm512_mul_pd(_mm512_mul_pd(pick(b, kDelta + c), rise[b]), x[b]);
            __m512d const s = _mm512_mul_pd(
                _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(pick(b, kSlopeSum + c), x[b]), pick(b, kStartSlope + c)),
                              fall[b]),
                d[b]);
            __m512d const v =
                _mm512_add_pd(y0, _mm512_div_pd(_mm512_mul_pd(x[b], _mm512_add_pd(a, s)), pick(b, kCube)));
            out[b][c] = _mm512_cvtpd_ps(_mm512_mask_blend_pd(cubic[b], y0, v));
        }
    }
}

// The lanes of a pair batch that read the second table: with its lower
// chord ends in float lanes 2 and 3, its upper ends in 6 and 7.
constexpr __mmask8 kSecondOfPair = 0xcc;

// exactValue of the eight parameters of each of N batches, batch b on
// first[b], or when second is given, a pair batch whose lanes
// kSecondOfPair read second[b] (both tables then of at most 8 segments).
template <int N, bool Paired>
inline void wideExactBatches(Exact const* const* first, Exact const* const* second, __m256 const* tf,
                             __m256 (*out)[3])
{
    __m512i const one = _mm512_set1_epi64(1);
    auto const perLane = [&](int b, long long a, long long c) {
        return Paired ? _mm512_mask_blend_epi64(kSecondOfPair, _mm512_set1_epi64(a), _mm512_set1_epi64(c))
                      : _mm512_set1_epi64(a);
    };
    // The segment of a lane is the number of inner CVs (all but the first
    // and the last, the parameters being sorted) whose parameter is not
    // above its parameter, at most the last segment, which a NaN takes.
    __m512d td[N];
    __m512i k[N], last[N];
    std::size_t most = 0;
    #pragma GCC unroll 4
    for (int b = 0; b < N; ++b)
    {
        Exact const& other = Paired ? *second[b] : *first[b];
        td[b] = _mm512_cvtps_pd(tf[b]);
        last[b] = perLane(b, static_cast<long long>(first[b]->cvs - 2), static_cast<long long>(other.cvs - 2));
        k[b] = _mm512_maskz_mov_epi64(_mm512_cmp_pd_mask(td[b], td[b], _CMP_UNORD_Q), last[b]);
        most = std::max({most, first[b]->cvs, other.cvs});
    }
    // Past its CVs a table's parameters are infinite; what a lane counts
    // there (its last CV, or infinities for an infinite parameter) the
    // clamp takes off.
    if constexpr (Paired)
        for (std::size_t i = 1; i + 1 < most; ++i)
            #pragma GCC unroll 4
            for (int b = 0; b < N; ++b)
            {
                __m512d const parameter = _mm512_mask_blend_pd(kSecondOfPair, _mm512_set1_pd(first[b]->parameters()[i]),
                                                               _mm512_set1_pd(second[b]->parameters()[i]));
                k[b] = _mm512_mask_add_epi64(k[b], _mm512_cmp_pd_mask(parameter, td[b], _CMP_LE_OQ), k[b], one);
            }
    else
        for (std::size_t i = 1; i + 1 < most; ++i)
            #pragma GCC unroll 4
            for (int b = 0; b < N; ++b)
                k[b] = _mm512_mask_add_epi64(
                    k[b], _mm512_cmp_pd_mask(_mm512_set1_pd(first[b]->parameters()[i]), td[b], _CMP_LE_OQ), k[b],
                    one);
    #pragma GCC unroll 4
    for (int b = 0; b < N; ++b)
    {
        k[b] = _mm512_min_epi64(k[b], last[b]);
        // A pair's second table is the upper half of the two registers.
        if constexpr (Paired)
            k[b] = _mm512_mask_add_epi64(k[b], kSecondOfPair, k[b], _mm512_set1_epi64(8));
    }
    auto const pick = [&](int b, int which) {
        double const* const array = first[b]->array(which);
        double const* const upper = Paired ? second[b]->array(which) : array + 8;
        return _mm512_permutex2var_pd(_mm512_loadu_pd(array), k[b], _mm512_loadu_pd(upper));
    };
    wideExactSegments<N>(td, pick, out);
}

// Any number of batches, four at a time.
template <bool Paired>
inline void wideExactBatches(Exact const* const* first, Exact const* const* second, __m256 const* tf,
                             std::size_t count, __m256 (*out)[3])
{
    std::size_t b = 0;
    for (; b + 4 <= count; b += 4)
        wideExactBatches<4, Paired>(first + b, second + b, tf + b, out + b);
    switch (count - b)
    {
    case 3:
        wideExactBatches<3, Paired>(first + b, second + b, tf + b, out + b);
        break;
    case 2:
        wideExactBatches<2, Paired>(first + b, second + b, tf + b, out + b);
        break;
    case 1:
        wideExactBatches<1, Paired>(first + b, second + b, tf + b, out + b);
        break;
    default:
        break;
    }
}

inline void wideExactBatch(Exact const& table, __m256 tf, __m256& vx, __m256& vy, __m256& vz)
{
    Exact const* const tables[1] = {&table};
    __m256 out[1][3];
    wideExactBatches<1, false>(tables, tables, &tf, out);
    vx = out[0][0];
    vy = out[0][1];
    vz = out[0][2];
}

inline __m256 loadFirst(float const* p, std::size_t m)
{
    return _mm512_castps512_ps256(_mm512_maskz_loadu_ps(__mmask16((1u << m) - 1u), p));
}

inline void storeFirst(Vec3f* values, std::size_t m, __m256 vx, __m256 vy, __m256 vz)
{
    alignas(32) float out[3][8];
    _mm256_store_ps(out[0], vx);
    _mm256_store_ps(out[1], vy);
    _mm256_store_ps(out[2], vz);
    for (std::size_t i = 0; i < m; ++i)
        values[i] = Vec3f(out[0][i], out[1][i], out[2][i]);
}

void wideExactValues(Exact const& table, float const* t, std::size_t count, Vec3f* values)
{
    for (std::size_t first = 0; first < count; first += 8)
    {
        std::size_t const m = std::min<std::size_t>(8, count - first);
        __m256 vx, vy, vz;
        wideExactBatch(table, loadFirst(t + first, m), vx, vy, vz);
        storeFirst(values + first, m, vx, vy, vz);
    }
}

// vinterpolate's chord ends for the first m (at most 8) of the arc lengths
// d on a strand of the given length: the parameter clamped to [0, 1], then
// its chord ends.
inline void wideChordEnds(__m256 length, float const* d, std::size_t m, __m256& lower, __m256& upper)
{
    __m256 const zero = _mm256_setzero_ps();
    __m256 const one = _mm256_set1_ps(1.0f);
    __m256 const u = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(loadFirst(d, m), length), zero), one);
    upper = _mm256_add_ps(u, _mm256_set1_ps(0.01f));
    lower = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(upper, _mm256_set1_ps(0.02f)), zero), one);
    __m256 const over = _mm256_cmp_ps(upper, one, _CMP_GT_OQ);
    __m256 const under = _mm256_cmp_ps(upper, zero, _CMP_LT_OQ);
    lower = _mm256_blendv_ps(_mm256_blendv_ps(lower, _mm256_set1_ps(0.98f), over), zero, under);
    upper = _mm256_blendv_ps(_mm256_blendv_ps(upper, one, over), zero, under);
}

// The batches that give the curve's values at the chord ends of m lengths:
// for up to four lengths one, with the lower ends in lanes 0-3 and the
// upper ends in lanes 4-7; else two, the lower ends and the upper ends.
inline std::size_t chordBatches(std::size_t m, __m256 lower, __m256 upper, __m256* batches)
{
    if (m <= 4)
    {
        batches[0] = _mm256_permute2f128_ps(lower, upper, 0x20);
        return 1;
    }
    batches[0] = lower;
    batches[1] = upper;
    return 2;
}

// The chords between the values of chordBatches' batches normalised as
// Imath does (a chord too short to normalise directly takes the scalar
// step), for the first m lanes.
inline void wideUnitChords(std::size_t m, __m256 const (*values)[3], __m256& tx, __m256& ty, __m256& tz)
{
    __m256 ax = values[0][0], ay = values[0][1], az = values[0][2];
    __m256 bx, by, bz;
    if (m <= 4)
    {
        bx = _mm256_permute2f128_ps(ax, ax, 0x01);
        by = _mm256_permute2f128_ps(ay, ay, 0x01);
        bz = _mm256_permute2f128_ps(az, az, 0x01);
    }
    else
    {
        bx = values[1][0];
        by = values[1][1];
        bz = values[1][2];
    }
    __m256 const X = _mm256_sub_ps(bx, ax);
    __m256 const Y = _mm256_sub_ps(by, ay);
    __m256 const Z = _mm256_sub_ps(bz, az);
    __m256 const L2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(X, X), _mm256_mul_ps(Y, Y)), _mm256_mul_ps(Z, Z));
    __m256 const L = _mm256_sqrt_ps(L2);
    tx = _mm256_div_ps(X, L);
    ty = _mm256_div_ps(Y, L);
    tz = _mm256_div_ps(Z, L);
    int const small =
        _mm256_movemask_ps(_mm256_cmp_ps(L2, _mm256_set1_ps(2.0f * std::numeric_limits<float>::min()), _CMP_LT_OQ)) &
        int((1u << m) - 1u);
    if (small)
    {
        alignas(32) float chord[3][8];
        _mm256_store_ps(chord[0], X);
        _mm256_store_ps(chord[1], Y);
        _mm256_store_ps(chord[2], Z);
        alignas(32) float unit[3][8];
        _mm256_store_ps(unit[0], tx);
        _mm256_store_ps(unit[1], ty);
        _mm256_store_ps(unit[2], tz);
        for (std::size_t i = 0; i < m; ++i)
            if (small & (1 << i))
            {
                Vec3f const t = Vec3f(chord[0][i], chord[1][i], chord[2][i]).normalized();
                unit[0][i] = t.x;
                unit[1][i] = t.y;
                unit[2][i] = t.z;
            }
        tx = _mm256_load_ps(unit[0]);
        ty = _mm256_load_ps(unit[1]);
        tz = _mm256_load_ps(unit[2]);
    }
}

void wideExactTangents(Exact const& table, float length, float const* d, std::size_t count, Vec3f* tangents)
{
    for (std::size_t first = 0; first < count; first += 8)
    {
        std::size_t const m = std::min<std::size_t>(8, count - first);
        __m256 lower, upper;
        wideChordEnds(_mm256_set1_ps(length), d + first, m, lower, upper);
        __m256 batches[2];
        std::size_t const n = chordBatches(m, lower, upper, batches);
        Exact const* const tables[2] = {&table, &table};
        __m256 values[2][3];
        wideExactBatches<false>(tables, tables, batches, n, values);
        __m256 tx, ty, tz;
        wideUnitChords(m, values, tx, ty, tz);
        storeFirst(tangents + first, m, tx, ty, tz);
    }
}

// Lanes first to first + 7 (as the mask keeps them) of the x, y and z
// arrays of count floats each that start at p.
inline void loadThree(float const* p, std::size_t count, std::size_t first, __m256i store, __m256& x, __m256& y,
                      __m256& z)
{
    x = _mm256_maskload_ps(p + first, store);
    y = _mm256_maskload_ps(p + count + first, store);
    z = _mm256_maskload_ps(p + 2 * count + first, store);
}

inline void storeThree(float* p, std::size_t count, std::size_t first, __m256i store, __m256 x, __m256 y, __m256 z)
{
    _mm256_maskstore_ps(p + first, store, x);
    _mm256_maskstore_ps(p + count + first, store, y);
    _mm256_maskstore_ps(p + 2 * count + first, store, z);
}

// For each strand in turn, adds (vinterpolate(d[j]) * rotation) * weight
// to the sums j, in Imath's product and sum, eight lengths at a time; the
// sums of eight lengths stay in registers while every strand adds to them.
// The curve values of all the strands' chord ends are read first, in
// batches side by side. A strand whose tangents, or turned tangents, are
// known reads them instead (it needs no table). At most kRun strands.
constexpr std::size_t kRun = 16;

void wideSumExactTangents(float const* d, std::size_t count, zkQuorStrand::Turned const* strands,
                          Exact const* tables, std::size_t strandCount, float* x, float* y, float* z)
{
    Exact const* batchTables[2 * kRun];
    __m256 batches[2 * kRun];
    __m256 values[2 * kRun][3];
    // Two strands of at most 8 segments each with at most two lengths left
    // share one batch, the second's ends in the lanes kSecondOfPair.
    Exact const* pairFirst[kRun / 2];
    Exact const* pairSecond[kRun / 2];
    __m256 pairBatches[kRun / 2];
    __m256 pairValues[kRun / 2][3];
    enum Place
    {
        kOwn,
        kFirstOfPair,
        kSecondOfPairs
    };
    Place place[kRun];
    std::size_t at[kRun];
    for (std::size_t first = 0; first < count; first += 8)
    {
        std::size_t const m = std::min<std::size_t>(8, count - first);
        std::size_t batchCount = 0;
        std::size_t pairCount = 0;
        std::size_t waiting = kRun; // a strand waiting for a second
        __m256 waitingLower, waitingUpper;
        for (std::size_t k = 0; k < strandCount; ++k)
        {
            zkQuorStrand::Turned const& strand = strands[k];
            if (strand.turnedKnown || strand.known)
                continue;
            __m256 lower, upper;
            wideChordEnds(_mm256_set1_ps(strand.strand->length), d + first, m, lower, upper);
            if (m <= 2 && tables[k].cvs <= 9)
            {
                if (waiting == kRun)
                {
                    waiting = k;
                    waitingLower = lower;
                    waitingUpper = upper;
                    continue;
                }
                __m256 const lowers = _mm256_shuffle_ps(waitingLower, lower, _MM_SHUFFLE(1, 0, 1, 0));
                __m256 const uppers = _mm256_shuffle_ps(waitingUpper, upper, _MM_SHUFFLE(1, 0, 1, 0));
                pairBatches[pairCount] = _mm256_permute2f128_ps(lowers, uppers, 0x20);
                pairFirst[pairCount] = &tables[waiting];
                pairSecond[pairCount] = &tables[k];
                place[waiting] = kFirstOfPair;
                place[k] = kSecondOfPairs;
                at[waiting] = at[k] = pairCount++;
                waiting = kRun;
                continue;
            }
            place[k] = kOwn;
            at[k] = batchCount;
            std::size_t const n = chordBatches(m, lower, upper, batches + batchCount);
            for (std::size_t b = 0; b < n; ++b)
                batchTables[batchCount + b] = &tables[k];
            batchCount += n;
        }
        if (waiting != kRun)
        {
            place[waiting] = kOwn;
            at[waiting] = batchCount;
            batchTables[batchCount] = &tables[waiting];
            batchCount += chordBatches(m, waitingLower, waitingUpper, batches + batchCount);
        }
        wideExactBatches<false>(batchTables, batchTables, batches, batchCount, values);
        wideExactBatches<true>(pairFirst, pairSecond, pairBatches, pairCount, pairValues);

        __m256i const store =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(m)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        __m256 sx = _mm256_maskload_ps(x + first, store);
        __m256 sy = _mm256_maskload_ps(y + first, store);
        __m256 sz = _mm256_maskload_ps(z + first, store);
        for (std::size_t k = 0; k < strandCount; ++k)
        {
            zkQuorStrand::Turned const& strand = strands[k];
            __m256 rx, ry, rz;
            if (strand.turnedKnown)
            {
                loadThree(strand.turned, count, first, store, rx, ry, rz);
            }
            else
            {
                __m256 tx, ty, tz;
                if (strand.known)
                {
                    loadThree(strand.tangents, count, first, store, tx, ty, tz);
                }
                else
                {
                    if (place[k] == kOwn)
                        wideUnitChords(m, values + at[k], tx, ty, tz);
                    else if (place[k] == kFirstOfPair)
                        wideUnitChords(m, pairValues + at[k], tx, ty, tz);
                    else
                    {
                        // The second's ends moved down to where the first's are.
                        __m256i const down = _mm256_setr_epi32(2, 3, 2, 3, 6, 7, 6, 7);
                        __m256 moved[2][3];
                        for (int c = 0; c < 3; ++c)
                            moved[0][c] = moved[1][c] = _mm256_permutevar8x32_ps(pairValues[at[k]][c], down);
                        wideUnitChords(m, moved, tx, ty, tz);
                    }
                    if (strand.tangents)
                        storeThree(strand.tangents, count, first, store, tx, ty, tz);
                }
                Matrix33f const& r = strand.rotation;
                rx = turned(r, 0, tx, ty, tz);
                ry = turned(r, 1, tx, ty, tz);
                rz = turned(r, 2, tx, ty, tz);
                if (strand.turned)
                    storeThree(strand.turned, count, first, store, rx, ry, rz);
            }
            __m256 const w = _mm256_set1_ps(strand.weight);
            sx = _mm256_add_ps(sx, _mm256_mul_ps(rx, w));
            sy = _mm256_add_ps(sy, _mm256_mul_ps(ry, w));
            sz = _mm256_add_ps(sz, _mm256_mul_ps(rz, w));
        }
        _mm256_maskstore_ps(x + first, store, sx);
        _mm256_maskstore_ps(y + first, store, sy);
        _mm256_maskstore_ps(z + first, store, sz);
    }
}
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

} // namespace

namespace ZK
{
namespace TangentKernels
{

bool wideAvailable()
{
    return kWideAvailable;
}

void setWide(bool enabled)
{
    wideEnabled.store(enabled && kWideAvailable, std::memory_order_relaxed);
}

} // namespace TangentKernels
} // namespace ZK

void zkQuorStrand::buildSegmentTable()
{
    using Curve = ZK::Curve<Vec3f>;
    m_segmentTable.clear();
    std::vector<Curve::CV> const& cvs = curve.cvs();
    std::size_t const n = cvs.size();
    // Only a curve of finite CVs over the whole tangent range [0, 1] whose
    // user segments are all cubic: the batch query then never leaves it.
    if (positions.size() < 2 || !(length > 0.0f) || !std::isfinite(length) || n < 4 ||
        !(cvs.front().parameter < 0.0f) || !(cvs.back().parameter > 1.0f))
        return;
    for (std::size_t i = 0; i < n; ++i)
    {
        Curve::CV const& cv = cvs[i];
        if (!std::isfinite(cv.parameter) || !finite(cv.value) || !finite(cv.slope) ||
            (i > 0 && i + 1 < n && cv.interp != Curve::Monotone && cv.interp != Curve::Spline))
            return;
    }
    std::size_t const rows = n - 1;
    m_segmentTable.assign(n + 13 * rows + kTablePadding, 0.0f);
    float* const starts = m_segmentTable.data();
    float* const inverse = starts + n;
    auto const coefficient = [&](int power, int axis) { return inverse + coefficientOffset(rows, power, axis); };
    for (std::size_t i = 0; i < rows; ++i)
    {
        Curve::CV const& lo = cvs[i];
        Curve::CV const& hi = cvs[i + 1];
        double const d = double(hi.parameter) - double(lo.parameter);
        starts[i] = lo.parameter;
        // The start guard's segment, of type None, holds its value; so does
        // a segment of no width.
        bool const cubic = i > 0 && d > 0.0;
        inverse[i] = cubic ? float(1.0 / d) : 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            double const delta = double(hi.value[c]) - double(lo.value[c]);
            double const s0 = cubic ? double(lo.slope[c]) * d : 0.0;
            double const s1 = cubic ? double(hi.slope[c]) * d : 0.0;
            coefficient(0, c)[i] = lo.value[c];
            coefficient(1, c)[i] = float(s0);
            coefficient(2, c)[i] = cubic ? float(3.0 * delta - 2.0 * s0 - s1) : 0.0f;
            coefficient(3, c)[i] = cubic ? float(s0 + s1 - 2.0 * delta) : 0.0f;
        }
    }
    starts[rows] = cvs.back().parameter;
    for (float const v : m_segmentTable)
        if (!std::isfinite(v))
        {
            m_segmentTable.clear();
            return;
        }
}

void zkQuorStrand::prefetchTangents() const
{
    __builtin_prefetch(&surfaceNormal);
    __builtin_prefetch(&curvePrepared);
    __builtin_prefetch(&length);
    __builtin_prefetch(&m_segmentTable);
}

void zkQuorStrand::chordEnds(float const* d, std::size_t count, float* lower, float* upper) const
{
    for (std::size_t i = 0; i < count; ++i)
        tangentChord(std::min(1.0f, std::max(0.0f, d[i] / length)), lower[i], upper[i]);
}

void zkQuorStrand::addTurnedTangents(float const* d, std::size_t count, Matrix33f const& rotation, float weight,
                                     float* x, float* y, float* z)
{
    prepareCurve();
    if (m_segmentTable.empty())
    {
        for (std::size_t i = 0; i < count; ++i)
            addTurned(i, vinterpolate(d[i]), rotation, weight, x, y, z);
        return;
    }
    Table const table(m_segmentTable.data(), cvsOf(m_segmentTable.size()));
    // The segments again one row each (y0, t0, a1, 1 / d, a2, a3: x, y and
    // z of each, the row's parameter and inverse width in the fourth
    // places), so that a segment's value is four lanes at a time.
    constexpr std::size_t kRow = 14;
    std::size_t const rows = table.cvs - 1;
    thread_local std::vector<float> rowTable;
    rowTable.resize(rows * kRow + 2);
    for (std::size_t r = 0; r < rows; ++r)
    {
        float* row = &rowTable[r * kRow];
        for (int axis = 0; axis < 3; ++axis)
        {
            row[axis] = table.coefficient[0][axis][r];
            row[4 + axis] = table.coefficient[1][axis][r];
            row[8 + axis] = table.coefficient[2][axis][r];
            row[11 + axis] = table.coefficient[3][axis][r];
        }
        row[3] = table.starts[r];
        row[7] = table.inverse[r];
    }
    auto const segmentValue = [](float const* row, float t) {
        float const h = (t - row[3]) * row[7];
        Lanes const H = {h, h, h, h};
        return lanesAt(row) + H * (lanesAt(row + 4) + H * (lanesAt(row + 8) + H * lanesAt(row + 11)));
    };
    // k: the first CV after t. The start guard (CV 0) lies below 0 and the
    // end guard above 1, so k stays between 1 and the last CV, walking on
    // from the previous length's.
    auto const walk = [&table](float const* t, std::size_t m, std::uint32_t* row) {
        std::uint32_t k = 1;
        for (std::size_t i = 0; i < m; ++i)
        {
            while (!(t[i] < table.starts[k]))
                ++k;
            while (t[i] < table.starts[k - 1])
                --k;
            row[i] = (k - 1) * kRow;
        }
    };
    // A chunk of lengths at a time: their chord ends, the segments of the
    // ends, the chords, then four tangents at once normalised, turned and
    // added, each step over the whole chunk so that no step waits on
    // another's latency.
    constexpr std::size_t kChunk = 32;
    float lower[kChunk];
    float upper[kChunk];
    std::uint32_t lowerRow[kChunk];
    std::uint32_t upperRow[kChunk];
    alignas(16) float cx[kChunk];
    alignas(16) float cy[kChunk];
    alignas(16) float cz[kChunk];
    alignas(16) float ax[kChunk];
    alignas(16) float ay[kChunk];
    alignas(16) float az[kChunk];
    Matrix33f const& r = rotation;
    Lanes const w = {weight, weight, weight, weight};
    float const* const rowData = rowTable.data();
    for (std::size_t first = 0; first < count; first += kChunk)
    {
        std::size_t const m = std::min(kChunk, count - first);
        chordEnds(d + first, m, lower, upper);
        walk(lower, m, lowerRow);
        walk(upper, m, upperRow);
        for (std::size_t i = 0; i < m; ++i)
        {
            Lanes const chord =
                segmentValue(rowData + upperRow[i], upper[i]) - segmentValue(rowData + lowerRow[i], lower[i]);
            cx[i] = chord[0];
            cy[i] = chord[1];
            cz[i] = chord[2];
        }
        for (std::size_t i = m; i % 4 != 0; ++i)
        {
            cx[i] = 1.0f;
            cy[i] = 0.0f;
            cz[i] = 0.0f;
        }
        for (std::size_t i = 0; i < m; i += 4)
        {
            Lanes const X = lanesAt(cx + i);
            Lanes const Y = lanesAt(cy + i);
            Lanes const Z = lanesAt(cz + i);
            // As ZK::unitVector: v * (1 / |v|), |v| as Imath measures it,
            // whose tiny lengths take the path of one tangent at a time.
            Lanes const L2 = X * X + Y * Y + Z * Z;
            float const tiny = 2.0f * std::numeric_limits<float>::min();
            if (L2[0] < tiny || L2[1] < tiny || L2[2] < tiny || L2[3] < tiny)
            {
                for (std::size_t j = i; j < i + 4; ++j)
                {
                    ax[j] = ay[j] = az[j] = 0.0f;
                    if (j < m)
                        addTurned(first + j, Vec3f(cx[j], cy[j], cz[j]), rotation, weight, x, y, z);
                }
                continue;
            }
            Lanes const L = {std::sqrt(L2[0]), std::sqrt(L2[1]), std::sqrt(L2[2]), std::sqrt(L2[3])};
            Lanes const inverse = 1.0f / L;
            Lanes const TX = X * inverse;
            Lanes const TY = Y * inverse;
            Lanes const TZ = Z * inverse;
            // turned = t * rotation, in the order of Imath's product.
            Lanes const RX = TX * r[0][0] + TY * r[1][0] + TZ * r[2][0];
            Lanes const RY = TX * r[0][1] + TY * r[1][1] + TZ * r[2][1];
            Lanes const RZ = TX * r[0][2] + TY * r[1][2] + TZ * r[2][2];
            // x - x is 0 exactly for a finite x.
            Lanes const zero = {0.0f, 0.0f, 0.0f, 0.0f};
            auto const finite = (RX - RX == zero) & (RY - RY == zero) & (RZ - RZ == zero);
            Lanes const AX = finite ? RX * w : zero;
            Lanes const AY = finite ? RY * w : zero;
            Lanes const AZ = finite ? RZ * w : zero;
            std::memcpy(ax + i, &AX, sizeof AX);
            std::memcpy(ay + i, &AY, sizeof AY);
            std::memcpy(az + i, &AZ, sizeof AZ);
        }
        for (std::size_t i = 0; i < m; ++i)
        {
            x[first + i] += ax[i];
            y[first + i] += ay[i];
            z[first + i] += az[i];
        }
    }
}

void zkQuorStrand::sumTurnedTangents(float const* d, std::size_t count, Turned const* strands,
                                     std::size_t strandCount, float* x, float* y, float* z)
{
#ifdef QUOR_WIDE_TANGENTS
    if (wideEnabled.load(std::memory_order_relaxed))
    {
        // Runs of strands the wide query takes (at most 64 CVs, 32 or fewer
        // on the faster path) go to it together; a strand it cannot take
        // (no table, or more CVs) adds its tangents in its place between
        // them, so every sum keeps the strands' order.
        thread_local std::vector<WideStrand> run;
        run.clear();
        int runBlocks = 0;
        auto const flush = [&] {
            if (runBlocks == 2)
                wideSums<2>(d, count, run.data(), run.size(), x, y, z);
            else if (runBlocks == 4)
                wideSums<4>(d, count, run.data(), run.size(), x, y, z);
            run.clear();
        };
        for (std::size_t k = 0; k < strandCount; ++k)
        {
            zkQuorStrand& strand = *strands[k].strand;
            if (!strand.curvePrepared)
                strand.prepareCurve();
            std::vector<float> const& table = strand.m_segmentTable;
            std::size_t const cvs = table.empty() ? 0 : cvsOf(table.size());
            int const blocks = cvs == 0 || cvs > 64 ? 0 : cvs > 32 ? 4 : 2;
            if (blocks != runBlocks)
            {
                flush();
                runBlocks = blocks;
            }
            if (blocks != 0)
                run.push_back({table.data(), cvs, strand.length, strands[k].weight, &strands[k].rotation});
            else
                strand.addTurnedTangents(d, count, strands[k].rotation, strands[k].weight, x, y, z);
        }
        flush();
        return;
    }
#endif
    for (std::size_t k = 0; k < strandCount; ++k)
        strands[k].strand->addTurnedTangents(d, count, strands[k].rotation, strands[k].weight, x, y, z);
}

void ZK::CurveValues::build(ZK::Curve<Vec3f> const& curve)
{
    using Curve = ZK::Curve<Vec3f>;
    std::vector<Curve::CV> const& cvs = curve.cvs();
    std::size_t const n = cvs.size();
    if (n < 2)
    {
        m_table.clear();
        return;
    }
    // The last CV starts no segment.
    for (std::size_t i = 0; i < n; ++i)
    {
        Curve::CV const& cv = cvs[i];
        if (!std::isfinite(cv.parameter) || !finite(cv.value) || !finite(cv.slope) ||
            (i + 1 < n && cv.interp != Curve::None && cv.interp != Curve::Monotone && cv.interp != Curve::Spline))
        {
            m_table.clear();
            return;
        }
    }
    std::size_t const rows = n - 1;
    std::size_t const width = std::max<std::size_t>(16, (rows + 7) / 8 * 8);
    // Each array's rows are written below and the rest of it is zeroed, so
    // a table of the size the one before had is not filled first.
    m_table.resize(kHeader + kExactArrays * width + std::max(n, kWideCvs));
    m_table[0] = static_cast<double>(n);
    m_table[1] = static_cast<double>(width);
    double* const data = m_table.data() + kHeader;
    auto const array = [&](int which) { return data + static_cast<std::size_t>(which) * width; };
    for (int which = 0; which < kExactArrays; ++which)
        std::fill(array(which) + rows, array(which) + width, 0.0);
    for (std::size_t i = 0; i < rows; ++i)
    {
        Curve::CV const& lo = cvs[i];
        Curve::CV const& hi = cvs[i + 1];
        double const d = double(hi.parameter) - double(lo.parameter);
        // The start guard's segment holds its value, as does one of no
        // width (or one running into a guard at FLT_MAX).
        bool const cubic = lo.interp != Curve::None && d != 0.0 && !(i + 1 == rows && hi.parameter == FLT_MAX);
        array(kStart)[i] = double(lo.parameter);
        array(kWidth)[i] = d;
        array(kCube)[i] = cubic ? d * d * d : 1.0;
        array(kThreeWidth)[i] = 3.0 * d;
        array(kCubic)[i] = cubic ? 1.0 : 0.0;
        for (int c = 0; c < 3; ++c)
        {
            double const s0 = double(lo.slope[c]);
            double const s1 = double(hi.slope[c]);
            array(kValue + c)[i] = double(lo.value[c]);
            array(kDelta + c)[i] = double(hi.value[c]) - double(lo.value[c]);
            array(kSlopeSum + c)[i] = s0 + s1;
            array(kStartSlope + c)[i] = s0 * d;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        array(kExactArrays)[i] = double(cvs[i].parameter);
    std::fill(array(kExactArrays) + n, m_table.data() + m_table.size(), std::numeric_limits<double>::infinity());
}

void ZK::CurveValues::values(float const* t, std::size_t count, Vec3f* values) const
{
    Exact const table(m_table);
#ifdef QUOR_WIDE_TANGENTS
    if (table.cvs <= kWideCvs && wideEnabled.load(std::memory_order_relaxed))
    {
        wideExactValues(table, t, count, values);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        values[i] = exactValue(table, t[i]);
}

void zkQuorStrand::buildExactTable()
{
    if (positions.size() < 2 || !(length > 0.0f))
        m_exactCurve.clear();
    else
        m_exactCurve.build(curve);
}

void zkQuorStrand::curveValues(float const* t, std::size_t count, Vec3f* values) const
{
    if (m_exactCurve.empty())
    {
        for (std::size_t i = 0; i < count; ++i)
            values[i] = curve.getValue(t[i]);
        return;
    }
    m_exactCurve.values(t, count, values);
}

void zkQuorStrand::vinterpolateMany(float const* d, std::size_t count, Vec3f* tangents)
{
    prepareCurve();
    if (positions.size() < 2 || !(length > 0.0f))
    {
        std::fill(tangents, tangents + count, surfaceNormal);
        return;
    }
#ifdef QUOR_WIDE_TANGENTS
    if (!m_exactCurve.empty() && wideEnabled.load(std::memory_order_relaxed))
    {
        Exact const table(m_exactCurve.table());
        if (table.cvs <= kWideCvs)
        {
            wideExactTangents(table, length, d, count, tangents);
            return;
        }
    }
#endif
    constexpr std::size_t kChunk = 64;
    float lower[kChunk];
    float upper[kChunk];
    Vec3f from[kChunk];
    Vec3f to[kChunk];
    for (std::size_t first = 0; first < count; first += kChunk)
    {
        std::size_t const m = std::min(kChunk, count - first);
        chordEnds(d + first, m, lower, upper);
        curveValues(lower, m, from);
        curveValues(upper, m, to);
        for (std::size_t i = 0; i < m; ++i)
            tangents[first + i] = (to[i] - from[i]).normalized();
    }
}

void zkQuorStrand::interpolateMany(float const* d, std::size_t count, Vec3f* points)
{
    if (positions.empty())
    {
        std::fill(points, points + count, Vec3f(0.0f));
        return;
    }
    prepareCurve();
    if (positions.size() == 1 || !(length > 0.0f))
    {
        for (std::size_t i = 0; i < count; ++i)
            points[i] = positions.size() == 1 ? positions[0] + surfaceNormal * d[i] : positions[0];
        return;
    }
    constexpr std::size_t kChunk = 64;
    float u[kChunk];
    for (std::size_t first = 0; first < count; first += kChunk)
    {
        std::size_t const m = std::min(kChunk, count - first);
        for (std::size_t i = 0; i < m; ++i)
            u[i] = std::min(1.0f, std::max(0.0f, d[first + i] / length));
        curveValues(u, m, points + first);
        for (std::size_t i = 0; i < m; ++i)
            if (d[first + i] > length)
                points[first + i] += vinterpolateAtParam(1.0f) * (d[first + i] - length);
    }
}

void zkQuorStrand::sumExactTangents(float const* d, std::size_t count, Turned const* strands, std::size_t strandCount,
                                    float* x, float* y, float* z)
{
    auto const one = [&](std::size_t k) {
        Turned const& strand = strands[k];
        float const weight = strand.weight;
        // The turned tangents (x, y and z arrays), kept or read.
        auto const add = [&](float const* r) {
            for (std::size_t j = 0; j < count; ++j)
            {
                Vec3f const turned = Vec3f(r[j], r[count + j], r[2 * count + j]) * weight;
                x[j] += turned.x;
                y[j] += turned.y;
                z[j] += turned.z;
            }
        };
        if (strand.turnedKnown)
        {
            add(strand.turned);
            return;
        }
        thread_local std::vector<Vec3f> tangents;
        tangents.resize(count);
        if (strand.known)
            for (std::size_t j = 0; j < count; ++j)
                tangents[j] = Vec3f(strand.tangents[j], strand.tangents[count + j], strand.tangents[2 * count + j]);
        else
        {
            strand.strand->vinterpolateMany(d, count, tangents.data());
            if (strand.tangents)
                for (std::size_t j = 0; j < count; ++j)
                {
                    strand.tangents[j] = tangents[j].x;
                    strand.tangents[count + j] = tangents[j].y;
                    strand.tangents[2 * count + j] = tangents[j].z;
                }
        }
        thread_local std::vector<float> own;
        float* const turned = strand.turned ? strand.turned : (own.resize(3 * count), own.data());
        for (std::size_t j = 0; j < count; ++j)
        {
            Vec3f const t = tangents[j] * strand.rotation;
            turned[j] = t.x;
            turned[count + j] = t.y;
            turned[2 * count + j] = t.z;
        }
        add(turned);
    };
#ifdef QUOR_WIDE_TANGENTS
    if (wideEnabled.load(std::memory_order_relaxed))
    {
        // Runs of strands with small exact tables, or known tangents, go to
        // the wide query together; any other adds its tangents in its place
        // between them.
        Exact tables[kRun] = {};
        std::size_t runStart = 0;
        std::size_t runCount = 0;
        auto const flush = [&] {
            if (runCount)
                wideSumExactTangents(d, count, strands + runStart, tables, runCount, x, y, z);
            runCount = 0;
        };
        for (std::size_t k = 0; k < strandCount; ++k)
        {
            bool wide = strands[k].known || strands[k].turnedKnown;
            if (!wide)
            {
                zkQuorStrand& strand = *strands[k].strand;
                strand.prepareCurve();
                wide = !strand.m_exactCurve.empty() && Exact(strand.m_exactCurve.table()).cvs <= kWideCvs;
            }
            if (!wide || runCount == kRun)
                flush();
            if (wide)
            {
                if (runCount == 0)
                    runStart = k;
                tables[runCount++] = strands[k].known || strands[k].turnedKnown
                                         ? Exact()
                                         : Exact(strands[k].strand->m_exactCurve.table());
            }
            else
                one(k);
        }
        flush();
        return;
    }
#endif
    for (std::size_t k = 0; k < strandCount; ++k)
        one(k);
}
