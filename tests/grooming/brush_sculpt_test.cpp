// Sculpt and trim through a fixed orthographic and a fixed perspective view.
#include "brush_support.h"

using namespace brushtest;

namespace
{

// Position, motion and radius are in pixels of the view. Strength, softness, randomness and the
// mirror settings keep their defaults, and a test that needs another value sets it on the returned
// event.
zkQuorBrushEvent cursor(V3f const& position, V3f const& motion, float radius)
{
    zkQuorBrushEvent event;
    event.brushMode = zkQuorBrushEvent::BrushMode::Sculpt;
    event.position = position;
    event.motion = motion;
    event.radius = radius;
    event.disableSurfaceCollision = true;
    return event;
}

// What sculpt leaves: the dragged vertices, relaxed back to the strand's
// stored segment lengths as the strand's own relaxation does it.
Points relaxed(Points const& original, Points const& dragged, int iterations, bool pinTip)
{
    // The order decides the target lengths: strandOf takes them from the original points, and
    // replacing only the positions afterwards leaves them in place, so relax pulls the dragged
    // points back toward the original spacing.
    zkQuorStrand reference = strandOf(original);
    reference.positions = dragged;
    reference.relax(iterations, false, 1, pinTip);
    return reference.positions;
}

} // namespace

TEST(LineCircle, Intersections)
{
    struct Row
    {
        std::string name;
        float cx, cy, radius;
        V3f p1, p2;
        int count;
        float t1, t2;
    };
    // Both outputs start at a value that no row expects as a hit, so a miss shows that neither was
    // written and a tangent shows that only t1 was.
    float const untouched = -7.0f;
    // The line through the centre runs from x = -2 to 2 and meets the unit circle at -1 and 1, so
    // t is 1/4 and 3/4. A circle spanning y = -120 to -80, on a line from 0 to 100, gives -1.2 and
    // -0.8: hits outside the segment still count, and a caller that wants only the segment has to
    // check the range.
    for (Row const& row : std::vector<Row>{
             {"through the centre", 0, 0, 1, V3f(-2, 0, 0), V3f(2, 0, 0), 2, 0.25f, 0.75f},
             {"reversed line still orders t1 <= t2", 0, 0, 1, V3f(2, 0, 0), V3f(-2, 0, 0), 2, 0.25f, 0.75f},
             {"z ignored", 0, 0, 1, V3f(-2, 0, 5), V3f(2, 0, -5), 2, 0.25f, 0.75f},
             {"tangent", 20, 250, 20, V3f(0, 200, 0), V3f(0, 300, 0), 1, 0.5f, untouched},
             {"miss", 0, 5, 1, V3f(-2, 0, 0), V3f(2, 0, 0), 0, untouched, untouched},
             {"one point", 0, 0, 1, V3f(0.5f, 0, 0), V3f(0.5f, 0, 0), 0, untouched, untouched},
             {"points too close", 0, 0, 1, V3f(0.5f, 0, 0), V3f(0.5f, 0.0003f, 0), 0, untouched, untouched},
             {"behind the first point", 0, -100, 20, V3f(0, 0, 0), V3f(0, 100, 0), 2, -1.2f, -0.8f},
             {"not a number", std::nanf(""), 0, 1, V3f(-2, 0, 0), V3f(2, 0, 0), 0, untouched, untouched},
         })
    {
        SCOPED_TRACE(row.name);
        float t1 = untouched, t2 = untouched;
        EXPECT_EQ(FindLineCircleIntersections(row.cx, row.cy, row.radius, row.p1, row.p2, t1, t2), row.count);
        EXPECT_NEAR(t1, row.t1, 1e-5f);
        EXPECT_NEAR(t2, row.t2, 1e-5f);
    }
}

