// The strength rule and the vertex brushes: comb, clump, twist and tangent
// turn segments with applyForceToStrand; straighten, lift and scale move
// vertices directly.
#include "grooming/zkQuorBrush.h"

#include "grooming/zkQuorBrushDetail.h"
#include "strands/zkQuorStrand.h"

#include <Imath/ImathRandom.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace ZK::BrushDetail;

namespace
{

// The shared start of every operation: something to edit, and finite input.
bool usable(zkQuorStrand const* strand, float strength)
{
    // Vertex 0 is the root, so a strand needs a second vertex to have a segment to edit. The scan
    // over all vertices comes last, after the cheap tests.
    return strand && strand->positions.size() > 1 && finite(strength) && editable(*strand);
}

// Rotates r by angle (radians, right-handed) about the unit axis; a zero axis
// leaves r as it is.
Vec3f rotateAbout(Vec3f const& r, Vec3f const& axis, float angle)
{
    // With a zero axis the formula below would give r * c, shrinking the offset instead of keeping
    // it.
    if (axis == Vec3f(0.0f))
        return r;
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return r * c + axis.cross(r) * s + axis * (axis.dot(r) * (1.0f - c));
}

} // namespace

// ---------------------------------------------------------------------------
// The strength rule

float zkQuorBrush::profileWeight(zkQuorBrushEvent const& event, float u)
{
    return ((1.0f - u) * event.baseStrength + u * event.tipStrength) * event.falloffCurve.getValue(u);
}

float zkQuorBrush::biasFalloff(float x, float softness)
{
    // At b = 0 or b = 1 the curve would be flat, hence the clamp; a non-finite softness falls back
    // to the neutral 0.5.
    float const b = finite(softness) ? std::min(0.999f, std::max(0.001f, 1.0f - softness)) : 0.5f;
    if (!(x > 0.0f)) // also a NaN distance
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    // The exponent counts the halvings of x: x = 0.25 gives 2, so softness 0.5 returns 0.25 and
    // softness 0.75 returns 0.0625.
    return std::pow(b, std::log(x) / -0.6931472f);
}

double zkQuorBrush::strandRandomDraw(unsigned long strandIndex)
{
    std::uint64_t const product = static_cast<std::uint64_t>(strandIndex) * 2779083685ull;
    std::uint32_t const k = static_cast<std::uint32_t>(product ^ 0x5a5a5a5aull);
    // erand48 advances the state it is given; a local one seeded from the index alone keeps the
    // draw independent of thread and call order.
    unsigned short state[3] = {static_cast<unsigned short>(k & 0xffffu), static_cast<unsigned short>(k >> 16),
                               static_cast<unsigned short>(k & 0xffffu)};
    return Imath::erand48(state);
}

float zkQuorBrush::strandRandomFactor(unsigned long strandIndex, float randomness)
{
    // Randomness 0.4 with a draw of 0.5 gives 0.6 + 0.2 = 0.8; randomness 0 gives 1 for every
    // strand.
    return (1.0f - randomness) + static_cast<float>(strandRandomDraw(strandIndex)) * randomness;
}

float zkQuorBrush::combStrength(zkQuorBrushEvent const& event, zkQuorStrand const& strand, float squaredDistance,
                                unsigned long strandIndex)
{
    // A fill skips radius, facing and randomness, so it must return before the radius test.
    if (event.fill)
        return event.strength;
    float const r = event.radius;
    if (!(r > 0.0f) || !finite(r))
        return 0.0f;
    // At half the radius the argument is 1 - 0.25 = 0.75; beyond the radius it is negative and
    // biasFalloff returns 0.
    float const falloff = biasFalloff(1.0f - squaredDistance / (r * r), event.softness);
    float facing = 1.0f;
    // Clamping at 0 makes a strand facing away drop out; a negative factor would reverse the brush
    // on it.
    if (event.obeySurfaceNormal)
        facing = std::min(1.0f, std::max(0.0f, event.normal.dot(strand.surfaceNormal)));
    float const s = falloff * facing * event.strength * strandRandomFactor(strandIndex, event.randomness);
    return finite(s) ? s : 0.0f;
}

// ---------------------------------------------------------------------------
// The segment step

