// Brush strokes on the groom node, end to end: the node's selection, paint
// attribute and corrective flag reach the stroke, a paint sample reaches the
// script; undo and redo keep at most 64 snapshots. The brushes themselves are
// tested in the core (tests/grooming/stroke_test.cpp).
#include <algorithm>

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <maya/M3dView.h>
#include <maya/MGlobal.h>
#include <quorhost/QuorHostControl.h>

#include "geometry/zkGeoObject.h"
#include "groom_test_support.h"

using Imath::V3f;

// Gives the stroke tests one common starting state: a populated groom, combed in two places and
// with density painted on. keepBase() comes last because reset() goes back to what it recorded;
// taken earlier, the base would lack the bends or the density.
class GroomStroke : public GroomScene
{
protected:
    void SetUp() override
    {
        GroomScene::SetUp();
        populate();
        // Bent strands, so that every brush has something to do.
        std::vector<zkQuorBrushEvent> bend{event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(1.0f, 0.0f, 0.5f), 4.0f),
                                           event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(-1.0f, 0.0f, -0.5f), 3.0f)};
        bend[0].motion = V3f(0.6f, 0.0f, 0.2f);
        bend[1].motion = V3f(-0.2f, 0.0f, 0.5f);
        groom->stroke(bend);
        paintDensity();
        keepBase();
    }
};

// Each tool is run with 1, 4 and 32 threads from the same base, and the states must be identical.
// The single-thread run has to come first, as it supplies the reference.
TEST_F(GroomStroke, SculptEventsWorkInTheHostViewAtEveryThreadCount)
{
    M3dView view = M3dView::active3dView();
    for (int tool : {0, 1})
    {
        SCOPED_TRACE(tool == 0 ? "sculpt" : "trim");
        reset();
        StrandState const before = stateOf(*output());
        StrandState first;
        for (int threads : {1, 4, 32})
        {
            // Strokes change the strands in place, so without this the second run would start from
            // the result of the first.
            reset();
            tbb::global_control const limit(tbb::global_control::max_allowed_parallelism,
                                            static_cast<size_t>(threads));
            // View pixels: the strands near x = 0 rise from pixel row 240 to 288.
            std::vector<zkQuorBrushEvent> events;
            // Three steps at x = 315, 320 and 325. Row 264 is halfway between 240 and 288, so the
            // brush meets the strands at mid-height.
            for (int step = 0; step < 3; ++step)
            {
                zkQuorBrushEvent e = event(zkQuorBrushEvent::BrushMode::Sculpt, tool,
                                           V3f(315.0f + 5.0f * static_cast<float>(step), 264.0f, 0.0f), 30.0f);
                // These events give positions and motion in pixels and carry a pointer to the
                // view. The view is a local of the test and outlives the strokes.
                e.view = &view;
                e.motion = V3f(8.0f, 0.0f, 0.0f);
                events.push_back(e);
            }
            groom->stroke(events);
            StrandState const after = stateOf(*output());
            if (threads == 1)
            {
                EXPECT_FALSE(after == before) << "the stroke changed nothing";
                first = after;
            }
            else
                EXPECT_TRUE(after == first) << threads << " threads";
        }
    }
}

TEST_F(GroomStroke, TheBrushActsOnlyOnSelectedStrandsButPreviewsAllUnderIt)
{
    std::set<unsigned long> picked{40};
    groom->setSelected(picked);
    std::vector<zkQuorBrushEvent> events{event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(0.0f), 3.0f)};
    // Strand 7 is put in beforehand to show that getActive adds to the set it is given and does
    // not clear it. The preview ignores the selection, so more than the one picked strand must
    // appear.
    std::set<size_t> active{7};
    groom->getActive(events, active);
    EXPECT_GT(active.size(), 3u);
    EXPECT_EQ(active.count(7), 1u);
    StrandState const before = stateOf(*output());
    groom->stroke(events);
    StrandState const after = stateOf(*output());
    for (std::size_t s = 0; s < 81; ++s)
    {
        auto const& a = output()->strands[s].positions;
        // Strand s ends at index s * n + n - 1 of the flat list, n being its point count. The
        // check works both ways: strand 40 must move and the other 80 must not.
        bool const moved = a.back() != before.points[s * a.size() + a.size() - 1];
        EXPECT_EQ(moved, s == 40) << s;
    }
    EXPECT_FALSE(after == before);
}

