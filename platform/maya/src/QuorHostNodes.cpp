// Dependency node, DAG and mesh function sets.
#include <algorithm>
#include <cmath>

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnTransform.h>
#include <maya/MPlugArray.h>
#include <maya/MPxSurfaceShapeUI.h>

#include "QuorHostScene.h"

using QuorHost::report;

using QuorHost::AttributePtr;
using QuorHost::NodePtr;
using QuorHost::Scene;

namespace
{


// Turns an object handle into the node behind it, or null when the object holds no node or the
// node is no longer alive. The function sets below resolve m_object through it at call time, so
// one that outlives its node reports a failed status instead of touching deleted state. The
// pointer does not own the node; code that has to keep or pass on ownership takes the shared
// pointer from Handles::node instead.
QuorHost::Node* nodeOf(MObject const& object)
{
    return QuorHost::Handles::node(object) && QuorHost::Handles::node(object)->alive ? QuorHost::Handles::node(object).get() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// MFnDependencyNode

MFnDependencyNode::MFnDependencyNode(MObject const& node, MStatus* status)
{
    report(status, setObject(node));
}

MString MFnDependencyNode::name(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return n ? MString(n->name) : MString();
}

// Refuses an empty name before the scene is asked, so a failed call leaves the node's name as it
// was.
MString MFnDependencyNode::setName(MString const& name, bool, MStatus* status)
{
    if (!nodeOf(m_object) || name.isEmpty())
    {
        report(status, MStatus::kInvalidParameter);
        return MString();
    }
    Scene::get().renameNode(QuorHost::Handles::node(m_object), name.str());
    report(status, MStatus::kSuccess);
    // The name is read back from the node instead of echoing the argument, so the caller gets
    // whatever renameNode really stored.
    return MString(QuorHost::Handles::node(m_object)->name);
}

MString MFnDependencyNode::typeName(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return n ? MString(n->type->name) : MString();
}

// A missing node yields an id of 0, so callers need the status to tell that from a real type id.
MTypeId MFnDependencyNode::typeId(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return MTypeId(n ? n->type->id : 0u);
}

// Fails for a live node too when it has no user object behind it; the result is null in both
// cases.
MPxNode* MFnDependencyNode::userNode(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n && n->user ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return n ? n->user : nullptr;
}

unsigned int MFnDependencyNode::attributeCount(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    if (!n)
        return 0;
    // Children of compounds count as attributes of their own, after their parent.
    unsigned int count = 0;
    // Counts one level of children: an attribute with 3 children adds 4, so a node with that and
    // one plain attribute reports 5. The index-based attribute() walks the same order, and the two
    // have to change together.
    for (AttributePtr const& a : n->attributes())
        count += 1 + static_cast<unsigned int>(a->children.size());
    return count;
}

// Finds an attribute by its position in the flattened order that attributeCount() measures. With a
// plain attribute first and a compound of 3 children second, index 0 is the plain one, 1 the
// compound and 2 to 4 its children; 5 runs off the end and fails.
MObject MFnDependencyNode::attribute(unsigned int index, MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    if (n)
    {
        unsigned int at = 0;
        for (AttributePtr const& a : n->attributes())
        {
            // The counter moves on for each attribute visited, match or not, which is what makes a
            // parent take its own slot ahead of its children.
            if (at++ == index)
            {
                report(status, MStatus::kSuccess);
                return QuorHost::attributeObject(a);
            }
            for (AttributePtr const& child : a->children)
                if (at++ == index)
                {
                    report(status, MStatus::kSuccess);
                    return QuorHost::attributeObject(child);
                }
        }
    }
    report(status, MStatus::kInvalidParameter);
    return MObject();
}

MObject MFnDependencyNode::attribute(MString const& name, MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    AttributePtr const a = n ? n->findAttribute(name.str()) : nullptr;
    // A dead or missing node also ends as kNotFound here, because the lookup is skipped and leaves
    // a null attribute.
    report(status, a ? MStatus::kSuccess : MStatus::kNotFound);
    return a ? QuorHost::attributeObject(a) : MObject();
}

bool MFnDependencyNode::hasAttribute(MString const& name, MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return n && n->findAttribute(name.str());
}

// Puts the attribute object itself on the node's dynamic list, without copying it. An attribute
// marked as added is refused, so one object cannot be added a second time or to a second node.
MStatus MFnDependencyNode::addAttribute(MObject const& attribute)
{
    QuorHost::Node* n = nodeOf(m_object);
    if (!n || !QuorHost::Handles::attribute(attribute) || QuorHost::Handles::attribute(attribute)->added)
        return MStatus(MStatus::kInvalidParameter, "The attribute cannot be added");
    QuorHost::Attribute& a = *QuorHost::Handles::attribute(attribute);
    // Both names are checked because findAttribute is the lookup behind plugs: a clash on the
    // short name alone would leave two attributes answering to one name.
    if (n->findAttribute(a.longName) || n->findAttribute(a.shortName))
        return MStatus(MStatus::kInvalidParameter, "The node already has an attribute named " + a.longName);
    a.added = true;
    a.dynamic = true;
    // Children carry the same two flags as their parent. Without this a child could later be
    // passed to addAttribute by itself while already sitting in this compound.
    for (AttributePtr const& child : a.children)
    {
        child->added = true;
        child->dynamic = true;
    }
    n->dynamicAttributes.push_back(QuorHost::Handles::attribute(attribute));
    return MStatus::kSuccess;
}

MStatus MFnDependencyNode::removeAttribute(MObject const& attribute)
{
    QuorHost::Node* n = nodeOf(m_object);
    if (!n)
        return MStatus::kInvalidParameter;
    auto& list = n->dynamicAttributes;
    // The search covers dynamicAttributes and compares pointers, so an attribute of the node's
    // type, or a child of a dynamic compound, is not found and is refused.
    auto const found = std::find(list.begin(), list.end(), QuorHost::Handles::attribute(attribute));
    if (found == list.end())
        return MStatus(MStatus::kInvalidParameter, "Only dynamic attributes can be removed");
    list.erase(found);
    return MStatus::kSuccess;
}

MPlug MFnDependencyNode::findPlug(MString const& name, bool, MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    AttributePtr const a = n ? n->findAttribute(name.str()) : nullptr;
    report(status, a ? MStatus::kSuccess : MStatus::kNotFound);
    // Index -1 stands for the attribute as a whole, not an element of it. The plug gets the shared
    // node pointer because it may outlive this function set.
    return a ? QuorHost::makePlug(QuorHost::Handles::node(m_object), a, -1) : MPlug();
}

MPlug MFnDependencyNode::findPlug(MObject const& attribute, bool, MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    // The attribute is looked up again through the node, which gives null when it does not belong
    // there, so a plug cannot pair a node with another node's attribute.
    AttributePtr const a = n && QuorHost::Handles::attribute(attribute) ? n->sharedAttribute(QuorHost::Handles::attribute(attribute).get()) : nullptr;
    report(status, a ? MStatus::kSuccess : MStatus::kNotFound);
    return a ? QuorHost::makePlug(QuorHost::Handles::node(m_object), a, -1) : MPlug();
}

// Lists this node's ends of its connections, not the plugs at the far side. It scans the whole
// scene's connections, so its cost grows with the scene and not with the node.
MStatus MFnDependencyNode::getConnections(MPlugArray& plugs) const
{
    plugs.clear();
    QuorHost::Node* n = nodeOf(m_object);
    if (!n)
        return MStatus::kInvalidParameter;
    for (QuorHost::Connection const& c : Scene::get().connections())
    {
        if (c.destinationNode.get() == n)
            plugs.append(QuorHost::makePlug(c.destinationNode, c.destinationAttribute, c.destinationIndex));
        // A separate test, not an else: a connection from a node to itself adds two plugs, the
        // destination first and then the source.
        if (c.sourceNode.get() == n)
            plugs.append(QuorHost::makePlug(c.sourceNode, c.sourceAttribute, c.sourceIndex));
    }
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// MDagPath

MStatus MDagPath::getAPathTo(MObject const& node, MDagPath& path)
{
    // The path is emptied before the checks, so a failed call leaves an empty path and not the
    // caller's earlier one.
    QuorHost::Handles::nodes(path).clear();
    QuorHost::Node* n = nodeOf(node);
    if (!n || !n->type->dag)
        return MStatus(MStatus::kInvalidParameter, "The object is no DAG node");
    // Climbs from the node to its root and inserts at the front, which leaves the root first and
    // the node last. For a shape S under B under A the list grows as S, then B S, then A B S. The
    // path is a snapshot: moving a node later does not change paths already built.
    for (NodePtr at = QuorHost::Handles::node(node); at; at = at->parent.lock())
        QuorHost::Handles::nodes(path).insert(QuorHost::Handles::nodes(path).begin(), at);
    return MStatus::kSuccess;
}

bool MDagPath::isValid(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    // One deleted node anywhere along the path makes it invalid, even if the last node is still
    // alive. The status says success either way; the answer is the return value.
    return !m_nodes.empty() && std::all_of(m_nodes.begin(), m_nodes.end(), [](NodePtr const& n) { return n->alive; });
}

MObject MDagPath::node(MStatus* status) const
{
    report(status, isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // The last node is handed out even when the path is no longer valid; the status is what tells
    // the two cases apart.
    return m_nodes.empty() ? MObject() : QuorHost::nodeObject(m_nodes.back());
}

MObject MDagPath::transform(MStatus* status) const
{
    // Searches from the end towards the root, so a path ending in a transform gives that
    // transform, and a path ending in a shape gives the nearest transform above it.
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
        if ((*it)->type->isA("transform"))
        {
            report(status, MStatus::kSuccess);
            return QuorHost::nodeObject(*it);
        }
    report(status, MStatus::kInvalidParameter);
    return MObject();
}

unsigned int MDagPath::length(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return static_cast<unsigned int>(m_nodes.size());
}

MString MDagPath::fullPathName(MStatus* status) const
{
    report(status, isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter);
    std::string path;
    // The separator goes before each name, so a path of A, B and S reads "|A|B|S" and an empty
    // path gives an empty string.
    for (NodePtr const& n : m_nodes)
        path += "|" + n->name;
    return MString(path);
}

MString MDagPath::partialPathName(MStatus* status) const
{
    report(status, isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // This is the last node's bare name with no check for uniqueness, so two nodes of the same
    // name under different parents give the same text.
    return m_nodes.empty() ? MString() : MString(m_nodes.back()->name);
}

MMatrix MDagPath::inclusiveMatrix(MStatus* status) const
{
    report(status, isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m_nodes.empty() ? MMatrix() : Scene::get().worldMatrix(m_nodes.back());
}

// The world matrix of the node just above the end of the path, which leaves out the end node's own
// transform.
MMatrix MDagPath::exclusiveMatrix(MStatus* status) const
{
    report(status, isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // With one node or none there is nothing above the end, so a default matrix is returned. This
    // also keeps the size minus 2 below from wrapping round.
    if (m_nodes.size() < 2)
        return MMatrix();
    return Scene::get().worldMatrix(m_nodes[m_nodes.size() - 2]);
}

bool MDagPath::hasFn(MFn::Type type) const
{
    return !m_nodes.empty() && QuorHost::nodeObject(m_nodes.back()).hasFn(type);
}

MFn::Type MDagPath::apiType() const
{
    return m_nodes.empty() ? MFn::kInvalid : QuorHost::nodeObject(m_nodes.back()).apiType();
}

// Lengthens the path in place by one shape. The path is changed after the whole scan has
// succeeded, so on failure it is as it was, and a path that already ends in a shape is left alone
// with success.
MStatus MDagPath::extendToShape()
{
    if (m_nodes.empty())
        return MStatus::kInvalidParameter;
    QuorHost::NodePtr const end = m_nodes.back();
    if (end->type->shape)
        return MStatus::kSuccess;
    // A transform extends to its one shape below it; none or several is a failure.
    QuorHost::NodePtr shape;
    for (std::weak_ptr<QuorHost::Node> const& child : end->children)
    {
        // Children are held weakly, so an entry may have expired. Expired, deleted and non-shape
        // children are passed over and do not count towards the one shape allowed.
        QuorHost::NodePtr const node = child.lock();
        if (!node || !node->alive || !node->type->shape)
            continue;
        if (shape)
            return MStatus::kFailure;
        shape = node;
    }
    if (!shape)
        return MStatus::kFailure;
    m_nodes.push_back(shape);
    return MStatus::kSuccess;
}

MStatus MDagPath::pop(unsigned int count)
{
    // Removing as many nodes as the path has is allowed and leaves it empty. From a path of 3,
    // pop(2) leaves the root, while pop(4) fails and changes nothing; without the test the
    // subtraction would wrap.
    if (count > m_nodes.size())
        return MStatus::kInvalidParameter;
    m_nodes.resize(m_nodes.size() - count);
    return MStatus::kSuccess;
}

bool MDagPath::operator==(MDagPath const& other) const
{
    // Paths are equal when they hold the same node objects in the same order; names play no part.
    return m_nodes == other.m_nodes;
}

// ---------------------------------------------------------------------------
// MFnDagNode and MFnTransform

MFnDagNode::MFnDagNode(MObject const& node, MStatus* status)
{
    MStatus result = setObject(node);
    // The path is built from the node itself here, by following parents. The constructor that
    // takes a path keeps the caller's path instead.
    if (result)
        result = MDagPath::getAPathTo(node, m_path);
    report(status, result);
}

MFnDagNode::MFnDagNode(MDagPath const& path, MStatus* status)
{
    // Checking the path's end node first means m_path is taken over only when the function set
    // really accepted that node.
    MStatus const result = setObject(path.node());
    if (result)
        m_path = path;
    report(status, result);
}

unsigned int MFnDagNode::parentCount(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // A node holds a single parent link, so the count is 0 or 1, and index 0 is the one index
    // parent() accepts.
    return n && n->parent.lock() ? 1u : 0u;
}

MObject MFnDagNode::parent(unsigned int index, MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    NodePtr const p = n && index == 0 ? n->parent.lock() : nullptr;
    report(status, p ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return p ? QuorHost::nodeObject(p) : MObject();
}

unsigned int MFnDagNode::childCount(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // Counts the entries in the child list, expired ones included. child() can therefore fail for
    // an index below this count, and loops should check its status.
    return n ? static_cast<unsigned int>(n->children.size()) : 0u;
}

MObject MFnDagNode::child(unsigned int index, MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    NodePtr const c = n && index < n->children.size() ? n->children[index].lock() : nullptr;
    report(status, c ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return c ? QuorHost::nodeObject(c) : MObject();
}

// Passing this as the index to addChild means append. It takes the place of the literal position
// 255.
unsigned int const MFnDagNode::kNextPos = 0xff;

// Moves a DAG node below this transform at the given position. All checks come before the first
// change, so a refused move leaves both parents' child lists untouched.
MStatus MFnDagNode::addChild(MObject& child, unsigned int index, bool keepExistingParents)
{
    NodePtr const parent = nodeOf(m_object) ? QuorHost::Handles::node(m_object) : nullptr;
    NodePtr const moved = nodeOf(child) ? QuorHost::Handles::node(child) : nullptr;
    if (!parent || !parent->type->isA("transform"))
        return MStatus(MStatus::kInvalidParameter, "only a transform takes children");
    if (!moved || !moved->type->dag)
        return MStatus(MStatus::kInvalidParameter, "the child is no DAG node");
    if (keepExistingParents)
        return MStatus(MStatus::kNotImplemented, "instances are not held by this host");
    // Walks up from the new parent, itself included. Meeting the moved node there would close a
    // loop, and every upward walk, such as the one in getAPathTo, would then go on for ever.
    for (NodePtr above = parent; above; above = above->parent.lock())
        if (above == moved)
            return MStatus(MStatus::kInvalidParameter, "a node cannot go below itself");
    // Leaving the old parent has to come before the position is worked out, as the old and new
    // parent may be the same. With children a, b, c, moving a to index 1 first leaves b, c and
    // then gives b, a, c. A size taken earlier would be 3 and point past the end of the shortened
    // list.
    moved->leaveParentsChildren();
    auto& children = parent->children;
    // An index beyond the end is clamped to the end, so it appends instead of failing.
    std::size_t const at = index == kNextPos ? children.size() : std::min<std::size_t>(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), moved);
    moved->parent = parent;
    // Its world matrix, and all that follows from it below, now come from the new parent.
    if (AttributePtr const matrix = moved->findAttribute("worldMatrix"))
        Scene::get().propagateDirty(moved, QuorHost::PlugKey{matrix.get(), -1});
    return MStatus::kSuccess;
}

MStatus MFnDagNode::getPath(MDagPath& path) const
{
    // The path is copied out even when it is invalid; the returned status carries the verdict.
    path = m_path;
    return m_path.isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MDagPath MFnDagNode::dagPath(MStatus* status) const
{
    report(status, m_path.isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m_path;
}

MString MFnDagNode::fullPathName(MStatus* status) const
{
    return m_path.fullPathName(status);
}

MString MFnDagNode::partialPathName(MStatus* status) const
{
    return m_path.partialPathName(status);
}

MMatrix MFnDagNode::transformationMatrix(MStatus* status) const
{
    QuorHost::Node* n = nodeOf(m_object);
    report(status, n ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // This is the node's local matrix, without its parents. The world matrix comes from the path
    // through inclusiveMatrix.
    return n ? Scene::get().localMatrix(*n) : MMatrix();
}

MBoundingBox MFnDagNode::boundingBox(MStatus* status) const
{
    MPlug const minimum = findPlug("boundingBoxMin", true, status);
    MPlug const maximum = findPlug("boundingBoxMax", true, status);
    // A node lacking either attribute gets a default box, and the child plugs below are then not
    // read.
    if (minimum.isNull() || maximum.isNull())
        return MBoundingBox();
    MPoint const low(minimum.child(0).asDouble(), minimum.child(1).asDouble(), minimum.child(2).asDouble());
    MPoint const high(maximum.child(0).asDouble(), maximum.child(1).asDouble(), maximum.child(2).asDouble());
    return MBoundingBox(low, high);
}

MFnTransform::MFnTransform(MObject const& node, MStatus* status) : MFnDagNode(node, status) {}

MFnTransform::MFnTransform(MDagPath const& path, MStatus* status) : MFnDagNode(path, status) {}

MMatrix MFnTransform::transformationMatrix(MStatus* status) const
{
    return MFnDagNode::transformationMatrix(status);
}

MVector MFnTransform::getTranslation(MSpace::Space space, MStatus* status) const
{
    // World space reads the matrix of the stored path; any other space is treated as local.
    MMatrix const m = space == MSpace::kWorld ? m_path.inclusiveMatrix(status) : transformationMatrix(status);
    // Points are row vectors multiplied from the left, so the translation sits in row 3 of the
    // matrix.
    return MVector(m(3, 0), m(3, 1), m(3, 2));
}

MStatus MFnTransform::setTranslation(MVector const& vector, MSpace::Space)
{
    MStatus status;
    // The values go through the plug's children and not into the matrix, so the write path of
    // plugs, with its checks and its notice to internal attributes, applies to each axis.
    MPlug translate = findPlug("translate", true, &status);
    if (!status)
        return status;
    for (unsigned int i = 0; i < 3; ++i)
    {
        MPlug child = translate.child(i);
        status = child.setValue(vector[i]);
        // Stops at the first axis that refuses the value, for example X; axes written before it
        // keep their new values.
        if (!status)
            return status;
    }
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// MFnMesh

MFnMesh::MFnMesh(MObject const& object, MStatus* status)
{
    report(status, setObject(object));
}

MFnMesh::MFnMesh(MDagPath const& path, MStatus* status)
{
    // The order matters: setObject clears m_path and rebuilds it from the node, so the caller's
    // path has to be assigned afterwards or it would be lost.
    MStatus const result = setObject(path.node());
    if (result)
        m_path = path;
    report(status, result);
}

// Accepts two kinds of object: mesh data, which has no place in the scene, and a mesh node, for
// which a path is built. Clearing the path first keeps a previous node's path from being applied
// to data, and lets the world-space readers use m_path.isValid() to tell the two apart.
MStatus MFnMesh::setObject(MObject const& object)
{
    m_path = MDagPath();
    if (QuorHost::Handles::data(object) && QuorHost::Handles::data(object)->type == MFn::kMeshData)
    {
        m_object = object;
        return MStatus::kSuccess;
    }
    if (!object.hasFn(MFn::kMesh))
    {
        // A refused object also drops the one held before, so later calls fail instead of working
        // on the old mesh.
        m_object = MObject();
        return MStatus(MStatus::kInvalidParameter, "Object is incompatible with this method");
    }
    m_object = object;
    MDagPath::getAPathTo(object, m_path);
    return MStatus::kSuccess;
}

// The one way by which the other methods reach the geometry, from a data object directly or from a
// node through its outMesh plug. The pointer does not share ownership: it is good while the data
// object or the plug's value keeps the geometry, so fetch it anew in each call and do not store
// it.
MFnMesh::Geometry* MFnMesh::meshGeometry(MStatus* status) const
{
    std::shared_ptr<QuorHost::MeshGeometry> mesh;
    if (QuorHost::Handles::data(m_object))
        mesh = QuorHost::Handles::data(m_object)->mesh;
    else if (QuorHost::Node* n = nodeOf(m_object))
    {
        AttributePtr const out = n->findAttribute("outMesh");
        // Reading through evaluate, not straight from storage, lets the scene bring outMesh up to
        // date before its geometry is used.
        QuorHost::PlugValue const& value = Scene::get().evaluate(QuorHost::Handles::node(m_object), QuorHost::PlugKey{out.get(), -1});
        if (value.data)
            mesh = value.data->mesh;
    }
    report(status, mesh ? MStatus::kSuccess : MStatus(MStatus::kInvalidParameter, "The mesh has no geometry"));
    return static_cast<Geometry*>(mesh.get());
}

namespace
{

// Replaces the whole geometry and resets what hangs on it. Old UV and colour sets are dropped
// because their per-face data belonged to the old faces.
void fillMesh(QuorHost::MeshGeometry& mesh, MPointArray const& points, MIntArray const& counts,
              MIntArray const& connects)
{
    mesh.points = QuorHost::Handles::items(points);
    mesh.counts = QuorHost::Handles::items(counts);
    mesh.connects = QuorHost::Handles::items(connects);
    mesh.uvSets.clear();
    mesh.uvSets.emplace_back();
    mesh.uvSets.back().name = "map1";
    // Gives each face a UV count of 0, meaning unmapped. The list must stay as long as the face
    // list, since assignUVs and getAssignedUVs work with one count per face.
    mesh.uvSets.back().counts.assign(QuorHost::Handles::items(counts).size(), 0);
    mesh.currentUVSet = 0;
    mesh.colorSets.clear();
    // There are no colour sets after this, and -1 marks that none is current. The UV index can be
    // 0 because one set was just added.
    mesh.currentColorSet = -1;
}

// Checks that the arrays describe one consistent mesh before anything is stored, since the normal
// and UV code index with these numbers unchecked. A cube passes with 8 points, 6 counts of 4 and
// 24 connects.
bool validTopology(int numVertices, int numPolygons, MPointArray const& points, MIntArray const& counts,
                   MIntArray const& connects)
{
    if (numVertices != static_cast<int>(points.length()) || numPolygons != static_cast<int>(counts.length()))
        return false;
    std::size_t total = 0;
    for (int c : QuorHost::Handles::items(counts))
    {
        // A face needs three corners. This also turns away negative counts before the cast to an
        // unsigned size below, where they would become huge.
        if (c < 3)
            return false;
        total += static_cast<std::size_t>(c);
    }
    if (total != connects.length())
        return false;
    // Each connect must be a position in the point list: with 8 points, 0 to 7 pass, and 8 or -1
    // fail the whole mesh.
    return std::all_of(QuorHost::Handles::items(connects).begin(), QuorHost::Handles::items(connects).end(),
                       [&](int v) { return v >= 0 && v < numVertices; });
}

} // namespace

// Builds a mesh either into the caller's mesh data or as a new mesh node, depending on what
// parentOrOwner holds. In both cases this function set is attached to the result, so calls such as
// setUVs can follow directly.
MObject MFnMesh::create(int numVertices, int numPolygons, MPointArray const& vertexArray,
                        MIntArray const& polygonCounts, MIntArray const& polygonConnects, MObject parentOrOwner,
                        MStatus* status)
{
    if (!validTopology(numVertices, numPolygons, vertexArray, polygonCounts, polygonConnects))
    {
        report(status, MStatus(MStatus::kInvalidParameter, "The mesh description is inconsistent"));
        return MObject();
    }
    if (QuorHost::Handles::data(parentOrOwner) && QuorHost::Handles::data(parentOrOwner)->type == MFn::kMeshData)
    {
        if (!QuorHost::Handles::data(parentOrOwner)->mesh)
            QuorHost::Handles::data(parentOrOwner)->mesh = std::make_shared<QuorHost::MeshGeometry>();
        // The data object keeps its geometry object and has the contents replaced, so other
        // holders of the same data see the new mesh too.
        fillMesh(*QuorHost::Handles::data(parentOrOwner)->mesh, vertexArray, polygonCounts, polygonConnects);
        m_object = parentOrOwner;
        m_path = MDagPath();
        report(status, MStatus::kSuccess);
        return parentOrOwner;
    }
    MStatus result;
    NodePtr const node = Scene::get().createNode("mesh", "polySurfaceShape1",
                                                 QuorHost::Handles::node(parentOrOwner) ? QuorHost::Handles::node(parentOrOwner) : nullptr, result);
    if (!node)
    {
        report(status, result);
        return MObject();
    }
    auto data = std::make_shared<QuorHost::Data>(MFn::kMeshData);
    data->mesh = std::make_shared<QuorHost::MeshGeometry>();
    fillMesh(*data->mesh, vertexArray, polygonCounts, polygonConnects);
    QuorHost::PlugValue value;
    value.data = data;
    // The geometry is stored as the value of outMesh, which is the plug meshGeometry() reads back
    // for nodes.
    Scene::get().setValue(node, QuorHost::PlugKey{node->findAttribute("outMesh").get(), -1}, value);
    // Attaching after creation lets setObject build m_path from the parents the new node now has.
    setObject(QuorHost::nodeObject(node));
    report(status, MStatus::kSuccess);
    // The host answers with the new transform when it made one.
    NodePtr const parent = node->parent.lock();
    // A null parentOrOwner yields the transform above the shape; when a parent was given, the
    // caller already has it and gets the shape.
    return parentOrOwner.isNull() && parent ? QuorHost::nodeObject(parent) : QuorHost::nodeObject(node);
}

MObject MFnMesh::create(int numVertices, int numPolygons, MPointArray const& vertexArray,
                        MIntArray const& polygonCounts, MIntArray const& polygonConnects, MFloatArray const& uArray,
                        MFloatArray const& vArray, MObject parentOrOwner, MStatus* status)
{
    MStatus result;
    // Builds the mesh first, because setUVs needs the geometry that this call attaches. If the UVs
    // are then refused, the mesh still exists and is returned, with the failure in the status.
    MObject const made = create(numVertices, numPolygons, vertexArray, polygonCounts, polygonConnects,
                                parentOrOwner, &result);
    if (result)
        result = setUVs(uArray, vArray);
    report(status, result);
    return made;
}

// Replaces the coordinate lists of one UV set, creating the set if the name is new. It does not
// map them to faces; that is the job of assignUVs, which has to come after it.
MStatus MFnMesh::setUVs(MFloatArray const& uArray, MFloatArray const& vArray, MString const* uvSet)
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    if (uArray.length() != vArray.length())
        return MStatus(MStatus::kInvalidParameter, "U and V arrays differ in length");
    // A null or empty set name means the current set.
    std::string const name = uvSet && !uvSet->isEmpty() ? uvSet->str() : mesh->uvSets[mesh->currentUVSet].name;
    auto found = std::find_if(mesh->uvSets.begin(), mesh->uvSets.end(),
                              [&](QuorHost::MeshGeometry::UVSet const& s) { return s.name == name; });
    if (found == mesh->uvSets.end())
    {
        mesh->uvSets.emplace_back();
        // The iterator is taken again because growing the vector may have moved its contents.
        found = mesh->uvSets.end() - 1;
        found->name = name;
        found->counts.assign(mesh->counts.size(), 0);
    }
    found->u = QuorHost::Handles::items(uArray);
    found->v = QuorHost::Handles::items(vArray);
    return MStatus::kSuccess;
}

// Ties face corners to the coordinates stored by setUVs. Everything is checked before the set is
// written, so a refused call keeps the old mapping.
MStatus MFnMesh::assignUVs(MIntArray const& uvCounts, MIntArray const& uvIds, MString const* uvSet)
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    std::string const name = uvSet && !uvSet->isEmpty() ? uvSet->str() : mesh->uvSets[mesh->currentUVSet].name;
    auto found = std::find_if(mesh->uvSets.begin(), mesh->uvSets.end(),
                              [&](QuorHost::MeshGeometry::UVSet const& s) { return s.name == name; });
    if (found == mesh->uvSets.end())
        return MStatus(MStatus::kInvalidParameter, "No UV set named " + name);
    if (uvCounts.length() != mesh->counts.size())
        return MStatus(MStatus::kInvalidParameter, "One UV count per face is needed");
    std::size_t total = 0;
    for (std::size_t f = 0; f < mesh->counts.size(); ++f)
    {
        int const c = uvCounts[static_cast<unsigned>(f)];
        // A face is mapped completely or not at all. For two quads the counts 4 and 0 are accepted
        // and need 4 ids in total, while 3 and 4 are refused.
        if (c != 0 && c != mesh->counts[f])
            return MStatus(MStatus::kInvalidParameter, "A face's UV count must be 0 or its vertex count");
        total += static_cast<std::size_t>(c);
    }
    if (total != uvIds.length())
        return MStatus(MStatus::kInvalidParameter, "The UV ids do not match the UV counts");
    for (int id : QuorHost::Handles::items(uvIds))
        if (id < 0 || id >= static_cast<int>(found->u.size()))
            return MStatus(MStatus::kInvalidParameter, "A UV id is out of range");
    found->counts = QuorHost::Handles::items(uvCounts);
    found->ids = QuorHost::Handles::items(uvIds);
    return MStatus::kSuccess;
}

MStatus MFnMesh::setPoints(MPointArray const& points, MSpace::Space)
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    // The face lists refer to points by position, so keeping the count the same keeps all of them
    // in range.
    if (points.length() != mesh->points.size())
        return MStatus(MStatus::kInvalidParameter, "The point count differs from the mesh's");
    mesh->points = QuorHost::Handles::items(points);
    // A node has to tell whatever depends on its outMesh that the points changed in place. A bare
    // data object has no plug to send that from.
    if (QuorHost::Handles::node(m_object))
        Scene::get().propagateDirty(QuorHost::Handles::node(m_object),
                                    QuorHost::PlugKey{QuorHost::Handles::node(m_object)->findAttribute("outMesh").get(), -1});
    return MStatus::kSuccess;
}

int MFnMesh::numVertices(MStatus* status) const
{
    Geometry* mesh = meshGeometry(status);
    return mesh ? static_cast<int>(mesh->points.size()) : 0;
}

int MFnMesh::numPolygons(MStatus* status) const
{
    Geometry* mesh = meshGeometry(status);
    return mesh ? static_cast<int>(mesh->counts.size()) : 0;
}

int MFnMesh::numFaceVertices(MStatus* status) const
{
    Geometry* mesh = meshGeometry(status);
    return mesh ? static_cast<int>(mesh->connects.size()) : 0;
}

int MFnMesh::numNormals(MStatus* status) const
{
    // getVertexNormals produces one normal for each vertex, so the two counts agree.
    return numVertices(status);
}

MStatus MFnMesh::getPoints(MPointArray& points, MSpace::Space space) const
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    // Works on a copy, so the transform below does not touch the mesh's own points.
    QuorHost::Handles::items(points) = mesh->points;
    // World space needs a valid path. For mesh data, which has none, the points come back in
    // object space with a success status.
    if (space == MSpace::kWorld && m_path.isValid())
    {
        MMatrix const world = m_path.inclusiveMatrix();
        for (MPoint& p : QuorHost::Handles::items(points))
            p = p * world;
    }
    return MStatus::kSuccess;
}

// Sums the normals of the faces around each vertex and normalises the sum. Face normals are made
// unit length first, so a large and a small face weigh the same.
MStatus MFnMesh::getVertexNormals(bool, MFloatVectorArray& normals, MSpace::Space space) const
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    std::vector<MVector> sums(mesh->points.size());
    std::size_t offset = 0;
    for (int count : mesh->counts)
    {
        // Newell's method gives the face normal of any planar or near-planar polygon.
        MVector n;
        for (int i = 0; i < count; ++i)
        {
            MPoint const& a = mesh->points[static_cast<std::size_t>(mesh->connects[offset + static_cast<std::size_t>(i)])];
            // The remainder closes the polygon: on a quad, corner 3 is paired with corner 0.
            MPoint const& b =
                mesh->points[static_cast<std::size_t>(mesh->connects[offset + static_cast<std::size_t>((i + 1) % count)])];
            n.x += (a.y - b.y) * (a.z + b.z);
            n.y += (a.z - b.z) * (a.x + b.x);
            // For the unit square (0,0), (1,0), (1,1), (0,1) at z 0, the edge from (1,1) to (0,1)
            // adds (1-0)*(1+1) = 2 and the others add 0, so the normal points along +z.
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        n = n.normal();
        for (int i = 0; i < count; ++i)
        {
            MVector& sum = sums[static_cast<std::size_t>(mesh->connects[offset + static_cast<std::size_t>(i)])];
            sum = sum + n;
        }
        // The connects of all faces run on in one list, so the start of the next face is found by
        // adding up the counts.
        offset += static_cast<std::size_t>(count);
    }
    MMatrix normalMatrix;
    bool const world = space == MSpace::kWorld && m_path.isValid();
    if (world)
        normalMatrix = m_path.inclusiveMatrix().inverse().transpose();
    normals.clear();
    for (MVector n : sums)
    {
        if (world)
            n = n * normalMatrix;
        n = n.normal();
        normals.append(MFloatVector(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)));
    }
    return MStatus::kSuccess;
}

// Gives one count per face and the vertex ids of all faces in a row; a reader walks the second
// list by adding up the first. Both are copies.
MStatus MFnMesh::getVertices(MIntArray& vertexCount, MIntArray& vertexList) const
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    QuorHost::Handles::items(vertexCount) = mesh->counts;
    QuorHost::Handles::items(vertexList) = mesh->connects;
    return MStatus::kSuccess;
}

MStatus MFnMesh::getUVSetNames(MStringArray& names) const
{
    names.clear();
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    for (auto const& set : mesh->uvSets)
        names.append(MString(set.name));
    return MStatus::kSuccess;
}

MString MFnMesh::currentUVSetName(MStatus* status, int) const
{
    Geometry* mesh = meshGeometry(status);
    if (!mesh || mesh->uvSets.empty())
        return MString();
    return MString(mesh->uvSets[static_cast<std::size_t>(mesh->currentUVSet)].name);
}

namespace
{

// Shared lookup of the UV readers: a null or empty name picks the current set, and an unknown name
// gives null instead of creating a set as setUVs does. The pointer goes into the mesh's vector and
// is good until sets are added or removed.
QuorHost::MeshGeometry::UVSet const* findSet(QuorHost::MeshGeometry const& mesh, MString const* uvSet)
{
    if (mesh.uvSets.empty())
        return nullptr;
    if (!uvSet || uvSet->isEmpty())
        return &mesh.uvSets[static_cast<std::size_t>(mesh.currentUVSet)];
    for (auto const& set : mesh.uvSets)
        if (set.name == uvSet->str())
            return &set;
    return nullptr;
}

} // namespace

MStatus MFnMesh::getUVs(MFloatArray& uArray, MFloatArray& vArray, MString const* uvSet) const
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    QuorHost::MeshGeometry::UVSet const* set = findSet(*mesh, uvSet);
    if (!set)
        return MStatus(MStatus::kInvalidParameter, "No such UV set");
    // These are the raw coordinates in stored order; the ids from getAssignedUVs are positions in
    // these two arrays.
    QuorHost::Handles::items(uArray) = set->u;
    QuorHost::Handles::items(vArray) = set->v;
    return MStatus::kSuccess;
}

MStatus MFnMesh::getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, MString const* uvSet) const
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    QuorHost::MeshGeometry::UVSet const* set = findSet(*mesh, uvSet);
    if (!set)
        return MStatus(MStatus::kInvalidParameter, "No such UV set");
    // Faces without UVs show as a count of 0 and take no place in the id list, so ids have to be
    // walked with these counts and not with the faces' vertex counts.
    QuorHost::Handles::items(uvCounts) = set->counts;
    QuorHost::Handles::items(uvIds) = set->ids;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// The user-interface object of a plug-in shape: one a node, made by its
// type's creator when first asked for and deleted with the node.

MPxSurfaceShapeUI* MPxSurfaceShapeUI::surfaceShapeUI(MDagPath const& path, MStatus* status)
{
    auto const& nodes = QuorHost::Handles::nodes(path);
    QuorHost::Node* node = nodes.empty() ? nullptr : nodes.back().get();
    // Checks the end node alone, and wants it alive, with a user object and with a type that has a
    // creator; anything else gets null and a failed status.
    if (!node || !node->alive || !node->user || !node->type || !node->type->uiCreator)
    {
        report(status, MStatus(MStatus::kInvalidParameter, "The path names no plug-in shape with a user interface"));
        return nullptr;
    }
    // A creator that returns null leaves the field empty, so the next request calls it again.
    if (!node->ui)
        node->ui = static_cast<MPxSurfaceShapeUI*>(node->type->uiCreator());
    report(status, node->ui ? MStatus::kSuccess : MStatus(MStatus::kFailure, "The shape's creator made no object"));
    return node->ui;
}
