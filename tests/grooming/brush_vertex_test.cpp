// Comb, clump, twist, tangent, straighten, lift and scale on straight strands
// under known strokes, against hand-worked vertices.
#include "brush_support.h"

#include <functional>

using namespace brushtest;

namespace
{

// Base 1, tip 0: the profile falls from 1 at the root to 0 at the tip.
zkQuorBrushEvent rootHeavy(zkQuorBrushEvent event)
{
    // Only the end strengths change. With the flat default falloff curve, the inner vertices of a
    // 5-vertex strand get weights 0.75, 0.5 and 0.25, and the tip gets 0.
    event.baseStrength = 1.0f;
    event.tipStrength = 0.0f;
    return event;
}

// Strength, radius and falloff stay at the event's defaults, so the profile weight is 1 along the
// whole strand unless a case changes it.
zkQuorBrushEvent stroke(V3f const& motion, V3f const& position = V3f(0.0f), V3f const& normal = V3f(0, 1, 0))
{
    zkQuorBrushEvent event;
    event.motion = motion;
    event.position = position;
    event.normal = normal;
    return event;
}

// One row of a vertex table. The strength is the operation's own argument, separate from
// event.strength; the scale cases set both.
struct Case
{
    std::string name;
    Points strand;
    zkQuorBrushEvent event;
    float strength;
    Points expected;
};

// Runs an in-place operation on a fresh strand per row, so no row sees the result of another.
// Brushes with this exact signature are passed directly; clump takes a fourth argument and needs a
// lambda.
void runCases(std::vector<Case> const& cases,
              std::function<void(zkQuorStrand*, zkQuorBrushEvent const&, float const&)> const& operation)
{
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The default strand has normal +y, tangentU +x and tangentV +z, and the expected vertices
        // of lift and tangent depend on these axes.
        zkQuorStrand strand = strandOf(c.strand);
        operation(&strand, c.event, c.strength);
        expectPoints(strand.positions, c.expected);
        // The root is stored apart from the vertices, so a brush that moved one without the other
        // would fail here.
        EXPECT_EQ(strand.root, strand.positions[0]);
    }
}

// Each segment of a straight 5-vertex strand turned toward normalise(0.25, 1):
// the force (1, 0, 0) scaled by segment length over total length.
Points const kCombedRight = {{0, 0, 0}, {0.242536f, 0.970143f, 0}, {0.485071f, 1.940285f, 0},
                             {0.727607f, 2.910428f, 0}, {0.970143f, 3.880570f, 0}};

// Takes its argument by value, so the shared constant it is called with stays unchanged.
Points mirroredX(Points p)
{
    for (V3f& v : p)
        v.x = -v.x;
    return p;
}

} // namespace

TEST(SegmentStep, TurnsOneSegmentAndCarriesTheRest)
{
    zkQuorStrand strand = strandOf(line(5));
    // The force is scaled by segment length over total length: 4 * 1/4 = 1. The first segment
    // becomes normalise(1, 1) = (h, h), and the later vertices are shifted by the same offset
    // without turning.
    applyForceToStrand(&strand, 1, V3f(4, 0, 0), false);
    float const h = std::sqrt(0.5f);
    expectPoints(strand.positions, {{0, 0, 0}, {h, h, 0}, {h, 1 + h, 0}, {h, 2 + h, 0}, {h, 3 + h, 0}});
    for (float length : segmentLengthsOf(strand.positions))
        EXPECT_NEAR(length, 1.0f, 1e-5f);
    // The curve was fitted to the old vertices, so the step has to mark it as out of date.
    EXPECT_FALSE(strand.curvePrepared);
}

TEST(SegmentStep, ChangesNothingOutsideItsRange)
{
    // Index i names the segment that ends at vertex i. Index 0 therefore has no segment, and 5 is
    // one past the last vertex.
    for (int index : {0, -1, 5, 9})
    {
        zkQuorStrand strand = strandOf(line(5));
        applyForceToStrand(&strand, index, V3f(4, 0, 0), false);
        expectPoints(strand.positions, line(5), 0.0f);
    }
    zkQuorStrand strand = strandOf(line(5));
    // A zero force on a valid segment may still rebuild it from its direction and length, so a
    // rounding tolerance is allowed here, while the other checks are exact.
    applyForceToStrand(&strand, 2, V3f(0, 0, 0), false);
    expectPoints(strand.positions, line(5), 1e-6f);
    // A segment of no length has no direction to turn.
    zkQuorStrand collapsed = strandOf({{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 0}});
    applyForceToStrand(&collapsed, 2, V3f(3, 0, 0), false);
    expectPoints(collapsed.positions, {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 0}}, 0.0f);
    // Nothing is asserted afterwards: the check is that a null strand returns without being
    // dereferenced.
    applyForceToStrand(nullptr, 1, V3f(1, 0, 0), false);
}

