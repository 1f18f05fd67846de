// The in-memory scene: node types and nodes, plug values, connections, dirty
// propagation along attributeAffects, compute pulled on read, the DAG and
// callbacks.
#include "QuorHostScene.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <cmath>
#include <iostream>
#include <sstream>

#include <maya/MBoundingBox.h>
#include <maya/MPlugArray.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MMatrix.h>
#include <maya/MMessage.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MPxSurfaceShapeUI.h>
#include <maya/MTime.h>

namespace QuorHost
{

namespace
{

// A version-4 UUID in its text form, as the host gives every node.
std::string randomUuid()
{
    static std::mt19937_64 generator{std::random_device{}()};
    // The masks fix the two fields that a version-4 UUID prescribes and leave the other bits
    // random. The third group starts with 4, and the top two bits of the fourth group become
    // binary 10, so that group starts with 8, 9, a or b.
    std::uint64_t const high = (generator() & 0xffffffffffff0fffull) | 0x0000000000004000ull;
    std::uint64_t const low = (generator() & 0x3fffffffffffffffull) | 0x8000000000000000ull;
    // The text takes 32 hex digits and 4 dashes, 36 characters plus the terminator, which fits
    // into 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xffff), static_cast<unsigned>(high & 0xffff),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xffffffffffffull));
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Small pieces

bool Attribute::isScalar() const
{
    // These two kinds hold a single number. A numeric attribute with children, such as translate,
    // is not scalar: its children hold the numbers, and evaluate and compatible treat it as a
    // compound.
    if (kind == AttrKind::Enum || kind == AttrKind::Unit)
        return true;
    return kind == AttrKind::Numeric && children.empty();
}

bool Attribute::holdsText() const
{
    return kind == AttrKind::Typed && dataType == MFnData::kString;
}

// The Data owns its user object, so a pointer handed to it must not be deleted elsewhere.
Data::~Data()
{
    delete user;
}

Node::~Node()
{
    destroyUser();
}

// Each pointer is cleared before its object is deleted, so code that runs in a destructor and
// looks at the node finds null and not an object half torn down. The drawing object goes before
// the node object. A second call does nothing, which lets both deleteNode and the destructor call
// it.
void Node::destroyUser()
{
    MPxSurfaceShapeUI* const drawing = ui;
    ui = nullptr;
    delete drawing;
    MPxNode* const object = user;
    user = nullptr;
    delete object;
}

// The parent holds its children weakly, so its list is searched by locking the entries. That works
// only while the node is still owned: once ~Node runs, lock() gives null. deleteNode therefore
// calls this while it still has the node.
void Node::leaveParentsChildren()
{
    NodePtr const above = parent.lock();
    if (!above)
        return;
    auto& siblings = above->children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](std::weak_ptr<Node> const& w) { return w.lock().get() == this; }),
                   siblings.end());
}

// The walk starts at the type itself, so a type is also its own kind. For a mesh, "shape" is found
// by way of "surfaceShape".
bool NodeType::isA(std::string const& typeName) const
{
    for (NodeType const* type = this; type; type = type->base)
        if (type->name == typeName)
            return true;
    return false;
}

// The chain is gathered from the type up to the root and then read backwards, so inherited
// attributes come first, then the type's own, then the dynamic ones. As findIn takes the first
// match, an inherited name wins over the same name further down. The list is built at each call,
// so attributes added to a base type later show up as well.
std::vector<AttributePtr> Node::attributes() const
{
    std::vector<NodeType const*> chain;
    for (NodeType const* t = type; t; t = t->base)
        chain.push_back(t);
    std::vector<AttributePtr> all;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        all.insert(all.end(), (*it)->attributes.begin(), (*it)->attributes.end());
    all.insert(all.end(), dynamicAttributes.begin(), dynamicAttributes.end());
    return all;
}

namespace
{

// The search goes depth first: the children of an attribute are tried before its next sibling,
// which is how "tx" is found inside "translate". Long and short names count alike.
AttributePtr findIn(std::vector<AttributePtr> const& list, std::string const& name)
{
    for (AttributePtr const& attribute : list)
    {
        if (attribute->longName == name || attribute->shortName == name)
            return attribute;
        if (AttributePtr const child = findIn(attribute->children, name))
            return child;
    }
    return nullptr;
}

// Keys and affects pairs hold raw pointers, while plugs need the shared one. This finds the owner
// of a raw pointer by identity; null means that the attribute does not belong to the list.
AttributePtr findShared(std::vector<AttributePtr> const& list, Attribute const* wanted)
{
    for (AttributePtr const& attribute : list)
    {
        if (attribute.get() == wanted)
            return attribute;
        if (AttributePtr const child = findShared(attribute->children, wanted))
            return child;
    }
    return nullptr;
}

} // namespace

AttributePtr Node::findAttribute(std::string const& name) const
{
    return findIn(attributes(), name);
}

AttributePtr Node::sharedAttribute(Attribute const* attribute) const
{
    return findShared(attributes(), attribute);
}

std::string Result::text() const
{
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i)
        joined += (i ? " " : "") + values[i];
    return joined;
}

MObject nodeObject(NodePtr const& node)
{
    MObject object;
    QuorHost::Handles::node(object) = node;
    return object;
}

MObject attributeObject(AttributePtr const& attribute)
{
    MObject object;
    QuorHost::Handles::attribute(object) = attribute;
    return object;
}

MObject dataObject(DataPtr const& data)
{
    MObject object;
    QuorHost::Handles::data(object) = data;
    return object;
}

// An index of -1 stands for the plug itself or for an array as a whole; 0 and above name an
// element by its logical index.
MPlug makePlug(NodePtr const& node, AttributePtr const& attribute, int index)
{
    MPlug plug;
    QuorHost::Handles::node(plug) = node;
    QuorHost::Handles::attribute(plug) = attribute;
    QuorHost::Handles::index(plug) = index;
    return plug;
}

// ---------------------------------------------------------------------------
// Built-in node types

namespace
{

AttributePtr numeric(std::string const& longName, std::string const& shortName, int type, double value)
{
    auto attribute = std::make_shared<Attribute>();
    attribute->longName = longName;
    attribute->shortName = shortName;
    attribute->kind = AttrKind::Numeric;
    attribute->numericType = type;
    attribute->defaultNumber = value;
    attribute->added = true;
    return attribute;
}

AttributePtr triple(std::string const& longName, std::string const& shortName, char const* suffixes, double value,
                    bool writable)
{
    auto parent = numeric(longName, shortName, MFnNumericData::k3Double, 0.0);
    for (int i = 0; i < 3; ++i)
    {
        // The suffix letter makes both names: "translate" and "t" with "x" give "translateX" and
        // "tx". The default goes to the child, since the children hold the numbers.
        auto child = numeric(longName + char(std::toupper(suffixes[i])), shortName + suffixes[i],
                             MFnNumericData::kDouble, value);
        // A raw pointer back to the parent, which owns its children and so has to outlive the use
        // of this link.
        child->parent = parent.get();
        child->writable = writable;
        parent->children.push_back(child);
    }
    parent->writable = writable;
    return parent;
}

AttributePtr typed(std::string const& longName, std::string const& shortName, int dataType)
{
    auto attribute = std::make_shared<Attribute>();
    attribute->longName = longName;
    attribute->shortName = shortName;
    attribute->kind = AttrKind::Typed;
    attribute->dataType = dataType;
    attribute->added = true;
    return attribute;
}

AttributePtr message(std::string const& longName, std::string const& shortName)
{
    auto attribute = std::make_shared<Attribute>();
    attribute->longName = longName;
    attribute->shortName = shortName;
    attribute->kind = AttrKind::Message;
    attribute->added = true;
    return attribute;
}

// The compound and its children are both entered as sources, because walk compares the changed
// attribute with the first of a pair by identity. Only the source side is expanded, by one level.
void affectsWithChildren(NodeType& type, Attribute const* from, Attribute const* to)
{
    type.affects.emplace_back(from, to);
    for (AttributePtr const& child : from->children)
        type.affects.emplace_back(child.get(), to);
}

// The six numbers go straight into storage and not through setValue, which would send out
// dirtiness in the middle of a read. An empty box is written as the origin for both corners, so
// readers get six zeros.
void writeBox(Node& node, MBoundingBox const& box)
{
    Scene& scene = Scene::get();
    AttributePtr const minimum = node.findAttribute("boundingBoxMin");
    AttributePtr const maximum = node.findAttribute("boundingBoxMax");
    MPoint const low = box.isEmpty() ? MPoint() : box.min();
    MPoint const high = box.isEmpty() ? MPoint() : box.max();
    for (int i = 0; i < 3; ++i)
    {
        PlugValue& a = scene.storage(node, PlugKey{minimum->children[i].get(), -1});
        a.number = low[static_cast<unsigned>(i)];
        a.set = true;
        PlugValue& b = scene.storage(node, PlugKey{maximum->children[i].get(), -1});
        b.number = high[static_cast<unsigned>(i)];
        b.set = true;
    }
}

MBoundingBox meshBox(Node& node)
{
    MBoundingBox box;
    AttributePtr const out = node.findAttribute("outMesh");
    // Reading outMesh through evaluate pulls a connected inMesh first, so the box fits the current
    // geometry. Without mesh data the box stays empty. The points are taken as they are, in the
    // mesh's own space.
    PlugValue const& value = Scene::get().evaluate(node.shared_from_this(), PlugKey{out.get(), -1});
    if (value.data && value.data->mesh)
        for (MPoint const& p : value.data->mesh->points)
            box.expand(p);
    return box;
}

} // namespace

