// Identifiers: text form, parsing of good and bad text, random version-4 IDs.
#include "foundation/zkID.h"

#include <gtest/gtest.h>

#include <set>

// Makes ZK::ID values by default, from text and at random, and checks them by text form, raw bytes
// and order; text that cannot be parsed gives the nil ID, so isNil() is how a caller notices a
// failure.
TEST(ID, NilByDefaultAndPrintsDash)
{
    ZK::ID id;
    EXPECT_TRUE(id.isNil());
    EXPECT_EQ(id.toAttributeString(), "-");
    EXPECT_EQ(id.toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(ID, ParsesTextForms)
{
    struct Case
    {
        char const* text;
        char const* expected;   // nullptr = nil
    };
    // Leading blanks and trailing characters are skipped and capitals come back in lower case. One
    // missing digit or dash, a brace or a letter beyond f makes the whole result nil, never a
    // partly filled ID.
    Case const cases[] = {
        {"0123abcd-4567-89ab-cdef-0123456789ab", "0123abcd-4567-89ab-cdef-0123456789ab"},
        {"0123ABCD-4567-89AB-CDEF-0123456789AB", "0123abcd-4567-89ab-cdef-0123456789ab"},
        {"  0123abcd-4567-89ab-cdef-0123456789ab", "0123abcd-4567-89ab-cdef-0123456789ab"},
        {"0123abcd-4567-89ab-cdef-0123456789abXYZ", "0123abcd-4567-89ab-cdef-0123456789ab"},
        {"-", nullptr},
        {"", nullptr},
        {"0123abcd-4567-89ab-cdef-0123456789a", nullptr},
        {"0123abcd4567-89ab-cdef-0123456789ab", nullptr},
        {"{0123abcd-4567-89ab-cdef-0123456789ab}", nullptr},
        {"0123abcg-4567-89ab-cdef-0123456789ab", nullptr},
    };
    for (Case const& c : cases)
    {
        ZK::ID id{std::string(c.text)};
        if (c.expected)
            EXPECT_EQ(id.toString(), c.expected) << c.text;
        else
            EXPECT_TRUE(id.isNil()) << c.text;
    }
}

TEST(ID, RandomIdsAreVersion4AndDistinct)
{
    std::set<ZK::ID> seen;
    for (int i = 0; i < 100; ++i)
    {
        ZK::ID id = ZK::ID::random();
        // The upper half of byte 6 is the version. The top two bits of byte 8 are the variant,
        // binary 10, hence 2.
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] >> 6, 2);
        EXPECT_TRUE(seen.insert(id).second);
        EXPECT_EQ(ZK::ID(id.toString()), id);
    }
}

TEST(ID, OrderingIsBytewiseUnsigned)
{
    // Byte ff is 255 unsigned but -1 signed, so a signed comparison would put c before b. The
    // first differing byte decides, which puts a below b despite its ff at the end.
    ZK::ID a{std::string("00000000-0000-0000-0000-0000000000ff")};
    ZK::ID b{std::string("01000000-0000-0000-0000-000000000000")};
    ZK::ID c{std::string("ff000000-0000-0000-0000-000000000000")};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}
