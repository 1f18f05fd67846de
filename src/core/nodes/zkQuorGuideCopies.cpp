// The offset turns of the Guide node, many at once. The passes below are
// plain loops over arrays of floats that the compiler turns into register
// lanes: each lane does the operations of Imath's normalized (twice for a
// tangent given as a chord) and setRotation in their order and precision
// (this file is built without fused multiply-adds and without errno from
// sqrt, which only lets sqrt be one instruction), so that every lane gets
// the one-at-a-time bits. What a lane cannot do that way (a vector too short
// to normalise directly, a chord that is not finite, two directions more
// than a right angle apart) is flagged and done again one at a time with
// Imath itself.
#include "nodes/zkQuorGuideCopies.h"

#include "nodes/zkQuorNodeSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{

using V3f = Imath::V3f;
using Quatf = Imath::Quatf;

// Below this squared length Imath's length takes its careful path.
constexpr float kTiny = 2.0f * std::numeric_limits<float>::min();

// Guides are carried side by side this many at a time.
constexpr std::size_t kBlock = 4;

// The lanes of the widest register the passes use.
constexpr std::size_t kRegister = 16;

// The arrays one call works on, one after another in one block.
struct Lanes
{
    float* x;   // tangent
    float* y;
    float* z;
    float* ux;  // unit tangent
    float* uy;
    float* uz;
    float* u2;  // its squared length
    float* nx;  // the unit tangent normalised again, as setRotation takes it
    float* ny;
    float* nz;
    float* fx;  // the same of the step before
    float* fy;
    float* fz;
    float* f2;  // squared length of the unit tangent of the step before
    float* qr;  // the turn
    float* qx;
    float* qy;
    float* qz;
    float* dx;  // the carried offset
    float* dy;
    float* dz;
    float* px;  // the guide's point
    float* py;
    float* pz;
    float* ox;  // the offset at the root
    float* oy;
    float* oz;
    std::int32_t* slow;
    std::int32_t* turns;
    std::int32_t* chord;  // the tangent is a chord to normalise first
};

Lanes lanes(std::size_t count)
{
    constexpr std::size_t kArrays = 27;
    thread_local std::vector<float> block;
    thread_local std::vector<std::int32_t> flags;
    if (block.size() < kArrays * count)
        block.resize(kArrays * count);
    if (flags.size() < 3 * count)
        flags.resize(3 * count);
    float* const b = block.data();
    return Lanes{b,
                 b + count,
                 b + 2 * count,
                 b + 3 * count,
                 b + 4 * count,
                 b + 5 * count,
                 b + 6 * count,
                 b + 7 * count,
                 b + 8 * count,
                 b + 9 * count,
                 b + 10 * count,
                 b + 11 * count,
                 b + 12 * count,
                 b + 13 * count,
                 b + 14 * count,
                 b + 15 * count,
                 b + 16 * count,
                 b + 17 * count,
                 b + 18 * count,
                 b + 19 * count,
                 b + 20 * count,
                 b + 21 * count,
                 b + 22 * count,
                 b + 23 * count,
                 b + 24 * count,
                 b + 25 * count,
                 b + 26 * count,
                 flags.data(),
                 flags.data() + count,
                 flags.data() + 2 * count};
}

// The bits of a where mask is set, of b elsewhere, without a branch.
__attribute__((always_inline)) inline float pick(std::uint32_t mask, float a, float b)
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    std::uint32_t const bits = (x & mask) | (y & ~mask);
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

// The unit tangents and their normalised copies, lane by lane; a chord
// lane's tangent is its chord normalised. A chord that is too short to
// normalise directly, or not finite, is flagged.
__attribute__((always_inline)) inline void unitPass(float const* __restrict x, float const* __restrict y,
                                                    float const* __restrict z, std::int32_t const* __restrict chord,
                                                    float* __restrict ux, float* __restrict uy,
                                                    float* __restrict uz, float* __restrict u2,
                                                    float* __restrict nx, float* __restrict ny,
                                                    float* __restrict nz, std::int32_t* __restrict slow,
                                                    std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        float const c2 = x[k] * x[k] + y[k] * y[k] + z[k] * z[k];
        float const c = std::sqrt(c2);
        std::uint32_t const fromChord = chord[k] != 0 ? ~0u : 0u;
        float const tx = pick(fromChord, x[k] / c, x[k]);
        float const ty = pick(fromChord, y[k] / c, y[k]);
        float const tz = pick(fromChord, z[k] / c, z[k]);
        float const l2 = tx * tx + ty * ty + tz * tz;
        float const l = std::sqrt(l2);
        float const px = tx / l;
        float const py = ty / l;
        float const pz = tz / l;
        float const m2 = px * px + py * py + pz * pz;
        float const m = std::sqrt(m2);
        ux[k] = px;
        uy[k] = py;
        uz[k] = pz;
        u2[k] = m2;
        nx[k] = px / m;
        ny[k] = py / m;
        nz[k] = pz / m;
        std::int32_t const badChord = (c2 < kTiny) | !(c2 <= std::numeric_limits<float>::max());
        slow[k] = (chord[k] & badChord) | (l2 < kTiny) | (m2 < kTiny);
    }
}

