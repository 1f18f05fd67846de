// The host's tool-settings display.
#pragma once

class MPxContext;

class MToolsInfo
{
public:
    // Tells the host that the settings shown for the context changed.
    static void setDirtyFlag(MPxContext const& context);
};
