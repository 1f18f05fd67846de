// Object sets and their members (whole nodes, or faces and vertices of
// meshes), mesh component names ("plane.f[0:3]", "plane.vtx[2]"), the sets a
// mesh belongs to, and the face and vertex iterators.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MSelectionList.h>

#include "QuorHostScene.h"

using QuorHost::NodePtr;
using QuorHost::report;
using QuorHost::Scene;
using QuorHost::SetMember;

namespace
{

NodePtr aliveNode(MObject const& object)
{
    NodePtr const node = QuorHost::Handles::node(object);
    return node && node->alive ? node : nullptr;
}

bool isMeshComponent(MFn::Type type)
{
    return type == MFn::kMeshPolygonComponent || type == MFn::kMeshVertComponent;
}

int elementCount(NodePtr const& mesh, MFn::Type type)
{
    MFnMesh fn(QuorHost::nodeObject(mesh));
    return type == MFn::kMeshPolygonComponent ? fn.numPolygons() : fn.numVertices();
}

std::vector<int> allElements(NodePtr const& mesh, MFn::Type type)
{
    std::vector<int> elements(static_cast<std::size_t>(std::max(0, elementCount(mesh, type))));
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i] = static_cast<int>(i);
    return elements;
}

// The component type a restricted set takes; kInvalid for any.
MFn::Type restrictedTo(QuorHost::Node const& set)
{
    switch (set.setRestriction)
    {
    case MFnSet::kFacetsOnly:
        return MFn::kMeshPolygonComponent;
    case MFnSet::kVerticesOnly:
        return MFn::kMeshVertComponent;
    default:
        return MFn::kInvalid;
    }
}

char const* componentWord(MFn::Type type)
{
    return type == MFn::kMeshPolygonComponent ? "faces" : "vertices";
}

// "[a:b]" runs of sorted elements, one text each.
std::vector<std::string> rangesOf(std::vector<int> const& elements)
{
    std::vector<std::string> ranges;
    for (std::size_t i = 0; i < elements.size();)
    {
        std::size_t j = i;
        while (j + 1 < elements.size() && elements[j + 1] == elements[j] + 1)
            ++j;
        ranges.push_back("[" + std::to_string(elements[i]) + (j > i ? ":" + std::to_string(elements[j]) : "") + "]");
        i = j + 1;
    }
    return ranges;
}

// One "[i]", "[a:b]" or "[*]" at text[at] into elements below count.
bool parseRange(std::string const& text, std::size_t& at, int count, std::vector<int>& elements)
{
    if (at >= text.size() || text[at] != '[')
        return false;
    std::size_t const close = text.find(']', at);
    if (close == std::string::npos)
        return false;
    std::string const body = text.substr(at + 1, close - at - 1);
    at = close + 1;
    long lower = 0;
    long upper = count - 1;
    if (body != "*")
    {
        std::size_t const colon = body.find(':');
        std::string const first = body.substr(0, colon);
        std::string const last = colon == std::string::npos ? first : body.substr(colon + 1);
        char* end = nullptr;
        lower = std::strtol(first.c_str(), &end, 10);
        if (first.empty() || *end != '\0')
            return false;
        upper = std::strtol(last.c_str(), &end, 10);
        if (last.empty() || *end != '\0')
            return false;
    }
    if (lower < 0 || upper >= count || lower > upper)
        return false;
    for (long i = lower; i <= upper; ++i)
        elements.push_back(static_cast<int>(i));
    return true;
}

} // namespace

