/*
 * Turns pointer events in a 3D view into brush events and hands them to the selected groom. Setup
 * and the selection callback both go through setGroom, which keeps the groom and its surface mesh
 * in step. The pointer handlers set a gesture state and call handleEvent, which rebuilds the
 * shared events list, strokes it when asked, and refreshes strandsUnderBrush; the handlers then
 * read both. Motion is measured against state left by the previous event, so lastX and lastY must
 * be updated after handleEvent, except at a press, where they are set first.
 */
#include "zkQuorMayaGroomCtx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QWidget>

#include <maya/MCursor.h>
#include <maya/MDagPath.h>
#include <maya/MEvent.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MGlobal.h>
#include <maya/MModelMessage.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>
#include <maya/MToolsInfo.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaUtils.h"

using Imath::V3f;

namespace
{

float const kPi = 3.14159265358979f;

// The pointer keys that choose a left-button gesture (Qt key codes).
int const kKeyResize = 'B';
int const kKeyLockEndPoints = 'C';
int const kKeyStrength = 'M';

// Divides by w, so that points from the view's projection can be subtracted as plain positions:
// (2, 4, 6, 2) becomes (1, 2, 3, 1).
MFloatPoint cartesian(MPoint const& p)
{
    MFloatPoint point(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                      static_cast<float>(p.w));
    return point.cartesianize();
}

// Drops w without dividing by it, so the point must have been made cartesian before.
V3f toV3f(MFloatPoint const& p)
{
    return V3f(p.x, p.y, p.z);
}

} // namespace

// Registers interest in each key that doPress asks the filter about, plus the two brackets. A key
// for a new gesture has to be added to this list as well.
zkQuorMayaGroomCtx::zkQuorMayaGroomCtx()
{
    setTitleString("Quor Groom");
    setImage("zkQuor_comb.png", MPxContext::kImage1);
    for (int key : {kKeyResize, kKeyLockEndPoints, kKeyStrength, int('['), int(']')})
        keyFilter.addKeyInterest(key);
}

zkQuorMayaGroomCtx::~zkQuorMayaGroomCtx() = default;

// Maya derives the names of the tool's property sheet scripts from this string, so changing it
// means renaming those scripts too.
void zkQuorMayaGroomCtx::getClassName(MString& name) const
{
    name = "zkQuorGroomContext";
}

// ---------------------------------------------------------------------------
// Activation

void zkQuorMayaGroomCtx::toolOnSetup(MEvent& event)
{
    MPxContext::toolOnSetup(event);
    setHelpString("Use the mouse to groom the fibres.");
    // Starts without a groom and then reads the present selection by hand, because the callback
    // registered below fires only on later changes. The help text is set before this, since
    // updateSelection replaces it when no groom is selected.
    setGroom(nullptr);
    updateSelection(this);
    // Set up again while current, the tool keeps one selection callback.
    if (selectionCallbackId)
        MMessage::removeCallback(static_cast<MCallbackId>(selectionCallbackId));
    MStatus status;
    selectionCallbackId = MModelMessage::addCallback(MModelMessage::kActiveListModified, updateSelection, this, &status);
    if (!status)
    {
        // Zero means that no callback is registered; toolOffCleanup and the next setup test for it
        // before removing anything.
        selectionCallbackId = 0;
        ZK::QuorMayaUtils::logError("Model addCallback failed");
    }
    watchViews(true);
    // Emptied first, so that a repeated setup does not leave this tool in the list twice.
    keyFilter.receivers.clear();
    keyFilter.addReceiver(this);
    events.clear();
}

void zkQuorMayaGroomCtx::toolOffCleanup()
{
    // The callback holds a plain pointer to this tool, so it is removed when the tool is put away.
    // Clearing the id keeps a later setup from removing it a second time.
    if (selectionCallbackId)
        MMessage::removeCallback(static_cast<MCallbackId>(selectionCallbackId));
    selectionCallbackId = 0;
    watchViews(false);
    keyFilter.receivers.clear();
    MPxContext::toolOffCleanup();
    setGroom(nullptr);
    events.clear();
}

