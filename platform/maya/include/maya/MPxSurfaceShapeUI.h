// Drawing class of a plug-in shape; the stand-in draws nothing through it.
#pragma once

class MPxSurfaceShapeUI
{
public:
    MPxSurfaceShapeUI() = default;
    virtual ~MPxSurfaceShapeUI() = default;
};
