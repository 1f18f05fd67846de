// The rules for numbers that come from outside: sample times, scale factors
// and regions of interest.
#include "foundation/zkValueChecks.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kInf = std::numeric_limits<float>::infinity();

// One input with a piece of the message it must produce. The piece also labels the row when a
// check fails.
struct Row
{
    std::vector<float> values;
    char const* problem;   // empty: taken
};

void expectProblem(std::string const& answer, char const* problem, std::string const& label)
{
    // The empty case needs its own branch: searching for an empty text succeeds in any answer, so
    // a refused input would pass as taken.
    if (*problem == '\0')
        EXPECT_EQ(answer, "") << label;
    else
        EXPECT_NE(answer.find(problem), std::string::npos) << label << ": " << answer;
}

TEST(ValueChecks, SampleTimes)
{
    // Large values are not refused as such: 1e9 is taken, while 1e30 and -3e9 are finite and still
    // out of range. In the row with two times, the message names the second one, which is at
    // fault.
    Row const rows[] = {
        {{}, ""},
        {{-0.25f, 0.0f, 0.25f}, ""},
        {{1e9f}, ""},
        {{kNaN}, "sample time nan is not a finite number"},
        {{0.0f, kInf}, "sample time inf is not a finite number"},
        {{-kInf}, "sample time -inf is not a finite number"},
        {{1e30f}, "sample time 1e+30 lies outside the frame range"},
        {{-3e9f}, "outside the frame range"},
    };
    for (Row const& row : rows)
    {
        expectProblem(ZK::Check::sampleTimes(row.values), row.problem, row.problem);
        // A list of one and the single-value function must give the same answer, so such rows go
        // through both.
        if (row.values.size() == 1)
            expectProblem(ZK::Check::sampleTime(row.values[0]), row.problem, row.problem);
    }
}

TEST(ValueChecks, IncreasingAndBoundedSampleTimes)
{
    // Equal neighbours are refused as well as falling ones. The row of four times is in order, so
    // its count alone is the reason for refusing it.
    Row const rows[] = {
        {{-0.25f, 0.0f, 0.25f}, ""},
        {{0.25f, -0.25f}, "sample times must increase: 0.25 is followed by -0.25"},
        {{0.0f, 0.0f}, "sample times must increase: 0 is followed by 0"},
        {{0.0f, 1.0f, 2.0f, 3.0f}, "4 sample times; at most 3 are taken"},
        {{0.0f, kNaN}, "not a finite number"},
    };
    // The second argument turns the order rule on and the third is the largest count taken.
    for (Row const& row : rows)
        expectProblem(ZK::Check::sampleTimes(row.values, true, 3), row.problem, row.problem);
    // Without the order rule, any order of finite times is taken.
    EXPECT_EQ(ZK::Check::sampleTimes({0.25f, -0.25f, 0.25f}), "");
}

TEST(ValueChecks, ScaleFactors)
{
    // NaN compares false with everything, so a test for value <= 0 would let it through. Infinity
    // is greater than 0 and still refused, with the same message.
    Row const rows[] = {
        {{2.5f}, ""},
        {{1e-6f}, ""},
        {{0.0f}, "density must be a number greater than 0, not 0"},
        {{-1.0f}, "density must be a number greater than 0, not -1"},
        {{kNaN}, "density must be a number greater than 0, not nan"},
        {{kInf}, "density must be a number greater than 0, not inf"},
    };
    // The first argument is the name that the message puts in front.
    for (Row const& row : rows)
        expectProblem(ZK::Check::scaleFactor("density", row.values[0]), row.problem, row.problem);
}

TEST(ValueChecks, RegionsOfInterest)
{
    // The three minimum values come first, then the three maximum values: in the third row y runs
    // from 2 to 1. A minimum equal to its maximum is taken, so a region may shrink to a point.
    Row const rows[] = {
        {{0, 0, 0, 1, 1, 1}, ""},
        {{1, 1, 1, 1, 1, 1}, ""},
        {{0, 2, 0, 1, 1, 1}, "region of interest minimum y 2 lies above its maximum 1"},
        {{0, 0, kNaN, 1, 1, 1}, "corner value nan is not a finite number"},
        {{0, 0, 0, 1, 1, kInf}, "corner value inf is not a finite number"},
        {{0, 0, 0, 1}, "takes 6 numbers, not 4"},
    };
    for (Row const& row : rows)
        expectProblem(ZK::Check::regionOfInterest(row.values), row.problem, row.problem);
}

} // namespace
