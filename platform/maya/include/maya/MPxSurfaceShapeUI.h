// Base of the user-interface class of a plug-in shape (drawing and picking
// come from its viewport override).
#pragma once

class MPxSurfaceShapeUI
{
public:
    MPxSurfaceShapeUI() = default;
    virtual ~MPxSurfaceShapeUI() = default;
};
