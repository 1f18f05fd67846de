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
    // A hash whose state starts from the given words instead of zero.
    MurmurHash(std::uint64_t word0, std::uint64_t word1) : m_hash{word0, word1} {}
    MurmurHash(MurmurHash const& other) = default;
    MurmurHash& operator=(MurmurHash const& other) = default;

    // Hashes length bytes at data. width (the byte size of one fed element)
    // is informative only and does not change the result.
    void append(void const* data, std::size_t length, int width);

    bool isDynamic() const { return m_dynamic; }

    // 32 lower-case hexadecimal digits: word 0, then word 1.
    std::string toString() const;
    // Appends those 32 digits to text, for a caller that builds a longer name.
    void appendText(std::string& text) const;

    // 64-bit key: word 0 XOR word 1.
    std::uint64_t key64() const { return m_hash[0] ^ m_hash[1]; }
    // Word 0 or 1 of the state.
    std::uint64_t word(int i) const { return m_hash[i != 0 ? 1 : 0]; }
    // The XOR of the four 32-bit halves of the two words.
    std::uint32_t fold32() const
    {
        return static_cast<std::uint32_t>(m_hash[0]) ^ static_cast<std::uint32_t>(m_hash[0] >> 32) ^
               static_cast<std::uint32_t>(m_hash[1]) ^ static_cast<std::uint32_t>(m_hash[1] >> 32);
    }
    // Feeds another hash's state (its two words) into this one.
    void appendDigest(MurmurHash const& other) { append(other.m_hash, sizeof(other.m_hash), 8); }

    bool operator==(MurmurHash const& other) const
    {
        return m_hash[0] == other.m_hash[0] && m_hash[1] == other.m_hash[1];
    }
    bool operator!=(MurmurHash const& other) const { return !(*this == other); }

    bool m_dynamic = true;

private:
    std::uint64_t m_hash[2] = {0, 0};
};

std::ostream& operator<<(std::ostream& stream, MurmurHash const& hash);

} // namespace ZK
