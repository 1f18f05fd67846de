// NURBS curve and object set function sets, and node UUIDs.
#include <algorithm>
#include <cmath>

#include <maya/MFnNurbsCurve.h>
#include <maya/MFnSet.h>
#include <maya/MUuid.h>

#include "QuorHostScene.h"

using QuorHost::NodePtr;
using QuorHost::report;
using QuorHost::Scene;

namespace
{

QuorHost::Node* nodeOf(MObject const& object)
{
    return object.m_node && object.m_node->alive ? object.m_node.get() : nullptr;
}

QuorHost::Node* curveOf(MObject const& object)
{
    QuorHost::Node* node = nodeOf(object);
    return node && node->type->isA("nurbsCurve") ? node : nullptr;
}

} // namespace

MUuid MFnDependencyNode::uuid(MStatus* status) const
{
    QuorHost::Node* node = nodeOf(m_object);
    report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return node ? MUuid(MString(node->uuid.c_str())) : MUuid();
}

// ---------------------------------------------------------------------------
// MFnNurbsCurve

MFnNurbsCurve::MFnNurbsCurve(MObject const& object, MStatus* status)
{
    MStatus result = setObject(object);
    if (result && !curveOf(object))
        result = MStatus::kInvalidParameter;
    if (result)
        MDagPath::getAPathTo(object, m_path);
    report(status, result);
}

MFnNurbsCurve::MFnNurbsCurve(MDagPath const& path, MStatus* status)
{
    MStatus result = setObject(path.node());
    if (result && !curveOf(path.node()))
        result = MStatus::kInvalidParameter;
    if (result)
        m_path = path;
    report(status, result);
}

MObject MFnNurbsCurve::createWithEditPoints(MPointArray const& points, unsigned int degree, Form, bool, bool, bool,
                                            MObject parentOrOwner, MStatus* status)
{
    if (degree != 1 || points.length() < 2)
    {
        report(status, MStatus::kInvalidParameter);
        return MObject();
    }
    Scene& scene = Scene::get();
    MStatus result;
    NodePtr parent = parentOrOwner.m_node;
    if (!parent)
    {
        parent = scene.createNode("transform", "curve1", nullptr, result);
        if (!parent)
        {
            report(status, result);
            return MObject();
        }
    }
    NodePtr const shape = scene.createNode("nurbsCurve", parent->name + "Shape", parent, result);
    if (!shape)
    {
        report(status, result);
        return MObject();
    }
    shape->curvePoints.assign(points.m_items.begin(), points.m_items.end());
    setObject(QuorHost::nodeObject(shape));
    MDagPath::getAPathTo(m_object, m_path);
    report(status, MStatus::kSuccess);
    return QuorHost::nodeObject(parentOrOwner.m_node ? shape : parent);
}

int MFnNurbsCurve::numCVs(MStatus* status) const
{
    QuorHost::Node* node = curveOf(m_object);
    report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return node ? static_cast<int>(node->curvePoints.size()) : 0;
}

MStatus MFnNurbsCurve::getKnotDomain(double& start, double& end) const
{
    QuorHost::Node* node = curveOf(m_object);
    if (!node || node->curvePoints.size() < 2)
        return MStatus::kInvalidParameter;
    start = 0.0;
    end = static_cast<double>(node->curvePoints.size() - 1);
    return MStatus::kSuccess;
}

MStatus MFnNurbsCurve::getPointAtParam(double param, MPoint& point, MSpace::Space space) const
{
    QuorHost::Node* node = curveOf(m_object);
    if (!node || node->curvePoints.size() < 2)
        return MStatus::kInvalidParameter;
    double const last = static_cast<double>(node->curvePoints.size() - 1);
    if (param < 0.0 || param > last)
        return MStatus::kInvalidParameter;
    std::size_t const span = std::min(static_cast<std::size_t>(param), node->curvePoints.size() - 2);
    double const f = param - static_cast<double>(span);
    MPoint const& a = node->curvePoints[span];
    MPoint const& b = node->curvePoints[span + 1];
    point = MPoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
    if (space == MSpace::kWorld && m_path.length() > 0)
        point = point * m_path.inclusiveMatrix();
    return MStatus::kSuccess;
}

double MFnNurbsCurve::length(double, MStatus* status) const
{
    QuorHost::Node* node = curveOf(m_object);
    report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
    if (!node)
        return 0.0;
    double total = 0.0;
    MPoint previous;
    for (std::size_t i = 0; i < node->curvePoints.size(); ++i)
    {
        MPoint p;
        getPointAtParam(static_cast<double>(i), p, MSpace::kWorld);
        if (i > 0)
            total += std::sqrt((p.x - previous.x) * (p.x - previous.x) + (p.y - previous.y) * (p.y - previous.y) +
                               (p.z - previous.z) * (p.z - previous.z));
        previous = p;
    }
    return total;
}

// ---------------------------------------------------------------------------
// MFnSet

MFnSet::MFnSet(MObject const& object, MStatus* status)
{
    MStatus result = setObject(object);
    QuorHost::Node* node = nodeOf(object);
    if (result && !(node && node->type->isA("objectSet")))
        result = MStatus::kInvalidParameter;
    report(status, result);
}

MObject MFnSet::create(MSelectionList const& members, Restriction restriction, bool, MStatus* status)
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
    for (unsigned int i = 0; i < members.length(); ++i)
    {
        MObject member;
        members.getDependNode(i, member);
        addMember(member);
    }
    report(status, MStatus::kSuccess);
    return m_object;
}

MStatus MFnSet::getMembers(MSelectionList& members, bool) const
{
    QuorHost::Node* node = nodeOf(m_object);
    if (!node)
        return MStatus::kInvalidParameter;
    members.clear();
    for (std::weak_ptr<QuorHost::Node> const& member : node->setMembers)
        if (NodePtr const alive = member.lock())
            if (alive->alive)
                members.add(QuorHost::nodeObject(alive));
    return MStatus::kSuccess;
}

MStatus MFnSet::addMember(MObject const& member)
{
    QuorHost::Node* node = nodeOf(m_object);
    if (!node || !nodeOf(member))
        return MStatus::kInvalidParameter;
    for (std::weak_ptr<QuorHost::Node> const& existing : node->setMembers)
        if (existing.lock() == member.m_node)
            return MStatus::kSuccess;
    node->setMembers.push_back(member.m_node);
    return MStatus::kSuccess;
}

MStatus MFnSet::removeMember(MObject const& member)
{
    QuorHost::Node* node = nodeOf(m_object);
    if (!node)
        return MStatus::kInvalidParameter;
    auto& list = node->setMembers;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](std::weak_ptr<QuorHost::Node> const& m) { return m.lock() == member.m_node; }),
               list.end());
    return MStatus::kSuccess;
}
