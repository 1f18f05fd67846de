#pragma once

// Text forms of the typed values stored in graph descriptions: parameter
// values, metadata entries and globals.

#include <Imath/ImathVec.h>

#include <string>

namespace ZK
{
namespace GraphValueText
{

// Decimal integer after leading white space; stops at the first other
// character; 0 without a number; clamped to the 32-bit range.
int readInt(char const* text);
// Decimal number with optional sign, fraction and exponent after leading
// white space; 0 without a number (also for "nan" and "inf"); clamped to the
// finite float range.
float readFloat(char const* text);
// Exactly "true" or "1".
bool readBool(char const* text);
// "[x, y, z]" with plain decimal numbers, blanks and tabs around tokens;
// anything else reads (0, 0, 0).
Imath::V3f readVector(char const* text);

// Whether an expression text is constant (it uses no variable and no
// varying function); text the expression engine refuses is not.
bool isConstantExpression(std::string const& text);
// The value of a constant expression as three components (a scalar fills
// all three); false for a text that is not constant or gives no finite value.
bool constantValue(std::string const& text, Imath::V3f& value);

std::string writeInt(int value);
std::string writeFloat(double value);
std::string writeVector(Imath::V3f const& value);

} // namespace GraphValueText
} // namespace ZK
