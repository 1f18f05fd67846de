// Base of node types a plug-in adds to the host.
#pragma once

#include "MDataBlock.h"
#include "MObject.h"
#include "MPlug.h"
#include "MStatus.h"
#include "MString.h"
#include "MTypeId.h"

class MEvaluationNode;
class MNodeCacheDisablingInfo;
class MNodeCacheSetupInfo;
class MObjectArray;
class MPlugArray;

class MPxNode
{
public:
    enum Type
    {
        kDependNode,
        kLocatorNode,
        kDeformerNode,
        kManipContainer,
        kSurfaceShape,
        kFieldNode,
        kEmitterNode,
        kSpringNode,
        kIkSolverNode,
        kHardwareShader,
        kHwShaderNode,
        kTransformNode,
        kObjectSet,
        kFluidEmitterNode,
        kImagePlaneNode,
        kParticleAttributeMapperNode,
        kCameraSetNode,
        kConstraintNode,
        kManipulatorNode,
        kMotionPathNode,
        kClientDeviceNode,
        kThreadedDeviceNode,
        kAssembly,
        kSkinCluster,
        kGeometryFilter,
        kBlendShape,
        kLast
    };

    MPxNode();
    virtual ~MPxNode();

    virtual Type type() const { return kDependNode; }
    virtual void postConstructor();
    virtual MStatus compute(MPlug const& plug, MDataBlock& dataBlock);
    virtual void copyInternalData(MPxNode* source);
    virtual void getCacheSetup(MEvaluationNode const& evaluationNode, MNodeCacheDisablingInfo& disablingInfo,
                               MNodeCacheSetupInfo& cacheSetupInfo, MObjectArray& monitoredAttributes) const;
    virtual MStatus shouldSave(MPlug const& plug, bool& isSaving);
    // Called when plug turns dirty; affected may gain further plugs.
    virtual MStatus setDependentsDirty(MPlug const& plug, MPlugArray& affected);
    // Values of internal attributes: true when the node handled the plug.
    virtual bool getInternalValue(MPlug const& plug, MDataHandle& handle);
    virtual bool setInternalValue(MPlug const& plug, MDataHandle const& handle);

    MObject thisMObject() const;
    MString name() const;
    MTypeId typeId() const;
    MString typeName() const;
    // The node's data block, outside compute.
    MDataBlock forceCache();
    void setExistWithoutInConnections(bool flag);
    void setExistWithoutOutConnections(bool flag);
    bool existWithoutInConnections() const { return m_existWithoutIn; }
    bool existWithoutOutConnections() const { return m_existWithoutOut; }

    // Valid while a node type's initialize function runs.
    static MStatus addAttribute(MObject const& attribute);
    static MStatus attributeAffects(MObject const& whenChanges, MObject const& isAffected);
    static MStatus inheritAttributesFrom(MString const& parentClassName);

private:
    // The host node this object belongs to; set by the host before postConstructor.
    friend struct QuorHost::Handles;
    QuorHost::Node* m_hostNode = nullptr;

    bool m_existWithoutIn = false;
    bool m_existWithoutOut = false;
};
