// MurmurHash: published MurmurHash3_x64_128 values, incremental appends,
// the text form and value semantics.
#include "foundation/zkMurmurHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace
{

// Digest of a single append with width 1 into a fresh hash, as 32 hexadecimal digits. Tests that
// append in pieces compare against it.
std::string hashOf(std::string const& bytes)
{
    ZK::MurmurHash hash;
    hash.append(bytes.data(), bytes.size(), 1);
    return hash.toString();
}

} // namespace

TEST(MurmurHash, NewHashIsZeroAndDynamic)
{
    ZK::MurmurHash const hash;
    EXPECT_EQ(hash.toString(), std::string(32, '0'));
    EXPECT_TRUE(hash.isDynamic());
}

TEST(MurmurHash, OneAppendGivesThePublishedValue)
{
    struct Case
    {
        char const* bytes;
        char const* expected;
    };
    Case const cases[] = {
        {"abc", "b4963f3f3fad78673ba2744126ca2d52"},
        {"abcdef", "e47d86bfaca3bf55b07109993321845c"},
        {"0123456789abcde", "a62dd5f6c0bf23514fccf50c7c544cf0"},     // tail only
        {"0123456789abcdef", "4be06d94cf4ad1a787c35b5c63a708da"},    // one block
        {"0123456789abcdefg", "8e32612daa45f9de0800f4c206c372ee"},   // block and one byte
    };
    for (auto const& c : cases)
        EXPECT_EQ(hashOf(c.bytes), c.expected) << c.bytes;
}

// The reference implementation's self-check: hash keys {0}, {0,1}, ... of
// lengths 0 to 255 with seeds 256 down to 1, then hash the 256 results; the
// first four bytes of that, little-endian, are 0x6384BA69 for x64_128.
TEST(MurmurHash, PassesTheReferenceVerification)
{
    unsigned char key[256];
    // One 16-byte digest for each of the 256 key lengths, laid end to end without gaps, because
    // the closing hash covers the whole array as one input.
    unsigned char results[256 * 16];
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<unsigned char>(i);
        // Both state words start from the same seed. With i = 3 the seed is 253 and the three
        // bytes 0, 1, 2 are hashed; key[3] is already set but lies past the length.
        ZK::MurmurHash hash(std::uint64_t(256 - i), std::uint64_t(256 - i));   // the published seed
        hash.append(key, std::size_t(i), 1);
        for (int b = 0; b < 8; ++b)
        {
            // Shifting the bytes out, lowest first, fixes the layout whatever the byte order of
            // the host; a memcpy of the words would not. Word 0 fills bytes 0 to 7 of the digest
            // and word 1 bytes 8 to 15.
            results[i * 16 + b] = static_cast<unsigned char>(hash.word(0) >> (8 * b));
            results[i * 16 + 8 + b] = static_cast<unsigned char>(hash.word(1) >> (8 * b));
        }
    }
    ZK::MurmurHash final;
    final.append(results, sizeof(results), 1);
    // The low 32 bits of word 0 are the digest's first four bytes read as little-endian.
    EXPECT_EQ(std::uint32_t(final.word(0) & 0xffffffffu), 0x6384BA69u);
}

// The state left by one append is the starting point of the next, so code that wants equal hashes
// must cut its data into the same pieces, in the same order.
TEST(MurmurHash, StateDependsOnHowBytesAreSplit)
{
    ZK::MurmurHash hash;
    hash.append("abc", 3, 1);
    hash.append("def", 3, 1);
    EXPECT_EQ(hash.toString(), "dcc3624c09bfdff067e58be48320d2b6");
    EXPECT_NE(hash.toString(), hashOf("abcdef"));
}

TEST(MurmurHash, WidthHasNoEffect)
{
    // 27 bytes make one 16-byte block and an 11-byte tail, and 27 is a multiple of neither 4 nor
    // 8. The second append of 5 bytes is tail alone and starts from a state that is not zero.
    std::string const bytes = "0123456789abcdefghijklmnopq";
    for (int width : {1, 4, 8})
    {
        ZK::MurmurHash hash;
        hash.append(bytes.data(), bytes.size(), width);
        hash.append(bytes.data(), 5, width);
        ZK::MurmurHash reference;
        reference.append(bytes.data(), bytes.size(), 1);
        reference.append(bytes.data(), 5, 1);
        EXPECT_EQ(hash, reference) << "width " << width;
    }
}

TEST(MurmurHash, EmptyAppendFinalisesAnyStateButZero)
{
    ZK::MurmurHash zero;
    // Mixing zeros with a length of zero gives zeros again, so an empty append leaves no trace on
    // a new hash. Null is a valid pointer here because the length is 0.
    zero.append(nullptr, 0, 1);
    EXPECT_EQ(zero.toString(), std::string(32, '0'));

    ZK::MurmurHash hash;
    hash.append("abc", 3, 1);
    ZK::MurmurHash const before = hash;
    hash.append(nullptr, 0, 1);
    EXPECT_NE(hash, before);
}

TEST(MurmurHash, CopyIsIndependent)
{
    ZK::MurmurHash hash;
    hash.append("abc", 3, 1);
    ZK::MurmurHash copy(hash);
    EXPECT_EQ(copy.toString(), hash.toString());
    EXPECT_EQ(copy.isDynamic(), hash.isDynamic());
    copy.append("def", 3, 1);
    // The first hash must still hold the digest of "abc" after the copy has moved on to "def".
    EXPECT_EQ(hash.toString(), "b4963f3f3fad78673ba2744126ca2d52");
    EXPECT_EQ(copy.toString(), "dcc3624c09bfdff067e58be48320d2b6");
}

TEST(MurmurHash, StreamsItsText)
{
    // Each word prints as 16 lower-case digits with leading zeros, first word first. key64() folds
    // the two words with exclusive or, here giving 0xABCDEF0123456788.
    ZK::MurmurHash const hash(0x1, 0xABCDEF0123456789ULL);
    std::ostringstream out;
    out << hash;
    EXPECT_EQ(out.str(), "0000000000000001abcdef0123456789");
    EXPECT_EQ(hash.key64(), 0x1ULL ^ 0xABCDEF0123456789ULL);
}
