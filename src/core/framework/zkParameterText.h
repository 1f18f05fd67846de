#pragma once

#include <string>

#include <Imath/ImathVec.h>

namespace ZK
{
namespace ParameterText
{

// The value as a default-formatted output stream writes a double: general
// notation with six significant digits (0.5, 1, 1e-05, 1.23457e+06).
std::string number(double value);

// One component of a vector text: as number() writes it, except that values
// number() would write with an exponent are written out in positional
// notation with the same six significant digits (1e-05 gives 0.00001,
// 1.23457e+06 gives 1234570), so that the vector grammar reads them back.
std::string vectorComponent(double value);

// "[" x ", " y ", " z "]" with every component as vectorComponent writes it.
std::string vector(Imath::V3f const& value);

// "[%.2f, %.2f, %.2f]": the text of vector defaults.
std::string fixedVector(Imath::V3f const& value);

// Environment references written as a dollar sign and a name in braces
// replaced by the variable's value; references to unset variables stay.
std::string expand(std::string const& text);

} // namespace ParameterText
} // namespace ZK
