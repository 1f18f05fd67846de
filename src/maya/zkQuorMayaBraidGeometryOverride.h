// The viewport drawing of a braid node: the braid generated from the node's
// braid object, as one item of line segments that the hair shader widens
// into strips. The braid is generated again only when the object's content
// hash changes.
#pragma once

#include <cstdint>
#include <memory>

#include <maya/MObject.h>
#include <maya/MString.h>

#include "zkQuorMayaShapeOverride.h"

class zkQuorMayaBraid;

namespace ZK
{
class GeoObject;
}

class zkQuorMayaBraidGeometryOverride : public zkQuorMayaCurvesOverride<zkQuorMayaBraid>
{
public:
    static MHWRender::MPxGeometryOverride* Creator(MObject const& object);

    void updateDG() override;
    void updateRenderItems(MDagPath const& path, MHWRender::MRenderItemList& list) override;
    void populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                          MHWRender::MRenderItemList const& renderItems, MHWRender::MGeometry& data) override;

    static MString const sCurvesName;
    static MString const sCurvesStreamName;

private:
    explicit zkQuorMayaBraidGeometryOverride(MObject const& object);

    std::shared_ptr<ZK::GeoObject> m_generated;
    std::uint64_t m_braidHash = 0;
};
