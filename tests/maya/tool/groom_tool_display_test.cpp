// The groom tool's brush display: the status line and, per pending event,
// the brush outlines the draw manager records.
#include <cmath>

#include <gtest/gtest.h>

#include <maya/MFrameContext.h>
#include <maya/MHWGeometry.h>
#include <maya/MSelectionList.h>
#include <quorhost/QuorHostTools.h>

#include "tool_test_support.h"

using Imath::V3f;
using Item = MHWRender::MUIDrawManager::Item;

namespace
{

// Copies the items of one kind in the order they were recorded, so callers can rely on index 0
// being drawn before index 1. No match gives an empty vector, which is why tests check the size
// before they index.
std::vector<Item> itemsOf(MHWRender::MUIDrawManager const& drawn, Item::Kind kind)
{
    std::vector<Item> found;
    for (Item const& item : drawn.items())
        if (item.kind == kind)
            found.push_back(item);
    return found;
}

void expectColour(MColor const& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

// Returns the text only when exactly one was recorded. Otherwise it returns a marker such as "<0
// texts>", so a failed comparison shows the count instead of indexing an empty vector. It also
// shows that the host starts the drawing afresh for each input, since leftovers from an earlier
// event would give two texts.
std::string statusOf(MHWRender::MUIDrawManager const& drawn)
{
    auto const texts = itemsOf(drawn, Item::Text2d);
    return texts.size() == 1 ? texts[0].text.str() : std::string("<" + std::to_string(texts.size()) + " texts>");
}

} // namespace

// Adds nothing to the fixture: googletest names a suite after its fixture class, so the display
// tests get their own suite name with the same set-up.
class GroomToolDisplay : public GroomTool
{
};

TEST_F(GroomToolDisplay, ASurfaceBrushDrawsItsStatusDiscRingsAndNormal)
{
    ASSERT_TRUE(QuorHost::movePointer(320, 240, &drawn) == MStatus::kSuccess);
    EXPECT_EQ(statusOf(drawn), "Radius: 1, Strength: 1");
    Item const text = itemsOf(drawn, Item::Text2d)[0];
    EXPECT_EQ(text.position, MPoint(5.0, 5.0, 0.0));
    EXPECT_EQ(text.alignment, MHWRender::MUIDrawManager::kLeft);
    EXPECT_FALSE(text.background);
    EXPECT_EQ(text.selectability, MHWRender::MUIDrawManager::kAutomatic);

    // Worked out from the camera alone, not from the tool. Pixel (320, 240) is the middle of the
    // view, so the ray from (0, 0, 10) runs straight down -Z and meets the scalp's plane at the
    // origin.
    V3f const centre = planeHit(320, 240);
    auto const discs = itemsOf(drawn, Item::Circle);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_DOUBLE_EQ(discs[0].radius, 1.0);
    EXPECT_TRUE(discs[0].filled);
    expectColour(discs[0].color, 0.1f, 0.2f, 0.1f, 0.2f);
    EXPECT_EQ(discs[0].lineWidth, 1.0f);
    EXPECT_EQ(discs[0].depthPriority, MHWRender::MRenderItem::sActiveLineDepthPriority);
    EXPECT_NEAR(discs[0].normal.y, scalpNormal().y, 1e-5);

    auto const rings = itemsOf(drawn, Item::Mesh);
    ASSERT_EQ(rings.size(), 2u);
    // First the ring moved onto the surface, in X-ray; then the flat ring.
    Item const& onSurface = rings[0];
    Item const& flat = rings[1];
    EXPECT_TRUE(onSurface.xray);
    EXPECT_FALSE(flat.xray);
    expectColour(onSurface.color, 0.1f, 0.2f, 0.1f, 0.5f);
    expectColour(flat.color, 0.8f, 0.8f, 0.9f, 0.5f);
    for (Item const* ring : {&onSurface, &flat})
    {
        EXPECT_EQ(ring->primitive, MHWRender::MUIDrawManager::kLines);
        // Points are taken in pairs as separate segments: 32 segments of two ends each make 64
        // points.
        EXPECT_EQ(ring->points.size(), 64u);
        EXPECT_EQ(ring->lineWidth, 3.0f);
        EXPECT_EQ(ring->depthPriority, MHWRender::MRenderItem::sActiveLineDepthPriority);
    }
    for (MPoint const& p : flat.points)
    {
        // Length 1 puts the point on a circle of the brush's radius, and a zero dot product with
        // the normal puts it in the scalp's plane. Both are needed, as a tilted ring would pass
        // the length check alone.
        V3f const offset = V3f(float(p.x), float(p.y), float(p.z)) - centre;
        EXPECT_NEAR(offset.length(), 1.0f, 1e-4f);
        EXPECT_NEAR(offset.dot(scalpNormal()), 0.0f, 1e-4f);
    }
    // The flat ring already lies in the scalp's plane: moving it onto the surface keeps it.
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_NEAR((V3f(float(onSurface.points[i].x), float(onSurface.points[i].y), float(onSurface.points[i].z)) -
                     V3f(float(flat.points[i].x), float(flat.points[i].y), float(flat.points[i].z)))
                        .length(),
                    0.0f, 1e-3f);
    // Segment k runs from angle k pi/16 to (k + 1) pi/16.
    EXPECT_EQ(flat.points[1], flat.points[2]);
    // Segment 31 ends at angle 2 pi, so the last point has to come back to the first and close the
    // ring.
    EXPECT_EQ(flat.points[63].x, flat.points[0].x);

    auto const lines = itemsOf(drawn, Item::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].lineWidth, 2.0f);
    expectColour(lines[0].color, 0.8f, 0.8f, 0.9f, 0.5f);
    MPoint const tip = lines[0].points[1];
    // The second point is the free end of the normal line, one unit from the centre along the
    // scalp's normal.
    EXPECT_NEAR((V3f(float(tip.x), float(tip.y), float(tip.z)) - centre - scalpNormal()).length(), 0.0f, 1e-4f);
}

