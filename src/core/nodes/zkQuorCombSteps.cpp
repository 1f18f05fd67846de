// The combed vectors of a fibre's segments, four segments at a time.
#include "nodes/zkQuorCombSteps.h"

#include "nodes/zkQuorNodeSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

namespace
{

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

Lanes lanesAt(float const* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The correctly rounded square root of each lane, as std::sqrt gives it.
Lanes squareRoot(Lanes v)
{
#ifdef __SSE__
    return _mm_sqrt_ps(v);
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

} // namespace

namespace ZK
{
namespace CombSteps
{

Imath::Quatf shortestTurn(Imath::V3f const& f0, Imath::V3f const& t0)
{
    using V3f = Imath::V3f;
    using Quatf = Imath::Quatf;
    // The turn by twice the angle between f and the direction halfway to t.
    auto const halfway = [](V3f const& f, V3f const& t) {
        V3f const h = (f + t).normalized();
        return Quatf(f ^ h, f % h);
    };
    if ((f0 ^ t0) >= 0.0f)
        return halfway(f0, t0);
    // More than a right angle: in two steps through the direction halfway,
    // or by a half turn about an axis across f0 when t0 is its opposite.
    V3f const h0 = (f0 + t0).normalized();
    if ((h0 ^ h0) != 0.0f)
    {
        Quatf turn = halfway(f0, h0);
        turn *= halfway(h0, t0);
        return turn;
    }
    V3f const f02 = f0 * f0;
    V3f axis;
    if (f02.x <= f02.y && f02.x <= f02.z)
        axis = (f0 % V3f(1.0f, 0.0f, 0.0f)).normalized();
    else if (f02.y <= f02.z)
        axis = (f0 % V3f(0.0f, 1.0f, 0.0f)).normalized();
    else
        axis = (f0 % V3f(0.0f, 0.0f, 1.0f)).normalized();
    return Quatf(0.0f, axis);
}

// Four turns at a time: each lane does shortestTurn's and toMatrix33's
// operations in their order (Imath's dot and cross products, its length
// and division), so it gets the same bits. A lane turning by more than a
// right angle, or whose halfway vector is too short to normalise directly,
// takes the one-at-a-time path.
void frames(Imath::V3f const* from, Imath::V3f const& to, std::size_t count, Imath::M33f* frames)
{
    // Three sets of four lanes side by side, so that their square roots
    // and divisions overlap.
    constexpr std::size_t kSets = 3;
    float const tiny = 2.0f * std::numeric_limits<float>::min();
    Lanes const tx = {to.x, to.x, to.x, to.x};
    Lanes const ty = {to.y, to.y, to.y, to.y};
    Lanes const tz = {to.z, to.z, to.z, to.z};
    for (std::size_t first = 0; first < count; first += 4 * kSets)
    {
        std::size_t const m = std::min(4 * kSets, count - first);
        // Lanes past the last direction turn `to` onto itself.
        auto const at = [&](std::size_t i, int axis) { return i < m ? from[first + i][axis] : to[axis]; };
        Lanes fx[kSets], fy[kSets], fz[kSets];
        for (std::size_t set = 0; set < kSets; ++set)
        {
            std::size_t const i = 4 * set;
            fx[set] = Lanes{at(i, 0), at(i + 1, 0), at(i + 2, 0), at(i + 3, 0)};
            fy[set] = Lanes{at(i, 1), at(i + 1, 1), at(i + 2, 1), at(i + 3, 1)};
            fz[set] = Lanes{at(i, 2), at(i + 1, 2), at(i + 2, 2), at(i + 3, 2)};
        }
        alignas(16) float matrix[kSets][9][4];
        alignas(16) std::int32_t lanes[kSets][4];
        for (std::size_t set = 0; set < kSets; ++set)
        {
            Lanes const cosine = fx[set] * tx + fy[set] * ty + fz[set] * tz;
            Lanes const sx = fx[set] + tx, sy = fy[set] + ty, sz = fz[set] + tz;
            Lanes const l2 = sx * sx + sy * sy + sz * sz;
            Lanes const l = squareRoot(l2);
            Lanes const hx = sx / l, hy = sy / l, hz = sz / l;
            Lanes const r = fx[set] * hx + fy[set] * hy + fz[set] * hz;
            Lanes const vx = fy[set] * hz - fz[set] * hy;
            Lanes const vy = fz[set] * hx - fx[set] * hz;
            Lanes const vz = fx[set] * hy - fy[set] * hx;
            Lanes const entries[9] = {
                1.0f - 2.0f * (vy * vy + vz * vz), 2.0f * (vx * vy + vz * r),         2.0f * (vz * vx - vy * r),
                2.0f * (vx * vy - vz * r),         1.0f - 2.0f * (vz * vz + vx * vx), 2.0f * (vy * vz + vx * r),
                2.0f * (vz * vx + vy * r),         2.0f * (vy * vz - vx * r),         1.0f - 2.0f * (vy * vy + vx * vx),
            };
            std::memcpy(matrix[set], entries, sizeof entries);
            LaneMask const usable = (cosine >= 0.0f) & (l2 >= tiny);
            std::memcpy(lanes[set], &usable, sizeof usable);
        }
        for (std::size_t i = 0; i < m; ++i)
        {
            std::size_t const set = i / 4, lane = i % 4;
            float const(&e)[9][4] = matrix[set];
            if (lanes[set][lane])
                frames[first + i] = Imath::M33f(e[0][lane], e[1][lane], e[2][lane], e[3][lane], e[4][lane],
                                                e[5][lane], e[6][lane], e[7][lane], e[8][lane]);
            else
                frames[first + i] = shortestTurn(from[first + i], to).toMatrix33();
        }
    }
}

Imath::V3f step(Imath::V3f const& D, float L, Imath::V3f V, Combing const& c)
{
    V.normalize();
    if (c.turn)
        V = ZK::rotate(c.spread, V);
    Imath::V3f const direction = D * (1.0f - c.x) + V * (c.x * L);
    return direction.normalized() * L;
}

// Four segments at a time: each lane does step's operations in their order
// (Imath's lengths, the quaternion products of the turn), so it gets the
// same bits; a lane whose vector is too short to normalise directly takes
// the scalar step.
void steps(float const* const D[3], float const* L, float const* const V[3], std::size_t count, Combing const& c,
           float* const out[3])
{
    float const tiny = 2.0f * std::numeric_limits<float>::min();
    float const qr = c.spread.r;
    float const qx = c.spread.v.x, qy = c.spread.v.y, qz = c.spread.v.z;
    float const nx = -qx, ny = -qy, nz = -qz;
    for (std::size_t i = 0; i < count; i += 4)
    {
        Lanes X = lanesAt(V[0] + i), Y = lanesAt(V[1] + i), Z = lanesAt(V[2] + i);
        Lanes const l2 = X * X + Y * Y + Z * Z;
        Lanes const l = squareRoot(l2);
        X = X / l;
        Y = Y / l;
        Z = Z / l;
        if (c.turn)
        {
            // (q * (0, V)) * ~q, as Imath multiplies quaternions.
            Lanes const ar = qr * 0.0f - (qx * X + qy * Y + qz * Z);
            Lanes const ax = qr * X + qx * 0.0f + (qy * Z - qz * Y);
            Lanes const ay = qr * Y + qy * 0.0f + (qz * X - qx * Z);
            Lanes const az = qr * Z + qz * 0.0f + (qx * Y - qy * X);
            X = ar * nx + ax * qr + (ay * nz - az * ny);
            Y = ar * ny + ay * qr + (az * nx - ax * nz);
            Z = ar * nz + az * qr + (ax * ny - ay * nx);
        }
        Lanes const length = lanesAt(L + i);
        Lanes const xL = c.x * length;
        Lanes const dx = lanesAt(D[0] + i) * (1.0f - c.x) + X * xL;
        Lanes const dy = lanesAt(D[1] + i) * (1.0f - c.x) + Y * xL;
        Lanes const dz = lanesAt(D[2] + i) * (1.0f - c.x) + Z * xL;
        Lanes const m2 = dx * dx + dy * dy + dz * dz;
        Lanes const m = squareRoot(m2);
        Lanes const ox = dx / m * length;
        Lanes const oy = dy / m * length;
        Lanes const oz = dz / m * length;
        std::memcpy(out[0] + i, &ox, sizeof ox);
        std::memcpy(out[1] + i, &oy, sizeof oy);
        std::memcpy(out[2] + i, &oz, sizeof oz);
        // Segments of no length keep no step.
        LaneMask const scalar = ((l2 < tiny) | (m2 < tiny)) & (length > 0.0f);
        if (scalar[0] | scalar[1] | scalar[2] | scalar[3])
            for (std::size_t j = i; j < i + 4; ++j)
                if (scalar[j - i])
                {
                    Imath::V3f const one = step(Imath::V3f(D[0][j], D[1][j], D[2][j]), L[j],
                                               Imath::V3f(V[0][j], V[1][j], V[2][j]), c);
                    out[0][j] = one.x;
                    out[1][j] = one.y;
                    out[2][j] = one.z;
                }
    }
}

} // namespace CombSteps
} // namespace ZK
