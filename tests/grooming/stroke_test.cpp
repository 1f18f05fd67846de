// Brush strokes over a strand system, as a host hands them over: every brush
// gives the same strands at 1, 4 and 32 threads, the selection limits a
// stroke but not its preview, and the events that end a list end it.
#include "grooming/zkQuorStroke.h"

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using V3f = Imath::V3f;
using Event = zkQuorBrushEvent;

// A side view of the grid, looking down -z: 40 pixels per unit, the grid's
// plane on pixel row 100.
class SideView : public zkQuorStrokeView
{
public:
    // A point at (5, 0.5, z) lands on pixel (200, 120) whatever its z, so strands one behind the
    // other in z share the same pixels. The cast drops the fraction: x = 4.99 gives 199.6 and so
    // pixel 199.
    void worldToView(V3f const& world, short& x, short& y) const override
    {
        x = static_cast<short>(world.x * 40.0f);
        y = static_cast<short>(world.y * 40.0f + 100.0f);
    }
    // Undoes worldToView up to the dropped fraction. The two points share x and y and differ only
    // in z, from 20 down to -20, so the line between them runs along viewDirection and passes
    // through the whole depth of the grid.
    void viewToWorld(short x, short y, V3f& nearPoint, V3f& farPoint) const override
    {
        nearPoint = V3f(float(x) / 40.0f, (float(y) - 100.0f) / 40.0f, 20.0f);
        farPoint = V3f(float(x) / 40.0f, (float(y) - 100.0f) / 40.0f, -20.0f);
    }
    V3f viewDirection() const override { return V3f(0.0f, 0.0f, -1.0f); }
    bool orthographic() const override { return true; }
};

class SideViews : public zkQuorStrokeProjection
{
public:
    std::unique_ptr<zkQuorStrokeView> viewOf(Event const& event) const override
    {
        // The event's view pointer is only tested for null, never read through, so the tests can
        // pass the address of any local variable. A null pointer yields no view at all, which is
        // the case NothingHappensWithoutASurfaceOrAView relies on.
        return event.view ? std::make_unique<SideView>() : nullptr;
    }
};

// Builds an event at full strength with a motion of 0.3 along +x. Fields not set here, such as
// fill, view and mirrored, keep the defaults of the event type; tests change what they need on the
// returned copy.
Event eventOf(Event::BrushMode mode, int tool, V3f const& position, float radius)
{
    Event e;
    e.valid = true;
    e.brushMode = mode;
    e.toolMode = tool;
    e.position = position;
    e.normal = V3f(0.0f, 1.0f, 0.0f);
    e.motion = V3f(0.3f, 0.0f, 0.0f);
    e.radius = radius;
    e.strength = 1.0f;
    e.softness = 0.5f;
    return e;
}

// Raw vertices, strand count and "density" values.
struct StrandState
{
    // Vertices of all strands end to end, in strand order and without marks between strands. To
    // find a vertex again, a test must know how many vertices each strand has.
    std::vector<V3f> points;
    std::vector<float> density;
    // The length stored in each strand, not one measured from its vertices, so a stroke that
    // changes only the stored value still shows up in a comparison.
    std::vector<float> lengths;
    std::size_t strands = 0;
    // Floats are compared exactly, with no tolerance. A sum taken in a different order on another
    // thread count would already make two states unequal, which is what the thread test is after.
    bool operator==(StrandState const& other) const
    {
        return points == other.points && density == other.density && lengths == other.lengths &&
               strands == other.strands;
    }
};

StrandState stateOf(zkQuorStrandSystem const& system)
{
    StrandState state;
    state.strands = system.strands.size();
    for (zkQuorStrand const& strand : system.strands)
    {
        state.points.insert(state.points.end(), strand.positions.begin(), strand.positions.end());
        state.lengths.push_back(strand.length);
    }
    // Without a float attribute of this name the density list stays empty, so two systems that
    // both lack it still compare equal here.
    if (auto const density = system.strandAttributes.getAttributeAs<float>("density"))
        state.density = density->readable(density->time());
    return state;
}

