/*
 * Reads, writes, copies and queries the XML document behind a graph description, and keeps an
 * index from ID text to element in step with edits. Loading parses into a separate document first
 * and replaces the content once the text has been accepted. The queries start at the "items"
 * element and follow IDs from ref to ref until they reach the nodes that produce or read a value.
 * One edit counter, shared by the whole process, ties the parts together: initializing, loading
 * and cloning raise it, and the index remembers the count it was last matched to.
 */
#include "graph/zkQuorGraphDescription.h"

#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "geometry/zkGeoContainer.h"
#include "graph/zkGraphXml.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ZK
{

using namespace GraphXml;

// ---------------------------------------------------------------------------
// Document
// ---------------------------------------------------------------------------

pugi::xml_node QuorGraphDescription::getRootHandle(bool create)
{
    pugi::xml_node root = m_node.child("quor-graph");
    if (!root && create && m_node)
    {
        // The version is written on creation alone, so a root that came from a loaded text keeps
        // the version it was saved with.
        root = m_node.append_child("quor-graph");
        root.append_attribute("version").set_value(GraphDataVersion);
    }
    return root;
}

pugi::xml_node QuorGraphDescription::getRootHandle() const { return m_node.child("quor-graph"); }

QuorGraphContainerDescription QuorGraphDescription::items(bool create)
{
    pugi::xml_node root = getRootHandle(create);
    // Without a root this is a child of a null handle, which pugixml answers with another null
    // handle; the caller then gets an invalid view instead of an error.
    pugi::xml_node items = root.child("items");
    if (!items && create && root)
        items = root.append_child("items");
    return QuorGraphContainerDescription(items);
}

QuorGraphContainerDescription QuorGraphDescription::items() const
{
    return QuorGraphContainerDescription(getRootHandle().child("items"));
}

QuorGraphMetadataDescription QuorGraphDescription::globals(bool create)
{
    pugi::xml_node root = getRootHandle(create);
    pugi::xml_node globals = root.child("globals");
    if (!globals && create && root)
        globals = root.append_child("globals");
    return QuorGraphMetadataDescription(globals);
}

QuorGraphMetadataDescription QuorGraphDescription::globals() const
{
    return QuorGraphMetadataDescription(getRootHandle().child("globals"));
}

// Adds what is missing and keeps elements that are already there; the clean-state global, however,
// is overwritten each time.
void QuorGraphDescription::initialize()
{
    countStructureEdit();
    getRootHandle(true);
    items(true);
    globals(true).setMetadata<int>("_cleanstateversion", kLatestCleanStateVersion);
}

namespace
{
// The description's text, in the one layout saving and copying share.
void printDescription(pugi::xml_node const& node, pugi::xml_writer& writer)
{
    node.print(writer, "\t", pugi::format_indent, pugi::encoding_auto, 0);
}

// Appends what it is given to a string: the text of a large description,
// written straight into the string it is returned in, takes half the time
// it takes through a string stream.
struct StringWriter final : pugi::xml_writer
{
    std::string text;
    void write(void const* data, std::size_t size) override { text.append(static_cast<char const*>(data), size); }
};
} // namespace

void QuorGraphDescription::save(std::stringstream& stream) const
{
    pugi::xml_writer_stream writer(stream);
    printDescription(m_node, writer);
}

std::string QuorGraphDescription::xml() const
{
    StringWriter writer;
    printDescription(m_node, writer);
    // A member of a local object is not moved on return by itself; without std::move the whole
    // text would be copied.
    return std::move(writer.text);
}

// str() yields the whole buffer whatever the read position, so a partly read stream still loads
// from its beginning.
bool QuorGraphDescription::load(std::stringstream& stream) { return loadXml(stream.str()); }

bool QuorGraphDescription::loadXml(std::string const& text)
{
    if (!m_node)
        return false;
    // Parsing into a document of its own lets the failure paths below return before m_node has
    // been touched.
    pugi::xml_document parsed;
    pugi::xml_parse_result const result =
        parsed.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    // A text without any element (empty, or only a declaration or comments)
    // is an empty description, not an error.
    if (!result && result.status != pugi::status_no_document_element)
    {
        ZK_LOG_ERROR(std::string("Cannot read graph description: ") + result.description() + " at offset " +
                     std::to_string(result.offset));
        return false;
    }
    if (documentTooDeep(parsed))
    {
        ZK_LOG_ERROR("Cannot read graph description: its elements nest deeper than " +
                     std::to_string(kMaxDocumentDepth) + " levels");
        return false;
    }
    // Stray text is logged but does not stop the load; the count it returns is not used here.
    reportTextOutsideElements(parsed, "Graph description");
    countStructureEdit();
    // For a text without elements the old content is still removed, nothing is copied in, and the
    // result is true. The copies are needed because the parsed nodes die with their document at
    // the end of this function.
    while (pugi::xml_node child = m_node.first_child())
        m_node.remove_child(child);
    for (pugi::xml_node child = parsed.first_child(); child; child = child.next_sibling())
        m_node.append_copy(child);
    return true;
}

// The target's former content is destroyed first, so it must not be the document this view points
// into. A null view leaves the target empty.
QuorGraphDescription QuorGraphDescription::clone(pugi::xml_document& target) const
{
    // The target may be a document that an index was built on, and reset() frees the nodes such an
    // index holds; hence the count goes up although this description does not change.
    countStructureEdit();
    target.reset();
    // A document node cannot be appended to another document, so its children are copied one by
    // one; any other node is copied whole.
    if (m_node.type() == pugi::node_document)
    {
        for (pugi::xml_node child = m_node.first_child(); child; child = child.next_sibling())
            target.append_copy(child);
    }
    else if (m_node)
    {
        target.append_copy(m_node);
    }
    return QuorGraphDescription(target);
}

bool QuorGraphDescription::hasGlobal(std::string const& name) const { return globals().hasMetadata(name); }

std::vector<std::string> QuorGraphDescription::listGlobals() const { return globals().listMetadata(); }

void QuorGraphDescription::hashGlobals(MurmurHash& hash) const
{
    // Each name's value is that of the first "metadata" entry of the name,
    // as getMetadata reads it; gathered in one pass rather than searched for
    // once per name, which grew with the square of the number of globals.
    pugi::xml_node const holder = globals().handle();
    // Keys and values point into the document's own text, which stays valid because nothing is
    // edited while hashing. emplace ignores later entries of a name already present.
    std::unordered_map<std::string_view, char const*> values;
    for (pugi::xml_node entry = holder.child("metadata"); entry; entry = entry.next_sibling("metadata"))
        if (pugi::xml_attribute const name = entry.attribute("name"))
            values.emplace(name.value(), entry.attribute("value").value());
    for (std::string const& name : listGlobals())
    {
        // The length includes the terminating zero, which separates neighbouring texts: "ab" then
        // "c" feeds other bytes than "a" then "bc".
        hash.append(name.c_str(), name.size() + 1, 1);
        auto const found = values.find(name);
        std::string_view const value = found == values.end() ? std::string_view() : found->second;
        // A default string_view has a null data pointer, so an empty value is hashed from a
        // literal that does hold the one zero byte.
        hash.append(value.empty() ? "" : value.data(), value.size() + 1, 1);
    }
}

// ---------------------------------------------------------------------------
// Queries over the whole description
// ---------------------------------------------------------------------------

namespace
{

// Every node that reads through the ref: directly, or through chains of
// refs without a node owner (the refs of subgraphs), followed with a list of
// our own rather than by recursion.
void collectReaders(pugi::xml_node items, pugi::xml_node ref, std::set<ID>& readers, std::unordered_set<ID>& seen)
{
    std::vector<pugi::xml_node> pending{ref};
    while (!pending.empty())
    {
        pugi::xml_node const current = pending.back();
        pending.pop_back();
        ID const refId(current.attribute("id").value());
        // Refs that point at each other in a ring would keep the loop running forever; each ID is
        // expanded once.
        if (refId.isNil() || !seen.insert(refId).second)
            continue;
        std::string const text = refId.toAttributeString();
        std::vector<pugi::xml_node> chained;
        walkDescendants(items, [&](pugi::xml_node node) {
            if (hasName(node, "ref") && text == node.attribute("value").value())
            {
                if (pugi::xml_node owner = refOwnerNode(node))
                    readers.insert(ID(owner.attribute("id").value()));
                else
                    chained.push_back(node);
            }
            else if (hasName(node, "param") && text == node.attribute("attachment").value())
            {
                readers.insert(ID(node.parent().attribute("id").value()));
            }
            return false;
        });
        // Reversed, so that the next pop takes the first chained ref in document order.
        pending.insert(pending.end(), chained.rbegin(), chained.rend());
    }
}

} // namespace

QuorGraphElementDescription QuorGraphDescription::resolveRefs(ID const& id) const
{
    pugi::xml_node items = this->items().handle();
    if (!items)
        return {};
    return QuorGraphElementDescription(resolveRefChain(IdIndex(items), id));
}

bool QuorGraphDescription::checkAcyclic(ID const& from, ID const& to) const
{
    pugi::xml_node items = this->items().handle();
    if (!items)
        return true;
    return GraphXml::checkAcyclic(items, IdIndex(items), from, to);
}

// Tells whether the graph stays free of cycles when "from" feeds "to", by searching upstream from
// the producer for a consumer. If A already feeds B, linking B's output to A's input starts at B,
// finds A among its sources and answers false. An ID that is not found answers true.
bool GraphXml::checkAcyclic(pugi::xml_node items, ElementLookup const& index, ID const& from, ID const& to)
{
    pugi::xml_node source = index.find(from);
    pugi::xml_node target = index.find(to);
    if (!source || !target)
        return true;

    // The producing side: the node of the output ref, also when the source
    // is a ref that only passes another one on.
    ID producer;
    if (hasName(source, "ref"))
    {
        pugi::xml_node owner = refOwnerNode(source);
        // A ref with neither owner nor value leads to no node; its producer stays nil and the
        // check below answers true.
        if (!owner && source.attribute("value"))
            owner = producingNode(index, from);
        producer = ID(owner.attribute("id").value());
    }
    else
    {
        producer = ID(source.parent().attribute("id").value());
    }

    // The consuming side: the target's node, or, for a ref of a subgraph,
    // every node that reads through it.
    std::set<ID> consumers;
    if (hasName(target, "ref") && !refOwnerNode(target))
    {
        std::unordered_set<ID> seen;
        collectReaders(items, target, consumers, seen);
    }
    else
    {
        pugi::xml_node owner = hasName(target, "ref") ? refOwnerNode(target) : target.parent();
        consumers.insert(ID(owner.attribute("id").value()));
    }
    consumers.erase(ID());
    if (producer.isNil() || consumers.empty())
        return true;
    // A node wired to itself is caught here, since the search below compares only the nodes
    // upstream of the producer.
    if (consumers.count(producer))
        return false;

    std::deque<ID> queue{producer};
    std::unordered_set<ID> visited;
    while (!queue.empty())
    {
        ID const current = queue.front();
        queue.pop_front();
        // Nodes reached along several paths, or through a cycle already in the document, are
        // expanded once, so the search ends.
        if (!visited.insert(current).second)
            continue;
        pugi::xml_node element = index.find(current);
        if (!element)
            continue;
        for (ID const& dependency : getImmediateDependencies(QuorGraphElementDescription(element)))
        {
            pugi::xml_node upstream = producingNode(index, dependency);
            if (!upstream)
                continue;
            ID const upstreamId(upstream.attribute("id").value());
            if (consumers.count(upstreamId))
                return false;
            queue.push_back(upstreamId);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The index kept by the mutation interface
// ---------------------------------------------------------------------------

namespace
{
// Counts for all descriptions together: an edit to one document also moves the number that an
// index over another compares with.
std::atomic<std::uint64_t> g_structureEdits{1};
}

std::uint64_t GraphXml::structureEdits() { return g_structureEdits.load(std::memory_order_acquire); }

void GraphXml::countStructureEdit() { g_structureEdits.fetch_add(1, std::memory_order_acq_rel); }

// Rebuilds everything unless current() accepts the index as it is. This is also where the stale
// mark left by removing() is cleared.
void KeptIdIndex::update(pugi::xml_node items)
{
    if (current(items))
        return;
    m_elements.clear();
    m_repeated.clear();
    m_items = items;
    // Taken before the walk, so an edit counted meanwhile leaves the index behind the counter and
    // not wrongly level with it.
    m_seen = structureEdits();
    m_stale = false;
    walkDescendants(items, [this](pugi::xml_node node) {
        add(node);
        return false;
    });
}

void KeptIdIndex::add(pugi::xml_node element)
{
    pugi::xml_attribute const attribute = element.attribute("id");
    if (!attribute)
        return;
    // The first in document order keeps the text.
    if (!m_elements.emplace(attribute.value(), element).second)
        m_repeated.insert(attribute.value());
}

// Compares texts, not parsed IDs: an element is found when its attribute is spelled exactly as
// toAttributeString() writes it.
pugi::xml_node KeptIdIndex::find(ID const& id) const
{
    auto const found = m_elements.find(id.toAttributeString());
    return found == m_elements.end() ? pugi::xml_node() : found->second;
}

// Enters a new subtree without a rebuild. A stale index is left alone, as the next update() walks
// the whole document anyway.
void KeptIdIndex::added(pugi::xml_node subtree)
{
    if (m_stale || !subtree)
        return;
    add(subtree);
    walkDescendants(subtree, [this](pugi::xml_node node) {
        add(node);
        return false;
    });
}

// Must run while the subtree is still in the document, because its "id" attributes are read here.
void KeptIdIndex::removing(pugi::xml_node subtree)
{
    if (m_stale || !subtree)
        return;
    auto drop = [this](pugi::xml_node node) {
        pugi::xml_attribute const attribute = node.attribute("id");
        if (!attribute)
            return false;
        // If two elements carry the same ID, the map knows just the first; erasing the entry would
        // also hide the one that remains.
        if (m_repeated.count(attribute.value()))
        {
            // Which element holds the text afterwards takes a walk: the
            // next use rebuilds.
            m_stale = true;
            return true;
        }
        m_elements.erase(attribute.value());
        return false;
    };
    if (!drop(subtree))
        walkDescendants(subtree, drop);
}

// Declares the edits counted so far as covered by the index. Call it after added() or removing()
// has been told of them, or update() may keep an index that lacks them. A stale index keeps its
// old count.
void KeptIdIndex::settle()
{
    if (!m_stale)
        m_seen = structureEdits();
}

std::string QuorGraphDescription::newName(std::string const& prefix) const
{
    // Names are gathered anew on each call and the answer reserves nothing; the name counts as
    // taken once a node carries it.
    return NodeNameSet(items().handle()).newName(prefix);
}

std::string QuorGraphDescription::deduplicateName(std::string const& name) const
{
    return NodeNameSet(items().handle()).deduplicate(name);
}

// Text anywhere but in a "config" element is what is left of a damaged
// element (one changed byte turns "<param" into text): say so, naming the
// node it stood in.
int reportTextOutsideElements(pugi::xml_node const& document, std::string const& where)
{
    constexpr int kReported = 5;
    int found = 0;
    pugi::xml_node current = document.first_child();
    while (current)
    {
        bool const text = current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata;
        // The order of the tests matters: the counter rises just for text outside "config", and it
        // goes on rising after the fifth message.
        if (text && !hasName(current.parent(), "config") && ++found <= kReported)
        {
            std::string excerpt = current.value();
            // For blank text find_first_not_of gives npos, which min() cuts to the size; in the
            // next line npos + 1 wraps to 0. Both then erase everything instead of throwing.
            excerpt.erase(0, std::min(excerpt.size(), excerpt.find_first_not_of(" \t\n")));
            excerpt.erase(excerpt.find_last_not_of(" \t\n") + 1);
            if (excerpt.size() > 60)
                excerpt = excerpt.substr(0, 60) + "...";
            pugi::xml_node owner = current.parent();
            while (owner && !hasName(owner, "node"))
                owner = owner.parent();
            ZK_LOG_ERROR(where + ": the text \"" + excerpt + "\" inside \"" + current.parent().name() +
                         "\"" + (owner ? " of node \"" + std::string(owner.attribute("name").value()) + "\"" : "") +
                         " is no element; what was written there is lost");
        }
        // Walks in document order without recursion: down to the first child, else to the next
        // sibling, else up until an ancestor has one. Arriving back at the document ends the walk.
        if (current.first_child())
        {
            current = current.first_child();
            continue;
        }
        while (current != document && !current.next_sibling())
            current = current.parent();
        if (current == document)
            break;
        current = current.next_sibling();
    }
    // With 8 such texts there are five messages, then one that says 3 more, and the result is 8.
    if (found > kReported)
        ZK_LOG_ERROR(where + ": " + std::to_string(found - kReported) + " more texts outside elements");
    return found;
}

} // namespace ZK
