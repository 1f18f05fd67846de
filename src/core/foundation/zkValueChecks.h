#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ZK
{

// Numbers that come from outside (renderer parameters, data strings, command
// lines, callers of the public library) are checked once where they come in,
// by these rules, so that the evaluation can trust them. Each check answers
// the empty text for a value it takes and otherwise says why not; the caller
// names where the value came from and reports through its own channel.
namespace Check
{

// A sample time is a finite number whose frame fits an int.
std::string sampleTime(float time);

// Every time as above; with `increasing` each later than the one before;
// with a `maxCount` above 0 at most that many.
std::string sampleTimes(std::vector<float> const& times, bool increasing = false, std::size_t maxCount = 0);

// A scale factor (density, length, width): a finite number above 0 (at 0
// nothing is made).
std::string scaleFactor(char const* name, float value);

// A region of interest: minimum x, y, z, then maximum x, y, z, finite, with
// no minimum above its maximum.
std::string regionOfInterest(std::vector<float> const& corners);

} // namespace Check
} // namespace ZK
