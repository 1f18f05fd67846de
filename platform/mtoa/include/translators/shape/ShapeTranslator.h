#pragma once

#include <string>
#include <vector>

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MString.h>

#include "ai.h"
#include "attributes/AttrHelper.h"
#include "mtoa_api.h"

namespace MtoaStandIn
{
class Session;
}

// A translator of one host node into Arnold nodes.
class MTOA_API CNodeTranslator
{
public:
    CNodeTranslator() = default;
    virtual ~CNodeTranslator() = default;

    virtual void Init() {}
    virtual AtNode* CreateArnoldNodes() = 0;
    virtual void Export(AtNode* node) = 0;
    virtual void ExportMotion(AtNode*) {}
    virtual void PostExport(AtNode*) {}
    virtual bool RequiresMotionData() { return false; }
    virtual void NodeChanged(MObject& node, MPlug& plug);
    virtual void RequestUpdate() {}
    virtual void AddUpdateCallbacks() {}
    virtual void Delete() {}
    virtual bool DependsOnOutputPlug() { return false; }

    AtNode* AddArnoldNode(char const* type, char const* tag = nullptr);
    AtNode* GetArnoldNode(char const* tag = nullptr) const;
    MObject const& GetMayaObject() const { return m_object; }
    MString GetMayaNodeName() const;
    double GetExportFrame() const { return m_exportFrame; }
    // The frames of the motion steps, in export order.
    double const* GetMotionFrames(unsigned int& count) const;
    // The Arnold node of what feeds the plug; null when nothing does.
    AtNode* ExportConnectedNode(MPlug const& plug);
    MPlug FindMayaPlug(MString const& name) const;
    MString GetTranslatorName() const { return m_name; }
    void SetUpdateMode(int mode);

    int updateMode() const { return m_updateMode; }
    int baseChanges() const { return m_baseChanges; }

protected:
    friend class MtoaStandIn::Session;
    MObject m_object;
    MString m_name;
    AtUniverse* m_universe = nullptr;
    double m_exportFrame = 0.0;
    std::vector<double> m_motionFrames;
    std::vector<std::pair<std::string, AtNode*>> m_nodes;
    int m_updateMode = 0;
    int m_baseChanges = 0;
};

class MTOA_API CDagTranslator : public CNodeTranslator
{
public:
    virtual bool ExportDagChildren() { return true; }
    virtual AtMatrix GetMatrix();
    // Writes the path's world matrix; at motion steps it adds the step's key.
    void ExportMatrix(AtNode* node);

    MDagPath const& GetMayaDagPath() const { return m_dagPath; }
    // The stand-in's record: the matrices written, one per ExportMatrix call.
    std::vector<AtMatrix> const& exportedMatrices() const { return m_exportedMatrices; }

protected:
    friend class MtoaStandIn::Session;
    MDagPath m_dagPath;
    std::vector<AtMatrix> m_exportedMatrices;
    int m_step = 0;
};

class MTOA_API CShapeTranslator : public CDagTranslator
{
public:
    virtual void ExportShaders() {}
    virtual bool IsRenderable() { return true; }
    virtual void ProcessRenderFlags(AtNode* node);

    static void MakeCommonAttributes(CBaseAttrHelper& helper);

protected:
    void ExportLightLinking(AtNode* node);
    // The plug through which the instance's shading group is connected; null
    // when there is none.
    MPlug GetNodeShadingGroup(MObject const& dagNode, int instanceNumber);
};
