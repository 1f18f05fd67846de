#pragma once

#include <cstddef>
#include <cstdint>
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

// A motion block holds at most this many samples (an Arnold motion array's
// keys are counted in 8 bits): every renderer and every writer of motion
// samples takes the same number.
constexpr std::size_t kMaxMotionSamples = 255;

// The times of one motion block: as sampleTimes, increasing, at most
// kMaxMotionSamples of them.
std::string motionSampleTimes(std::vector<float> const& times);
// A number of motion samples asked for, checked before they are made: at
// most kMaxMotionSamples.
std::string motionSampleCount(long long count);

// A scale factor (density, length, width): a finite number above 0 (at 0
// nothing is made).
std::string scaleFactor(char const* name, float value);

// A region of interest: minimum x, y, z, then maximum x, y, z, finite, with
// no minimum above its maximum.
std::string regionOfInterest(std::vector<float> const& corners);

// The most memory one piece of work may ask for: the machine's physical
// memory, or the process's address-space or data limit where that is lower.
std::uint64_t memoryLimit();

// Memory for `count` items of `bytesEach` bytes each, asked for before any of
// it is made: the empty text when it fits memoryLimit(), else a text saying
// how much it would take ("about 12.5 GB, more than the 8 GB this process can
// use").
std::string memoryFor(std::uint64_t count, std::uint64_t bytesEach);

} // namespace Check
} // namespace ZK