namespace
{

// Registers a type under its name, below the named base (none for the root type).
NodeType* addType(Scene& scene, std::string const& name, std::string const& base, MFn::Type api, bool dag)
{
    auto type = std::make_unique<NodeType>();
    type->name = name;
    type->apiType = api;
    type->dag = dag;
    // The base is looked up once, here, so it has to be registered before the types derived from
    // it.
    type->base = base.empty() ? nullptr : scene.findType(base);
    // Taken before the move into the map. It stays valid afterwards, since the map takes over the
    // unique_ptr and the object itself does not move.
    NodeType* const raw = type.get();
    scene.types[name] = std::move(type);
    return raw;
}

// What the DAG types below dagNode share: its type (whose compute writes the
// bounding box) and the world matrix that transforms and shapes feed.
struct DagBasics
{
    NodeType* dag = nullptr;
    // Later types name this very attribute in their affects pairs. Those compare by identity, so
    // it has to be the one registered on dagNode.
    AttributePtr worldMatrix;
};

// The root type and the DAG node: visibility, bounding box and world matrix.
DagBasics addNodeAndDagTypes(Scene& scene)
{
    NodeType* node = addType(scene, "node", "", MFn::kDependencyNode, false);
    node->attributes.push_back(message("message", "msg"));

    NodeType* dag = addType(scene, "dagNode", "node", MFn::kDagNode, true);
    dag->attributes.push_back(numeric("visibility", "v", MFnNumericData::kBoolean, 1.0));
    AttributePtr const boxMin = triple("boundingBoxMin", "bbmn", "xyz", 0.0, false);
    AttributePtr const boxMax = triple("boundingBoxMax", "bbmx", "xyz", 0.0, false);
    for (AttributePtr const& box : {boxMin, boxMax})
    {
        box->storable = false;
        for (AttributePtr const& child : box->children)
        {
            child->storable = false;
            // The children are listed and not the box itself, as they hold the numbers. evaluate
            // recognises such a compound by looking at its first child.
            dag->alwaysDirty.insert(child.get());
        }
        dag->attributes.push_back(box);
    }
    AttributePtr const worldMatrix = typed("worldMatrix", "wm", MFnData::kMatrix);
    worldMatrix->kind = AttrKind::Matrix;
    worldMatrix->array = true;
    worldMatrix->writable = false;
    worldMatrix->storable = false;
    dag->attributes.push_back(worldMatrix);
    // The bounding box of a shape comes from the shape; a transform has none of its own.
    dag->compute = [](Node& n, PlugKey const& key, PlugValue&) {
        // One call fills both corners whichever child was asked for, so the key is not needed. A
        // mesh is measured from its points, and a plug-in shape is asked for its box if it says
        // that it is bounded. The rest keep the empty box, which writeBox turns into zeros.
        MBoundingBox box;
        if (n.type->isA("mesh"))
            box = meshBox(n);
        else if (auto* shape = dynamic_cast<MPxSurfaceShape*>(n.user))
        {
            if (shape->isBounded())
                box = shape->boundingBox();
        }
        writeBox(n, box);
        (void)key;
        return true;
    };

    return DagBasics{dag, worldMatrix};
}

// Transforms, whose translate, rotate and scale make the world matrix, and
// the shape and surface shape types.
void addTransformAndShapeTypes(Scene& scene, DagBasics const& basics)
{
    NodeType* const dag = basics.dag;
    AttributePtr const& worldMatrix = basics.worldMatrix;
    NodeType* transform = addType(scene, "transform", "dagNode", MFn::kTransform, true);
    AttributePtr const translate = triple("translate", "t", "xyz", 0.0, true);
    AttributePtr const rotate = triple("rotate", "r", "xyz", 0.0, true);
    // Scale starts at 1 where the other two start at 0, so an untouched transform gives the
    // identity matrix.
    AttributePtr const scale = triple("scale", "s", "xyz", 1.0, true);
    for (AttributePtr const& a : {translate, rotate, scale})
    {
        transform->attributes.push_back(a);
        affectsWithChildren(*transform, a.get(), worldMatrix.get());
    }
    transform->compute = dag->compute;

    NodeType* shape = addType(scene, "shape", "dagNode", MFn::kShape, true);
    // This flag makes createNode supply a transform when no parent is given. It has to be set on
    // the derived shape types too, as addType copies nothing from the base.
    shape->shape = true;
    shape->compute = dag->compute;
    NodeType* surface = addType(scene, "surfaceShape", "shape", MFn::kSurface, true);
    surface->shape = true;
    surface->attributes.push_back(controlPointsAttribute());
    surface->compute = dag->compute;
}

// Meshes: inMesh, outMesh and worldMesh.
void addMeshType(Scene& scene, DagBasics const& basics)
{
    NodeType* const dag = basics.dag;
    AttributePtr const& worldMatrix = basics.worldMatrix;
    NodeType* mesh = addType(scene, "mesh", "surfaceShape", MFn::kMesh, true);
    mesh->shape = true;
    AttributePtr const inMesh = typed("inMesh", "i", MFnData::kMesh);
    inMesh->storable = false;
    AttributePtr const outMesh = typed("outMesh", "o", MFnData::kMesh);
    AttributePtr const worldMesh = typed("worldMesh", "w", MFnData::kMesh);
    worldMesh->array = true;
    worldMesh->writable = false;
    worldMesh->storable = false;
    mesh->attributes.push_back(inMesh);
    mesh->attributes.push_back(outMesh);
    mesh->attributes.push_back(worldMesh);
    mesh->attributes.push_back(message("referenceObject", "rob"));
    mesh->attributes.push_back(numeric("smoothShading", "smo", MFnNumericData::kBoolean, 1.0));
    // These pairs form a chain: new input geometry dirties outMesh, and outMesh dirties worldMesh.
    // A move of the shape's transform reaches worldMesh through worldMatrix, without new geometry.
    mesh->affects.emplace_back(inMesh.get(), outMesh.get());
    mesh->affects.emplace_back(outMesh.get(), worldMesh.get());
    mesh->affects.emplace_back(worldMatrix.get(), worldMesh.get());
    // outMesh follows a connected inMesh and otherwise keeps the geometry it
    // holds; worldMesh hands on outMesh (its points are read through the DAG
    // path in world space).
    mesh->compute = [dagCompute = dag->compute, inMesh, outMesh](Node& n, PlugKey const& key, PlugValue& value) {
        Scene& scene = Scene::get();
        NodePtr const self = n.shared_from_this();
        if (key.attribute == outMesh.get())
        {
            if (scene.incoming(n, PlugKey{inMesh.get(), -1}))
            {
                // The data pointer is handed on and the geometry is not duplicated, so inMesh,
                // outMesh and worldMesh refer to the same object. A change made to it through one
                // plug shows in the others.
                value.data = scene.evaluate(self, PlugKey{inMesh.get(), -1}).data;
                value.set = true;
            }
            value.dirty = false;
            return true;
        }
        if (key.attribute->longName == "worldMesh")
        {
            value.data = scene.evaluate(self, PlugKey{outMesh.get(), -1}).data;
            value.set = true;
            value.dirty = false;
            return true;
        }
        // The rest, the bounding box among it, goes to the compute of dagNode. It has to be called
        // by hand here because evaluateOnce runs just one compute per plug.
        return dagCompute(n, key, value);
    };
}

// NURBS curves: worldSpace and the curve's own control points.
void addCurveType(Scene& scene, DagBasics const& basics)
{
    NodeType* const dag = basics.dag;
    AttributePtr const& worldMatrix = basics.worldMatrix;
    NodeType* curve = addType(scene, "nurbsCurve", "shape", MFn::kNurbsCurve, true);
    curve->shape = true;
    // "worldSpace": the curve as data, its points in world space; read afresh every time.
    AttributePtr const worldSpace = typed("worldSpace", "ws", MFnData::kNurbsCurve);
    worldSpace->array = true;
    worldSpace->writable = false;
    worldSpace->storable = false;
    curve->attributes.push_back(worldSpace);
    curve->alwaysDirty.insert(worldSpace.get());
    // "controlPoints": the curve's own points, read from the curve and written
    // into it (Scene::setValue); the file keeps the points themselves.
    AttributePtr const curvePoints = triple("controlPoints", "cp", "xyz", 0.0, true);
    curvePoints->array = true;
    curvePoints->storable = false;
    for (AttributePtr const& child : curvePoints->children)
    {
        // triple has named the children "controlPointsX" and so on. The last letter in lower case
        // gives the new names: "xValue" with "xv", "yValue" with "yv" and "zValue" with "zv".
        char const axis = static_cast<char>(std::tolower(child->longName.back()));
        child->longName = std::string(1, axis) + "Value";
        child->shortName = std::string(1, axis) + "v";
        child->storable = false;
        // The numbers live in Node::curvePoints and the plug value is a copy of them, so the plug
        // is read again from the curve at each evaluation.
        curve->alwaysDirty.insert(child.get());
    }
    curve->attributes.push_back(curvePoints);
    // As in the host, the world matrix and the points reach worldSpace and what it feeds.
    curve->affects.emplace_back(worldMatrix.get(), worldSpace.get());
    affectsWithChildren(*curve, curvePoints.get(), worldSpace.get());
    curve->compute = [dagCompute = dag->compute](Node& n, PlugKey const& key, PlugValue& value) {
        Attribute const* parent = key.attribute->parent;
        if (parent && parent->longName == "controlPoints")
        {
            // The child's place among its siblings is the coordinate to read: "yValue" is the
            // second child, so axis 1 picks y.
            int const axis = static_cast<int>(std::find_if(parent->children.begin(), parent->children.end(),
                                                           [&](AttributePtr const& c) {
                                                               return c.get() == key.attribute;
                                                           }) -
                                              parent->children.begin());
            // An index past the last point reads as 0, and so does the plug without an element,
            // whose index is -1. Writing to such an index is refused in setValue.
            bool const inside = key.index >= 0 && static_cast<std::size_t>(key.index) < n.curvePoints.size();
            value.number = inside ? n.curvePoints[static_cast<std::size_t>(key.index)][static_cast<unsigned>(axis)] : 0.0;
            value.set = true;
            value.dirty = false;
            return true;
        }
        if (key.attribute->longName != "worldSpace")
            return dagCompute(n, key, value);
        // The points are transformed into a new list, so the curve's own points stay in local
        // space. The point stands on the left of the matrix, in keeping with localMatrix.
        MMatrix const world = Scene::get().worldMatrix(n.shared_from_this());
        std::vector<MPoint> points;
        for (MPoint const& p : n.curvePoints)
            points.push_back(p * world);
        value.data = QuorHost::Handles::data(curveData(std::move(points)));
        value.set = true;
        value.dirty = false;
        return true;
    };
}

// Object sets, animation curves and the time node.
void addSetAnimationAndTimeTypes(Scene& scene)
{
    // Object sets keep their members in the node (SetMember); a layer set
    // says so in "isLayer".
    NodeType* objectSet = addType(scene, "objectSet", "node", MFn::kSet, false);
    objectSet->attributes.push_back(numeric("isLayer", "il", MFnNumericData::kBoolean, 0.0));

    // Animation curves (QuorHostAnimation.cpp): keys of time and value in
    // "keyTimeValue", joined linearly and held flat outside them; "output" is
    // the value at "input", which setKeyframe connects to the scene time.
    NodeType* animCurve = addType(scene, "animCurve", "node", MFn::kAnimCurve, false);
    AttributePtr const animInput = numeric("input", "i", MFnNumericData::kDouble, 0.0);
    AttributePtr const keys = typed("keyTimeValue", "ktv", MFnData::kDoubleArray);
    AttributePtr const animOutput = numeric("output", "o", MFnNumericData::kDouble, 0.0);
    animOutput->writable = false;
    animOutput->storable = false;
    for (AttributePtr const& a : {animInput, keys, animOutput})
        animCurve->attributes.push_back(a);
    animCurve->affects.emplace_back(animInput.get(), animOutput.get());
    animCurve->affects.emplace_back(keys.get(), animOutput.get());
    // Both inputs are pulled through evaluate, so a connection from the time node into "input" is
    // followed before the keys are looked up. A curve without key data gives 0.
    animCurve->compute = [animInput, keys](Node& n, PlugKey const&, PlugValue& value) {
        Scene& scene = Scene::get();
        NodePtr const self = n.shared_from_this();
        double const at = scene.evaluate(self, PlugKey{animInput.get(), -1}).number;
        PlugValue const& stored = scene.evaluate(self, PlugKey{keys.get(), -1});
        value.number = stored.data ? animationValue(stored.data->doubles, at) : 0.0;
        value.set = true;
        value.dirty = false;
        return true;
    };
    // These types add nothing of their own: their attributes, affects pairs and compute are found
    // through the base chain.
    for (char const* kind : {"animCurveTL", "animCurveTA", "animCurveTU"})
        addType(scene, kind, "animCurve", MFn::kAnimCurve, false);

    NodeType* time = addType(scene, "time", "node", MFn::kTime, false);
    auto outTime = std::make_shared<Attribute>();
    outTime->longName = "outTime";
    outTime->shortName = "o";
    outTime->kind = AttrKind::Unit;
    outTime->unitType = MFnUnitAttribute::kTime;
    // Frame 1 is also where clear() puts the time, and time() falls back on this default while no
    // value is stored.
    outTime->defaultNumber = 1.0;
    outTime->added = true;
    time->attributes.push_back(outTime);
}

// Shading groups and the dynamics fields.
void addShadingAndFieldTypes(Scene& scene)
{
    NodeType* const shape = scene.findType("shape");
    // Shading: a shape's instance joins a shading group through its
    // instObjGroups element, connected to one of the group's dagSetMembers.
    AttributePtr const instObjGroups = message("instObjGroups", "iog");
    instObjGroups->array = true;
    // The attribute joins "shape" after mesh and nurbsCurve were registered. They have it all the
    // same, since Node::attributes walks the base chain at each call.
    shape->attributes.push_back(instObjGroups);
    NodeType* shadingEngine = addType(scene, "shadingEngine", "objectSet", MFn::kShadingEngine, false);
    AttributePtr const dagSetMembers = message("dagSetMembers", "dsm");
    dagSetMembers->array = true;
    shadingEngine->attributes.push_back(dagSetMembers);
    // The surface shader node's message goes to the group's surfaceShader.
    shadingEngine->attributes.push_back(message("surfaceShader", "ss"));
    // Dynamics fields (QuorHostFields.cpp): a uniform push along "direction"
    // and a drag against the velocity, both scaled by "magnitude".
    NodeType* field = addType(scene, "field", "node", MFn::kField, false);
    field->attributes.push_back(numeric("magnitude", "m", MFnNumericData::kDouble, 1.0));
    NodeType* uniform = addType(scene, "uniformField", "field", MFn::kField, false);
    AttributePtr const direction = triple("direction", "d", "xyz", 0.0, true);
    // A new uniform field points along x: its children start as 1, 0 and 0.
    direction->children[0]->defaultNumber = 1.0;
    uniform->attributes.push_back(direction);
    addType(scene, "dragField", "field", MFn::kField, false);
}

} // namespace

