/*
 * Turns text such as "[1, 0.5, 0]" into a vector with a PEG grammar. read() runs the grammar, an
 * action converts each matched number into a Collector, and the caller's vector is assigned only
 * once the whole text has matched. parse() and the two free functions are thin layers over read().
 */
#include "framework/zkVectorTypeParser.h"

#include <cfloat>
#include <charconv>
#include <cstring>

#include <tao/pegtl.hpp>

namespace ZK
{

namespace
{

namespace peg = tao::pegtl;

namespace grammar
{
// Blanks and tabs, never line breaks; skipped at the start, after every
// literal and after every number, never inside a number.
struct blanks : peg::star<peg::one<' ', '\t'>> {};
struct integer : peg::plus<peg::digit> {};
// In "1." the optional part fails and gives the point back, so the number ends at 1 and the
// literal expected next refuses the text.
struct number : peg::seq<peg::opt<peg::one<'-'>>, integer, peg::opt<peg::one<'.'>, integer>> {};
template <char C>
struct literal : peg::seq<peg::one<C>, blanks> {};
struct component : peg::seq<number, blanks> {};
struct vector : peg::seq<blanks, literal<'['>, component, literal<','>, component, literal<','>,
                         component, literal<']'>, peg::eof> {};
} // namespace grammar

struct Collector
{
    float values[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
};

// The value of a number token, as stream extraction of a float gives it:
// correctly rounded, and the largest float for magnitudes beyond the range.
float toFloat(char const* begin, char const* end)
{
    float value = 0.0f;
    auto const result = std::from_chars(begin, end, value);
    // from_chars reports this for magnitudes both too large and too small, and leaves value
    // unchanged. As the grammar has no exponent, a non-zero digit before the point means at least
    // 1, hence too large; otherwise the number is too small and becomes 0.
    if (result.ec == std::errc::result_out_of_range)
    {
        bool const negative = *begin == '-';
        char const* digits = negative ? begin + 1 : begin;
        bool overflow = false;
        for (char const* c = digits; c != end && *c != '.'; ++c)
            if (*c != '0')
                overflow = true;
        value = overflow ? FLT_MAX : 0.0f;
        if (negative)
            value = -value;
    }
    return value;
}

template <typename Rule>
struct action : peg::nothing<Rule> {};

template <>
struct action<grammar::number>
{
    template <typename Input>
    static void apply(Input const& in, Collector& collector)
    {
        if (collector.count < 3)
            collector.values[collector.count++] = toFloat(in.begin(), in.end());
    }
};

} // namespace

Imath::V3f VectorTypeParser::parse(std::string const& text) const
{
    Imath::V3f value(0.0f);
    // A failed read leaves value untouched, so the zeros set above are the answer.
    read(text, value);
    return value;
}

bool VectorTypeParser::read(std::string const& text, Imath::V3f& value) const
{
    // Ends the input at the first zero byte; with size() the rest would stand before peg::eof and
    // refuse the text.
    std::size_t const length = std::strlen(text.c_str());
    peg::memory_input<peg::tracking_mode::lazy> input(text.data(), length, "vector");
    Collector collector;
    bool matched = false;
    try
    {
        matched = peg::parse<grammar::vector, action>(input, collector);
    }
    catch (std::exception const&)
    {
        matched = false;
    }
    // Numbers are collected as they match, so "[1, 2" fills two slots before failing; those must
    // not reach value.
    if (!matched || collector.count != 3)
        return false;
    value = Imath::V3f(collector.values[0], collector.values[1], collector.values[2]);
    return true;
}

Imath::V3f parseVectorType(std::string const& text)
{
    static VectorTypeParser const parser;
    return parser.parse(text);
}

bool readVectorType(std::string const& text, Imath::V3f& value)
{
    static VectorTypeParser const parser;
    return parser.read(text, value);
}

} // namespace ZK
