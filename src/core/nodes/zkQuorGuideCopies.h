#pragma once

#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

#include <cstddef>

// The copies of a fibre that the Guide node lays along its guides, all of a
// fibre's vertices and guides at once: sixteen lanes at a time in 512-bit
// registers where the processor has them and four at a time elsewhere, with
// the bits of the one-at-a-time steps.
namespace ZK
{
namespace GuideCopies
{

// What the Guide node reads of each of guides guides at each of a fibre's
// steps vertices past its root, guide after guide (element i * steps + j
// belongs to guide i and the fibre's vertex j + 1).
struct Copies
{
    Imath::V3f const* tangents;  // the guide's tangent at the vertex's arc length
    Imath::V3f const* points;    // the guide's point there
    Imath::V3f const* starts;    // per guide: its unit root tangent
    Imath::V3f const* offsets;   // per guide: the fibre root's offset from the guide root
    float const* cosines;        // cosine and sine of half the twist angle
    float const* sines;
    float const* scales;         // the attraction's scale of the offset (1 for none)
};

// The fibre's copy along each guide: for element k of guide i, with T the
// unit tangent tangents[k].normalized() and T0 the one before it (starts[i]
// at a guide's first vertex), the offset d (starting at offsets[i]) is first
// turned by Imath's Quat::setRotation(T0, T) where both have a length, then
//   copies[k] = points[k] + rotate((cosines[k], T * sines[k]), d) * scales[k]
// with rotate(q, v) the vector part of q * (0, v) * conj(q).
void copies(Copies const& in, std::size_t guides, std::size_t steps, Imath::V3f* copies);

// Whether this processor can run the 512-bit lanes.
bool wideAvailable();

// Turns the 512-bit lanes on or off for the whole process (on by default
// where they are available); tests run both and compare them.
void setWide(bool enabled);

} // namespace GuideCopies
} // namespace ZK
