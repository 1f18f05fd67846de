// One strand: placement, length tables, curve queries, closest points, bounds,
// and the shaping operations that need no surface.
#include "strands/zkQuorStrand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using V3f = Imath::V3f;

// Checks a single strand by building it from explicit vertices, calling an operation and comparing
// vertices, tables and flags with values worked out by hand. Strands are made through
// setAllRawPositions, so length and tables match the vertices at the start. Several shaping tests
// then write positions directly, which leaves the stored tables at their old values for the
// operation to work from. Many strands run straight up +y, where arc length equals height.
// curvePrepared says whether the cached curve can still be used: curve queries set it, and the
// shaping operations checked for it leave it false.
zkQuorStrand makeStrand(std::vector<V3f> const& points)
{
    zkQuorStrand strand;
    strand.setAllRawPositions(points);
    return strand;
}

// Vertices along +y at the given heights.
zkQuorStrand straightStrand(std::vector<float> const& heights)
{
    // With x and z at zero and heights that do not fall, the arc length at a vertex is its height
    // above the first one: heights {0, 1, 2} give a strand of length 2.
    std::vector<V3f> points;
    for (float h : heights)
        points.emplace_back(0.0f, h, 0.0f);
    return makeStrand(points);
}

// Compares axis by axis, so a failure shows which coordinate is off. The tolerance holds for each
// axis on its own, not for the distance between the points, and a mismatch is recorded without
// ending the test.
void expectNear(V3f const& a, V3f const& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Measures the segments from the current vertices instead of reading segmentLengths, so that a
// test can hold the real geometry against the stored table. The table has a leading entry for the
// root and this list has not: entry i here belongs to segmentLengths[i + 1]. Fewer than two
// vertices give an empty list.
std::vector<float> segmentLengthsOf(zkQuorStrand const& strand)
{
    std::vector<float> lengths;
    for (std::size_t i = 1; i < strand.positions.size(); ++i)
        lengths.push_back((strand.positions[i] - strand.positions[i - 1]).length());
    return lengths;
}

TEST(Strand, NewStrandDefaults)
{
    zkQuorStrand strand;
    EXPECT_EQ(strand.face, -1);
    EXPECT_FALSE(strand.curvePrepared);
    EXPECT_FALSE(strand.selected);
    EXPECT_EQ(strand.owner, nullptr);
    EXPECT_EQ(strand.length, 0.0f);
    // A default Imath::M33f is the identity, so both matrices start as a matching pair and world
    // and local positions agree.
    EXPECT_EQ(strand.placementRotation, Imath::M33f());
    EXPECT_EQ(strand.inversePlacement, Imath::M33f());
    EXPECT_EQ(strand.placementTranslation, V3f(0.0f));
    // Queries on a strand without vertices stay inside it.
    EXPECT_EQ(strand.interpolateAtParam(0.5f), V3f(0.0f));
    EXPECT_EQ(strand.interpolate(1.0f), V3f(0.0f));
    EXPECT_EQ(strand.getDeformedPosition(0), V3f(0.0f));
    EXPECT_TRUE(strand.boundingBox().isEmpty());
}

TEST(Strand, LengthTables)
{
    // The third vertex repeats the second, and the last segment runs by (3, 4, 0), which has
    // length 5. Both tables hold an entry per vertex, starting with 0 for the root. The repeated
    // vertex therefore gives a segment of 0 and an arc length that stands still at 1 before it
    // rises to 6.
    zkQuorStrand strand = makeStrand({V3f(0, 0, 0), V3f(0, 1, 0), V3f(0, 1, 0), V3f(3, 5, 0)});
    EXPECT_FLOAT_EQ(strand.length, 6.0f);
    EXPECT_EQ(strand.segmentLengths, (std::vector<float>{0, 1, 0, 5}));
    EXPECT_EQ(strand.arcLengths, (std::vector<float>{0, 1, 1, 6}));
    // recomputeLength leaves the curve flag alone.
    strand.prepareCurve();
    // Taking the vertex off directly leaves the tables behind until recomputeLength runs. The
    // segments that remain are 1 and 0, so the length drops from 6 to 1.
    strand.positions.pop_back();
    strand.recomputeLength();
    EXPECT_TRUE(strand.curvePrepared);
    EXPECT_FLOAT_EQ(strand.length, 1.0f);
}

TEST(Strand, OneVertexStrand)
{
    zkQuorStrand strand = makeStrand({V3f(1, 2, 3)});
    strand.surfaceNormal = V3f(0, 0, 1);
    // One vertex has no direction of its own, so surfaceNormal serves as one: going 2 along (0, 0,
    // 1) from (1, 2, 3) gives (1, 2, 5). The query by parameter stays on the vertex instead.
    expectNear(strand.interpolate(2.0f), V3f(1, 2, 5));
    EXPECT_EQ(strand.interpolateAtParam(0.7f), V3f(1, 2, 3));
    EXPECT_EQ(strand.vinterpolateAtParam(0.3f), V3f(0, 0, 1));
    EXPECT_EQ(strand.vinterpolate(0.3f), V3f(0, 0, 1));
    // There is no segment to project onto, so the query point comes back unchanged, not the
    // vertex.
    EXPECT_EQ(strand.closestPoint(V3f(9, 9, 9), false, false), V3f(9, 9, 9));
    strand.prepareCurve();
    EXPECT_EQ(strand.curve.count(), 3u);
}

TEST(Strand, CoincidentVerticesAnswerTheRoot)
{
    zkQuorStrand strand = makeStrand({V3f(1, 1, 1), V3f(1, 1, 1), V3f(1, 1, 1)});
    strand.surfaceNormal = V3f(1, 0, 0);
    // Three vertices but no length, so no position can be found by dividing by it. Position
    // queries answer the root, and the tangent falls back to the surface normal. Unlike on a
    // strand of one vertex, an arc length of 0.5 does not move along that normal.
    EXPECT_EQ(strand.length, 0.0f);
    EXPECT_EQ(strand.interpolateAtParam(0.5f), V3f(1, 1, 1));
    EXPECT_EQ(strand.interpolate(0.5f), V3f(1, 1, 1));
    EXPECT_EQ(strand.vinterpolateAtParam(0.5f), V3f(1, 0, 0));
}

TEST(Strand, CurvePassesThroughVerticesAndExtendsPastTheTip)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    // Parameters 0 to 1 run from root to tip: on this strand of length 2, 0.5 is height 1 and 1.5
    // is height 3, on the straight extension. Below 0 the answer is held at the root. interpolate
    // takes an arc length instead, so 3.5 is simply height 3.5.
    expectNear(strand.interpolateAtParam(0.0f), V3f(0, 0, 0));
    expectNear(strand.interpolateAtParam(0.5f), V3f(0, 1, 0));
    expectNear(strand.interpolateAtParam(1.0f), V3f(0, 2, 0));
    expectNear(strand.interpolateAtParam(1.5f), V3f(0, 3, 0));
    expectNear(strand.interpolateAtParam(-0.5f), V3f(0, 0, 0));
    expectNear(strand.interpolate(1.0f), V3f(0, 1, 0));
    expectNear(strand.interpolate(3.5f), V3f(0, 3.5f, 0));
    expectNear(strand.vinterpolate(1.0f), V3f(0, 1, 0));
    // The curve is built once; a later edit through an operation rebuilds it.
    EXPECT_TRUE(strand.curvePrepared);
}

