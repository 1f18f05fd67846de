// The viewport drawing of a braid node: the braid generated from the node's
// braid object, as one item of line segments that the hair shader widens
// into strips. The braid is generated again only when the object's content
// hash changes.
#pragma once

#include <cstdint>
#include <memory>

#include <maya/MObject.h>
#include <maya/MPxGeometryOverride.h>
#include <maya/MShaderManager.h>
#include <maya/MString.h>

#include "zkQuorMayaShapeOverride.h"

class zkQuorMayaBraid;

namespace ZK
{
class GeoObject;
}

class zkQuorMayaBraidGeometryOverride : public zkQuorMayaShapeOverride<zkQuorMayaBraid>
{
public:
    static MHWRender::MPxGeometryOverride* Creator(MObject const& object);
    ~zkQuorMayaBraidGeometryOverride() override;

    void updateDG() override;
    void updateRenderItems(MDagPath const& path, MHWRender::MRenderItemList& list) override;
    void populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                          MHWRender::MRenderItemList const& renderItems, MHWRender::MGeometry& data) override;

    // How often the braid was generated (for the drawing's own checks).
    int generations() const { return m_generations; }

    static MString const sCurvesName;
    static MString const sCurvesStreamName;

private:
    explicit zkQuorMayaBraidGeometryOverride(MObject const& object);

    std::shared_ptr<ZK::GeoObject> m_generated;
    MHWRender::MShaderInstance* m_hairShader = nullptr;
    std::uint64_t m_braidHash = 0;
    int m_generations = 0;
};
