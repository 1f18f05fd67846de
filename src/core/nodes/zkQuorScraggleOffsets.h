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
// 128-bit registers, or sixteen in 512-bit ones where it has them (a vertex
// whose vectors are tiny, whose rotation turns by more than a right angle,
// or whose offset is not a finite number goes alone).
void offsets(Imath::V3f const* segments, Imath::V3f const* directions, Imath::V3f const* noises, std::size_t count,
             Imath::V3f* offsets);

// The vertices first .. first + 15 (those before count) in 512-bit
// registers, for a processor that has them: writes the offsets it can and
// answers a mask of the rest (bit l for vertex first + l).
int offsetsSixteen(Imath::V3f const* segments, Imath::V3f const* directions, Imath::V3f const* noises,
                   std::size_t count, std::size_t first, Imath::V3f* offsets);

// Lets offsets use the 512-bit registers (when the processor has them) or
// not; answers whether it did. For tests that compare the two.
bool setWide(bool enabled);

// The vertices root + 1 .. root + count - 1 of a strand in points.
struct Chain
{
    std::size_t root;
    std::size_t count;
};

// "Maintain Length": for each chain, in order from its root, every vertex
// after the root is put back at its length's distance from its predecessor
// (already put back), along the line between them; a vertex on its
// predecessor stays there. lengths holds count - 1 entries per chain, one
// chain after the other.
void keepLengthsOneByOne(Imath::V3f* points, Chain const* chains, std::size_t count, float const* lengths);

// The same, with the same bits, four chains side by side in the processor's
// 128-bit registers (a chain whose step is tiny or not a finite number goes
// on alone from there).
void keepLengths(Imath::V3f* points, Chain const* chains, std::size_t count, float const* lengths);

} // namespace ScraggleOffsets
} // namespace ZK
