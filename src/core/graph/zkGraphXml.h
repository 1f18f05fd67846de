#pragma once

// Small helpers over the description's XML shared by the graph sources:
// document-order walks and a one-pass index of element IDs and node names.
// Not part of the public interface.

#include "foundation/zkID.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ZK
{
namespace GraphXml
{

inline bool isElement(pugi::xml_node node) { return node.type() == pugi::node_element; }

inline bool hasName(pugi::xml_node node, char const* name)
{
    return isElement(node) && (name[0] == '*' ? true : std::strcmp(node.name(), name) == 0);
}

// Visits the descendants of root (not root itself) in document order; stops
// and returns true as soon as visit returns true.
template <typename Visit>
bool walkDescendants(pugi::xml_node root, Visit&& visit)
{
    pugi::xml_node current = root.first_child();
    while (current)
    {
        if (isElement(current) && visit(current))
            return true;
        if (current.first_child())
        {
            current = current.first_child();
            continue;
        }
        while (current && current != root && !current.next_sibling())
            current = current.parent();
        if (!current || current == root)
            break;
        current = current.next_sibling();
    }
    return false;
}

// Visits the members below container (elements with an ID) in document
// order, each before its own members, with a stack of our own (the next
// child to look at per level) rather than recursion, as members nest as deep
// as the description does. visit returns whether to go on into the
// member's own members.
template <typename Visit>
void walkMembers(pugi::xml_node container, Visit&& visit)
{
    std::vector<pugi::xml_node> next{container.first_child()};
    while (!next.empty())
    {
        pugi::xml_node const member = next.back();
        if (!member)
        {
            next.pop_back();
            continue;
        }
        next.back() = member.next_sibling();
        if (isElement(member) && !ID(member.attribute("id").value()).isNil() && visit(member))
            next.push_back(member.first_child());
    }
}

// Visits the element children (recursive: all element descendants) of root.
template <typename Visit>
bool walk(pugi::xml_node root, bool recursive, Visit&& visit)
{
    if (recursive)
        return walkDescendants(root, visit);
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (isElement(child) && visit(child))
            return true;
    return false;
}

// The first element below root (child or descendant) of that name whose
// "id" text equals the given text.
inline pugi::xml_node findById(pugi::xml_node root, char const* name, std::string const& idText, bool recursive)
{
    pugi::xml_node found;
    walk(root, recursive, [&](pugi::xml_node node) {
        if (!hasName(node, name))
            return false;
        pugi::xml_attribute attribute = node.attribute("id");
        if (attribute && idText == attribute.value())
        {
            found = node;
            return true;
        }
        return false;
    });
    return found;
}

// A process-wide count of the edits that can leave an index of elements
// stale: elements removed, moved or copied in, IDs written, documents
// loaded or replaced. Every writer of a description's structure counts its
// edits; an index kept across calls trusts itself only while the count is
// the one it last saw.
std::uint64_t structureEdits();
void countStructureEdit();

// Elements by ID: the first element in document order with that "id" text.
class ElementLookup
{
public:
    virtual pugi::xml_node find(ID const& id) const = 0;

protected:
    ~ElementLookup() = default;
};

// The first element in document order for each "id" text below root. Keys
// point into the document: the index is valid while no "id" changes and no
// element is removed. Built once per pass over a whole description, so it
// is one sorted array rather than a node per element.
class IdIndex final : public ElementLookup
{
public:
    explicit IdIndex(pugi::xml_node root)
    {
        walkDescendants(root, [this](pugi::xml_node node) {
            if (pugi::xml_attribute attribute = node.attribute("id"))
            {
                std::string_view const key(attribute.value());
                m_entries.push_back(Entry{std::hash<std::string_view>()(key), key, m_entries.size(), node});
            }
            return false;
        });
        // Ordered by hash first, so that nearly every comparison is of two
        // numbers; of several elements of one text the first in document
        // order comes first.
        std::sort(m_entries.begin(), m_entries.end(), [](Entry const& a, Entry const& b) {
            if (a.hash != b.hash)
                return a.hash < b.hash;
            if (a.key != b.key)
                return a.key < b.key;
            return a.order < b.order;
        });
    }

    pugi::xml_node find(ID const& id) const override
    {
        std::string const text = id.toAttributeString();
        std::string_view const key(text);
        std::size_t const hash = std::hash<std::string_view>()(key);
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                                   [](Entry const& entry, std::size_t h) { return entry.hash < h; });
        for (; it != m_entries.end() && it->hash == hash; ++it)
            if (it->key == key)
                return it->node;
        return pugi::xml_node();
    }
    bool contains(ID const& id) const { return static_cast<bool>(find(id)); }

    // The first element in document order whose "id" text an earlier element
    // already has, among the texts skip does not refuse; null when there is
    // none.
    template <typename Skip>
    pugi::xml_node firstRepeated(Skip&& skip) const
    {
        Entry const* repeated = nullptr;
        for (std::size_t i = 1; i < m_entries.size(); ++i)
        {
            Entry const& entry = m_entries[i];
            bool const second = entry.key == m_entries[i - 1].key && (i < 2 || m_entries[i - 2].key != entry.key);
            if (second && (!repeated || entry.order < repeated->order) && !skip(entry.key))
                repeated = &entry;
        }
        return repeated ? repeated->node : pugi::xml_node();
    }

private:
    struct Entry
    {
        std::size_t hash;
        std::string_view key;
        std::size_t order;
        pugi::xml_node node;
    };
    std::vector<Entry> m_entries;
};

// The index of a description's elements that the mutation interface keeps
// between its calls, so that a connection's cycle check costs what it walks
// rather than a pass over the whole description. Its owner reports the
// elements its own edits add and remove; any other change of structure
// (counted by structureEdits) has it rebuilt on its next use.
class KeptIdIndex final : public ElementLookup
{
public:
    // Whether the index holds the elements of items as they are now.
    bool current(pugi::xml_node items) const
    {
        return !m_stale && m_items == items && m_seen == structureEdits();
    }
    // Rebuilds the index unless it is current.
    void update(pugi::xml_node items);
    pugi::xml_node find(ID const& id) const override;

    // The owner's own edits, reported while the index is current. The
    // elements of subtree joined the description (appended last in document
    // order), or are about to leave it; settle() then takes every structure
    // edit counted so far as seen.
    void added(pugi::xml_node subtree);
    void removing(pugi::xml_node subtree);
    void settle();

private:
    void add(pugi::xml_node element);

    pugi::xml_node m_items;
    std::uint64_t m_seen = 0;
    bool m_stale = true;
    std::unordered_map<std::string, pugi::xml_node> m_elements;
    // "id" texts more than one element has: leaving the description, the
    // first of them hands its place to one the index does not know.
    std::unordered_set<std::string> m_repeated;
};

// Whether connecting from (an output ref or a parameter's producer) to to
// (an input ref or a parameter) keeps the elements below items acyclic.
bool checkAcyclic(pugi::xml_node items, ElementLookup const& index, ID const& from, ID const& to);

// The first "metadata" child of holder with that "name".
inline pugi::xml_node findMetadata(pugi::xml_node holder, std::string const& name)
{
    for (pugi::xml_node entry = holder.child("metadata"); entry; entry = entry.next_sibling("metadata"))
    {
        pugi::xml_attribute attribute = entry.attribute("name");
        if (attribute && name == attribute.value())
            return entry;
    }
    return {};
}

// Follows a chain of ref values from the element with that ID to what it
// finally denotes: a ref without "value", or an element that is not a ref.
// Unconnected refs, unknown IDs and loops of refs give the null node.
inline pugi::xml_node resolveRefChain(ElementLookup const& index, ID const& id)
{
    pugi::xml_node current = index.find(id);
    std::unordered_set<ID> visited;
    while (current && hasName(current, "ref") && current.attribute("value"))
    {
        if (!visited.insert(ID(current.attribute("id").value())).second)
            return {};
        ID const value(current.attribute("value").value());
        if (value.isNil())
            return {};
        current = index.find(value);
    }
    return current;
}

// The node that holds a ref's "inputs" or "outputs"; null otherwise.
inline pugi::xml_node refOwnerNode(pugi::xml_node ref)
{
    pugi::xml_node owner = ref.parent().parent();
    return hasName(owner, "node") ? owner : pugi::xml_node();
}

// The node whose output a dependency finally denotes; null otherwise.
inline pugi::xml_node producingNode(ElementLookup const& index, ID const& dependency)
{
    pugi::xml_node produced = resolveRefChain(index, dependency);
    if (!hasName(produced, "ref") || !hasName(produced.parent(), "outputs"))
        return {};
    return refOwnerNode(produced);
}

// Every "name" of a "node" element below root.
class NodeNameSet
{
public:
    explicit NodeNameSet(pugi::xml_node root)
    {
        walkDescendants(root, [this](pugi::xml_node node) {
            if (hasName(node, "node"))
                if (pugi::xml_attribute attribute = node.attribute("name"))
                    m_names.insert(attribute.value());
            return false;
        });
    }

    bool taken(std::string const& name) const { return m_names.count(name) != 0; }
    void insert(std::string const& name) { m_names.insert(name); }
    void eraseOne(std::string const& name)
    {
        auto it = m_names.find(name);
        if (it != m_names.end())
            m_names.erase(it);
    }

    std::string newName(std::string const& prefix) const;
    std::string deduplicate(std::string const& name) const;

private:
    std::unordered_multiset<std::string> m_names;
};

// Node names with a counter and suffixes (kept here so that the description
// and the paste draw names by one rule).
inline std::string NodeNameSet::newName(std::string const& prefix) const
{
    for (long long n = 0;; ++n)
    {
        std::string candidate = prefix + std::to_string(n);
        if (!taken(candidate))
            return candidate;
    }
}

inline std::string NodeNameSet::deduplicate(std::string const& name) const
{
    if (!taken(name))
        return name;
    for (long long k = 1;; ++k)
    {
        std::string candidate = name + "_" + std::to_string(k);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace GraphXml
} // namespace ZK
