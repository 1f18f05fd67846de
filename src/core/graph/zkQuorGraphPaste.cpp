// Pasting copied elements into a description, and giving elements new IDs
// and free names.

#include "geometry/zkGeoContainer.h"
#include "graph/zkGraphXml.h"
#include "graph/zkQuorGraphMutation.h"

#include <algorithm>
#include <unordered_map>

namespace ZK
{

using namespace GraphXml;

namespace
{

void renameOne(QuorGraphElementDescription element, IDRemapping& map)
{
    ID const old = element.id();
    ID const fresh = ID::random();
    if (!old.isNil())
        map[old] = fresh;
    element.setID(fresh);
}

// New IDs and a free name for one element; true when it is a group or a
// subgraph, whose members are renamed next.
bool renameElement(QuorGraphElementDescription element, IDRemapping& map, NodeNameSet& names)
{
    int const kind = element.elementType();
    if (kind == kElementOther)
        return false;
    renameOne(element, map);

    QuorGraphIODescription const io = element.asIO();
    for (int i = 0, n = io.numInputs(); i < n; ++i)
        renameOne(io.inputRef(i), map);
    for (int i = 0, n = io.numOutputs(); i < n; ++i)
        renameOne(io.outputRef(i), map);

    QuorGraphParameterCollectionDescription const parameters = element.asParameters();
    for (pugi::xml_node parameter = element.handle().child("param"); parameter;
         parameter = parameter.next_sibling("param"))
        renameOne(QuorGraphElementDescription(parameter), map);
    (void)parameters;

    if (QuorGraphNodeDescription node = element.asNode())
    {
        std::string const name = node.name();
        names.eraseOne(name);
        node.setName(std::string());
        std::string const free = names.deduplicate(name);
        node.setName(free);
        names.insert(free);
    }
    else if (QuorGraphSubgraphDescription subgraph = element.asSubgraph())
    {
        std::string const name = subgraph.name();
        subgraph.setName(std::string());
        subgraph.setName(names.deduplicate(name));
    }

    return kind == kElementGroup || kind == kElementSubgraph;
}

// The element, then the members of groups and subgraphs where they stand,
// inside it: looking them up by ID would find the originals of a copy
// first. A node's own children (its parameters) are done with the node.
void renameImpl(QuorGraphElementDescription element, IDRemapping& map, NodeNameSet& names)
{
    if (renameElement(element, map, names))
        walkMembers(element.handle(), [&](pugi::xml_node member) {
            return renameElement(QuorGraphElementDescription(member), map, names);
        });
}

// Adds the names of the nodes in a subtree that joined the description.
void addNodeNames(pugi::xml_node subtree, NodeNameSet& names)
{
    if (hasName(subtree, "node") && subtree.attribute("name"))
        names.insert(subtree.attribute("name").value());
    walkDescendants(subtree, [&](pugi::xml_node node) {
        if (hasName(node, "node") && node.attribute("name"))
            names.insert(node.attribute("name").value());
        return false;
    });
}

// Whether the connections between nodes form a cycle anywhere.
bool hasCycle(QuorGraphDescription const& description)
{
    pugi::xml_node items = description.items().handle();
    IdIndex const index(items);
    std::vector<pugi::xml_node> nodes;
    walkDescendants(items, [&](pugi::xml_node node) {
        if (hasName(node, "node"))
            nodes.push_back(node);
        return false;
    });

    // Iterative depth-first search over "reads from" edges: 1 on the stack, 2 done.
    std::unordered_map<pugi::xml_node_struct*, int> state;
    auto upstreamOf = [&](pugi::xml_node node) {
        std::vector<pugi::xml_node> upstream;
        for (ID const& dependency : getImmediateDependencies(QuorGraphElementDescription(node)))
            if (pugi::xml_node producer = producingNode(index, dependency))
                upstream.push_back(producer);
        return upstream;
    };
    for (pugi::xml_node start : nodes)
    {
        if (state[start.internal_object()] != 0)
            continue;
        std::vector<std::pair<pugi::xml_node, std::vector<pugi::xml_node>>> stack;
        state[start.internal_object()] = 1;
        stack.emplace_back(start, upstreamOf(start));
        while (!stack.empty())
        {
            auto& [node, pending] = stack.back();
            if (pending.empty())
            {
                state[node.internal_object()] = 2;
                stack.pop_back();
                continue;
            }
            pugi::xml_node next = pending.back();
            pending.pop_back();
            int& nextState = state[next.internal_object()];
            if (nextState == 1)
                return true;
            if (nextState == 0)
            {
                nextState = 1;
                stack.emplace_back(next, upstreamOf(next));
            }
        }
    }
    return false;
}

} // namespace

void renameElements(QuorGraphElementDescription& element, IDRemapping& map)
{
    NodeNameSet names(element.graph().items().handle());
    renameImpl(element, map, names);
}

std::set<ID> QuorGraphMutation::pasteData(std::string const& text, ID const& parent)
{
    std::set<ID> result;
    pugi::xml_document parsed;
    pugi::xml_parse_result const status = parsed.load_buffer(text.data(), text.size());
    if (!status && status.status != pugi::status_no_document_element)
    {
        error(std::string("Cannot paste graph data: ") + status.description() + " at offset " +
              std::to_string(status.offset));
        return result;
    }
    if (documentTooDeep(parsed))
    {
        error("Cannot paste graph data: its elements nest deeper than " + std::to_string(kMaxDocumentDepth) +
              " levels");
        return result;
    }
    QuorGraphContainerDescription container = findContainer(parent);
    if (!container)
        return result;

    IDRemapping map;
    NodeNameSet names(m_description.items().handle());
    std::vector<pugi::xml_node> copies;
    for (pugi::xml_node child = parsed.first_child(); child; child = child.next_sibling())
    {
        if (!isElement(child))
            continue;
        QuorGraphElementDescription copy = container.addElementCopy(QuorGraphElementDescription(child));
        addNodeNames(copy.handle(), names);
        renameImpl(copy, map, names);
        copies.push_back(copy.handle());
    }

    for (pugi::xml_node copy : copies)
    {
        QuorGraphElementDescription const element(copy);
        element.asIO().applyRemapping(map);
        element.asParameters().applyRemapping(map);
        element.asContainer().applyRemapping(map);
    }
    container.clean();
    breakPastedCycles(copies);

    for (auto const& entry : map)
        result.insert(entry.second);
    return result;
}

// Pasted text comes from outside (clipboard, presets) and may connect its
// nodes in a loop. Only pasted nodes can close one: the elements already in
// the description read nothing that was pasted (every pasted element has a
// new ID). One depth-first walk over the pasted nodes, each followed to the
// pasted nodes it reads from, drops every connection that leads back to a
// node still on the walk, as connect would have refused it; what is left
// has no cycle. The walk keeps a stack of its own.
void QuorGraphMutation::breakPastedCycles(std::vector<pugi::xml_node> const& copies)
{
    if (copies.empty() || !hasCycle(m_description))
        return;
    IdIndex const index(m_description.items().handle());
    std::unordered_map<pugi::xml_node_struct*, int> state;  // 0 not seen, 1 on the walk, 2 done
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node copy : copies)
    {
        if (hasName(copy, "node"))
            nodes.push_back(copy);
        walkDescendants(copy, [&](pugi::xml_node node) {
            if (hasName(node, "node"))
                nodes.push_back(node);
            return false;
        });
    }
    for (pugi::xml_node node : nodes)
        state[node.internal_object()] = 0;

