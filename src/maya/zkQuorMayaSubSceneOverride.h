// The viewport drawing of the main shape node: its evaluated result as one
// render item per result object, plus the bounding box and the graph's
// feedback points. Redrawn only when a hash of the node's graph, its
// evaluation context and its display state changes.
#pragma once

#include <cstdint>
#include <memory>

#include <maya/MBoundingBox.h>
#include <maya/MObject.h>
#include <maya/MPxSubSceneOverride.h>
#include <maya/MShaderManager.h>
#include <maya/MString.h>

class zkQuorMaya;
class zkQuorMayaViewportBufferContainer;

namespace ZK
{
class GeoObject;
}

class zkQuorMayaSubSceneOverride : public MHWRender::MPxSubSceneOverride
{
public:
    static MHWRender::MPxSubSceneOverride* Creator(MObject const& obj);
    ~zkQuorMayaSubSceneOverride() override;

    MHWRender::MGeometry::DrawAPI supportedDrawAPIs() const override;
    bool requiresUpdate(MHWRender::MSubSceneContainer const& container,
                        MHWRender::MFrameContext const& frameContext) const override;
    void update(MHWRender::MSubSceneContainer& container, MHWRender::MFrameContext const& frameContext) override;
    bool getSelectionPath(MHWRender::MRenderItem const& renderItem, MDagPath& dagPath) const override;
    bool getInstancedSelectionPath(MHWRender::MRenderItem const& renderItem, MIntersection const& intersection,
                                   MDagPath& dagPath) const override;
    void updateSelectionGranularity(MDagPath const& path, MSelectionContext& selectionContext) override;

    // The hash of what is drawn: graph and context (when visible), display
    // status, style, drawing override, switches, matrix, colours, shading.
    std::uint64_t m_getCurrentHash(MHWRender::MFrameContext const& frameContext) const;

    void buildGeometryForBoundingBox(MBoundingBox const& box, zkQuorMayaViewportBufferContainer& buffers);
    void buildGeometryForMesh(std::shared_ptr<ZK::GeoObject> const& object, zkQuorMayaViewportBufferContainer& buffers);
    void buildGeometryForParticles(std::shared_ptr<ZK::GeoObject> const& object,
                                   zkQuorMayaViewportBufferContainer& buffers);
    void buildGeometryForFeather(std::shared_ptr<ZK::GeoObject> const& object,
                                 zkQuorMayaViewportBufferContainer& buffers, bool shaded);
    void buildGeometryForCurves(std::shared_ptr<ZK::GeoObject> const& object,
                                zkQuorMayaViewportBufferContainer& buffers);

    static MString const m_boundingBoxName;
    static MString const m_pointFeedbackName;
    static MString const m_thickCurveFragmentName;
    static MString const m_CPVFragmentName;
    static MString const m_shaderGraph;
    static MString const m_float3PassThroughName;
    static MString const m_floatPassThroughName;
    static MString const m_fresnelName;
    static MString const m_hairShaderBaseName;
    static MString const m_hairShaderCombinerName;
    static MString const m_hairSpecularName;
    static MString const m_shaderEmissionName;

private:
    explicit zkQuorMayaSubSceneOverride(MObject const& obj);

    MHWRender::MShaderInstance* meshShader(MDagPath const& path) const;
    // The render item of one result object, its geometry and placement.
    void drawObject(MHWRender::MSubSceneContainer& container, std::shared_ptr<ZK::GeoObject> const& object,
                      bool wireframe, MDagPath const& path, MMatrix const& inclusive);

    zkQuorMaya* m_node = nullptr;
    MObject m_object;
    std::uint64_t m_currentHash = 0;
    MHWRender::MShaderInstance* m_defaultMaterialShader = nullptr;
    MHWRender::MShaderInstance* m_hairShader = nullptr;
    MHWRender::MShaderInstance* m_solidShader = nullptr;
    MHWRender::MShaderInstance* m_pointShader = nullptr;
    MHWRender::MShaderInstance* m_feedbackShader = nullptr;
};
