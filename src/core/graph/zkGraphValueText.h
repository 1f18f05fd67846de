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

std::string writeInt(int value);
std::string writeFloat(double value);
std::string writeVector(Imath::V3f const& value);

} // namespace GraphValueText
} // namespace ZK