TEST(CombBrush, TurnsSegmentsWithTheMotion)
{
    zkQuorBrushEvent sideways = stroke(V3f(1, 0, 0));
    zkQuorBrushEvent halfFalloff = sideways;
    // A weight of 0.5 at strength 2 gives the same product as weight 1 at strength 1, so the case
    // can share kCombedRight.
    setFalloff(halfFalloff, 0.5f, 0.5f);
    // The profile is read at the vertex that ends each segment. In the falling case the first
    // segment gets 0.75 * 1/4 = 0.1875, and normalise(0.1875, 1) = (0.184289, 0.982872). The last
    // gets weight 0 and is only carried along, keeping its upward direction.
    runCases(
        {
            {"uniform profile", line(5), sideways, 1.0f, kCombedRight},
            {"inverted stroke", line(5), sideways, -1.0f, mirroredX(kCombedRight)},
            {"half strength equals half falloff", line(5), halfFalloff, 2.0f, kCombedRight},
            {"profile falling to the tip",
             line(5),
             rootHeavy(sideways),
             1.0f,
             {{0, 0, 0}, {0.184289f, 0.982872f, 0}, {0.308323f, 1.975150f, 0}, {0.370702f, 2.973203f, 0},
              {0.370702f, 3.973203f, 0}}},
            {"zero motion", line(5), stroke(V3f(0.0f)), 1.0f, line(5)},
            {"zero strength", line(5), sideways, 0.0f, line(5)},
        },
        zkQuorBrush::comb);
}

TEST(CombBrush, BringsTheMotionIntoTheStrandFrame)
{
    // The placement turns raw x into world y, so a world motion along y
    // combs the raw strand along x.
    zkQuorStrand strand = strandOf(line(5));
    // Imath multiplies row vectors from the left, so raw (1, 0, 0) gives the first row, (0, 1, 0).
    strand.placementRotation = Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // Assigning the rotation field does not update the stored inverse, so both have to be set
    // together.
    strand.inversePlacement = strand.placementRotation.inverse();
    // A motion is a direction, so this offset must have no effect on the result.
    strand.placementTranslation = V3f(5, 5, 5);
    zkQuorBrush::comb(&strand, stroke(V3f(0, 1, 0)), 1.0f);
    expectPoints(strand.positions, kCombedRight);
}

TEST(CombBrush, SkipsSegmentsOfNoLength)
{
    Points doubled = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 0}};
    zkQuorStrand strand = strandOf(doubled);
    zkQuorBrush::comb(&strand, stroke(V3f(1, 0, 0)), 1.0f);
    EXPECT_TRUE(allFinite(strand.positions));
    // The two coincident vertices have to move together: the empty segment is carried by the one
    // before it and must not open up.
    EXPECT_EQ(strand.positions[1], strand.positions[2]);
    EXPECT_NEAR(segmentLengthsOf(strand.positions)[2], 1.0f, 1e-5f);
    EXPECT_GT(strand.positions[3].x, 0.0f);
}