TEST(SculptBrush, DragsVerticesUnderTheCircle)
{
    OrthographicView orthographic;
    PerspectiveView perspective;
    Points const straight = line(5);
    // Mirrored across x = 0, the cursor lands at 100 pixels, over the strand at x = 1, and the
    // drag points toward negative x, hence 0.95 in the expected points.
    zkQuorBrushEvent mirroredEvent = cursor(V3f(-100, 200, 0), V3f(50, 0, 0), 150);
    mirroredEvent.mirrored = true;
    mirroredEvent.mirrorAxis = 0;
    zkQuorBrushEvent strong = cursor(V3f(0, 200, 0), V3f(50, 0, 0), 150);
    strong.strength = 2.0f;
    zkQuorBrushEvent hard = cursor(V3f(0, 200, 0), V3f(50, 0, 0), 150);
    // The middle vertex has full weight and still moves by 0.05; those a third of the way in move
    // by 0.05 * 0.8 ^ 1.585 = 0.0351. The linear third of the other rows equals 0.5 ^ log2(3) in
    // the same formula.
    hard.softness = 0.2f;
    struct Row
    {
        std::string name;
        zkQuorBrushCaller* view;
        Points strand;
        zkQuorBrushEvent event;
        Points dragged; // before the relaxation
    };
    // Orthographic: the centre vertex moves by 0.1 of the ray shift (0.5, 0,
    // 0); those 100 pixels from the centre of the 150-pixel circle by a third
    // of that; the tip, 200 pixels away, stays.
    float const third = 0.05f / 3.0f;
    for (Row const& row : std::vector<Row>{
             {"orthographic", &orthographic, straight, cursor(V3f(0, 200, 0), V3f(50, 0, 0), 150),
              {{0, 0, 0}, {third, 1, 0}, {0.05f, 2, 0}, {third, 3, 0}, {0, 4, 0}}},
             {"orthographic, double strength", &orthographic, straight, strong,
              {{0, 0, 0}, {2 * third, 1, 0}, {0.1f, 2, 0}, {2 * third, 3, 0}, {0, 4, 0}}},
             // Softness 0.2: a third of the way in from the rim gives 0.8 ^ log2(3).
             {"orthographic, harder falloff", &orthographic, straight, hard,
              {{0, 0, 0}, {0.035105f, 1, 0}, {0.05f, 2, 0}, {0.035105f, 3, 0}, {0, 4, 0}}},
             {"mirrored event sculpts the mirror image", &orthographic, line(5, V3f(1, 0, 0)), mirroredEvent,
              {{1, 0, 0}, {1 - third, 1, 0}, {0.95f, 2, 0}, {1 - third, 3, 0}, {1, 4, 0}}},
             {"perspective", &perspective, straight, cursor(V3f(0, 20, 0), V3f(5, 0, 0), 15),
              {{0, 0, 0},
               {0.014764f, 0.999929f, 0.000355f},
               {0.044946f, 1.999784f, 0.001080f},
               {0.015338f, 2.999926f, 0.000368f},
               {0, 4, 0}}},
         })
    {
        SCOPED_TRACE(row.name);
        zkQuorStrand strand = strandOf(row.strand);
        zkQuorBrush::sculpt(&strand, row.event, 0, row.view);
        // The hand-computed points get three iterations with a free tip, which has to match what
        // sculpt runs without pinTip; the pinned case below uses six.
        expectPoints(strand.positions, relaxed(row.strand, row.dragged, 3, false));
        for (float length : segmentLengthsOf(strand.positions))
            EXPECT_NEAR(length, 1.0f, 1e-5f);
    }
}

TEST(SculptBrush, PinnedTipStaysAndTheStrandAdoptsNewLengths)
{
    OrthographicView view;
    // The circle is centred on the tip, which would get the full 0.05 if it were not pinned.
    // Vertex 3, 100 pixels away, gets a third of that, and vertex 2, at 200 pixels, nothing.
    zkQuorBrushEvent event = cursor(V3f(0, 400, 0), V3f(50, 0, 0), 150);
    event.pinTip = true;
    zkQuorStrand strand = strandOf(line(5));
    zkQuorBrush::sculpt(&strand, event, 0, &view);
    Points const dragged = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0.05f / 3.0f, 3, 0}, {0, 4, 0}};
    expectPoints(strand.positions, relaxed(line(5), dragged, 6, true));
    EXPECT_EQ(strand.positions[4], V3f(0, 4, 0));
    EXPECT_EQ(strand.positions[0], V3f(0, 0, 0));
    std::vector<float> const adopted = segmentLengthsOf(strand.positions);
    // With the ends held 4 apart, four segments can all be 1 long only on the straight line, so a
    // bent result needs new stored lengths. Slot i + 1 of segmentLengths belongs to the segment
    // from vertex i to vertex i + 1.
    for (std::size_t i = 0; i < adopted.size(); ++i)
        EXPECT_NEAR(strand.segmentLengths[i + 1], adopted[i], 1e-6f);
}

TEST(SculptBrush, WritesThroughThePlacement)
{
    // Under a placement that shifts the strand 1 along x, the vertex at world
    // (1, 2, 0) sits under the cursor; its raw position moves by the drag.
    OrthographicView view;
    zkQuorStrand strand = strandOf(line(5));
    strand.placementTranslation = V3f(1, 0, 0);
    // If the placement were ignored, the strand would sit at x = 0, and vertex 2, then 100 pixels
    // from the centre, would get a third of the drag instead of all of it.
    zkQuorBrush::sculpt(&strand, cursor(V3f(100, 200, 0), V3f(50, 0, 0), 150), 0, &view);
    float const third = 0.05f / 3.0f;
    expectPoints(strand.positions,
                 relaxed(line(5), {{0, 0, 0}, {third, 1, 0}, {0.05f, 2, 0}, {third, 3, 0}, {0, 4, 0}}, 3, false));
}

