/*
 * Draws the braid node's generated strands in Viewport 2.0. Maya calls updateDG first, which
 * fetches the braid and regenerates strands when its content has changed, then updateRenderItems
 * for the curve item, and populateGeometry to fill the buffers from the strands kept in
 * m_generated.
 */
#include "zkQuorMayaBraidGeometryOverride.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MHWGeometryUtilities.h>

#include "feathers/zkQuorBraidFn.h"
#include "foundation/zkMurmurHash.h"
#include "geometry/zkGeoObject.h"
#include "zkQuorMayaBraid.h"
#include "zkQuorMayaOverrideCurves.h"

using MHWRender::MGeometry;

// updateRenderItems and populateGeometry both find the item and its stream by these names, so they
// must agree.
MString const zkQuorMayaBraidGeometryOverride::sCurvesName("zkQuorMayaBraidCurves");
MString const zkQuorMayaBraidGeometryOverride::sCurvesStreamName("zkQuorMayaBraidCurvesStream");

MHWRender::MPxGeometryOverride* zkQuorMayaBraidGeometryOverride::Creator(MObject const& object)
{
    return new zkQuorMayaBraidGeometryOverride(object);
}

zkQuorMayaBraidGeometryOverride::zkQuorMayaBraidGeometryOverride(MObject const& object)
    : zkQuorMayaCurvesOverride(object)
{
}

void zkQuorMayaBraidGeometryOverride::updateDG()
{
    if (!m_node)
        return;
    std::shared_ptr<ZK::GeoObject> const braid = m_node->getBraid();
    // A node without braid data (a failed compute) draws nothing until it
    // has some again.
    if (!braid)
    {
        m_generated.reset();
        m_braidHash = 0;
        return;
    }
    // Content is compared because getBraid returns a separate copy, whose address says nothing
    // about a change.
    ZK::MurmurHash hash;
    braid->hash(hash);
    std::uint64_t const key = hash.key64();
    // An equal key alone is not enough: after a failed compute the strands are gone and must be
    // generated again.
    if (m_generated && key == m_braidHash)
        return;
    m_generated = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
    ++m_generations;
    m_braidHash = key;
}

void zkQuorMayaBraidGeometryOverride::updateRenderItems(MDagPath const& path, MHWRender::MRenderItemList& list)
{
    ZK::updateOverrideCurvesItem(list, sCurvesName, sCurvesStreamName, m_hairShader,
                                 MHWRender::MGeometryUtilities::wireframeColor(path));
}

void zkQuorMayaBraidGeometryOverride::populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                                                       MHWRender::MRenderItemList const& renderItems,
                                                       MGeometry& data)
{
    // The index is negative when the list lacks the curve item.
    int const index = renderItems.indexOf(sCurvesName);
    if (!m_generated || index < 0)
        return;
    // Without an index buffer, the item is left unassociated.
    if (MHWRender::MIndexBuffer* const indices =
            ZK::populateOverrideCurves(m_generated.get(), sCurvesStreamName, requirements, data))
        renderItems.itemAt(index)->associateWithIndexBuffer(indices);
}

