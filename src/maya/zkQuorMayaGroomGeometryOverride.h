// The viewport drawing of a groom node, built from its output strands on
// every refresh: the strands as coloured line segments (selected, brushed
// and soft-selected strands in their own colours), the roots and segment
// points, the vertices as pickable component points and the selected ones,
// a disc per strand showing a painted per-strand value, and the strands'
// lengths as labels at their tips. zkQuorMayaGroomVertexComponentConverter
// turns picks on the vertex item into curve-CV components of the groom.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <maya/MColor.h>
#include <maya/MObject.h>
#include <maya/MShaderManager.h>
#include <maya/MString.h>
#include <maya/MUserData.h>

#include "zkQuorMayaShapeOverride.h"

#include "geometry/zkAttribute.h"

class zkQuorMayaGroom;
class zkQuorStrandSystem;

class zkQuorMayaGroomGeometryOverride : public zkQuorMayaShapeOverride<zkQuorMayaGroom>
{
public:
    static MHWRender::MPxGeometryOverride* Creator(MObject const& object);
    ~zkQuorMayaGroomGeometryOverride() override;

    bool hasUIDrawables() const override;
    void updateDG() override;
    bool isIndexingDirty(MHWRender::MRenderItem const& item) override;
    bool isStreamDirty(MHWRender::MVertexBufferDescriptor const& descriptor) override;
    void updateRenderItems(MDagPath const& path, MHWRender::MRenderItemList& list) override;
    void addUIDrawables(MDagPath const& path, MHWRender::MUIDrawManager& drawManager,
                        MHWRender::MFrameContext const& frameContext) override;
    void populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                          MHWRender::MRenderItemList const& renderItems, MHWRender::MGeometry& data) override;
    void cleanUp() override;
    void updateSelectionGranularity(MDagPath const& path, MSelectionContext& selectionContext) override;

    bool enableActiveComponentDisplay(MDagPath const& path) const;

    static MStatus registerComponentConverters();
    static MStatus deregisterComponentConverters();

    // What updateDG gathered from the groom for the other operations.
    struct DisplayStatus
    {
        bool strandsShown = false;
        bool segmentsShown = false;
        bool lengthsShown = false;
        bool isolate = false;
        bool paintValuesShown = false;
        float paintRadius = 0.0f;
        float lowestPaintValue = 0.0f;
        float highestPaintValue = 1.0f;
        bool heatMap = false;
        std::string paintAttribute;
        std::shared_ptr<ZK::Attribute<float>> paintValues;
        MColor currentColor;
        float transparency = 1.0f;
        float width = 1.0f;
        bool active = false;
        short componentDisplayStyle = 0;   // 0 "All", 1 "End Points"
        std::set<std::size_t> activeStrands;
        std::vector<float> softWeights;
    };
    DisplayStatus const& displayStatus() const { return m_status; }

    static MString const sStrandsName;
    static MString const sVertexItemName;
    static MString const sActiveVertexItemName;
    static MString const sStrandSegmentsName;
    static MString const sAttributePaintItemName;
    static MString const sStrandsStreamName;
    static MString const sAttributePaintStreamName;

private:
    explicit zkQuorMayaGroomGeometryOverride(MObject const& object);

    void populatePaint(MHWRender::MGeometryRequirements const& requirements, MHWRender::MRenderItem& item,
                         MHWRender::MGeometry& data) const;

    std::shared_ptr<zkQuorStrandSystem> m_strandSystem;
    MHWRender::MShaderInstance* m_strandShader = nullptr;
    MHWRender::MShaderInstance* m_vertexShader = nullptr;
    MHWRender::MShaderInstance* m_activeVertexShader = nullptr;
    MHWRender::MShaderInstance* m_segmentShader = nullptr;
    MHWRender::MShaderInstance* m_paintShader = nullptr;
    std::vector<std::set<int>> m_selectedVertices;
    DisplayStatus m_status;
};

// The custom data of the vertex item: the groom it draws and the global
// vertex index of each point the item lists, in its order.
class zkQuorMayaGroomVertexSelectionUserData : public MUserData
{
public:
    explicit zkQuorMayaGroomVertexSelectionUserData(zkQuorMayaGroom* groom) : MUserData(false), groom(groom) {}
    ~zkQuorMayaGroomVertexSelectionUserData() override;

    zkQuorMayaGroom* groom;
    std::shared_ptr<std::vector<std::uint32_t> const> listedVertices;
};

// Picks on the vertex item as curve-CV components of the groom.
class zkQuorMayaGroomVertexComponentConverter : public zkQuorMayaPointComponentConverter
{
public:
    static MHWRender::MPxComponentConverter* creatorVertexSelection();

private:
    zkQuorMayaGroomVertexComponentConverter();

    void initializeFrom(MHWRender::MRenderItem const& renderItem) override;
    bool pickedElement(int& index) const override;

    std::shared_ptr<std::vector<std::uint32_t> const> m_listedVertices;
    zkQuorMayaGroom* m_groom = nullptr;
};
