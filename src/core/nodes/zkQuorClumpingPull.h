#pragma once

#include <cstddef>

#include <Imath/ImathVec.h>

// The pull of a clumped fibre's vertices toward their clump curve points,
// once the per-vertex angles and amounts are known: each vertex's offset from
// the curve is twisted and turned about the curve's direction, flattened
// across the turned flat axis, shrunk by the attraction and blended in by the
// fibre's weight. Each vertex's pull depends on its own entries alone.
namespace ZK
{
namespace ClumpingPull
{

// One entry per vertex.
struct Vertices
{
    std::size_t count = 0;
    Imath::V3f* A = nullptr;                 // the reference shape in, the pulled shape out
    Imath::V3f const* points = nullptr;      // the clump curve's point
    Imath::V3f const* tangents = nullptr;    // the clump curve's direction
    float const* cosAlpha = nullptr;         // the rotation's half angle
    float const* sinAlpha = nullptr;
    float const* cosBeta = nullptr;          // the twist's half angle
    float const* sinBeta = nullptr;
    float const* flatness = nullptr;         // the flattening amount
    float const* u = nullptr;                // the attraction profile's parameter
    float const* attraction = nullptr;
    float const* opposingAttraction = nullptr;
    float const* attractionTip = nullptr;
    float const* attractionBase = nullptr;
    float const* weight = nullptr;           // the blend weight
};

// The vertices one at a time.
void pullOneByOne(Vertices const& vertices, bool opposing);

// The same, with the same bits, four vertices at a time in the processor's
// 128-bit registers, or sixteen in 512-bit ones where it has them (a vertex
// whose vectors are tiny, zero or along the x axis, or whose result is not a
// finite number, goes alone).
void pull(Vertices const& vertices, bool opposing);

// The vertices first .. first + 15 (those before count) in 512-bit
// registers, for a processor that has them: writes those it can and
// answers a mask of the rest (bit l for vertex first + l), which the
// one-vertex pull does.
int pullSixteen(Vertices const& vertices, std::size_t first, bool opposing);

// Lets pull use the 512-bit registers (when the processor has them) or
// not; answers whether it did. For tests that compare the two.
bool setWide(bool enabled);

} // namespace ClumpingPull
} // namespace ZK
