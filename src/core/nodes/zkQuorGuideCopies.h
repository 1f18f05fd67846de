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

// The copies are laid out in rows, one row of lanesFor(guides) lanes a
// vertex: lane i of row j (element j * lanes + i) belongs to guide i at the
// fibre's vertex j + 1; lanes past the last guide are padding.
std::size_t lanesFor(std::size_t guides);

// What the Guide node reads of each of guides guides at each of a fibre's
// steps vertices past its root, in rows: the guide's tangent at the
// vertex's arc length (x, y, z) and its point there (px, py, pz). They are
// the calling thread's scratch, with the padding lanes set: filled after
// rows(guides, steps) and read by the thread's next copies(), which must
// have the same guides and steps.
struct Rows
{
    void put(std::size_t at, Imath::V3f const& tangent, Imath::V3f const& point) const
    {
        x[at] = tangent.x;
        y[at] = tangent.y;
        z[at] = tangent.z;
        px[at] = point.x;
        py[at] = point.y;
        pz[at] = point.z;
    }

    float* x;
    float* y;
    float* z;
    float* px;
    float* py;
    float* pz;
};
Rows rows(std::size_t guides, std::size_t steps);

// What else the copies read of the guides.
struct Copies
{
    Imath::V3f const* starts;    // per guide: its unit root tangent
    Imath::V3f const* offsets;   // per guide: the fibre root's offset from the guide root
    float const* cosines;        // in rows: cosine and sine of half the twist angle
    float const* sines;
    float const* scales;         // in rows: the attraction's scale of the offset (1 for none)
    // Per guide: non-zero where its tangents are given as the chords of
    // curve values whose Imath unit vectors (normalized()) are the tangents;
    // null for none.
    unsigned char const* chords = nullptr;
};

// The fibre's copy along each guide, in rows (x, y and z apart): for guide i
// at the fibre's vertex j + 1, with T the unit tangent of the row's tangent
// (tangent.normalized(), for a guide of chords the chord's unit vector
// normalized again) and T0 the one before it (starts[i] at vertex 1), the
// offset d (starting at offsets[i]) is first turned by Imath's
// Quat::setRotation(T0, T) where both have a length, then
//   copy = point + rotate((cosine, T * sine), d) * scale
// with rotate(q, v) the vector part of q * (0, v) * conj(q).
void copies(Copies const& in, std::size_t guides, std::size_t steps, float* x, float* y, float* z);

// Whether this processor can run the 512-bit lanes.
bool wideAvailable();

// Turns the 512-bit lanes on or off for the whole process (on by default
// where they are available); tests run both and compare them.
void setWide(bool enabled);

} // namespace GuideCopies
} // namespace ZK