TEST_F(GroomStroke, PaintNeverGoesNegativeAndSamplesReachTheScript)
{
    std::vector<zkQuorBrushEvent> events{event(zkQuorBrushEvent::BrushMode::Paint, 1, V3f(0.0f), 20.0f)};
    events[0].fill = true;
    // Far more than the density there is to take away, so the result must stop at exactly 0.
    events[0].paintValue = 100.0f;
    groom->stroke(events);
    for (float v : stateOf(*output()).density)
        EXPECT_EQ(v, 0.0f);

    run("setAttr groom.paintAttribute -type \"string\" \"\"");
    // Clears earlier messages, so that the warning must come from the sample stroke below.
    QuorHost::clearDisplay();
    std::vector<zkQuorBrushEvent> sample{event(zkQuorBrushEvent::BrushMode::Paint, 6, V3f(0.0f), 2.0f)};
    groom->stroke(sample);
    auto const& warnings = QuorHost::displayedWarnings();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Attribute not selected"), warnings.end());
}

// The populate event stops the list, so the comb after it must not run either. The full list
// therefore has to give the same state as its first event alone, with no strands added.
TEST_F(GroomStroke, APopulateEventOnACorrectiveGroomEndsTheList)
{
    run("setAttr groom.correctiveGroom 1");
    std::vector<zkQuorBrushEvent> events{event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(0.0f), 3.0f),
                                         event(zkQuorBrushEvent::BrushMode::Populate, 1, V3f(0.0f), 3.0f),
                                         event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(0.0f), 3.0f)};
    StrandState const before = stateOf(*output());
    std::vector<zkQuorBrushEvent> first{events[0]};
    groom->stroke(first);
    StrandState const once = stateOf(*output());
    reset();
    groom->stroke(events);
    EXPECT_TRUE(stateOf(*output()) == once);
    EXPECT_EQ(output()->strands.size(), before.strands);
}

// states[k] is the groom after k edits, 71 entries in all. The 70 snapshots saved are states 0 to
// 69; with room for 64 the oldest six are dropped, so undo can go back no further than states[6].
TEST_F(GroomStroke, UndoAndRedoKeepAtMost64Snapshots)
{
    // Removes snapshots left by the setup, which would otherwise count towards the 64.
    groom->purgeUndo();
    std::vector<StrandState> states{stateOf(*output())};
    for (int edit = 1; edit <= 70; ++edit)
    {
        groom->saveUndo();
        std::vector<zkQuorBrushEvent> events{event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(0.0f), 20.0f)};
        // The motion cycles through 0.02, 0.03 and 0.01 and is never zero, so each edit changes
        // the strands and each undo step can be told from its neighbours.
        events[0].motion = V3f(0.01f * static_cast<float>(edit % 3 + 1), 0.0f, 0.0f);
        groom->stroke(events);
        groom->force_update();
        states.push_back(stateOf(*output()));
        ASSERT_FALSE(states.back() == states[states.size() - 2]);
    }
    EXPECT_EQ(groom->undoCount(), 64u);
    for (int i = 1; i <= 64; ++i)
    {
        groom->undoEvent();
        // The first undo gives states[69] and the 64th gives states[6].
        ASSERT_TRUE(stateOf(*output()) == states[static_cast<std::size_t>(70 - i)]) << "undo " << i;
    }
    EXPECT_EQ(groom->undoCount(), 0u);
    EXPECT_EQ(groom->redoCount(), 64u);
    // With no snapshot left, undo must change neither the strands nor the redo list.
    groom->undoEvent();
    EXPECT_TRUE(stateOf(*output()) == states[6]);
    EXPECT_EQ(groom->redoCount(), 64u);
    for (int i = 1; i <= 64; ++i)
        groom->redoEvent();
    // Reaching states[70] shows that undo kept the state it left, since saveUndo never recorded
    // the last edit's result.
    EXPECT_TRUE(stateOf(*output()) == states[70]);
    EXPECT_TRUE(output()->surface);

    groom->undoEvent();
    // Saving after an undo starts a new line of edits and drops the redo list. The redo that
    // follows finds nothing and leaves the groom at states[69].
    groom->saveUndo();
    EXPECT_EQ(groom->redoCount(), 0u);
    groom->redoEvent();
    EXPECT_TRUE(stateOf(*output()) == states[69]);
}