// The order is binding. The first call supplies the basics that the next three use, and the last
// one needs "shape" and "objectSet" to exist already.
void Scene::registerBuiltinTypes()
{
    DagBasics const basics = addNodeAndDagTypes(*this);
    addTransformAndShapeTypes(*this, basics);
    addMeshType(*this, basics);
    addCurveType(*this, basics);
    addSetAnimationAndTimeTypes(*this);
    addShadingAndFieldTypes(*this);
}

// Types come first, as createNode has to find "time". All of this runs while the static in get()
// is still being initialised, and calling get() again at that point is undefined. The helpers that
// add types receive the scene as an argument, and the compute functions that do call get() are
// stored here and run later.
Scene::Scene()
{
    registerBuiltinTypes();
    makeDefaultNodes();
}

Scene& Scene::get()
{
    static Scene scene;
    return scene;
}

void Scene::makeDefaultNodes()
{
    MStatus status;
    // time() and setTime() look the clock up as "time1", so it has to receive exactly that name.
    // uniqueName grants it as long as no other node holds it, which is the case in a new or just
    // emptied scene.
    createNode("time", "time1", nullptr, status);
}

NodeType* Scene::findType(std::string const& name) const
{
    auto const found = types.find(name);
    return found == types.end() ? nullptr : found->second.get();
}

NodeType* Scene::findType(unsigned id) const
{
    for (auto const& entry : types)
        if (entry.second->id == id && id != 0)
            return entry.second.get();
    return nullptr;
}