// Visits the 3D views that exist at the time of the call and skips those without a widget or
// window. Several views can share one window: Qt keeps a filter object once per watched object, so
// installing it again adds no duplicate, and removing it again does nothing.
void zkQuorMayaGroomCtx::watchViews(bool install)
{
    for (unsigned int i = 0; i < M3dView::numberOf3dViews(); ++i)
    {
        M3dView view;
        if (!M3dView::get3dView(i, view))
            continue;
        MStatus status;
        QWidget* widget = view.widget(&status);
        if (!status || !widget)
            continue;
        QWidget* window = widget->window();
        if (!window)
            continue;
        if (install)
            window->installEventFilter(&keyFilter);
        else
            window->removeEventFilter(&keyFilter);
    }
}

// Stores the pointer together with a handle on its node, because the pointer alone cannot tell
// that Maya has deleted the node. Assigning null resets both.
zkQuorGroomReference& zkQuorGroomReference::operator=(zkQuorMayaGroom* groom)
{
    m_groom = groom;
    m_node = groom ? MObjectHandle(groom->thisMObject()) : MObjectHandle();
    return *this;
}

// Checks the handle on every call, so a caller that keeps the returned pointer loses this
// protection.
zkQuorMayaGroom* zkQuorGroomReference::get() const
{
    return m_groom && m_node.isValid() ? m_groom : nullptr;
}

void zkQuorMayaGroomCtx::setGroom(zkQuorMayaGroom* groom_)
{
    // Both members are cleared first, so a null argument leaves no mesh of the former groom
    // behind; handleEvent needs the two to belong together.
    groom = nullptr;
    surfaceMesh = MObject::kNullObj;
    if (groom_)
    {
        groom = groom_;
        surfaceMesh = groom_->getInputGeometry();
    }
}

void zkQuorMayaGroomCtx::updateSelection(void* clientData)
{
    // Maya hands back the pointer given to addCallback, and toolOnSetup passes the same pointer
    // when it calls this directly.
    auto* tool = static_cast<zkQuorMayaGroomCtx*>(clientData);
    MSelectionList list;
    if (!tool || !MGlobal::getActiveSelectionList(list))
        return;
    for (unsigned int i = 0; i < list.length(); ++i)
    {
        MObject node;
        list.getDependNode(i, node);
        // Picking in the viewport usually selects the transform, while the groom is the shape
        // below it. If no single shape can be reached, the transform itself is tested and fails
        // the type check.
        if (!node.isNull() && node.hasFn(MFn::kTransform))
        {
            MDagPath path;
            if (MDagPath::getAPathTo(node, path) && path.extendToShape())
                node = path.node();
        }
        MFnDependencyNode fn(node);
        if (!node.isNull() && fn.typeId() == zkQuorMayaGroom::id)
        {
            // The first groom in selection order wins; further selected grooms are ignored.
            tool->setCursor(MCursor::pencilCursor);
            tool->setGroom(dynamic_cast<zkQuorMayaGroom*>(fn.userNode()));
            return;
        }
    }
    // Without a groom the tool waits for the next selection: it keeps
    // listening, so that selecting a groom again gives it back.
    tool->setCursor(MCursor::defaultCursor);
    tool->setHelpString("Please select a zkQuorGroom node...");
    tool->setGroom(nullptr);
}

// ---------------------------------------------------------------------------
// Brush events

void zkQuorMayaGroomCtx::getBrushFalloffCurve(ZK::Curve<float>& curve) const
{
    // The default text "0.2,0,2,1,1,2" holds two triples and gives four points: 0.2 at -0.001 and
    // at 0, then 1 at 1 and at 1.001. The guards repeat the first and last triple as listed, not
    // as sorted by position.
    curve.empty();
    MStringArray pieces;
    brushFalloffCurve.split(',', pieces);
    // Integer division drops an incomplete triple at the end: seven pieces still give two triples.
    unsigned int const triples = pieces.length() / 3;
    for (unsigned int t = 0; t < triples; ++t)
    {
        float const value = pieces[3 * t].asFloat();
        float const position = pieces[3 * t + 1].asFloat();
        // Interpolations outside the ramp's kinds are taken as the nearest kind.
        int const kind = std::clamp(static_cast<int>(static_cast<short>(pieces[3 * t + 2].asInt())), 0, 4);
        auto const interpolation = static_cast<ZK::Curve<float>::InterpType>(kind);
        if (t == 0)
            curve.addPoint(-0.001f, value, interpolation);
        curve.addPoint(position, value, interpolation);
        if (t + 1 == triples)
            curve.addPoint(1.001f, value, interpolation);
    }
    curve.preparePoints();
}

