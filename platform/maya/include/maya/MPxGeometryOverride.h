// A plug-in's drawing of one node through render items whose geometry the
// host asks for: the host calls updateDG, updateRenderItems,
// populateGeometry (with the streams the items' shaders need) and cleanUp.
#pragma once

#include "MDagPath.h"
#include "MFrameContext.h"
#include "MHWGeometry.h"
#include "MObject.h"
#include "MString.h"

class MSelectionContext;

namespace MHWRender
{

class MUIDrawManager;

// A subclass has to supply the four steps updateDG, updateRenderItems, populateGeometry and
// cleanUp; the other virtual methods have base versions and are overridden as needed.
class MPxGeometryOverride
{
public:
    explicit MPxGeometryOverride(MObject const& object);
    virtual ~MPxGeometryOverride();
    MPxGeometryOverride(MPxGeometryOverride const&) = delete;
    MPxGeometryOverride& operator=(MPxGeometryOverride const&) = delete;

    virtual MGeometry::DrawAPI supportedDrawAPIs() const;
    virtual bool hasUIDrawables() const;
    virtual bool requiresGeometryUpdate() const;
    virtual bool requiresUpdateRenderItems(MDagPath const& path) const;
    virtual bool supportsEvaluationManagerParallelUpdate() const;
    virtual bool supportsVP2CustomCaching() const;
    // Receives no path or output object, so whatever it gathers has to be kept in members for the
    // later steps.
    virtual void updateDG() = 0;
    virtual bool isIndexingDirty(MRenderItem const& item);
    virtual bool isStreamDirty(MVertexBufferDescriptor const& descriptor);
    // The list is passed by non-const reference: items are added to it or changed in place here,
    // whereas populateGeometry sees the same kind of list as const.
    virtual void updateRenderItems(MDagPath const& path, MRenderItemList& list) = 0;
    virtual void addUIDrawables(MDagPath const& path, MUIDrawManager& drawManager, MFrameContext const& frameContext);
    // Only data is writable here; requirements and renderItems are inputs that say which streams
    // and indices to fill.
    virtual void populateGeometry(MGeometryRequirements const& requirements, MRenderItemList const& renderItems,
                                  MGeometry& data) = 0;
    // Takes no arguments, so it can release only what the earlier steps stored in members.
    virtual void cleanUp() = 0;
    virtual void updateSelectionGranularity(MDagPath const& path, MSelectionContext& selectionContext);
    virtual bool traceCallSequence() const;
    virtual void handleTraceMessage(MString const& message) const;
};

} // namespace MHWRender
