// Cameras. The stand-in's only camera is the one of its 3D view (M3dView.h).
#pragma once

#include "MDagPath.h"
#include "MFnDagNode.h"
#include "MTypes.h"
#include "MVector.h"

class MFnCamera : public MFnDagNode
{
public:
    MFnCamera() = default;
    explicit MFnCamera(MDagPath const& path, MStatus* status = nullptr);
    bool isOrtho(MStatus* status = nullptr) const;
    MVector viewDirection(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MPoint eyePoint(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
};