TEST(Strand, TangentWindow)
{
    // A bent strand: tangent near the tip is measured over [0.98, 1].
    zkQuorStrand strand = makeStrand({V3f(0, 0, 0), V3f(0, 1, 0), V3f(1, 1, 0)});
    // The expected direction comes from the strand's own positions, so this checks where the
    // window lies and not the shape of the curve. A window that began at 0.995 would reach past 1
    // into the straight extension and give another direction on a bent strand.
    V3f const expected = (strand.interpolateAtParam(1.0f) - strand.interpolateAtParam(0.98f)).normalized();
    expectNear(strand.vinterpolateAtParam(0.995f), expected);
    // Parameters below 0 are held at the root, so a difference taken there has no length. The
    // answer is the zero vector and not the surface normal.
    EXPECT_EQ(strand.vinterpolateAtParam(-0.02f), V3f(0.0f));
}

TEST(Strand, PlacementRoundTrip)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    // Identity placement: world and local agree; moving the root moves only it.
    expectNear(strand.getDeformedPosition(2), V3f(0, 2, 0));
    strand.setDeformedPosition(0, V3f(5, 0, 0));
    EXPECT_EQ(strand.positions[0], V3f(5, 0, 0));
    // root repeats positions[0], so a write to vertex 0 has to reach both.
    EXPECT_EQ(strand.root, V3f(5, 0, 0));
    EXPECT_EQ(strand.positions[1], V3f(0, 1, 0));
    EXPECT_FALSE(strand.curvePrepared);

    // A rotation of 90 degrees about z and a translation.
    zkQuorStrand placed = straightStrand({0, 1, 2});
    // Imath multiplies row vectors, so +y maps to the second row, which is -x. The tip at (0, 2,
    // 0) becomes (-2, 0, 0), and the translation by 10 takes it to (8, 0, 0).
    placed.placementRotation = Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // The inverse is a field of its own and does not follow the rotation. It has to be set to
    // match before a world position can be brought back to a local one.
    placed.inversePlacement = placed.placementRotation.inverse();
    placed.placementTranslation = V3f(10, 0, 0);
    expectNear(placed.getDeformedPosition(0), V3f(10, 0, 0));
    expectNear(placed.getDeformedPosition(2), V3f(8, 0, 0));
    placed.setDeformedPosition(1, V3f(10, 3, 0));
    expectNear(placed.getDeformedPosition(1), V3f(10, 3, 0));
}

