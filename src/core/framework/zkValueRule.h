#pragma once

#include <string>

#include <Imath/ImathVec.h>

namespace ZK
{

// What an evaluated number must be before a node may use it: always finite,
// and within the bounds its parameter declares. Checked where a parameter's
// value is evaluated (once for a value that is the same at every element,
// at each read for one that is not), so that engine loops can trust what
// they read.
struct ValueRule
{
    bool hasMinimum = false;
    bool minimumIncluded = true; // at least the minimum, or above it
    float minimum = 0.0f;
    bool hasMaximum = false;     // at most the maximum
    float maximum = 0.0f;

    bool keeps(float value) const
    {
        // Written so that a NaN fails every comparison.
        if (!(value >= -3.4028235e38f && value <= 3.4028235e38f))
            return false;
        if (hasMinimum && !(minimumIncluded ? value >= minimum : value > minimum))
            return false;
        return !hasMaximum || value <= maximum;
    }
    bool keeps(Imath::V3f const& value) const { return keeps(value.x) && keeps(value.y) && keeps(value.z); }

    // What the value must be, as the end of a refusal: "a finite number",
    // "a finite number of at least 0", "a finite number above 0", "a finite
    // number from 0 to 1000".
    std::string requirement() const;
};

// The most iterations an iterative solver (feather and strand intersection
// resolving, relaxation, strand dynamics) is asked for in one run: its work
// grows with the count, and a count typed by mistake would otherwise keep an
// evaluation busy for hours. Larger counts are refused.
constexpr int kMaxSolverIterations = 1000;

// The most octaves a fractal noise sums at each sample. Past a few dozen an
// octave's frequency has left what a float position can resolve and its
// weight what a float result can hold, while the work per sample still grows
// with the count. Larger counts are refused.
constexpr int kMaxNoiseOctaves = 64;

// The refusal of a parameter's value: Parameter "key" is <value>; it must be
// <requirement>.
std::string valueRefusal(std::string const& parameter, float value, ValueRule const& rule);
std::string valueRefusal(std::string const& parameter, Imath::V3f const& value, ValueRule const& rule);

} // namespace ZK