// Copies the tool's settings into an event whose position, motion and normal are zero; handleEvent
// fills those in. The falloff text is parsed anew on each call, so a changed ramp takes effect
// with the next event.
zkQuorBrushEvent zkQuorMayaGroomCtx::settingsEvent(bool invert)
{
    zkQuorBrushEvent e;
    e.valid = true;
    e.position = V3f(0.0f);
    e.motion = V3f(0.0f);
    e.normal = V3f(0.0f);
    e.radius = brushRadius;
    e.softness = brushSoftness;
    e.randomness = brushRandomness;
    // Inverting flips the sign of the main strength and leaves the base and tip strengths alone.
    e.strength = invert ? -brushStrength : brushStrength;
    e.baseStrength = brushBaseStrength;
    e.tipStrength = brushTipStrength;
    e.scatterDensity = scatterDensity;
    e.fill = false;
    // These two lengths belong to the groom node rather than to the tool, so they are read from
    // its attributes for each event.
    e.minimumStrandDistance = groom ? groom->getMayaFloatAttribute("minimumStrandDistance") : 0.0f;
    e.strandSegmentLength = groom ? groom->getMayaFloatAttribute("strandSegmentLength") : 0.0f;
    e.brushMode = brushMode;
    e.toolMode = toolMode;
    e.view = nullptr;
    e.obeySurfaceNormal = obeySurfaceNormal;
    e.disableSurfaceCollision = disableSurfaceCollision;
    e.paintValue = paintValue;
    e.tangentUWeight = tangentUWeight;
    e.tangentVWeight = tangentVWeight;
    e.pinTip = lockEndPoints;
    e.paintAttribute = brushMode == zkQuorBrushEvent::BrushMode::Paint && groom ? groom->getPaintAttributeName()
                                                                               : std::string();
    e.mirrored = false;
    e.mirrorAxis = 0;
    getBrushFalloffCurve(e.falloffCurve);
    return e;
}

void zkQuorMayaGroomCtx::appendStrokeEvent(zkQuorBrushEvent const& event, int portWidth, int portHeight)
{
    // The original goes in before its mirror copy; doDrag relies on this when it reads the motion
    // from events.front().
    events.push_back(event);
    if (!mirrorEnabled)
        return;
    zkQuorBrushEvent copy = event;
    // Keeps the index within the three vector components used below.
    int const axis = std::clamp(static_cast<int>(brushMirrorAxis), 0, 2);
    if (event.brushMode != zkQuorBrushEvent::BrushMode::Sculpt)
    {
        // Reflection in the plane through the origin perpendicular to the axis.
        copy.position[axis] = -copy.position[axis];
        // Motion and normal are reflected along with the position, otherwise the mirrored brush
        // would comb the wrong way. With axis X, a brush at (2, 1, 0) moving by (0.5, 0, 0) is
        // copied to (-2, 1, 0) moving by (-0.5, 0, 0).
        copy.motion[axis] = -copy.motion[axis];
        copy.normal[axis] = -copy.normal[axis];
    }
    else if (sculptMirrorStyle == SculptMirrorStyle::Screen)
    {
        // Screen: across the middle of the view.
        if (axis == 0)
        {
            // In a view 1000 pixels wide, a brush at x = 300 is mirrored to x = 700.
            copy.position.x = static_cast<float>(portWidth) - copy.position.x;
            copy.motion.x = -copy.motion.x;
        }
        else if (axis == 1)
        {
            copy.position.y = static_cast<float>(portHeight) - copy.position.y;
            copy.motion.y = -copy.motion.y;
        }
    }
    else
    {
        // World: the sculpt brushes reflect the strands themselves.
        copy.mirrored = true;
        copy.mirrorAxis = static_cast<std::int16_t>(axis);
    }
    events.push_back(copy);
}

