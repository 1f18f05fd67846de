// String utilities: formatting (malformed format texts included), number text,
// tokenising, replacement, wildcards, Base64, vector and array text and
// environment expansion.
#include "foundation/zkString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(StringFormat, FormatsLikePrintf)
{
    EXPECT_EQ(ZK::String::format("%04d", 7), "0007");
    EXPECT_EQ(ZK::String::format("%s-%s", std::string("a")), "a-");   // missing argument: empty
    EXPECT_EQ(ZK::String::format("%d", 1, 2), "1");                   // surplus argument dropped
    // Numbered places choose their argument by position, so the second argument, "b", is printed
    // first.
    EXPECT_EQ(ZK::String::format("%2%/%1%", std::string("a"), std::string("b")), "b/a");
    EXPECT_EQ(ZK::String::format("%.3f", 1.23456), "1.235");
    EXPECT_EQ(ZK::String::format("100%%"), "100%");
    EXPECT_EQ(ZK::String::format("%s", "text"), "text");
    EXPECT_EQ(ZK::String::format("shot.%04d.fur", 12), "shot.0012.fur");
}

TEST(StringFormat, MalformedFormatTextIsRaisedToTheCaller)
{
    // Each text ends in the middle of a directive. The error has to reach the caller as boost's
    // own exception type, not as an empty or half-formatted string.
    for (char const* text : {"frame.%", "frame.%1", "%|"})
        EXPECT_THROW(ZK::String::format(text, 7), boost::io::bad_format_string) << text;
}

TEST(StringFormat, SafeSprintf)
{
    std::string out = "before";
    EXPECT_TRUE(ZK::String::safeSprintf(out, "f%03d", 5));
    EXPECT_EQ(out, "f005");

    // Resetting the text shows that a failed call leaves the output as it was, so a caller can put
    // a default there first and ignore the result.
    out = "before";
    // Capturing has to start before the call; GetCapturedStderr() ends it and returns what was
    // written in between.
    CaptureStderr();
    EXPECT_FALSE(ZK::String::safeSprintf(out, "f.%", 5));
    EXPECT_EQ(GetCapturedStderr(), "");   // silent: the caller decides
    EXPECT_EQ(out, "before");
}

TEST(StringNumbers, ToString)
{
    // Six significant digits without trailing zeros, as a default C++ stream prints: 1234567
    // becomes 1.23457e+06. Larger values therefore lose digits and do not survive a round trip
    // through text.
    EXPECT_EQ(ZK::String::to_string(0.1f), "0.1");
    EXPECT_EQ(ZK::String::to_string(1234567.0f), "1.23457e+06");
    EXPECT_EQ(ZK::String::to_string(1e-7), "1e-07");
    EXPECT_EQ(ZK::String::to_string(123456789.0), "1.23457e+08");
    EXPECT_EQ(ZK::String::to_string(-42), "-42");
    EXPECT_EQ(ZK::String::to_string(short(7)), "7");
}

TEST(StringNumbers, FromString)
{
    struct Case
    {
        char const* text;
        float expected;
    };
    // Leading blanks are skipped and the longest number at the start is read; what follows is
    // ignored. "1,5" gives 1 because the comma ends the number, and text with no number at the
    // start gives 0 rather than an error.
    Case const cases[] = {
        {"1.5", 1.5f}, {"  -2e3", -2000.0f}, {"3.25abc", 3.25f}, {"1,5", 1.0f},
        {"abc", 0.0f}, {"", 0.0f},          {"   ", 0.0f},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZK::String::from_string<float>(c.text), c.expected) << "'" << c.text << "'";
}

TEST(StringTokenize, SplitsAtDelimitersAndAppends)
{
    struct Case
    {
        char const* text;
        char const* delimiters;
        std::vector<std::string> expected;
    };
    // The delimiter text is a set of characters, each of which splits. Empty pieces are dropped
    // before blanks are trimmed, so "a,,b c" gives two tokens, while the single blank in "a, ,b"
    // survives as an empty one. Blanks inside a token stay.
    Case const cases[] = {
        {"a,,b c", ",", {"a", "b"}},
        {",,x,", ",", {"x"}},
        {"a, ,b", ",", {"a", "", "b"}},   // a piece of blanks gives an empty token
        {"one;two,three", ",;", {"one", "two", "three"}},
        {"", ",", {}},
        {"  padded  ", ",", {"padded"}},
    };
    for (auto const& c : cases)
    {
        // The token already in the list must survive, because tokenize() appends. A caller that
        // reuses a vector has to clear it first.
        std::vector<std::string> tokens = {"kept"};
        ZK::String::tokenize(c.text, c.delimiters, tokens);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(tokens, expected) << "'" << c.text << "'";
    }
}