// A 10 x 10 grid of 8 x 8 cells in the xz plane (normals up) with a strand
// of length 1 at each of its 81 points, bent by two comb strokes, with
// "density" values 0, 0.25 ... 1.5 in turn.
class Stroke : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto mesh = strandtest::gridMesh(8, 10.0f);
        // The rest attributes are filled from the current ones, so the surface starts in its rest
        // pose and the strands are planted on an undeformed grid.
        strandtest::setValues(*mesh, "Pundef", strandtest::valuesOf<V3f>(*mesh, "P"), strandtest::AT::Vertex);
        strandtest::setValues(*mesh, "Nundef", strandtest::valuesOf<V3f>(*mesh, "N"), strandtest::AT::Vertex);
        m_surface = std::make_shared<ZK::GeoTriMeshFn>(mesh, "Pundef", "Nundef");
        m_surface->buildTransforms();
        system = std::make_shared<zkQuorStrandSystem>(strandtest::strandsObject({}));
        system->setSurface(m_surface, true);
        // A plain pointer to a fixture member: the settings do not own the projection, and it must
        // stay alive for every stroke made with them.
        settings.projection = &m_views;
        settings.populate = [] {
            zkQuorPopulateSettings populate;
            populate.populateAtMeshPoints = true;
            populate.initialStrandLength = 1.0f;
            populate.strandSegmentLength = 0.1f;
            return populate;
        };
        // One fill event plants the whole grid: with populateAtMeshPoints on, 8 x 8 cells have 9 x
        // 9 = 81 points and get one strand each. The event's own position and radius are not what
        // decides the count.
        std::vector<Event> plant{eventOf(Event::BrushMode::Populate, 0, V3f(0.0f), 1.0f)};
        plant[0].fill = true;
        zkQuorApplyStroke(system, plant, settings);
        ASSERT_EQ(system->strands.size(), 81u);
        // Replaces the planting settings with ones that leave populateAtMeshPoints at its default,
        // for the populate strokes of the tests themselves.
        settings.populate = [] {
            zkQuorPopulateSettings populate;
            populate.initialStrandLength = 1.0f;
            populate.strandSegmentLength = 0.1f;
            return populate;
        };

        // The strands are bent unevenly because straight, parallel ones would leave brushes such
        // as straighten and smooth nothing to do, and the thread test demands that every brush
        // changes something.
        std::vector<Event> bend{eventOf(Event::BrushMode::Comb, 0, V3f(6.0f, 0.0f, 5.5f), 4.0f),
                                eventOf(Event::BrushMode::Comb, 0, V3f(4.0f, 0.0f, 4.5f), 3.0f)};
        bend[0].motion = V3f(0.6f, 0.0f, 0.2f);
        bend[1].motion = V3f(-0.2f, 0.0f, 0.5f);
        zkQuorApplyStroke(system, bend, settings);
        auto density = system->addAttribute("density");
        auto& values = density->writable(density->time());
        // Neighbouring strands get different values, so that smoothing has differences to work on.
        // Strand 40, for instance, gets 0.25 * (40 % 7) = 1.25, and the highest value is 1.5.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = 0.25f * static_cast<float>(i % 7);
        settings.paintAttribute = "density";
        // Taken last, after planting, bending and the density values, since this is the state
        // reset goes back to.
        m_base = system->object(nullptr);
    }

    // The strands as SetUp left them.
    void reset()
    {
        // Works on a deep copy, so that m_base can serve any number of resets. The system pointer
        // is replaced, not refilled, and the settings are left alone: a selection or paint
        // attribute set by a test outlives a reset.
        system = std::make_shared<zkQuorStrandSystem>(m_base->deepCopy());
        system->setSurface(m_surface, false);
    }

    std::shared_ptr<zkQuorStrandSystem> system;
    zkQuorStrokeSettings settings;