void applyForceToStrand(zkQuorStrand* strand, int index, Imath::V3f const& force, bool relax)
{
    if (!strand || !finite(force))
        return;
    std::vector<Vec3f>& p = strand->positions;
    std::size_t const n = p.size();
    if (index < 1 || static_cast<std::size_t>(index) >= n)
        return;
    ensureLengthTables(*strand);
    std::size_t const i = static_cast<std::size_t>(index);
    float const L = strand->segmentLengths[i];
    // The length divides below, and a segment of no length has no direction to turn.
    if (!(L > 0.0f) || !(strand->length > 0.0f))
        return;
    // A segment takes the force in proportion to its share of the strand: length 2 on a strand of
    // 10 takes a fifth.
    float const k = L / strand->length;
    Vec3f const direction = ((p[i] + force * k) - p[i - 1]).normalized();
    // Puts vertex i back at distance L from its predecessor. From (0,0,0) to (2,0,0) with a scaled
    // force of (0,2,0), the vertex lands near (1.41,1.41,0). Adding the same delta to all later
    // vertices leaves their segments unchanged.
    Vec3f const delta = p[i - 1] + direction * L - p[i];
    for (std::size_t j = i; j < n; ++j)
        p[j] += delta;
    strand->curvePrepared = false;
    if (relax)
        strand->relax(2, true, index, false);
}

// ---------------------------------------------------------------------------
// Segment brushes

void zkQuorBrush::comb(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength)
{
    if (!usable(strand, strength) || !finite(event.motion))
        return;
    ensureLengthTables(*strand);
    Vec3f const force = toRawVector(*strand, event.motion) * strength;
    int const n = static_cast<int>(strand->positions.size());
    // Runs from root to tip: each step also carries the later vertices, so segment i starts from
    // where the earlier steps left it.
    for (int i = 1; i < n; ++i)
    {
        if (!(strand->segmentLengths[static_cast<std::size_t>(i)] > 0.0f))
            continue;
        float const w = profileWeight(event, arcFraction(*strand, static_cast<std::size_t>(i)));
        applyForceToStrand(strand, i, force * w, false);
    }
}

void zkQuorBrush::clump(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength,
                        zkQuorStrand* target)
{
    if (!usable(strand, strength) || !finite(event.motion) || !finite(event.position) || !finite(event.normal))
        return;
    // A target holding a non-finite vertex is dropped, and the strand is pulled toward the brush
    // line instead.
    if (target && !editable(*target))
        target = nullptr;
    ensureLengthTables(*strand);
    // Only the size of the motion counts here; its direction does not steer the pull.
    float const m = event.motion.length();
    // The attractor line in this strand's frame, where its vertices live.
    Vec3f const origin = toRawPoint(*strand, event.position);
    Vec3f const axis = toRawVector(*strand, event.normal);
    int const n = static_cast<int>(strand->positions.size());
    for (int i = 1; i < n; ++i)
    {
        std::size_t const v = static_cast<std::size_t>(i);
        float const a = strand->arcLengths[v];
        float const w = profileWeight(event, arcFraction(*strand, v));
        // The vertex is matched by its own arc length: at arc length 3 without a target it is
        // drawn to origin + axis * 3.
        Vec3f const attractor = target ? target->interpolate(a) : origin + axis * a;
        applyForceToStrand(strand, i, (attractor - strand->positions[v]) * (w * strength * m), false);
    }
}

void zkQuorBrush::twist(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength)
{
    if (!usable(strand, strength) || !finite(event.motion) || !finite(event.position) || !finite(event.normal))
        return;
    ensureLengthTables(*strand);
    float const m = event.motion.length();
    Vec3f const origin = toRawPoint(*strand, event.position);
    Vec3f const axis = toRawVector(*strand, event.normal);
    // The rotation needs a unit axis, while the centre below is placed with the axis as
    // transformed.
    Vec3f const unitAxis = axis.normalized();
    int const n = static_cast<int>(strand->positions.size());
    for (int i = 1; i < n; ++i)
    {
        std::size_t const v = static_cast<std::size_t>(i);
        float const a = strand->arcLengths[v];
        float const w = profileWeight(event, arcFraction(*strand, v));
        Vec3f const centre = origin + axis * a;
        Vec3f const r = strand->positions[v] - centre;
        // The angle is in radians: weight 0.5, strength 1 and motion length 0.2 turn the offset by
        // 0.1. The force is the resulting displacement, which applyForceToStrand scales again by
        // the segment's share.
        Vec3f const turned = rotateAbout(r, unitAxis, w * strength * m);
        applyForceToStrand(strand, i, turned - r, false);
    }
}

