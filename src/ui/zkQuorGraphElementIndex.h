#pragma once

// Every element below a container by ID, and every ID that some ref or
// parameter reads from, gathered in one pass over the container's XML. The
// scene and the editor's bulk edits look elements up through it instead of
// searching the description once per element. Valid while no element below
// the container is added, removed or given another ID.

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/zkID.h"
#include "graph/zkQuorGraphDescription.h"

namespace ZK
{

class QuorGraphElementIndex
{
public:
    explicit QuorGraphElementIndex(QuorGraphContainerDescription const& container);

    // The element of that ID; invalid when there is none.
    QuorGraphElementDescription find(ID const& id) const;
    // Whether some ref's value or some parameter's attachment is the ID.
    bool isDependedOn(ID const& id) const;

private:
    void scan(pugi::xml_node node);

    // Keyed by the attribute texts, which point into the document: reading
    // IDs as text is what makes the pass cheap.
    std::unordered_map<std::string_view, pugi::xml_node> m_elements;
    std::unordered_set<std::string_view> m_dependedOn;
};

} // namespace ZK
