#pragma once

#include <cstddef>

#include <Imath/ImathVec.h>

// Where Scraggle pushes a vertex: its noise value turned by the shortest-arc
// rotation from its strand's noise path direction to its incoming segment,
// then taken across the segment. Each vertex's offset depends on its own
// entries alone.
namespace ZK
{
namespace ScraggleOffsets
{

// For each of count vertices, from its incoming segment, its strand's noise
// path direction and its noise value, the offset of a vertex whose segment
// has a length; the offsets of segments of no length are left as they are.
void offsetsOneByOne(Imath::V3f const* segments, Imath::V3f const* directions, Imath::V3f const* noises,
                     std::size_t count, Imath::V3f* offsets);

// The same, with the same bits, four vertices at a time in the processor's
// 128-bit registers (a vertex whose vectors are tiny, whose rotation turns
// by more than a right angle, or whose offset is not a finite number goes
// alone).
void offsets(Imath::V3f const* segments, Imath::V3f const* directions, Imath::V3f const* noises, std::size_t count,
             Imath::V3f* offsets);

} // namespace ScraggleOffsets
} // namespace ZK
