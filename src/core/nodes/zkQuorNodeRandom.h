#pragma once

#include <cstdint>

namespace ZK
{
class ID;

// Seeding of the generator nodes that draw from a seed of their own (Scatter's
// "seed" parameter) rather than the node seed: the base seed is that seed plus
// the fold of the node ID's hash, and element streams come from it through
// ZK::elementRandom, as for every other node.
namespace NodeRandom
{

// The 128-bit MurmurHash of the ID's 16 bytes folded to 32 bits: the XOR of
// the four 32-bit halves of its two words.
std::uint32_t idFold(ID const& id);

// seed + idFold(id), wrapping at 32 bits, as a signed int.
std::int32_t baseSeed(std::int32_t seed, ID const& id);

} // namespace NodeRandom
} // namespace ZK
