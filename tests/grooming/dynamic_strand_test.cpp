// A dynamic strand made from a groomed strand: its rest pose and placement.
#include "dynamics_fixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace dynamicstest;

// Compares with r = +1 only, so the quaternion with r = -1 and no vector part, which is the same
// rotation, fails. A NaN fails too, since its comparisons are false.
bool isIdentity(Imath::Quatf const& q)
{
    return std::fabs(q.r - 1.0f) < 1e-6f && q.v.length() < 1e-6f;
}

// The normal is stored as given, not normalised, so a test can pass one of any length, even zero.
// The placement is left at its default for the caller to set.
zkQuorStrand strandOf(std::vector<V3f> const& raw, V3f const& rootNormal)
{
    zkQuorStrand strand;
    strand.setAllRawPositions(raw);
    strand.surfaceNormal = rootNormal;
    return strand;
}

TEST(DynamicStrand, StartsAtRestOnTheSourcesWorldPositions)
{
    zkQuorStrand source = strandOf({V3f(1, 0, 0), V3f(1, 1, 0), V3f(2, 1, 0)}, V3f(0, 1, 0));
    // Placed a quarter turn about z and moved.
    source.placementRotation = Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // The inverse is a field of its own, so it has to be set again whenever the rotation is
    // assigned directly, as here.
    source.inversePlacement = source.placementRotation.inverse();
    source.placementTranslation = V3f(0, 0, 3);
    source.face = 4;

    zkQuorDynamicStrand strand;
    strand.initialize(&source);
    ASSERT_EQ(strand.positions.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(near(strand.positions[k], source.getDeformedPosition(k)));
        EXPECT_EQ(strand.predicted[k], strand.positions[k]);
        EXPECT_EQ(strand.velocities[k], V3f(0.0f));
        // Rest positions match the source's own points, without the placement that positions
        // carry.
        EXPECT_EQ(strand.restPositions[k], source.positions[k]);
        EXPECT_EQ(strand.sampleSpacing[k], zkQuorDynamicStrand::DefaultSampleSpacing);
        EXPECT_FALSE(strand.collided[k]);
    }
    // Entry k is the length of the segment ending at vertex k, so the root, which ends none, has
    // 0.
    EXPECT_EQ(strand.restLengths[0], 0.0f);
    EXPECT_NEAR(strand.restLengths[1], 1.0f, 1e-6f);
    EXPECT_NEAR(strand.restLengths[2], 1.0f, 1e-6f);
    EXPECT_EQ(strand.face, 4);
    EXPECT_EQ(strand.placementTranslation, V3f(0, 0, 3));
    // Rest rotations in the raw frame: none along the root normal, then a
    // quarter turn from +y to +x.
    EXPECT_TRUE(isIdentity(strand.restRotations[1]));
    EXPECT_TRUE(near(strand.restRotations[2].rotateVector(V3f(0, 1, 0)), V3f(1, 0, 0)));
}

TEST(DynamicStrand, StraightStrandAlongItsNormalHasNoRestTurns)
{
    // The normal has length 3 and the segments are 0.5, 0.5 and 1 long: only directions may count.
    // The loop below also takes in the root's own entry.
    zkQuorStrand source = strandOf({V3f(0, 0, 0), V3f(0, 0.5f, 0), V3f(0, 1, 0), V3f(0, 2, 0)}, V3f(0, 3, 0));
    zkQuorDynamicStrand strand;
    strand.initialize(&source);
    for (Imath::Quatf const& q : strand.restRotations)
        EXPECT_TRUE(isIdentity(q));
}

TEST(DynamicStrand, ZeroRootNormalGivesIdentityFirstTurn)
{
    // A zero normal gives no direction to turn from, so the first segment must not produce a NaN
    // or an arbitrary turn.
    zkQuorStrand source = strandOf({V3f(0, 0, 0), V3f(1, 0, 0)}, V3f(0.0f));
    zkQuorDynamicStrand strand;
    strand.initialize(&source);
    EXPECT_TRUE(isIdentity(strand.restRotations[1]));
}

TEST(DynamicStrand, ShortSourcesAndNull)
{
    zkQuorDynamicStrand empty;
    zkQuorStrand none;
    empty.initialize(&none);
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_TRUE(empty.restRotations.empty());

    zkQuorStrand single = strandOf({V3f(1, 2, 3)}, V3f(0, 1, 0));
    zkQuorDynamicStrand one;
    one.initialize(&single);
    ASSERT_EQ(one.positions.size(), 1u);
    EXPECT_EQ(one.restLengths[0], 0.0f);

    // Null leaves the strand as it was: it keeps the one vertex from the previous call.
    one.initialize(nullptr);
    one.copyTransformation(nullptr);
    EXPECT_EQ(one.positions.size(), 1u);
}

TEST(DynamicStrand, CopyTransformationMovesThePlacementOnly)
{
    zkQuorStrand source = strandOf({V3f(0, 0, 0), V3f(0, 1, 0)}, V3f(0, 1, 0));
    zkQuorDynamicStrand strand;
    strand.initialize(&source);
    std::vector<V3f> const before = strand.positions;
    // Changed after initialize, so moving the simulated points along with the source would shift
    // them by 5 in x.
    source.placementTranslation = V3f(5, 0, 0);
    source.surfaceNormal = V3f(1, 0, 0);
    strand.copyTransformation(&source);
    EXPECT_EQ(strand.placementTranslation, V3f(5, 0, 0));
    EXPECT_EQ(strand.surfaceNormal, V3f(1, 0, 0));
    EXPECT_EQ(strand.positions, before);
    EXPECT_EQ(strand.predicted, before);
}

} // namespace