void zkQuorMayaGroomCtx::handleEvent(short& x, short& y, bool apply, bool invert)
{
    // Kept in a member because sculpt events store its address and stay in the events list after
    // this method returns.
    m_view = M3dView::active3dView();
    strandsUnderBrush.clear();
    if (!groom || surfaceMesh.isNull())
        return;
    // Highlight and events are rebuilt from nothing for each pointer event. If the pointer then
    // misses the surface, both stay empty, which is how doDrag knows that there is nothing to
    // resize or strengthen by.
    groom->activeStrands.clear();
    events.clear();

    MPoint nearPoint;
    MPoint farPoint;
    m_view.viewToWorld(x, y, nearPoint, farPoint);
    zkQuorBrushEvent event = settingsEvent(invert);
    int const width = m_view.portWidth();
    int const height = m_view.portHeight();

    if (brushMode == zkQuorBrushEvent::BrushMode::Sculpt)
    {
        // Sculpt brushes work in view pixels: position and motion are screen values with z = 0,
        // and no ray is cast.
        event.position = V3f(static_cast<float>(x), static_cast<float>(y), 0.0f);
        event.motion = V3f(static_cast<float>(x - lastX), static_cast<float>(y - lastY), 0.0f);
        event.normal = V3f(0.0f);
        event.view = &m_view;
        // The root is the radius of a circle with the same area as the view, so the brush scales
        // with the view. In a 1000 by 785 view it is about 500, and a brushRadius of 1 gives about
        // 50 pixels.
        event.radius = brushRadius * 0.1f * std::sqrt(static_cast<float>(width) * static_cast<float>(height) / kPi);
        appendStrokeEvent(event, width, height);
        if (apply)
            groom->stroke(events);
        groom->getActive(events, strandsUnderBrush);
    }
    else
    {
        MFloatPoint const source = cartesian(nearPoint);
        MFloatPoint const target = cartesian(farPoint);
        MFloatVector direction = target - source;
        float const lengthSquared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
        // Near and far points that coincide give no direction; the test avoids dividing by zero.
        if (lengthSquared > 1e-20f)
        {
            float const length = std::sqrt(lengthSquared);
            // With a unit direction, the limit of 65536 passed to the intersection below is a
            // distance in world units.
            direction = MFloatVector(direction.x / length, direction.y / length, direction.z / length);
        }
        MDagPath path;
        MDagPath::getAPathTo(surfaceMesh, path);
        MFnMesh mesh(path);
        MFloatPoint hit;
        bool const hits = mesh.closestIntersection(source, direction, nullptr, nullptr, false, MSpace::kWorld, 65536.0f,
                                                   false, nullptr, hit, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   1e-6f);
        // Forgetting the last hit makes the motion zero when the pointer comes back onto the mesh,
        // so the strands are not dragged across the gap.
        if (!hits)
            hasPreviousHit = false;
        else
        {
            hit.cartesianize();
            event.position = toV3f(hit);
            if (hasPreviousHit)
            {
                MFloatPoint previous = previousHit;
                previous.cartesianize();
                event.motion = toV3f(hit) - toV3f(previous);
            }
            else
                event.motion = V3f(0.0f);
            MVector normal;
            mesh.getClosestNormal(MPoint(hit.x, hit.y, hit.z), normal, MSpace::kWorld);
            event.normal = V3f(static_cast<float>(normal.x), static_cast<float>(normal.y), static_cast<float>(normal.z));
            event.view = nullptr;
            appendStrokeEvent(event, width, height);
            if (apply)
                groom->stroke(events);
            groom->getActive(events, strandsUnderBrush);
            // Stored after the stroke, because the motion above is the difference from the
            // previous event's hit. Hover events store it too, so a stroke's first motion
            // continues from the hover position.
            previousHit = hit;
            hasPreviousHit = true;
        }
    }

    groom->activeStrands.insert(strandsUnderBrush.begin(), strandsUnderBrush.end());
    groom->signalDirtyToViewport();
}

// Uses its own list instead of the shared events, so mirroring does not apply and the drawn brush
// outline is unaffected. The undo state has to be saved before the stroke changes the groom.
void zkQuorMayaGroomCtx::fill()
{
    if (!groom)
        return;
    groom->saveUndo();
    zkQuorBrushEvent event = settingsEvent(false);
    // Position and radius have no part in choosing strands here; the event is marked as a fill
    // rather than as a placed brush.
    event.valid = false;
    event.fill = true;
    event.pinTip = false;
    event.paintAttribute.clear();
    std::vector<zkQuorBrushEvent> list{event};
    groom->stroke(list);
    groom->force_update();
    groom->signalDirtyToViewport();
}

