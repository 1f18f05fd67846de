// Turns picks on one render item of a drawing into a component of the drawn
// shape: the host creates a converter per pick, initialises it with the
// item, adds each hit and takes the component.
#pragma once

#include "MHWGeometry.h"
#include "MIntersection.h"
#include "MObject.h"
#include "MSelectionMask.h"

namespace MHWRender
{

class MPxComponentConverter
{
public:
    MPxComponentConverter() = default;
    virtual ~MPxComponentConverter() = default;
    MPxComponentConverter(MPxComponentConverter const&) = delete;
    MPxComponentConverter& operator=(MPxComponentConverter const&) = delete;

    virtual void initialize(MRenderItem const& renderItem) = 0;
    virtual void addIntersection(MIntersection& intersection) = 0;
    virtual MObject component() = 0;
    virtual MSelectionMask selectionMask() const { return MSelectionMask(MSelectionMask::kSelectAll); }
};

} // namespace MHWRender
