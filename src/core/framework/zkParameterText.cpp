/*
 * Turns parameter values into text, with vector components free of exponents, and passes
 * environment references on for expansion. Both vector() and vectorComponent() build on number(),
 * so plain values look the same everywhere.
 */
#include "framework/zkParameterText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/zkString.h"

namespace ZK
{
namespace ParameterText
{

std::string number(double value)
{
    return String::to_string(value);
}

std::string vectorComponent(double value)
{
    std::string text = number(value);
    std::size_t const e = text.find('e');
    if (e == std::string::npos || text.find_first_of("ni") != std::string::npos)
        return text;

    // Rebuild the digits of "d.ddddde±x" around the decimal point.
    char scientific[64];
    // Five decimals plus the leading digit match the six significant digits of number(), so both
    // round alike.
    std::snprintf(scientific, sizeof(scientific), "%.5e", value);
    char const* p = scientific;
    std::string sign;
    if (*p == '-')
    {
        sign = "-";
        ++p;
    }
    std::string digits;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    int const exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // Trailing zeros carry no value here; at least one digit stays.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string result;
    if (exponent >= 0)
    {
        // 1.23457e+06 has the digits 123457 and needs 7 integer digits, so one zero is added:
        // 1234570.
        std::size_t const integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits)
            result = digits + std::string(integerDigits - digits.size(), '0');
        else
            result = digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
    else
    {
        // For 1e-05 the digits shrink to "1" and four zeros go before it, giving 0.00001.
        result = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return sign + result;
}

std::string vector(Imath::V3f const& value)
{
    return "[" + vectorComponent(value.x) + ", " + vectorComponent(value.y) + ", " +
           vectorComponent(value.z) + "]";
}

std::string fixedVector(Imath::V3f const& value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "[%.2f, %.2f, %.2f]", double(value.x), double(value.y),
                  double(value.z));
    return buffer;
}

std::string expand(std::string const& text)
{
    return String::expandEnvironmentVariables(text);
}

} // namespace ParameterText
} // namespace ZK
