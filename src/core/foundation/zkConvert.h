#pragma once

namespace ZK
{

// A float truncated toward zero to an int: 0 for a value that is not a
// number, the nearest int limit for one outside the int range. Element ids,
// integer parameter values and every other float read as an int use this
// rule.
inline int truncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

} // namespace ZK