TEST(Strand, ClosestPoints)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    // Beyond the tip the last segment extends along the strand.
    expectNear(strand.closestPoint(V3f(1, 5, 0), false, false), V3f(0, 5, 0));
    expectNear(strand.closestPoint(V3f(1, 5, 0), false, true), V3f(0, 5, 0));
    // Height 0.5 lies inside the first segment, so the answer is the foot of the perpendicular.
    // Only the tip is extended: a query at height -3 answers the root itself.
    expectNear(strand.closestPoint(V3f(1, 0.5f, 0), false, false), V3f(0, 0.5f, 0));
    expectNear(strand.closestPoint(V3f(0, -3, 0), false, false), V3f(0, 0, 0));
    // Undeformed positions carry the static offset; deformed ones the placement.
    strand.staticOffset = V3f(1, 0, 0);
    // The offset puts the strand at x = 1, so the query projects to (1, 0.5, 0). In the deformed
    // query further down the offset plays no part: the strand is back at x = 0 and the translation
    // puts it at z = 2.
    expectNear(strand.closestPoint(V3f(3, 0.5f, 0), false, false), V3f(1, 0.5f, 0));
    strand.placementTranslation = V3f(0, 0, 2);
    expectNear(strand.closestPoint(V3f(3, 0.5f, 0), true, false), V3f(0, 0.5f, 2));
    // Evenly spaced straight vertices: the Catmull-Rom segment stays on the line.
    zkQuorStrand even = straightStrand({0, 1, 2, 3});
    expectNear(even.closestPoint(V3f(1, 1.25f, 0), false, true), V3f(0, 1.25f, 0));
}

TEST(Strand, ClosestPointTieKeepsTheSegmentNearerTheRoot)
{
    // A V shape whose two segments are equally far from the query point.
    zkQuorStrand strand = makeStrand({V3f(-1, 1, 0), V3f(0, 0, 0), V3f(1, 1, 0), V3f(1, 3, 0)});
    // The feet on the first two segments are (-0.5, 0.5, 0) and (0.5, 0.5, 0), both about 0.707
    // away, and the third segment is 1 away. Letting an equal distance replace the best one found
    // so far would give the second foot.
    V3f const q(0, 1, 0);
    V3f const c = strand.closestPoint(q, false, false);
    expectNear(c, V3f(-0.5f, 0.5f, 0));
}

