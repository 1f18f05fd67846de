/*
 * Looks elements up by ID, checks that the change is allowed, then writes straight into the XML
 * tree behind the description. One index of elements by ID is shared by these calls: the
 * connection methods and the bulk delete refresh it before reading, while creation and deletion
 * ask whether it is current before touching the tree and, if so, carry their own change into it.
 * That question has to come first, since after the edit the answer would no longer describe the
 * state before it. Deletion clears the connections that read an element's outputs before the
 * element goes. Parameter edits end by telling the node type's callbacks, which therefore see the
 * finished change.
 */
#include "graph/zkQuorGraphMutation.h"

#include "foundation/zkLog.h"
#include "framework/zkQuorTypeRegistry.h"
#include "framework/zkTypeInfo.h"
#include "graph/zkGraphTypes.h"
#include "graph/zkGraphXml.h"

#include <unordered_set>

namespace ZK
{

using namespace GraphXml;

namespace
{
// Logged when connect or setRefValue is refused by checkAcyclic. Pasting logs the same words from
// a literal of its own, so a new wording has to be made in both places.
char const* const kCycleMessage = "Cannot connect - cycle would be created";

std::string unknownParent(ID const& parent) { return "Unknown parent id: " + parent.toAttributeString(); }

// Unconnects every input ref that reads one of the given IDs and removes
// every attachment to one of them, anywhere in the description.
void resetReaders(pugi::xml_node items, std::unordered_set<std::string> const& sources)
{
    // Nothing can match an empty set, so the walk over the whole description is saved, for
    // instance for a node without outputs.
    if (sources.empty())
        return;
    // The callback changes attributes and leaves the elements themselves in place, so the walk is
    // not disturbed. Its false result lets the walk go on to the remaining elements.
    walkDescendants(items, [&](pugi::xml_node node) {
        if (hasName(node, "ref"))
        {
            pugi::xml_attribute value = node.attribute("value");
            // A ref keeps its value attribute and gets "-", the text of an unconnected ref,
            // whereas a parameter below loses its attachment attribute altogether. With the set
            // {X}, a ref with value X becomes "-" and one with value Y stays as it is.
            if (value && sources.count(value.value()))
                value.set_value("-");
        }
        else if (hasName(node, "param"))
        {
            pugi::xml_attribute attachment = node.attribute("attachment");
            if (attachment && sources.count(attachment.value()))
                node.remove_attribute(attachment);
        }
        return false;
    });
}
} // namespace

// The index starts without any elements; it is handed the item tree by the first call to update.
// The constructor itself does not read the description.
QuorGraphMutation::QuorGraphMutation(QuorGraphDescription description)
    : m_typeRegistry(zkQuorTypeRegistry::global()), m_description(description),
      m_index(std::make_unique<KeptIdIndex>())
{
}

// Defined here because the header only forward declares KeptIdIndex, and the unique_ptr member
// needs the complete type to delete it.
QuorGraphMutation::~QuorGraphMutation() = default;

// The lookup installed for the graph document wins over the registry when both know a name. The
// result is null when neither does, or when there is no registry, so callers have to test it.
TypeInfo const* QuorGraphMutation::findType(std::string const& type) const
{
    if (TypeInfo const* info = findGraphType(type))
        return info;
    return m_typeRegistry ? m_typeRegistry->getTypeInfo(type) : nullptr;
}

// The file and line macros expand at this spot, so each message carries this location and not that
// of the caller. The text alone has to say what failed.
void QuorGraphMutation::error(std::string const& text) const
{
    Log::instance()->error(text, "Quor", __FILE__, __LINE__);
}

// A nil parent means the top level; another ID must be that of a subgraph. Callers test the
// result: the create methods log the unknown parent and return nil, while pasteData returns an
// empty set without logging.
QuorGraphContainerDescription QuorGraphMutation::findContainer(ID const& parent) const
{
    QuorGraphContainerDescription const items = m_description.items();
    if (parent.isNil())
        return items;
    return items.getSubgraph(parent, true).asContainer();
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

ID QuorGraphMutation::createNode(std::string const& name, std::string const& type, ID const& parent)
{
    // Type and parent are both resolved before the first edit, so a refused creation leaves the
    // description as it was.
    TypeInfo const* info = findType(type);
    if (!info)
    {
        error("Unknown node type: " + type);
        return ID();
    }
    QuorGraphContainerDescription container = findContainer(parent);
    if (!container)
    {
        error(unknownParent(parent));
        return ID();
    }
    // Has to be asked before addNode changes the tree. If the index is already out of date, it is
    // not told of the new node, and a later update brings it up to date.
    bool const indexed = m_index->current(m_description.items().handle());
    QuorGraphNodeDescription node = container.addNode();
    ID const id = node.id();
    node.setName(name);
    node.setType(type);
    node.setConfig(info->config);

    QuorGraphIODescription io = node.asIO();
    // Samplers read nothing and get one output ref for each declared output; other kinds get all
    // the inputs they may use and a single output. A sampler declaring three outputs ends with 0
    // inputs and 3 outputs, another type with maxInputs 2 ends with 2 and 1.
    if (info->kind == TypeInfo::kSampler)
    {
        io.setNumInputs(0);
        io.setNumOutputs(static_cast<int>(info->outputs.size()));
    }
    else
    {
        io.setNumInputs(info->maxInputs);
        io.setNumOutputs(1);
    }

    QuorGraphParameterCollectionDescription parameters = node.asParameters();
    // Each declared parameter is written out with its default and an ID of its own, by which
    // setParameter and connect can address it. Booleans are stored as bool; the other types take
    // their default as text, so a number is written just as the type declares it.
    for (ParameterInfo const& declared : info->parameters)
    {
        QuorGraphParameterDescription parameter = parameters.getParameter(declared.name, true);
        parameter.setID(m_description.uniqueID());
        if (declared.type == kParameterBoolean)
            parameter.setValue<bool>(declared.booleanValue);
        else
            parameter.setValue<std::string>(declared.value);
    }
    // What the type's hook changes besides counts as another hand's edit.
    if (indexed)
    {
        // Comes after the refs and parameters are in place, so the element is complete when the
        // index takes it in.
        m_index->added(node.handle());
        m_index->settle();
    }

    // Runs last, so the hook finds the node with its config, refs and defaults. The ID was taken
    // earlier, which keeps the returned value independent of what the hook does.
    if (info->mutationCallbacks)
        info->mutationCallbacks->nodeCreated(m_description, id);
    return id;
}

ID QuorGraphMutation::createNote(std::string const& text, ID const& parent)
{
    QuorGraphContainerDescription container = findContainer(parent);
    if (!container)
    {
        error(unknownParent(parent));
        return ID();
    }
    bool const indexed = m_index->current(m_description.items().handle());
    QuorGraphNoteDescription note = container.addNote();
    note.setValue(text);
    if (indexed)
    {
        m_index->added(note.handle());
        m_index->settle();
    }
    return note.id();
}

ID QuorGraphMutation::createGroup(std::string const& label, ID const& parent)
{
    QuorGraphContainerDescription container = findContainer(parent);
    if (!container)
    {
        error(unknownParent(parent));
        return ID();
    }
    bool const indexed = m_index->current(m_description.items().handle());
    QuorGraphGroupDescription group = container.addGroup();
    group.setLabel(label);
    if (indexed)
    {
        m_index->added(group.handle());
        m_index->settle();
    }
    return group.id();
}

ID QuorGraphMutation::createSubgraph(std::string const& name, ID const& parent, int inputs, int outputs)
{
    QuorGraphContainerDescription container = findContainer(parent);
    if (!container)
    {
        error(unknownParent(parent));
        return ID();
    }
    bool const indexed = m_index->current(m_description.items().handle());
    QuorGraphSubgraphDescription subgraph = container.addSubgraph();
    // The stored name can differ from the requested one when that is already taken.
    subgraph.setName(m_description.deduplicateName(name));
    QuorGraphIODescription io = subgraph.asIO();
    io.setNumInputs(inputs);
    io.setNumOutputs(outputs);
    if (indexed)
    {
        m_index->added(subgraph.handle());
        m_index->settle();
    }
    return subgraph.id();
}

// ---------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------

void QuorGraphMutation::deleteNode(ID const& id)
{
    QuorGraphContainerDescription items = m_description.items();
    QuorGraphNodeDescription node = items.getNode(id, true);
    if (!node)
        return;
    // Asked ahead of the root and connection changes below, and handed to remove, which acts on
    // this earlier answer.
    bool const indexed = m_index->current(items.handle());
    std::string const rootText = m_description.globals().getMetadata<std::string>("root", std::string());
    // Both an empty text and "-" stand for no root. Clearing the global when the root node goes
    // keeps it from naming an element that no longer exists.
    ID const root = (rootText.empty() || rootText == "-") ? ID() : ID(rootText);
    if (root == node.id())
        setGlobal("root", std::string());
    disconnectDependentConnections(node.asIO());
    remove(indexed, node.handle());
}

// Works in two passes: the first only reads, gathering the nodes, their output IDs and whether the
// root is among them; the second edits. Thus a single resetReaders call covers the outputs of all
// the nodes. IDs that are unknown or belong to something other than a node are skipped.
void QuorGraphMutation::deleteNodes(std::vector<ID> const& ids)
{
    QuorGraphContainerDescription items = m_description.items();
    m_index->update(items.handle());
    std::string const rootText = m_description.globals().getMetadata<std::string>("root", std::string());
    ID const root = (rootText.empty() || rootText == "-") ? ID() : ID(rootText);
    std::unordered_set<ID> named;
    std::vector<pugi::xml_node> nodes;
    std::unordered_set<std::string> outputs;
    bool rootDeleted = false;
    for (ID const& id : ids)
    {
        // For the IDs A, B, A the third insert fails and two nodes are gathered. Gathering A twice
        // would hand remove a handle to an element already destroyed.
        if (!named.insert(id).second)
            continue;
        QuorGraphNodeDescription const node = QuorGraphElementDescription(m_index->find(id)).asNode();
        if (!node)
            continue;
        nodes.push_back(node.handle());
        rootDeleted |= root == node.id();
        QuorGraphIODescription const io = node.asIO();
        for (int i = 0, count = io.numOutputs(); i < count; ++i)
            outputs.insert(io.outputRef(i).id().toAttributeString());
    }
    if (nodes.empty())
        return;
    if (rootDeleted)
        setGlobal("root", std::string());
    // Outputs without an ID add "-" to the set. Left in, it would match the value of unconnected
    // refs.
    outputs.erase("-");
    resetReaders(items.handle(), outputs);
    for (pugi::xml_node node : nodes)
        remove(m_index->current(items.handle()), node);
}

// Removes the element with its subtree, keeping the index current when it
// was before the edit began.
void QuorGraphMutation::remove(bool indexed, pugi::xml_node element)
{
    // The index must hear of the element while its subtree can still be read; remove_child
    // destroys it, and the handle must not be used afterwards. Settling follows once the tree has
    // its final shape.
    if (indexed)
        m_index->removing(element);
    // Counted whether or not the index is being kept, as the tree changes in both cases.
    countStructureEdit();
    element.parent().remove_child(element);
    if (indexed)
        m_index->settle();
}

// Cuts off whatever reads the outputs of the given element, anywhere in the description. The
// element's own inputs are left alone. If no output has an ID, the set is empty after the erase
// and nothing is walked.
void QuorGraphMutation::disconnectDependentConnections(QuorGraphIODescription io)
{
    std::unordered_set<std::string> outputs;
    int const count = io.numOutputs();
    for (int i = 0; i < count; ++i)
        outputs.insert(io.outputRef(i).id().toAttributeString());
    outputs.erase("-");
    resetReaders(m_description.items().handle(), outputs);
}

void QuorGraphMutation::deleteNote(ID const& id)
{
    QuorGraphContainerDescription items = m_description.items();
    if (QuorGraphNoteDescription const note = items.getNote(id, true))
        remove(m_index->current(items.handle()), note.handle());
}

void QuorGraphMutation::deleteGroup(ID const& id)
{
    QuorGraphContainerDescription items = m_description.items();
    if (QuorGraphGroupDescription const group = items.getGroup(id, true))
        remove(m_index->current(items.handle()), group.handle());
}

void QuorGraphMutation::deleteSubgraph(ID const& id)
{
    QuorGraphContainerDescription items = m_description.items();
    QuorGraphSubgraphDescription subgraph = items.getSubgraph(id, true);
    if (!subgraph)
        return;
    // Taken before the readers are disconnected, as in deleteNode, so that remove knows the state
    // from before the edit.
    bool const indexed = m_index->current(items.handle());
    disconnectDependentConnections(subgraph.asIO());
    remove(indexed, subgraph.handle());
}

// Takes a ref out of a chain by letting its readers read what it reads itself. If ref S has value
// A and another ref has value S, the latter gets value A. When S is unconnected, its readers
// become unconnected too.
void QuorGraphMutation::dissolveRef(QuorGraphRefDescription ref)
{
    if (!ref)
        return;
    std::string const own = ref.id().toAttributeString();
    std::string const passOn = ref.value().toAttributeString();
    walkDescendants(m_description.items().handle(), [&](pugi::xml_node node) {
        if (hasName(node, "ref"))
        {
            pugi::xml_attribute value = node.attribute("value");
            // Refs without an ID attribute are passed over.
            if (value && own == value.value() && node.attribute("id"))
                value.set_value(passOn.c_str());
        }
        return false;
    });
}

void QuorGraphMutation::dissolveSubgraph(ID const& id)
{
    QuorGraphContainerDescription items = m_description.items();
    QuorGraphSubgraphDescription subgraph = items.getSubgraph(id, true);
    if (!subgraph)
        return;
    QuorGraphIODescription io = subgraph.asIO();
    for (int i = 0, n = io.numInputs(); i < n; ++i)
        dissolveRef(io.inputRef(i));
    for (int i = 0, n = io.numOutputs(); i < n; ++i)
        dissolveRef(io.outputRef(i));

    // The members go to whatever element holds the subgraph. The ID is nil when that is the top
    // level, which move takes as its target.
    ID const parent = QuorGraphElementDescription(subgraph.handle().parent()).id();
    QuorGraphContainerDescription members = subgraph.asContainer();
    // Only direct members are listed; what lies deeper travels inside its own group or subgraph.
    // The moves must come before the removal below, which would otherwise take the members with
    // it.
    for (ID const& member : members.listItems(false))
        members.getElement(member, false).move(parent);
    items.removeSubgraph(id, true);
}

// ---------------------------------------------------------------------------
// Connections
// ---------------------------------------------------------------------------

pugi::xml_node QuorGraphMutation::find(ID const& id)
{
    pugi::xml_node const items = m_description.items().handle();
    if (!items)
        return {};
    m_index->update(items);
    return m_index->find(id);
}

// The source is what gets read, the target is the ref or parameter that reads it. If B already
// reads A's output, connecting B's output to an input of A is refused. A cycle is the only refusal
// that is logged; a missing end or an unsuitable source or target leaves everything unchanged
// without a message.
void QuorGraphMutation::connect(ID const& source, ID const& target)
{
    pugi::xml_node const items = m_description.items().handle();
    if (!items)
        return;
    m_index->update(items);
    if (!checkAcyclic(items, *m_index, source, target))
    {
        error(kCycleMessage);
        return;
    }
    QuorGraphElementDescription sourceElement(m_index->find(source));
    QuorGraphElementDescription targetElement(m_index->find(target));
    if (!sourceElement || !targetElement)
        return;
    // The source must belong directly to a node. setRefValue makes no such test.
    if (sourceElement.owner().elementType() != kElementNode)
        return;
    // A ref stores the source as its value, a parameter as its attachment. Any earlier connection
    // of the target is overwritten, as each holds one source.
    if (QuorGraphRefDescription ref = targetElement.asRef())
        ref.setValue(source);
    else if (targetElement.elementType() == kElementParameter)
        targetElement.asParameter().setAttachmentID(source);
}

// Turns node IDs and positions into ref IDs and leaves the checks to the other overload. Nothing
// happens when either ref does not exist.
void QuorGraphMutation::connect(ID const& sourceNode, int output, ID const& targetNode, int input)
{
    QuorGraphRefDescription const out = QuorGraphElementDescription(find(sourceNode)).asIO().outputRef(output);
    QuorGraphRefDescription const in = QuorGraphElementDescription(find(targetNode)).asIO().inputRef(input);
    if (out && in)
        connect(out.id(), in.id());
}

// Writing a nil ID clears the ref's value or the parameter's attachment. No cycle check is needed,
// since dropping a connection cannot close one.
void QuorGraphMutation::disconnect(ID const& id)
{
    QuorGraphElementDescription element(find(id));
    if (QuorGraphRefDescription ref = element.asRef())
        ref.setValue(ID());
    else if (element.elementType() == kElementParameter)
        element.asParameter().setAttachmentID(ID());
}

void QuorGraphMutation::disconnect(ID const& node, int input)
{
    QuorGraphRefDescription const ref = QuorGraphElementDescription(find(node)).asIO().inputRef(input);
    if (ref)
        disconnect(ref.id());
}

void QuorGraphMutation::setRefValue(ID const& refId, ID const& value)
{
    // This lookup also refreshes the index that checkAcyclic uses below, so it has to stay ahead
    // of that check. A nil value skips the check because it only disconnects.
    QuorGraphRefDescription ref = QuorGraphElementDescription(find(refId)).asRef();
    if (!ref)
        return;
    if (!value.isNil() && !checkAcyclic(m_description.items().handle(), *m_index, value, refId))
    {
        error(kCycleMessage);
        return;
    }
    ref.setValue(value);
}

// ---------------------------------------------------------------------------
// Simple setters
// ---------------------------------------------------------------------------

void QuorGraphMutation::renameNode(ID const& id, std::string const& name)
{
    QuorGraphNodeDescription node = m_description.items().getNode(id, true);
    // An empty name is ignored, so a node cannot lose its name this way.
    if (node && !name.empty())
        node.setName(m_description.deduplicateName(name));
}

void QuorGraphMutation::setNoteText(ID const& id, std::string const& text)
{
    m_description.items().getNote(id, true).setValue(text);
}

void QuorGraphMutation::setGroupLabel(ID const& id, std::string const& label)
{
    m_description.items().getGroup(id, true).setLabel(label);
}

void QuorGraphMutation::setNodeConfig(ID const& id, std::string const& config)
{
    m_description.items().getNode(id, true).setConfig(config);
}

// The flag is kept as a boolean parameter named "ignore", which is created on first use. Unlike
// setParameter, this does not call the type's callbacks.
void QuorGraphMutation::setIgnoreNode(ID const& id, bool ignore)
{
    QuorGraphNodeDescription node = m_description.items().getNode(id, true);
    if (node)
        node.asParameters().getParameter("ignore", true).setValue<bool>(ignore);
}

// The ID is stored as text in the "root" global, where deleteNode and deleteNodes read it back to
// see whether the root is being deleted.
void QuorGraphMutation::setRootNode(ID const& id) { setGlobal("root", id.toAttributeString()); }

void QuorGraphMutation::setElementGroup(ID const& element, ID const& group)
{
    QuorGraphContainerDescription const items = m_description.items();
    QuorGraphElementDescription moved = items.getElement(element, true);
    int const kind = moved.elementType();
    // Groups are not accepted here, so a group cannot be put into another group;
    // setElementSubgraph does accept them.
    if (kind != kElementNode && kind != kElementNote && kind != kElementSubgraph)
        return;
    // A nil group is a valid target and needs no lookup. Any other ID must be that of an existing
    // group, checked before the element is moved.
    if (!group.isNil() && !items.getGroup(group, true))
        return;
    moved.move(group);
}

void QuorGraphMutation::setElementSubgraph(ID const& element, ID const& subgraph)
{
    QuorGraphContainerDescription const items = m_description.items();
    QuorGraphElementDescription moved = items.getElement(element, true);
    int const kind = moved.elementType();
    if (kind != kElementNode && kind != kElementNote && kind != kElementSubgraph && kind != kElementGroup)
        return;
    if (!subgraph.isNil() && !items.getSubgraph(subgraph, true))
        return;
    moved.move(subgraph);
}

// ---------------------------------------------------------------------------
// Parameters and globals
// ---------------------------------------------------------------------------

void QuorGraphMutation::notifyParameter(QuorGraphElementDescription const& element, std::string const& name) const
{
    QuorGraphNodeDescription const node = element.asNode();
    if (!node)
        return;
    TypeInfo const* info = findType(node.type());
    if (info && info->mutationCallbacks)
        info->mutationCallbacks->nodeParameterUpdated(m_description, node.id(), name);
}

// Creates the parameter if the element lacks it, whereas setParameterById can only change one that
// exists. Both templates are instantiated by the overloads below, so a new value type needs an
// overload in this source file.
template <typename T>
void QuorGraphMutation::setParameterByName(ID const& id, std::string const& name, T const& value)
{
    QuorGraphElementDescription element = m_description.items().getElement(id, true);
    QuorGraphParameterCollectionDescription parameters = element.asParameters();
    if (!parameters)
        return;
    parameters.getParameter(name, true).setValue<T>(value);
    notifyParameter(element, name);
}

template <typename T>
void QuorGraphMutation::setParameterById(ID const& id, T const& value)
{
    QuorGraphParameterDescription parameter = m_description.items().getElement(id, true).asParameter();
    if (!parameter)
        return;
    parameter.setValue<T>(value);
    // The callback is given the owner and the parameter's name, the same arguments as for a change
    // by name, so a node type need not care which way was used.
    notifyParameter(parameter.owner(), parameter.name());
}

void QuorGraphMutation::setParameter(ID const& e, std::string const& n, bool v) { setParameterByName(e, n, v); }
void QuorGraphMutation::setParameter(ID const& e, std::string const& n, std::string const& v) { setParameterByName(e, n, v); }
// Without this overload a string literal would pick the bool one, because the built-in conversion
// from pointer to bool is preferred over constructing a std::string: the value "abc" would be
// stored as true. Null is stored as empty text.
void QuorGraphMutation::setParameter(ID const& e, std::string const& n, char const* v)
{
    setParameterByName(e, n, std::string(v ? v : ""));
}
void QuorGraphMutation::setParameter(ID const& e, std::string const& n, int v) { setParameterByName(e, n, v); }
void QuorGraphMutation::setParameter(ID const& e, std::string const& n, float v) { setParameterByName(e, n, v); }
void QuorGraphMutation::setParameter(ID const& e, std::string const& n, Imath::V3f const& v) { setParameterByName(e, n, v); }

void QuorGraphMutation::setParameter(ID const& p, bool v) { setParameterById(p, v); }
void QuorGraphMutation::setParameter(ID const& p, std::string const& v) { setParameterById(p, v); }
// Needed for the same reason as the overload by name: a literal must not turn into a bool.
void QuorGraphMutation::setParameter(ID const& p, char const* v) { setParameterById(p, std::string(v ? v : "")); }
void QuorGraphMutation::setParameter(ID const& p, int v) { setParameterById(p, v); }
void QuorGraphMutation::setParameter(ID const& p, float v) { setParameterById(p, v); }
void QuorGraphMutation::setParameter(ID const& p, Imath::V3f const& v) { setParameterById(p, v); }

void QuorGraphMutation::deleteParameter(ID const& id, std::string const& name)
{
    QuorGraphElementDescription element = m_description.items().getElement(id, true);
    QuorGraphParameterCollectionDescription parameters = element.asParameters();
    if (!parameters)
        return;
    parameters.removeParameter(name);
    // The result of the removal is not looked at, so the callback also runs when the element had
    // no parameter of that name.
    notifyParameter(element, name);
}

void QuorGraphMutation::deleteParameter(ID const& id)
{
    QuorGraphParameterDescription parameter = m_description.items().getElement(id, true).asParameter();
    if (!parameter)
        return;
    QuorGraphElementDescription const owner = parameter.owner();
    QuorGraphParameterCollectionDescription parameters = owner.asParameters();
    if (!parameters)
        return;
    // Owner and name are both taken before the removal, since the callback needs them when the
    // parameter itself is gone.
    std::string const name = parameter.name();
    parameters.removeParameter(name);
    notifyParameter(owner, name);
}

void QuorGraphMutation::setGlobal(std::string const& name, std::string const& value)
{
    m_description.globals().setMetadata<std::string>(name, value);
}
// Keeps string literals away from the bool overload and turns null into empty text, which removes
// the global.
void QuorGraphMutation::setGlobal(std::string const& name, char const* value)
{
    setGlobal(name, std::string(value ? value : ""));
}
void QuorGraphMutation::setGlobal(std::string const& name, int value) { m_description.globals().setMetadata<int>(name, value); }
void QuorGraphMutation::setGlobal(std::string const& name, float value)
{
    m_description.globals().setMetadata<float>(name, value);
}
void QuorGraphMutation::setGlobal(std::string const& name, bool value)
{
    m_description.globals().setMetadata<bool>(name, value);
}
void QuorGraphMutation::setGlobal(std::string const& name, Imath::V3f const& value)
{
    m_description.globals().setMetadata<Imath::V3f>(name, value);
}

} // namespace ZK
