// The groom brush tool: a host tool context with which artists groom the
// guide strands of a zkQuorGroom node in the viewport (main thread).
//
// Every pointer event becomes one brush event (two with mirroring) built
// from the tool's settings; while the left button drags, and once more at
// the release, the events go to the groom's stroke. After every pointer
// event the strands under the brush are copied into the groom's
// activeStrands, which the viewport highlights. Ctrl + left drag selects the
// strands under the brush, Ctrl + middle drag deselects them, a middle drag
// (or left with 'B' or 'M' held) resizes the brush or changes its strength,
// and a left stroke begun with 'C' held locks the strands' end points.
// Shortcuts come through the key filter (zkQuorEventFilters.h).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <maya/M3dView.h>
#include <maya/MFloatPoint.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MPoint.h>
#include <maya/MPxContext.h>
#include <maya/MString.h>
#include <maya/MVector.h>

#include "geometry/zkCurve.h"
#include "grooming/zkQuorBrushEvent.h"
#include "zkQuorEventFilters.h"

class zkQuorMayaGroom;

namespace MHWRender
{
class MUIDrawManager;
class MFrameContext;
} // namespace MHWRender

// The groom node a tool edits, held through a handle on the host's node: once
// the host deletes the node it reads as null, whatever events the tool saw.
class zkQuorGroomReference
{
public:
    zkQuorGroomReference& operator=(zkQuorMayaGroom* groom);
    // The groom while its node exists, else null.
    zkQuorMayaGroom* get() const;
    operator zkQuorMayaGroom*() const { return get(); }
    zkQuorMayaGroom* operator->() const { return get(); }

private:
    zkQuorMayaGroom* m_groom = nullptr;
    MObjectHandle m_node;
};

class zkQuorMayaGroomCtx : public MPxContext, public zkQuorKeyEventReceiver
{
public:
    // Where a sculpt stroke's mirror image lies: across the world axis or
    // across the middle of the view (the -sculptMirrorStyle words, in order).
    enum class SculptMirrorStyle : std::int16_t
    {
        World = 0,
        Screen = 1
    };
    // When a brush stroke updates the groom: after every event or once the
    // button is released (the -updateFrequency words, in order).
    enum class UpdateFrequency : std::int16_t
    {
        Always = 0,
        OnRelease = 1
    };
    enum GroomToolState
    {
        Idle = 0,
        Brush = 1,
        Resize = 2,
        Select = 3,
        Deselect = 4,
        Strength = 5
    };

    zkQuorMayaGroomCtx();
    ~zkQuorMayaGroomCtx() override;

    void toolOnSetup(MEvent& event) override;
    void toolOffCleanup() override;
    MStatus doPress(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                    MHWRender::MFrameContext const& context) override;
    MStatus doRelease(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                      MHWRender::MFrameContext const& context) override;
    MStatus doDrag(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                   MHWRender::MFrameContext const& context) override;
    MStatus doPtrMoved(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                       MHWRender::MFrameContext const& context) override;
    void getClassName(MString& name) const override;

    void undo() override;
    void redo() override;
    void decreaseBrushSize() override;
    void increaseBrushSize() override;

    // Edits that groom, or none (null).
    void setGroom(zkQuorMayaGroom* groom);
    // The falloff ramp of brushFalloffCurve: triples of value, position and
    // interpolation, guarded just outside 0 and 1.
    void getBrushFalloffCurve(ZK::Curve<float>& curve) const;
    // Builds events for the pointer at (x, y) in view pixels, strokes them
    // when apply, and updates the strands under the brush.
    void handleEvent(short& x, short& y, bool apply, bool invert);
    // One stroke with the fill flag over the whole groom (undoable).
    void fill();
    // The active-selection callback; clientData is the tool.
    static void updateSelection(void* clientData);

    // The status text and the brush outlines of events (zkQuorMayaGroomCtxDisplay.cpp).
    void drawUI(MHWRender::MUIDrawManager& drawManager, MHWRender::MFrameContext const& context);
    void drawBrushUIScreen(MPoint const& centre, float radius, MHWRender::MUIDrawManager& drawManager,
                           MHWRender::MFrameContext const& context);
    void drawBrushUISurface(MPoint const& centre, MVector const& normal, float radius,
                            MHWRender::MUIDrawManager& drawManager, MHWRender::MFrameContext const& context);

    MObject surfaceMesh;
    std::uint64_t selectionCallbackId = 0;
    zkQuorGroomReference groom;
    short lastX = 0;
    short lastY = 0;
    short anchor = 0;
    float lastResizeOffset = 0.0f;
    std::int32_t state = Idle;
    std::vector<zkQuorBrushEvent> events;
    std::set<size_t> strandsUnderBrush;
    MFloatPoint previousHit{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasPreviousHit = false;
    zkQuorKeyEventFilter keyFilter;
    zkQuorBrushEvent::BrushMode brushMode = zkQuorBrushEvent::BrushMode::Comb;
    std::int32_t toolMode = 0; // a tool of the brush mode: zkQuorBrushEvent::CombTool and the like
    float brushRadius = 1.0f;
    float brushStrength = 1.0f;
    float brushTipStrength = 1.0f;
    float brushBaseStrength = 1.0f;
    float brushSoftness = 0.5f;
    float brushRandomness = 0.0f;
    float scatterDensity = 3.0f;
    float paintValue = 0.5f;
    bool mirrorEnabled = false;
    std::int16_t brushMirrorAxis = 0;
    SculptMirrorStyle sculptMirrorStyle = SculptMirrorStyle::World;
    float tangentUWeight = 1.0f;
    float tangentVWeight = 1.0f;
    UpdateFrequency updateFrequency = UpdateFrequency::Always;
    bool obeySurfaceNormal = true;
    bool disableSurfaceCollision = false;
    bool lockEndPoints = false;
    MString brushFalloffCurve{"0.2,0,2,1,1,2"};

private:
    // The event every pointer event and fill start from.
    zkQuorBrushEvent settingsEvent(bool invert);
    // Appends the event and, with mirroring, its mirror copy.
    void appendStrokeEvent(zkQuorBrushEvent const& event, int portWidth, int portHeight);
    // Installs (or removes) the key filter on the window of every 3D view.
    void watchViews(bool install);
    void finishStroke(MHWRender::MUIDrawManager& drawManager, MHWRender::MFrameContext const& context);

    // The view of the pointer event being handled; sculpt events point to it.
    M3dView m_view;
};
