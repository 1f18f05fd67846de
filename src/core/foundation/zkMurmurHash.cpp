/*
 * Mixes runs of bytes into a 128-bit state held as two words, and prints that state in
 * hexadecimal. Each append starts from the stored words, takes whole 16-byte blocks, then the
 * leftover bytes, then a closing mix. That mix runs on every call, so appending "ab" and then "c"
 * is not the same as appending "abc". Feeders whose hashes must agree have to split their data
 * alike.
 */
#include "foundation/zkMurmurHash.h"

#include <cstring>
#include <ostream>

namespace ZK
{

namespace
{

// r must lie between 1 and 63; at 0 the right shift would be by 64, which is undefined.
inline std::uint64_t rotl64(std::uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// Each step can be undone, so different inputs stay different; zero maps to zero.
inline std::uint64_t fmix64(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// Assembled byte by byte, so the result is the same on any byte order and p needs no alignment:
// bytes 01 02 followed by zeros give 0x0201.
inline std::uint64_t readLE64(unsigned char const* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

void MurmurHash::append(void const* data, std::size_t length, int /*width*/)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    std::size_t const nblocks = length / 16;

    std::uint64_t h1 = m_hash[0];
    std::uint64_t h2 = m_hash[1];

    constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL;
    constexpr std::uint64_t c2 = 0x4cf5ad432745937fULL;

    for (std::size_t i = 0; i < nblocks; ++i)
    {
        std::uint64_t k1 = readLE64(bytes + i * 16);
        std::uint64_t k2 = readLE64(bytes + i * 16 + 8);

        k1 *= c1; k1 = rotl64(k1, 31); k1 *= c2; h1 ^= k1;
        h1 = rotl64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;

        k2 *= c2; k2 = rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        h2 = rotl64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
    }

    unsigned char const* tail = bytes + nblocks * 16;
    std::uint64_t k1 = 0;
    std::uint64_t k2 = 0;
    // A length of 10 enters at case 10, puts bytes 8 and 9 into k2, then falls through to gather
    // bytes 0 to 7 into k1.
    switch (length & 15)
    {
    case 15: k2 ^= std::uint64_t(tail[14]) << 48; [[fallthrough]];
    case 14: k2 ^= std::uint64_t(tail[13]) << 40; [[fallthrough]];
    case 13: k2 ^= std::uint64_t(tail[12]) << 32; [[fallthrough]];
    case 12: k2 ^= std::uint64_t(tail[11]) << 24; [[fallthrough]];
    case 11: k2 ^= std::uint64_t(tail[10]) << 16; [[fallthrough]];
    case 10: k2 ^= std::uint64_t(tail[9]) << 8; [[fallthrough]];
    case 9:
        k2 ^= std::uint64_t(tail[8]);
        k2 *= c2; k2 = rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        [[fallthrough]];
    case 8: k1 ^= std::uint64_t(tail[7]) << 56; [[fallthrough]];
    case 7: k1 ^= std::uint64_t(tail[6]) << 48; [[fallthrough]];
    case 6: k1 ^= std::uint64_t(tail[5]) << 40; [[fallthrough]];
    case 5: k1 ^= std::uint64_t(tail[4]) << 32; [[fallthrough]];
    case 4: k1 ^= std::uint64_t(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= std::uint64_t(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= std::uint64_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k1 ^= std::uint64_t(tail[0]);
        k1 *= c1; k1 = rotl64(k1, 31); k1 *= c2; h1 ^= k1;
        break;
    default:
        break;
    }

    // Zero bytes leave k1 and k2 at zero, so without the length one and two zero bytes would hash
    // alike. An empty append keeps an all-zero state at zero.
    h1 ^= std::uint64_t(length);
    h2 ^= std::uint64_t(length);
    h1 += h2;
    h2 += h1;
    h1 = fmix64(h1);
    h2 = fmix64(h2);
    h1 += h2;
    h2 += h1;

    m_hash[0] = h1;
    m_hash[1] = h2;
}

std::string MurmurHash::toString() const
{
    std::string text;
    appendText(text);
    return text;
}

void MurmurHash::appendText(std::string& text) const
{
    // Written by hand: a string stream would cost more than the hash itself,
    // and generators name a million objects with it.
    static char const digits[] = "0123456789abcdef";
    std::size_t const at = text.size();
    text.resize(at + 32);
    // The shift runs from 60 down to 0, so the highest digit of each word comes first.
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 16; ++i)
            text[at + static_cast<std::size_t>(16 * w + i)] = digits[(m_hash[w] >> (60 - 4 * i)) & 0xf];
}

std::ostream& operator<<(std::ostream& stream, MurmurHash const& hash)
{
    return stream << hash.toString();
}

} // namespace ZK
