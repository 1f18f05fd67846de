#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace ZK
{

// The system's 128-bit content hash: MurmurHash3 x64 128, fed incrementally.
// Each append hashes its bytes seeded with the current state, so the state
// depends on the exact sequence of appends of its feeder.
class MurmurHash
{
public:
    MurmurHash() = default;
    MurmurHash(MurmurHash const& other) = default;
    MurmurHash& operator=(MurmurHash const& other) = default;

    // Hashes length bytes at data. width (the byte size of one fed element)
    // is informative only and does not change the result.
    void append(void const* data, std::size_t length, int width);

    bool isDynamic() const { return m_dynamic; }

    // 32 lower-case hexadecimal digits: word 0, then word 1.
    std::string toString() const;

    // 64-bit key: word 0 XOR word 1.
    std::uint64_t key64() const { return m_hash[0] ^ m_hash[1]; }

    bool operator==(MurmurHash const& other) const
    {
        return m_hash[0] == other.m_hash[0] && m_hash[1] == other.m_hash[1];
    }
    bool operator!=(MurmurHash const& other) const { return !(*this == other); }

    std::uint64_t m_hash[2] = {0, 0};
    bool m_dynamic = true;
};

std::ostream& operator<<(std::ostream& stream, MurmurHash const& hash);

} // namespace ZK
