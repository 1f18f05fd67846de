/*
 * Converts the text of graph attributes to typed values and back, and builds the typed metadata
 * and parameter accessors on those conversions. The number readers do not report errors: null or
 * unreadable text gives 0, and values out of range are clamped. An accessor finds its reader
 * through readAs and its writer through the textOf overloads. The templates are defined here, so
 * other source files depend on the explicit instantiations for the types they use. The constant
 * tests ask zkQuorExpressionRefusal first and only then let KSeExpr parse the text.
 */
#include "graph/zkGraphValueText.h"

#include "framework/zkQuorParameterExpr.h"
#include "framework/zkVectorTypeParser.h"
#include "graph/zkGraphXml.h"
#include "graph/zkQuorGraphDescription.h"

#include <KSeExpr/Expression.h>

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ZK
{
namespace GraphValueText
{

namespace
{
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char const* skipSpace(char const* text)
{
    // The cast is needed because std::isspace is undefined for negative char values, which bytes
    // above 127 can be.
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

} // namespace

// Reads leading space, an optional sign and digits, and ignores the rest: " 12px" gives 12, while
// "abc" and "-" give 0.
int readInt(char const* text)
{
    if (!text)
        return 0;
    char const* p = skipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    while (isDigit(*p))
    {
        // Accumulation stops once the value passes INT_MAX + 1, so it cannot overflow long long,
        // yet -2147483648 is still read exactly. For "99999999999" it stops at 9999999999, the
        // last digit is skipped, and the result is clamped to INT_MAX.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Marks out the number by hand and gives only that range to std::from_chars. "1.5e3x" therefore
// reads as 1500, and "inf" or "nan" as 0 because they contain no digits.
float readFloat(char const* text)
{
    if (!text)
        return 0.0f;
    char const* p = skipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The range starts after the sign, since std::from_chars rejects a leading plus; the sign is
    // applied to the result at the end.
    char const* start = p;
    bool digits = false;
    while (isDigit(*p))
        ++p, digits = true;
    if (*p == '.')
    {
        ++p;
        while (isDigit(*p))
            ++p, digits = true;
    }
    if (!digits)
        return 0.0f;
    bool negativeExponent = false;
    // The exponent belongs to the number only when a digit follows, so "2e" and "2e+" both read as
    // 2.
    if (*p == 'e' || *p == 'E')
    {
        char const* e = p + 1;
        if (*e == '+' || *e == '-')
            negativeExponent = *e++ == '-';
        if (isDigit(*e))
        {
            while (isDigit(*e))
                ++e;
            p = e;
        }
        else
            negativeExponent = false;
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(start, p, value);
    // On a range error std::from_chars leaves value unchanged, so the sign of the exponent tells
    // underflow from overflow: "1e-400" becomes 0, and "1e400" becomes DBL_MAX and then FLT_MAX
    // below.
    if (error == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : DBL_MAX;
    else if (error != std::errc())
        return 0.0f;
    (void)end;
    // Clamping comes before the cast because converting a double beyond the float range is
    // undefined. The value is not negative at this point, so an upper bound is enough.
    if (value > FLT_MAX)
        value = FLT_MAX;
    float const result = static_cast<float>(value);
    return negative ? -result : result;
}

// The comparison is exact: "True", "yes" and " true" all read as false.
bool readBool(char const* text)
{
    return text && (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0);
}

Imath::V3f readVector(char const* text) { return text ? parseVectorType(text) : Imath::V3f(0.0f); }

std::string writeInt(int value) { return std::to_string(value); }

// "%g" keeps six significant digits, so 1234567 is written as "1.23457e+06" and reads back as
// 1234570.
std::string writeFloat(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

// Rounds each component to two decimals, so 0.004 is stored as 0.00. The largest float takes 43
// characters with its sign, so three of them and the punctuation need 135 and fit the buffer.
std::string writeVector(Imath::V3f const& value)
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "[%.2f, %.2f, %.2f]", static_cast<double>(value.x),
                  static_cast<double>(value.y), static_cast<double>(value.z));
    return buffer;
}

} // namespace GraphValueText

// ---------------------------------------------------------------------------
// Typed metadata and parameter values
// ---------------------------------------------------------------------------

using namespace GraphValueText;

namespace
{
// Has no general definition: a type used with the accessors needs its own specialisation below.
template <typename T>
T readAs(char const* text);
template <>
int readAs<int>(char const* text) { return readInt(text); }
template <>
bool readAs<bool>(char const* text) { return readBool(text); }
template <>
float readAs<float>(char const* text) { return readFloat(text); }
// Requires non-null text; pugixml's value() meets this by returning an empty string for a missing
// attribute.
template <>
std::string readAs<std::string>(char const* text) { return text; }
template <>
Imath::V3f readAs<Imath::V3f>(char const* text) { return readVector(text); }

std::string textOf(int value) { return writeInt(value); }
std::string textOf(bool value) { return value ? "true" : "false"; }
std::string textOf(float value) { return writeFloat(static_cast<double>(value)); }
std::string textOf(double value) { return writeFloat(value); }
std::string textOf(std::string const& value) { return value; }
std::string textOf(Imath::V3f const& value) { return writeVector(value); }

// These overloads decide which values setMetadata removes instead of storing.
bool isZero(int value) { return value == 0; }
bool isZero(bool value) { return !value; }
bool isZero(float value) { return value == 0.0f; }
bool isZero(double value) { return value == 0.0; }
bool isZero(std::string const& value) { return value.empty(); }
bool isZero(Imath::V3f const& value) { return value.x == 0.0f && value.y == 0.0f && value.z == 0.0f; }

void writeValueAttribute(pugi::xml_node node, std::string const& text)
{
    pugi::xml_attribute attribute = node.attribute("value");
    if (!attribute)
        attribute = node.append_attribute("value");
    attribute.set_value(text.c_str());
}
} // namespace

// A missing entry, a missing "value" and empty text all give defaultValue. No null check on entry
// is needed, because pugixml answers a null attribute for a null node.
template <typename T>
T QuorGraphMetadataDescription::getMetadata(std::string const& name, T const& defaultValue) const
{
    pugi::xml_node entry = GraphXml::findMetadata(m_node, name);
    pugi::xml_attribute value = entry.attribute("value");
    if (!value || value.value()[0] == '\0')
        return defaultValue;
    return readAs<T>(value.value());
}

// Zero, false and empty text are expressed by the absence of the entry. After setting 0, a read
// with default 5 therefore returns 5, so readers should pass a zero default where the difference
// matters.
template <typename T>
void QuorGraphMetadataDescription::setMetadata(std::string const& name, T const& value)
{
    if (!m_node)
        return;
    pugi::xml_node entry = GraphXml::findMetadata(m_node, name);
    if (isZero(value))
    {
        if (entry)
        {
            GraphXml::countStructureEdit();
            m_node.remove_child(entry);
        }
        return;
    }
    if (!entry)
    {
        entry = m_node.append_child("metadata");
        entry.append_attribute("name").set_value(name.c_str());
    }
    writeValueAttribute(entry, textOf(value));
}

template int QuorGraphMetadataDescription::getMetadata<int>(std::string const&, int const&) const;
template bool QuorGraphMetadataDescription::getMetadata<bool>(std::string const&, bool const&) const;
template float QuorGraphMetadataDescription::getMetadata<float>(std::string const&, float const&) const;
template std::string QuorGraphMetadataDescription::getMetadata<std::string>(std::string const&, std::string const&) const;
template Imath::V3f QuorGraphMetadataDescription::getMetadata<Imath::V3f>(std::string const&, Imath::V3f const&) const;

template void QuorGraphMetadataDescription::setMetadata<int>(std::string const&, int const&);
template void QuorGraphMetadataDescription::setMetadata<bool>(std::string const&, bool const&);
template void QuorGraphMetadataDescription::setMetadata<float>(std::string const&, float const&);
// double can be written but has no matching getMetadata; the stored text can be read back as
// float.
template void QuorGraphMetadataDescription::setMetadata<double>(std::string const&, double const&);
template void QuorGraphMetadataDescription::setMetadata<std::string>(std::string const&, std::string const&);
template void QuorGraphMetadataDescription::setMetadata<Imath::V3f>(std::string const&, Imath::V3f const&);

template <typename T>
T QuorGraphParameterDescription::getValue(T const& defaultValue) const
{
    pugi::xml_attribute value = m_node.attribute("value");
    if (!value || value.value()[0] == '\0')
        return defaultValue;
    return readAs<T>(value.value());
}

// Unlike setMetadata, this stores zero values too: a parameter set to false stays present with the
// text "false".
template <typename T>
void QuorGraphParameterDescription::setValue(T const& value)
{
    if (m_node)
        writeValueAttribute(m_node, textOf(value));
}

template int QuorGraphParameterDescription::getValue<int>(int const&) const;
template std::string QuorGraphParameterDescription::getValue<std::string>(std::string const&) const;

template void QuorGraphParameterDescription::setValue<bool>(bool const&);
template void QuorGraphParameterDescription::setValue<std::string>(std::string const&);
template void QuorGraphParameterDescription::setValue<int>(int const&);
template void QuorGraphParameterDescription::setValue<float>(float const&);
template void QuorGraphParameterDescription::setValue<Imath::V3f>(Imath::V3f const&);

// A refused text and an exception while parsing both count as not constant.
bool GraphValueText::isConstantExpression(std::string const& text)
{
    // A text the engine refuses is not parsed here either: parsing it could
    // exhaust the stack.
    if (!zkQuorExpressionRefusal(text).empty())
        return false;
    try
    {
        KSeExpr::Expression expression(text);
        return expression.isConstant();
    }
    catch (...)
    {
        return false;
    }
}

// Evaluates the text as a constant of three components. When this returns false, value may already
// have been overwritten with a result that is not finite, so use it only after true.
bool GraphValueText::constantValue(std::string const& text, Imath::V3f& value)
{
    if (!zkQuorExpressionRefusal(text).empty())
        return false;
    try
    {
        KSeExpr::Expression expression(text);
        // The wanted type is set before isValid, which checks the expression against it; reading
        // result[0] to result[2] below relies on that.
        expression.setDesiredReturnType(KSeExpr::ExprType().FP(3).Constant());
        if (!expression.isConstant() || !expression.isValid())
            return false;
        double const* result = expression.evalFP();
        if (!result)
            return false;
        value = Imath::V3f(static_cast<float>(result[0]), static_cast<float>(result[1]),
                           static_cast<float>(result[2]));
        return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
    }
    catch (...)
    {
        return false;
    }
}

using GraphValueText::isConstantExpression;

// Answers from the stored text only when the parameter has no attachment and its text passes
// isConstantExpression; otherwise the caller gets defaultValue.
template <typename T>
T getIfConstant(QuorGraphParameterDescription const& parameter, T const& defaultValue)
{
    if (parameter.hasAttachment())
        return defaultValue;
    std::string const text = parameter.getValue<std::string>(std::string());
    if (!isConstantExpression(text))
        return defaultValue;
    if constexpr (std::is_same_v<T, int>)
        return parameter.getValue<int>(defaultValue);
    else
        return readAs<T>(text.c_str());
}

template float getIfConstant<float>(QuorGraphParameterDescription const&, float const&);
template int getIfConstant<int>(QuorGraphParameterDescription const&, int const&);
template Imath::V3f getIfConstant<Imath::V3f>(QuorGraphParameterDescription const&, Imath::V3f const&);

} // namespace ZK
