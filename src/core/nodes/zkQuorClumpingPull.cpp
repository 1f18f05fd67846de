#include "nodes/zkQuorClumpingPull.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include <Imath/ImathQuat.h>

#include "nodes/zkQuorNodeSupport.h"

// The four-at-a-time path promises the bits of one at a time: every product
// and sum is rounded on its own.
#pragma GCC optimize("fp-contract=off")

namespace ZK
{
namespace ClumpingPull
{
namespace
{

using V3f = Imath::V3f;
using Quatf = Imath::Quatf;

// The axis the flattening plane starts from: perpendicular to t, preferring x.
V3f flatAxis(V3f const& t)
{
    V3f e0 = (t % V3f(1.0f, 0.0f, 0.0f)).normalized();
    if (e0 != V3f(0.0f))
        return e0;
    V3f axis(1.0f, 0.0f, 0.0f);
    float smallest = std::fabs(t.x);
    if (std::fabs(t.y) <= smallest)
    {
        axis = V3f(0.0f, 1.0f, 0.0f);
        smallest = std::fabs(t.y);
    }
    if (smallest > std::fabs(t.z))
        axis = V3f(0.0f, 0.0f, 1.0f);
    return (t % axis).normalized();
}

void pullVertex(Vertices const& v, std::size_t j, bool opposing)
{
    V3f const& p = v.points[j];
    V3f const& t = v.tangents[j];
    V3f const tHat = t.normalized();
    V3f const delta = v.A[j] - p;
    Quatf const qr(v.cosAlpha[j], tHat * v.sinAlpha[j]);
    Quatf const qt(v.cosBeta[j], tHat * v.sinBeta[j]);

    V3f const twisted = ZK::rotate(qt, delta);
    V3f const e = ZK::rotate(qt, ZK::rotate(qr, flatAxis(t)));
    float const f = opposing ? std::fabs(twisted.normalized().dot(e)) : 0.0f;

    float const phi = v.flatness[j];
    V3f offset = (twisted - e * twisted.dot(e)) * phi + twisted * (1.0f - phi);

    float const u = v.u[j];
    float const m = v.opposingAttraction[j] * f + (1.0f - f) * v.attraction[j];
    float const kappa = (v.attractionTip[j] * u + (1.0f - u) * v.attractionBase[j]) * m;
    if (kappa > 0.0f)
        offset *= 1.0f - kappa;

    float const omega = v.weight[j];
    v.A[j] = (p + offset) * omega + v.A[j] * (1.0f - omega);
}

// --- Four vertices a block, each lane the operations of pullVertex in its
// order.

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

// Imath's normalisation where the length's square is not tiny (lanes
// that are tiny, zero included, are marked in `alone`: Imath measures them
// another way); a zero length gives zero.
inline V4 normalized(V4 const& a, I4& alone)
{
    F4 const length2 = dot(a, a);
    alone |= length2 < F4{} + 2.0f * FLT_MIN;
    F4 const l = F4(_mm_sqrt_ps(__m128(length2)));
    I4 const zero = l == F4{};
    return {select(zero, F4{}, a.x / l), select(zero, F4{}, a.y / l), select(zero, F4{}, a.z / l)};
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

inline V4 load(V3f const* values, std::size_t const (&at)[kLanes])
{
    return {F4{values[at[0]].x, values[at[1]].x, values[at[2]].x, values[at[3]].x},
            F4{values[at[0]].y, values[at[1]].y, values[at[2]].y, values[at[3]].y},
            F4{values[at[0]].z, values[at[1]].z, values[at[2]].z, values[at[3]].z}};
}

// Four vertices that follow each other: three loads, and the coordinates
// sorted out by shuffles.
inline F4 loadFour(float const* values)
{
    F4 f;
    std::memcpy(&f, values, sizeof f);
    return f;
}

inline V4 loadFour(V3f const* values)
{
    F4 m[3];
    std::memcpy(m, values, sizeof m);   // x0 y0 z0 x1, y1 z1 x2 y2, z2 x3 y3 z3
    F4 const x = __builtin_shufflevector(m[0], m[1], 0, 3, 6, 7);
    F4 const y = __builtin_shufflevector(m[0], m[1], 1, 4, 7, 7);
    F4 const z = __builtin_shufflevector(m[0], m[1], 2, 5, 5, 5);
    return {__builtin_shufflevector(x, m[2], 0, 1, 2, 5), __builtin_shufflevector(y, m[2], 0, 1, 2, 6),
            __builtin_shufflevector(z, m[2], 0, 1, 4, 7)};
}

inline void storeFour(V4 const& a, V3f* values)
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

void pullBlock(Vertices const& v, std::size_t first, bool opposing)
{
    std::size_t at[kLanes];
    int lanes = 0;
    for (int l = 0; l < kLanes; ++l)
    {
        std::size_t const j = first + static_cast<std::size_t>(l);
        lanes += j < v.count ? 1 : 0;
        at[l] = j < v.count ? j : v.count - 1;
    }
    bool const whole = lanes == kLanes;
    auto const lanesOf = [&](auto const* values) { return whole ? loadFour(values + first) : load(values, at); };
    F4 const zero{};
    F4 const one = zero + 1.0f;
    I4 alone{};

    V4 const p = lanesOf(v.points);
    V4 const t = lanesOf(v.tangents);
    V4 const A = lanesOf(v.A);
    V4 const tHat = normalized(t, alone);
    V4 const delta = A - p;
    Q4 const qr{lanesOf(v.cosAlpha), tHat * lanesOf(v.sinAlpha)};
    Q4 const qt{lanesOf(v.cosBeta), tHat * lanesOf(v.sinBeta)};

    V4 const twisted = rotate(qt, delta);
    // The flat axis t x (1, 0, 0); where it is zero its square was tiny,
    // and the lane goes alone.
    V4 const e0 = normalized(cross(t, V4{one, zero, zero}), alone);
    V4 const e = rotate(qt, rotate(qr, e0));
    F4 f = zero;
    if (opposing)
        f = F4(I4(dot(normalized(twisted, alone), e)) & 0x7fffffff);

    F4 const phi = lanesOf(v.flatness);
    V4 offset = (twisted - e * dot(twisted, e)) * phi + twisted * (one - phi);

    F4 const u = lanesOf(v.u);
    F4 const m = lanesOf(v.opposingAttraction) * f + (one - f) * lanesOf(v.attraction);
    F4 const kappa = (lanesOf(v.attractionTip) * u + (one - u) * lanesOf(v.attractionBase)) * m;
    I4 const shrinks = kappa > zero;
    F4 const keep = one - kappa;
    offset = {select(shrinks, offset.x * keep, offset.x), select(shrinks, offset.y * keep, offset.y),
              select(shrinks, offset.z * keep, offset.z)};

    F4 const omega = lanesOf(v.weight);
    V4 const pulled = (p + offset) * omega + A * (one - omega);
    // A result that is not a finite number goes alone too: which operand's
    // sign a not-a-number carries follows the order the compiler gives each
    // operation's operands, which the lanes need not share.
    alone |= (pulled.x - pulled.x != zero) | (pulled.y - pulled.y != zero) | (pulled.z - pulled.z != zero);
    if (whole && !(alone[0] | alone[1] | alone[2] | alone[3]))
    {
        storeFour(pulled, v.A + first);
        return;
    }
    for (int l = 0; l < lanes; ++l)
    {
        std::size_t const j = at[l];
        if (alone[l] != 0)
            pullVertex(v, j, opposing);
        else
            v.A[j] = V3f(pulled.x[l], pulled.y[l], pulled.z[l]);
    }
}

} // namespace

void pullOneByOne(Vertices const& vertices, bool opposing)
{
    for (std::size_t j = 0; j < vertices.count; ++j)
        pullVertex(vertices, j, opposing);
}

void pull(Vertices const& vertices, bool opposing)
{
    for (std::size_t first = 0; first < vertices.count; first += kLanes)
        pullBlock(vertices, first, opposing);
}

} // namespace ClumpingPull
} // namespace ZK
