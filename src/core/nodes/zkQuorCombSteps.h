#pragma once

#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

#include <cstddef>

namespace ZK
{
namespace CombSteps
{

// How a fibre's segments are combed: the blend x toward the groom and, when
// turn is set, the spread's rotation.
struct Combing
{
    float x;
    bool turn;
    Imath::Quatf spread;
};

// Imath's Quatf::setRotation(from, to), the shortest turn from one
// direction onto another, in its operations, given f0 = from.normalized()
// and t0 = to.normalized(): so that a direction normalised once serves many
// turns.
Imath::Quatf shortestTurn(Imath::V3f const& f0, Imath::V3f const& t0);

// frames[i] = shortestTurn(from[i], to).toMatrix33() for count directions,
// with their bits, four at a time.
void frames(Imath::V3f const* from, Imath::V3f const& to, std::size_t count, Imath::M33f* frames);

// The new vector of a segment D of length L > 0 whose groom sum is V:
// L * unit((1 - x) * D + x * L * V'), V' the unit V turned by the spread.
Imath::V3f step(Imath::V3f const& D, float L, Imath::V3f V, Combing const& c);

// step of each segment of the arrays (count of them, a multiple of four:
// x, y and z of D, the lengths L and x, y and z of the groom sums V) whose
// length is above 0, written to out (x, y and z), with step's bits.
void steps(float const* const D[3], float const* L, float const* const V[3], std::size_t count, Combing const& c,
           float* const out[3]);

} // namespace CombSteps
} // namespace ZK