DataType const* Scene::findDataType(unsigned id) const
{
    for (auto const& entry : dataTypes)
        if (entry.second.id == id)
            return &entry.second;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Nodes

NodePtr Scene::findNode(std::string const& text) const
{
    // A DAG path names its last node.
    std::string const name = text.substr(text.rfind('|') == std::string::npos ? 0 : text.rfind('|') + 1);
    // createNode and renameNode pass names through uniqueName, so the last part of "|group1|ball1"
    // is enough to find the node. The parents given in the path are not checked.
    for (NodePtr const& node : m_nodes)
        if (node->name == name)
            return node;
    return nullptr;
}

// A free name is returned as it stands. For a taken one, the trailing digits are dropped and the
// count starts at 1, not at the old number: if "ball7" is taken, the candidates are "ball1",
// "ball2" and so on, and the first free one wins.
std::string Scene::uniqueName(std::string const& wanted) const
{
    if (!findNode(wanted))
        return wanted;
    std::size_t digits = wanted.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(wanted[digits - 1])))
        --digits;
    std::string const stem = wanted.substr(0, digits);
    for (int i = 1;; ++i)
    {
        std::string const candidate = stem + std::to_string(i);
        if (!findNode(candidate))
            return candidate;
    }
}

NodePtr Scene::createNode(std::string const& typeName, std::string const& wanted, NodePtr parent, MStatus& status)
{
    NodeType* const type = findType(typeName);
    // These four serve as bases for other types and cannot be created themselves.
    if (!type || type->name == "node" || type->name == "dagNode" || type->name == "shape" ||
        type->name == "surfaceShape")
    {
        status = MStatus(MStatus::kInvalidParameter, "Unknown node type \"" + typeName + "\"");
        return nullptr;
    }
    if (parent && (!parent->type->isA("transform")))
    {
        status = MStatus(MStatus::kInvalidParameter, "A DAG node can only be parented under a transform");
        return nullptr;
    }
    if (parent && !type->dag)
    {
        status = MStatus(MStatus::kInvalidParameter, "\"" + typeName + "\" is no DAG node and takes no parent");
        return nullptr;
    }
    // The call recurses one level, since "transform" is no shape type. If "transform1" is taken,
    // uniqueName picks the next free name. NodeAdded is fired for this transform before it is
    // fired for the shape.
    if (type->shape && !parent)
    {
        parent = createNode("transform", "transform1", nullptr, status);
        if (!parent)
            return nullptr;
    }

    auto node = std::make_shared<Node>();
    node->type = type;
    node->uuid = randomUuid();
    node->name = uniqueName(wanted.empty() ? typeName + "1" : wanted);
    if (parent)
    {
        // The links between parent and child are weak in both directions. The entry in m_nodes is
        // what keeps the node alive until deleteNode takes it out.
        node->parent = parent;
        parent->children.push_back(node);
    }
    m_nodes.push_back(node);
    ++type->instances;

    if (type->creator)
    {
        // By now the node is listed and counted, so a creator that returns nothing is undone
        // through deleteNode, which also takes back the instance count.
        node->user = static_cast<MPxNode*>(type->creator());
        if (!node->user)
        {
            deleteNode(node);
            status = MStatus(MStatus::kFailure, "The creator of \"" + typeName + "\" made no node");
            return nullptr;
        }
        // The link to the host node has to be in place before postConstructor, since plug-in code
        // there may already work with its own plugs.
        QuorHost::Handles::hostNode(*node->user) = node.get();
        node->user->postConstructor();
    }
    status = MStatus::kSuccess;
    // Fired at the end, so that callbacks meet a node whose user object is built and whose parent
    // is set.
    fireNodeEvent(Callback::NodeAdded, node);
    return node;
}

// The node is taken apart from the outside in: children, connections and set memberships first,
// then its own object and values. PreRemoval fires while the connections still exist, NodeRemoved
// once they are broken but before the user object is destroyed. Null, or a node already deleted,
// is ignored.
void Scene::deleteNode(NodePtr const& node)
{
    if (!node || !node->alive)
        return;
    // Children go first, as with the host's delete of a transform.
    std::vector<std::weak_ptr<Node>> const children = node->children;
    // A copy is walked, because deleting a child takes it out of node->children through
    // leaveParentsChildren.
    for (std::weak_ptr<Node> const& child : children)
        if (NodePtr const locked = child.lock())
            deleteNode(locked);

    fireNodeEvent(Callback::PreRemoval, node);
    // Break its connections; the nodes on the other side see the change.
    std::vector<Connection> const touching = m_connections;
    // Again a copy, since disconnect erases from m_connections. Going through disconnect also
    // applies the destination's disconnect behaviour, dirties what lies downstream and tells the
    // connection callbacks.
    for (Connection const& c : touching)
        if (c.sourceNode == node || c.destinationNode == node)
            disconnect(makePlug(c.sourceNode, c.sourceAttribute, c.sourceIndex),
                       makePlug(c.destinationNode, c.destinationAttribute, c.destinationIndex));
    fireNodeEvent(Callback::NodeRemoved, node);
    // It leaves the sets it was a member of.
    for (NodePtr const& set : std::vector<NodePtr>(m_nodes))
        if (set != node && set->alive && set->type->isA("objectSet"))
            removeFromSet(set, node, MFn::kInvalid, {});

    // Cleared before the user object is destroyed. Other holders of the pointer may keep the Node
    // itself around; for them evaluate then returns what storage holds, and setValue fails.
    node->alive = false;
    node->destroyUser();
    node->values.clear();
    node->leaveParentsChildren();
    selection.erase(std::remove(selection.begin(), selection.end(), node), selection.end());
    m_nodes.erase(std::remove(m_nodes.begin(), m_nodes.end(), node), m_nodes.end());
    --node->type->instances;
    // Callbacks watching the node are removed with it.
    for (auto it = m_callbacks.begin(); it != m_callbacks.end();)
    {
        NodePtr const watched = it->second.node.lock();
        bool const onNode = it->second.kind == Callback::DirtyPlug || it->second.kind == Callback::NameChanged ||
                            it->second.kind == Callback::PreRemoval ||
                            it->second.kind == Callback::SetMembersModified;
        // The four kinds named above are bound to one node and go if it is this one or has already
        // expired. Other kinds, such as NodeAdded or TimeChange, stay registered.
        it = onNode && (!watched || watched == node) ? m_callbacks.erase(it) : std::next(it);
    }
}

void Scene::renameNode(NodePtr const& node, std::string const& name)
{
    std::string const previous = node->name;
    if (previous == name)
        return;
    // The node still has its old name during this search, so that name counts as taken. Renaming
    // "ball1" to "ball" while another node is called "ball" gives "ball2".
    node->name = uniqueName(name);
    fireNameChanged(node, previous);
}

// Callbacks see the old scene intact at the first event and a usable new one at the second.
// setTime has to follow makeDefaultNodes, because it does nothing without a clock; it also fires
// the time callbacks. Registered types are kept, and so are callbacks that are not bound to a
// deleted node.
void Scene::clear()
{
    fireScene(1);   // kBeforeNew
    while (!m_nodes.empty())
    {
        // Delete from the top of the hierarchy.
        NodePtr root;
        for (NodePtr const& node : m_nodes)
            if (!node->parent.lock())
            {
                root = node;
                break;
            }
        // Deleting a root takes its children along, so several entries can leave m_nodes at once.
        // The search therefore starts again from the beginning on each round.
        deleteNode(root ? root : m_nodes.front());
    }
    m_connections.clear();
    selection.clear();
    richSelection.clear();
    softSelection = false;
    makeDefaultNodes();
    setTime(1.0);
    fireScene(2);   // kAfterNew
}

// ---------------------------------------------------------------------------
// Plugs

PlugValue& Scene::storage(Node& node, PlugKey const& key)
{
    // Looking a plug up creates its entry, filled with the attribute's defaults. For arrays this
    // has an effect: touching element 7 makes elementIndices list 7 from then on. Where a look
    // must leave no trace, search node.values directly, as time() does.
    auto found = node.values.find(key);
    if (found != node.values.end())
        return found->second;
    PlugValue value;
    value.number = key.attribute->defaultNumber;
    value.text = key.attribute->defaultText;
    return node.values.emplace(key, value).first->second;
}

// Computed means listed as always dirty, or named as the target of an affects pair, on the type or
// one of its bases. An attribute that is neither, such as translateX, is plain storage, and
// evaluateOnce returns what was set even if it is marked dirty.
bool Scene::isComputed(Node const& node, Attribute const* attribute) const
{
    for (NodeType const* type = node.type; type; type = type->base)
    {
        if (type->alwaysDirty.count(attribute))
            return true;
        for (auto const& relation : type->affects)
            if (relation.second == attribute)
                return true;
    }
    return false;
}