TEST_F(GroomToolDisplay, AScreenBrushDrawsAFlatDiscAndRing)
{
    run("zkQuorGroomCtxCommand -e -bm 3 " + toolName);
    ASSERT_TRUE(QuorHost::movePointer(300, 200, &drawn) == MStatus::kSuccess);
    auto const discs = itemsOf(drawn, Item::Circle2d);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].position, MPoint(300.0, 200.0, 0.0));
    // The event's radius is already in pixels for this brush, so the disc has to use it without
    // further scaling.
    EXPECT_NEAR(discs[0].radius, tool->events[0].radius, 1e-4);
    EXPECT_TRUE(discs[0].filled);
    expectColour(discs[0].color, 0.1f, 0.2f, 0.1f, 0.2f);
    EXPECT_EQ(discs[0].depthPriority, MHWRender::MRenderItem::sDormantFilledDepthPriority);
    auto const rings = itemsOf(drawn, Item::Mesh2d);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].points.size(), 64u);
    EXPECT_EQ(rings[0].lineWidth, 3.0f);
    expectColour(rings[0].color, 0.8f, 0.8f, 0.9f, 0.75f);
    EXPECT_EQ(rings[0].drawable, discs[0].drawable) << "disc and ring are one drawable";
    for (MPoint const& p : rings[0].points)
        EXPECT_NEAR(std::hypot(p.x - 300.0, p.y - 200.0), tool->events[0].radius, 1e-3);
    EXPECT_TRUE(itemsOf(drawn, Item::Circle).empty());
}

TEST_F(GroomToolDisplay, TheStatusLineShowsPaintSettingsAndLockedEndPoints)
{
    run("setAttr groom.paintAttribute -type \"string\" density");
    // An edit changes only the flags it names: the radius 2 and strength 0.5 set here still show
    // after the later switch to mode 0, while the value and attribute drop out of the line.
    run("zkQuorGroomCtxCommand -e -bm 1 -pvl 0.25 -br 2 -bs 0.5 " + toolName);
    ASSERT_TRUE(QuorHost::movePointer(320, 240, &drawn) == MStatus::kSuccess);
    EXPECT_EQ(statusOf(drawn), "Radius: 2, Strength: 0.5, Value: 0.25, Attribute: density");

    run("zkQuorGroomCtxCommand -e -bm 0 " + toolName);
    // The key stays in the filter until the end of the test. The suffix therefore disappears after
    // the release because the gesture ended, not because C was let go.
    tool->keyFilter.pressedKeys = {'C'};
    press(320, 240);
    drag(322, 240);
    EXPECT_EQ(statusOf(drawn), "Radius: 2, Strength: 0.5 (End Points Locked)");
    release(322, 240);
    ASSERT_TRUE(QuorHost::movePointer(324, 240, &drawn) == MStatus::kSuccess);
    EXPECT_EQ(statusOf(drawn), "Radius: 2, Strength: 0.5");
    tool->keyFilter.pressedKeys.clear();
}

