/*
 * Text helpers: plain replacement, wildcard matching, Base64 in both directions, parsing of number
 * and vector lists, and expansion of environment variables. The decoder looks up each byte in a
 * table built at compile time, while the encoder reads the alphabet array. The list parsers share
 * forEachPiece, and the vector list hands each piece to strToVec. Parsed and decoded results
 * replace what the output argument held.
 */
#include "foundation/zkString.h"

#include "foundation/zkLog.h"

#include <boost/tokenizer.hpp>
#include <boost/xpressive/xpressive_static.hpp>

#include <cstdlib>

namespace ZK
{
namespace String
{

namespace
{

// Kept as a constant array so that encoding and decoding work during static
// initialisation of other translation units too.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for alphabet characters, -1 otherwise.
// What each byte is in Base64 text: its sextet (0 to 63), or one of these.
constexpr signed char kBase64Invalid = -1;
constexpr signed char kBase64Space = -2;
constexpr signed char kBase64Pad = -3;

struct Base64Table
{
    signed char value[256];
    constexpr Base64Table() : value()
    {
        // Must come first: the zeros of the initialiser would otherwise read as the valid sextet
        // of 'A'.
        for (int c = 0; c < 256; ++c)
            value[c] = kBase64Invalid;
        for (int c = 'A'; c <= 'Z'; ++c)
            value[c] = static_cast<signed char>(c - 'A');
        for (int c = 'a'; c <= 'z'; ++c)
            value[c] = static_cast<signed char>(c - 'a' + 26);
        for (int c = '0'; c <= '9'; ++c)
            value[c] = static_cast<signed char>(c - '0' + 52);
        value[static_cast<unsigned char>('+')] = 62;
        value[static_cast<unsigned char>('/')] = 63;
        for (char c : {' ', '\t', '\n', '\r', '\v', '\f'})
            value[static_cast<unsigned char>(c)] = kBase64Space;
        value[static_cast<unsigned char>('=')] = kBase64Pad;
    }
};

constexpr Base64Table kBase64Table;

// Appends the bytes of a group of 2 to 4 sextets (2 give one byte, 3 two, 4 three).
void appendGroup(int const* sextets, int count, std::string& out)
{
    // Sextets 19, 22, 5, 46 ("TWFu") give 77, 97, 110 ("Man"). A count of 0 or 1 writes nothing,
    // as 6 bits do not fill a byte.
    if (count >= 2)
        out += static_cast<char>((sextets[0] << 2) | (sextets[1] >> 4));
    if (count >= 3)
        out += static_cast<char>(((sextets[1] & 0xf) << 4) | (sextets[2] >> 2));
    if (count >= 4)
        out += static_cast<char>(((sextets[2] & 0x3) << 6) | sextets[3]);
}

// Splits text at the separator characters, dropping empty pieces.
template <typename Visitor>
void forEachPiece(std::string const& text, char const* separators, Visitor visit)
{
    using Tokenizer = boost::tokenizer<boost::char_separator<char>>;
    boost::char_separator<char> const separator(separators);
    Tokenizer const pieces(text, separator);
    for (std::string const& piece : pieces)
        visit(piece);
}

} // namespace

std::string const base64_chars = kBase64Alphabet;

std::string replace(std::string const& text, std::string const& search, std::string const& replacement)
{
    std::string result = text;
    // An empty search matches at every position, so the loop below would never end.
    if (search.empty())
        return result;
    std::string::size_type position = result.find(search);
    while (position != std::string::npos)
    {
        result.replace(position, search.size(), replacement);
        // Goes on behind the inserted text, so a replacement that holds the search text is not
        // replaced again: "a" to "aa" in "aba" gives "aabaa".
        position = result.find(search, position + replacement.size());
    }
    return result;
}

// Matches the whole text, '*' standing for any run of characters, also none, and '?' for exactly
// one; null counts as empty. It goes back only to the latest '*', which needs no recursion.
bool matchwild(char const* pattern, char const* text)
{
    if (!pattern)
        pattern = "";
    if (!text)
        text = "";

    // Up to the first '*' every character must match.
    while (*text && *pattern != '*')
    {
        if (*pattern != '?' && *pattern != *text)
            return false;
        ++pattern;
        ++text;
    }

    // After a '*': try to match the rest at each later text position.
    char const* starPattern = nullptr;
    char const* starText = nullptr;
    // For "*ab" against "aab" the 'b' fails on the second 'a'; pattern goes back to "ab", text to
    // its second character, and the match succeeds.
    while (*text)
    {
        if (*pattern == '*')
        {
            if (!*++pattern)
                return true;
            starPattern = pattern;
            starText = text + 1;
        }
        else if (*pattern == '?' || *pattern == *text)
        {
            ++pattern;
            ++text;
        }
        else
        {
            // starPattern is set by now: the first loop leaves text over only at a '*', which the
            // first branch here takes before a mismatch can occur.
            pattern = starPattern;
            text = starText++;
        }
    }

    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}

std::string base64_encode(unsigned char const* bytes, std::uint32_t length)
{
    std::string out;
    if (!bytes || length == 0)
        return out;
    out.reserve((std::size_t(length) + 2) / 3 * 4);

    std::uint32_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        std::uint32_t const group = (std::uint32_t(bytes[i]) << 16) |
                                    (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kBase64Alphabet[(group >> 18) & 0x3f];
        out += kBase64Alphabet[(group >> 12) & 0x3f];
        out += kBase64Alphabet[(group >> 6) & 0x3f];
        out += kBase64Alphabet[group & 0x3f];
    }
    std::uint32_t const rest = length - i;
    if (rest == 1)
    {
        // One byte fills two characters, the low 4 bits of the second being zero: 77 ('M') gives
        // "TQ==".
        std::uint32_t const group = std::uint32_t(bytes[i]) << 16;
        out += kBase64Alphabet[(group >> 18) & 0x3f];
        out += kBase64Alphabet[(group >> 12) & 0x3f];
        out += "==";
    }
    else if (rest == 2)
    {
        std::uint32_t const group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        out += kBase64Alphabet[(group >> 18) & 0x3f];
        out += kBase64Alphabet[(group >> 12) & 0x3f];
        out += kBase64Alphabet[(group >> 6) & 0x3f];
        out += '=';
    }
    return out;
}

// Returns false at the first foreign character, with the bytes before it kept in decoded. What
// follows '=' is not looked at, and missing padding is accepted: "TWE" and "TWE=" both give "Ma".
// text and decoded must be different strings, since decoded is cleared first.
bool base64_decode(std::string const& text, std::string& decoded)
{
    decoded.clear();
    decoded.reserve(text.size() / 4 * 3 + 3);

    int sextets[4];
    int count = 0;
    bool valid = true;
    for (char const ch : text)
    {
        // Cast because char may be signed, and a negative index would leave the table.
        int const value = kBase64Table.value[static_cast<unsigned char>(ch)];
        if (value == kBase64Pad)
            break;
        if (value == kBase64Space)
            continue;
        // Padding and space are negative too, so they have to be dealt with before this test.
        if (value < 0)
        {
            valid = false;
            break;
        }
        sextets[count++] = value;
        if (count == 4)
        {
            appendGroup(sextets, 4, decoded);
            count = 0;
        }
    }
    appendGroup(sextets, count, decoded);
    return valid;
}

std::string base64_decode(std::string const& text)
{
    std::string decoded;
    if (!base64_decode(text, decoded))
        ZK_LOG_ERROR("Base64 text holds a character outside the Base64 alphabet; decoded " +
                     std::to_string(decoded.size()) + " bytes before it");
    return decoded;
}

// Reads up to three numbers between the first '(' and the last ')', or from the whole text without
// them. Missing components stay 0 and further ones are ignored: "(1 2)" gives (1, 2, 0).
Imath::V3f strToVec(std::string const& text)
{
    std::string::size_type const open = text.find('(');
    std::string::size_type const start = open == std::string::npos ? 0 : open + 1;
    std::string::size_type const close = text.rfind(')');
    std::string::size_type const end = close == std::string::npos ? text.size() : close;
    std::string const piece = end > start ? text.substr(start, end - start) : std::string();

    float xyz[3] = {0.0f, 0.0f, 0.0f};
    int index = 0;
    forEachPiece(piece, " ", [&](std::string const& number) {
        if (index < 3)
            xyz[index++] = from_string<float>(number);
    });
    return Imath::V3f(xyz[0], xyz[1], xyz[2]);
}

// Commas separate vectors and spaces their components: "(1 2 3),(4 5 6)" gives two vectors, but
// "(1,2,3)" gives three: (1, 0, 0), (2, 0, 0) and (3, 0, 0).
void strToVecArray(std::string const& text, std::vector<Imath::V3f>& output)
{
    output.clear();
    forEachPiece(text, ",", [&](std::string const& piece) { output.push_back(strToVec(piece)); });
}

// Empty pieces vanish, so positions can shift: "1,,2" gives two elements.
void strToFloatArray(std::string const& text, std::vector<float>& output)
{
    output.clear();
    forEachPiece(text, ",", [&](std::string const& piece) { output.push_back(from_string<float>(piece)); });
}

void strToIntArray(std::string const& text, std::vector<int>& output)
{
    output.clear();
    forEachPiece(text, ",", [&](std::string const& piece) { output.push_back(from_string<int>(piece)); });
}

// Called for each match, with the name in match[1]. An unset variable keeps its reference
// unchanged, by returning the whole match.
std::string expand_environment_variable_formatter(boost::xpressive::smatch const& match)
{
    std::string const name = match[1].str();
    if (char const* value = std::getenv(name.c_str()))
        return value;
    return match[0].str();
}

// One pass only: a value that itself holds "${NAME}" is not expanded again, and a name with other
// characters, as in "${A-B}", stays as it is.
std::string expandEnvironmentVariables(std::string const& text)
{
    using namespace boost::xpressive;
    // '${NAME}' with NAME made of ASCII letters, digits and '_'. Compiled once;
    // a compiled expression may be used by many threads at once.
    static sregex const reference =
        as_xpr("${") >> (s1 = +(range('a', 'z') | range('A', 'Z') | range('0', '9') | '_')) >> '}';
    if (text.find("${") == std::string::npos)
        return text;
    return regex_replace(text, reference, expand_environment_variable_formatter);
}

} // namespace String
} // namespace ZK
