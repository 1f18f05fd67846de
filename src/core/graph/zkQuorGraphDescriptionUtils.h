#pragma once

// Answers, from a description and the type descriptions alone, what the
// editor and the scripting commands show for an element: a node's name and
// type description, the node that holds a ref or a parameter.

#include "framework/zkTypeInfo.h"
#include "graph/zkQuorGraphDescription.h"

#include <memory>
#include <string>

class zkQuorTypeRegistry;

namespace ZK
{
namespace QuorGraphDescriptionUtils
{

struct ResolvedNodeInfo
{
    int resolved = 0;  // 1 when the ID names a node
    std::string name;
    TypeInfo typeInfo;  // empty when the type is unknown
};

struct ResolvedRefInfo
{
    ID ownerId;
    std::string ownerName;
    int resolved = 0;
    int ioType = 0;
    std::string outputLabel;
};

struct ResolvedParameterInfo
{
    ID ownerId;
    std::string ownerName;
    int resolved = 0;
    ParameterInfo parameterInfo;  // empty when the owner's type does not declare it
};

// The name of a node, subgraph or parameter; empty for anything else.
std::string getNameFromElement(QuorGraphElementDescription const& element);

// Type descriptions come from the registry the resolver is given; without
// one, from the graph type lookup, which the process-wide registry installs.
class Resolver
{
public:
    explicit Resolver(QuorGraphDescription const& description,
                      std::shared_ptr<zkQuorTypeRegistry> const& registry = nullptr);

    ResolvedNodeInfo resolveNode(ID const& id) const;
    ResolvedRefInfo resolveRef(ID const& id) const;
    ResolvedParameterInfo resolveParameter(ID const& id) const;

private:
    QuorGraphDescription const& m_description;
    std::shared_ptr<zkQuorTypeRegistry> m_registry;
};

} // namespace QuorGraphDescriptionUtils
} // namespace ZK
