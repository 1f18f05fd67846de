// The stand-in host's in-memory scene: node types, nodes with their plug
// values, connections, dirty propagation and compute, the DAG, callbacks,
// registered plug-in types and commands. One process-wide instance.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <maya/MColor.h>
#include <maya/MFn.h>
#include <maya/MFnMesh.h>
#include <maya/MPoint.h>
#include <maya/MSelectionList.h>
#include <maya/MVector.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MSyntax.h>
#include <maya/MTypes.h>

class MPlug;
class MMatrix;
class MSelectionList;

class MPxSurfaceShapeUI;

namespace QuorHost
{

struct Node;
struct Attribute;
struct Data;
struct Plugin;
using NodePtr = std::shared_ptr<Node>;
using AttributePtr = std::shared_ptr<Attribute>;
using DataPtr = std::shared_ptr<Data>;

enum class AttrKind
{
    Numeric,
    Typed,
    Enum,
    Message,
    Compound,
    Generic,
    Unit,
    Matrix
};

struct Attribute
{
    std::string longName;
    std::string shortName;
    AttrKind kind = AttrKind::Numeric;
    int numericType = 0;        // MFnNumericData::Type
    int dataType = 0;           // MFnData::Type of typed attributes
    unsigned pluginTypeId = 0;  // typed attributes of a plug-in data type
    int unitType = 0;           // MFnUnitAttribute::Type
    std::vector<int> acceptedData;         // generic attributes
    std::vector<unsigned> acceptedIds;     // generic attributes
    std::vector<int> acceptedNumeric;      // generic attributes

    double defaultNumber = 0.0;
    std::string defaultText;
    bool hasLimit[4] = {false, false, false, false};   // min, max, soft min, soft max
    double limit[4] = {0.0, 0.0, 0.0, 0.0};
    std::vector<std::pair<std::string, short>> fields;

    bool readable = true;
    bool writable = true;
    bool connectable = true;
    bool storable = true;
    bool cached = true;
    bool array = false;
    bool indexMatters = true;
    bool keyable = false;
    bool hidden = false;
    bool channelBox = false;
    bool affectsAppearance = false;
    bool affectsWorldSpace = false;
    bool usedAsFilename = false;
    bool dynamic = false;
    bool internal = false;      // reads and writes go through the node's internal value handlers
    int disconnectBehavior = 2;   // MFnAttribute::DisconnectBehavior

    std::vector<AttributePtr> children;
    Attribute* parent = nullptr;
    bool added = false;

    // A single number: numeric (not compound), enum or unit.
    bool isScalar() const;
    bool holdsText() const;
};

struct MeshGeometry
{
    struct UVSet
    {
        std::string name;
        std::vector<float> u;
        std::vector<float> v;
        std::vector<int> counts;   // per face
        std::vector<int> ids;      // per face-vertex
    };
    std::vector<MPoint> points;
    std::vector<int> counts;
    std::vector<int> connects;
    std::vector<UVSet> uvSets;
    int currentUVSet = 0;
    struct ColorSet
    {
        std::string name;
        std::vector<MColor> colors;   // per face-vertex
        std::vector<char> assigned;   // per face-vertex
    };
    std::vector<ColorSet> colorSets;
    int currentColorSet = -1;   // none
};

} // namespace QuorHost

// What a mesh function set reads and edits.
struct MFnMesh::Geometry : QuorHost::MeshGeometry
{
};

namespace QuorHost
{

struct Data
{
    explicit Data(MFn::Type type_) : type(type_) {}
    ~Data();
    Data(Data const&) = delete;
    Data& operator=(Data const&) = delete;

    MFn::Type type;
    std::string text;                      // string data
    std::shared_ptr<MeshGeometry> mesh;    // mesh data
    std::vector<double> doubles;           // double array data
    std::vector<MVector> vectors;          // vector array data
    MPxData* user = nullptr;               // plug-in data, owned
    unsigned userId = 0;
    std::vector<MPoint> curvePoints;       // NURBS curve data
};

struct PlugKey
{
    Attribute const* attribute = nullptr;
    int index = -1;
    bool operator<(PlugKey const& other) const
    {
        return attribute != other.attribute ? attribute < other.attribute : index < other.index;
    }
    bool operator==(PlugKey const& other) const { return attribute == other.attribute && index == other.index; }
};

struct PlugValue
{
    double number = 0.0;
    std::string text;
    DataPtr data;
    bool set = false;     // holds a value of its own (else the attribute's default)
    bool dirty = true;    // needs compute or a pull from its source
};

struct Node;
using BuiltinCompute = std::function<bool(Node& node, PlugKey const& key, PlugValue& value)>;

struct NodeType
{
    std::string name;
    unsigned id = 0;
    MFn::Type apiType = MFn::kDependencyNode;
    bool dag = false;
    bool shape = false;
    NodeType const* base = nullptr;
    std::vector<AttributePtr> attributes;   // own, in order of addition
    std::vector<std::pair<Attribute const*, Attribute const*>> affects;
    MCreatorFunction creator = nullptr;
    MInitializeFunction initialize = nullptr;
    MCreatorFunction uiCreator = nullptr;
    std::string classification;
    BuiltinCompute compute;
    std::set<Attribute const*> alwaysDirty;   // computed at every read
    Plugin* owner = nullptr;
    int instances = 0;