TEST(ClumpBrush, PullsTowardTheNormalLineOrTheTarget)
{
    // Vertex j is pulled toward the point j units up the line x = 1, from where the earlier steps
    // have carried it. Vertex 2 sits at (0.242536, 1.970143), so a quarter of its way to (1, 2) is
    // (0.189366, 0.007464). Added to (0, 1) and normalised, that gives the segment (0.184728,
    // 0.982789), which ends at (0.427264, 1.952932).
    Points const clumped = {{0, 0, 0}, {0.242536f, 0.970143f, 0}, {0.427264f, 1.952932f, 0},
                            {0.567386f, 2.943066f, 0}, {0.673421f, 3.937429f, 0}};
    // A target three vertices long on the other side: its points past the tip
    // continue along its last tangent.
    zkQuorStrand target = strandOf(line(3, V3f(-1, 0, 0)));
    std::vector<Case> const cases = {
        {"line through the brush point along its normal", line(5), stroke(V3f(1, 0, 0), V3f(1, 0, 0)), 1.0f, clumped},
        {"half the motion",
         line(5),
         stroke(V3f(0.5f, 0, 0), V3f(1, 0, 0)),
         1.0f,
         {{0, 0, 0}, {0.124035f, 0.992278f, 0}, {0.232776f, 1.986348f, 0}, {0.328080f, 2.981796f, 0},
          {0.411587f, 3.978303f, 0}}},
        {"zero motion", line(5), stroke(V3f(0.0f), V3f(1, 0, 0)), 1.0f, line(5)},
    };
    // A null target selects the line through the brush point along the brush normal.
    runCases(cases, [](zkQuorStrand* s, zkQuorBrushEvent const& e, float const& k) {
        zkQuorBrush::clump(s, e, k, nullptr);
    });
    // With a target strand the brush position is not used, hence the arbitrary (7, 7, 7), and the
    // motion counts by its length alone: along z it pulls as hard as the x motion above.
    runCases({{"shorter target on the other side", line(5), stroke(V3f(0, 0, 1), V3f(7, 7, 7)), 1.0f,
               mirroredX(clumped)}},
             [&target](zkQuorStrand* s, zkQuorBrushEvent const& e, float const& k) {
                 zkQuorBrush::clump(s, e, k, &target);
             });
    // The target is only read; clumping must not reshape it.
    for (float length : segmentLengthsOf(target.positions))
        EXPECT_FLOAT_EQ(length, 1.0f);
}

TEST(ClumpBrush, MeetsTheBrushLineInTheStrandFrame)
{
    // The strand's placement moves it 3 units along z: the brush line at
    // world (1, 0, 3) is raw (1, 0, 0), where the strand is clumped to.
    zkQuorStrand strand = strandOf(line(5));
    strand.placementTranslation = V3f(0, 0, 3);
    zkQuorBrush::clump(&strand, stroke(V3f(1, 0, 0), V3f(1, 0, 3)), 1.0f, nullptr);
    expectPoints(strand.positions, {{0, 0, 0}, {0.242536f, 0.970143f, 0}, {0.427264f, 1.952932f, 0},
                                    {0.567386f, 2.943066f, 0}, {0.673421f, 3.937429f, 0}});
}

TEST(TwistBrush, TurnsAboutTheBrushAxis)
{
    // The angle is motion length times strength, 0.5 radians. Vertex 1 lies one unit from the
    // axis, so the turn would shift it by (1 - cos 0.5, 0, sin 0.5) = (0.122417, 0, 0.479426). A
    // quarter of that added to (0, 1, 0) and normalised gives the first segment.
    Points const twisted = {{0, 0, 0}, {0.030373f, 0.992436f, 0.118950f}, {0.073987f, 1.985213f, 0.230712f},
                            {0.129593f, 2.978317f, 0.333923f}, {0.195816f, 3.971733f, 0.427408f}};
    // Only z changes sign, because the shift toward the axis, 1 - cos, is the same for both
    // directions of turn.
    Points mirroredZ = twisted;
    for (V3f& v : mirroredZ)
        v.z = -v.z;
    runCases(
        {
            {"axis beside the strand", line(5), stroke(V3f(1, 0, 0), V3f(1, 0, 0)), 0.5f, twisted},
            {"inverted stroke turns the other way", line(5), stroke(V3f(1, 0, 0), V3f(1, 0, 0)), -0.5f, mirroredZ},
            {"axis through the strand", line(5), stroke(V3f(1, 0, 0), V3f(0, 0, 0)), 0.5f, line(5)},
            {"zero motion", line(5), stroke(V3f(0.0f), V3f(1, 0, 0)), 0.5f, line(5)},
            {"no axis without a normal", line(5), stroke(V3f(1, 0, 0), V3f(1, 0, 0), V3f(0.0f)), 0.5f, line(5)},
        },
        zkQuorBrush::twist);
}

TEST(TwistBrush, TurnsAboutTheBrushAxisInTheStrandFrame)
{
    // Moved 3 units along z by its placement, the strand twists about the
    // world axis at (1, 0, 3) as an unplaced strand does about (1, 0, 0).
    zkQuorStrand placed = strandOf(line(5));
    placed.placementTranslation = V3f(0, 0, 3);
    zkQuorBrush::twist(&placed, stroke(V3f(1, 0, 0), V3f(1, 0, 3)), 0.5f);
    zkQuorStrand plain = strandOf(line(5));
    zkQuorBrush::twist(&plain, stroke(V3f(1, 0, 0), V3f(1, 0, 0)), 0.5f);
    // The positions are raw, before placement, so the two strands can be compared without removing
    // the offset.
    expectPoints(placed.positions, plain.positions);
}