TEST_F(GroomToolDisplay, MirroringDrawsOneOutlinePerEvent)
{
    run("zkQuorGroomCtxCommand -e -bma X " + toolName);
    ASSERT_TRUE(QuorHost::movePointer(330, 240, &drawn) == MStatus::kSuccess);
    EXPECT_EQ(itemsOf(drawn, Item::Circle).size(), 2u);
    EXPECT_EQ(itemsOf(drawn, Item::Line).size(), 2u);
    // A world-style sculpt mirror copy has no screen circle of its own.
    run("zkQuorGroomCtxCommand -e -bm 3 -sm World " + toolName);
    ASSERT_TRUE(QuorHost::movePointer(330, 240, &drawn) == MStatus::kSuccess);
    EXPECT_EQ(tool->events.size(), 2u);
    // Two events are pending, but the copy has the same pixel position as its source and is only
    // marked as mirrored, so a second disc would lie exactly over the first.
    EXPECT_EQ(itemsOf(drawn, Item::Circle2d).size(), 1u);
}

TEST_F(GroomToolDisplay, NothingIsDrawnForAnotherCameraOrWithoutAGroom)
{
    // Leaves a valid event pending for the view's camera. The empty result below is then due to
    // the camera and not to a lack of anything to draw.
    ASSERT_TRUE(QuorHost::movePointer(320, 240) == MStatus::kSuccess);
    MSelectionList list;
    list.add("scalpTransform");
    MDagPath otherCamera;
    list.getDagPath(0, otherCamera);
    MHWRender::MUIDrawManager other;
    tool->drawUI(other, MHWRender::MFrameContext(MHWRender::MFrameContext::kGouraudShaded, otherCamera));
    EXPECT_TRUE(other.items().empty());

    // After a miss only the status line is drawn.
    ASSERT_TRUE(QuorHost::movePointer(0, 479, &drawn) == MStatus::kSuccess);
    EXPECT_EQ(drawn.items().size(), 1u);

    tool->setGroom(nullptr);
    MHWRender::MUIDrawManager none;
    tool->drawUI(none, MHWRender::MFrameContext(MHWRender::MFrameContext::kGouraudShaded, MDagPath()));
    EXPECT_TRUE(none.items().empty());
}

TEST_F(GroomToolDisplay, ANormalNearTheYAxisTakesItsRingFrameFromZ)
{
    MHWRender::MUIDrawManager up;
    // Called directly with a point, a normal and a radius, so no pointer input or pending event is
    // involved.
    tool->drawBrushUISurface(MPoint(0.0, 0.0, 0.0), MVector(0.0, 1.0, 0.0), 2.0f, up,
                             MHWRender::MFrameContext(MHWRender::MFrameContext::kGouraudShaded, MDagPath()));
    auto const rings = itemsOf(up, Item::Mesh);
    ASSERT_FALSE(rings.empty());
    // The flat ring is recorded last, after the one moved onto the surface.
    Item const& flat = rings.back();
    // Starting all four limits at zero works because the ring is centred on the origin. A frame
    // made by crossing this normal with Y would have zero length and collapse the ring, so the
    // spread along both X and Z is measured.
    double minX = 0.0, maxX = 0.0, minZ = 0.0, maxZ = 0.0;
    for (MPoint const& p : flat.points)
    {
        EXPECT_NEAR(p.y, 0.0, 1e-9);
        EXPECT_NEAR(std::hypot(p.x, p.z), 2.0, 1e-5);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    // A full circle.
    EXPECT_NEAR(maxX - minX, 4.0, 1e-5);
    // Radius 2 gives a spread of 4 on each axis. The points sit at multiples of pi/16, which
    // include the quarter turns, so the extremes are reached and not merely approached.
    EXPECT_NEAR(maxZ - minZ, 4.0, 1e-5);
}