private:
    SideViews m_views;
    std::shared_ptr<ZK::GeoTriMeshFn> m_surface;
    std::shared_ptr<ZK::GeoObject> m_base;
};

TEST_F(Stroke, EveryBrushGivesTheSameStrandsAtEveryThreadCount)
{
    struct Case
    {
        std::string name;
        Event::BrushMode mode;
        // Tool numbers are counted per brush mode: 1 is direction for Comb, subtract for Paint,
        // remove for Populate and trim for Sculpt.
        int tool;
        bool fill;
        char const* paint;
    };
    std::vector<Case> cases;
    // The position in this array is the tool number passed to the event, so the order must not
    // change. The same holds for the paint names below.
    char const* const comb[] = {"comb", "direction", "straighten", "smooth", "lift",
                                "move", "scale",     "clump",      "twist",  "tangent"};
    for (int tool = 0; tool < 10; ++tool)
    {
        cases.push_back({comb[tool], Event::BrushMode::Comb, tool, false, "density"});
        // Placed at each root with the root's normal as motion, direction
        // and move have nothing to do.
        if (tool != 1 && tool != 5)
            cases.push_back({std::string(comb[tool]) + " fill", Event::BrushMode::Comb, tool, true, "density"});
    }
    char const* const paint[] = {"add", "subtract", "lerp", "multiply-lerp", "smooth", "random"};
    for (int tool = 0; tool < 6; ++tool)
    {
        cases.push_back({paint[tool], Event::BrushMode::Paint, tool, false, "density"});
        cases.push_back({std::string(paint[tool]) + " fill", Event::BrushMode::Paint, tool, true, "density"});
        cases.push_back({std::string(paint[tool]) + " length", Event::BrushMode::Paint, tool, false, "length"});
    }
    cases.push_back({"scatter", Event::BrushMode::Populate, 2, false, "density"});
    cases.push_back({"scatter fill", Event::BrushMode::Populate, 2, true, "density"});
    cases.push_back({"remove", Event::BrushMode::Populate, 1, false, "density"});
    cases.push_back({"sculpt", Event::BrushMode::Sculpt, 0, false, "density"});
    cases.push_back({"trim", Event::BrushMode::Sculpt, 1, false, "density"});
    int view = 0;

    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings.paintAttribute = c.paint;
        reset();
        StrandState const before = stateOf(*system);
        StrandState first;
        // The single-threaded run has to come first: it fills the state the runs at 4 and 32
        // threads are compared with.
        for (int threads : {1, 4, 32})
        {
            reset();
            // Caps the parallelism of TBB only while this object lives, that is until the end of
            // this pass of the loop, so it must be a named variable that outlives the stroke.
            tbb::global_control const limit(tbb::global_control::max_allowed_parallelism,
                                            static_cast<size_t>(threads));
            // A short drag across the middle of the grid: the second event
            // heeds the strands' facing, the third acts on the mirror image.
            std::vector<Event> events;
            for (int step = 0; step < 3; ++step)
            {
                Event e = eventOf(c.mode, c.tool, V3f(4.0f + 0.5f * float(step), 0.0f, 5.3f), 3.0f);
                e.fill = c.fill;
                e.randomness = 0.5f;
                e.paintValue = 0.7f;
                e.scatterDensity = 0.5f;
                e.minimumStrandDistance = 0.2f;
                e.tangentUWeight = 0.3f;
                e.tangentVWeight = 0.6f;
                e.tipStrength = 0.5f;
                e.strength = c.mode == Event::BrushMode::Comb && c.tool == 6 ? 0.5f : 1.0f;
                e.obeySurfaceNormal = step == 1;
                if (c.mode == Event::BrushMode::Sculpt)
                {
                    // View pixels: the strands near x = 5 rise from row 100 to 140.
                    e.view = &view;
                    // In world units the brush sits at x = 4.875, 5 and 5.125, half a unit above
                    // the grid, with a radius of 30 / 40 = 0.75. Columns of strands stand 1.25
                    // units or 50 pixels apart, so the roots of the neighbouring columns lie
                    // outside it.
                    e.position = V3f(195.0f + 5.0f * float(step), 120.0f, 0.0f);
                    e.motion = V3f(8.0f, 4.0f, 0.0f);
                    e.radius = 30.0f;
                    // Mirroring is switched on for the sculpt cases alone; comb, paint and
                    // populate events go through all three steps unmirrored.
                    e.mirrored = step == 2;
                    e.mirrorAxis = 2;
                }
                events.push_back(e);
            }
            zkQuorApplyStroke(system, events, settings);
            StrandState const after = stateOf(*system);
            if (threads == 1)
            {
                // Without this check a brush that did nothing would pass, as its results would be
                // equal at every thread count.
                EXPECT_FALSE(after == before) << "the stroke changed nothing";
                first = after;
            }
            else
                EXPECT_TRUE(after == first) << threads << " threads";
        }
    }
}