namespace QuorHost
{

MObject componentObject(MFn::Type type, std::vector<int> const& elements)
{
    auto data = std::make_shared<Data>(type);
    data->doubles.assign(elements.begin(), elements.end());
    return dataObject(data);
}

bool componentElements(MObject const& component, MFn::Type& type, std::vector<int>& elements)
{
    DataPtr const data = Handles::data(component);
    if (!data || !component.hasFn(MFn::kComponent))
        return false;
    type = data->type;
    elements.clear();
    for (double e : data->doubles)
        elements.push_back(static_cast<int>(e));
    return true;
}

NodePtr meshShapeOf(NodePtr const& node)
{
    if (!node || !node->alive)
        return nullptr;
    if (node->type->isA("mesh"))
        return node;
    NodePtr found;
    for (std::weak_ptr<Node> const& child : node->children)
        if (NodePtr const locked = child.lock())
            if (locked->alive && locked->type->isA("mesh"))
            {
                if (found)
                    return nullptr;
                found = locked;
            }
    return found;
}

MStatus addToSet(NodePtr const& set, NodePtr const& member, MFn::Type component, std::vector<int> elements)
{
    if (!set || !set->alive || !set->type->isA("objectSet") || !member || !member->alive)
        return MStatus(MStatus::kInvalidParameter, "Give an object set and a node to add to it");
    NodePtr node = member;
    MFn::Type const wanted = restrictedTo(*set);
    if (wanted != MFn::kInvalid)
    {
        // A restricted set takes a whole mesh as all its components of the kind.
        if (component == MFn::kInvalid)
        {
            node = meshShapeOf(member);
            if (!node)
                return MStatus(MStatus::kInvalidParameter,
                               "The set " + set->name + " takes " + componentWord(wanted) + " only: " + member->name +
                                   " is no mesh");
            component = wanted;
            elements = allElements(node, wanted);
        }
        else if (component != wanted)
            return MStatus(MStatus::kInvalidParameter,
                           "The set " + set->name + " takes " + componentWord(wanted) + " only");
    }
    if (component != MFn::kInvalid && (!isMeshComponent(component) || !node->type->isA("mesh")))
        return MStatus(MStatus::kInvalidParameter, "Only faces and vertices of meshes join sets as components");
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());

    auto const same = std::find_if(set->setMembers.begin(), set->setMembers.end(), [&](SetMember const& m) {
        return m.node.lock() == node && m.component == component;
    });
    bool changed = false;
    if (same == set->setMembers.end())
    {
        if (component == MFn::kInvalid || !elements.empty())
        {
            set->setMembers.push_back(SetMember{node, component, elements});
            changed = true;
        }
    }
    else if (component != MFn::kInvalid)
    {
        std::vector<int> merged;
        std::set_union(same->elements.begin(), same->elements.end(), elements.begin(), elements.end(),
                       std::back_inserter(merged));
        changed = merged != same->elements;
        same->elements = std::move(merged);
    }
    if (changed)
        Scene::get().fireSetMembersModified(set);
    return MStatus::kSuccess;
}

MStatus removeFromSet(NodePtr const& set, NodePtr const& member, MFn::Type component,
                      std::vector<int> const& elements)
{
    if (!set || !set->alive || !set->type->isA("objectSet"))
        return MStatus(MStatus::kInvalidParameter, "Give an object set to remove members from");
    bool changed = false;
    auto& members = set->setMembers;
    for (auto it = members.begin(); it != members.end();)
    {
        NodePtr const node = it->node.lock();
        bool const ofMember = node == member || (node && member && node == meshShapeOf(member));
        if (!ofMember || (component != MFn::kInvalid && it->component != component))
        {
            ++it;
            continue;
        }
        std::size_t const before = it->elements.size();
        if (component != MFn::kInvalid)
            it->elements.erase(std::remove_if(it->elements.begin(), it->elements.end(),
                                              [&](int e) {
                                                  return std::find(elements.begin(), elements.end(), e) !=
                                                         elements.end();
                                              }),
                               it->elements.end());
        changed = changed || component == MFn::kInvalid || it->elements.size() != before;
        // A whole member leaves with a whole removal; a component member when it has no element left.
        bool const gone = component == MFn::kInvalid || it->elements.empty();
        it = gone ? members.erase(it) : std::next(it);
    }
    if (changed)
        Scene::get().fireSetMembersModified(set);
    return MStatus::kSuccess;
}

std::vector<std::string> memberNames(SetMember const& member)
{
    NodePtr const node = member.node.lock();
    if (!node)
        return {};
    if (member.component == MFn::kInvalid)
        return {node->name};
    std::vector<std::string> names;
    for (std::string const& range : rangesOf(member.elements))
        names.push_back(node->name + (member.component == MFn::kMeshPolygonComponent ? ".f" : ".vtx") + range);
    return names;
}