    bool isA(std::string const& typeName) const;
};

// A member of an object set: a whole node, or components of a mesh (faces,
// vertices or edges: the component type and the sorted element indices).
struct SetMember
{
    std::weak_ptr<Node> node;
    MFn::Type component = MFn::kInvalid;
    std::vector<int> elements;
};

struct Node : std::enable_shared_from_this<Node>
{
    ~Node();

    std::string name;
    NodeType* type = nullptr;
    bool alive = true;
    std::vector<AttributePtr> dynamicAttributes;
    std::map<PlugKey, PlugValue> values;
    MPxNode* user = nullptr;   // plug-in node object, owned
    MPxSurfaceShapeUI* ui = nullptr;   // plug-in shapes: its user-interface object, owned, made when first asked for
    std::weak_ptr<Node> parent;
    std::vector<std::weak_ptr<Node>> children;
    std::set<PlugKey> computing;
    int drawDirtyCount = 0;
    std::string uuid;                          // random, given at creation
    std::vector<MPoint> curvePoints;           // NURBS curves: the control points of a linear curve
    std::vector<SetMember> setMembers;   // object sets, in the order they were added
    int setRestriction = 0;              // object sets: an MFnSet::Restriction

    // Every attribute: the type's (base types first), then dynamic ones.
    std::vector<AttributePtr> attributes() const;
    // Top-level or child attribute by long or short name.
    AttributePtr findAttribute(std::string const& name) const;
    AttributePtr sharedAttribute(Attribute const* attribute) const;
    void destroyUser();
    // Takes the node out of its parent's children; its own link to the
    // parent stays.
    void leaveParentsChildren();
};

struct Connection
{
    NodePtr sourceNode;
    AttributePtr sourceAttribute;
    int sourceIndex = -1;
    NodePtr destinationNode;
    AttributePtr destinationAttribute;
    int destinationIndex = -1;
};

struct Callback
{
    enum Kind
    {
        DirtyPlug,
        NameChanged,
        PreRemoval,
        NodeAdded,
        NodeRemoved,
        ConnectionMade,
        TimeChange,
        SceneEvent,
        NamedEvent,
        SetMembersModified
    };
    Kind kind;
    std::weak_ptr<Node> node;
    void* function = nullptr;
    void* clientData = nullptr;
    int message = 0;
    std::string name;   // node type filter or event name
};

struct CommandType
{
    std::string name;
    MCreatorFunction creator = nullptr;
    MCreateSyntaxFunction syntax = nullptr;
    Plugin* owner = nullptr;
};

struct DataType
{
    std::string name;
    unsigned id = 0;
    MCreatorFunction creator = nullptr;
    MPxData::Type kind = MPxData::kData;
    Plugin* owner = nullptr;
};

struct Plugin
{
    std::string name;
    std::string path;
    std::string vendor = "Unknown";
    std::string version = "Unknown";
    std::string apiVersion = "Any";
    void* handle = nullptr;
};

struct Result
{
    enum Type
    {
        None,
        Int,
        Double,
        String,
        IntArray,
        DoubleArray,
        StringArray
    };
    Type type = None;
    std::vector<std::string> values;
    std::string text() const;
    bool isArray() const { return type == IntArray || type == DoubleArray || type == StringArray; }
};

class Scene
{
public:
    static Scene& get();

    // ---- types and nodes
    NodeType* findType(std::string const& name) const;
    NodeType* findType(unsigned id) const;
    NodePtr createNode(std::string const& typeName, std::string const& name, NodePtr parent, MStatus& status);
    void deleteNode(NodePtr const& node);
    NodePtr findNode(std::string const& name) const;
    std::string uniqueName(std::string const& wanted) const;
    void renameNode(NodePtr const& node, std::string const& name);
    void clear();
    std::vector<NodePtr> const& nodes() const { return m_nodes; }

