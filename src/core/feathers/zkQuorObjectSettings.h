#pragma once

#include <string>

namespace ZK
{
class GeoObject;
}

// Feather and braid objects carry their settings as attributes named with
// one prefix ("feather_", "braid_"): scalars, ramps of (position, value, 0)
// points and their "_scalar" factors. Generation reads them as numbers, so
// one that is not finite would only spread into every position made from it.
//
// The name of the first such attribute (in name order) that holds a float
// or vector value that is not finite at the attribute's current time; empty
// when every one is finite.
std::string firstNonFiniteSetting(ZK::GeoObject const& object, std::string const& prefix);