TEST_F(Stroke, TheBrushActsOnlyOnSelectedStrandsButPreviewsAllUnderIt)
{
    // With the points numbered row by row, strand 40 = 4 * 9 + 4 is the middle one, rooted right
    // under the brush at (5, 0, 5).
    settings.selection = {40};
    std::vector<Event> events{eventOf(Event::BrushMode::Comb, 0, V3f(5.0f, 0.0f, 5.0f), 3.0f)};
    // Strand 7 stands on the edge of the grid, more than 6 units from the brush centre and so
    // outside its radius of 3. It can only be in the set afterwards if the preview left it there.
    std::set<size_t> active{7};
    zkQuorStrokePreview(system, events, settings, active);
    // Strands 7 and 40 alone would make a size of 2, so more than 3 means that unselected strands
    // under the brush are previewed too.
    EXPECT_GT(active.size(), 3u);
    EXPECT_EQ(active.count(7), 1u) << "the preview adds to the set it is given";
    EXPECT_EQ(active.count(40), 1u);
    StrandState const before = stateOf(*system);
    zkQuorApplyStroke(system, events, settings);
    for (std::size_t s = 0; s < 81; ++s)
    {
        auto const& a = system->strands[s].positions;
        // Finds the old tip in the flat list, which works because all strands have the same number
        // of vertices and combing keeps it. With 11 vertices each, the tip of strand 2 would be at
        // 2 * 11 + 10 = 32.
        bool const moved = a.back() != before.points[s * a.size() + a.size() - 1];
        EXPECT_EQ(moved, s == 40) << s;
    }
}

TEST_F(Stroke, PaintNeverGoesNegativeAndSamplesAreReported)
{
    std::vector<Event> events{eventOf(Event::BrushMode::Paint, 1, V3f(5.0f, 0.0f, 5.0f), 20.0f)};
    events[0].fill = true;
    // Far more than the highest density of 1.5, so that a plain subtraction would end well below
    // zero for every strand.
    events[0].paintValue = 100.0f;
    zkQuorApplyStroke(system, events, settings);
    for (float v : stateOf(*system).density)
        EXPECT_EQ(v, 0.0f);

    // A sample without an attribute is told of and samples 0; with one it
    // samples the values under the brush.
    reset();
    // The reset above is needed: after the subtract stroke every density is 0, and the second
    // sample could not come out above 0.
    int missing = 0;
    std::vector<float> sampled;
    // Both callbacks hold references to locals of this test, so no stroke may use these settings
    // once the test body has ended.
    settings.paintWithoutAttribute = [&missing] { ++missing; };
    settings.sampled = [&sampled](float value) { sampled.push_back(value); };
    std::vector<Event> sample{eventOf(Event::BrushMode::Paint, 6, V3f(5.0f, 0.0f, 5.0f), 2.0f)};
    settings.paintAttribute.clear();
    zkQuorApplyStroke(system, sample, settings);
    settings.paintAttribute = "density";
    zkQuorApplyStroke(system, sample, settings);
    EXPECT_EQ(missing, 1);
    // Two values for two strokes: the sample without an attribute calls both callbacks, first
    // counted as missing and still reported as 0.
    ASSERT_EQ(sampled.size(), 2u);
    EXPECT_EQ(sampled[0], 0.0f);
    EXPECT_GT(sampled[1], 0.0f);
    EXPECT_LT(sampled[1], 1.5f);
}

