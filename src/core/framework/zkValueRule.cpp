/*
 * Words the refusal of a parameter's value. Both valueRefusal overloads name the parameter, print
 * the value and end with requirement(), which turns the rule's bounds into a phrase. None of this
 * tests the value, so a refusal is worded even for one that keeps() accepts.
 */
#include "framework/zkValueRule.h"

#include <cmath>

#include "framework/zkParameterText.h"

namespace ZK
{

namespace
{

// Spells NaN itself, so ParameterText::number is not handed one.
std::string numberText(float value)
{
    return std::isnan(value) ? std::string("nan") : ParameterText::number(value);
}

} // namespace

std::string ValueRule::requirement() const
{
    std::string text = "a finite number";
    if (hasMinimum && hasMaximum)
        text += (minimumIncluded ? " from " : " above ") + ParameterText::number(minimum) + " to " +
                ParameterText::number(maximum);
    else if (hasMinimum)
        text += (minimumIncluded ? " of at least " : " above ") + ParameterText::number(minimum);
    else if (hasMaximum)
        text += " of at most " + ParameterText::number(maximum);
    return text;
}

std::string valueRefusal(std::string const& parameter, float value, ValueRule const& rule)
{
    // A scalar NaN leaves here, so numberText's NaN case matters only for vector components, as in
    // (1, nan, 0).
    if (std::isnan(value))
        return "Parameter \"" + parameter + "\" is not a number; it must be " + rule.requirement();
    return "Parameter \"" + parameter + "\" is " + numberText(value) + "; it must be " +
           rule.requirement();
}

std::string valueRefusal(std::string const& parameter, Imath::V3f const& value, ValueRule const& rule)
{
    return "Parameter \"" + parameter + "\" is (" + numberText(value.x) + ", " + numberText(value.y) + ", " +
           numberText(value.z) + "); every component must be " +
           rule.requirement();
}

} // namespace ZK
