// Pointer input to the groom brush tool becomes brush events: positions,
// motions, normals, radii and strengths as the tool's settings and the view's
// camera give them; mirror copies; gesture states; resizing and strength.
#include <cmath>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <maya/MEvent.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <quorhost/QuorHostTools.h>

#include "tool_test_support.h"

using Imath::V3f;

namespace
{

// A tenth of the radius of a circle with the same area as the 640 by 480 view: 307200 / pi is
// about 97785, its root about 312.7, and a tenth of that 31.27.
float const kScreenRadiusPerUnit = 0.1f * std::sqrt(640.0f * 480.0f / 3.14159265f); // about 31.27 pixels

// The tolerance applies to each component separately, not to the distance between the points.
void expectNear(V3f const& a, V3f const& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST_F(GroomTool, WorldBrushEventsHitTheScalpUnderThePointerWithEitherCamera)
{
    for (auto camera : {QuorHost::ViewCamera::Perspective, QuorHost::ViewCamera::Orthographic})
    {
        SCOPED_TRACE(camera == QuorHost::ViewCamera::Perspective ? "perspective" : "orthographic");
        QuorHost::setViewCamera(camera);
        // The numeric settings all differ from one another, so a value copied into the wrong field
        // of the event shows up in the checks below.
        run("zkQuorGroomCtxCommand -e -br 2.5 -bs 0.75 -bsf 0.3 -bsr 0.2 -bts 0.4 -bbs 0.9 -sd 5 -pvl 0.25 "
            "-tuw 0.5 -tvw 0.6 -osn false -dsc true -tm 4 " + toolName);
        // This distance comes from the groom node's attribute, while the other settings come from
        // the tool's own command.
        run("setAttr groom.minimumStrandDistance 0.125");
        ASSERT_TRUE(QuorHost::movePointer(330, 250) == MStatus::kSuccess);
        ASSERT_EQ(tool->events.size(), 1u);
        V3f const first = planeHit(330, 250);
        // Taken by value because the press and drag below replace the tool's events. The variable
        // is then refilled from the new first event.
        zkQuorBrushEvent e = tool->events[0];
        EXPECT_TRUE(e.valid);
        expectNear(e.position, first);
        expectNear(e.normal, scalpNormal());
        EXPECT_FLOAT_EQ(e.radius, 2.5f);
        EXPECT_FLOAT_EQ(e.strength, 0.75f);
        EXPECT_FLOAT_EQ(e.softness, 0.3f);
        EXPECT_FLOAT_EQ(e.randomness, 0.2f);
        EXPECT_FLOAT_EQ(e.tipStrength, 0.4f);
        EXPECT_FLOAT_EQ(e.baseStrength, 0.9f);
        EXPECT_FLOAT_EQ(e.scatterDensity, 5.0f);
        EXPECT_FLOAT_EQ(e.paintValue, 0.25f);
        EXPECT_FLOAT_EQ(e.tangentUWeight, 0.5f);
        EXPECT_FLOAT_EQ(e.tangentVWeight, 0.6f);
        EXPECT_FLOAT_EQ(e.minimumStrandDistance, 0.125f);
        EXPECT_FALSE(e.obeySurfaceNormal);
        EXPECT_TRUE(e.disableSurfaceCollision);
        EXPECT_EQ(e.brushMode, zkQuorBrushEvent::BrushMode::Comb);
        EXPECT_EQ(e.toolMode, 4);
        EXPECT_EQ(e.view, nullptr);
        EXPECT_FALSE(e.fill);
        EXPECT_FALSE(e.mirrored);
        EXPECT_TRUE(e.paintAttribute.empty());

        // The next event moves by the distance travelled over the surface;
        // a drag made with Shift inverts the strength.
        press(330, 250);
        drag(340, 262, MEvent::kLeftMouse, MEvent::shiftKey);
        e = tool->events[0];
        expectNear(e.position, planeHit(340, 262));
        // The press at (330, 250) repeats the pixel of the move before it, so the drag is still
        // measured from that first hit.
        expectNear(e.motion, planeHit(340, 262) - first);
        EXPECT_FLOAT_EQ(e.strength, -0.75f);
        release(340, 262, MEvent::kLeftMouse, MEvent::shiftKey);
        EXPECT_FLOAT_EQ(tool->events[0].strength, 0.75f) << "the release is never inverted";
        // The release is at the pixel of the last drag, so nothing was travelled since.
        EXPECT_EQ(tool->events[0].motion, V3f(0.0f));
    }
}

TEST_F(GroomTool, SculptEventsAreInViewPixelsWithARadiusScaledToTheView)
{
    run("zkQuorGroomCtxCommand -e -bm 3 -br 2 " + toolName);
    ASSERT_TRUE(QuorHost::movePointer(300, 200) == MStatus::kSuccess);
    // The first move only supplies a point to measure from. The second gives the motion (310 -
    // 300, 195 - 200) = (10, -5), and the event holds this latest position.
    ASSERT_TRUE(QuorHost::movePointer(310, 195) == MStatus::kSuccess);
    ASSERT_EQ(tool->events.size(), 1u);
    zkQuorBrushEvent const& e = tool->events[0];
    EXPECT_EQ(e.position, V3f(310.0f, 195.0f, 0.0f));
    EXPECT_EQ(e.motion, V3f(10.0f, -5.0f, 0.0f));
    EXPECT_EQ(e.normal, V3f(0.0f));
    // A brush radius of 2 becomes about 62.54 pixels.
    EXPECT_NEAR(e.radius, 2.0f * kScreenRadiusPerUnit, 1e-3f);
    EXPECT_NE(e.view, nullptr);
    EXPECT_EQ(e.brushMode, zkQuorBrushEvent::BrushMode::Sculpt);
}

TEST_F(GroomTool, APointerOffTheScalpMakesNoEventAndClearsTheHighlight)
{
    ASSERT_TRUE(QuorHost::movePointer(320, 240) == MStatus::kSuccess);
    EXPECT_EQ(tool->events.size(), 1u);
    EXPECT_FALSE(groom->activeStrands.empty());
    // The groom highlights the same strands the tool has gathered under its brush.
    EXPECT_EQ(groom->activeStrands, tool->strandsUnderBrush);
    EXPECT_TRUE(tool->hasPreviousHit);
    // The ray through this corner pixel meets the scalp's plane near (-13.3, 9.9, -9.9), far
    // outside the scalp, so the surface is missed. Dropping the previous hit at a miss keeps the
    // next motion from spanning the gap.
    ASSERT_TRUE(QuorHost::movePointer(0, 479) == MStatus::kSuccess);
    EXPECT_TRUE(tool->events.empty());
    EXPECT_TRUE(groom->activeStrands.empty());
    EXPECT_FALSE(tool->hasPreviousHit);
    // The next hit starts without motion.
    ASSERT_TRUE(QuorHost::movePointer(320, 240) == MStatus::kSuccess);
    EXPECT_EQ(tool->events[0].motion, V3f(0.0f));
}

// The mirrored copy directly follows its source in the event list. World brushes reflect position,
// motion and normal through the world's origin. Sculpt brushes either reflect within the view
// (Screen) or keep the source's pixels and carry a flag and an axis instead (World).
TEST_F(GroomTool, MirroringAddsAReflectedCopyAfterEveryEvent)
{
    struct Case
    {
        char const* flags;
        // Receives the source event first and its mirrored copy second.
        std::function<void(zkQuorBrushEvent const&, zkQuorBrushEvent const&)> check;
    };
    std::vector<Case> const cases = {
        {"-bm 0 -bma X",
         [](zkQuorBrushEvent const& e, zkQuorBrushEvent const& m) {
             // Compared exactly, since changing the sign of a float loses no precision.
             EXPECT_EQ(m.position, V3f(-e.position.x, e.position.y, e.position.z));
             EXPECT_EQ(m.motion, V3f(-e.motion.x, e.motion.y, e.motion.z));
             EXPECT_EQ(m.normal, V3f(-e.normal.x, e.normal.y, e.normal.z));
             EXPECT_FALSE(m.mirrored);
         }},
        {"-bm 1 -bma Z",
         [](zkQuorBrushEvent const& e, zkQuorBrushEvent const& m) {
             EXPECT_EQ(m.position, V3f(e.position.x, e.position.y, -e.position.z));
             EXPECT_EQ(m.normal, V3f(e.normal.x, e.normal.y, -e.normal.z));
             EXPECT_FALSE(m.mirrored);
         }},
        {"-bm 3 -bma X -sm Screen",
         [](zkQuorBrushEvent const& e, zkQuorBrushEvent const& m) {
             // Reflected about the middle of the 640 pixel width: x = 331 becomes 309. Motion is a
             // difference, so it only changes sign and takes no offset.
             EXPECT_EQ(m.position, V3f(640.0f - e.position.x, e.position.y, 0.0f));
             EXPECT_EQ(m.motion, V3f(-e.motion.x, e.motion.y, 0.0f));
             EXPECT_FALSE(m.mirrored);
         }},
        {"-bm 3 -bma Y -sm Screen",
         [](zkQuorBrushEvent const& e, zkQuorBrushEvent const& m) {
             // The same about the middle of the 480 pixel height: y = 249 becomes 231.
             EXPECT_EQ(m.position, V3f(e.position.x, 480.0f - e.position.y, 0.0f));
             EXPECT_EQ(m.motion, V3f(e.motion.x, -e.motion.y, 0.0f));
         }},
        {"-bm 3 -bma Z -sm Screen",
         [](zkQuorBrushEvent const& e, zkQuorBrushEvent const& m) {
             // Z has no direction within the view, so the copy is still made but coincides with
             // its source.
             EXPECT_EQ(m.position, e.position);
             EXPECT_EQ(m.motion, e.motion);
             EXPECT_FALSE(m.mirrored);
         }},
        {"-bm 3 -bma Y -sm World",
         [](zkQuorBrushEvent const& e, zkQuorBrushEvent const& m) {
             EXPECT_EQ(m.position, e.position);
             EXPECT_EQ(m.motion, e.motion);
             // The flag and the axis are all that tell this copy from its source, so code that
             // reads the event has to do the reflection itself. Index 1 is the Y given in the
             // flags.
             EXPECT_TRUE(m.mirrored);
             EXPECT_EQ(m.mirrorAxis, 1);
         }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.flags);
        // The tool keeps its settings from case to case, so each row names its mode and axis, and
        // the sculpt rows their mirror style too.
        run(std::string("zkQuorGroomCtxCommand -e ") + c.flags + " " + toolName);
        // Two different pixels give the second event a motion other than zero. With a zero motion
        // the sign checks could not fail.
        ASSERT_TRUE(QuorHost::movePointer(325, 245) == MStatus::kSuccess);
        ASSERT_TRUE(QuorHost::movePointer(331, 249) == MStatus::kSuccess);
        ASSERT_EQ(tool->events.size(), 2u);
        EXPECT_FALSE(tool->events[0].mirrored);
        c.check(tool->events[0], tool->events[1]);
    }
}

// The button, the modifiers and the held key at the press settle the state, and the release
// returns it to idle. Plain middle stays idle at the press, because its first drag decides between
// resizing and strength.
TEST_F(GroomTool, PressesChooseTheGestureByButtonModifierAndHeldKey)
{
    struct Case
    {
        char const* name;
        short x, y;
        int button;
        int modifiers;
        // Zero means no key is held.
        int heldKey;
        int state;
    };
    int const left = MEvent::kLeftMouse;
    int const middle = MEvent::kMiddleMouse;
    int const ctrl = MEvent::controlKey;
    // Shift together with Ctrl turns selecting back into brushing. C leaves the state at Brush as
    // well and shows only in the end point lock.
    Case const cases[] = {
        {"left", 320, 240, left, 0, 0, zkQuorMayaGroomCtx::Brush},
        {"ctrl left over strands", 320, 240, left, ctrl, 0, zkQuorMayaGroomCtx::Select},
        {"ctrl left over nothing", 0, 479, left, ctrl, 0, zkQuorMayaGroomCtx::Idle},
        {"left with B", 320, 240, left, 0, 'B', zkQuorMayaGroomCtx::Resize},
        {"left with C", 320, 240, left, 0, 'C', zkQuorMayaGroomCtx::Brush},
        {"left with M", 320, 240, left, 0, 'M', zkQuorMayaGroomCtx::Strength},
        {"ctrl middle", 320, 240, middle, ctrl, 0, zkQuorMayaGroomCtx::Deselect},
        {"middle", 320, 240, middle, 0, 0, zkQuorMayaGroomCtx::Idle},
        {"ctrl shift left", 320, 240, left, ctrl | MEvent::shiftKey, 0, zkQuorMayaGroomCtx::Brush},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::set<unsigned long> everything;
        // Selects all 81 planted strands anew for each case. This undoes what the previous gesture
        // did to the selection, and gives the case that clears it something to clear.
        for (unsigned long s = 0; s < 81; ++s)
            everything.insert(s);
        groom->setSelected(everything);
        tool->keyFilter.pressedKeys.clear();
        if (c.heldKey)
            tool->keyFilter.pressedKeys.insert(c.heldKey);
        // Read before the press, as the snapshot is taken even when the gesture stays idle.
        std::size_t const undo = groom->undoCount();
        press(c.x, c.y, c.button, c.modifiers);
        EXPECT_EQ(tool->state, c.state);
        EXPECT_EQ(groom->undoCount(), undo + 1) << "every press takes a snapshot";
        EXPECT_EQ(tool->lockEndPoints, c.heldKey == 'C');
        if (std::string(c.name) == "ctrl left over nothing")
        {
            // Ctrl with the left button over empty space drops the whole selection, although no
            // select gesture begins.
            EXPECT_FALSE(groom->anySelected());
        }
        release(c.x, c.y, c.button, c.modifiers);
        EXPECT_EQ(tool->state, zkQuorMayaGroomCtx::Idle);
        EXPECT_FALSE(tool->lockEndPoints);
    }
    tool->keyFilter.pressedKeys.clear();
}

TEST_F(GroomTool, SelectAndDeselectDragsFollowTheStrandsUnderTheBrush)
{
    groom->clearSelected();
    press(320, 240, MEvent::kLeftMouse, MEvent::controlKey);
    drag(330, 240, MEvent::kLeftMouse, MEvent::controlKey);
    release(330, 240, MEvent::kLeftMouse, MEvent::controlKey);
    std::set<unsigned long> selected;
    groom->getSelected(selected);
    EXPECT_FALSE(selected.empty());
    // Holds the strands under the brush where the drag ended. The stroke may have selected others
    // on its way, so the test asks only that these are among the selected ones. The copy also
    // keeps them for the deselect check.
    std::set<unsigned long> const under(tool->strandsUnderBrush.begin(), tool->strandsUnderBrush.end());
    for (unsigned long s : under)
        EXPECT_EQ(selected.count(s), 1u);

    press(330, 240, MEvent::kMiddleMouse, MEvent::controlKey);
    EXPECT_EQ(tool->state, zkQuorMayaGroomCtx::Deselect);
    // A drag that stays on the press's pixel keeps the brush over the strands just selected. The
    // result is read before the release, so the deselection has to happen during the drag.
    drag(330, 240, MEvent::kMiddleMouse, MEvent::controlKey);
    std::set<unsigned long> after;
    groom->getSelected(after);
    for (unsigned long s : under)
        EXPECT_EQ(after.count(s), 0u);
    release(330, 240, MEvent::kMiddleMouse, MEvent::controlKey);
}

// The first step is a resize when its horizontal part is larger in size than its vertical part,
// and a strength change otherwise. The tie (4, -4) also shows that sizes are compared: with signs
// kept, 4 would exceed -4 and give a resize.
TEST_F(GroomTool, MiddleDragsResizeOrChangeStrengthByTheirFirstStep)
{
    struct Case
    {
        char const* name;
        short dx, dy;
        int state;
    };
    Case const cases[] = {
        {"sideways", 6, 2, zkQuorMayaGroomCtx::Resize},
        {"upwards", 2, 6, zkQuorMayaGroomCtx::Strength},
        {"a tie", 4, -4, zkQuorMayaGroomCtx::Strength},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        press(320, 240, MEvent::kMiddleMouse);
        drag(static_cast<short>(320 + c.dx), static_cast<short>(240 + c.dy), MEvent::kMiddleMouse);
        EXPECT_EQ(tool->state, c.state);
        // The choice holds until the release.
        drag(static_cast<short>(320 + c.dx + c.dy), static_cast<short>(240 + c.dy + c.dx), MEvent::kMiddleMouse);
        // The second step swaps the two parts of the first: after (6, 2) the pointer moves by (2,
        // 6), which would choose strength if it were the first step. The state must not follow it.
        EXPECT_EQ(tool->state, c.state);
        release(320, 240, MEvent::kMiddleMouse);
    }
}

TEST_F(GroomTool, ResizeFollowsTheBrushTravelAndStrengthTheCubeOfTheVerticalMotion)
{
    // World brushes grow by the distance travelled over the surface.
    tool->keyFilter.pressedKeys = {'B'};
    press(320, 240);
    drag(330, 240);
    float const travelled = (planeHit(330, 240) - planeHit(320, 240)).length();
    // Ten pixels right of the middle the ray meets the scalp at x = 10 * 10 / 480, about 0.208, so
    // the radius grows from 1 to about 1.208.
    EXPECT_NEAR(tool->brushRadius, 1.0f + travelled, 1e-5f);
    drag(325, 240);
    // Moving back to the left takes off the distance between the two hits, about 0.104, and leaves
    // about 1.104. The direction of travel therefore decides between growing and shrinking.
    EXPECT_NEAR(tool->brushRadius, 1.0f + travelled - (planeHit(330, 240) - planeHit(325, 240)).length(), 1e-5f);
    release(325, 240);
    tool->keyFilter.pressedKeys.clear();

    // Screen brushes by 0.01 per pixel.
    run("zkQuorGroomCtxCommand -e -bm 3 -br 1 " + toolName);
    tool->keyFilter.pressedKeys = {'B'};
    // Starts from a zero offset, so that the radii expected below depend on this gesture's own
    // pixels and not on the world brush drag before it.
    tool->lastResizeOffset = 0.0f;
    press(300, 240);
    drag(340, 240);
    EXPECT_NEAR(tool->brushRadius, 1.4f, 1e-5f);
    drag(310, 240);
    // The pointer is now 10 pixels from the press: 1.4 less 30 * 0.01 gives 1.1.
    EXPECT_NEAR(tool->brushRadius, 1.1f, 1e-5f);
    release(310, 240);
    tool->keyFilter.pressedKeys = {'M'};
    int const dirty = QuorHost::toolSettingsDirtyCount();
    press(300, 240);
    drag(300, 256);
    // Sixteen pixels up add 16 * 16 * 16 / 640 = 6.4, taking the strength from 1 to 7.4. The cube
    // keeps small movements fine: 4 pixels would add only 0.1. Strength is not capped at 1.
    EXPECT_NEAR(tool->brushStrength, 1.0f + 16.0f * 16.0f * 16.0f / 640.0f, 1e-4f);
    // Asks only for an increase, as the number of notifications within one gesture is not part of
    // the rule.
    EXPECT_GT(QuorHost::toolSettingsDirtyCount(), dirty);
    release(300, 256);
    tool->keyFilter.pressedKeys.clear();
}

TEST_F(GroomTool, WithoutAGroomPressAndDragFailAndReleaseOnlyResets)
{
    // Selecting a node that is no groom takes the current groom away from the tool.
    run("select -r scalpTransform");
    EXPECT_EQ(tool->groom, nullptr);
    EXPECT_EQ(tool->helpString(), MString("Please select a zkQuorGroom node..."));
    // Goes to the host directly, because the fixture's own press and drag assert success and here
    // the handlers have to fail.
    EXPECT_FALSE(QuorHost::press(320, 240) == MStatus::kSuccess);
    EXPECT_FALSE(QuorHost::drag(330, 240) == MStatus::kSuccess);
    EXPECT_TRUE(QuorHost::release(330, 240) == MStatus::kSuccess);
    // The release still records the pointer's position without a groom.
    EXPECT_EQ(tool->lastX, 330);
    EXPECT_EQ(tool->state, zkQuorMayaGroomCtx::Idle);
    // The tool waits for the next selection: selecting the groom gives it back.
    run("select -r groom");
    EXPECT_EQ(tool->groom, groom);
    EXPECT_EQ(tool->cursor(), MCursor::pencilCursor);
}

TEST_F(GroomTool, TheFalloffTextBecomesARampOfWholeTriples)
{
    struct Case
    {
        char const* text;
        // A valid text yields two points more than it has triples, while a text without a whole
        // triple yields none at all, guards included.
        std::size_t points;                          // guards included
        std::vector<std::pair<float, float>> values; // parameter, value
    };
    // Each triple starts with a value and then its position: "1,0.5,1" puts the value 1 at 0.5,
    // and the guards extend it to 0 and 1. Numbers left over after the last whole triple are
    // dropped, as with the trailing 7.
    std::vector<Case> const cases = {
        {"0.2,0,2,1,1,2", 4, {{0.0f, 0.2f}, {0.5f, 0.6f}, {1.0f, 1.0f}}},
        {"1,0.5,1", 3, {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}}},
        {"0,0,1,1,1,1", 4, {{0.25f, 0.25f}, {0.75f, 0.75f}}},
        {"0.2,0", 0, {}},
        {"0.2,0,2,1,1,2,7", 4, {{0.0f, 0.2f}, {1.0f, 1.0f}}},
        {"", 0, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        tool->brushFalloffCurve = c.text;
        // A new curve for each case, so that no points from the previous text are counted.
        ZK::Curve<float> curve;
        tool->getBrushFalloffCurve(curve);
        EXPECT_EQ(curve.count(), c.points);
        for (auto const& [t, value] : c.values)
            EXPECT_NEAR(curve.getValue(t), value, 1e-5f) << t;
    }
    // Every event carries the ramp.
    tool->brushFalloffCurve = "0,0,1,1,1,1";
    ASSERT_TRUE(QuorHost::movePointer(320, 240) == MStatus::kSuccess);
    EXPECT_NEAR(tool->events[0].falloffCurve.getValue(0.5f), 0.5f, 1e-5f);
}

TEST_F(GroomTool, BrushSizeStepsAreClampedAtZero)
{
    tool->brushRadius = 0.05f;
    int const dirty = QuorHost::toolSettingsDirtyCount();
    tool->decreaseBrushSize();
    // One step is 0.1, so 0.05 would become -0.05. It stops at exactly zero, and the next increase
    // starts from there and gives 0.1.
    EXPECT_EQ(tool->brushRadius, 0.0f);
    tool->increaseBrushSize();
    EXPECT_FLOAT_EQ(tool->brushRadius, 0.1f);
    // Each call reports a settings change once, the clamped one included.
    EXPECT_EQ(QuorHost::toolSettingsDirtyCount(), dirty + 2);
}

TEST_F(GroomTool, APopulateStrokeBindsItsNewStrandsAtTheRelease)
{
    // Between the planted roots, where the brush covers none.
    run("setAttr groom.populateAtMeshPoints 0");
    // The small radius keeps the brush in the gap between roots, so that strands already there do
    // not stop new ones from being added.
    run("zkQuorGroomCtxCommand -e -bm 2 -tm 0 -br 0.2 " + toolName);
    std::size_t const before = output()->strands.size();
    press(350, 218);
    drag(351, 218);
    release(352, 218);
    // Fetched again after the release, since that is when the new strands are bound. The earlier
    // result is used only for its count.
    auto const system = output();
    EXPECT_GT(system->strands.size(), before);
    // Every strand, new ones included, is bound to a face of the surface.
    for (zkQuorStrand const& strand : system->strands)
        EXPECT_GE(strand.face, 0);
}

TEST_F(GroomTool, SelectingTheGroomOrItsTransformGivesTheToolItsGroom)
{
    MFnDagNode shape(groom->thisMObject());
    // The test looks up the transform's name through the shape's parent, as the scene names only
    // the shape here.
    MString const transform = MFnDependencyNode(shape.parent(0)).name();
    run("select -cl");
    EXPECT_EQ(tool->groom, nullptr);
    // Set up with nothing selected, the tool waits for a selection.
    run("setToolTo " + toolName);
    // Setting the tool up must not end its wait: the selections that follow reach it without
    // another setToolTo.
    EXPECT_EQ(tool->groom, nullptr);
    run("select -r " + transform.str());
    EXPECT_EQ(tool->groom, groom);
    EXPECT_EQ(tool->cursor(), MCursor::pencilCursor);
    // Taking up a groom also gives the tool the surface its world brushes hit.
    EXPECT_FALSE(tool->surfaceMesh.isNull());
    // A groom listed after other nodes is still found.
    run("select -r scalpTransform groom");
    EXPECT_EQ(tool->groom, groom);
    // Clearing the selection leaves the tool waiting for the next one.
    run("select -cl");
    EXPECT_EQ(tool->groom, nullptr);
    EXPECT_EQ(tool->cursor(), MCursor::defaultCursor);
    run("select -r groom");
    EXPECT_EQ(tool->groom, groom);
}

// Everything the tool can be asked after its groom is deleted: each finds no
// groom and the process goes on.
void actOnADeletedGroom(zkQuorMayaGroomCtx& tool, std::string const& toolName)
{
    // These edits succeed without a groom and simply do nothing, unlike a press or a drag, which
    // report failure.
    for (char const* flags : {"-fill", "-undo", "-redo", "-ds", "-inv", "-mr"})
        EXPECT_TRUE(MGlobal::executeCommand(MString(("zkQuorGroomCtxCommand -e " + std::string(flags) + " " + toolName).c_str())) ==
                    MStatus::kSuccess)
            << flags;
    EXPECT_FALSE(QuorHost::press(320, 240) == MStatus::kSuccess);
    EXPECT_FALSE(QuorHost::drag(330, 240) == MStatus::kSuccess);
    EXPECT_TRUE(QuorHost::release(330, 240) == MStatus::kSuccess);
    EXPECT_TRUE(QuorHost::movePointer(320, 240) == MStatus::kSuccess);
    // The same actions called on the tool itself, without the command in between.
    tool.undo();
    tool.redo();
    tool.fill();
    EXPECT_EQ(tool.groom, nullptr);
}

TEST_F(GroomTool, DeletingTheSelectedGroomLeavesTheToolWithoutOne)
{
    run("delete groom");
    // Deleting the node also changes the selection, and the tool learns of the loss that way.
    EXPECT_EQ(tool->groom, nullptr) << "the deleted groom left the selection";
    EXPECT_TRUE(tool->surfaceMesh.isNull());
    actOnADeletedGroom(*tool, toolName);
}

TEST_F(GroomTool, AGroomDeletedWithoutASelectionEventIsNotUsed)
{
    // The tool hears of no selection change: only its hold on the node tells.
    MMessage::removeCallback(static_cast<MCallbackId>(tool->selectionCallbackId));
    // The id is cleared along with the callback, since it no longer names a registered one.
    tool->selectionCallbackId = 0;
    run("delete groom");
    // No callback has run, so the null has to come from the tool's own hold on the node.
    EXPECT_EQ(tool->groom, nullptr);
    actOnADeletedGroom(*tool, toolName);
}