    // The input refs and parameters of a node that read from a pasted node,
    // each with that node.
    using Link = std::pair<pugi::xml_node, pugi::xml_node>;
    auto linksOf = [&](pugi::xml_node node) {
        std::vector<Link> links;
        auto add = [&](pugi::xml_node holder, char const* attribute) {
            ID const source(holder.attribute(attribute).value());
            if (source.isNil())
                return;
            pugi::xml_node const producer = producingNode(index, source);
            if (producer && state.count(producer.internal_object()))
                links.emplace_back(holder, producer);
        };
        for (pugi::xml_node inputs = node.child("inputs"); inputs; inputs = inputs.next_sibling("inputs"))
            for (pugi::xml_node ref = inputs.child("ref"); ref; ref = ref.next_sibling("ref"))
                add(ref, "value");
        for (pugi::xml_node parameter = node.child("param"); parameter; parameter = parameter.next_sibling("param"))
            add(parameter, "attachment");
        std::reverse(links.begin(), links.end());
        return links;
    };
    for (pugi::xml_node start : nodes)
    {
        if (state[start.internal_object()] != 0)
            continue;
        std::vector<std::pair<pugi::xml_node, std::vector<Link>>> walk;
        state[start.internal_object()] = 1;
        walk.emplace_back(start, linksOf(start));
        while (!walk.empty())
        {
            auto& [node, pending] = walk.back();
            if (pending.empty())
            {
                state[node.internal_object()] = 2;
                walk.pop_back();
                continue;
            }
            Link link = pending.back();
            pending.pop_back();
            int& next = state[link.second.internal_object()];
            if (next == 1)
            {
                error("Cannot connect - cycle would be created");
                if (hasName(link.first, "ref"))
                    link.first.attribute("value").set_value("-");
                else
                    link.first.remove_attribute("attachment");
            }
            else if (next == 0)
            {
                next = 1;
                walk.emplace_back(link.second, linksOf(link.second));
            }
        }
    }
}

} // namespace ZK
