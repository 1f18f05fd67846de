#include "zkValueChecks.h"

#include "zkString.h"

#include <cmath>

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
    if (maxCount > 0 && count > static_cast<long long>(maxCount))
        return std::to_string(count) + " sample times; at most " + std::to_string(maxCount) + " are taken";
    return std::string();
}

} // namespace

std::string sampleTime(float time)
{
    if (!std::isfinite(time))
        return "sample time " + text(time) + " is not a finite number";
    if (std::fabs(time) >= kFrameLimit)
        return "sample time " + text(time) + " lies outside the frame range";
    return std::string();
}

std::string sampleTimes(std::vector<float> const& times, bool increasing, std::size_t maxCount)
{
    std::string const tooMany = sampleCount(static_cast<long long>(times.size()), maxCount);
    if (!tooMany.empty())
        return tooMany;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        std::string const problem = sampleTime(times[i]);
        if (!problem.empty())
            return problem;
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
    for (int a = 0; a < 3; ++a)
        if (corners[a] > corners[a + 3])
            return std::string("region of interest minimum ") + axes[a] + " " + text(corners[a]) +
                   " lies above its maximum " + text(corners[a + 3]);
    return std::string();
}

} // namespace Check
} // namespace ZK