TEST(SculptBrush, RandomnessAttenuatesPerStrand)
{
    OrthographicView view;
    zkQuorBrushEvent event = cursor(V3f(0, 200, 0), V3f(50, 0, 0), 150);
    event.randomness = 1.0f;
    zkQuorStrand strand = strandOf(line(5));
    zkQuorBrush::sculpt(&strand, event, 9, &view);
    // Drawn for the same index 9 that sculpt was given, so both sides use the same number. At
    // randomness 1 the draw scales the drag of each vertex alike, so the falloff keeps its shape.
    float const r = float(zkQuorBrush::strandRandomDraw(9));
    float const third = 0.05f / 3.0f * r;
    expectPoints(strand.positions,
                 relaxed(line(5), {{0, 0, 0}, {third, 1, 0}, {0.05f * r, 2, 0}, {third, 3, 0}, {0, 4, 0}}, 3, false));
}

TEST(SculptBrush, LeavesWhatIsOutsideTheCircle)
{
    OrthographicView view;
    zkQuorBrushCaller base;
    Points const bent = {{0, 0, 0}, {0, 1, 0}, {0.5f, 1.5f, 0}, {1, 2.5f, 0}};
    struct Row
    {
        std::string name;
        zkQuorBrushCaller* caller;
        zkQuorBrushEvent event;
    };
    // The zero-radius circle is centred exactly on vertex 1, where the distance and the radius are
    // both zero. The zero-motion circle does cover vertices, so there only the missing drag keeps
    // them in place.
    for (Row const& row : std::vector<Row>{
             {"circle elsewhere", &view, cursor(V3f(900, 900, 0), V3f(50, 0, 0), 150)},
             {"zero radius", &view, cursor(V3f(0, 100, 0), V3f(50, 0, 0), 0)},
             // The base caller gives rays without direction: nothing is dragged.
             {"base caller", &base, cursor(V3f(0, 1, 0), V3f(5, 0, 0), 10)},
             {"zero motion", &view, cursor(V3f(0, 100, 0), V3f(0, 0, 0), 150)},
         })
    {
        SCOPED_TRACE(row.name);
        zkQuorStrand strand = strandOf(bent);
        zkQuorBrush::sculpt(&strand, row.event, 0, row.caller);
        expectPoints(strand.positions, relaxed(bent, bent, 3, false));
    }
}

TEST(TrimBrush, CutsWhereTheStrandEntersTheCircle)
{
    OrthographicView orthographic;
    PerspectiveView perspective;
    zkQuorBrushEvent mirroredEvent = cursor(V3f(-100, 250, 0), V3f(0.0f), 30);
    mirroredEvent.mirrored = true;
    struct Row
    {
        std::string name;
        zkQuorBrushCaller* view;
        Points strand;
        zkQuorBrushEvent event;
        Points expected;
    };
    // A circle centred at 250 pixels with radius 30 begins at 220, so the third segment is cut at
    // y = 2.2: vertices 3 and 4 go and a new end vertex takes the cut. Touching at 250 cuts at
    // 2.5. Over the root the circle begins at -20, below the strand, so the cut falls on the root
    // itself.
    for (Row const& row : std::vector<Row>{
             {"across the third segment", &orthographic, line(5), cursor(V3f(0, 250, 0), V3f(0.0f), 30),
              {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 2.2f, 0}}},
             {"touching the third segment", &orthographic, line(5), cursor(V3f(20, 250, 0), V3f(0.0f), 20),
              {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 2.5f, 0}}},
             {"over the root segment", &orthographic, line(5), cursor(V3f(0, 50, 0), V3f(0.0f), 20),
              {{0, 0, 0}, {0, 0.3f, 0}}},
             {"over the root", &orthographic, line(5), cursor(V3f(0, 0, 0), V3f(0.0f), 20),
              {{0, 0, 0}, {0, 0, 0}}},
             {"beside the strand", &orthographic, line(5), cursor(V3f(100, 250, 0), V3f(0.0f), 30), line(5)},
             // The circle meets the line of the root segment below the root,
             // not the strand: nothing is cut.
             {"on the line beyond the root", &orthographic, line(5), cursor(V3f(0, -100, 0), V3f(0.0f), 20),
              line(5)},
             {"mirror image under the circle", &orthographic, line(5, V3f(1, 0, 0)), mirroredEvent,
              {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 2.2f, 0}}},
             {"perspective", &perspective, line(5), cursor(V3f(0, 25, 0), V3f(0.0f), 3),
              {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 2.2f, 0}}},
             {"zero radius", &orthographic, line(5), cursor(V3f(0, 250, 0), V3f(0.0f), 0), line(5)},
         })
    {
        SCOPED_TRACE(row.name);
        zkQuorStrand strand = strandOf(row.strand);
        zkQuorBrush::trim(&strand, row.event, row.view);
        expectPoints(strand.positions, row.expected);
        EXPECT_EQ(strand.root, row.strand[0]);
        // Even a cut at the root leaves two vertices, so the strand then has one segment of no
        // length.
        EXPECT_GE(strand.positions.size(), 2u);
    }
}
