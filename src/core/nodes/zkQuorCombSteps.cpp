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
    float const tiny = 2.0f * std::numeric_limits<float>::min();
    Lanes const tx = {to.x, to.x, to.x, to.x};
    Lanes const ty = {to.y, to.y, to.y, to.y};
    Lanes const tz = {to.z, to.z, to.z, to.z};
    for (std::size_t first = 0; first < count; first += 4)
    {
        std::size_t const m = std::min<std::size_t>(4, count - first);
        Lanes fx = tx, fy = ty, fz = tz;
        for (std::size_t i = 0; i < m; ++i)
        {
            fx[i] = from[first + i].x;
            fy[i] = from[first + i].y;
            fz[i] = from[first + i].z;
        }
        Lanes const cosine = fx * tx + fy * ty + fz * tz;
        Lanes const sx = fx + tx, sy = fy + ty, sz = fz + tz;
        Lanes const l2 = sx * sx + sy * sy + sz * sz;
        Lanes const l = squareRoot(l2);
        Lanes const hx = sx / l, hy = sy / l, hz = sz / l;
        Lanes const r = fx * hx + fy * hy + fz * hz;
        Lanes const vx = fy * hz - fz * hy;
        Lanes const vy = fz * hx - fx * hz;
        Lanes const vz = fx * hy - fy * hx;
        Lanes const m00 = 1.0f - 2.0f * (vy * vy + vz * vz);
        Lanes const m01 = 2.0f * (vx * vy + vz * r);
        Lanes const m02 = 2.0f * (vz * vx - vy * r);
        Lanes const m10 = 2.0f * (vx * vy - vz * r);
        Lanes const m11 = 1.0f - 2.0f * (vz * vz + vx * vx);
        Lanes const m12 = 2.0f * (vy * vz + vx * r);
        Lanes const m20 = 2.0f * (vz * vx + vy * r);
        Lanes const m21 = 2.0f * (vy * vz - vx * r);
        Lanes const m22 = 1.0f - 2.0f * (vy * vy + vx * vx);
        LaneMask const lanes = (cosine >= 0.0f) & (l2 >= tiny);
        for (std::size_t i = 0; i < m; ++i)
        {
            if (lanes[i])
                frames[first + i] = Imath::M33f(m00[i], m01[i], m02[i], m10[i], m11[i], m12[i], m20[i], m21[i],
                                                m22[i]);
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
