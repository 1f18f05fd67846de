#include "zkQuorGraphElementIndex.h"

#include <cstring>

namespace ZK
{

QuorGraphElementIndex::QuorGraphElementIndex(QuorGraphContainerDescription const& container)
{
    if (container)
        scan(container.handle());
}

QuorGraphElementIndex::QuorGraphElementIndex(QuorGraphContainerDescription const& container,
                                             std::vector<ID> const& wanted)
{
    m_wanted = std::make_unique<std::string[]>(wanted.size());
    for (std::size_t i = 0; i != wanted.size(); ++i)
        m_wanted[i] = wanted[i].toAttributeString();
    // The texts stay where they are from here on: the keys point into them.
    m_elements.reserve(wanted.size());
    for (std::size_t i = 0; i != wanted.size(); ++i)
        m_elements.emplace(std::string_view(m_wanted[i]), pugi::xml_node());
    if (container && !m_elements.empty())
        scanFor(container.handle());
}

// A wanted ID that no element has maps to an empty node, an invalid element.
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

namespace
{
// Visits the elements below top that have an "id" in document order,
// without recursion (a description may nest deeply), until visit returns
// false.
template <typename Visit>
void forEachElementWithId(pugi::xml_node top, Visit&& visit)
{
    pugi::xml_node child = top.first_child();
    while (child)
    {
        if (child.type() == pugi::node_element)
        {
            if (pugi::xml_attribute const id = child.attribute("id"))
            {
                if (!visit(child, id))
                    return;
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
} // namespace

void QuorGraphElementIndex::scan(pugi::xml_node top)
{
    forEachElementWithId(top, [this](pugi::xml_node child, pugi::xml_attribute id) {
        m_elements.emplace(std::string_view(id.value()), child);
        char const* const reads = std::strcmp(child.name(), "ref") == 0     ? "value"
                                  : std::strcmp(child.name(), "param") == 0 ? "attachment"
                                                                            : nullptr;
        if (reads)
        {
            if (pugi::xml_attribute const source = child.attribute(reads))
                m_dependedOn.insert(std::string_view(source.value()));
        }
        return true;
    });
}

// The first element in document order of each wanted ID, as scan keeps.
void QuorGraphElementIndex::scanFor(pugi::xml_node top)
{
    std::size_t missing = m_elements.size();
    forEachElementWithId(top, [this, &missing](pugi::xml_node child, pugi::xml_attribute id) {
        auto const found = m_elements.find(std::string_view(id.value()));
        if (found != m_elements.end() && !found->second)
        {
            found->second = child;
            --missing;
        }
        return missing != 0;
    });
}

} // namespace ZK