void zkQuorBrush::tangent(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength)
{
    if (!usable(strand, strength) || !finite(event.motion) || !finite(event.tangentUWeight) ||
        !finite(event.tangentVWeight))
        return;
    float const m = event.motion.length();
    strand->recomputeLength();
    Vec3f const heading =
        (strand->tangentU * event.tangentUWeight + strand->tangentV * event.tangentVWeight).normalized();
    // The same force goes to every segment, without profileWeight. If the weighted tangents cancel
    // out, heading is zero and so is the force.
    Vec3f const force = heading * (strength * m);
    int const n = static_cast<int>(strand->positions.size());
    for (int i = 1; i < n; ++i)
        applyForceToStrand(strand, i, force, false);
}

// ---------------------------------------------------------------------------
// Vertex brushes

void zkQuorBrush::straighten(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength)
{
    if (!usable(strand, strength) || !finite(event.motion))
        return;
    ensureLengthTables(*strand);
    std::vector<Vec3f>& p = strand->positions;
    float const m = toRawVector(*strand, event.motion).length() * strength;
    // Taken before the loop moves vertex 1, so that all vertices are pushed along the one original
    // root direction.
    Vec3f const d = (p[1] - p[0]).normalized();
    float const r = strand->length > 0.0f ? 1.0f / strand->length : 0.0f;
    for (std::size_t i = 1; i < p.size(); ++i)
    {
        // The floor keeps u at 0.01 or more, also on a strand of no length, where r is 0. The
        // weight is then profileWeight's formula at this u.
        float const u = std::max(0.01f, r * strand->arcLengths[i]);
        float const w = ((1.0f - u) * event.baseStrength + u * event.tipStrength) * event.falloffCurve.getValue(u);
        setRawPosition(*strand, i, p[i] + d * (w * m));
    }
    // The pushes differ between vertices and so stretch or shorten segments; lengths are handled
    // once, after the last vertex has moved.
    strand->maintainLength(1);
}

void zkQuorBrush::lift(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength)
{
    if (!usable(strand, strength) || !finite(event.motion) || !finite(strand->surfaceNormal))
        return;
    ensureLengthTables(*strand);
    std::vector<Vec3f>& p = strand->positions;
    // Dividing by the vertex count offsets the accumulation below. With 5 vertices, weight 1 and
    // length times strength 5, m is 1 and vertices 1 to 4 move by 1, 2, 3 and 4 normals.
    float const m = toRawVector(*strand, event.motion).length() * strength / static_cast<float>(p.size());
    // Each vertex adds its own lift to itself and to everything above it, so
    // vertex j moves by the sum of the lifts of vertices 1 to j.
    Vec3f carried(0.0f);
    for (std::size_t i = 1; i < p.size(); ++i)
    {
        carried += strand->surfaceNormal * (profileWeight(event, arcFraction(*strand, i)) * m);
        setRawPosition(*strand, i, p[i] + carried);
    }
    strand->maintainLength(1);
}

void zkQuorBrush::scale(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength)
{
    if (!usable(strand, strength) || !finite(event.strength))
        return;
    std::vector<Vec3f>& p = strand->positions;
    // Only the magnitude of the event's strength is used, since combStrength has already put its
    // sign into strength: -0.5 for both gives 1 - 0.25 = 0.75, a shrink.
    float const f = 1.0f + std::min(std::fabs(event.strength), 1.0f) * strength;
    for (std::size_t i = 1; i < p.size(); ++i)
        setRawPosition(*strand, i, p[0] + (p[i] - p[0]) * f);
    // Scaling is meant to change the lengths, so the tables are rebuilt from the new positions
    // instead of calling maintainLength.
    strand->recomputeLength();
}