TEST(TangentBrush, TurnsTowardTheWeightedSurfaceTangents)
{
    // The root-heavy profile is set on purpose: if it were applied, the segments would turn less
    // toward the tip and the evenly turned expectations would fail.
    auto weighted = [](float u, float v, V3f const& motion) {
        zkQuorBrushEvent event = stroke(motion);
        event.tangentUWeight = u;
        event.tangentVWeight = v;
        // The profile does not apply to the tangent brush.
        return rootHeavy(event);
    };
    // The weighted sum of tangents is made a unit vector, so weights set the direction and not the
    // amount. Weights (0, 2) at strength 0.5 give a force of 0.5, scaled by 1/4 to 0.125, and not
    // twice that. Two zero weights leave no direction to turn to.
    runCases(
        {
            {"along u", line(5), weighted(1, 0, V3f(0, 0, 1)), 1.0f, kCombedRight},
            {"between u and v",
             line(5),
             weighted(1, 1, V3f(1, 0, 0)),
             1.0f,
             {{0, 0, 0}, {0.171499f, 0.970143f, 0.171499f}, {0.342997f, 1.940285f, 0.342997f},
              {0.514496f, 2.910428f, 0.514496f}, {0.685994f, 3.880570f, 0.685994f}}},
            {"along v at half strength",
             line(5),
             weighted(0, 2, V3f(0, 1, 0)),
             0.5f,
             {{0, 0, 0}, {0, 0.992278f, 0.124035f}, {0, 1.984556f, 0.248069f}, {0, 2.976834f, 0.372104f},
              {0, 3.969112f, 0.496139f}}},
            {"both weights zero", line(5), weighted(0, 0, V3f(1, 0, 0)), 1.0f, line(5)},
            {"zero motion", line(5), weighted(1, 0, V3f(0.0f)), 1.0f, line(5)},
        },
        zkQuorBrush::tangent);
}

TEST(StraightenBrush, PullsTowardTheRootSegment)
{
    Points const bent = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    // Each vertex aims at its original place moved along the root direction by motion * strength *
    // profile, starting from the vertex already solved before it. At full motion vertex 3 aims
    // from (0.707107, 1.707107) at (2, 2). In the half-strength case the tip's weight is 0, yet
    // its segment still turns, because it aims at the original (2, 1) from a vertex that has
    // moved.
    runCases(
        {
            {"full motion", bent, stroke(V3f(1, 0, 0)), 1.0f,
             {{0, 0, 0}, {0, 1, 0}, {0.707107f, 1.707107f, 0}, {1.682394f, 1.928049f, 0}}},
            {"half strength, profile falling to the tip", bent, rootHeavy(stroke(V3f(1, 0, 0))), 0.5f,
             {{0, 0, 0}, {0, 1, 0}, {0.986394f, 1.164399f, 0}, {1.973495f, 1.004299f, 0}}},
            {"a straight strand stays", line(5), stroke(V3f(1, 0, 0)), 1.0f, line(5)},
            {"zero motion", bent, stroke(V3f(0.0f)), 1.0f, bent},
        },
        zkQuorBrush::straighten);
}

TEST(StraightenBrush, StrandOfNoLengthStaysPut)
{
    Points const point = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    zkQuorStrand strand = strandOf(point);
    zkQuorBrush::straighten(&strand, stroke(V3f(1, 0, 0)), 1.0f);
    // The zero tolerance also catches a division by the zero length, since a NaN fails the
    // comparison.
    expectPoints(strand.positions, point, 0.0f);
}

