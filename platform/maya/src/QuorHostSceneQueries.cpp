// Scene queries of the node picker kind: the dependency-node iterator, a
// DAG node's intermediate-object flag and a set's restriction.
#include <maya/MFnDagNode.h>
#include <maya/MFnSet.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MPlug.h>

#include "QuorHostScene.h"

using QuorHost::NodePtr;
using QuorHost::Scene;

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* status) : m_filter(filter)
{
    reset();
    QuorHost::report(status, MStatus::kSuccess);
}

MStatus MItDependencyNodes::reset()
{
    m_nodes.clear();
    m_index = 0;
    for (NodePtr const& node : Scene::get().nodes())
    {
        MObject const object = QuorHost::nodeObject(node);
        if (node->alive && (m_filter == MFn::kInvalid || object.hasFn(m_filter)))
            m_nodes.push_back(object);
    }
    return MStatus::kSuccess;
}

bool MItDependencyNodes::isDone(MStatus* status) const
{
    QuorHost::report(status, MStatus::kSuccess);
    return m_index >= m_nodes.size();
}

MStatus MItDependencyNodes::next()
{
    if (m_index >= m_nodes.size())
        return MStatus::kFailure;
    ++m_index;
    return MStatus::kSuccess;
}

MObject MItDependencyNodes::thisNode(MStatus* status) const
{
    bool const valid = m_index < m_nodes.size();
    QuorHost::report(status, valid ? MStatus::kSuccess : MStatus::kFailure);
    return valid ? m_nodes[m_index] : MObject();
}

bool MFnDagNode::isIntermediateObject(MStatus* status) const
{
    MStatus found;
    MPlug const plug = findPlug("intermediateObject", true, &found);
    QuorHost::report(status, object().isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
    return found == MStatus::kSuccess && plug.asBool();
}