TEST(StringReplace, ReplacesLeftToRightWithoutRescanning)
{
    struct Case
    {
        char const* text;
        char const* search;
        char const* replacement;
        char const* expected;
    };
    // The search goes on after the inserted text. Replacing "a" by "ba" would otherwise find its
    // own output for ever, and "aaaa" with "aa" to "a" would shrink to "a" instead of "aa", the
    // result of the two matches at 0 and 2.
    Case const cases[] = {
        {"aaa", "a", "ba", "bababa"},
        {"aaaa", "aa", "a", "aa"},
        {"a.b.c", ".", "", "abc"},
        {"abc", "x", "y", "abc"},
        {"", "a", "b", ""},
        {"abc", "", "zz", "abc"},   // empty search text: a copy, not an endless loop
        {"", "", "zz", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZK::String::replace(c.text, c.search, c.replacement), c.expected)
            << c.text << " / " << c.search;
}

TEST(StringMatchwild, MatchesTheWholeText)
{
    struct Case
    {
        char const* pattern;
        char const* text;
        bool expected;
    };
    // A star takes a run of characters, even an empty one; a question mark takes exactly one.
    // "*ab" against "aab" needs a second try: with the star empty, "b" meets the second "a", so
    // the star has to grow by one character. Case counts, and text left over after the pattern is
    // a mismatch.
    Case const cases[] = {
        {"*.abc", "x.abc", true}, {"*.abc", "x.abcd", false}, {"a?c", "ac", false},
        {"a?c", "abc", true},     {"a*", "a", true},          {"", "", true},
        {"", "a", false},         {"*", "", true},            {"?", "", false},
        {"**", "x", true},        {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
        {"*ab", "aab", true},     {"a*c", "abcd", false},     {"ABC", "abc", false},
        {"*a*a", "banana", true}, {"b*n?n*", "banana", true}, {"*?", "", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZK::String::matchwild(c.pattern, c.text), c.expected)
            << "'" << c.pattern << "' vs '" << c.text << "'";
    // Null stands for empty text on either side, so the results agree with the "" rows above.
    EXPECT_TRUE(ZK::String::matchwild(nullptr, ""));
    EXPECT_FALSE(ZK::String::matchwild(nullptr, "a"));
    EXPECT_TRUE(ZK::String::matchwild("*", nullptr));
}

TEST(StringBase64, EncodesTheRfcVectors)
{
    EXPECT_EQ(ZK::String::base64_chars,
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    struct Case
    {
        char const* bytes;
        char const* expected;
    };
    // Three bytes become four characters. One byte left over gives two characters and "==", two
    // give three and "=". For "f", the bits 01100110 split into 25 (Z) and, padded with zeros, 32
    // (g).
    Case const cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"ab", "YWI="},
        {"abc", "YWJj"},
    };
    for (auto const& c : cases)
    {
        // The length comes from the terminating zero, which works because none of these vectors
        // holds a zero byte.
        std::string const bytes = c.bytes;
        EXPECT_EQ(ZK::String::base64_encode(reinterpret_cast<unsigned char const*>(bytes.data()),
                                            std::uint32_t(bytes.size())),
                  c.expected);
        EXPECT_EQ(ZK::String::base64_decode(std::string(c.expected)), bytes);
    }
}

TEST(StringBase64, RoundTripsEveryByteValue)
{
    // Descending values put the bytes above 127 first, so even the shorter parts have them; a
    // mistake in handling signed char would show there.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(255 - i);
    // The lengths are 0, 37, 74 and so on to 222. As 37 leaves 1 when divided by 3, successive
    // lengths pass through the three padding cases in turn.
    for (std::size_t length = 0; length <= bytes.size(); length += 37)
    {
        std::string const part = bytes.substr(0, length);
        std::string const text = ZK::String::base64_encode(
            reinterpret_cast<unsigned char const*>(part.data()), std::uint32_t(part.size()));
        // Encoded text holds the alphabet and the padding sign and nothing else, so no line breaks
        // are put into long output.
        EXPECT_EQ(text.find_first_not_of(ZK::String::base64_chars + "="), std::string::npos);
        EXPECT_EQ(ZK::String::base64_decode(text), part) << length;
    }
}

TEST(StringBase64, DecodingSkipsWhiteSpaceAndStopsAtPadding)
{
    struct Case
    {
        char const* text;
        char const* expected;
    };
    // Decoding ends at the first "=", so the "!" in "YWJj=ignored!" raises no error. Padding may
    // be missing: "YWJ" carries 18 bits, enough for two bytes, while the last Z of "YWJjZ" adds 6
    // bits, too few for a byte.
    Case const cases[] = {
        {"YWI=", "ab"},
        {"YW Jj", "abc"},
        {"Zm9v\nYmFy\r\n", "foobar"},   // line-wrapped text decodes whole
        {"\tZm9v YmE=\n", "fooba"},
        {"YWJj=ignored!", "abc"},
        {"YWJ", "ab"},
        {"YWJjZ", "abc"},   // a single leftover character gives nothing
        {"", ""},
    };
    for (auto const& c : cases)
    {
        std::string decoded;
        EXPECT_TRUE(ZK::String::base64_decode(c.text, decoded)) << c.text;
        EXPECT_EQ(decoded, c.expected) << c.text;
    }
}

TEST(StringBase64, CharacterOutsideTheAlphabetIsReported)
{
    std::string decoded;
    // Y and W carry 12 bits: one whole byte, "a", and four bits that are dropped when the "-"
    // stops the decoding.
    EXPECT_FALSE(ZK::String::base64_decode("YW-Jj", decoded));
    EXPECT_EQ(decoded, "a");   // the bytes before the bad character
    // The hexadecimal escape ends after 01 because Y is not a hexadecimal digit. A control
    // character counts as a bad character, unlike the tabs and line ends accepted above.
    EXPECT_FALSE(ZK::String::base64_decode("Zm9v\x01YmFy", decoded));
    EXPECT_EQ(decoded, "foo");

    // The form that returns the text has no result flag, so it reports the bad character on stderr
    // and still returns the bytes decoded before it.
    CaptureStderr();
    EXPECT_EQ(ZK::String::base64_decode(std::string("YWJj_ZGVm")), "abc");
    std::string const err = GetCapturedStderr();
    EXPECT_NE(err.find("ERROR Base64 text holds a character outside the Base64 alphabet"), std::string::npos)
        << err;
}

TEST(StringVectors, StrToVec)
{
    struct Case
    {
        char const* text;
        Imath::V3f expected;
    };
    // Blanks separate the components, not commas: "(1, 2, 3)" reads whole, but "(1,2,3)" is a
    // single piece that gives 1 and leaves the rest 0. Missing or unreadable components are 0 and
    // a fourth is ignored.
    Case const cases[] = {
        {"(1 2 3)", {1, 2, 3}},     {"1 2 3", {1, 2, 3}},    {"(1, 2, 3)", {1, 2, 3}},
        {"(1,2,3)", {1, 0, 0}},     {"(1 2)", {1, 2, 0}},    {"(  4   5  6  7 )", {4, 5, 6}},
        {"", {0, 0, 0}},            {")(1 2", {0, 0, 0}},    {"(-1.5 2e1 x)", {-1.5f, 20, 0}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZK::String::strToVec(c.text), c.expected) << c.text;
}

TEST(StringVectors, Arrays)
{
    // The old content shows that the array functions replace what the vector held, whereas
    // tokenize() adds to it.
    std::vector<Imath::V3f> vectors = {{9, 9, 9}};
    ZK::String::strToVecArray("(1 2 3),(4 5 6)", vectors);
    EXPECT_EQ(vectors, (std::vector<Imath::V3f>{{1, 2, 3}, {4, 5, 6}}));
    ZK::String::strToVecArray(",,(7 8 9),", vectors);
    EXPECT_EQ(vectors, (std::vector<Imath::V3f>{{7, 8, 9}}));

    std::vector<float> floats = {9};
    // The empty piece between the two commas is dropped, but "x" and the piece of blanks each give
    // 0. Positions in the result can therefore differ from positions in the text.
    ZK::String::strToFloatArray("1, 2.5,,x,  ", floats);
    EXPECT_EQ(floats, (std::vector<float>{1, 2.5f, 0, 0}));

    std::vector<int> ints = {9};
    // "1.5" read as a whole number stops at the point and gives 1.
    ZK::String::strToIntArray("1.5,2, -3", ints);
    EXPECT_EQ(ints, (std::vector<int>{1, 2, -3}));
    ZK::String::strToIntArray("", ints);
    EXPECT_TRUE(ints.empty());
}

TEST(StringEnvironment, ExpandsBracedReferences)
{
    ::setenv("QUOR_TEST_HOME", "/home/u", 1);
    ::setenv("QUOR_TEST_EMPTY", "", 1);
    ::setenv("QUOR_TEST_REF", "${QUOR_TEST_HOME}", 1);
    ::setenv("QUOR_TEST_WIN", "D:\\data", 1);
    ::unsetenv("QUOR_TEST_UNSET");
    struct Case
    {
        char const* text;
        char const* expected;
    };
    // A variable that is set but empty is replaced by nothing, while an unset one leaves its
    // reference as written. In the nested row the inner reference is replaced and the outer braces
    // stay, giving "${/home/u}". Backslashes in a value come through unchanged.
    Case const cases[] = {
        {"${QUOR_TEST_HOME}/x", "/home/u/x"},
        {"${QUOR_TEST_UNSET}/x", "${QUOR_TEST_UNSET}/x"},
        {"a${QUOR_TEST_EMPTY}b", "ab"},
        {"${QUOR_TEST_REF}", "${QUOR_TEST_HOME}"},   // values are not scanned again
        {"${QUOR_TEST_HOME}${QUOR_TEST_HOME}", "/home/u/home/u"},
        {"${QUOR_TEST_WIN}\\a", "D:\\data\\a"},
        {"$QUOR_TEST_HOME/x", "$QUOR_TEST_HOME/x"},
        {"${}", "${}"},
        {"${QUOR-TEST}", "${QUOR-TEST}"},
        {"${${QUOR_TEST_HOME}}", "${/home/u}"},
        {"plain", "plain"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZK::String::expandEnvironmentVariables(c.text), c.expected) << c.text;
    // The environment belongs to the whole process, so the variables are removed again before
    // other tests run.
    for (char const* name : {"QUOR_TEST_HOME", "QUOR_TEST_EMPTY", "QUOR_TEST_REF", "QUOR_TEST_WIN"})
        ::unsetenv(name);
}
