#include "zkQuorGraphElementIndex.h"

#include <cstring>

namespace ZK
{

QuorGraphElementIndex::QuorGraphElementIndex(QuorGraphContainerDescription const& container)
{
    if (container)
        scan(container.handle());
}

QuorGraphElementDescription QuorGraphElementIndex::find(ID const& id) const
{
    std::string const text = id.toAttributeString();
    auto const found = m_elements.find(std::string_view(text));
    return found == m_elements.end() ? QuorGraphElementDescription() : QuorGraphElementDescription(found->second);
}

bool QuorGraphElementIndex::isDependedOn(ID const& id) const
{
    std::string const text = id.toAttributeString();
    return m_dependedOn.count(std::string_view(text)) != 0;
}

void QuorGraphElementIndex::scan(pugi::xml_node top)
{
    // Document order, without recursion: a description may nest deeply.
    pugi::xml_node child = top.first_child();
    while (child)
    {
        if (child.type() == pugi::node_element)
        {
            if (pugi::xml_attribute const id = child.attribute("id"))
            {
                m_elements.emplace(std::string_view(id.value()), child);
                char const* const reads = std::strcmp(child.name(), "ref") == 0     ? "value"
                                          : std::strcmp(child.name(), "param") == 0 ? "attachment"
                                                                                    : nullptr;
                if (reads)
                {
                    if (pugi::xml_attribute const source = child.attribute(reads))
                        m_dependedOn.insert(std::string_view(source.value()));
                }
            }
            if (child.first_child())
            {
                child = child.first_child();
                continue;
            }
        }
        while (child != top && !child.next_sibling())
            child = child.parent();
        if (child == top)
            break;
        child = child.next_sibling();
    }
}

} // namespace ZK