    // ---- plugs
    PlugValue& storage(Node& node, PlugKey const& key);
    // The value of a plug after pulling its source or computing it.
    PlugValue const& evaluate(NodePtr const& node, PlugKey const& key);
    MStatus setValue(NodePtr const& node, PlugKey const& key, PlugValue value);
    // Marks what the plug affects dirty and tells the callbacks.
    void propagateDirty(NodePtr const& node, PlugKey const& key);
    bool isComputed(Node const& node, Attribute const* attribute) const;
    bool isAlwaysDirty(Node const& node, Attribute const* attribute) const;
    std::vector<int> elementIndices(Node const& node, Attribute const* attribute) const;
    // Removes an element of an array (its children's values and its
    // connections with it), as the host's removeMultiInstance does.
    MStatus removeElement(NodePtr const& node, Attribute const* attribute, int index);
    Connection const* incoming(Node const& node, PlugKey const& key) const;
    std::vector<Connection> outgoing(Node const& node, PlugKey const& key) const;
    MStatus connect(MPlug const& source, MPlug const& destination, bool force);
    MStatus disconnect(MPlug const& source, MPlug const& destination);
    std::vector<Connection> const& connections() const { return m_connections; }

    // ---- DAG
    MMatrix localMatrix(Node& node);
    MMatrix worldMatrix(NodePtr const& node);

    // ---- callbacks
    MCallbackId addCallback(Callback callback);
    bool removeCallback(MCallbackId id);
    void fireNodeEvent(Callback::Kind kind, NodePtr const& node);
    void fireNameChanged(NodePtr const& node, std::string const& previous);
    void fireConnection(MPlug const& source, MPlug const& destination, bool made);
    void fireScene(int message);
    void fireEvent(std::string const& name);
    void fireTimeChange();
    void fireSetMembersModified(NodePtr const& set);

    // ---- time and selection
    double time() const;
    void setTime(double frames);
    std::vector<NodePtr> selection;
    // The soft selection's weighted components, while soft selection is on.
    MSelectionList richSelection;
    bool softSelection = false;

    // ---- registration
    NodeType* initializing = nullptr;
    Plugin* loading = nullptr;
    std::map<std::string, std::unique_ptr<NodeType>> types;
    std::map<std::string, DataType> dataTypes;
    std::map<std::string, CommandType> commands;
    std::map<std::string, std::unique_ptr<Plugin>> plugins;
    DataType const* findDataType(unsigned id) const;

    // ---- display and results
    void display(int level, std::string const& text);   // 0 info, 1 warning, 2 error
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> infos;
    bool echo = true;
    int mayaState = 1;
    Result result;
    std::vector<std::string> scriptPaths;

private:
    Scene();
    void registerBuiltinTypes();
    PlugValue const& evaluateOnce(NodePtr const& node, PlugKey const& key);
    void makeDefaultNodes();
    void markDirty(NodePtr const& node, PlugKey const& key, std::set<std::pair<Node*, PlugKey>>& visited,
                     std::vector<std::pair<NodePtr, PlugKey>>& fired);
    void walk(NodePtr const& node, PlugKey const& key, std::set<std::pair<Node*, PlugKey>>& visited,
                std::vector<std::pair<NodePtr, PlugKey>>& fired, bool intoChildren);