TEST(Strand, BoundsAndRayHits)
{
    zkQuorStrand strand = makeStrand({V3f(0, 0, 0), V3f(1, 2, 3)});
    Imath::Box3f box = strand.boundingBox();
    EXPECT_EQ(box.min, V3f(0, 0, 0));
    EXPECT_EQ(box.max, V3f(1, 2, 3));
    Imath::Box3f grown(V3f(-1, -1, -1), V3f(0, 0, 0));
    strand.expandBoundingBox(grown);
    EXPECT_EQ(grown.max, V3f(1, 2, 3));

    V3f hit;
    // The hit lies on the bounding box, not on the strand, which passes x = 0.5, y = 1 at z = 1.5.
    // A ray that starts inside the box reports its own start, z = 1, and one from z = -5 reports
    // where it enters, z = 0. A box behind the ray and the empty box of a strand without vertices
    // are missed.
    EXPECT_TRUE(strand.intersects(V3f(0.5f, 1, 1), V3f(0, 0, 1), hit));
    EXPECT_EQ(hit, V3f(0.5f, 1, 1));
    EXPECT_TRUE(strand.intersects(V3f(0.5f, 1, -5), V3f(0, 0, 1), hit));
    expectNear(hit, V3f(0.5f, 1, 0));
    EXPECT_FALSE(strand.intersects(V3f(0.5f, 1, -5), V3f(0, 0, -1), hit));
    EXPECT_FALSE(zkQuorStrand().intersects(V3f(0, 0, 0), V3f(0, 0, 1), hit));
}

TEST(Strand, SaveLastState)
{
    zkQuorStrand strand = straightStrand({0, 1});
    strand.staticOffset = V3f(0, 0, 1);
    strand.placementTranslation = V3f(2, 0, 0);
    strand.saveLastState(false);
    // Offset and translation lie on different axes, so the result shows which one was used: the
    // undeformed state carries only the offset in z, the deformed one only the translation in x.
    EXPECT_EQ(strand.lastState, (std::vector<V3f>{V3f(0, 0, 1), V3f(0, 1, 1)}));
    strand.saveLastState(true);
    EXPECT_EQ(strand.lastState, (std::vector<V3f>{V3f(2, 0, 0), V3f(2, 1, 0)}));
}

TEST(StrandShaping, MaintainLengthRestoresRestSegments)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    // Written directly, the vertices move but the stored segment lengths stay 1 and 1. Vertex 1 is
    // drawn back from height 3 to 1. Vertex 2 is then placed 1 away from that new position, in the
    // direction (4, 3) - (0, 1) = (4, 2).
    strand.positions[1] = V3f(0, 3, 0);
    strand.positions[2] = V3f(4, 3, 0);
    strand.maintainLength(1);
    EXPECT_EQ(strand.positions[0], V3f(0, 0, 0));
    expectNear(strand.positions[1], V3f(0, 1, 0));
    // Each vertex follows its moved predecessor.
    expectNear(strand.positions[2], V3f(0, 1, 0) + V3f(4, 2, 0).normalized());
    EXPECT_FALSE(strand.curvePrepared);
    // A vertex on its predecessor stays there.
    zkQuorStrand folded = straightStrand({0, 1});
    // Two equal points give no direction in which to restore the length of 1, so the vertex must
    // stay and not turn into NaN.
    folded.positions[1] = folded.positions[0];
    folded.maintainLength(1);
    EXPECT_EQ(folded.positions[1], V3f(0, 0, 0));
}

