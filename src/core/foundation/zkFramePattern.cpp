/*
 * Splits a printf-style file name into literal runs and frame conversions once, then builds the
 * name of any frame from those pieces. The constructor runs the parser, which returns a reason as
 * soon as it meets something it refuses. An empty reason is the only sign of success, so each
 * refusal must return text. Formatting works on the stored pieces alone, and the free function at
 * the end does both steps for a caller that needs a single name.
 */
#include "zkFramePattern.h"

namespace ZK
{

namespace
{

constexpr char const* kTaken = "a frame pattern takes %d, %04d or %1%, and %% for a percent sign";

bool isFlag(char c)
{
    return c == '0' || c == '-' || c == '+' || c == ' ';
}

// Unlike std::isdigit, this is defined for negative char values, such as the bytes of a UTF-8
// name, and does not depend on the locale.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The directive that starts at `at` as written, up to its conversion letter
// (or as far as it goes), for messages.
std::string directiveAt(std::string const& text, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < text.size() && (isFlag(text[end]) || isDigit(text[end]) || text[end] == '*' || text[end] == '.' ||
                                 text[end] == '$' || text[end] == '|'))
        ++end;
    // Takes the conversion letter too: in "p.%5.2f.x" the loop stops at the f and the result is
    // "%5.2f". The size check covers a directive cut off by the end of the text.
    if (end < text.size())
        ++end;
    return text.substr(at, end - at);
}

} // namespace

FramePattern::FramePattern(std::string text, FurtherConversions further) : m_text(std::move(text))
{
    std::string const why = parse(further);
    if (!why.empty())
    {
        // A refusal can come after earlier fields were stored, so they are dropped; an invalid
        // pattern then has no pieces and no arguments.
        m_error = "frame pattern \"" + m_text + "\": " + why;
        m_fields.clear();
        m_after.clear();
        m_arguments = 0;
    }
}

std::string FramePattern::parse(FurtherConversions further)
{
    std::string literal;
    int sequential = 0;   // %d fields
    int positional = 0;   // %1% fields
    std::size_t i = 0;
    while (i < m_text.size())
    {
        if (m_text[i] != '%')
        {
            literal += m_text[i++];
            continue;
        }
        if (i + 1 == m_text.size())
            return "a lone % at its end (" + std::string(kTaken) + ")";
        // Pairs are consumed from left to right, so "%%d" is the plain text "%d" and not a
        // conversion.
        if (m_text[i + 1] == '%')
        {
            literal += '%';
            i += 2;
            continue;
        }
        std::size_t const start = i;
        Field field;
        field.before = literal;
        literal.clear();
        // Tested before the %d form, which would read the 1 as a width and refuse the second
        // percent sign.
        if (m_text.compare(i, 3, "%1%") == 0)
        {
            field.frame = true;
            ++positional;
            i += 3;
        }
        else
        {
            std::size_t j = i + 1;
            // Flags may repeat and come in any order. Leading zeros are taken here, so "%04d" sets
            // zeros and leaves "4" as the width.
            for (; j < m_text.size() && isFlag(m_text[j]); ++j)
            {
                field.left = field.left || m_text[j] == '-';
                field.zeros = field.zeros || m_text[j] == '0';
                field.plus = field.plus || m_text[j] == '+';
                field.blank = field.blank || m_text[j] == ' ';
            }
            std::size_t const digits = j;
            while (j < m_text.size() && isDigit(m_text[j]))
                ++j;
            if (j == m_text.size() || m_text[j] != 'd')
                return "\"" + directiveAt(m_text, start) + "\" is not a frame conversion (" + kTaken + ")";
            // Compared as text: the digits may be more than any integer holds.
            std::string width = m_text.substr(digits, j - digits);
            std::size_t const significant = width.find_first_not_of('0');
            width.erase(0, significant == std::string::npos ? width.size() : significant);
            std::string const widest = std::to_string(kMaxWidth);
            // Without leading zeros, more digits means a larger number, and equal lengths compare
            // as text just as they do as numbers: "1000" fails by length, "256" fails against
            // "255", "99" passes. This bound also keeps std::stoi below from throwing on a huge
            // width.
            if (width.size() > widest.size() || (width.size() == widest.size() && width > widest))
                return "\"" + directiveAt(m_text, start) + "\" asks for a field of " + width +
                       " characters; a frame field holds at most " + widest;
            field.width = width.empty() ? 0 : std::stoi(width);
            if (sequential > 0 && further == FurtherConversions::Refused)
                return "\"" + directiveAt(m_text, start) + "\" is a second frame conversion; the frame goes into one";
            // Only the first %d prints the frame. Later ones are still stored, because their
            // preceding text belongs in the name.
            field.frame = sequential == 0;
            ++sequential;
            i = j + 1;
        }
        // Checked after each conversion, so the mix is caught whichever form comes first.
        if (sequential > 0 && positional > 0)
            return "it mixes %d with %1%; write the frame one way";
        m_fields.push_back(field);
    }
    // Without any conversion this is the whole pattern, with each "%%" made single.
    m_after = literal;
    m_arguments = positional > 0 ? 1 : sequential;
    return std::string();
}

std::string FramePattern::format(int frame) const
{
    if (!valid())
        return std::string();
    // The frame as printf writes %d with the field's flags and width.
    long long const value = frame;
    // Negated as long long, since the lowest int has no positive counterpart in int.
    std::string const digits = std::to_string(value < 0 ? -value : value);
    std::string name;
    for (Field const& field : m_fields)
    {
        name += field.before;
        if (!field.frame)
            continue;
        // The plus flag wins over blank, as in printf.
        std::string const sign = value < 0 ? "-" : field.plus ? "+" : field.blank ? " " : "";
        std::size_t const used = sign.size() + digits.size();
        std::size_t const width = static_cast<std::size_t>(field.width);
        // The comparison keeps the unsigned subtraction from wrapping; a number wider than its
        // field is printed whole.
        std::size_t const pad = width > used ? width - used : 0;
        // Left alignment overrides zero padding. Zeros go between sign and digits: -42 gives
        // "-0042" with "%05d", "  -42" with "%5d" and "-42  " with "%-5d".
        if (field.left)
            name += sign + digits + std::string(pad, ' ');
        else if (field.zeros)
            name += sign + std::string(pad, '0') + digits;
        else
            name += std::string(pad, ' ') + sign + digits;
    }
    return name + m_after;
}

bool formatFramePattern(std::string const& pattern, int frame, std::string& path, std::string& error,
                        FramePattern::FurtherConversions further)
{
    // Parses on every call; a loop over many frames can keep one FramePattern and call format
    // instead.
    FramePattern const parsed(pattern, further);
    if (!parsed.valid())
    {
        error = parsed.error();
        return false;
    }
    path = parsed.format(frame);
    return true;
}

} // namespace ZK
