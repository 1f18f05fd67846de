#pragma once

#include "graph/zkMutationCallbacks.h"
#include "graph/zkQuorGraphDescription.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class zkQuorTypeRegistry;

namespace ZK
{

struct TypeInfo;
namespace GraphXml
{
class KeptIdIndex;
}

// The edit interface of a graph description. Every structural edit of the
// editor, the scripting command and paste goes through it. It edits the
// description's document in place, refuses connections that would close a
// cycle, lets node types react through their MutationCallbacks and reports
// its errors through the logger. Creations return the new element's ID (nil
// on failure); an operation whose element is not found does nothing. Node
// types come from the process-wide type registry, taken when the mutation is
// made; a type lookup installed for the graph document (setGraphTypeLookup)
// is asked first.
class QuorGraphMutation
{
public:
    explicit QuorGraphMutation(QuorGraphDescription description);
    ~QuorGraphMutation();

    QuorGraphDescription const& description() const { return m_description; }

    ID createNode(std::string const& name, std::string const& type, ID const& parent);
    ID createNote(std::string const& text, ID const& parent);
    ID createGroup(std::string const& label, ID const& parent);
    ID createSubgraph(std::string const& name, ID const& parent, int inputs, int outputs);

    void deleteNode(ID const& node);
    // The same as deleting each node in turn (an ID named twice deletes one
    // node), with one walk over the description for the connections into
    // them all instead of one per node.
    void deleteNodes(std::vector<ID> const& nodes);
    void deleteNote(ID const& note);
    void deleteGroup(ID const& group);
    void deleteSubgraph(ID const& subgraph);
    void dissolveSubgraph(ID const& subgraph);
    void dissolveRef(QuorGraphRefDescription ref);

    void connect(ID const& source, ID const& target);
    void connect(ID const& sourceNode, int output, ID const& targetNode, int input);
    void disconnect(ID const& element);
    void disconnect(ID const& node, int input);
    void disconnectDependentConnections(QuorGraphIODescription io);
    // Writes a ref's value directly; a value that would close a cycle is
    // refused like a connection.
    void setRefValue(ID const& ref, ID const& value);

    void renameNode(ID const& node, std::string const& name);
    void setNoteText(ID const& note, std::string const& text);
    void setGroupLabel(ID const& group, std::string const& label);
    void setNodeConfig(ID const& node, std::string const& config);
    void setIgnoreNode(ID const& node, bool ignore);
    void setRootNode(ID const& node);
    void setElementGroup(ID const& element, ID const& group);
    void setElementSubgraph(ID const& element, ID const& subgraph);

    QuorGraphContainerDescription findContainer(ID const& parent) const;

    void deleteParameter(ID const& element, std::string const& name);
    void deleteParameter(ID const& parameter);

    void setParameter(ID const& element, std::string const& name, bool value);
    void setParameter(ID const& element, std::string const& name, std::string const& value);
    void setParameter(ID const& element, std::string const& name, char const* value);
    void setParameter(ID const& element, std::string const& name, int value);
    void setParameter(ID const& element, std::string const& name, float value);
    void setParameter(ID const& element, std::string const& name, Imath::V3f const& value);

    void setParameter(ID const& parameter, bool value);
    void setParameter(ID const& parameter, std::string const& value);
    void setParameter(ID const& parameter, char const* value);
    void setParameter(ID const& parameter, int value);
    void setParameter(ID const& parameter, float value);
    void setParameter(ID const& parameter, Imath::V3f const& value);

    // Writing the zero value of the type removes the global.
    void setGlobal(std::string const& name, std::string const& value);
    void setGlobal(std::string const& name, char const* value);
    void setGlobal(std::string const& name, int value);
    void setGlobal(std::string const& name, float value);
    void setGlobal(std::string const& name, bool value);
    void setGlobal(std::string const& name, Imath::V3f const& value);

    // Pastes copied elements (XML text) into the container; returns every new
    // ID given to the pasted elements, their members, refs and parameters.
    std::set<ID> pasteData(std::string const& text, ID const& parent);

    void error(std::string const& text) const;
    void clean() {}

private:
    template <typename T>
    void setParameterByName(ID const& element, std::string const& name, T const& value);
    template <typename T>
    void setParameterById(ID const& parameter, T const& value);
    void notifyParameter(QuorGraphElementDescription const& element, std::string const& name) const;
    void breakPastedCycles(std::vector<pugi::xml_node> const& copies);
    TypeInfo const* findType(std::string const& type) const;
    pugi::xml_node find(ID const& id);
    void remove(bool indexed, pugi::xml_node element);

    std::shared_ptr<zkQuorTypeRegistry> m_typeRegistry;
    QuorGraphDescription m_description;
    // The description's elements by ID, kept from call to call.
    std::unique_ptr<GraphXml::KeptIdIndex> m_index;
};

// Gives the element and everything below it new IDs and free names,
// recording old to new IDs in the map.
void renameElements(QuorGraphElementDescription& element, IDRemapping& map);

} // namespace ZK
