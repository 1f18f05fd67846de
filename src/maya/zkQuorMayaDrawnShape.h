// What the groom, feather and braid shape nodes share: a surface shape that
// a geometry override draws and that tells the viewport when to draw it
// again, always bounded, and left out of the evaluation cache (its drawing
// is made from data the cache does not see).
#pragma once

#include <maya/MPxSurfaceShape.h>
#include <maya/MPxSurfaceShapeUI.h>

#include "zkQuorMayaSurfaceShape.h"

class zkQuorMayaDrawnShape : public MPxSurfaceShape, public zkQuorMayaSurfaceShape
{
public:
    zkQuorMayaDrawnShape();

    void getCacheSetup(MEvaluationNode const& evaluationNode, MNodeCacheDisablingInfo& disablingInfo,
                       MNodeCacheSetupInfo& cacheSetupInfo, MObjectArray& monitoredAttributes) const override;
    bool isBounded() const override;
    // Makes the viewport draw the node again.
    void signalDirtyToViewport();
};