// ---------------------------------------------------------------------------
// Pointer handlers

void zkQuorMayaGroomCtx::finishStroke(MHWRender::MUIDrawManager& drawManager, MHWRender::MFrameContext const& context)
{
    // Draws the outline from the events just built, then asks for a refresh of all views, since
    // the groom can be visible in more than one.
    drawUI(drawManager, context);
    M3dView::active3dView().refresh(true, false);
}

MStatus zkQuorMayaGroomCtx::doPress(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                                    MHWRender::MFrameContext const& context)
{
    if (!groom)
        return MStatus::kFailure;
    // Saved once per press and not while dragging, so a whole gesture shares one undo state.
    groom->saveUndo();
    short x = 0;
    short y = 0;
    event.getPosition(x, y);
    lockEndPoints = false;
    // Set before handleEvent, so that a sculpt brush starts with zero motion.
    lastX = x;
    lastY = y;
    // A press finds the strands under the brush without stroking them; strokes begin with the
    // first drag event.
    handleEvent(x, y, false, false);

    // An exact comparison: Ctrl together with Shift does not count as Ctrl and is handled as a
    // plain button.
    bool const control = event.modifiers() == MEvent::controlKey;
    MEvent::MouseButtonType const button = event.mouseButton();
    if (button == MEvent::kLeftMouse && control)
    {
        if (!strandsUnderBrush.empty() && groom)
        {
            state = Select;
            std::set<unsigned long> strands(strandsUnderBrush.begin(), strandsUnderBrush.end());
            groom->setSelected(strands);
        }
        else
        {
            // Ctrl-clicking beside the strands clears the selection, and a left drag that follows
            // in the Idle state does nothing.
            state = Idle;
            if (groom)
                groom->clearSelected();
        }
    }
    else if (button == MEvent::kLeftMouse)
    {
        // If several of these keys are held, the order of the tests decides: resize, then locked
        // end points, then strength.
        if (keyFilter.isPressed(kKeyResize))
        {
            state = Resize;
            anchor = x;
        }
        else if (keyFilter.isPressed(kKeyLockEndPoints))
        {
            state = Brush;
            // Set after handleEvent, so the lock reaches the events from the first drag on,
            // through pinTip.
            lockEndPoints = true;
        }
        else if (keyFilter.isPressed(kKeyStrength))
            state = Strength;
        else
            state = Brush;
    }
    else if (button == MEvent::kMiddleMouse && control)
        state = Deselect;

    finishStroke(drawManager, context);
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGroomCtx::doDrag(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                                   MHWRender::MFrameContext const& context)
{
    short x = 0;
    short y = 0;
    event.getPosition(x, y);
    if (!groom)
        return MStatus::kFailure;
    MEvent::MouseButtonType const button = event.mouseButton();
    // A plain middle press leaves the state Idle, and the first drag event picks the gesture. With
    // 8 pixels across and 3 up it becomes Resize; an equal distance both ways gives Strength.
    if (button == MEvent::kMiddleMouse && state == Idle)
    {
        short const dy = static_cast<short>(lastY - y);
        short const dx = static_cast<short>(lastX - x);
        if (std::abs(dy) < std::abs(dx))
        {
            state = Resize;
            anchor = x;
        }
        else
            state = Strength;
    }

    switch (state)
    {
    case Brush:
        if (button == MEvent::kLeftMouse)
        {
            // Holding Shift alone inverts the strength, and it is read anew for each event, so it
            // can change during a stroke.
            handleEvent(x, y, true, event.modifiers() == MEvent::shiftKey);
            if (updateFrequency == UpdateFrequency::Always && groom)
                groom->force_update();
        }
        break;
    case Select:
    case Deselect:
    {
        handleEvent(x, y, false, false);
        // Copied because the groom takes a set of another integer type than strandsUnderBrush.
        std::set<unsigned long> strands(strandsUnderBrush.begin(), strandsUnderBrush.end());
        if (groom && state == Select)
            groom->setSelected(strands);
        else if (groom)
            groom->setDeselected(strands);
        break;
    }
    case Resize:
        handleEvent(x, y, false, false);
        if (!events.empty())
        {
            // The amount comes from the brush's own motion, in world units on a surface and in
            // pixels for sculpting, hence the scaling: 20 pixels change the radius by 0.2.
            float d = events.front().motion.length();
            if (brushMode == zkQuorBrushEvent::BrushMode::Sculpt)
                d *= 0.01f;
            float const offset = static_cast<float>(x - anchor);
            // The horizontal offset from the anchor decides the direction. If it falls from 40 to
            // 30 the brush shrinks by d; if it grows or stays equal the brush grows. The radius
            // stops at zero.
            brushRadius = offset < lastResizeOffset ? std::max(0.0f, brushRadius - d) : std::max(0.0f, brushRadius + d);
            MToolsInfo::setDirtyFlag(*this);
            lastResizeOffset = offset;
        }
        break;
    case Strength:
        handleEvent(x, y, false, false);
        if (!events.empty())
        {
            float const dy = static_cast<float>(y - lastY);
            float const width = static_cast<float>(std::max(1, M3dView::active3dView().portWidth()));
            // The cube keeps the sign and makes slow drags fine and fast ones coarse. In a view
            // 1000 pixels wide, a step of 10 adds 1, a step of -10 subtracts 1, and a step of 2
            // adds 0.008. The result may be negative.
            brushStrength = brushStrength + (dy / width) * dy * dy;
            MToolsInfo::setDirtyFlag(*this);
        }
        break;
    default:
        break;
    }

    // Updated last, because handleEvent and the strength step both measure from the previous
    // position.
    lastX = x;
    lastY = y;
    finishStroke(drawManager, context);
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGroomCtx::doRelease(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                                      MHWRender::MFrameContext const& context)
{
    short x = 0;
    short y = 0;
    event.getPosition(x, y);
    if (state == Brush)
    {
        if (event.mouseButton() == MEvent::kLeftMouse)
            handleEvent(x, y, true, false);
        if (groom)
        {
            // Runs whatever the update frequency is; for OnRelease this is the stroke's first
            // forced update.
            groom->force_update();
            // Populate strokes add strands: bind every strand to the surface again.
            for (zkQuorBrushEvent const& e : events)
                if (e.brushMode == zkQuorBrushEvent::BrushMode::Populate)
                    if (auto const system = groom->getOutputStrandSystem())
                        system->setSurface(system->surface, true);
        }
    }
    else
        handleEvent(x, y, false, false);
    // Cleared after the closing stroke above, which must still carry the lock. Returning to Idle
    // lets hovering resume and lets the next middle drag choose its gesture.
    lockEndPoints = false;
    state = Idle;
    lastX = x;
    lastY = y;
    finishStroke(drawManager, context);
    return MStatus::kSuccess;
}

// While hovering, keeps the highlight, the outline and the last positions current without
// stroking. Outside Idle it leaves them alone, so that it cannot disturb a gesture's motion.
MStatus zkQuorMayaGroomCtx::doPtrMoved(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                                       MHWRender::MFrameContext const& context)
{
    if (state != Idle)
        return MStatus::kSuccess;
    short x = 0;
    short y = 0;
    event.getPosition(x, y);
    handleEvent(x, y, false, false);
    lastX = x;
    lastY = y;
    finishStroke(drawManager, context);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Shortcuts

void zkQuorMayaGroomCtx::undo()
{
    if (groom)
        groom->undoEvent();
}

void zkQuorMayaGroomCtx::redo()
{
    if (groom)
        groom->redoEvent();
}

// The step of 0.1 is in brushRadius units, which sculpting scales by the view: there it is about 5
// pixels when a radius of 1 covers 50. A radius of 0.05 goes to 0, not below.
void zkQuorMayaGroomCtx::decreaseBrushSize()
{
    brushRadius = std::max(0.0f, brushRadius - 0.1f);
    // Tells Maya that the tool settings shown to the user are out of date.
    MToolsInfo::setDirtyFlag(*this);
}

void zkQuorMayaGroomCtx::increaseBrushSize()
{
    brushRadius = std::max(0.0f, brushRadius + 0.1f);
    MToolsInfo::setDirtyFlag(*this);
}
