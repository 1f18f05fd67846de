// The drawing override of a DAG path: its enabled flag, visibility, display
// type and level of detail, as the node's "override*" attributes set them.
#pragma once

class MDAGDrawOverrideInfo
{
public:
    enum DisplayType
    {
        kDisplayTypeNormal = 0,
        kDisplayTypeReference = 1,
        kDisplayTypeTemplate = 2
    };
    enum LOD
    {
        kLODFull = 0,
        kLODBoundingBox = 1
    };

    bool fOverrideEnabled = false;
    DisplayType fDisplayType = kDisplayTypeNormal;
    LOD fLOD = kLODFull;
    bool fEnableShading = true;
    bool fEnableTexturing = true;
    bool fEnableVisible = true;
    bool fPlaybackVisible = true;
};
