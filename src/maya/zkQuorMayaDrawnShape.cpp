/*
 * Extends the host's own cache setup for surface shapes and asks Viewport 2.0 for a redraw on
 * request.
 */
#include "zkQuorMayaDrawnShape.h"

#include <maya/MEvaluationNode.h>
#include <maya/MNodeCacheSetupInfo.h>
#include <maya/MViewport2Renderer.h>

zkQuorMayaDrawnShape::zkQuorMayaDrawnShape() : zkQuorMayaSurfaceShape(this) {}

void zkQuorMayaDrawnShape::getCacheSetup(MEvaluationNode const& evaluationNode, MNodeCacheDisablingInfo& disablingInfo,
                                         MNodeCacheSetupInfo& cacheSetupInfo, MObjectArray& monitoredAttributes) const
{
    MPxSurfaceShape::getCacheSetup(evaluationNode, disablingInfo, cacheSetupInfo, monitoredAttributes);
    // Set after the base class has filled cacheSetupInfo, so this preference is the one that
    // stands.
    cacheSetupInfo.setPreference(MNodeCacheSetupInfo::kWantToCacheByDefault, false);
}

bool zkQuorMayaDrawnShape::isBounded() const
{
    return true;
}

void zkQuorMayaDrawnShape::signalDirtyToViewport()
{
    // The true flag reports changed topology, not only moved points.
    MHWRender::MRenderer::setGeometryDrawDirty(thisMObject(), true);
}

