#pragma once

#include <string>

#include <Imath/ImathVec.h>

namespace ZK
{

// Reads the three numbers of a constant vector text such as "[1, 0.5, 0]".
//
// Accepted: an opening bracket, three numbers separated by commas and a closing
// bracket, with blanks and tabs allowed around every bracket, comma and number.
// A number is an optional minus sign directly followed by decimal digits and an
// optional point with further digits: no plus sign, no exponent, no leading or
// trailing point. Anything else, including a line break or trailing text, reads
// as (0, 0, 0). Text after an embedded zero byte is ignored.
//
// The parser holds no state, so any number of threads may use it at once.
class VectorTypeParser
{
public:
    Imath::V3f parse(std::string const& text) const;
    // The same reading; false (and value untouched) for text that is not a
    // vector, which parse reads as (0, 0, 0).
    bool read(std::string const& text, Imath::V3f& value) const;
};

// The process-wide parser's answer for text.
Imath::V3f parseVectorType(std::string const& text);
// The process-wide parser's reading of text, false when it is no vector.
bool readVectorType(std::string const& text, Imath::V3f& value);

} // namespace ZK
