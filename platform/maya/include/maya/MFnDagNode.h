#pragma once

#include "MBoundingBox.h"
#include "MDagPath.h"
#include "MFnDependencyNode.h"

class MFnDagNode : public MFnDependencyNode
{
public:
    // The index addChild takes for "after the last child".
    static unsigned int const kNextPos;

    MFnDagNode() = default;
    MFnDagNode(MObject const& node, MStatus* status = nullptr);
    MFnDagNode(MDagPath const& path, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kDagNode; }

    unsigned int parentCount(MStatus* status = nullptr) const;
    MObject parent(unsigned int index, MStatus* status = nullptr) const;
    unsigned int childCount(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;
    // Makes child a child of this transform at index (kNextPos: after the
    // last), taking it from its parent (or from the top of the DAG). Refused
    // when this is no transform, the child is no DAG node, or the child is
    // this node or above it. This host keeps one parent a node: an instance
    // (keepExistingParents true) is refused.
    MStatus addChild(MObject& child, unsigned int index = kNextPos, bool keepExistingParents = false);
    MStatus getPath(MDagPath& path) const;
    MDagPath dagPath(MStatus* status = nullptr) const;
    MString fullPathName(MStatus* status = nullptr) const;
    MString partialPathName(MStatus* status = nullptr) const;
    MMatrix transformationMatrix(MStatus* status = nullptr) const;
    MBoundingBox boundingBox(MStatus* status = nullptr) const;
    // The node's "intermediateObject" value (false for a node without one):
    // a shape kept as the undeformed input of a deformer.
    bool isIntermediateObject(MStatus* status = nullptr) const;

protected:
    MDagPath m_path;
};
