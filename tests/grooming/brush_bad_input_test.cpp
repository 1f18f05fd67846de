// Every brush under bad input: a zero radius, a one-vertex strand, positions
// that are not numbers, segments of no length. No brush may crash or leave a
// value that is not a number.
#include "brush_support.h"

#include <functional>
#include <limits>

using namespace brushtest;

namespace
{

float const kNaN = std::numeric_limits<float>::quiet_NaN();

// A strand bending away from its normal, which every brush changes.
Points const kBent = {{0, 0, 0}, {0.3f, 1, 0}, {0.8f, 1.8f, 0}, {1.5f, 2.4f, 0}, {2.3f, 2.8f, 0}};

// One row of the brush table. The apply member gives brushes with different parameter lists one
// common signature, so a test can loop over them, and sculptMode tells workingEvent whether to
// build the stroke in pixels or in world units.
struct Brush
{
    std::string name;
    bool sculptMode;
    std::function<void(zkQuorStrand*, zkQuorBrushEvent const&, zkQuorBrushCaller*)> apply;
};

// The strength argument is fixed at 0.7 and is separate from event.strength, so the variant that
// spoils event.strength leaves that argument valid. The tests pick out move by its name string, so
// renaming that row changes which expectations apply to it.
std::vector<Brush> allBrushes()
{
    return {
        {"comb", false, [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::comb(s, e, 0.7f); }},
        {"direction", false,
         [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::direction(s, e, 0.7f); }},
        {"straighten", false,
         [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::straighten(s, e, 0.7f); }},
        {"smooth", false,
         [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller* c) {
             zkQuorBrush::smooth(s, e, 0.7f, c);
             // What the stroke does with a filled work list afterwards.
             if (s && s->scratchPositions.size() == s->positions.size() && s->positions.size() > 1)
             {
                 // Copying starts at index 1, so the root keeps its place whatever is in slot 0.
                 // The size test above skips the copy when the scratch list does not match the
                 // strand, which keeps the copy within bounds.
                 std::copy(s->scratchPositions.begin() + 1, s->scratchPositions.end(), s->positions.begin() + 1);
                 s->maintainLength(1);
             }
         }},
        {"lift", false, [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::lift(s, e, 0.7f); }},
        {"move", false,
         [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::move(s, e, 0.7f, 0); }},
        {"scale", false, [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::scale(s, e, 0.7f); }},
        {"clump", false,
         [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::clump(s, e, 0.7f, nullptr); }},
        {"twist", false, [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::twist(s, e, 0.7f); }},
        {"tangent", false,
         [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*) { zkQuorBrush::tangent(s, e, 0.7f); }},
        {"sculpt", true,
         [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller* c) { zkQuorBrush::sculpt(s, e, 0, c); }},
        {"trim", true, [](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller* c) { zkQuorBrush::trim(s, e, c); }},
    };
}

// A stroke that changes a straight strand under every brush.
zkQuorBrushEvent workingEvent(bool sculptMode)
{
    zkQuorBrushEvent event;
    event.strength = 0.5f;
    event.normal = V3f(0, 1, 0);
    if (sculptMode)
    {
        // The orthographic view shows 100 pixels per unit. Vertices 1 and 2 of kBent fall at (30,
        // 100) and (80, 180), about 58 and 85 pixels from this centre and so inside the radius of
        // 120; vertex 3, at (150, 240), is about 175 pixels away and outside.
        event.position = V3f(0, 150, 0);
        event.motion = V3f(40, 0, 0);
        event.radius = 120.0f;
    }
    else
    {
        event.position = V3f(1, 0, 0);
        event.motion = V3f(0.5f, 0, 0.25f);
        event.radius = 2.0f;
        event.minimumStrandDistance = 0.1f;
    }
    return event;
}

// Runs brush on the first strand of a system holding strand and a neighbour,
// as a stroke would (system prepared, view orthographic).
Points brushed(Brush const& brush, Points const& strand, zkQuorBrushEvent const& event)
{
    // The neighbour's root at x = 0.3 is 0.7 from the centre of the world-space stroke, inside its
    // radius of 2, so a brush that looks at other strands has one to find.
    auto system = systemOf({strand, line(4, V3f(0.3f, 0, 0), V3f(0.2f, 1, 0))}, {V3f(0, 1, 0), V3f(0, 1, 0)});
    OrthographicView view;
    view.system = system;
    view.rootTree = system->getKdTree();
    // This has to be strand 0, because the table passes 0 as the strand's index to move and
    // sculpt.
    zkQuorStrand& target = system->strands[0];
    // The stroke recomputes the tables first; a non-number stays in them.
    target.recomputeLength();
    brush.apply(&target, event, &view);
    return target.positions;
}

} // namespace