MStatus addMeshComponentByName(std::string const& text, MSelectionList& list)
{
    std::size_t const dot = text.find('.');
    std::size_t const bracket = text.find('[', dot);
    if (dot == std::string::npos || bracket == std::string::npos)
        return MStatus::kNotFound;
    std::string const kind = text.substr(dot + 1, bracket - dot - 1);
    MFn::Type const type = kind == "f" ? MFn::kMeshPolygonComponent
                           : kind == "vtx" ? MFn::kMeshVertComponent
                                           : MFn::kInvalid;
    NodePtr const mesh = type == MFn::kInvalid ? nullptr : meshShapeOf(Scene::get().findNode(text.substr(0, dot)));
    if (!mesh)
        return MStatus::kNotFound;
    int const count = elementCount(mesh, type);
    std::vector<int> elements;
    std::size_t at = bracket;
    if (!parseRange(text, at, count, elements) || at != text.size())
        return MStatus(MStatus::kInvalidParameter, "No component matches name: " + text);
    MDagPath path;
    MDagPath::getAPathTo(nodeObject(mesh), path);
    return list.add(path, componentObject(type, elements));
}

} // namespace QuorHost

// ---------------------------------------------------------------------------
// MFnSet

MFnSet::MFnSet(MObject const& object, MStatus* status)
{
    MStatus result = setObject(object);
    NodePtr const node = aliveNode(object);
    if (result && !(node && node->type->isA("objectSet")))
        result = MStatus::kInvalidParameter;
    report(status, result);
}

MObject MFnSet::create(MSelectionList const& members, Restriction restriction, bool isLayer, MStatus* status)
{
    MStatus result;
    NodePtr const node = Scene::get().createNode("objectSet", "set1", nullptr, result);
    if (!node)
    {
        report(status, result);
        return MObject();
    }
    setObject(QuorHost::nodeObject(node));
    node->setRestriction = restriction;
    if (isLayer)
        findPlug("isLayer", true).setValue(true);
    result = addMembers(members);
    report(status, result);
    return result ? m_object : MObject();
}

MStatus MFnSet::getMembers(MSelectionList& members, bool) const
{
    NodePtr const node = aliveNode(m_object);
    if (!node)
        return MStatus::kInvalidParameter;
    members.clear();
    for (SetMember const& member : node->setMembers)
    {
        NodePtr const alive = member.node.lock();
        if (!alive || !alive->alive)
            continue;
        if (member.component == MFn::kInvalid)
        {
            members.add(QuorHost::nodeObject(alive));
            continue;
        }
        MDagPath path;
        MDagPath::getAPathTo(QuorHost::nodeObject(alive), path);
        members.add(path, QuorHost::componentObject(member.component, member.elements));
    }
    return MStatus::kSuccess;
}

MStatus MFnSet::addMember(MObject const& member)
{
    return QuorHost::addToSet(aliveNode(m_object), aliveNode(member), MFn::kInvalid, {});
}

MStatus MFnSet::addMember(MDagPath const& path, MObject const& component)
{
    MFn::Type type = MFn::kInvalid;
    std::vector<int> elements;
    if (!component.isNull() && !QuorHost::componentElements(component, type, elements))
        return MStatus::kInvalidParameter;
    return QuorHost::addToSet(aliveNode(m_object), aliveNode(path.node()), type, elements);
}

MStatus MFnSet::addMembers(MSelectionList const& members)
{
    for (unsigned int i = 0; i < members.length(); ++i)
    {
        MDagPath path;
        MObject component;
        MObject node;
        members.getDependNode(i, node);
        members.getDagPath(i, path, component);
        MStatus const status = component.isNull() ? addMember(node) : addMember(path, component);
        if (!status)
            return status;
    }
    return MStatus::kSuccess;
}

MStatus MFnSet::removeMember(MObject const& member)
{
    return QuorHost::removeFromSet(aliveNode(m_object), aliveNode(member), MFn::kInvalid, {});
}

MStatus MFnSet::removeMember(MDagPath const& path, MObject const& component)
{
    MFn::Type type = MFn::kInvalid;
    std::vector<int> elements;
    if (!component.isNull() && !QuorHost::componentElements(component, type, elements))
        return MStatus::kInvalidParameter;
    return QuorHost::removeFromSet(aliveNode(m_object), aliveNode(path.node()), type, elements);
}

