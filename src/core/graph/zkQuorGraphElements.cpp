/*
 * Reads and edits a quor-graph XML document in place through thin views over pugixml handles, so
 * two views of one element see each other's changes at once. A view made for the wrong kind of
 * element becomes empty, which lets callers chain lookups and test only the last result.
 * Connections are stored as ids in the "value" of a ref and the "attachment" of a parameter, and
 * nothing updates them when an element is renamed, copied or removed. Callers do that afterwards:
 * applyRemapping() rewrites ids after a change of ids, and clean() drops those that no longer name
 * anything in the document.
 */
#include "graph/zkQuorGraphDescription.h"

#include "graph/zkGraphXml.h"

#include <cstring>
#include <deque>

namespace ZK
{

using namespace GraphXml;

namespace
{

// Turns a handle to the wrong kind of element into an empty one. pugixml answers reads on an empty
// handle with empty values and ignores writes to it, so a node view made from a note cannot alter
// the note.
pugi::xml_node checked(pugi::xml_node node, char const* name)
{
    return hasName(node, name) ? node : pugi::xml_node();
}

// The "ref" children of every child of holder named listName, in order.
std::vector<pugi::xml_node> refsOf(pugi::xml_node holder, char const* listName)
{
    std::vector<pugi::xml_node> refs;
    if (!holder)
        return refs;
    // An element may hold several lists of the same name, so the outer loop goes through them all
    // and their refs form one sequence.
    for (pugi::xml_node list = holder.child(listName); list; list = list.next_sibling(listName))
        for (pugi::xml_node ref = list.child("ref"); ref; ref = ref.next_sibling("ref"))
            refs.push_back(ref);
    return refs;
}

// Visits refs in the same way as refsOf() but builds no vector, so the count equals the size of
// the list refsOf() would return.
int countRefs(pugi::xml_node holder, char const* listName)
{
    int count = 0;
    if (!holder)
        return 0;
    for (pugi::xml_node list = holder.child(listName); list; list = list.next_sibling(listName))
        for (pugi::xml_node ref = list.child("ref"); ref; ref = ref.next_sibling("ref"))
            ++count;
    return count;
}

// The index runs on across lists of the same name. With two "inputs" lists of 2 and 3 refs,
// position reaches 2 at the start of the second list, so index 3 gives that list's second ref. An
// index that is negative or past the end gives an empty handle.
pugi::xml_node refAt(pugi::xml_node holder, char const* listName, int index)
{
    if (!holder || index < 0)
        return {};
    int position = 0;
    for (pugi::xml_node list = holder.child(listName); list; list = list.next_sibling(listName))
        for (pugi::xml_node ref = list.child("ref"); ref; ref = ref.next_sibling("ref"))
            if (position++ == index)
                return ref;
    return {};
}

// Grows or shrinks at the end of the sequence, so refs that stay keep their ids and connections.
// Going from 2 to 5 appends for i = 2, 3 and 4; going from 5 to 2 removes the refs at 2, 3 and 4.
// Only one of the two loops runs, and a negative count changes nothing.
void resizeRefs(pugi::xml_node holder, char const* listName, int count, bool input)
{
    if (!holder || count < 0)
        return;
    pugi::xml_node list = holder.child(listName);
    // The list is created before the count is compared, so asking for 0 refs on an element without
    // a list leaves an empty list behind.
    if (!list)
        list = holder.append_child(listName);
    // The handles are collected before the tree changes. The removal loop depends on this, since
    // walking siblings while removing them would lose its place.
    std::vector<pugi::xml_node> refs = refsOf(holder, listName);
    int const current = static_cast<int>(refs.size());
    // Called once per resize, however many refs are added or removed, and not at all when the
    // number already matches.
    if (count != current)
        countStructureEdit();
    for (int i = current; i < count; ++i)
    {
        pugi::xml_node ref = list.append_child("ref");
        // pugixml copies the text, so a pointer into the temporary string is enough here.
        ref.append_attribute("id").set_value(ID::random().toAttributeString().c_str());
        // A new input starts with the same "-" that cleanRef() writes for a lost connection. A new
        // output gets no value attribute, so hasValue() is true for a fresh input and false for a
        // fresh output.
        if (input)
            ref.append_attribute("value").set_value("-");
    }
    // Each ref is removed through its own parent, because the refs to drop may be spread over more
    // than one list.
    for (int i = count; i < current; ++i)
        refs[static_cast<std::size_t>(i)].parent().remove_child(refs[static_cast<std::size_t>(i)]);
}

// Creates the attribute when it is missing and otherwise overwrites it where it stands, so writing
// twice never leaves two attributes of one name.
void setAttribute(pugi::xml_node node, char const* name, char const* value)
{
    if (!node)
        return;
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute.set_value(value);
}

ID idOf(pugi::xml_node node) { return ID(node.attribute("id").value()); }

std::string idText(ID const& id) { return id.toAttributeString(); }

// Ids that are not in the map stay as they are. The map is consulted once per attribute and chains
// are not followed: with A to B and B to C in the map, a stored A becomes B, not C. That also lets
// a map swap two ids in one pass.
void remapAttribute(pugi::xml_node node, char const* name, IDRemapping const& map)
{
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return;
    auto it = map.find(ID(attribute.value()));
    if (it != map.end())
        attribute.set_value(idText(it->second).c_str());
}

// Remapping and cleaning walk the same structure: the refs and parameters
// of an element, then the members of it as a container.
template <typename RefRule, typename ParameterRule>
void visitReferences(pugi::xml_node element, RefRule const& refRule, ParameterRule const& parameterRule)
{
    for (pugi::xml_node ref : refsOf(element, "inputs"))
        refRule(ref);
    for (pugi::xml_node ref : refsOf(element, "outputs"))
        refRule(ref);
    // The next sibling is read after the rule has run, so a rule may change or drop attributes of
    // the parameter but must not remove the parameter itself.
    for (pugi::xml_node parameter = element.child("param"); parameter; parameter = parameter.next_sibling("param"))
        parameterRule(parameter);
}

// Applies one pair of rules to the refs and parameters of every member the walk hands over, so
// remapping and cleaning cannot drift apart in what they reach.
template <typename RefRule, typename ParameterRule>
void visitMembers(pugi::xml_node container, RefRule const& refRule, ParameterRule const& parameterRule)
{
    walkMembers(container, [&](pugi::xml_node member) {
        visitReferences(member, refRule, parameterRule);
        return true;
    });
}

// Climbs to the document root first, so any element leads to the items of the whole graph.
// Cleaning needs this: a ref inside a subgraph may point to something outside it, and an index of
// the subgraph alone would make that connection look lost.
pugi::xml_node documentItems(pugi::xml_node node)
{
    pugi::xml_node graph = node.root().child("quor-graph");
    return graph.child("items");
}

// A ref that points to a missing element keeps its value attribute and gets "-" in it. Refs
// without the attribute and refs with a nil id are left alone, so outputs that never had a value
// do not gain one.
void cleanRef(pugi::xml_node ref, IdIndex const& index)
{
    pugi::xml_attribute value = ref.attribute("value");
    if (!value)
        return;
    ID const id(value.value());
    if (!id.isNil() && !index.contains(id))
        value.set_value("-");
}

// Unlike a ref, a parameter loses the whole attribute when its target is gone, which is also how
// setAttachmentID() stores a nil id.
void cleanParameter(pugi::xml_node parameter, IdIndex const& index)
{
    ID const id(parameter.attribute("attachment").value());
    if (!id.isNil() && !index.contains(id))
        parameter.remove_attribute("attachment");
}

// Removes at most one element, together with everything below it. Refs and attachments elsewhere
// that name the removed ids stay until clean() is run.
void removeFirst(pugi::xml_node root, char const* name, ID const& id, bool recursive)
{
    if (!root)
        return;
    pugi::xml_node found = findById(root, name, idText(id), recursive);
    if (found)
    {
        countStructureEdit();
        // A recursive search may find the element deeper than root, and pugixml removes a child
        // only through its direct parent.
        found.parent().remove_child(found);
    }
}

// Counts elements by name whether or not they carry an id, while listNamed() leaves out those
// without a usable one. Three nodes of which one has no id count as 3 but list as 2, so the count
// is no bound for indexing the list.
int countNamed(pugi::xml_node root, char const* name, bool recursive)
{
    int count = 0;
    if (!root)
        return 0;
    walk(root, recursive, [&](pugi::xml_node node) {
        if (hasName(node, name))
            ++count;
        // False lets the walk go on, so later matches are counted too.
        return false;
    });
    return count;
}

std::vector<ID> listNamed(pugi::xml_node root, char const* name, bool recursive)
{
    std::vector<ID> ids;
    if (!root)
        return ids;
    walk(root, recursive, [&](pugi::xml_node node) {
        if (hasName(node, name))
            if (pugi::xml_attribute attribute = node.attribute("id"))
            {
                ID const id(attribute.value());
                if (!id.isNil())
                    ids.push_back(id);
            }
        return false;
    });
    return ids;
}

// The new element has a random id and nothing else; name, type and refs are for the caller to add.
// An empty container is turned away first, so no edit is counted for it.
pugi::xml_node appendWithId(pugi::xml_node container, char const* name)
{
    if (!container)
        return {};
    countStructureEdit();
    pugi::xml_node element = container.append_child(name);
    element.append_attribute("id").set_value(idText(ID::random()).c_str());
    return element;
}

} // namespace

// ---------------------------------------------------------------------------
// QuorGraphDataDescription
// ---------------------------------------------------------------------------

std::string QuorGraphDataDescription::attributeValue(char const* name) const
{
    // A missing attribute and an empty one both read as an empty string. Code that must tell them
    // apart asks for the attribute itself, as hasValue() does.
    return m_node.attribute(name).value();
}

void QuorGraphDataDescription::writeAttribute(char const* name, std::string const& value)
{
    setAttribute(m_node, name, value.c_str());
}

QuorGraphDataDescription QuorGraphDataDescription::parent() const
{
    return QuorGraphDataDescription(m_node.parent());
}

QuorGraphDescription QuorGraphDataDescription::graph() const { return QuorGraphDescription(m_node.root()); }

// A ref sits two levels below its owner, inside an "inputs" or "outputs" list, so its direct
// parent would be the list and not the node. Everything else is owned by its direct parent.
QuorGraphElementDescription QuorGraphDataDescription::owner() const
{
    if (hasName(m_node, "ref"))
        return QuorGraphRefDescription(m_node).ioOwner();
    return QuorGraphElementDescription(m_node.parent());
}

// These conversions wrap the same handle and copy no XML. Where the target's constructor checks
// the element name, a mismatch gives an empty view, so the result has to be tested before it is
// relied on.
QuorGraphElementDescription QuorGraphDataDescription::asElement() const { return QuorGraphElementDescription(m_node); }
QuorGraphContainerDescription QuorGraphDataDescription::asContainer() const { return QuorGraphContainerDescription(m_node); }
QuorGraphIODescription QuorGraphDataDescription::asIO() const { return QuorGraphIODescription(m_node); }
QuorGraphParameterCollectionDescription QuorGraphDataDescription::asParameters() const
{
    return QuorGraphParameterCollectionDescription(m_node);
}
QuorGraphMetadataDescription QuorGraphDataDescription::asMetadata() const { return QuorGraphMetadataDescription(m_node); }
QuorGraphNodeDescription QuorGraphDataDescription::asNode() const { return QuorGraphNodeDescription(m_node); }
QuorGraphNoteDescription QuorGraphDataDescription::asNote() const { return QuorGraphNoteDescription(m_node); }
QuorGraphSubgraphDescription QuorGraphDataDescription::asSubgraph() const { return QuorGraphSubgraphDescription(m_node); }
QuorGraphGroupDescription QuorGraphDataDescription::asGroup() const { return QuorGraphGroupDescription(m_node); }
QuorGraphRefDescription QuorGraphDataDescription::asRef() const { return QuorGraphRefDescription(m_node); }
QuorGraphParameterDescription QuorGraphDataDescription::asParameter() const
{
    return QuorGraphParameterDescription(m_node);
}

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

ID QuorGraphElementDescription::id() const { return idOf(m_node); }

// Changes only the element's own id. Refs and attachments that hold the old id still do so
// afterwards, and need applyRemapping() with a map from the old id to the new one.
void QuorGraphElementDescription::setID(ID const& id)
{
    countStructureEdit();
    writeAttribute("id", idText(id));
}

int QuorGraphElementDescription::elementType() const
{
    // An empty handle, text or an XML comment ends here, before its name is compared.
    if (!isElement(m_node))
        return kElementOther;
    char const* name = m_node.name();
    if (std::strcmp(name, "node") == 0)
        return kElementNode;
    if (std::strcmp(name, "note") == 0)
        return kElementNote;
    if (std::strcmp(name, "subgraph") == 0)
        return kElementSubgraph;
    if (std::strcmp(name, "ref") == 0)
        return kElementRef;
    if (std::strcmp(name, "param") == 0)
        return kElementParameter;
    if (std::strcmp(name, "group") == 0)
        return kElementGroup;
    return kElementOther;
}

// Moves the element with everything below it to the end of the target container, and a nil id
// stands for the top level of the graph. The target is looked up in the whole document, not only
// near the element. An unknown target leaves the tree as it was.
void QuorGraphElementDescription::move(ID const& container)
{
    if (!m_node)
        return;
    pugi::xml_node items = documentItems(m_node);
    pugi::xml_node target = container.isNil() ? items : findById(items, "*", idText(container), true);
    if (!target)
        return;
    // Refuse to move an element into itself or below itself.
    for (pugi::xml_node up = target; up; up = up.parent())
        if (up == m_node)
            return;
    countStructureEdit();
    // The element is moved and not copied, so ids stay the same and connections to it still hold.
    // It becomes the last child even when it was already in that container.
    target.append_move(m_node);
}

QuorGraphNodeDescription::QuorGraphNodeDescription(pugi::xml_node node)
    : QuorGraphElementDescription(checked(node, "node"))
{
}

std::string QuorGraphNodeDescription::name() const { return attributeValue("name"); }
void QuorGraphNodeDescription::setName(std::string const& name) { writeAttribute("name", name); }
std::string QuorGraphNodeDescription::type() const { return attributeValue("type"); }
void QuorGraphNodeDescription::setType(std::string const& type) { writeAttribute("type", type); }

// A missing attribute means false. The setter writes "false" out instead of removing the
// attribute, and both forms read back the same.
bool QuorGraphNodeDescription::ignore() const { return m_node.attribute("ignore").as_bool(false); }
void QuorGraphNodeDescription::setIgnore(bool ignore) { writeAttribute("ignore", ignore ? "true" : "false"); }

std::string QuorGraphNodeDescription::config() const { return m_node.child("config").text().get(); }

// An empty string removes the config element instead of leaving an empty one, and config() then
// returns an empty string as it does for a node that never had one.
void QuorGraphNodeDescription::setConfig(std::string const& config)
{
    if (!m_node)
        return;
    pugi::xml_node element = m_node.child("config");
    if (config.empty())
    {
        if (element)
        {
            countStructureEdit();
            m_node.remove_child(element);
        }
        return;
    }
    if (!element)
        element = m_node.append_child("config");
    element.text().set(config.c_str());
}

QuorGraphNoteDescription::QuorGraphNoteDescription(pugi::xml_node node)
    : QuorGraphElementDescription(checked(node, "note"))
{
}
std::string QuorGraphNoteDescription::value() const { return attributeValue("text"); }
void QuorGraphNoteDescription::setValue(std::string const& text) { writeAttribute("text", text); }

QuorGraphGroupDescription::QuorGraphGroupDescription(pugi::xml_node node)
    : QuorGraphElementDescription(checked(node, "group"))
{
}
std::string QuorGraphGroupDescription::label() const { return attributeValue("label"); }
void QuorGraphGroupDescription::setLabel(std::string const& label) { writeAttribute("label", label); }

QuorGraphSubgraphDescription::QuorGraphSubgraphDescription(pugi::xml_node node)
    : QuorGraphElementDescription(checked(node, "subgraph"))
{
}
std::string QuorGraphSubgraphDescription::name() const { return attributeValue("name"); }
void QuorGraphSubgraphDescription::setName(std::string const& name) { writeAttribute("name", name); }

// ---------------------------------------------------------------------------
// Refs
// ---------------------------------------------------------------------------

QuorGraphRefDescription::QuorGraphRefDescription(pugi::xml_node node)
    : QuorGraphElementDescription(checked(node, "ref"))
{
}

ID QuorGraphRefDescription::value() const { return ID(attributeValue("value")); }
// Tests for the attribute, not for a usable id, so an input that holds "-" counts as having a
// value.
bool QuorGraphRefDescription::hasValue() const { return static_cast<bool>(m_node.attribute("value")); }
void QuorGraphRefDescription::setValue(ID const& value) { writeAttribute("value", idText(value)); }
void QuorGraphRefDescription::clearValue() { m_node.remove_attribute("value"); }

// The direction is not stored on the ref; it follows from the name of the list that holds it. A
// ref under any other parent has none.
int QuorGraphRefDescription::ioType() const
{
    pugi::xml_node parent = m_node.parent();
    if (!m_node || !isElement(parent))
        return kIONone;
    if (std::strcmp(parent.name(), "inputs") == 0)
        return kIOInput;
    if (std::strcmp(parent.name(), "outputs") == 0)
        return kIOOutput;
    return kIONone;
}

// Counts the elements before this one in its own list and skips text and XML comments: in a list
// of a comment, ref A and ref B, B has index 1. The result can be passed to inputRef() or
// outputRef() when the owner has a single list of that name holding only refs.
int QuorGraphRefDescription::ioIndex() const
{
    if (!m_node)
        return -1;
    int index = 0;
    for (pugi::xml_node sibling = m_node.parent().first_child(); sibling; sibling = sibling.next_sibling())
    {
        if (sibling == m_node)
            return index;
        if (isElement(sibling))
            ++index;
    }
    return -1;
}

// Goes from the ref to its list and on to the element around it. The node view checks the name, so
// a ref held by something other than a node has an empty owner.
QuorGraphNodeDescription QuorGraphRefDescription::ioOwner() const
{
    if (!m_node)
        return {};
    return QuorGraphNodeDescription(m_node.parent().parent());
}

void QuorGraphRefDescription::applyRemapping(IDRemapping const& map)
{
    if (m_node)
        remapAttribute(m_node, "value", map);
}

void QuorGraphRefDescription::clean()
{
    // An index of the whole document is built for this one ref. To clean many refs, call clean()
    // on the container or on the inputs and outputs, which build the index once and share it.
    if (m_node)
        cleanRef(m_node, IdIndex(documentItems(m_node)));
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

QuorGraphParameterDescription::QuorGraphParameterDescription(pugi::xml_node node)
    : QuorGraphElementDescription(hasName(node, "param") || hasName(node, "custom-param") ? node : pugi::xml_node())
{
}

std::string QuorGraphParameterDescription::name() const { return attributeValue("name"); }
void QuorGraphParameterDescription::setName(std::string const& name) { writeAttribute("name", name); }
std::string QuorGraphParameterDescription::customLabel() const { return attributeValue("custom-label"); }
void QuorGraphParameterDescription::setCustomLabel(std::string const& label) { writeAttribute("custom-label", label); }
bool QuorGraphParameterDescription::hasValue() const { return static_cast<bool>(m_node.attribute("value")); }

ID QuorGraphParameterDescription::attachmentID() const { return ID(attributeValue("attachment")); }
bool QuorGraphParameterDescription::hasAttachment() const { return !attachmentID().isNil(); }

// A nil id is stored by removing the attribute, so clearing an attachment twice does no harm.
void QuorGraphParameterDescription::setAttachmentID(ID const& id)
{
    if (id.isNil())
        m_node.remove_attribute("attachment");
    else
        writeAttribute("attachment", idText(id));
}

void QuorGraphParameterDescription::applyRemapping(IDRemapping const& map)
{
    if (hasAttachment())
        remapAttribute(m_node, "attachment", map);
}

void QuorGraphParameterDescription::clean()
{
    if (m_node)
        cleanParameter(m_node, IdIndex(documentItems(m_node)));
}

// ---------------------------------------------------------------------------
// Parameter collections
// ---------------------------------------------------------------------------

int QuorGraphParameterCollectionDescription::numParameters() const
{
    int count = 0;
    for (pugi::xml_node parameter = m_node.child("param"); parameter; parameter = parameter.next_sibling("param"))
        ++count;
    return count;
}

// Names are compared exactly and the first match wins if a name occurs twice. A parameter without
// a name attribute never matches, not even a search for an empty name.
QuorGraphParameterDescription QuorGraphParameterCollectionDescription::getParameter(std::string const& name) const
{
    for (pugi::xml_node parameter = m_node.child("param"); parameter; parameter = parameter.next_sibling("param"))
    {
        pugi::xml_attribute attribute = parameter.attribute("name");
        if (attribute && name == attribute.value())
            return QuorGraphParameterDescription(parameter);
    }
    return {};
}

QuorGraphParameterDescription QuorGraphParameterCollectionDescription::getParameter(std::string const& name, bool create)
{
    // The cast selects the const overload, which only looks up and cannot create.
    QuorGraphParameterDescription parameter = static_cast<QuorGraphParameterCollectionDescription const&>(*this).getParameter(name);
    if (parameter || !create || !m_node)
        return parameter;
    // The new parameter carries only its name, without id or value. A second call with the same
    // name finds it again and does not add another.
    pugi::xml_node element = m_node.append_child("param");
    element.append_attribute("name").set_value(name.c_str());
    return QuorGraphParameterDescription(element);
}

QuorGraphParameterDescription QuorGraphParameterCollectionDescription::getParameter(int index) const
{
    if (index < 0)
        return {};
    int position = 0;
    for (pugi::xml_node parameter = m_node.child("param"); parameter; parameter = parameter.next_sibling("param"))
        if (position++ == index)
            return QuorGraphParameterDescription(parameter);
    return {};
}

void QuorGraphParameterCollectionDescription::removeParameter(std::string const& name)
{
    // Only the first parameter of that name goes; a duplicate needs another call.
    QuorGraphParameterDescription parameter = getParameter(name);
    if (parameter)
    {
        countStructureEdit();
        m_node.remove_child(parameter.handle());
    }
}

// Parameters without a name are left out, so the list can be shorter than numParameters().
// Positions in it fit getParameter(int) only when every parameter is named.
std::vector<std::string> QuorGraphParameterCollectionDescription::listParameters() const
{
    std::vector<std::string> names;
    for (pugi::xml_node parameter = m_node.child("param"); parameter; parameter = parameter.next_sibling("param"))
        if (pugi::xml_attribute attribute = parameter.attribute("name"))
            names.emplace_back(attribute.value());
    return names;
}

void QuorGraphParameterCollectionDescription::applyRemapping(IDRemapping const& map)
{
    for (pugi::xml_node parameter = m_node.child("param"); parameter; parameter = parameter.next_sibling("param"))
        QuorGraphParameterDescription(parameter).applyRemapping(map);
}

void QuorGraphParameterCollectionDescription::clean()
{
    if (!m_node)
        return;
    // Built once ahead of the loop. Cleaning only removes attributes that hold references, never
    // elements, so the index stays valid throughout.
    IdIndex const index(documentItems(m_node));
    for (pugi::xml_node parameter = m_node.child("param"); parameter; parameter = parameter.next_sibling("param"))
        cleanParameter(parameter, index);
}

// ---------------------------------------------------------------------------
// Inputs and outputs
// ---------------------------------------------------------------------------

int QuorGraphIODescription::numInputs() const { return countRefs(m_node, "inputs"); }
int QuorGraphIODescription::numOutputs() const { return countRefs(m_node, "outputs"); }
QuorGraphRefDescription QuorGraphIODescription::inputRef(int index) const
{
    return QuorGraphRefDescription(refAt(m_node, "inputs", index));
}
QuorGraphRefDescription QuorGraphIODescription::outputRef(int index) const
{
    return QuorGraphRefDescription(refAt(m_node, "outputs", index));
}
void QuorGraphIODescription::setNumInputs(int count) { resizeRefs(m_node, "inputs", count, true); }
void QuorGraphIODescription::setNumOutputs(int count) { resizeRefs(m_node, "outputs", count, false); }

void QuorGraphIODescription::applyRemapping(IDRemapping const& map)
{
    for (pugi::xml_node ref : refsOf(m_node, "inputs"))
        remapAttribute(ref, "value", map);
    for (pugi::xml_node ref : refsOf(m_node, "outputs"))
        remapAttribute(ref, "value", map);
}

void QuorGraphIODescription::clean()
{
    if (!m_node)
        return;
    IdIndex const index(documentItems(m_node));
    for (pugi::xml_node ref : refsOf(m_node, "inputs"))
        cleanRef(ref, index);
    for (pugi::xml_node ref : refsOf(m_node, "outputs"))
        cleanRef(ref, index);
}

// ---------------------------------------------------------------------------
// Metadata (typed reads and writes live with the value forms)
// ---------------------------------------------------------------------------


bool QuorGraphMetadataDescription::hasMetadata(std::string const& name) const
{
    return static_cast<bool>(findMetadata(m_node, name));
}

void QuorGraphMetadataDescription::deleteMetadata(std::string const& name)
{
    pugi::xml_node entry = findMetadata(m_node, name);
    if (entry)
    {
        countStructureEdit();
        m_node.remove_child(entry);
    }
}

// An entry is recognised by its name attribute, whatever its element is called; children without
// one are skipped.
std::vector<std::string> QuorGraphMetadataDescription::listMetadata() const
{
    std::vector<std::string> names;
    for (pugi::xml_node child = m_node.first_child(); child; child = child.next_sibling())
        if (isElement(child))
            if (pugi::xml_attribute attribute = child.attribute("name"))
                names.emplace_back(attribute.value());
    return names;
}

// ---------------------------------------------------------------------------
// Containers
// ---------------------------------------------------------------------------

bool QuorGraphContainerDescription::isRoot() const { return m_node && !m_node.attribute("id"); }

std::vector<ID> QuorGraphContainerDescription::listItems(bool recursive) const
{
    return listNamed(m_node, "*", recursive);
}

QuorGraphElementDescription QuorGraphContainerDescription::getElement(ID const& id, bool recursive) const
{
    if (!m_node)
        return {};
    // "*" takes the place of an element name, so the search goes by id alone. The typed getters
    // below rely on this and leave the check of the kind to the view they convert to.
    return QuorGraphElementDescription(findById(m_node, "*", idText(id), recursive));
}

void QuorGraphContainerDescription::removeItem(ID const& id, bool recursive) { removeFirst(m_node, "*", id, recursive); }

int QuorGraphContainerDescription::numNodes(bool recursive) const { return countNamed(m_node, "node", recursive); }
std::vector<ID> QuorGraphContainerDescription::listNodes(bool recursive) const { return listNamed(m_node, "node", recursive); }
// Finds the element by id first and checks its kind second, so the id of a note gives an empty
// node view and not the next node.
QuorGraphNodeDescription QuorGraphContainerDescription::getNode(ID const& id, bool recursive) const
{
    return getElement(id, recursive).asNode();
}
void QuorGraphContainerDescription::removeNode(ID const& id, bool recursive) { removeFirst(m_node, "node", id, recursive); }

int QuorGraphContainerDescription::numNotes(bool recursive) const { return countNamed(m_node, "note", recursive); }
std::vector<ID> QuorGraphContainerDescription::listNotes(bool recursive) const { return listNamed(m_node, "note", recursive); }
QuorGraphNoteDescription QuorGraphContainerDescription::getNote(ID const& id, bool recursive) const
{
    return getElement(id, recursive).asNote();
}
void QuorGraphContainerDescription::removeNote(ID const& id, bool recursive) { removeFirst(m_node, "note", id, recursive); }

int QuorGraphContainerDescription::numSubgraphs(bool recursive) const { return countNamed(m_node, "subgraph", recursive); }
std::vector<ID> QuorGraphContainerDescription::listSubgraphs(bool recursive) const
{
    return listNamed(m_node, "subgraph", recursive);
}
QuorGraphSubgraphDescription QuorGraphContainerDescription::getSubgraph(ID const& id, bool recursive) const
{
    return getElement(id, recursive).asSubgraph();
}
void QuorGraphContainerDescription::removeSubgraph(ID const& id, bool recursive)
{
    removeFirst(m_node, "subgraph", id, recursive);
}

int QuorGraphContainerDescription::numGroups(bool recursive) const { return countNamed(m_node, "group", recursive); }
std::vector<ID> QuorGraphContainerDescription::listGroups(bool recursive) const { return listNamed(m_node, "group", recursive); }
QuorGraphGroupDescription QuorGraphContainerDescription::getGroup(ID const& id, bool recursive) const
{
    return getElement(id, recursive).asGroup();
}
void QuorGraphContainerDescription::removeGroup(ID const& id, bool recursive) { removeFirst(m_node, "group", id, recursive); }

// The search is always recursive, because refs lie inside the lists of a node and never directly
// in the container.
QuorGraphRefDescription QuorGraphContainerDescription::getRef(ID const& id) const { return getElement(id, true).asRef(); }

QuorGraphNodeDescription QuorGraphContainerDescription::addNode()
{
    return QuorGraphNodeDescription(appendWithId(m_node, "node"));
}
QuorGraphNoteDescription QuorGraphContainerDescription::addNote()
{
    return QuorGraphNoteDescription(appendWithId(m_node, "note"));
}
QuorGraphSubgraphDescription QuorGraphContainerDescription::addSubgraph()
{
    return QuorGraphSubgraphDescription(appendWithId(m_node, "subgraph"));
}
QuorGraphGroupDescription QuorGraphContainerDescription::addGroup()
{
    return QuorGraphGroupDescription(appendWithId(m_node, "group"));
}

// Copies the whole subtree, ids included, so a copy made within one document shares its ids with
// the source. The caller has to assign new ids with setID() and then run applyRemapping() so that
// connections inside the copy follow them.
QuorGraphElementDescription QuorGraphContainerDescription::addElementCopy(QuorGraphElementDescription const& source)
{
    if (!m_node || !source)
        return {};
    countStructureEdit();
    return QuorGraphElementDescription(m_node.append_copy(source.handle()));
}
QuorGraphNodeDescription QuorGraphContainerDescription::addNodeCopy(QuorGraphNodeDescription const& source)
{
    return addElementCopy(source).asNode();
}
QuorGraphNoteDescription QuorGraphContainerDescription::addNoteCopy(QuorGraphNoteDescription const& source)
{
    return addElementCopy(source).asNote();
}
QuorGraphSubgraphDescription QuorGraphContainerDescription::addSubgraphCopy(QuorGraphSubgraphDescription const& source)
{
    return addElementCopy(source).asSubgraph();
}
QuorGraphGroupDescription QuorGraphContainerDescription::addGroupCopy(QuorGraphGroupDescription const& source)
{
    return addElementCopy(source).asGroup();
}

// Rewrites references only and leaves the members' own ids alone, so it belongs together with
// setID() on the elements concerned.
void QuorGraphContainerDescription::applyRemapping(IDRemapping const& map)
{
    if (!m_node)
        return;
    visitMembers(
        m_node, [&](pugi::xml_node ref) { remapAttribute(ref, "value", map); },
        [&](pugi::xml_node parameter) {
            // A nil attachment means there is none, so it is left alone even if the map has an
            // entry for the nil id.
            if (!ID(parameter.attribute("attachment").value()).isNil())
                remapAttribute(parameter, "attachment", map);
        });
}

void QuorGraphContainerDescription::clean()
{
    if (!m_node)
        return;
    // The index covers the whole document, so members keep their connections to elements outside
    // this container.
    IdIndex const index(documentItems(m_node));
    visitMembers(
        m_node, [&](pugi::xml_node ref) { cleanRef(ref, index); },
        [&](pugi::xml_node parameter) { cleanParameter(parameter, index); });
}

// ---------------------------------------------------------------------------
// Queries over a container
// ---------------------------------------------------------------------------

QuorGraphQueryResult QuorGraphContainerDescription::query(QuorGraphQuery const& request) const
{
    QuorGraphQueryResult result;
    if (!m_node)
        return result;
    walkDescendants(m_node, [&](pugi::xml_node node) {
        if (!hasName(node, "node"))
            return false;
        // A case-sensitive substring test; an empty search text lets every node through.
        if (!request.text.empty() && std::strstr(node.attribute("name").value(), request.text.c_str()) == nullptr)
            return false;
        ID const id = idOf(node);
        if (id.isNil())
            return false;
        // A node directly in this container can always be reported itself. A deeper one is
        // reported itself only under the Recursive policy, but may still bring in its container
        // below.
        bool const direct = node.parent() == m_node;
        if (request.recursionPolicy == QuorGraphQuery::Recursive || direct)
        {
            // The second field is 0 for a node that matched and 1 for a container that stands for
            // a match inside it. Assigning here overwrites an earlier 1, and the lookup further
            // down never replaces a 0, so a direct match wins in either order.
            result[id] = QuorGraphQueryItem{id, 0};
            if (direct)
                return false;
        }
        if (request.nestedMatchPolicy == QuorGraphQuery::MatchContainer)
        {
            // Climbs until the parent is the queried container. For a node in group G in subgraph
            // S, with S directly in the container, it passes G and stops at S, so S is reported:
            // the outermost element around the match, not the nearest.
            pugi::xml_node enclosing = node;
            while (enclosing.parent() && enclosing.parent() != m_node)
                enclosing = enclosing.parent();
            ID const enclosingId = idOf(enclosing);
            if (!enclosingId.isNil() && result.find(enclosingId) == result.end())
                result[enclosingId] = QuorGraphQueryItem{enclosingId, 1};
        }
        return false;
    });
    return result;
}

std::vector<ID> QuorGraphContainerDescription::listNodesOfType(std::string const& type, bool recursive) const
{
    std::vector<ID> ids;
    if (!m_node)
        return ids;
    walk(m_node, recursive, [&](pugi::xml_node node) {
        if (hasName(node, "node") && node.attribute("id"))
        {
            pugi::xml_attribute attribute = node.attribute("type");
            // The type must match in full. A node without a type attribute is not listed, even
            // when the requested type is empty.
            if (attribute && type == attribute.value())
                ids.push_back(idOf(node));
        }
        return false;
    });
    return ids;
}

// Names need not be unique; the first node in walk order with exactly this name is returned.
QuorGraphNodeDescription QuorGraphContainerDescription::getNodeByName(std::string const& name, bool recursive) const
{
    pugi::xml_node found;
    if (!m_node)
        return {};
    walk(m_node, recursive, [&](pugi::xml_node node) {
        if (!hasName(node, "node"))
            return false;
        pugi::xml_attribute attribute = node.attribute("name");
        if (attribute && name == attribute.value())
        {
            found = node;
            // True ends the walk, so a later node of the same name cannot replace the one found.
            return true;
        }
        return false;
    });
    return QuorGraphNodeDescription(found);
}

// Returns the ids of the refs and parameters that point to the given id, not of the nodes that own
// them. Those without an id of their own cannot be reported and are passed over.
std::vector<ID> QuorGraphContainerDescription::getDependentElements(ID const& id) const
{
    std::vector<ID> refs;
    std::vector<ID> parameters;
    if (!m_node)
        return refs;
    // The stored text is compared directly, without parsing each attribute into an ID. This finds
    // references written in the form toAttributeString() gives, which is the form the setters here
    // write.
    std::string const text = idText(id);
    walkDescendants(m_node, [&](pugi::xml_node node) {
        if (hasName(node, "ref"))
        {
            pugi::xml_attribute value = node.attribute("value");
            if (value && text == value.value() && node.attribute("id"))
                refs.push_back(idOf(node));
        }
        else if (hasName(node, "param"))
        {
            pugi::xml_attribute attachment = node.attribute("attachment");
            if (attachment && text == attachment.value() && node.attribute("id"))
                parameters.push_back(idOf(node));
        }
        return false;
    });
    // Refs come first and parameters after them, each group in walk order. If parameter p1 stands
    // before ref r1 in the document, the result is still r1, p1.
    refs.insert(refs.end(), parameters.begin(), parameters.end());
    return refs;
}

// Looks the other way from getDependentElements(): it collects the ids this element points to, one
// step away and as stored, without resolving them to an owning node. Being a set, it holds an id
// once even if two inputs are connected to the same source.
std::set<ID> getImmediateDependencies(QuorGraphElementDescription element)
{
    std::set<ID> dependencies;
    auto add = [&](ID const& id) {
        if (!id.isNil())
            dependencies.insert(id);
    };
    switch (element.elementType())
    {
    case kElementRef:
        add(element.asRef().value());
        break;
    case kElementParameter:
        add(element.asParameter().attachmentID());
        break;
    default:
        // An empty element also lands here, since its type is kElementOther. For the rest only the
        // element's own inputs and parameters are read: outputs are ignored, and the members of a
        // subgraph or group are not entered.
        if (!element)
            break;
        for (pugi::xml_node ref : refsOf(element.handle(), "inputs"))
            add(ID(ref.attribute("value").value()));
        for (pugi::xml_node parameter = element.handle().child("param"); parameter;
             parameter = parameter.next_sibling("param"))
            add(ID(parameter.attribute("attachment").value()));
        break;
    }
    return dependencies;
}

} // namespace ZK
