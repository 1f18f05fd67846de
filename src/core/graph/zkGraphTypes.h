#pragma once

// How the graph document finds the description of a node or sampler type by
// its name. The type registry installs its lookup when it is created; until
// then, and for names it does not know, the lookup answers null.

#include <functional>
#include <string>

namespace ZK
{

struct TypeInfo;

// Answers the description of a type name, or null. The record must stay
// valid while the lookup is installed.
using GraphTypeLookup = std::function<TypeInfo const*(std::string const&)>;

// Installs a lookup (an empty one removes it) and returns the previous one.
GraphTypeLookup setGraphTypeLookup(GraphTypeLookup lookup);

// The description of the type name, or null when no lookup is installed or
// it does not know the name. Safe to call from any thread.
TypeInfo const* findGraphType(std::string const& typeName);

} // namespace ZK