// The match is exact, index included. A connection into the parent compound is not found here, so
// evaluateOnce asks for that separately. A plug has one match at most, as connect refuses or
// replaces a second source. The pointer leads into m_connections and must not be used after a
// connect or disconnect.
Connection const* Scene::incoming(Node const& node, PlugKey const& key) const
{
    for (Connection const& c : m_connections)
        if (c.destinationNode.get() == &node && c.destinationAttribute.get() == key.attribute &&
            c.destinationIndex == key.index)
            return &c;
    return nullptr;
}

// With an index of -1 the connections of an array's elements are gathered too, so dirtying a whole
// array reaches what hangs on its elements. With index 2, only those from element 2 are returned.
std::vector<Connection> Scene::outgoing(Node const& node, PlugKey const& key) const
{
    std::vector<Connection> found;
    for (Connection const& c : m_connections)
        if (c.sourceNode.get() == &node && c.sourceAttribute.get() == key.attribute &&
            (c.sourceIndex == key.index || key.index < 0))
            found.push_back(c);
    return found;
}

// The index is logical, and the other elements keep theirs. An index that holds nothing is
// accepted as well; a negative one, or an attribute that is no array, is refused.
MStatus Scene::removeElement(NodePtr const& node, Attribute const* attribute, int index)
{
    if (!node || !attribute || !attribute->array || index < 0)
        return MStatus::kInvalidParameter;
    std::vector<Connection> const touching = m_connections;
    for (Connection const& c : touching)
    {
        // In a compound array the children carry the index of their element, so a connection into
        // the position child of element 1 counts as a connection into element 1.
        bool const into = c.destinationNode == node && c.destinationIndex == index &&
                          (c.destinationAttribute.get() == attribute || c.destinationAttribute->parent == attribute);
        bool const from = c.sourceNode == node && c.sourceIndex == index &&
                          (c.sourceAttribute.get() == attribute || c.sourceAttribute->parent == attribute);
        if (into || from)
            disconnect(makePlug(c.sourceNode, c.sourceAttribute, c.sourceIndex),
                       makePlug(c.destinationNode, c.destinationAttribute, c.destinationIndex));
    }
    // The values go after the connections, because disconnect can store an entry for the plug it
    // frees. An entry left behind would bring the element back in elementIndices.
    node->values.erase(PlugKey{attribute, index});
    for (AttributePtr const& child : attribute->children)
        node->values.erase(PlugKey{child.get(), index});
    // The array is dirtied as a whole, with -1. Using the removed index here would make the walk
    // create new entries for the children of that element.
    propagateDirty(node, PlugKey{attribute, -1});
    return MStatus::kSuccess;
}

// The set drops repeats, such as the three children of one ramp element, and puts the indices in
// ascending order. Connected elements count even if no value is stored for them: values at 4 and 1
// and a connection at 2 give 1, 2, 4.
std::vector<int> Scene::elementIndices(Node const& node, Attribute const* attribute) const
{
    std::set<int> indices;
    // The elements of a compound array hold their values in their children.
    for (auto const& entry : node.values)
        if ((entry.first.attribute == attribute || entry.first.attribute->parent == attribute) &&
            entry.first.index >= 0)
            indices.insert(entry.first.index);
    for (Connection const& c : m_connections)
    {
        if (c.destinationNode.get() == &node && c.destinationAttribute.get() == attribute && c.destinationIndex >= 0)
            indices.insert(c.destinationIndex);
        if (c.sourceNode.get() == &node && c.sourceAttribute.get() == attribute && c.sourceIndex >= 0)
            indices.insert(c.sourceIndex);
    }
    return std::vector<int>(indices.begin(), indices.end());
}

