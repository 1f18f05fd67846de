// Display state of DAG paths as the viewport sees them.
#pragma once

#include "MColor.h"
#include "MDagPath.h"
#include "MStatus.h"

namespace MHWRender
{

class MGeometryUtilities
{
public:
    enum DisplayStatus
    {
        kActive = 0,
        kLive,
        kDormant,
        kInvisible,
        kHilite,
        kTemplate,
        kActiveTemplate,
        kActiveComponent,
        kLead,
        kIntermediateObject,
        kActiveAffected,
        kNoStatus
    };

    // Invisible when the path or one of its parents is hidden; templated
    // when templated; lead for the path of the last selected object, active
    // for the others selected; hilite while the host highlights it for
    // component editing; dormant otherwise.
    static DisplayStatus displayStatus(MDagPath const& path, MStatus* status = nullptr);
    // The colour the host draws the path's wireframe in for its status.
    static MColor wireframeColor(MDagPath const& path);
};

} // namespace MHWRender