// One call of setLength on a strand with vertices at 0, 1, 2 and 3. samples has an entry for each
// vertex expected afterwards, so its size also fixes their number.
struct SetLengthCase
{
    float target;
    float step;
    std::vector<float> samples; // arc lengths on the original strand
};

class SetLength : public ::testing::TestWithParam<SetLengthCase>
{
};

TEST_P(SetLength, SamplesFollowTheStrand)
{
    SetLengthCase const& c = GetParam();
    // setLength changes its strand, so an untouched copy tells where each arc length lay before.
    // Samples above 3 are read from its straight extension.
    zkQuorStrand reference = straightStrand({0, 1, 2, 3});
    zkQuorStrand strand = reference;
    strand.setLength(c.target, c.step);
    ASSERT_EQ(strand.positions.size(), c.samples.size());
    for (std::size_t i = 0; i < c.samples.size(); ++i)
        expectNear(strand.positions[i], reference.interpolate(c.samples[i]));
    EXPECT_FALSE(strand.curvePrepared);
}

// Growing to 4.5 keeps the vertices 0, 1 and 2 and steps by 0.5 from there, so 3 comes back as a
// step and not as the old tip. A target of 2.0005 leaves too small a rest for another vertex. A
// target of 0 or less leaves the root alone.
INSTANTIATE_TEST_SUITE_P(Strand, SetLength,
                         ::testing::Values(SetLengthCase{4.5f, 0.5f, {0, 1, 2, 2.5f, 3, 3.5f, 4, 4.5f}},
                                           SetLengthCase{2.0005f, 0.5f, {0, 1, 2}},
                                           SetLengthCase{2.5f, 0.5f, {0, 1, 2, 2.5f}},
                                           SetLengthCase{0.0f, 0.5f, {0}},
                                           SetLengthCase{-1.0f, 0.5f, {0}},
                                           // Shrinking needs no step.
                                           SetLengthCase{1.5f, 0.0f, {0, 1, 1.5f}}));

TEST(StrandShaping, SetLengthGrowsStraightPastTheTip)
{
    zkQuorStrand strand = straightStrand({0, 1, 2, 3});
    strand.setLength(4.5f, 0.5f);
    expectNear(strand.positions.back(), V3f(0, 4.5f, 0));
    EXPECT_NEAR(strand.length, 4.5f, 1e-4f);
}

TEST(StrandShaping, SetLengthRefusesAStepOfZeroOrLessWhenGrowing)
{
    // NaN is in the list because it fails every comparison: a check written as step <= 0 would let
    // it pass.
    for (float step : {0.0f, -1.0f, std::nanf("")})
    {
        zkQuorStrand strand = straightStrand({0, 1, 2});
        strand.setLength(10.0f, step);
        EXPECT_EQ(strand.positions.size(), 3u) << step;
        EXPECT_FLOAT_EQ(strand.length, 2.0f);
    }
    // A step too small to advance the parameter ends the growth instead of looping.
    zkQuorStrand strand = straightStrand({0, 1000, 1001});
    // As a share of the length 1001 the step is about 1e-9, while floats near 1 lie about 1e-7
    // apart. Adding it leaves the parameter where it was.
    strand.setLength(1002.0f, 1e-6f);
    EXPECT_EQ(strand.positions.size(), 3u);
}

TEST(StrandShaping, SetLengthOnAnEmptyStrand)
{
    zkQuorStrand strand;
    // Even without vertices to start from, the strand ends up with a root, at the origin.
    strand.setLength(0.0f, 1.0f);
    EXPECT_EQ(strand.positions, std::vector<V3f>{V3f(0.0f)});
}

TEST(StrandShaping, ConformLength)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    // The number of vertices stays and their arc lengths are scaled: 4 / 2 = 2 takes the heights 1
    // and 2 to 2 and 4. setLength, in contrast, adds or drops vertices.
    strand.conformLength(4.0f);
    ASSERT_EQ(strand.positions.size(), 3u);
    expectNear(strand.positions[1], V3f(0, 2, 0));
    expectNear(strand.positions[2], V3f(0, 4, 0));
    EXPECT_NEAR(strand.length, 4.0f, 1e-5f);
    strand.conformLength(1.0f);
    expectNear(strand.positions[2], V3f(0, 1, 0), 1e-3f);
    // Zero keeps the strand.
    std::vector<V3f> const kept = strand.positions;
    strand.conformLength(0.0f);
    EXPECT_EQ(strand.positions, kept);
}