TEST_F(Stroke, EventsThatEndTheListKeepWhatCameBefore)
{
    struct Case
    {
        char const* name;
        Event ender;
        bool corrective;
    };
    Event populate = eventOf(Event::BrushMode::Populate, 1, V3f(5.0f, 0.0f, 5.0f), 3.0f);
    Event sculptFill = eventOf(Event::BrushMode::Sculpt, 0, V3f(5.0f, 0.0f, 5.0f), 3.0f);
    sculptFill.fill = true;
    Case const cases[] = {{"populate on a corrective groom", populate, true}, {"sculpt fill", sculptFill, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before either stroke, so the single comb and the list with the ender run under the
        // same setting and differ only in their events.
        settings.corrective = c.corrective;
        Event const comb = eventOf(Event::BrushMode::Comb, 0, V3f(5.0f, 0.0f, 5.0f), 3.0f);
        reset();
        std::vector<Event> first{comb};
        zkQuorApplyStroke(system, first, settings);
        StrandState const once = stateOf(*system);
        reset();
        StrandState const before = stateOf(*system);
        // The second comb tells ending from skipping: if the middle event were merely passed over,
        // the strands would be combed twice and differ from the state after one comb.
        std::vector<Event> events{comb, c.ender, comb};
        zkQuorApplyStroke(system, events, settings);
        EXPECT_FALSE(once == before);
        EXPECT_TRUE(stateOf(*system) == once);
        // Previewed on its own, an event that ends the list reaches no strand, so the empty set
        // must stay empty.
        std::set<size_t> active;
        std::vector<Event> enders{c.ender};
        zkQuorStrokePreview(system, enders, settings, active);
        EXPECT_TRUE(active.empty());
    }
}

TEST_F(Stroke, NothingHappensWithoutASurfaceOrAView)
{
    // A sculpt event whose view the host cannot give reaches no strand.
    Event sculpt = eventOf(Event::BrushMode::Sculpt, 0, V3f(200.0f, 120.0f, 0.0f), 30.0f);
    sculpt.motion = V3f(8.0f, 4.0f, 0.0f);
    std::vector<Event> events{sculpt};
    StrandState const before = stateOf(*system);
    zkQuorApplyStroke(system, events, settings);
    EXPECT_TRUE(stateOf(*system).points == before.points);
    int view = 0;
    // The same event again, now with a view. The first stroke left the strands as they were, so
    // the earlier state still serves for comparison, and the view is the only thing that can make
    // the difference.
    events[0].view = &view;
    zkQuorApplyStroke(system, events, settings);
    EXPECT_FALSE(stateOf(*system).points == before.points) << "the view reaches the strands";

    reset();
    auto bare = std::make_shared<zkQuorStrandSystem>(system->object(nullptr));
    ASSERT_FALSE(bare->surface);
    StrandState const unbound = stateOf(*bare);
    // A radius of 20 covers the whole grid from its middle, so the strands stay put for want of a
    // surface and not because the brush misses them.
    std::vector<Event> comb{eventOf(Event::BrushMode::Comb, 0, V3f(5.0f, 0.0f, 5.0f), 20.0f)};
    zkQuorApplyStroke(bare, comb, settings);
    EXPECT_TRUE(stateOf(*bare) == unbound);
}

} // namespace
