#pragma once

#include <cstdint>

#include <Imath/ImathRandom.h>

namespace ZK
{
class ID;

// Reproducible per-element random streams of the generator nodes. A node's
// base seed is its seed plus the fold of its ID's hash; element e then gets a
// Rand48 seeded from the 64-bit xxHash of e's four bytes with that base, so an
// element's numbers depend only on the seed, the node and the element number,
// never on the thread that draws them.
namespace NodeRandom
{

// The 128-bit MurmurHash of the ID's 16 bytes folded to 32 bits: the XOR of
// the four 32-bit halves of its two words.
std::uint32_t idFold(ID const& id);

// seed + idFold(id), wrapping at 32 bits, as a signed int.
std::int32_t baseSeed(std::int32_t seed, ID const& id);

// The 64-bit xxHash of the element's four little-endian bytes seeded with
// the (sign-extended) base seed.
std::uint64_t elementHash(std::int32_t element, std::int32_t base);

// A float element id truncated toward zero, kept inside the int range (NaN gives 0).
std::int32_t truncatedId(float value);

// Sets generator to the stream of one element.
inline void seedElement(Imath::Rand48& generator, std::int32_t element, std::int32_t base)
{
    generator.init(static_cast<unsigned long>(elementHash(element, base)));
}

} // namespace NodeRandom
} // namespace ZK
