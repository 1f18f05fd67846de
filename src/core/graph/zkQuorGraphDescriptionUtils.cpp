/*
 * Turns element IDs into plain records holding names, owners and declared type information. Refs
 * and parameters are resolved through their owning node: its type information is fetched first,
 * then searched for the matching output or parameter. An ID that leads nowhere yields a default
 * record, not an error.
 */
#include "graph/zkQuorGraphDescriptionUtils.h"

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkGraphTypes.h"

namespace ZK
{
namespace QuorGraphDescriptionUtils
{

// Notes, groups and refs take the default branch and give an empty string.
std::string getNameFromElement(QuorGraphElementDescription const& element)
{
    switch (element.elementType())
    {
    case kElementNode:
        return element.asNode().name();
    case kElementSubgraph:
        return element.asSubgraph().name();
    case kElementParameter:
        return element.asParameter().name();
    default:
        return std::string();
    }
}

Resolver::Resolver(QuorGraphDescription const& description, std::shared_ptr<zkQuorTypeRegistry> const& registry)
    : m_description(description), m_registry(registry)
{
}

ResolvedNodeInfo Resolver::resolveNode(ID const& id) const
{
    ResolvedNodeInfo info;
    QuorGraphNodeDescription const node = m_description.items().getElement(id, true).asNode();
    if (!node)
        return info;
    // Set before the type lookup: a node of unknown type still counts as resolved and has its
    // name, with typeInfo left at its default.
    info.resolved = 1;
    info.name = node.name();
    std::string const typeName = node.type();
    // A given registry replaces findGraphType entirely; a type it does not know is not looked up
    // there.
    TypeInfo const* type = m_registry ? m_registry->getTypeInfo(typeName) : findGraphType(typeName);
    if (type)
        info.typeInfo = *type;
    return info;
}

ResolvedRefInfo Resolver::resolveRef(ID const& id) const
{
    ResolvedRefInfo info;
    QuorGraphRefDescription const ref = m_description.items().getRef(id);
    if (!ref)
        return info;
    QuorGraphNodeDescription const owner = ref.ioOwner();
    ResolvedNodeInfo const node = resolveNode(owner.id());
    info.ownerId = owner.id();
    info.ownerName = node.name;
    // Reports on the owning node, so a ref that exists but has no node owner stays unresolved.
    info.resolved = node.resolved;
    info.ioType = ref.ioType();
    int const index = ref.ioIndex();
    // The index comes from the document and the outputs from the type, and they can disagree: with
    // 2 declared outputs, index 2 sets no label.
    if (index >= 0 && static_cast<std::size_t>(index) < node.typeInfo.outputs.size())
        info.outputLabel = node.typeInfo.outputs[static_cast<std::size_t>(index)].label;
    return info;
}

ResolvedParameterInfo Resolver::resolveParameter(ID const& id) const
{
    ResolvedParameterInfo info;
    QuorGraphParameterDescription const parameter = m_description.items().getElement(id, true).asParameter();
    if (!parameter)
        return info;
    QuorGraphElementDescription const owner = parameter.owner();
    ResolvedNodeInfo const node = resolveNode(owner.id());
    info.ownerId = owner.id();
    info.ownerName = node.name;
    info.resolved = node.resolved;
    std::string const name = parameter.name();
    // A parameter the type does not declare keeps a default parameterInfo, while the owner fields
    // are filled.
    for (ParameterInfo const& declared : node.typeInfo.parameters)
        if (declared.name == name)
        {
            info.parameterInfo = declared;
            break;
        }
    return info;
}

} // namespace QuorGraphDescriptionUtils
} // namespace ZK
