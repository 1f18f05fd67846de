#pragma once

#include "MObject.h"
#include "MStatus.h"

namespace MHWRender
{

class MShaderManager;
class MFragmentManager;

class MRenderer
{
public:
    static MRenderer* theRenderer(bool initializeRenderer = true);
    // Tells the renderer that a node's drawing must be rebuilt.
    static MStatus setGeometryDrawDirty(MObject object, bool topologyChanged = true);

    // The viewport's shader and fragment managers; null while the viewport
    // runs without them.
    MShaderManager const* getShaderManager() const;
    MFragmentManager* getFragmentManager() const;
    // Tells the renderer that lights and shadows must be gathered again.
    static void setLightsAndShadowsDirty();
};

} // namespace MHWRender
