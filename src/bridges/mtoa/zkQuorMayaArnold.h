// The Arnold integration's translator of zkQuorMaya shape nodes: one
// zkQuorArnold procedural node per shape, filled from the node's render
// attributes, its region of interest, the motion frames and the per-frame
// cache file the node writes for the frame.
#pragma once

#include <extension/Extension.h>
#include <translators/shape/ShapeTranslator.h>

namespace ZK
{
class QuorMayaExportInterface;
}

class zkQuorMayaArnold : public CShapeTranslator
{
public:
    AtNode* CreateArnoldNodes() override;
    void Export(AtNode* node) override;
    void ExportMotion(AtNode* node) override;
    void PostExport(AtNode* node) override;
    bool RequiresMotionData() override { return true; }
    void NodeChanged(MObject& node, MPlug& plug) override;
    ~zkQuorMayaArnold() override = default;
    void ExportShaders() override;

    void GetDisplacement(MObject& shader, float& padding, bool& autobump);

    static void* creator();
    static void NodeInitializer(CAbTranslator context);

private:
    // The node's export interface; null when the node is not a zkQuorMaya.
    ZK::QuorMayaExportInterface* exportInterface() const;
    void updateSample(AtNode* node);
    void remove();
};
