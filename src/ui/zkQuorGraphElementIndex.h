#pragma once

// Every element below a container by ID, and every ID that some ref or
// parameter reads from, gathered in one pass over the container's XML. The
// scene and the editor's bulk edits look elements up through it instead of
// searching the description once per element. Valid while no element below
// the container is added, removed or given another ID.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/zkID.h"
#include "graph/zkQuorGraphDescription.h"

namespace ZK
{

class QuorGraphElementIndex
{
public:
    explicit QuorGraphElementIndex(QuorGraphContainerDescription const& container);
    // Only the elements of the given IDs, found in a pass that stores
    // nothing else and ends once each has been found: for a few hundred
    // lookups in a large description. It answers isDependedOn for none.
    QuorGraphElementIndex(QuorGraphContainerDescription const& container, std::vector<ID> const& wanted);

    // The element of that ID; invalid when there is none.
    QuorGraphElementDescription find(ID const& id) const;
    // Whether some ref's value or some parameter's attachment is the ID.
    bool isDependedOn(ID const& id) const;

private:
    void scan(pugi::xml_node node);
    void scanFor(pugi::xml_node node);

    // Keyed by the attribute texts, which point into the document: reading
    // IDs as text is what makes the pass cheap. For a few wanted IDs, keyed
    // by their own texts, kept here.
    std::unordered_map<std::string_view, pugi::xml_node> m_elements;
    // Held by pointer, so that the texts stay put when the index is moved
    // (and it cannot be copied, which would leave the keys behind).
    std::unique_ptr<std::string[]> m_wanted;
    std::unordered_set<std::string_view> m_dependedOn;
};

} // namespace ZK
