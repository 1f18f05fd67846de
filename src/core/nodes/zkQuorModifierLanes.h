#pragma once

#include <cstddef>

#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

#include "nodes/zkQuorModifierSupport.h"

// Turns of the strand modifiers, worked out for many strands or vertices at
// once, four at a time in register lanes: each gives, for every element, the
// bits of the one-element code beside it (Imath's operations in Imath's
// order; a lane that Imath would measure another way, or whose value is not
// finite, is worked out by that code).
namespace ZK
{
namespace Modifiers
{

// a[i].normalized().
void normalizedMany(Imath::V3f const* a, std::size_t count, Imath::V3f* out);

// side[i] = normal[i].cross(up[i]).normalized() and forward[i] =
// side[i].cross(normal[i]).normalized(): up made perpendicular to the normal.
void framesMany(Imath::V3f const* normal, Imath::V3f const* up, std::size_t count, Imath::V3f* side,
                Imath::V3f* forward);

// q.setRotation(from[i], to[i]).
void shortestTurnsMany(Imath::V3f const* from, Imath::V3f const* to, std::size_t count, Imath::Quatf* out);

// AxisAngle(q) of q.setRotation(from[i], to[i]).
void turnsMany(Imath::V3f const* from, Imath::V3f const* to, std::size_t count, AxisAngle* out);

// P[i] = pivot + ZK::rotate(turn, P[i] - pivot) for each i of [first, end).
void turnAbout(Imath::V3f* P, std::size_t first, std::size_t end, Imath::V3f const& pivot, Imath::Quatf const& turn);

// The same with a turn of each vertex, turns[i - first], for each i whose
// keep[i - first] is not set.
void turnAbout(Imath::V3f* P, std::size_t first, std::size_t end, Imath::V3f const& pivot, Imath::Quatf const* turns,
               char const* keep);

} // namespace Modifiers
} // namespace ZK
