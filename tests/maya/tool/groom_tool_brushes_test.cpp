// Every brush through the tool, end to end: pointer input in, strands
// changed, one undo snapshot per stroke, and undo gives the strands back.
#include <gtest/gtest.h>

#include <quorhost/QuorHostTools.h>

#include "geometry/zkGeoObject.h"
#include "tool_test_support.h"

using Imath::V3f;

// Brushes are run as a user would run them: settings through the context command, then pointer
// events through the tool, then a comparison of the strands before and after. The fixture prepares
// a groom on which the brushes have something to change, and the cases call reset() first so that
// one does not build on the strands of another. The undo count of the groom is read around a
// stroke or fill to prove that it adds exactly one snapshot.
class GroomToolBrushes : public GroomTool
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the steps below already use its groom.
        GroomTool::SetUp();
        // Gently bent strands with varied painted values, so that every brush has work.
        std::vector<zkQuorBrushEvent> bend{event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(0.0f), 20.0f)};
        // The bend is applied to the groom directly, without the tool, so the preparation does not
        // depend on the pointer handling under test.
        bend[0].normal = scalpNormal();
        bend[0].motion = V3f(0.15f, 0.0f, 0.0f);
        groom->stroke(bend);
        paintDensity();
        // New strands go where the brush is, not to the mesh's points.
        run("setAttr groom.populateAtMeshPoints 0");
        // This has to stay the last step, after the bend, the painted density and the populate
        // setting are in place.
        keepBase();
    }
};

TEST_F(GroomToolBrushes, EveryBrushGroomsThroughTheToolWithOneUndoStep)
{
    struct Case
    {
        char const* name;
        int mode;
        int type;
        // The members with defaults come last, so a row that needs no special path can stop after
        // the changes flag.
        short row;      // pointer row of the stroke
        bool changes;   // whether the strands change
        short x = 312;  // first pointer column
        short step = 6; // columns per drag step
        char const* radius = "1.5";
    };
    // Sampling paint is the one row that must leave the strands alone, yet it still has to add an
    // undo snapshot. Adding strands uses a small brush, single-column steps and its own start
    // point, while sculpt and trim start on lower rows of the view.
    std::vector<Case> const cases = {
        {"comb", 0, 0, 240, true},         {"direction", 0, 1, 240, true}, {"straighten", 0, 2, 240, true},
        {"smooth", 0, 3, 240, true},       {"lift", 0, 4, 240, true},      {"move", 0, 5, 240, true},
        {"scale", 0, 6, 240, true},        {"clump", 0, 7, 240, true},     {"twist", 0, 8, 240, true},
        {"tangent", 0, 9, 240, true},      {"paint add", 1, 0, 240, true}, {"paint subtract", 1, 1, 240, true},
        {"paint lerp", 1, 2, 240, true},   {"paint multiply-lerp", 1, 3, 240, true},
        {"paint smooth", 1, 4, 240, true}, {"paint random", 1, 5, 240, true},
        {"paint sample", 1, 6, 240, false},
        {"populate add", 2, 0, 218, true, 350, 1, "0.2"}, {"populate remove", 2, 1, 240, true},
        {"populate scatter", 2, 2, 240, true},
        {"sculpt", 3, 0, 270, true, 312, 6, "1"}, {"trim", 3, 1, 290, true, 312, 6, "1"},
    };
    // A perspective view and an orthographic one turn a pointer position into a ray in different
    // ways, so all rows run under both.
    for (auto camera : {QuorHost::ViewCamera::Perspective, QuorHost::ViewCamera::Orthographic})
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) +
                         (camera == QuorHost::ViewCamera::Perspective ? " (perspective)" : " (orthographic)"));
            QuorHost::setViewCamera(camera);
            reset();
            run("zkQuorGroomCtxCommand -e -bm " + std::to_string(c.mode) + " -tm " + std::to_string(c.type) +
                " -br " + c.radius + " -pvl 0.8 -sd 2 " + toolName);
            // Taken after the settings are edited, so that a difference can come from the stroke
            // alone.
            StrandState const before = stateOf(*output());
            std::size_t const undo = groom->undoCount();

            // With the default columns on row 240 the pointer is pressed at (312, 240), dragged to
            // (318, 242), (324, 244) and (330, 246), and released at (336, 248). A step of 1 keeps
            // the row: the populate add case runs from (350, 218) to (354, 218).
            press(c.x, c.row);
            for (short step = 1; step <= 3; ++step)
                drag(static_cast<short>(c.x + c.step * step), static_cast<short>(c.row + (c.step > 1 ? 2 * step : 0)));
            release(static_cast<short>(c.x + 4 * c.step), static_cast<short>(c.row + (c.step > 1 ? 8 : 0)));

            // The press, three drags and the release share one snapshot. A count that grew per
            // drag would need several undos for one stroke.
            EXPECT_EQ(groom->undoCount(), undo + 1);
            StrandState const after = stateOf(*output());
            EXPECT_EQ(after == before, !c.changes);
            groom->undoEvent();
            EXPECT_TRUE(stateOf(*output()) == before) << "undo gives the strands back";
        }
}

TEST_F(GroomToolBrushes, OnReleaseUpdatesStillStrokeEveryDragStep)
{
    // The value contains a space, so it needs quotes inside the command text.
    run("zkQuorGroomCtxCommand -e -updateFrequency \"On Release\" " + toolName);
    StrandState const before = stateOf(*output());
    press(312, 240);
    drag(320, 244);
    // Compared before the release, so the change must come from the drag itself.
    EXPECT_FALSE(stateOf(*output()) == before);
    release(326, 248);
}

TEST_F(GroomToolBrushes, AFillAppliesTheBrushToEveryStrandWithOneUndoStep)
{
    struct Case
    {
        char const* name;
        int mode;
        int type;
    };
    Case const cases[] = {{"comb", 0, 0}, {"paint add", 1, 0}, {"scale", 0, 6}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        reset();
        run("zkQuorGroomCtxCommand -e -bm " + std::to_string(c.mode) + " -tm " + std::to_string(c.type) +
            " -br 0.01 -bs 0.5 " + toolName);
        StrandState const before = stateOf(*output());
        std::size_t const undo = groom->undoCount();
        tool->fill();
        EXPECT_EQ(groom->undoCount(), undo + 1);
        StrandState const after = stateOf(*output());
        // Every strand changed, although the brush radius covers none.
        std::size_t changed = 0;
        // Points lie strand after strand with the same number n for each, so point v of strand s
        // is at s * n + v: with n = 5, point 1 of strand 2 is at index 11. The same index is used
        // in both states, which needs the fill to keep the number of strands and points.
        for (std::size_t s = 0; s < after.strands; ++s)
        {
            std::size_t const n = after.points.size() / after.strands;
            bool moved = false;
            for (std::size_t v = 0; v < n; ++v)
                moved = moved || after.points[s * n + v] != before.points[s * n + v];
            // Painting density moves no points, so a painted strand is recognised by its density
            // value, of which there is one per strand.
            bool const painted = !after.density.empty() && after.density[s] != before.density[s];
            changed += moved || painted ? 1 : 0;
        }
        EXPECT_EQ(changed, after.strands);
    }
}