MStatus MFnSet::removeMembers(MSelectionList const& members)
{
    for (unsigned int i = 0; i < members.length(); ++i)
    {
        MDagPath path;
        MObject component;
        MObject node;
        members.getDependNode(i, node);
        members.getDagPath(i, path, component);
        MStatus const status = component.isNull() ? removeMember(node) : removeMember(path, component);
        if (!status)
            return status;
    }
    return MStatus::kSuccess;
}

bool MFnSet::isMember(MObject const& object, MStatus* status) const
{
    NodePtr const set = aliveNode(m_object);
    report(status, set ? MStatus::kSuccess : MStatus::kInvalidParameter);
    NodePtr const node = aliveNode(object);
    return set && node && std::any_of(set->setMembers.begin(), set->setMembers.end(), [&](SetMember const& m) {
               return m.component == MFn::kInvalid && m.node.lock() == node;
           });
}

MFnSet::Restriction MFnSet::restriction(MStatus* status) const
{
    NodePtr const set = aliveNode(m_object);
    report(status, set ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return set ? static_cast<Restriction>(set->setRestriction) : kNone;
}

// ---------------------------------------------------------------------------
// The sets of a mesh

MStatus MFnMesh::getConnectedSetsAndMembers(unsigned int instanceNumber, MObjectArray& sets, MObjectArray& comps,
                                            bool renderableSetsOnly) const
{
    sets.clear();
    comps.clear();
    NodePtr const mesh = aliveNode(m_path.isValid() ? m_path.node() : m_object);
    if (!mesh || !mesh->type->isA("mesh"))
        return MStatus(MStatus::kInvalidParameter, "Object is incompatible with this method");
    Scene& scene = Scene::get();
    NodePtr const transform = mesh->parent.lock();
    auto allFaces = [&] { return QuorHost::componentObject(MFn::kMeshPolygonComponent,
                                                           allElements(mesh, MFn::kMeshPolygonComponent)); };
    for (NodePtr const& set : scene.nodes())
    {
        if (!set->alive || !set->type->isA("objectSet"))
            continue;
        bool const shadingGroup = set->type->isA("shadingEngine");
        if (renderableSetsOnly && !shadingGroup)
            continue;
        MObject component;
        bool member = false;
        for (SetMember const& m : set->setMembers)
        {
            NodePtr const node = m.node.lock();
            if (node == mesh && m.component != MFn::kInvalid)
                component = QuorHost::componentObject(m.component, m.elements);
            else if (node == mesh || (transform && node == transform))
                component = allFaces();
            else
                continue;
            member = true;
            break;
        }
        // A shading group holds the instances whose instObjGroups element feeds it.
        if (!member && shadingGroup)
            for (QuorHost::Connection const& c : scene.connections())
                if (c.sourceNode == mesh && c.sourceAttribute->longName == "instObjGroups" &&
                    c.sourceIndex == static_cast<int>(instanceNumber) && c.destinationNode == set)
                {
                    component = allFaces();
                    member = true;
                    break;
                }
        if (!member)
            continue;
        sets.append(QuorHost::nodeObject(set));
        comps.append(component);
    }
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Iterators

namespace
{

// The elements of the component that the mesh has (all of them for a null
// component); false when the object is no mesh or the component holds other
// elements.
bool iteratedElements(MObject const& meshObject, MObject const& component, MFn::Type type, std::vector<int>& elements)
{
    NodePtr const mesh = aliveNode(meshObject);
    if (!mesh || !mesh->type->isA("mesh"))
        return false;
    if (component.isNull())
    {
        elements = allElements(mesh, type);
        return true;
    }
    MFn::Type given = MFn::kInvalid;
    if (!QuorHost::componentElements(component, given, elements) || given != type)
        return false;
    // Elements the mesh no longer has (its topology changed) are not walked.
    int const count = elementCount(mesh, type);
    elements.erase(std::remove_if(elements.begin(), elements.end(), [count](int e) { return e < 0 || e >= count; }),
                   elements.end());
    return true;
}

} // namespace

MItMeshPolygon::MItMeshPolygon(MObject const& polyObject, MStatus* status)
    : MItMeshPolygon(MDagPath(), MObject::kNullObj, status)
{
    bool const ok = iteratedElements(polyObject, MObject(), MFn::kMeshPolygonComponent, m_faces);
    m_mesh = ok ? polyObject : MObject();
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MItMeshPolygon::MItMeshPolygon(MDagPath const& polyObject, MObject const& component, MStatus* status)
{
    MObject const mesh = polyObject.isValid() ? polyObject.node() : MObject();
    bool const ok = iteratedElements(mesh, component, MFn::kMeshPolygonComponent, m_faces);
    if (ok)
        m_mesh = mesh;
    else
        m_faces.clear();
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

bool MItMeshPolygon::isDone(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return m_position >= m_faces.size();
}

MStatus MItMeshPolygon::next()
{
    if (m_position >= m_faces.size())
        return MStatus::kFailure;
    ++m_position;
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::reset()
{
    m_position = 0;
    return MStatus::kSuccess;
}

int MItMeshPolygon::count(MStatus* status) const
{
    report(status, m_mesh.isNull() ? MStatus::kFailure : MStatus::kSuccess);
    return static_cast<int>(m_faces.size());
}

int MItMeshPolygon::index(MStatus* status) const
{
    bool const ok = m_position < m_faces.size();
    report(status, ok ? MStatus::kSuccess : MStatus::kFailure);
    return ok ? m_faces[m_position] : -1;
}

unsigned int MItMeshPolygon::polygonVertexCount(MStatus* status) const
{
    MIntArray counts;
    MIntArray connects;
    bool const ok = m_position < m_faces.size() && MFnMesh(m_mesh).getVertices(counts, connects) == MStatus::kSuccess &&
                    static_cast<unsigned int>(m_faces[m_position]) < counts.length();
    report(status, ok ? MStatus::kSuccess : MStatus::kFailure);
    return ok ? static_cast<unsigned int>(counts[static_cast<unsigned int>(m_faces[m_position])]) : 0u;
}

MItMeshVertex::MItMeshVertex(MObject const& polyObject, MStatus* status)
{
    bool const ok = iteratedElements(polyObject, MObject(), MFn::kMeshVertComponent, m_vertices);
    m_mesh = ok ? polyObject : MObject();
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MItMeshVertex::MItMeshVertex(MDagPath const& polyObject, MObject const& component, MStatus* status)
{
    MObject const mesh = polyObject.isValid() ? polyObject.node() : MObject();
    bool const ok = iteratedElements(mesh, component, MFn::kMeshVertComponent, m_vertices);
    if (ok)
        m_mesh = mesh;
    else
        m_vertices.clear();
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

bool MItMeshVertex::isDone(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return m_position >= m_vertices.size();
}

MStatus MItMeshVertex::next()
{
    if (m_position >= m_vertices.size())
        return MStatus::kFailure;
    ++m_position;
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::reset()
{
    m_position = 0;
    return MStatus::kSuccess;
}

int MItMeshVertex::count(MStatus* status) const
{
    report(status, m_mesh.isNull() ? MStatus::kFailure : MStatus::kSuccess);
    return static_cast<int>(m_vertices.size());
}

int MItMeshVertex::index(MStatus* status) const
{
    bool const ok = m_position < m_vertices.size();
    report(status, ok ? MStatus::kSuccess : MStatus::kFailure);
    return ok ? m_vertices[m_position] : -1;
}

MStatus MItMeshVertex::getColors(MColorArray& colors, MString const* colorSetName)
{
    colors.clear();
    if (m_position >= m_vertices.size())
        return MStatus::kFailure;
    MFnMesh const fn(m_mesh);
    MColorArray all;
    MStatus const status = fn.getFaceVertexColors(all, colorSetName);
    if (!status)
        return status;
    MIntArray counts;
    MIntArray connects;
    fn.getVertices(counts, connects);
    int const vertex = m_vertices[m_position];
    for (unsigned int i = 0; i < connects.length() && i < all.length(); ++i)
        if (connects[i] == vertex)
            colors.append(all[i]);
    return MStatus::kSuccess;
}
