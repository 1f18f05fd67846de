// Base of the user-interface class of a plug-in shape (drawing and picking
// come from its viewport override).
#pragma once

#include <maya/MStatus.h>

class MDagPath;

class MPxSurfaceShapeUI
{
public:
    MPxSurfaceShapeUI() = default;
    virtual ~MPxSurfaceShapeUI() = default;

    // The user-interface object of the plug-in shape at the path, made by the
    // creator its type was registered with; null (and a failed status) for a
    // path that is not such a shape, or whose type registered no creator.
    static MPxSurfaceShapeUI* surfaceShapeUI(MDagPath const& path, MStatus* status = nullptr);
};
