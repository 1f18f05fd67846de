/*
 * Checks incoming numbers and memory requests, answering with an empty text or the reason for
 * refusal. The motion checks reuse the general sample checks with a fixed maximum, and lists stop
 * at the first problem found. Memory requests are estimated and compared with what the machine and
 * the process limits allow.
 */
#include "zkValueChecks.h"

#include "zkString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace ZK
{
namespace Check
{

namespace
{

// Times are frames; a frame number is an int wherever one is formed.
constexpr float kFrameLimit = 2147483648.0f;

std::string text(float value)
{
    return String::to_string(value);
}

std::string sampleCount(long long count, std::size_t maxCount)
{
    // A maximum of 0 means no limit, so the count is then accepted unseen.
    if (maxCount > 0 && count > static_cast<long long>(maxCount))
        return std::to_string(count) + " sample times; at most " + std::to_string(maxCount) + " are taken";
    return std::string();
}

} // namespace

std::string sampleTime(float time)
{
    // Must come before the range test, which NaN would pass because its comparisons are false.
    if (!std::isfinite(time))
        return "sample time " + text(time) + " is not a finite number";
    // The limit itself is refused, since 2147483648 is one more than the largest int.
    if (std::fabs(time) >= kFrameLimit)
        return "sample time " + text(time) + " lies outside the frame range";
    return std::string();
}

std::string sampleTimes(std::vector<float> const& times, bool increasing, std::size_t maxCount)
{
    // Counted first, so an overlong list is refused without walking through it.
    std::string const tooMany = sampleCount(static_cast<long long>(times.size()), maxCount);
    if (!tooMany.empty())
        return tooMany;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        std::string const problem = sampleTime(times[i]);
        if (!problem.empty())
            return problem;
        // Equal neighbours are refused too: 1, 2, 2 reports that 2 is followed by 2. Both values
        // are already known to be finite.
        if (increasing && i > 0 && !(times[i] > times[i - 1]))
            return "sample times must increase: " + text(times[i - 1]) + " is followed by " + text(times[i]);
    }
    return std::string();
}

std::string motionSampleTimes(std::vector<float> const& times)
{
    return sampleTimes(times, true, kMaxMotionSamples);
}

std::string motionSampleCount(long long count)
{
    return sampleCount(count, kMaxMotionSamples);
}

std::string scaleFactor(char const* name, float value)
{
    if (!std::isfinite(value) || !(value > 0.0f))
        return std::string(name) + " must be a number greater than 0, not " + text(value);
    return std::string();
}

std::string regionOfInterest(std::vector<float> const& corners)
{
    if (corners.size() != 6)
        return "a region of interest takes 6 numbers, not " + std::to_string(corners.size());
    for (float value : corners)
        if (!std::isfinite(value))
            return "region of interest corner value " + text(value) + " is not a finite number";
    char const axes[] = {'x', 'y', 'z'};
    // Entry a is a minimum and a + 3 the maximum on the same axis. Equal values pass, so a flat
    // box is accepted.
    for (int a = 0; a < 3; ++a)
        if (corners[a] > corners[a + 3])
            return std::string("region of interest minimum ") + axes[a] + " " + text(corners[a]) +
                   " lies above its maximum " + text(corners[a + 3]);
    return std::string();
}

std::uint64_t memoryLimit()
{
    // Starts at the largest value so that a system query that fails simply sets no bound.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    for (int resource : {RLIMIT_AS, RLIMIT_DATA})
    {
        struct rlimit bound;
        // Uses the soft limit, the one in force; the lowest bound found wins.
        if (getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY)
            limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(bound.rlim_cur));
    }
    return limit;
}

namespace
{

std::string gigabytes(double bytes)
{
    char buffer[32];
    // Units are decimal: 12500000000 bytes read "12.5 GB". From 1000 GB on, the three digits
    // switch to an exponent.
    std::snprintf(buffer, sizeof(buffer), "%.3g GB", bytes / 1e9);
    return buffer;
}

} // namespace

std::string memoryFor(std::uint64_t count, std::uint64_t bytesEach)
{
    std::uint64_t const limit = memoryLimit();
    // Compared in doubles: the product may pass 64 bits.
    double const bytes = static_cast<double>(count) * static_cast<double>(bytesEach);
    // A request exactly as large as the limit still fits.
    if (bytes <= static_cast<double>(limit))
        return std::string();
    return "about " + gigabytes(bytes) + ", more than the " + gigabytes(static_cast<double>(limit)) +
           " this process can use";
}

} // namespace Check
} // namespace ZK