// vertices is one more than the clamped segment count: 5 stays and gives 6, 1 is raised to 4 and
// gives 5, 20 is cut to 10 and gives 11. A count and minimum of 0 leave the root alone.
struct ResampleCase
{
    unsigned long count, minimum, maximum;
    std::size_t vertices;
};

class ResampleByCount : public ::testing::TestWithParam<ResampleCase>
{
};

TEST_P(ResampleByCount, ClampsTheSegmentCount)
{
    ResampleCase const& c = GetParam();
    zkQuorStrand strand = straightStrand({0, 1, 2});
    strand.resampleByCount(c.count, c.minimum, c.maximum);
    ASSERT_EQ(strand.positions.size(), c.vertices);
    expectNear(strand.positions.front(), V3f(0, 0, 0));
    if (c.vertices > 1)
        expectNear(strand.positions.back(), V3f(0, 2, 0), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Strand, ResampleByCount,
                         ::testing::Values(ResampleCase{5, 2, 10, 6}, ResampleCase{1, 4, 10, 5},
                                           ResampleCase{20, 2, 10, 11}, ResampleCase{0, 0, 10, 1}));

TEST(StrandShaping, ResampleByLength)
{
    zkQuorStrand strand = straightStrand({0, 3.2f});
    // A length of 3.2 in segments of 1 takes 4 segments, hence 5 vertices. The short strand would
    // need one segment, is raised to the minimum of 3 and gets 4 vertices.
    strand.resampleByLength(1.0f, 2, 100);
    EXPECT_EQ(strand.positions.size(), 5u);
    zkQuorStrand shortStrand = straightStrand({0, 0.5f});
    shortStrand.resampleByLength(1.0f, 3, 100);
    EXPECT_EQ(shortStrand.positions.size(), 4u);
    // A segment length of zero or less is refused.
    for (float segment : {0.0f, -2.0f})
    {
        zkQuorStrand refused = straightStrand({0, 1, 2});
        // With a maximum this large, a segment length of 0 that was merely clamped would show as a
        // huge vertex count instead of the 3 left untouched.
        refused.resampleByLength(segment, 2, 1000000);
        EXPECT_EQ(refused.positions.size(), 3u);
    }
}

TEST(StrandShaping, ReachPullsTheStrandAndKeepsItsLengths)
{
    zkQuorStrand strand = straightStrand({0, 1, 2, 3});
    // The target is 6 away and the strand is 3 long. As the root stays and the segments keep their
    // length, the tip must stop short of it.
    strand.reach(V3f(0, 6, 0));
    EXPECT_EQ(strand.positions.size(), 4u);
    for (float length : segmentLengthsOf(strand))
        EXPECT_NEAR(length, 1.0f, 1e-5f);
    EXPECT_LT(strand.positions.back().y, 6.0f);
    EXPECT_EQ(strand.positions[0], V3f(0, 0, 0));
    // Without an owner the surface step is skipped.
    EXPECT_FALSE(strand.curvePrepared);
}

TEST(StrandShaping, RelaxTowardsRestLengths)
{
    zkQuorStrand strand = straightStrand({0, 1, 2, 3});
    strand.positions[3] = V3f(0, 5, 0);
    // The last segment starts out at 3 against a stored length of 1. With the tip free, it can
    // return to that length.
    strand.relax(20, false, 1, false);
    for (float length : segmentLengthsOf(strand))
        EXPECT_NEAR(length, 1.0f, 1e-5f);

    // With the tip pinned the tip stays and the relaxed lengths become rest lengths.
    zkQuorStrand pinned = straightStrand({0, 1, 2, 3});
    pinned.positions[3] = V3f(0, 5, 0);
    // Root and tip are held 5 apart while the stored lengths add up to 3, so the segments cannot
    // all return to 1. This is why the table takes over the lengths that result.
    pinned.relax(3, false, 1, true);
    EXPECT_EQ(pinned.positions[3], V3f(0, 5, 0));
    EXPECT_EQ(pinned.positions[0], V3f(0, 0, 0));
    std::vector<float> const relaxed = segmentLengthsOf(pinned);
    ASSERT_EQ(pinned.segmentLengths.size(), 4u);
    for (std::size_t i = 0; i < relaxed.size(); ++i)
        EXPECT_FLOAT_EQ(pinned.segmentLengths[i + 1], relaxed[i]);
    EXPECT_GT(relaxed[2], 1.0f);
}

TEST(StrandShaping, RebuildSlidesVerticesToStoredArcLengths)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    // Stretch the strand directly; the stored tables keep 0, 1, 2.
    strand.positions[1] = V3f(0, 2, 0);
    strand.positions[2] = V3f(0, 4, 0);
    // The direct writes above do not touch the flag. Clearing it makes rebuild work from a curve
    // through the stretched vertices.
    strand.curvePrepared = false;
    strand.rebuild();
    expectNear(strand.positions[1], V3f(0, 1, 0), 1e-3f);
    expectNear(strand.positions[2], V3f(0, 2, 0), 1e-4f);
    EXPECT_EQ(strand.arcLengths, (std::vector<float>{0, 1, 2}));
    EXPECT_FALSE(strand.curvePrepared);
}

