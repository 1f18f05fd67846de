#pragma once

// The seeding rule of the nodes' random streams, written out from its
// statement rather than taken from the nodes, so that tests can pin the
// values a node draws: the base seed is the seed plus the fold of the
// MurmurHash of the node ID; the generator of element e is the 64-bit xxHash
// of e's four little-endian bytes seeded with the base seed, times
// 2779083685, XOR 0x5a5a5a5a, as the state of a Rand48.

#include <cstdint>

#include <xxhash.h>

#include <Imath/ImathRandom.h>

#include "foundation/zkID.h"
#include "foundation/zkMurmurHash.h"

namespace SeedingRule
{

// seed + the XOR of the four 32-bit halves of the 128-bit MurmurHash of the
// ID's 16 bytes, wrapping at 32 bits.
inline std::int32_t baseSeed(std::int32_t seed, ZK::ID const& id)
{
    ZK::MurmurHash hash;
    hash.append(id.bytes().data(), id.bytes().size(), 1);
    std::uint64_t const a = hash.word(0);
    std::uint64_t const b = hash.word(1);
    std::uint32_t const fold = static_cast<std::uint32_t>(a) ^ static_cast<std::uint32_t>(a >> 32) ^
                               static_cast<std::uint32_t>(b) ^ static_cast<std::uint32_t>(b >> 32);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) + fold);
}

// The generator of one element, its state set by hand from the rule.
class Stream
{
public:
    Stream(std::int32_t base, std::int32_t element)
    {
        std::uint32_t const e = static_cast<std::uint32_t>(element);
        unsigned char const bytes[4] = {static_cast<unsigned char>(e), static_cast<unsigned char>(e >> 8),
                                        static_cast<unsigned char>(e >> 16), static_cast<unsigned char>(e >> 24)};
        std::uint64_t const h = XXH64(bytes, 4, static_cast<std::uint64_t>(static_cast<std::int64_t>(base)));
        std::uint64_t const x = (h * 2779083685ull) ^ 0x5a5a5a5aull;
        m_state[0] = static_cast<unsigned short>(x & 0xffff);
        m_state[1] = static_cast<unsigned short>((x >> 16) & 0xffff);
        m_state[2] = static_cast<unsigned short>(x & 0xffff);
    }

    double next() { return Imath::erand48(m_state); }
    long nextInt() { return Imath::nrand48(m_state); }

private:
    unsigned short m_state[3];
};

} // namespace SeedingRule