namespace
{

// The data pointer is shared and not cloned. The dirty flag is left alone, so callers clear it
// themselves once the value is in place.
void copyValue(PlugValue& to, PlugValue const& from)
{
    to.number = from.number;
    to.text = from.text;
    to.data = from.data;
    to.set = true;
}

// For children only: the parent pointer has to be set, which evaluateOnce tests before it asks.
int childIndex(Attribute const* child)
{
    for (std::size_t i = 0; i < child->parent->children.size(); ++i)
        if (child->parent->children[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

} // namespace

PlugValue const& Scene::evaluate(NodePtr const& node, PlugKey const& key)
{
    PlugValue& value = storage(*node, key);
    if (!node->alive)
        return value;

    // Values computed at every read (a shape's bounding box) are computed
    // once per read of their compound: the first child computes them all.
    Attribute const* attribute = key.attribute;
    // The first child speaks for its siblings, as the types above list all three children of such
    // a compound. Reading boundingBoxMin marks X, Y and Z dirty; evaluating X computes the box and
    // marks the three clean, so Y and Z answer from storage.
    bool const parentAlwaysDirty = !attribute->children.empty() && isAlwaysDirty(*node, attribute->children[0].get());
    if (parentAlwaysDirty)
        for (AttributePtr const& child : attribute->children)
            storage(*node, PlugKey{child.get(), -1}).dirty = true;
    else if (isAlwaysDirty(*node, attribute) && !node->computing.count(key))
    {
        // A plug whose compute is under way does not get here, so a read from inside that compute
        // answers from storage and does not start it over.
        Attribute const* parent = attribute->parent;
        for (AttributePtr const& sibling : parent ? parent->children : std::vector<AttributePtr>())
            storage(*node, PlugKey{sibling.get(), -1}).dirty = true;
        value.dirty = true;
    }

    // A compound reads its children.
    if (!attribute->children.empty() && attribute->kind != AttrKind::Compound)
    {
        // The children are brought up to date, but the compound's own entry is returned without
        // being filled from them. The numbers have to be read from the children.
        for (AttributePtr const& child : attribute->children)
            evaluateOnce(node, PlugKey{child.get(), -1});
        return value;
    }
    return evaluateOnce(node, key);
}

bool Scene::isAlwaysDirty(Node const& node, Attribute const* attribute) const
{
    for (NodeType const* type = node.type; type; type = type->base)
        if (type->alwaysDirty.count(attribute))
            return true;
    return false;
}

// The origins of a value are tried in a fixed order: a connection into the plug, a connection into
// its parent, the stored value if it is clean or not computed, and last the node's compute.
// Storage is looked up again after nested work, since that work may have removed or replaced the
// entry.
PlugValue const& Scene::evaluateOnce(NodePtr const& node, PlugKey const& key)
{
    PlugValue& value = storage(*node, key);
    Attribute const* attribute = key.attribute;

    // A connected plug takes its source's value. A plug already being pulled
    // (a cycle of connections) answers what it holds.
    if (Connection const* c = incoming(*node, key))
    {
        // The insert is also the test for a cycle, as it fails if the key is already there. With a
        // feeding b and b feeding a, the second visit to a returns its stored value and the
        // recursion ends. A plug that is set and clean is not pulled again.
        if ((value.dirty || !value.set) && node->computing.insert(key).second)
        {
            // Copied, because pulling the source may run compute code, and a change to
            // m_connections there would invalidate c.
            Connection const connection = *c;
            PlugValue const& source =
                evaluate(connection.sourceNode, PlugKey{connection.sourceAttribute.get(), connection.sourceIndex});
            PlugValue& target = storage(*node, key);
            copyValue(target, source);
            target.dirty = false;
            node->computing.erase(key);
        }
        return storage(*node, key);
    }
    // A child of a connected compound takes the matching child of the source.
    if (attribute->parent)
    {
        if (Connection const* c = incoming(*node, PlugKey{attribute->parent, -1}))
        {
            // Children are matched by position and not by name: with translate connected into
            // scale, scaleY takes translateY, both at place 1.
            int const index = childIndex(attribute);
            Connection const connection = *c;
            if ((value.dirty || !value.set) && index >= 0 &&
                index < static_cast<int>(connection.sourceAttribute->children.size()))
            {
                PlugValue const& source = evaluate(
                    connection.sourceNode,
                    PlugKey{connection.sourceAttribute->children[static_cast<std::size_t>(index)].get(), -1});
                PlugValue& target = storage(*node, key);
                copyValue(target, source);
                target.dirty = false;
            }
            return storage(*node, key);
        }
    }

    if (!value.dirty || node->computing.count(key) || !isComputed(*node, attribute))
        return value;

    node->computing.insert(key);
    NodePtr const keep = node;   // compute may delete nothing, but keep the node alive regardless
    // The plug-in's compute is asked for attributes listed directly on the node's own type.
    // Inherited ones, such as the bounding box of a plug-in shape, go to the built-in compute in
    // the other branch.
    if (node->user && attribute->added && !node->type->attributes.empty() &&
        std::find_if(node->type->attributes.begin(), node->type->attributes.end(),
                     [&](AttributePtr const& a) { return a.get() == attribute; }) != node->type->attributes.end())
    {
        MDataBlock block;
        QuorHost::Handles::node(block) = node;
        // A plug needs the shared pointer of its attribute, while the key has only the raw one.
        MPlug const plug = makePlug(node, node->sharedAttribute(attribute), key.index);
        MStatus const status = node->user->compute(plug, block);
        // With this status the plug-in declines the plug. Marking it clean keeps the value it has
        // and spares another call until something dirties it again. After other results the flag
        // stays as compute left it.
        if (status == MStatus::kUnknownParameter)
            storage(*node, key).dirty = false;
    }
    else
    {
        for (NodeType const* type = node->type; type; type = type->base)
            if (type->compute)
            {
                // The nearest compute on the way to the root wins and the search ends there. A
                // type with its own compute therefore has to pass on what it does not handle, as
                // mesh and nurbsCurve do.
                type->compute(*node, key, storage(*node, key));
                break;
            }
        // Everything computed at once is clean until the next read asks again.
        if (isAlwaysDirty(*node, attribute) && attribute->parent)
            for (AttributePtr const& sibling : attribute->parent->children)
                storage(*node, PlugKey{sibling.get(), -1}).dirty = false;
        // One compute writes both corners of the box, so reading boundingBoxMinX also marks the
        // children of boundingBoxMax clean. The next evaluate of either one marks its own plugs
        // dirty again.
        if (isAlwaysDirty(*node, attribute))
            for (AttributePtr const& other : node->attributes())
                if (!other->children.empty() && isAlwaysDirty(*node, other->children[0].get()))
                    for (AttributePtr const& child : other->children)
                        storage(*node, PlugKey{child.get(), -1}).dirty = false;
    }
    node->computing.erase(key);
    return storage(*node, key);
}

MStatus Scene::setValue(NodePtr const& node, PlugKey const& key, PlugValue value)
{
    if (!node->alive)
        return MStatus(MStatus::kFailure, "The node was deleted");
    Attribute const* attribute = key.attribute;
    if (attribute->isScalar())
    {
        // Limits are applied before the fraction is cut. For an integer with an upper limit of 10,
        // 12.7 becomes 10 and 7.9 becomes 7. The cut goes towards zero, so -7.9 becomes -7.
        // Booleans store 1 for whatever is not 0, while floats, doubles and units keep their
        // fraction.
        if (attribute->hasLimit[0] && value.number < attribute->limit[0])
            value.number = attribute->limit[0];
        if (attribute->hasLimit[1] && value.number > attribute->limit[1])
            value.number = attribute->limit[1];
        if (attribute->kind == AttrKind::Numeric && attribute->numericType == MFnNumericData::kBoolean)
            value.number = value.number != 0.0 ? 1.0 : 0.0;
        else if (attribute->kind == AttrKind::Enum ||
                 (attribute->kind == AttrKind::Numeric && attribute->numericType != MFnNumericData::kFloat &&
                  attribute->numericType != MFnNumericData::kDouble))
            value.number = std::trunc(value.number);
    }
    // A control point of a curve is a point of the curve itself.
    if (attribute->parent && attribute->parent->longName == "controlPoints" && node->type->isA("nurbsCurve"))
    {
        // Refused before anything is stored, so a wrong index leaves neither a plug entry nor
        // dirty plugs behind.
        if (key.index < 0 || static_cast<std::size_t>(key.index) >= node->curvePoints.size())
            return MStatus(MStatus::kInvalidParameter, "The curve has no control point " + std::to_string(key.index));
        // The number goes into the curve's point here and into the plug's storage below. The point
        // is the one that counts, since a read fills the plug from it.
        MPoint& point = node->curvePoints[static_cast<std::size_t>(key.index)];
        double* const axes[] = {&point.x, &point.y, &point.z};
        for (std::size_t axis = 0; axis < 3 && axis < attribute->parent->children.size(); ++axis)
            if (attribute->parent->children[axis].get() == attribute)
                *axes[axis] = value.number;
    }
    PlugValue& target = storage(*node, key);
    copyValue(target, value);
    // propagateDirty leaves the flag of its starting plug alone, so the new value stays clean
    // while what depends on it goes dirty.
    target.dirty = false;
    propagateDirty(node, key);
    return MStatus::kSuccess;
}

// visited holds the plugs reached by this change, which ends loops of connections and keeps a plug
// with several routes to it from being walked twice. A plug that was dirty already is not added to
// fired, yet the walk goes on through it, as plugs behind it may have been read and cleaned since.
void Scene::markDirty(NodePtr const& node, PlugKey const& key, std::set<std::pair<Node*, PlugKey>>& visited,
                        std::vector<std::pair<NodePtr, PlugKey>>& fired)
{
    if (!visited.insert({node.get(), key}).second)
        return;
    PlugValue& value = storage(*node, key);
    if (!value.dirty)
    {
        value.dirty = true;
        fired.emplace_back(node, key);
    }
    walk(node, key, visited, fired, true);
}

// Carries dirtiness one step on from a plug whose own flag the caller has dealt with: to its
// children, its parent, the attributes it affects, its array, its connections and, for a world
// matrix, the nodes below. markDirty and walk call each other until visited holds everything that
// can be reached.
void Scene::walk(NodePtr const& node, PlugKey const& key, std::set<std::pair<Node*, PlugKey>>& visited,
                   std::vector<std::pair<NodePtr, PlugKey>>& fired, bool intoChildren)
{
    Attribute const* attribute = key.attribute;
    // A compound goes dirty with its children, and a child makes its parent dirty.
    if (intoChildren)
        for (AttributePtr const& child : attribute->children)
            markDirty(node, PlugKey{child.get(), key.index}, visited, fired);
    if (attribute->parent && visited.insert({node.get(), PlugKey{attribute->parent, -1}}).second)
    {
        PlugKey const parentKey{attribute->parent, -1};
        // The parent is walked without going into its children, so setting translateX leaves
        // translateY and translateZ clean. The parent is not added to fired at this step.
        storage(*node, parentKey).dirty = true;
        walk(node, parentKey, visited, fired, false);
    }

    // What the attribute affects on its node.
    for (NodeType const* type = node->type; type; type = type->base)
        for (auto const& relation : type->affects)
            if (relation.first == attribute)
            {
                Attribute const* target = relation.second;
                // Existing elements have flags of their own and are dirtied one by one. The array
                // itself follows with -1, which also reaches the plugs connected to its elements.
                if (target->array)
                    for (int index : elementIndices(*node, target))
                        markDirty(node, PlugKey{target, index}, visited, fired);
                markDirty(node, PlugKey{target, -1}, visited, fired);
            }
    // An array element makes its array dirty, which reaches what the array affects.
    if (key.index >= 0 && attribute->array)
        markDirty(node, PlugKey{attribute, -1}, visited, fired);

    // Downstream along connections.
    for (Connection const& c : outgoing(*node, key))
        markDirty(c.destinationNode, PlugKey{c.destinationAttribute.get(), c.destinationIndex}, visited, fired);

    // A world matrix carries down the hierarchy.
    if (attribute->longName == "worldMatrix" && node->type->dag)
        for (std::weak_ptr<Node> const& child : node->children)
            if (NodePtr const locked = child.lock())
                if (AttributePtr const matrix = locked->findAttribute("worldMatrix"))
                    markDirty(locked, PlugKey{matrix.get(), -1}, visited, fired);
}

void Scene::propagateDirty(NodePtr const& node, PlugKey const& key)
{
    std::set<std::pair<Node*, PlugKey>> visited;
    std::vector<std::pair<NodePtr, PlugKey>> fired;
    // The plug that changed is reported too, though it holds its new value.
    fired.emplace_back(node, key);
    // The starting plug is entered by hand, so that a loop leading back to it cannot mark its new
    // value dirty.
    visited.insert({node.get(), key});
    walk(node, key, visited, fired, true);

    // Plug-in nodes hear of each of their plugs that went dirty.
    for (auto const& entry : fired)
    {
        // The plug-in nodes are told in this first pass and the callbacks in a second one. fired
        // holds shared pointers, so a node deleted along the way can still be asked whether it is
        // alive, and is then skipped.
        if (!entry.first->alive || !entry.first->user)
            continue;
        if (AttributePtr const attr = entry.first->sharedAttribute(entry.second.attribute))
        {
            MPlugArray affected;
            entry.first->user->setDependentsDirty(makePlug(entry.first, attr, entry.second.index), affected);
        }
    }

    for (auto const& entry : fired)
    {
        if (!entry.first->alive)
            continue;
        // Gathered before the calls, since a callback may add or remove others. The test ahead of
        // the call skips one that was removed meanwhile, and stops calling for a node that was
        // deleted.
        std::vector<std::pair<MCallbackId, Callback>> matching;
        for (auto const& cb : m_callbacks)
            if (cb.second.kind == Callback::DirtyPlug && cb.second.node.lock() == entry.first)
                matching.push_back(cb);
        for (auto const& cb : matching)
        {
            if (!m_callbacks.count(cb.first) || !entry.first->alive)
                continue;
            AttributePtr const attr = entry.first->sharedAttribute(entry.second.attribute);
            if (!attr)
                continue;
            MObject object = nodeObject(entry.first);
            MPlug plug = makePlug(entry.first, attr, entry.second.index);
            // The stored pointer is cast back to the signature that belongs to its kind. A
            // DirtyPlug callback therefore has to be registered with a function of exactly this
            // type; calling it through another type is undefined.
            reinterpret_cast<MMessage::MNodePlugFunction>(cb.second.function)(object, plug, cb.second.clientData);
        }
    }
}

// ---------------------------------------------------------------------------
// Connections

namespace
{

// The data kind a plug hands on: a data type, or -1 for numbers.
bool compatible(Attribute const& source, Attribute const& destination, Node const& sourceNode)
{
    // If either side is a message, both have to be. Messages carry no value, so they do not mix
    // with the other kinds.
    if (destination.kind == AttrKind::Message || source.kind == AttrKind::Message)
        return destination.kind == AttrKind::Message && source.kind == AttrKind::Message;
    if (destination.kind == AttrKind::Generic)
    {
        // A generic destination decides by its own lists: plug-in data by type id, other data by
        // data type. A scalar source passes if the destination accepts some numeric type.
        if (source.kind == AttrKind::Typed)
        {
            if (source.pluginTypeId)
                return std::find(destination.acceptedIds.begin(), destination.acceptedIds.end(),
                                 source.pluginTypeId) != destination.acceptedIds.end();
            return std::find(destination.acceptedData.begin(), destination.acceptedData.end(), source.dataType) !=
                   destination.acceptedData.end();
        }
        if (source.kind == AttrKind::Generic)
            return true;
        return source.isScalar() && !destination.acceptedNumeric.empty();
    }
    if (destination.kind == AttrKind::Typed)
    {
        // A generic source is let through here and for scalars below, because its kind does not
        // tell what it will hold.
        if (source.kind == AttrKind::Generic)
            return true;
        if (source.kind != AttrKind::Typed)
            return false;
        // With a plug-in type on either side the ids have to be equal, so plug-in data does not
        // connect to a built-in data type.
        if (destination.pluginTypeId || source.pluginTypeId)
            return destination.pluginTypeId == source.pluginTypeId;
        return destination.dataType == source.dataType;
    }
    if (destination.isScalar())
        return source.isScalar() || source.kind == AttrKind::Generic;
    // Compounds are compared by their number of children: translate can feed scale, three to
    // three, while a plain number, which has none, cannot.
    if (!destination.children.empty())
        return source.children.size() == destination.children.size();
    (void)sourceNode;
    return destination.kind == source.kind;
}

} // namespace

MStatus Scene::connect(MPlug const& source, MPlug const& destination, bool force)
{
    // Null is tested first because both attributes are dereferenced right after. The tests that
    // follow run before anything changes, so a call refused by them leaves the connections as they
    // were.
    if (source.isNull() || destination.isNull())
        return MStatus(MStatus::kInvalidParameter, "No such plug");
    Attribute const& from = *QuorHost::Handles::attribute(source);
    Attribute const& to = *QuorHost::Handles::attribute(destination);
    std::string const fromName = plugName(source);
    std::string const toName = plugName(destination);
    if (!from.connectable || !to.connectable)
        return MStatus(MStatus::kInvalidParameter, "The attribute '" + (from.connectable ? toName : fromName) +
                                                       "' cannot be connected.");
    if (!from.readable)
        return MStatus(MStatus::kInvalidParameter, "The source attribute '" + fromName + "' cannot be read.");
    if (!to.writable)
        return MStatus(MStatus::kInvalidParameter, "The destination attribute '" + toName + "' cannot be written.");
    if (to.array && QuorHost::Handles::index(destination) < 0)
        return MStatus(MStatus::kInvalidParameter,
                       "The destination '" + toName + "' is an array: connect to one of its elements.");
    if (from.array && QuorHost::Handles::index(source) < 0)
        return MStatus(MStatus::kInvalidParameter,
                       "The source '" + fromName + "' is an array: connect from one of its elements.");
    if (QuorHost::Handles::node(source) == QuorHost::Handles::node(destination) && QuorHost::Handles::attribute(source) == QuorHost::Handles::attribute(destination) &&
        QuorHost::Handles::index(source) == QuorHost::Handles::index(destination))
        return MStatus(MStatus::kInvalidParameter, "A plug cannot be connected to itself.");
    if (!compatible(from, to, *QuorHost::Handles::node(source)))
        return MStatus(MStatus::kInvalidParameter,
                       "The attributes '" + fromName + "' and '" + toName + "' are not compatible.");
    PlugKey const key{QuorHost::Handles::attribute(destination).get(), QuorHost::Handles::index(destination)};
    // A plug takes one source. Connecting the same source again is an error even with force; a
    // different source is replaced with force and refused without it.
    if (Connection const* existing = incoming(*QuorHost::Handles::node(destination), key))
    {
        if (existing->sourceNode == QuorHost::Handles::node(source) && existing->sourceAttribute == QuorHost::Handles::attribute(source) &&
            existing->sourceIndex == QuorHost::Handles::index(source))
            return MStatus(MStatus::kInvalidParameter,
                           "'" + fromName + "' is already connected to '" + toName + "'.");
        if (!force)
            return MStatus(MStatus::kInvalidParameter, "'" + toName + "' already has an incoming connection from '" +
                                                           plugName(makePlug(existing->sourceNode,
                                                                             existing->sourceAttribute,
                                                                             existing->sourceIndex)) +
                                                           "'.");
        MStatus const status = disconnect(
            makePlug(existing->sourceNode, existing->sourceAttribute, existing->sourceIndex), destination);
        if (!status)
            return status;
    }
    Connection connection;
    connection.sourceNode = QuorHost::Handles::node(source);
    connection.sourceAttribute = QuorHost::Handles::attribute(source);
    connection.sourceIndex = QuorHost::Handles::index(source);
    connection.destinationNode = QuorHost::Handles::node(destination);
    connection.destinationAttribute = QuorHost::Handles::attribute(destination);
    connection.destinationIndex = QuorHost::Handles::index(destination);
    m_connections.push_back(connection);
    // Set by hand, because propagateDirty does not touch the plug it starts from. Without this, a
    // destination with a clean value would go on returning it and not pull from its new source.
    storage(*QuorHost::Handles::node(destination), key).dirty = true;
    propagateDirty(QuorHost::Handles::node(destination), key);
    // Told last, so that callbacks find the connection in place and the plugs behind it dirty.
    fireConnection(const_cast<MPlug&>(source), const_cast<MPlug&>(destination), true);
    return MStatus::kSuccess;
}

MStatus Scene::disconnect(MPlug const& source, MPlug const& destination)
{
    // All six parts have to agree, the element indices included; array[0] as a source does not
    // match array[1].
    auto const found = std::find_if(m_connections.begin(), m_connections.end(), [&](Connection const& c) {
        return c.sourceNode == QuorHost::Handles::node(source) && c.sourceAttribute == QuorHost::Handles::attribute(source) &&
               c.sourceIndex == QuorHost::Handles::index(source) && c.destinationNode == QuorHost::Handles::node(destination) &&
               c.destinationAttribute == QuorHost::Handles::attribute(destination) && c.destinationIndex == QuorHost::Handles::index(destination);
    });
    if (found == m_connections.end())
        return MStatus(MStatus::kInvalidParameter,
                       "There is no connection from '" + plugName(source) + "' to '" + plugName(destination) + "'.");
    m_connections.erase(found);
    NodePtr const node = QuorHost::Handles::node(destination);
    PlugKey const key{QuorHost::Handles::attribute(destination).get(), QuorHost::Handles::index(destination)};
    Attribute const& attribute = *QuorHost::Handles::attribute(destination);
    // The attribute decides what the destination is left with. A behaviour of 0 on a plug that is
    // no element ends in the last branch, as there is no element to drop, so it keeps its value.
    if (attribute.disconnectBehavior == 0 && key.index >= 0)   // kDelete: the element goes
        node->values.erase(key);
    else if (attribute.disconnectBehavior == 1)   // kReset: back to the default
    {
        PlugValue reset;
        reset.number = attribute.defaultNumber;
        reset.text = attribute.defaultText;
        node->values[key] = reset;
    }
    else
        storage(*node, key).dirty = false;   // keeps the last value it received
    propagateDirty(node, key);
    // The nodes and callbacks told by propagateDirty may read the plug, and storage would then
    // create its entry again. Erasing once more keeps the element gone.
    if (attribute.disconnectBehavior == 0 && key.index >= 0)
        node->values.erase(key);
    fireConnection(const_cast<MPlug&>(source), const_cast<MPlug&>(destination), false);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// DAG

MMatrix Scene::localMatrix(Node& node)
{
    // Starts as the identity, which is also the answer for nodes that are no transforms, so a
    // shape adds nothing to its parent's matrix.
    MMatrix matrix;
    if (!node.type->isA("transform"))
        return matrix;
    NodePtr const self = node.shared_from_this();
    auto read = [&](char const* name) {
        AttributePtr const a = node.findAttribute(name);
        // Read through evaluate, so animated and connected channels give their current value.
        // Short names such as "tx" lead to the children of translate, rotate and scale.
        return evaluate(self, PlugKey{a.get(), -1}).number;
    };
    double const sx = read("sx"), sy = read("sy"), sz = read("sz");
    double const pi = std::acos(-1.0);
    // The rotate channels are in degrees and the functions below take radians, so 90 becomes half
    // of pi.
    double const rx = read("rx") * pi / 180.0, ry = read("ry") * pi / 180.0, rz = read("rz") * pi / 180.0;
    MMatrix scale;
    scale(0, 0) = sx;
    scale(1, 1) = sy;
    scale(2, 2) = sz;
    MMatrix x, y, z;
    x(1, 1) = std::cos(rx);
    x(1, 2) = std::sin(rx);
    x(2, 1) = -std::sin(rx);
    x(2, 2) = std::cos(rx);
    y(0, 0) = std::cos(ry);
    y(0, 2) = -std::sin(ry);
    y(2, 0) = std::sin(ry);
    y(2, 2) = std::cos(ry);
    // Points are row vectors standing on the left, which decides where the signs go. With rz at 90
    // the first row is 0, 1, 0, so the point (1, 0, 0) turns to (0, 1, 0).
    z(0, 0) = std::cos(rz);
    z(0, 1) = std::sin(rz);
    z(1, 0) = -std::sin(rz);
    z(1, 1) = std::cos(rz);
    MMatrix translate;
    translate(3, 0) = read("tx");
    translate(3, 1) = read("ty");
    translate(3, 2) = read("tz");
    // The factors act from left to right: scale, the rotations about x, y and z, then translation.
    // With a scale of 2 and a tx of 5, a point at x = 1 goes to 2 and then to 7; translating first
    // would give 12.
    return scale * x * y * z * translate;
}

// Ancestors are multiplied on the right, from the nearest up to the root, as row vectors require.
// The matrix is built from the channels at each call; the plug named "worldMatrix" is not read.
MMatrix Scene::worldMatrix(NodePtr const& node)
{
    MMatrix matrix = localMatrix(*node);
    for (NodePtr parent = node->parent.lock(); parent; parent = parent->parent.lock())
        matrix = matrix * localMatrix(*parent);
    return matrix;
}

// ---------------------------------------------------------------------------
// Callbacks

MCallbackId Scene::addCallback(Callback callback)
{
    // Ids rise with each registration and are the keys of an ordered map, so callbacks run in the
    // order in which they were added.
    MCallbackId const id = m_nextCallback++;
    m_callbacks.emplace(id, std::move(callback));
    return id;
}

bool Scene::removeCallback(MCallbackId id)
{
    return m_callbacks.erase(id) > 0;
}

namespace
{

template <typename Call>
void forEachCallback(std::map<MCallbackId, Callback> const& all, Call&& call)
{
    // Copy first: a callback may add or remove callbacks.
    std::vector<std::pair<MCallbackId, Callback>> const copy(all.begin(), all.end());
    // all is the live map and copy the list at the start. A callback removed by an earlier one in
    // this round is skipped, and one added during the round waits for the next event.
    for (auto const& entry : copy)
        if (all.count(entry.first))
            call(entry.second);
}

} // namespace

void Scene::fireNodeEvent(Callback::Kind kind, NodePtr const& node)
{
    forEachCallback(m_callbacks, [&](Callback const& cb) {
        if (cb.kind != kind)
            return;
        // PreRemoval callbacks watch one node, so they are compared by node and not by type name.
        if (kind == Callback::PreRemoval && cb.node.lock() != node)
            return;
        // Creation and removal are filtered by type, bases included: a callback for "shape" also
        // hears of a mesh. The name "dependNode" matches every node, though no type of that name
        // is registered among the built-in ones.
        if ((kind == Callback::NodeAdded || kind == Callback::NodeRemoved) && cb.name != "dependNode" &&
            !node->type->isA(cb.name))
            return;
        MObject object = nodeObject(node);
        reinterpret_cast<MMessage::MNodeFunction>(cb.function)(object, cb.clientData);
    });
}

void Scene::fireSetMembersModified(NodePtr const& set)
{
    forEachCallback(m_callbacks, [&](Callback const& cb) {
        if (cb.kind != Callback::SetMembersModified || cb.node.lock() != set)
            return;
        MObject object = nodeObject(set);
        reinterpret_cast<MMessage::MNodeFunction>(cb.function)(object, cb.clientData);
    });
}

// Runs after the rename, so the node already answers with its new name and the old one is passed
// as text. Callbacks on the node come first, then the event for those who listen to the scene as a
// whole.
void Scene::fireNameChanged(NodePtr const& node, std::string const& previous)
{
    forEachCallback(m_callbacks, [&](Callback const& cb) {
        if (cb.kind != Callback::NameChanged || cb.node.lock() != node)
            return;
        MObject object = nodeObject(node);
        reinterpret_cast<MMessage::MNodeStringFunction>(cb.function)(object, MString(previous), cb.clientData);
    });
    fireEvent("NameChanged");
}

void Scene::fireConnection(MPlug const& source, MPlug const& destination, bool made)
{
    forEachCallback(m_callbacks, [&](Callback const& cb) {
        if (cb.kind != Callback::ConnectionMade)
            return;
        // Copied for each call, since the function takes both plugs by non-const reference. What
        // one callback does to its plugs does not reach the next.
        MPlug a = source;
        MPlug b = destination;
        reinterpret_cast<MMessage::MPlugFunction>(cb.function)(a, b, made, cb.clientData);
    });
}

void Scene::fireScene(int messageKind)
{
    forEachCallback(m_callbacks, [&](Callback const& cb) {
        if (cb.kind == Callback::SceneEvent && cb.message == messageKind)
            reinterpret_cast<MMessage::MBasicFunction>(cb.function)(cb.clientData);
    });
}

void Scene::fireEvent(std::string const& name)
{
    forEachCallback(m_callbacks, [&](Callback const& cb) {
        if (cb.kind == Callback::NamedEvent && cb.name == name)
            reinterpret_cast<MMessage::MBasicFunction>(cb.function)(cb.clientData);
    });
}

void Scene::fireTimeChange()
{
    forEachCallback(m_callbacks, [&](Callback const& cb) {
        if (cb.kind != Callback::TimeChange)
            return;
        // The time is asked for again at each call, so if a callback moves it, those after it in
        // this round are given the new time.
        MTime now(time(), MTime::uiUnit());
        reinterpret_cast<MMessage::MTimeFunction>(cb.function)(now, cb.clientData);
    });
    fireEvent("timeChanged");
}

// ---------------------------------------------------------------------------
// Time

double Scene::time() const
{
    // Gives the stored number without evaluating the plug and without creating an entry for it.
    // While none is stored, the answer is the default of outTime; without a clock it is 1.
    NodePtr const clock = findNode("time1");
    if (!clock)
        return 1.0;
    AttributePtr const out = clock->findAttribute("outTime");
    auto const found = clock->values.find(PlugKey{out.get(), -1});
    return found == clock->values.end() ? out->defaultNumber : found->second.number;
}

// The value is stored before the callbacks run. setValue dirties what hangs on outTime, such as
// the input of animation curves, so a callback that reads an animated plug gets its value at the
// new time. The callbacks fire even if the frame is the same as before; without a clock nothing
// happens.
void Scene::setTime(double frames)
{
    NodePtr const clock = findNode("time1");
    if (!clock)
        return;
    AttributePtr const out = clock->findAttribute("outTime");
    PlugValue value;
    value.number = frames;
    setValue(clock, PlugKey{out.get(), -1}, value);
    fireTimeChange();
}

// ---------------------------------------------------------------------------
// Display

void Scene::display(int level, std::string const& text)
{
    // Level 2 is an error, 1 a warning, and other levels count as information. The text is kept in
    // its list whether or not it is echoed, so the lists are complete even with echo off.
    std::vector<std::string>& list = level == 2 ? errors : level == 1 ? warnings : infos;
    list.push_back(text);
    if (!echo)
        return;
    if (level == 2)
        std::cerr << "// Error: " << text << std::endl;
    else if (level == 1)
        std::cerr << "// Warning: " << text << std::endl;
    else
        std::cout << text << std::endl;
}

} // namespace QuorHost