    std::vector<NodePtr> m_nodes;
    std::vector<Connection> m_connections;
    std::map<MCallbackId, Callback> m_callbacks;
    MCallbackId m_nextCallback = 1;
};

// What the public handles (MObject, MPlug, the data handles and blocks, a
// plug-in node) refer to: for the host library only, as their members are
// private to everyone else.
struct Handles
{
    template <typename T>
    static decltype(auto) node(T&& handle) { return (handle.m_node); }
    template <typename T>
    static decltype(auto) attribute(T&& handle) { return (handle.m_attribute); }
    template <typename T>
    static decltype(auto) index(T&& handle) { return (handle.m_index); }
    template <typename T>
    static decltype(auto) data(T&& handle) { return (handle.m_data); }
    template <typename T>
    static decltype(auto) plugin(T&& handle) { return (handle.m_plugin); }
    template <typename T>
    static decltype(auto) indices(T&& handle) { return (handle.m_indices); }
    template <typename T>
    static decltype(auto) position(T&& handle) { return (handle.m_position); }
    static QuorHost::Node*& hostNode(MPxNode& node) { return node.m_hostNode; }
    // The items of the value arrays and of selection lists, the nodes of a
    // DAG path.
    template <typename T>
    static decltype(auto) items(T&& handle) { return (handle.m_items); }
    template <typename T>
    static decltype(auto) nodes(T&& handle) { return (handle.m_nodes); }
    // The selected components of a surface shape.
    template <typename T>
    static decltype(auto) activeComponents(T&& shape) { return (shape.m_activeComponents); }
    // The flags of a syntax.
    template <typename T>
    static decltype(auto) flags(T&& syntax) { return (syntax.m_flags); }
    // What the host sets on a command before running it.
    template <typename T>
    static decltype(auto) commandName(T&& command) { return (command.m_commandName); }
    template <typename T>
    static decltype(auto) commandString(T&& command) { return (command.m_commandString); }
    template <typename T>
    static decltype(auto) contextSyntax(T&& command) { return (command.m_syntax); }
    template <typename T>
    static decltype(auto) contextParser(T&& command) { return (command.m_parser); }
};

// Stores a status where the caller asked for one.
inline void report(MStatus* status, MStatus value)
{
    if (status)
        *status = value;
}

// Handles for the public types.
MObject nodeObject(NodePtr const& node);
MObject attributeObject(AttributePtr const& attribute);
MObject dataObject(DataPtr const& data);
MPlug makePlug(NodePtr const& node, AttributePtr const& attribute, int index = -1);
// "node.attribute[index].child" into a plug; a null plug when it names none.
MPlug plugByName(std::string const& text, MStatus& status);
std::string plugName(MPlug const& plug, bool longNames = true);

// The control points every surface shape has: the array "controlPoints"
// with the children "xValue", "yValue" and "zValue"; handled internally.
AttributePtr const& controlPointsAttribute();

// Curve data holding a linear curve through the points.
MObject curveData(std::vector<MPoint> points);

// A plug's value as MPlug's getters and setters see it (internal values
// through the node, connections pulled, outputs computed).
PlugValue const* readPlug(MPlug const& plug, MStatus* status);
MStatus writePlug(MPlug const& plug, PlugValue value);

// Scene files (QuorHostFiles.cpp): the whole scene in the ASCII or the binary
// form, written under a temporary name and renamed into place; opening
// replaces the scene with the file's.
MStatus saveScene(std::string const& path, bool binary);
// The current scene file's path; empty while the scene has no name.
std::string& currentFileName();
MStatus openScene(std::string const& path);

// Animation (QuorHostAnimation.cpp). The value of keys (time, value, time,
// value ... by increasing time) at a time: linear between keys, flat outside.
double animationValue(std::vector<double> const& keys, double time);
// Sets a key on the plug, making its animation curve (driven by the scene's
// time) on its first key.
MStatus setKey(MPlug const& plug, double time, double value);

// Object set membership and mesh components (QuorHostSets.cpp).
// A component object of the type holding the elements.
MObject componentObject(MFn::Type type, std::vector<int> const& elements);
// The type and elements of a component object; false for anything else.
bool componentElements(MObject const& component, MFn::Type& type, std::vector<int>& elements);
// The mesh shape of a node: itself, or the one mesh under a transform.
NodePtr meshShapeOf(NodePtr const& node);
// Adds to a set or removes from it a whole node (component kInvalid) or
// mesh components, as MFnSet does; tells the set's watchers of a change.
MStatus addToSet(NodePtr const& set, NodePtr const& member, MFn::Type component, std::vector<int> elements);
MStatus removeFromSet(NodePtr const& set, NodePtr const& member, MFn::Type component,
                      std::vector<int> const& elements);
// A member's names as the "sets" query gives them: the node, or the mesh
// with each run of its components ("planeShape.f[0:3]", "planeShape.f[5]").
std::vector<std::string> memberNames(SetMember const& member);
// "mesh.f[...]" or "mesh.vtx[...]" (also through the mesh's transform) into
// a mesh path and a component; kNotFound when the text names none.
MStatus addMeshComponentByName(std::string const& text, MSelectionList& list);

// The command language.
MStatus executeScript(std::string const& text, Result& result);
// The words of text's statements, as the command language reads them (quotes
// removed); false with a message when the text does not read.
bool splitStatements(std::string const& text, std::vector<std::vector<std::string>>& statements,
                     std::string& error);
bool commandExists(std::string const& name);

} // namespace QuorHost
