// Viewport 2.0 render items: the depth priorities that order what the
// viewport draws over what.
#pragma once

namespace MHWRender
{

class MRenderItem
{
public:
    static constexpr unsigned int sDormantFilledDepthPriority = 0;
    static constexpr unsigned int sDormantWireDepthPriority = 1;
    static constexpr unsigned int sHiliteWireDepthPriority = 2;
    static constexpr unsigned int sActiveWireDepthPriority = 3;
    static constexpr unsigned int sActiveLineDepthPriority = 4;
    static constexpr unsigned int sDormantPointDepthPriority = 5;
    static constexpr unsigned int sActivePointDepthPriority = 6;
    static constexpr unsigned int sSelectionDepthPriority = 7;
};

} // namespace MHWRender
