// The strand continuum: its samples, the density repulsion between strands
// and the mean velocity around a point.
#include "dynamics_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace dynamicstest;

std::shared_ptr<ZK::GeoTriMeshFn> floorSurface()
{
    return restSurface(strandtest::gridMesh(8, 8.0f));
}

TEST(StrandContinuum, SegmentsAreSampledAtTheirSpacing)
{
    // Two-vertex strands: 0.3 long gets samples at its middle and end, 0.31
    // long three, one of no length one on its root.
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), {{V3f(1, 0, 1), V3f(0, 0.3f, 0), 2},
                                                              {V3f(2, 0, 1), V3f(0, 0.31f, 0), 2},
                                                              {V3f(3, 0, 1), V3f(0, 0, 0), 2},
                                                              {V3f(4, 0, 1), V3f(0, 1, 0), 1}}));
    system.dynamicStrands[1]->velocities[1] = V3f(0, 0, 2);
    system.updateContinuumState();
    ASSERT_EQ(system.continuumPoints.size(), 6u);
    ASSERT_EQ(system.continuumInfo.size(), 6u);
    // On the strand's curve, rising along it, the last one on the tip.
    std::vector<V3f> const& points = system.continuumPoints;
    EXPECT_TRUE(near(points[0] * V3f(1, 0, 1), V3f(1, 0, 1)));
    EXPECT_GT(points[0].y, 0.0f);
    EXPECT_TRUE(near(points[1], V3f(1, 0.3f, 1)));
    for (std::size_t k = 2; k < 5; ++k)
    {
        EXPECT_TRUE(near(points[k] * V3f(1, 0, 1), V3f(2, 0, 1)));
        EXPECT_GT(points[k].y, points[k - 1].y * (k > 2 ? 1.0f : 0.0f));
        EXPECT_EQ(system.continuumInfo[k].strand, 1);
        EXPECT_EQ(system.continuumInfo[k].velocity, V3f(0, 0, 2));
    }
    EXPECT_TRUE(near(points[4], V3f(2, 0.31f, 1)));
    EXPECT_TRUE(near(system.continuumPoints[5], V3f(3, 0, 1)));
    EXPECT_EQ(system.continuumInfo[5].strand, 2);
}

// A segment stretched far past any groomed length (a step without constraint
// iterations does that) is sampled more coarsely, at most 1,024 times, where
// one sample per 0.15 would ask for tens of millions of samples.
TEST(StrandContinuum, StretchedSegmentsHaveBoundedSamples)
{
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), {{V3f(1, 0, 1), V3f(0, 1e7f, 0), 2}}));
    system.updateContinuumState();
    ASSERT_EQ(system.continuumPoints.size(), 1024u);
    EXPECT_TRUE(near(system.continuumPoints.back(), V3f(1, 1e7f, 1), 1.0f));
    EXPECT_LT(system.continuumPoints.front().y, system.continuumPoints.back().y);
}

TEST(StrandContinuum, NoSamplesAnswerNothing)
{
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), {{V3f(1, 0, 1), V3f(0, 1, 0), 1}}));
    system.updateContinuumState();
    EXPECT_TRUE(system.continuumPoints.empty());
    EXPECT_EQ(system.computeDensityGradientForce(5, V3f(1, 0, 1), 10.0f), V3f(0.0f));
    EXPECT_EQ(system.computeSelfCollisionForce(V3f(1, 0, 1), 10.0f), V3f(0.0f));
    // Nor before any step.
    zkQuorDynamicStrandSystem fresh(groomOn(floorSurface(), {{V3f(1, 0, 1), V3f(0, 1, 0), 3}}));
    EXPECT_EQ(fresh.computeSelfCollisionForce(V3f(1, 0, 1), 10.0f), V3f(0.0f));
}

TEST(StrandContinuum, DensityPushesAwayFromOtherStrandsOnly)
{
    zkQuorDynamicStrandSystem system(
        groomOn(floorSurface(), {{V3f(1, 0, 1), V3f(0, 0.1f, 0), 4}, {V3f(1.1f, 0, 1), V3f(0, 0.1f, 0), 4}}));
    system.updateContinuumState();
    // Among its own samples only: nothing.
    EXPECT_EQ(system.computeDensityGradientForce(0, V3f(0.9f, 0.2f, 1), 0.15f), V3f(0.0f));
    // Near the other strand: away from it, along -x.
    V3f const force = system.computeDensityGradientForce(0, V3f(1.0f, 0.2f, 1), 0.15f);
    EXPECT_LT(force.x, 0.0f);
    EXPECT_NEAR(force.y, 0.0f, 1e-6f);
    EXPECT_NEAR(force.z, 0.0f, 1e-6f);
}

TEST(StrandContinuum, SelfCollisionIsTheWeightedMeanVelocity)
{
    zkQuorDynamicStrandSystem system(
        groomOn(floorSurface(), {{V3f(1, 0, 1), V3f(0, 0.1f, 0), 2}, {V3f(3, 0, 1), V3f(0, 0.1f, 0), 2}}));
    system.dynamicStrands[0]->velocities[1] = V3f(4, 0, 0);
    system.dynamicStrands[1]->velocities[1] = V3f(0, 2, 0);
    system.updateContinuumState();
    // One sample at weight one half: half its velocity, not normalised.
    float const radius = 0.5f;
    V3f const atHalf = V3f(1, 0.1f, 1) + V3f(radius / std::sqrt(2.0f), 0, 0);
    V3f const half = system.computeSelfCollisionForce(atHalf, radius);
    EXPECT_NEAR(half.x, 2.0f, 1e-4f);
    // Every sample at full weight, the two strands' velocities together: their mean.
    zkQuorDynamicStrandSystem pair(
        groomOn(floorSurface(), {{V3f(1, 0, 1), V3f(0, 0.1f, 0), 2}, {V3f(1, 0, 1), V3f(0, 0.1f, 0), 2}}));
    pair.dynamicStrands[0]->velocities[1] = V3f(4, 0, 0);
    pair.dynamicStrands[1]->velocities[1] = V3f(0, 2, 0);
    pair.updateContinuumState();
    EXPECT_TRUE(near(pair.computeSelfCollisionForce(V3f(1, 0.1f, 1), 1e3f), V3f(2, 1, 0)));
}

TEST(StrandContinuum, DensityRepulsionSpreadsCrowdedStrands)
{
    // Two strands groomed side by side, close together, hang down: with the
    // repulsion their tips end farther apart.
    auto groom = groomOn(floorSurface(), {{V3f(4, 0, 4), V3f(0.2f, 0, 0), 9}, {V3f(4, 0, 4.05f), V3f(0.2f, 0, 0), 9}});
    auto tipGap = [&](float weight) {
        zkQuorDynamicStrandSystem system(groom);
        zkQuorSimulationInfo info;
        info.stiffness = 0.0f;
        info.densityGradientWeight = weight;
        info.densityGradientRadius = 0.2f;
        run(system, info, 48);
        return (system.dynamicStrands[0]->positions.back() - system.dynamicStrands[1]->positions.back()).length();
    };
    float const apart = tipGap(0.5f);
    EXPECT_GT(apart, 2.0f * tipGap(0.0f));
    EXPECT_TRUE(std::isfinite(apart));
}

} // namespace
