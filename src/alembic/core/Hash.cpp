#include "alembic/core/Hash.h"

#include "foundation/zkMurmurHash.h"

namespace Alembic {
namespace Util {
namespace {

inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// SpookyHash V2 pieces.
constexpr uint64_t kSpookyConst = 0xdeadbeefdeadbeefULL;
constexpr size_t kNumVars = 12;
constexpr size_t kBlockSize = kNumVars * 8;
constexpr size_t kBufSize = 2 * kBlockSize;

inline void shortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = rotl(h2, 50); h2 += h3; h0 ^= h2;
    h3 = rotl(h3, 52); h3 += h0; h1 ^= h3;
    h0 = rotl(h0, 30); h0 += h1; h2 ^= h0;
    h1 = rotl(h1, 41); h1 += h2; h3 ^= h1;
    h2 = rotl(h2, 54); h2 += h3; h0 ^= h2;
    h3 = rotl(h3, 48); h3 += h0; h1 ^= h3;
    h0 = rotl(h0, 38); h0 += h1; h2 ^= h0;
    h1 = rotl(h1, 37); h1 += h2; h3 ^= h1;
    h2 = rotl(h2, 62); h2 += h3; h0 ^= h2;
    h3 = rotl(h3, 34); h3 += h0; h1 ^= h3;
    h0 = rotl(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = rotl(h1, 36); h1 += h2; h3 ^= h1;
}

inline void shortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = rotl(h2, 15); h3 += h2;
    h0 ^= h3; h3 = rotl(h3, 52); h0 += h3;
    h1 ^= h0; h0 = rotl(h0, 26); h1 += h0;
    h2 ^= h1; h1 = rotl(h1, 51); h2 += h1;
    h3 ^= h2; h2 = rotl(h2, 28); h3 += h2;
    h0 ^= h3; h3 = rotl(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = rotl(h0, 47); h1 += h0;
    h2 ^= h1; h1 = rotl(h1, 54); h2 += h1;
    h3 ^= h2; h2 = rotl(h2, 32); h3 += h2;
    h0 ^= h3; h3 = rotl(h3, 25); h0 += h3;
    h1 ^= h0; h0 = rotl(h0, 63); h1 += h0;
}

void spookyShort(const uint8_t* p, size_t length, uint64_t& hash1, uint64_t& hash2)
{
    size_t remainder = length % 32;
    uint64_t a = hash1, b = hash2, c = kSpookyConst, d = kSpookyConst;
    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += load64(p);
            d += load64(p + 8);
            shortMix(a, b, c, d);
            a += load64(p + 16);
            b += load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += load64(p);
            d += load64(p + 8);
            shortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }
    d += uint64_t(length) << 56;
    switch (remainder)
    {
    case 15: d += uint64_t(p[14]) << 48; [[fallthrough]];
    case 14: d += uint64_t(p[13]) << 40; [[fallthrough]];
    case 13: d += uint64_t(p[12]) << 32; [[fallthrough]];
    case 12: d += load32(p + 8); c += load64(p); break;
    case 11: d += uint64_t(p[10]) << 16; [[fallthrough]];
    case 10: d += uint64_t(p[9]) << 8; [[fallthrough]];
    case 9: d += uint64_t(p[8]); [[fallthrough]];
    case 8: c += load64(p); break;
    case 7: c += uint64_t(p[6]) << 48; [[fallthrough]];
    case 6: c += uint64_t(p[5]) << 40; [[fallthrough]];
    case 5: c += uint64_t(p[4]) << 32; [[fallthrough]];
    case 4: c += load32(p); break;
    case 3: c += uint64_t(p[2]) << 16; [[fallthrough]];
    case 2: c += uint64_t(p[1]) << 8; [[fallthrough]];
    case 1: c += uint64_t(p[0]); break;
    case 0: c += kSpookyConst; d += kSpookyConst;
    }
    shortEnd(a, b, c, d);
    hash1 = a;
    hash2 = b;
}

inline void mix(const uint64_t* data, uint64_t* s)
{
    s[0] += data[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = rotl(s[0], 11);   s[11] += s[1];
    s[1] += data[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = rotl(s[1], 32);   s[0] += s[2];
    s[2] += data[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = rotl(s[2], 43);   s[1] += s[3];
    s[3] += data[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = rotl(s[3], 31);   s[2] += s[4];
    s[4] += data[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = rotl(s[4], 17);   s[3] += s[5];
    s[5] += data[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = rotl(s[5], 28);   s[4] += s[6];
    s[6] += data[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = rotl(s[6], 39);   s[5] += s[7];
    s[7] += data[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = rotl(s[7], 57);   s[6] += s[8];
    s[8] += data[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = rotl(s[8], 55);   s[7] += s[9];
    s[9] += data[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = rotl(s[9], 54);   s[8] += s[10];
    s[10] += data[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = rotl(s[10], 22); s[9] += s[11];
    s[11] += data[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = rotl(s[11], 46); s[10] += s[0];
}

inline void endPartial(uint64_t* h)
{
    h[11] += h[1];  h[2] ^= h[11];  h[1] = rotl(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = rotl(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = rotl(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = rotl(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = rotl(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = rotl(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = rotl(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = rotl(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = rotl(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = rotl(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = rotl(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = rotl(h[0], 54);
}

}  // namespace

Digest murmur3Key(const void* data, size_t len)
{
    ZK::MurmurHash hash;
    hash.append(data, len, 1);
    Digest d;
    d.words[0] = hash.word(0);
    d.words[1] = hash.word(1);
    return d;
}

Digest spookyHash(const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t hash1 = 0, hash2 = 0;
    Digest out;
    if (length < kBufSize)
    {
        spookyShort(p, length, hash1, hash2);
        out.words[0] = hash1;
        out.words[1] = hash2;
        return out;
    }
    uint64_t h[kNumVars];
    h[0] = h[3] = h[6] = h[9] = hash1;
    h[1] = h[4] = h[7] = h[10] = hash2;
    h[2] = h[5] = h[8] = h[11] = kSpookyConst;
    uint64_t block[kNumVars];
    const size_t whole = (length / kBlockSize) * kBlockSize;
    for (size_t off = 0; off < whole; off += kBlockSize)
    {
        std::memcpy(block, p + off, kBlockSize);
        mix(block, h);
    }
    const size_t remainder = length - whole;
    uint8_t buf[kBlockSize];
    std::memcpy(buf, p + whole, remainder);
    std::memset(buf + remainder, 0, kBlockSize - remainder);
    buf[kBlockSize - 1] = uint8_t(remainder);
    std::memcpy(block, buf, kBlockSize);
    for (size_t i = 0; i < kNumVars; ++i)
        h[i] += block[i];
    endPartial(h);
    endPartial(h);
    endPartial(h);
    out.words[0] = h[0];
    out.words[1] = h[1];
    return out;
}

void spookyShortEnd(uint64_t& a0, uint64_t& a1, uint64_t d0, uint64_t d1)
{
    uint64_t h2 = d0, h3 = d1;
    shortEnd(a0, a1, h2, h3);
}

}  // namespace Util
}  // namespace Alembic