// The shortest-arc turns from the step before, lane by lane, as setRotation
// makes them when the two directions are at most a right angle apart.
__attribute__((always_inline)) inline void turnPass(float const* __restrict nx, float const* __restrict ny,
                                                    float const* __restrict nz, float const* __restrict u2,
                                                    float const* __restrict fx, float const* __restrict fy,
                                                    float const* __restrict fz, float const* __restrict f2,
                                                    float* __restrict qr, float* __restrict qx,
                                                    float* __restrict qy, float* __restrict qz,
                                                    std::int32_t* __restrict slow, std::int32_t* __restrict turns,
                                                    std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        float const along = fx[k] * nx[k] + fy[k] * ny[k] + fz[k] * nz[k];
        float const sx = fx[k] + nx[k];
        float const sy = fy[k] + ny[k];
        float const sz = fz[k] + nz[k];
        float const s2 = sx * sx + sy * sy + sz * sz;
        float const s = std::sqrt(s2);
        float const hx = sx / s;
        float const hy = sy / s;
        float const hz = sz / s;
        qr[k] = fx[k] * hx + fy[k] * hy + fz[k] * hz;
        qx[k] = fy[k] * hz - fz[k] * hy;
        qy[k] = fz[k] * hx - fx[k] * hz;
        qz[k] = fx[k] * hy - fy[k] * hx;
        std::int32_t const turn = (f2[k] > 0.0f) & (u2[k] > 0.0f);
        turns[k] = turn;
        slow[k] = turn & ((!(along >= 0.0f)) | (s2 < kTiny));
    }
}

// v turned by the unit quaternion (r, (x, y, z)) as the vector part of
// q * (0, v) * conj(q), with Imath's products written out in their order.
struct Turned
{
    float x, y, z;
};
__attribute__((always_inline)) inline Turned turn(float r, float x, float y, float z, float vx, float vy, float vz)
{
    // a = q * (0, v)
    float const ar = r * 0.0f - (x * vx + y * vy + z * vz);
    float const ax = r * vx + x * 0.0f + (y * vz - z * vy);
    float const ay = r * vy + y * 0.0f + (z * vx - x * vz);
    float const az = r * vz + z * 0.0f + (x * vy - y * vx);
    // a * conj(q)
    float const nx = -x;
    float const ny = -y;
    float const nz = -z;
    return Turned{ar * nx + ax * r + (ay * nz - az * ny), ar * ny + ay * r + (az * nx - ax * nz),
                  ar * nz + az * r + (ax * ny - ay * nx)};
}

// The copies' points, lane by lane: the carried offset twisted about the
// unit tangent by the half angle's cosine and sine, scaled by the
// attraction, from the guide's point.
__attribute__((always_inline)) inline void twistPass(float const* __restrict ux, float const* __restrict uy,
                                                     float const* __restrict uz, float const* __restrict dx,
                                                     float const* __restrict dy, float const* __restrict dz,
                                                     float const* __restrict cosines,
                                                     float const* __restrict sines,
                                                     float const* __restrict scales, float const* __restrict px,
                                                     float const* __restrict py, float const* __restrict pz,
                                                     float* __restrict cx, float* __restrict cy,
                                                     float* __restrict cz, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        float const c = cosines[k];
        float const s = sines[k];
        Turned const o = turn(c, ux[k] * s, uy[k] * s, uz[k] * s, dx[k], dy[k], dz[k]);
        cx[k] = px[k] + o.x * scales[k];
        cy[k] = py[k] + o.y * scales[k];
        cz[k] = pz[k] + o.z * scales[k];
    }
}

