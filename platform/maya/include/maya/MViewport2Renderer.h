#pragma once

#include "MObject.h"
#include "MStatus.h"

namespace MHWRender
{

class MRenderer
{
public:
    static MRenderer* theRenderer(bool initializeRenderer = true);
    // Tells the renderer that a node's drawing must be rebuilt.
    static MStatus setGeometryDrawDirty(MObject object, bool topologyChanged = true);
};

} // namespace MHWRender
