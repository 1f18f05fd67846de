// The viewport drawing of a feather node: its control points as a line grid
// (the proxy), its generated barbs as hair curves, and, while it is edited
// by components, its control points and the selected ones. The barbs are
// generated again only when the feather's inputs change.
// zkQuorFeatherVertexComponentConverter turns picks on the control-point
// item into vertex components of the node.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MShaderManager.h>
#include <maya/MString.h>
#include <maya/MVectorArray.h>

#include "zkQuorMayaShapeOverride.h"

class zkQuorMayaFeather;

namespace ZK
{
class GeoObject;
}

class zkQuorMayaFeatherGeometryOverride : public zkQuorMayaCurvesOverride<zkQuorMayaFeather>
{
public:
    static MHWRender::MPxGeometryOverride* Creator(MObject const& object);
    ~zkQuorMayaFeatherGeometryOverride() override;

    void updateDG() override;
    void updateRenderItems(MDagPath const& path, MHWRender::MRenderItemList& list) override;
    void populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                          MHWRender::MRenderItemList const& renderItems, MHWRender::MGeometry& data) override;
    void updateSelectionGranularity(MDagPath const& path, MSelectionContext& selectionContext) override;

    bool enableActiveComponentDisplay(MDagPath const& path) const;

    static MStatus registerComponentConverters();
    static MStatus deregisterComponentConverters();

    static MString const sCurvesName;
    static MString const sProxyName;
    static MString const sVertexItemName;
    static MString const sActiveVertexItemName;
    static MString const sCurvesStreamName;
    static MString const sProxyStreamName;
    static MString const sVertexStreamName;

private:
    explicit zkQuorMayaFeatherGeometryOverride(MObject const& object);

    std::shared_ptr<ZK::GeoObject> m_featherObject;
    std::shared_ptr<ZK::GeoObject> m_generatedObject;
    std::uint64_t m_featherHash = 0;
    MVectorArray m_cvs;
    MHWRender::MShaderInstance* m_proxyShader = nullptr;
    MHWRender::MShaderInstance* m_vertexShader = nullptr;
    MHWRender::MShaderInstance* m_activeVertexShader = nullptr;
    std::set<std::uint32_t> m_selectedVertices;
    std::vector<float> m_softWeights;
    MDagPath m_path;   // the path last drawn, for its wireframe colour
};

// Picks on the control-point item as mesh-vertex components.
class zkQuorFeatherVertexComponentConverter : public zkQuorMayaPointComponentConverter
{
public:
    static MHWRender::MPxComponentConverter* creatorVertexSelection();

private:
    zkQuorFeatherVertexComponentConverter();
};