// The offsets of W guides side by side at every vertex, in rows of width
// lanes: each vertex's offset is the one of the vertex before turned where
// the guide turns, kept where it does not; the offsets of the row before
// stay in registers, so that the turns of different guides overlap.
template <std::size_t W>
__attribute__((noinline)) void carryRows(float const* __restrict qr, float const* __restrict qx,
                                         float const* __restrict qy, float const* __restrict qz,
                                         std::int32_t const* __restrict turns, float const* __restrict ox,
                                         float const* __restrict oy, float const* __restrict oz,
                                         float* __restrict dx, float* __restrict dy, float* __restrict dz,
                                         std::size_t rows, std::size_t width)
{
    float x[W], y[W], z[W];
    for (std::size_t i = 0; i < W; ++i)
    {
        x[i] = ox[i];
        y[i] = oy[i];
        z[i] = oz[i];
    }
    for (std::size_t j = 0; j < rows; ++j)
    {
        std::size_t const r = j * width;
        for (std::size_t i = 0; i < W; ++i)
        {
            Turned const d = turn(qr[r + i], qx[r + i], qy[r + i], qz[r + i], x[i], y[i], z[i]);
            std::uint32_t const keep = turns[r + i] != 0 ? 0u : ~0u;
            x[i] = pick(keep, x[i], d.x);
            y[i] = pick(keep, y[i], d.y);
            z[i] = pick(keep, z[i], d.z);
            dx[r + i] = x[i];
            dy[r + i] = y[i];
            dz[r + i] = z[i];
        }
    }
}

struct Twists
{
    float const* cosines;
    float const* sines;
    float const* scales;
    float* x;
    float* y;
    float* z;
};

// Pass 0 the unit tangents, 1 the turns, 2 the copies' points.
__attribute__((always_inline)) inline void runPass(Lanes const& a, Twists const& t, std::size_t count, int pass)
{
    if (pass == 2)
        twistPass(a.ux, a.uy, a.uz, a.dx, a.dy, a.dz, t.cosines, t.sines, t.scales, a.px, a.py, a.pz, t.x, t.y, t.z,
                  count);
    else if (pass == 0)
        unitPass(a.x, a.y, a.z, a.chord, a.ux, a.uy, a.uz, a.u2, a.nx, a.ny, a.nz, a.slow, count);
    else
        turnPass(a.nx, a.ny, a.nz, a.u2, a.fx, a.fy, a.fz, a.f2, a.qr, a.qx, a.qy, a.qz, a.slow, a.turns, count);
}

void plainPass(Lanes const& a, Twists const& t, std::size_t count, int pass)
{
    runPass(a, t, count, pass);
}

__attribute__((target("avx512f,prefer-vector-width=512"))) void widePass(Lanes const& a, Twists const& t,
                                                                        std::size_t count, int pass)
{
    runPass(a, t, count, pass);
}

bool detectWide()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

bool const kWideAvailable = detectWide();
std::atomic<bool> wideEnabled{kWideAvailable};

void passes(Lanes const& a, Twists const& t, std::size_t count, int pass)
{
    if (wideEnabled.load(std::memory_order_relaxed))
        widePass(a, t, count, pass);
    else
        plainPass(a, t, count, pass);
}

} // namespace