TEST(BrushBadInput, EveryBrushWorksOnTheReferenceStroke)
{
    for (Brush const& brush : allBrushes())
    {
        SCOPED_TRACE(brush.name);
        Points const result = brushed(brush, kBent, workingEvent(brush.sculptMode));
        EXPECT_TRUE(allFinite(result));
        // kBent has five vertices. A different count, as a cut by trim can produce, already counts
        // as a change and skips the loop, so kBent is never indexed past its end.
        bool changed = result.size() != 5;
        for (std::size_t i = 0; !changed && i < result.size(); ++i)
            changed = (result[i] - kBent[i]).length() > 1e-4f;
        EXPECT_TRUE(changed) << "the reference stroke must do something for the checks below to mean anything";
    }
}

TEST(BrushBadInput, NoNumberIsLostAndNothingBreaks)
{
    // These strands have a zero-length segment in the middle, one at the root, and a total length
    // of zero. Normalizing such a segment without a check would divide zero by zero.
    Points const doubledVertex = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
    Points const doubledRoot = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    Points const point = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    struct Variant
    {
        std::string name;
        Points strand;
        std::function<void(zkQuorBrushEvent&)> change;
    };
    std::vector<Variant> const variants = {
        {"zero radius", kBent, [](zkQuorBrushEvent& e) { e.radius = 0.0f; }},
        {"negative radius", kBent, [](zkQuorBrushEvent& e) { e.radius = -1.0f; }},
        {"event position not a number", kBent, [](zkQuorBrushEvent& e) { e.position.x = kNaN; }},
        {"event motion not a number", kBent, [](zkQuorBrushEvent& e) { e.motion.y = kNaN; }},
        {"event normal not a number", kBent, [](zkQuorBrushEvent& e) { e.normal.z = kNaN; }},
        {"event strength not a number", kBent, [](zkQuorBrushEvent& e) { e.strength = kNaN; }},
        {"radius not a number", kBent, [](zkQuorBrushEvent& e) { e.radius = kNaN; }},
        {"segment of no length", doubledVertex, [](zkQuorBrushEvent&) {}},
        {"root segment of no length", doubledRoot, [](zkQuorBrushEvent&) {}},
        {"strand of no length", point, [](zkQuorBrushEvent&) {}},
        {"zero spacing", kBent, [](zkQuorBrushEvent& e) { e.minimumStrandDistance = 0.0f; }},
        {"zero tangent weights", kBent, [](zkQuorBrushEvent& e) { e.tangentUWeight = e.tangentVWeight = 0.0f; }},
    };
    for (Brush const& brush : allBrushes())
    {
        for (Variant const& variant : variants)
        {
            SCOPED_TRACE(brush.name + ", " + variant.name);
            // Built afresh for each pair, so one variant's bad value cannot carry over into the
            // next.
            zkQuorBrushEvent event = workingEvent(brush.sculptMode);
            variant.change(event);
            Points const result = brushed(brush, variant.strand, event);
            EXPECT_TRUE(allFinite(result));
            ASSERT_FALSE(result.empty());
            if (brush.name != "move")
            {
                EXPECT_EQ(result[0], variant.strand[0]) << "only move may move the root";
            }
        }
    }
}

TEST(BrushBadInput, OneVertexStrandStaysExceptUnderMove)
{
    for (Brush const& brush : allBrushes())
    {
        SCOPED_TRACE(brush.name);
        Points const result = brushed(brush, {V3f(0.2f, 0, 0.2f)}, workingEvent(brush.sculptMode));
        ASSERT_EQ(result.size(), 1u);
        // Move adds the motion times its strength argument: 0.2 + 0.7 * 0.5 = 0.55. The
        // neighbour's root is then about 0.45 away, beyond the spacing of 0.1, so it does not push
        // this one.
        if (brush.name == "move")
            EXPECT_NEAR(result[0].x, 0.55f, 1e-5f);
        else
            EXPECT_EQ(result[0], V3f(0.2f, 0, 0.2f));
    }
}

TEST(BrushBadInput, StrandHoldingANonNumberIsLeftAsItIs)
{
    Points broken = kBent;
    // Only one coordinate of an inner vertex is spoiled, so a brush that let it spread would show
    // up in the vertices on either side.
    broken[2].y = kNaN;
    for (Brush const& brush : allBrushes())
    {
        SCOPED_TRACE(brush.name);
        Points const result = brushed(brush, broken, workingEvent(brush.sculptMode));
        ASSERT_EQ(result.size(), broken.size());
        for (std::size_t i = 0; i < broken.size(); ++i)
        {
            if (i == 2)
                EXPECT_TRUE(std::isnan(result[i].y));
            else
                EXPECT_EQ(result[i], broken[i]) << "vertex " << i;
        }
    }
}

TEST(BrushBadInput, NullStrandOrCaller)
{
    zkQuorBrushEvent event = workingEvent(false);
    for (Brush const& brush : allBrushes())
        brush.apply(nullptr, event, nullptr);
    zkQuorStrand strand = strandOf(kBent);
    zkQuorBrush::sculpt(&strand, workingEvent(true), 0, nullptr);
    zkQuorBrush::trim(&strand, workingEvent(true), nullptr);
    // Called directly and not through the table, so the copy from the scratch list does not run
    // and the check below sees only what smooth itself does to the positions.
    zkQuorBrush::smooth(&strand, event, 1.0f, nullptr);
    expectPoints(strand.positions, kBent, 0.0f);
}
