#pragma once

#include <Imath/ImathVec.h>

#include <boost/format.hpp>
#include <boost/xpressive/xpressive_fwd.hpp>

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace ZK
{
namespace String
{

// The standard Base64 alphabet: "A"-"Z", "a"-"z", "0"-"9", "+", "/".
extern std::string const base64_chars;

namespace detail
{

// Formats with Boost.Format; missing or surplus arguments are not errors
// (directives without an argument print nothing, surplus arguments are
// dropped). Throws boost::io::format_error on a malformed format text.
template <typename... Args>
std::string formatOrThrow(std::string const& text, Args const&... args)
{
    boost::format formatter(text);
    formatter.exceptions(boost::io::all_error_bits &
                         ~(boost::io::too_many_args_bit | boost::io::too_few_args_bit));
    static_cast<void>((formatter % ... % args));
    return formatter.str();
}

} // namespace detail

// printf-style formatting through Boost.Format ('%s', '%04d', '%.3f', '%1%',
// '%%'). A malformed format text raises the format library's error
// (boost::io::bad_format_string) to the caller.
template <typename... Args>
std::string format(std::string const& text, Args const&... args)
{
    return detail::formatOrThrow(text, args...);
}

// Formats one value; on any failure returns false and leaves output as it was.
template <typename T>
bool safeSprintf(std::string& output, std::string const& text, T const& value)
{
    try
    {
        output = detail::formatOrThrow(text, value);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// The value as a default-configured string stream prints it (floating-point
// values with 6 significant digits in general notation).
template <typename T>
std::string to_string(T const& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// Reads a number from the start of text (leading white space skipped); text
// that does not begin with a number reads as 0.
template <typename T>
T from_string(std::string const& text)
{
    std::istringstream stream(text);
    T value{};
    stream >> value;
    return value;
}

// Appends to tokens the first white-space-separated word of each piece of
// text between delimiter characters; runs of delimiters give no empty tokens.
template <typename Container>
void tokenize(std::string const& text, std::string const& delimiters, Container& tokens)
{
    std::string::size_type start = text.find_first_not_of(delimiters);
    while (start != std::string::npos)
    {
        std::string::size_type const end = text.find_first_of(delimiters, start);
        std::istringstream piece(text.substr(start, end == std::string::npos ? std::string::npos
                                                                               : end - start));
        std::string word;
        piece >> word;
        tokens.push_back(word);
        if (end == std::string::npos)
            break;
        start = text.find_first_not_of(delimiters, end);
    }
}

// Replaces every occurrence of search from left to right; inserted text is not
// searched again. An empty search text gives a copy of text.
std::string replace(std::string const& text, std::string const& search, std::string const& replacement);

// Whole-text wildcard match: '*' any run of characters, '?' one character.
// Case-sensitive; a null pointer counts as empty text.
bool matchwild(char const* pattern, char const* text);

// Standard Base64 with padding and without line breaks.
std::string base64_encode(unsigned char const* bytes, std::uint32_t length);

// Decodes Base64 text. White space (line breaks included) is skipped and the
// first "=" ends the data. A character outside the alphabet ends decoding:
// decoded then holds the bytes before it and false is returned (nothing is
// logged; the caller reports).
bool base64_decode(std::string const& text, std::string& decoded);

// As above, returning the bytes; a character outside the alphabet is
// reported through ZK::Log.
std::string base64_decode(std::string const& text);

// '(1 2 3)' -> (1, 2, 3); missing numbers read as 0.
Imath::V3f strToVec(std::string const& text);
// '(1 2 3),(4 5 6)' -> two vectors; output is cleared first.
void strToVecArray(std::string const& text, std::vector<Imath::V3f>& output);
// '1, 2.5,3' -> numbers; output is cleared first.
void strToFloatArray(std::string const& text, std::vector<float>& output);
void strToIntArray(std::string const& text, std::vector<int>& output);

// Replaces each '${NAME}' (NAME of ASCII letters, digits and '_') by the value
// of that environment variable; references to unset variables stay as
// written and replacement values are not scanned again.
std::string expandEnvironmentVariables(std::string const& text);

// The replacement for one '${NAME}' match (group 1 holds NAME).
std::string expand_environment_variable_formatter(boost::xpressive::smatch const& match);

} // namespace String
} // namespace ZK
