#pragma once

// The graph description: one XML document that lists a graph's elements,
// their inputs, outputs, parameters, metadata and the graph globals, and the
// small view classes through which every reader and writer reaches it.
//
// Every view holds a single pugixml node handle and owns nothing. Views never
// throw and never log: an invalid view reads empty and ignores writes.

#include "foundation/zkID.h"

#include <Imath/ImathVec.h>
#include <pugixml.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ZK
{

class MurmurHash;

class QuorGraphDescription;
class QuorGraphElementDescription;
class QuorGraphNodeDescription;
class QuorGraphNoteDescription;
class QuorGraphSubgraphDescription;
class QuorGraphGroupDescription;
class QuorGraphRefDescription;
class QuorGraphParameterDescription;
class QuorGraphIODescription;
class QuorGraphContainerDescription;
class QuorGraphParameterCollectionDescription;
class QuorGraphMetadataDescription;

// Old ID to new ID, as filled by renaming and read by remapping.
using IDRemapping = std::map<ID, ID>;

// The data version written by new descriptions and reached by the upgrade.
constexpr int GraphDataVersion = 2;
// The one-time clean steps a document has had (global "_cleanstateversion").
constexpr int kLatestCleanStateVersion = 1;

enum QuorGraphElementType
{
    kElementOther = 0,
    kElementNode = 1,
    kElementNote = 2,
    kElementSubgraph = 3,
    kElementRef = 4,
    kElementParameter = 5,
    kElementGroup = 6
};

enum QuorGraphIOType
{
    kIONone = 0,
    kIOInput = 1,
    kIOOutput = 2
};

// A name search request over a container.
struct QuorGraphQuery
{
    enum NestedMatchPolicy
    {
        NoNestedMatch = 0,
        MatchContainer = 1
    };
    enum RecursionPolicy
    {
        NonRecursive = 0,
        Recursive = 1
    };

    QuorGraphQuery(std::string queryText, NestedMatchPolicy nested, RecursionPolicy recursion)
        : text(std::move(queryText)), nestedMatchPolicy(nested), recursionPolicy(recursion)
    {
    }

    std::string text;
    NestedMatchPolicy nestedMatchPolicy = NoNestedMatch;
    RecursionPolicy recursionPolicy = NonRecursive;
};

struct QuorGraphQueryItem
{
    ID id;
    int matchType = 0;  // 0: the element's own name matches; 1: it encloses a match
};

using QuorGraphQueryResult = std::map<ID, QuorGraphQueryItem>;

// ---------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------

class QuorGraphDataDescription
{
public:
    QuorGraphDataDescription() = default;
    explicit QuorGraphDataDescription(pugi::xml_node node) : m_node(node) {}

    pugi::xml_node handle() const { return m_node; }
    bool valid() const { return static_cast<bool>(m_node); }
    explicit operator bool() const { return valid(); }
    void reset() { m_node = pugi::xml_node(); }

    QuorGraphDataDescription parent() const;
    QuorGraphDescription graph() const;
    QuorGraphElementDescription owner() const;

    QuorGraphElementDescription asElement() const;
    QuorGraphContainerDescription asContainer() const;
    QuorGraphIODescription asIO() const;
    QuorGraphParameterCollectionDescription asParameters() const;
    QuorGraphMetadataDescription asMetadata() const;

    QuorGraphNodeDescription asNode() const;
    QuorGraphNoteDescription asNote() const;
    QuorGraphSubgraphDescription asSubgraph() const;
    QuorGraphGroupDescription asGroup() const;
    QuorGraphRefDescription asRef() const;
    QuorGraphParameterDescription asParameter() const;

protected:
    std::string attributeValue(char const* name) const;
    void writeAttribute(char const* name, std::string const& value);

    pugi::xml_node m_node;
};

class QuorGraphElementDescription : public QuorGraphDataDescription
{
public:
    QuorGraphElementDescription() = default;
    explicit QuorGraphElementDescription(pugi::xml_node node) : QuorGraphDataDescription(node) {}

    ID id() const;
    void setID(ID const& id);
    int elementType() const;
    // Moves the element to the end of the container with that ID (nil: the
    // root container). Nothing changes when the target is missing or lies
    // inside the element.
    void move(ID const& container);
};

class QuorGraphNodeDescription : public QuorGraphElementDescription
{
public:
    QuorGraphNodeDescription() = default;
    explicit QuorGraphNodeDescription(pugi::xml_node node);

    std::string name() const;
    void setName(std::string const& name);
    std::string type() const;
    void setType(std::string const& type);
    bool ignore() const;
    void setIgnore(bool ignore);
    std::string config() const;
    void setConfig(std::string const& config);
};

class QuorGraphNoteDescription : public QuorGraphElementDescription
{
public:
    QuorGraphNoteDescription() = default;
    explicit QuorGraphNoteDescription(pugi::xml_node node);

    std::string value() const;
    void setValue(std::string const& text);
};

class QuorGraphGroupDescription : public QuorGraphElementDescription
{
public:
    QuorGraphGroupDescription() = default;
    explicit QuorGraphGroupDescription(pugi::xml_node node);

    std::string label() const;
    void setLabel(std::string const& label);
};

class QuorGraphSubgraphDescription : public QuorGraphElementDescription
{
public:
    QuorGraphSubgraphDescription() = default;
    explicit QuorGraphSubgraphDescription(pugi::xml_node node);

    std::string name() const;
    void setName(std::string const& name);
};

class QuorGraphRefDescription : public QuorGraphElementDescription
{
public:
    QuorGraphRefDescription() = default;
    explicit QuorGraphRefDescription(pugi::xml_node node);

    ID value() const;
    bool hasValue() const;
    void setValue(ID const& value);
    void clearValue();

    int ioType() const;
    int ioIndex() const;
    QuorGraphNodeDescription ioOwner() const;

    void applyRemapping(IDRemapping const& map);
    void clean();
};

class QuorGraphParameterDescription : public QuorGraphElementDescription
{
public:
    QuorGraphParameterDescription() = default;
    explicit QuorGraphParameterDescription(pugi::xml_node node);

    std::string name() const;
    void setName(std::string const& name);
    std::string customLabel() const;
    void setCustomLabel(std::string const& label);

    bool hasValue() const;
    // The "value" text read as T (int or std::string); the default when the
    // attribute is missing or empty.
    template <typename T>
    T getValue(T const& defaultValue) const;
    // Writes the text form of the value (bool, std::string, int, float, Vec3).
    template <typename T>
    void setValue(T const& value);
    void setValue(char const* value) { setValue(std::string(value ? value : "")); }

    ID attachmentID() const;
    bool hasAttachment() const;
    void setAttachmentID(ID const& id);

    void applyRemapping(IDRemapping const& map);
    void clean();
};

class QuorGraphIODescription : public QuorGraphElementDescription
{
public:
    QuorGraphIODescription() = default;
    explicit QuorGraphIODescription(pugi::xml_node node) : QuorGraphElementDescription(node) {}

    int numInputs() const;
    int numOutputs() const;
    QuorGraphRefDescription inputRef(int index) const;
    QuorGraphRefDescription outputRef(int index) const;
    void setNumInputs(int count);
    void setNumOutputs(int count);

    void applyRemapping(IDRemapping const& map);
    void clean();
};

class QuorGraphParameterCollectionDescription : public QuorGraphDataDescription
{
public:
    QuorGraphParameterCollectionDescription() = default;
    explicit QuorGraphParameterCollectionDescription(pugi::xml_node node) : QuorGraphDataDescription(node) {}

    int numParameters() const;
    QuorGraphParameterDescription getParameter(std::string const& name) const;
    QuorGraphParameterDescription getParameter(std::string const& name, bool create);
    QuorGraphParameterDescription getParameter(int index) const;
    void removeParameter(std::string const& name);
    std::vector<std::string> listParameters() const;

    void applyRemapping(IDRemapping const& map);
    void clean();
};

class QuorGraphMetadataDescription : public QuorGraphDataDescription
{
public:
    QuorGraphMetadataDescription() = default;
    explicit QuorGraphMetadataDescription(pugi::xml_node node) : QuorGraphDataDescription(node) {}

    bool hasMetadata(std::string const& name) const;
    void deleteMetadata(std::string const& name);
    std::vector<std::string> listMetadata() const;

    // T: int, bool, float, std::string, Imath::V3f.
    template <typename T>
    T getMetadata(std::string const& name, T const& defaultValue) const;
    // T: int, bool, float, double, std::string, Imath::V3f. Writing the zero
    // value of the type removes the entry.
    template <typename T>
    void setMetadata(std::string const& name, T const& value);
    void setMetadata(std::string const& name, char const* value)
    {
        setMetadata(name, std::string(value ? value : ""));
    }
};

class QuorGraphContainerDescription : public QuorGraphDataDescription
{
public:
    QuorGraphContainerDescription() = default;
    explicit QuorGraphContainerDescription(pugi::xml_node node) : QuorGraphDataDescription(node) {}

    bool isRoot() const;

    std::vector<ID> listItems(bool recursive) const;
    QuorGraphElementDescription getElement(ID const& id, bool recursive) const;
    void removeItem(ID const& id, bool recursive);

    int numNodes(bool recursive) const;
    std::vector<ID> listNodes(bool recursive) const;
    QuorGraphNodeDescription getNode(ID const& id, bool recursive) const;
    void removeNode(ID const& id, bool recursive);

    int numNotes(bool recursive) const;
    std::vector<ID> listNotes(bool recursive) const;
    QuorGraphNoteDescription getNote(ID const& id, bool recursive) const;
    void removeNote(ID const& id, bool recursive);

    int numSubgraphs(bool recursive) const;
    std::vector<ID> listSubgraphs(bool recursive) const;
    QuorGraphSubgraphDescription getSubgraph(ID const& id, bool recursive) const;
    void removeSubgraph(ID const& id, bool recursive);

    int numGroups(bool recursive) const;
    std::vector<ID> listGroups(bool recursive) const;
    QuorGraphGroupDescription getGroup(ID const& id, bool recursive) const;
    void removeGroup(ID const& id, bool recursive);

    QuorGraphRefDescription getRef(ID const& id) const;

    QuorGraphNodeDescription addNode();
    QuorGraphNoteDescription addNote();
    QuorGraphSubgraphDescription addSubgraph();
    QuorGraphGroupDescription addGroup();

    QuorGraphNodeDescription addNodeCopy(QuorGraphNodeDescription const& source);
    QuorGraphNoteDescription addNoteCopy(QuorGraphNoteDescription const& source);
    QuorGraphSubgraphDescription addSubgraphCopy(QuorGraphSubgraphDescription const& source);
    QuorGraphGroupDescription addGroupCopy(QuorGraphGroupDescription const& source);
    QuorGraphElementDescription addElementCopy(QuorGraphElementDescription const& source);

    void applyRemapping(IDRemapping const& map);
    // Resets every reference below the container that names no element of
    // the whole description.
    void clean();

    // Queries
    QuorGraphQueryResult query(QuorGraphQuery const& request) const;
    std::vector<ID> listNodesOfType(std::string const& type, bool recursive) const;
    QuorGraphNodeDescription getNodeByName(std::string const& name, bool recursive) const;
    std::vector<ID> getDependentElements(ID const& id) const;
};

// What an element reads from: a ref's value, a parameter's attachment, or the
// values of an element's input refs and attachments of its parameters.
std::set<ID> getImmediateDependencies(QuorGraphElementDescription element);

// ---------------------------------------------------------------------------
// The description
// ---------------------------------------------------------------------------

class QuorGraphDescription
{
public:
    QuorGraphDescription() = default;
    explicit QuorGraphDescription(pugi::xml_node node) : m_node(node) {}

    pugi::xml_node handle() const { return m_node; }

    pugi::xml_node getRootHandle(bool create);
    pugi::xml_node getRootHandle() const;

    QuorGraphContainerDescription items(bool create);
    QuorGraphContainerDescription items() const;
    QuorGraphMetadataDescription globals(bool create);
    QuorGraphMetadataDescription globals() const;

    void initialize();

    void save(std::stringstream& stream) const;
    std::string xml() const;

    // Replaces the content of the document by the parsed text. Text that is
    // not well-formed XML is reported and leaves the document as it was;
    // the result says whether the content was replaced.
    bool load(std::stringstream& stream);
    bool loadXml(std::string const& text);

    // A deep copy in a new document, which the caller keeps alive.
    QuorGraphDescription clone(pugi::xml_document& target) const;

    ID uniqueID() const { return ID::random(); }

    bool hasGlobal(std::string const& name) const;
    std::vector<std::string> listGlobals() const;
    void hashGlobals(MurmurHash& hash) const;

    // Queries over the whole description.
    QuorGraphElementDescription resolveRefs(ID const& id) const;
    bool checkAcyclic(ID const& from, ID const& to) const;
    std::string newName(std::string const& prefix) const;
    std::string deduplicateName(std::string const& name) const;

private:
    pugi::xml_node m_node;
};

// ---------------------------------------------------------------------------
// Editor metadata and constant parameter values
// ---------------------------------------------------------------------------

namespace GUIMetadata
{
struct GraphPosition
{
    static char const* key() { return "gui:pos"; }
};
struct GraphSize
{
    static char const* key() { return "gui:size"; }
};
struct CustomColor
{
    static char const* key() { return "gui:color"; }
};
} // namespace GUIMetadata

template <typename T, typename Tag>
struct Metadata
{
    static T get(QuorGraphMetadataDescription const& holder, T const& defaultValue)
    {
        return holder.getMetadata<T>(Tag::key(), defaultValue);
    }
    static void set(QuorGraphMetadataDescription holder, T const& value)
    {
        holder.setMetadata<T>(Tag::key(), value);
    }
};

// Logs an error for text that stands outside any element of a description
// document (only a node's "config" holds text): what is left of a damaged
// element, whose content is lost. where heads the messages ("Graph
// description", or the file the description came from). Answers the number
// of such texts.
int reportTextOutsideElements(pugi::xml_node const& document, std::string const& where);

// The parameter's value when it is a constant expression and no sampler
// drives it; otherwise the default. T: float, int, Imath::V3f.
template <typename T>
T getIfConstant(QuorGraphParameterDescription const& parameter, T const& defaultValue);

} // namespace ZK