TEST(StrandShaping, UpVectors)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    strand.setUpVector(V3f(1, 1, 0));
    ASSERT_EQ(strand.upVectors.size(), 3u);
    // The part of (1, 1, 0) along the tangent +y is taken away, and (1, 0, 0) is left. With no
    // placement set, the deformed vectors are the same.
    for (V3f const& up : strand.upVectors)
        expectNear(up, V3f(1, 0, 0));
    for (V3f const& up : strand.deformedUpVectors)
        expectNear(up, V3f(1, 0, 0));

    // A bent strand keeps the frame perpendicular to the tangent.
    zkQuorStrand bent = makeStrand({V3f(0, 0, 0), V3f(0, 1, 0), V3f(1, 2, 0), V3f(2, 2, 0)});
    // The strand lies in the plane z = 0, so (0, 0, 1) is perpendicular to its tangent everywhere
    // and must arrive unchanged at each vertex.
    bent.setUpVector(V3f(0, 0, 1));
    for (std::size_t i = 0; i < bent.upVectors.size(); ++i)
        expectNear(bent.upVectors[i], V3f(0, 0, 1), 1e-4f);

    zkQuorStrand single = makeStrand({V3f(0, 0, 0)});
    // One vertex has no tangent, so the surface normal takes its place when the up vector is made
    // perpendicular.
    single.surfaceNormal = V3f(0, 1, 0);
    single.setUpVector(V3f(1, 1, 0));
    ASSERT_EQ(single.upVectors.size(), 1u);
    expectNear(single.upVectors[0], V3f(1, 0, 0));

    // Up along the root tangent: zero vectors.
    zkQuorStrand parallel = straightStrand({0, 1});
    parallel.setUpVector(V3f(0, 1, 0));
    EXPECT_EQ(parallel.upVectors[1], V3f(0.0f));
}

TEST(StrandShaping, SetAllRawPositionsOnItself)
{
    zkQuorStrand strand = straightStrand({0, 1, 2});
    strand.prepareCurve();
    // The argument is the strand's own vertex list. A setter that cleared the list before copying
    // would lose its input.
    strand.setAllRawPositions(strand.positions);
    EXPECT_EQ(strand.positions.size(), 3u);
    EXPECT_FALSE(strand.curvePrepared);
    EXPECT_FLOAT_EQ(strand.length, 2.0f);
}

} // namespace