namespace ZK
{
namespace GuideCopies
{

bool wideAvailable()
{
    return kWideAvailable;
}

void setWide(bool enabled)
{
    wideEnabled.store(enabled && kWideAvailable, std::memory_order_relaxed);
}

std::size_t lanesFor(std::size_t guides)
{
    return (guides + kBlock - 1) / kBlock * kBlock;
}

// The rows of a call: whole registers, so that the passes that divide run
// over them all.
static std::size_t paddedRows(std::size_t guides, std::size_t steps)
{
    return (lanesFor(guides) * steps + kRegister - 1) / kRegister * kRegister;
}

Rows rows(std::size_t guides, std::size_t steps)
{
    std::size_t const width = lanesFor(guides);
    std::size_t const count = width * steps;
    std::size_t const padded = paddedRows(guides, steps);
    Lanes const a = lanes(padded);
    // Past the last row (and in lanes past the last guide) follow a straight
    // guide from the origin, and are not read.
    auto const straight = [&](std::size_t r) {
        a.x[r] = 1.0f;
        a.y[r] = a.z[r] = 0.0f;
        a.px[r] = a.py[r] = a.pz[r] = 0.0f;
    };
    for (std::size_t j = 0; j < steps; ++j)
        for (std::size_t i = guides; i < width; ++i)
            straight(j * width + i);
    for (std::size_t r = count; r < padded; ++r)
        straight(r);
    return Rows{a.x, a.y, a.z, a.px, a.py, a.pz};
}

void copies(Copies const& in, std::size_t guides, std::size_t steps, float* x, float* y, float* z)
{
    std::size_t const width = lanesFor(guides);
    std::size_t const count = width * steps;
    if (count == 0)
        return;
    std::size_t const padded = paddedRows(guides, steps);
    Lanes const a = lanes(padded);
    Twists const t{in.cosines, in.sines, in.scales, x, y, z};
    for (std::size_t i = 0; i < width; ++i)
        a.chord[i] = i < guides && in.chords && in.chords[i] != 0 ? 1 : 0;
    for (std::size_t r = width; r < padded; ++r)
        a.chord[r] = r < count ? a.chord[r - width] : 0;
    passes(a, t, padded, 0);
    for (std::size_t r = 0; r < count; ++r)
        if (a.slow[r])
        {
            V3f const given(a.x[r], a.y[r], a.z[r]);
            V3f const u = (a.chord[r] ? given.normalized() : given).normalized();
            V3f const n = u.normalized();
            a.ux[r] = u.x;
            a.uy[r] = u.y;
            a.uz[r] = u.z;
            a.u2[r] = u.length2();
            a.nx[r] = n.x;
            a.ny[r] = n.y;
            a.nz[r] = n.z;
        }
    for (std::size_t i = 0; i < width; ++i)
    {
        V3f const start = i < guides ? in.starts[i] : V3f(1.0f, 0.0f, 0.0f);
        V3f const unit = start.normalized();
        a.fx[i] = unit.x;
        a.fy[i] = unit.y;
        a.fz[i] = unit.z;
        a.f2[i] = start.length2();
    }
    std::copy_n(a.nx, padded - width, a.fx + width);
    std::copy_n(a.ny, padded - width, a.fy + width);
    std::copy_n(a.nz, padded - width, a.fz + width);
    std::copy_n(a.u2, padded - width, a.f2 + width);
    passes(a, t, padded, 1);
    for (std::size_t r = 0; r < count; ++r)
        if (a.slow[r])
        {
            V3f const previous = r < width ? in.starts[r] : V3f(a.ux[r - width], a.uy[r - width], a.uz[r - width]);
            Quatf q;
            q.setRotation(previous, V3f(a.ux[r], a.uy[r], a.uz[r]));
            a.qr[r] = q.r;
            a.qx[r] = q.v.x;
            a.qy[r] = q.v.y;
            a.qz[r] = q.v.z;
        }

    // The offset carried along each guide, a turn at a time, a vertex of
    // every guide side by side.
    for (std::size_t i = 0; i < width; ++i)
    {
        V3f const offset = i < guides ? in.offsets[i] : V3f(0.0f);
        a.ox[i] = offset.x;
        a.oy[i] = offset.y;
        a.oz[i] = offset.z;
    }
    auto const carry = [&](auto block, std::size_t b) {
        carryRows<decltype(block)::value>(a.qr + b, a.qx + b, a.qy + b, a.qz + b, a.turns + b, a.ox + b, a.oy + b,
                                          a.oz + b, a.dx + b, a.dy + b, a.dz + b, steps, width);
    };
    std::size_t b = 0;
    for (; b + 16 <= width; b += 16)
        carry(std::integral_constant<std::size_t, 16>(), b);
    if (width - b == 12)
        carry(std::integral_constant<std::size_t, 12>(), b);
    else if (width - b == 8)
        carry(std::integral_constant<std::size_t, 8>(), b);
    else if (width - b == 4)
        carry(std::integral_constant<std::size_t, kBlock>(), b);
    passes(a, t, count, 2);

    // A guide whose copy is not finite somewhere is done again one at a time
    // with Imath, from its root: the sign of a NaN depends on the order of
    // the operands, which the lanes need not keep.
    for (std::size_t i = 0; i < guides; ++i)
    {
        bool finite = true;
        for (std::size_t j = 0; j < steps; ++j)
        {
            std::size_t const r = j * width + i;
            finite = finite && std::isfinite(x[r]) && std::isfinite(y[r]) && std::isfinite(z[r]);
        }
        if (finite)
            continue;
        V3f d = in.offsets[i];
        V3f previous = in.starts[i];
        for (std::size_t j = 0; j < steps; ++j)
        {
            std::size_t const r = j * width + i;
            V3f const given(a.x[r], a.y[r], a.z[r]);
            V3f const unit = (a.chord[r] ? given.normalized() : given).normalized();
            if (previous.length2() > 0.0f && unit.length2() > 0.0f)
            {
                Quatf q;
                q.setRotation(previous, unit);
                d = ZK::rotate(q, d);
            }
            V3f offset = ZK::rotate(Quatf(in.cosines[r], unit * in.sines[r]), d);
            offset *= in.scales[r];
            V3f const copy = V3f(a.px[r], a.py[r], a.pz[r]) + offset;
            x[r] = copy.x;
            y[r] = copy.y;
            z[r] = copy.z;
            previous = unit;
        }
    }
}

} // namespace GuideCopies
} // namespace ZK