TEST(LiftBrush, RaisesAlongTheNormalGrowingTowardTheTip)
{
    Points const flat = line(4, V3f(0.0f), V3f(1, 0, 0));
    // The raise adds up along the strand, a quarter of motion * strength * profile per vertex:
    // 0.25, 0.5, 0.75 at full motion. In the second case the profile is 2/3, 1/3, 0, so the sums
    // are -1/3, -1/2, -1/2. Each segment then points from the solved vertex before it to the
    // raised one, at its old length.
    runCases(
        {
            {"full motion", flat, stroke(V3f(1, 0, 0)), 1.0f,
             {{0, 0, 0}, {0.970143f, 0.242536f, 0}, {1.940285f, 0.485071f, 0}, {2.910428f, 0.727607f, 0}}},
            {"inverted double strength, profile falling to the tip", flat, rootHeavy(stroke(V3f(0, 0, 1))), -2.0f,
             {{0, 0, 0}, {0.948683f, -0.316228f, 0}, {1.933747f, -0.488419f, 0}, {2.933688f, -0.499280f, 0}}},
            {"zero motion", flat, stroke(V3f(0.0f)), 1.0f, flat},
        },
        zkQuorBrush::lift);
}

TEST(ScaleBrush, ScalesAboutTheRoot)
{
    auto strengthOf = [](float s) {
        zkQuorBrushEvent event;
        event.strength = s;
        return event;
    };
    Points const strand = line(5, V3f(1, 1, 1));
    // The factor is 1 + strength * min(|event.strength|, 1). An event strength of -3 counts as 1,
    // so strength 0.5 gives 1.5; strength -1 gives 0 and -2 gives -1.
    runCases(
        {
            {"grow by half", strand, strengthOf(0.5f), 1.0f, line(5, V3f(1, 1, 1), V3f(0, 1.5f, 0))},
            {"event strength capped at 1", strand, strengthOf(-3.0f), 0.5f, line(5, V3f(1, 1, 1), V3f(0, 1.5f, 0))},
            {"factor 1", strand, strengthOf(1.0f), 0.0f, strand},
            {"factor 0 collapses", strand, strengthOf(1.0f), -1.0f, line(5, V3f(1, 1, 1), V3f(0.0f))},
            {"negative factor mirrors through the root", strand, strengthOf(1.0f), -2.0f,
             line(5, V3f(1, 1, 1), V3f(0, -1, 0))},
        },
        zkQuorBrush::scale);

    zkQuorStrand scaled = strandOf(line(5));
    zkQuorBrush::scale(&scaled, strengthOf(0.5f), 1.0f);
    // Scaling changes the lengths, so the tables made by strandOf must be refreshed too: the total
    // goes from 4 to 6. Entry i of segmentLengths belongs to the segment ending at vertex i.
    EXPECT_FLOAT_EQ(scaled.length, 6.0f);
    EXPECT_FLOAT_EQ(scaled.segmentLengths[4], 1.5f);
    EXPECT_FLOAT_EQ(scaled.arcLengths[2], 3.0f);
}

TEST(SegmentBrushes, KeepEverySegmentLength)
{
    Points const wavy = {{0, 0, 0}, {0.3f, 1, 0}, {0, 2, 0.4f}, {-0.2f, 2.8f, 0}, {0, 3.5f, 0.1f}};
    std::vector<float> const lengths = segmentLengthsOf(wavy);
    // The motion has a part along every axis and the brush point lies off the strand, so that each
    // operation has something to turn.
    zkQuorBrushEvent event = stroke(V3f(0.7f, 0.2f, -0.4f), V3f(0.5f, 0, 0.5f));
    std::vector<std::function<void(zkQuorStrand*)>> const operations = {
        [&](zkQuorStrand* s) { zkQuorBrush::comb(s, event, 0.8f); },
        [&](zkQuorStrand* s) { zkQuorBrush::clump(s, event, 0.8f, nullptr); },
        [&](zkQuorStrand* s) { zkQuorBrush::twist(s, event, 0.8f); },
        [&](zkQuorStrand* s) { zkQuorBrush::tangent(s, event, 0.8f); },
        [&](zkQuorStrand* s) { zkQuorBrush::straighten(s, event, 0.8f); },
        [&](zkQuorStrand* s) { zkQuorBrush::lift(s, event, 0.8f); },
    };
    for (std::size_t k = 0; k < operations.size(); ++k)
    {
        SCOPED_TRACE(k);
        zkQuorStrand strand = strandOf(wavy);
        operations[k](&strand);
        std::vector<float> const after = segmentLengthsOf(strand.positions);
        for (std::size_t i = 0; i < lengths.size(); ++i)
            EXPECT_NEAR(after[i], lengths[i], 1e-5f);
        EXPECT_EQ(strand.positions[0], wavy[0]);
        // Without this check, a brush that did nothing would pass the length and root checks.
        EXPECT_GT((strand.positions.back() - wavy.back()).length(), 1e-3f);
    }
}
