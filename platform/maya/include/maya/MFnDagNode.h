#pragma once

#include "MBoundingBox.h"
#include "MDagPath.h"
#include "MFnDependencyNode.h"

class MFnDagNode : public MFnDependencyNode
{
public:
    MFnDagNode() = default;
    MFnDagNode(MObject const& node, MStatus* status = nullptr);
    MFnDagNode(MDagPath const& path, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kDagNode; }

    unsigned int parentCount(MStatus* status = nullptr) const;
    MObject parent(unsigned int index, MStatus* status = nullptr) const;
    unsigned int childCount(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;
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
