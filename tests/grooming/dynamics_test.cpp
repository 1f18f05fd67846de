// The strand dynamics as a whole: strands under gravity, stiffness and rest
// pull, roots on a moving surface, odd time steps, per-strand attributes and
// results that do not depend on the thread count.
#include "dynamics_fixtures.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cfloat>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using namespace dynamicstest;

// A flat 8 by 8 surface in the xz plane facing +y.
std::shared_ptr<ZK::GeoTriMeshFn> floorSurface()
{
    return restSurface(strandtest::gridMesh(8, 8.0f));
}

// Strands groomed sideways along +x from the middle of the floor: gravity
// pulls them out of their groomed shape.
std::vector<StrandShape> sideways(int strands = 1, int vertices = 9)
{
    std::vector<StrandShape> shapes;
    for (int i = 0; i < strands; ++i)
        shapes.push_back({V3f(4.0f, 0.0f, 2.0f + 0.5f * float(i)), V3f(0.25f, 0, 0), vertices});
    return shapes;
}

zkQuorSimulationInfo freeHanging()
{
    zkQuorSimulationInfo info;
    info.stiffness = 0.0f;
    info.restInfluence = 0.0f;
    info.doCollision = false;
    return info;
}

float maxMotion(std::vector<V3f> const& a, std::vector<V3f> const& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, (a[i] - b[i]).length());
    return worst;
}

TEST(StrandDynamics, GravityAloneHangsTheStrandStraightDownAtItsLength)
{
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), sideways()));
    ASSERT_EQ(system.dynamicStrands.size(), 1u);
    zkQuorSimulationInfo const info = freeHanging();
    run(system, info, 1200);
    std::vector<V3f> const settled = worldPositions(system);
    system.step(info);
    // At rest: nothing moves any more.
    EXPECT_LT(maxMotion(settled, worldPositions(system)), 1e-4f);

    zkQuorDynamicStrand const& strand = *system.dynamicStrands[0];
    V3f const root = strand.positions[0];
    EXPECT_EQ(root, V3f(4, 0, 2));
    for (std::size_t i = 1; i < strand.positions.size(); ++i)
    {
        V3f const& p = strand.positions[i];
        EXPECT_NEAR(p.x, root.x, 0.01f) << "vertex " << i;
        EXPECT_NEAR(p.z, root.z, 1e-4f) << "vertex " << i;
        EXPECT_LT(p.y, strand.positions[i - 1].y) << "vertex " << i;
    }
    EXPECT_LT(lengthError(strand), 1e-3f);
    EXPECT_NEAR(strand.positions.back().y, -2.0f, 0.01f);

    // The strand system handed back holds the same strand.
    auto result = system.getStrandSystem();
    ASSERT_TRUE(result);
    for (std::size_t i = 0; i < strand.positions.size(); ++i)
    {
        V3f const p = result->strands[0].getDeformedPosition(i);
        EXPECT_NEAR((p - strand.positions[i]).length(), 0.0f, 1e-5f);
    }
}

TEST(StrandDynamics, WithoutIterationsStrandsStretch)
{
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), sideways()));
    zkQuorSimulationInfo info = freeHanging();
    info.iterations = 0;
    run(system, info, 10);
    EXPECT_GT(lengthError(*system.dynamicStrands[0]), 0.01f);

    // No iteration runs no collision pass either: with the floor the strand
    // grows from as a collision mesh, it falls through it as it does without.
    zkQuorDynamicStrandSystem colliding(groomOn(floorSurface(), sideways()));
    colliding.collisionMeshes.resize(1);
    colliding.updateCollisionMesh(0, std::make_shared<ZK::GeoTriMeshFn>(strandtest::gridMesh(8, 8.0f), "P", "N"));
    info.doCollision = true;
    run(colliding, info, 10);
    EXPECT_EQ(worldPositions(colliding), worldPositions(system));
    EXPECT_LT(colliding.dynamicStrands[0]->positions.back().y, -0.1f);
}

// How far the strand lies from its groomed shape: the largest distance of a
// vertex from its groomed world position.
float distanceFromGroom(zkQuorDynamicStrand const& strand)
{
    float worst = 0.0f;
    V3f const root = strand.restPositions[0];
    for (std::size_t i = 0; i < strand.positions.size(); ++i)
    {
        V3f const groomed = root + (strand.restPositions[i] - root) * strand.placementRotation +
                            strand.placementTranslation;
        worst = std::max(worst, (strand.positions[i] - groomed).length());
    }
    return worst;
}

TEST(StrandDynamics, StiffStrandsReturnTowardTheirGroomedShape)
{
    auto groom = groomOn(floorSurface(), sideways());
    // Pushed down hard for a few steps, then let go without gravity.
    int pushes = 5;
    ForcedSystem system(groom, [&pushes](zkQuorDynamicStrand const*, std::vector<V3f>& forces) {
        if (pushes > 0)
            for (V3f& f : forces)
                f = V3f(0, -3, 0);
    });
    zkQuorSimulationInfo info;
    info.gravity = V3f(0.0f);
    info.stiffness = 0.3f;
    info.doCollision = false;
    for (; pushes > 0; --pushes)
        system.step(info);
    float const pushed = distanceFromGroom(*system.dynamicStrands[0]);
    EXPECT_GT(pushed, 0.3f);
    run(system, info, 200);
    EXPECT_LT(distanceFromGroom(*system.dynamicStrands[0]), 0.05f * pushed);
    EXPECT_LT(lengthError(*system.dynamicStrands[0]), 1e-3f);

    // Under gravity, a stiff strand sags less than a limp one.
    auto sag = [&](float stiffness) {
        zkQuorDynamicStrandSystem hanging(groom);
        zkQuorSimulationInfo gravity = freeHanging();
        gravity.stiffness = stiffness;
        run(hanging, gravity, 300);
        return distanceFromGroom(*hanging.dynamicStrands[0]);
    };
    EXPECT_LT(sag(0.5f), 0.5f * sag(0.0f));
}

TEST(StrandDynamics, FullStiffnessKeepsTheRestShapeWhateverThePrediction)
{
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), sideways()));
    zkQuorSimulationInfo info;
    info.stiffness = 1.0f;
    info.doCollision = false;
    run(system, info, 3);
    zkQuorDynamicStrand const& strand = *system.dynamicStrands[0];
    EXPECT_LT(distanceFromGroom(strand), 1e-4f);
}

TEST(StrandDynamics, ZeroForcesKeepTheGroomedShapeExactly)
{
    // A bent groom on the floor, placed without any turn or shift, and one
    // strand rooted above it: its binding shifts it down onto the floor, and
    // the simulation starts and stays where the binding put it.
    std::vector<StrandShape> shapes = sideways(3);
    shapes.push_back({V3f(2, 0, 2), V3f(0.25f, 0.5f, -0.25f), 6});
    shapes.push_back({V3f(3, 0.5f, 1), V3f(0.0f, 0.25f, 0.125f), 4});
    auto groom = groomOn(floorSurface(), shapes);
    ASSERT_EQ(groom->strands.back().placementTranslation, V3f(0, -0.5f, 0));
    std::vector<std::vector<V3f>> const groomed = [&] {
        std::vector<std::vector<V3f>> out;
        for (zkQuorStrand const& s : groom->strands)
            out.push_back(s.positions);
        return out;
    }();
    zkQuorDynamicStrandSystem system(groom);
    std::vector<V3f> const start = worldPositions(system);
    for (float restInfluence : {0.0f, 0.5f})
    {
        zkQuorSimulationInfo info;
        info.gravity = V3f(0.0f);
        info.stiffness = 0.7f;
        info.restInfluence = restInfluence;
        info.iterations = 3;
        run(system, info, 20);
        EXPECT_EQ(worldPositions(system), start);
    }
    auto result = system.getStrandSystem();
    for (std::size_t i = 0; i < groomed.size(); ++i)
        EXPECT_EQ(result->strands[i].positions, groomed[i]) << "strand " << i;
}

// A floor whose current pose is its rest pose moved by transform.
std::shared_ptr<ZK::GeoTriMeshFn> movedFloor(Imath::M44f const& transform)
{
    auto mesh = strandtest::gridMesh(8, 8.0f);
    std::vector<V3f> P = valuesOf<V3f>(*mesh, "P");
    std::vector<V3f> N = valuesOf<V3f>(*mesh, "N");
    setValues(*mesh, "Pundef", P, AT::Vertex, AT::Dynamic);
    setValues(*mesh, "Nundef", N, AT::Vertex, AT::Dynamic);
    for (V3f& p : P)
        p = p * transform;
    for (V3f& n : N)
        transform.multDirMatrix(V3f(n), n);
    setValues(*mesh, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*mesh, "N", N, AT::Vertex, AT::Dynamic);
    return restSurface(mesh);
}

TEST(StrandDynamics, RootsStayOnTheMovingSurface)
{
    // One root lies a little off the surface: binding puts it on.
    std::vector<StrandShape> shapes = sideways(2);
    shapes.push_back({V3f(3.0f, 0.05f, 5.0f), V3f(0, 0.25f, 0), 5});
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), shapes));
    ASSERT_EQ(system.dynamicStrands.size(), 3u);
    zkQuorSimulationInfo info = freeHanging();
    for (int frame = 1; frame <= 24; ++frame)
    {
        float const f = float(frame);
        Imath::M44f transform;
        transform.setEulerAngles(V3f(0.02f * f, 0.0f, 0.03f * f));
        transform.translate(V3f(0.1f * f, 0.05f * f, -0.04f * f));
        system.updateSurfaceState(movedFloor(transform));
        system.step(info);
        auto result = system.getStrandSystem();
        for (std::size_t i = 0; i < shapes.size(); ++i)
        {
            zkQuorDynamicStrand const& strand = *system.dynamicStrands[i];
            V3f restRoot = shapes[i].root;
            restRoot.y = 0.0f;
            V3f const expected = restRoot * transform;
            EXPECT_NEAR((strand.predicted[0] - expected).length(), 0.0f, 1e-4f) << "frame " << frame;
            EXPECT_NEAR((result->strands[i].getDeformedPosition(0) - expected).length(), 0.0f, 1e-4f);
            // The strand comes along, at its length.
            EXPECT_LT(lengthError(strand), 1e-3f);
            EXPECT_NEAR((strand.positions[1] - expected).length(), strand.restLengths[1], 1e-4f);
        }
    }
}

struct StepCase
{
    char const* name;
    float timeStep;
    float fps;
};

TEST(StrandDynamics, OddTimeStepsGiveSoundResults)
{
    auto groom = groomOn(floorSurface(), sideways(2));
    zkQuorSimulationInfo base;
    base.stiffness = 0.2f;
    base.restInfluence = 0.3f;
    base.damping = 0.0f;
    base.doCollision = false;
    std::vector<V3f> const start = worldPositions(zkQuorDynamicStrandSystem(groom));

    // Steps that change nothing at all, in the middle of a swing.
    for (StepCase const c : {StepCase{"zero", 0.0f, 24.0f}, StepCase{"not a number", NAN, 24.0f},
                             StepCase{"a ten-thousandth of a frame", 1e-4f, 24.0f},
                             StepCase{"smallest float", std::numeric_limits<float>::denorm_min(), 24.0f},
                             StepCase{"zero fps", 1.0f, 0.0f}, StepCase{"negative fps", 1.0f, -24.0f}})
    {
        zkQuorDynamicStrandSystem system(groom);
        run(system, base, 5);
        std::vector<V3f> const swinging = worldPositions(system);
        std::vector<V3f> const velocities = system.dynamicStrands[0]->velocities;
        std::vector<V3f> const continuum = system.continuumPoints;
        zkQuorSimulationInfo info = base;
        info.timeStep = c.timeStep;
        info.fps = c.fps;
        run(system, info, 3);
        EXPECT_EQ(worldPositions(system), swinging) << c.name;
        EXPECT_EQ(system.dynamicStrands[0]->velocities, velocities) << c.name;
        EXPECT_EQ(system.continuumPoints, continuum) << c.name;
    }

    // A negative step goes forward as far: taken as it stands, the rest pull
    // would vanish, the velocities turn round (and with them the density
    // repulsion and external forces, added to them as they are).
    {
        zkQuorDynamicStrandSystem forward(groom), backward(groom);
        zkQuorSimulationInfo info = base;
        run(forward, info, 5);
        info.timeStep = -1.0f;
        run(backward, info, 5);
        EXPECT_EQ(worldPositions(backward), worldPositions(forward));
        EXPECT_EQ(backward.dynamicStrands[0]->velocities, forward.dynamicStrands[0]->velocities);
        EXPECT_NE(worldPositions(backward), start);
    }

    // Huge steps, with and without damping: finite; without a rest pull at
    // their lengths, the strands hanging down; with one, whose weight grows
    // with the step, carried past their groomed shape but no further from it
    // than the strand is long.
    for (float restInfluence : {0.0f, 0.3f})
    for (float damping : {0.0f, 0.1f, 1.0f})
        for (float step : {1e3f, 1e6f, FLT_MAX, std::numeric_limits<float>::infinity()})
        {
            zkQuorDynamicStrandSystem system(groom);
            zkQuorSimulationInfo info = base;
            info.timeStep = step;
            info.damping = damping;
            info.restInfluence = restInfluence;
            info.iterations = 2;
            run(system, info, 4);
            std::vector<V3f> const result = worldPositions(system);
            ASSERT_TRUE(allFinite(result)) << step << " damping " << damping;
            if (restInfluence > 0.0f)
            {
                EXPECT_LT(maxMotion(result, start), 2.0f) << step << " damping " << damping;
            }
            else
            {
                EXPECT_LT(result[8].y, -1.0f) << step << " damping " << damping;
            }
            for (auto const& strand : system.dynamicStrands)
            {
                if (restInfluence == 0.0f)
                {
                    EXPECT_LT(lengthError(*strand), 1e-3f) << step << " damping " << damping;
                }
                ASSERT_TRUE(allFinite(strand->velocities));
            }
            // Back to ordinary steps, the strand settles again.
            info.timeStep = 1.0f;
            info.damping = 0.5f;
            run(system, info, 50);
            EXPECT_TRUE(allFinite(worldPositions(system)));
        }
}

TEST(StrandDynamics, FullDampingOverASecondOrMoreStopsEveryVertex)
{
    // Over one second damping 1 takes all the motion; over longer steps it
    // takes no more than all of it, rather than sending the strand back the
    // way it came ever faster.
    for (float seconds : {1.0f, 2.0f, 5.0f})
    {
        zkQuorDynamicStrandSystem system(groomOn(floorSurface(), sideways()));
        std::vector<V3f> const start = worldPositions(system);
        zkQuorSimulationInfo info = freeHanging();
        info.damping = 1.0f;
        info.timeStep = seconds * info.fps;
        system.step(info);
        EXPECT_GT(maxMotion(worldPositions(system), start), 0.1f) << seconds;
        for (V3f const& v : system.dynamicStrands[0]->velocities)
            EXPECT_EQ(v, V3f(0.0f)) << seconds;
    }
}

struct RestPullCase
{
    float timeStep;          // frames
    std::uint64_t iterations;
    int vertices;
    float weight;            // the share of the way to its rest position vertex 1 goes
};

TEST(StrandDynamics, RestPullWeightsFollowTheStepAndOvershootUpToAMirror)
{
    // Rest influence 1; vertex 1 lies at (vertices - 2) / (vertices - 1) of
    // the half-weight ramp, so with 2 vertices it is the tip.
    RestPullCase const cases[] = {
        {2.0f, 1, 3, 1.5f},     // weight 2 at the root end: past the rest position
        {2.0f, 1, 2, 1.0f},     // the tip at half of it: onto the rest position
        {1.0f, 4, 2, 0.125f},   // a quarter per iteration, half of that at the tip
        {1.0f, 4, 3, 0.1875f},
        {4.0f, 1, 3, 2.0f},     // 3 would carry it further away than it was
        {100.0f, 1, 2, 2.0f},
    };
    for (RestPullCase const& c : cases)
    {
        zkQuorDynamicStrandSystem system(
            groomOn(floorSurface(), {StrandShape{V3f(4, 0, 4), V3f(0.25f, 0, 0), c.vertices}}));
        zkQuorDynamicStrand& strand = *system.dynamicStrands[0];
        V3f const root = strand.positions[0];
        V3f const rest = strand.positions[1];
        // Turned about its root: every length as it was, the bend off.
        Imath::M33f turn;
        turn.setRotation(0.5f);
        for (std::size_t i = 1; i < strand.predicted.size(); ++i)
        {
            V3f const d = strand.positions[i] - root;
            V3f const flat = V3f(d.x, d.z, 0.0f) * turn;
            strand.predicted[i] = root + V3f(flat.x, 0.0f, flat.y);
        }
        V3f const from = strand.predicted[1];
        zkQuorSimulationInfo info = freeHanging();
        info.restInfluence = 1.0f;
        info.timeStep = c.timeStep;
        info.iterations = c.iterations;
        system.activeStrands = {0};
        system.step_FTL(zkQuorDynamicStrandSystem::Range(0, 1), info);
        V3f const expected = from + (rest - from) * c.weight;
        EXPECT_LT((strand.predicted[1] - expected).length(), 1e-5f)
            << c.timeStep << " frames, " << c.iterations << " iterations, " << c.vertices << " vertices";
    }
}

TEST(StrandDynamics, StrandsLeftOutKeepTheirGroomedShape)
{
    auto groom = groomOn(floorSurface(), sideways(4));
    auto simulate = groom->addAttribute("sim_simulate");
    simulate->writable(simulate->time()) = {1.0f, 0.3f, 0.5f, 1.0f};
    zkQuorDynamicStrandSystem system(groom);
    std::vector<V3f> const held = system.dynamicStrands[1]->positions;
    run(system, freeHanging(), 10);
    EXPECT_EQ(system.dynamicStrands[1]->positions, held);
    EXPECT_NE(system.dynamicStrands[2]->positions, system.dynamicStrands[1]->positions);
    auto result = system.getStrandSystem();
    EXPECT_EQ(result->strands[1].positions, groom->strands[1].positions);
    EXPECT_NE(result->strands[2].positions, groom->strands[2].positions);
}

// A per-strand factor against the same factor given to the whole step.
struct FactorCase
{
    char const* attribute;
    float value;
    float zkQuorSimulationInfo::*field;
    float fieldWithAttribute;
    float fieldWithout;
};

std::vector<V3f> runWithAttribute(char const* name, float value, float zkQuorSimulationInfo::*field, float setting)
{
    auto groom = groomOn(floorSurface(), sideways(1));
    groom->addAttribute(name)->writable(0.0f) = {value};
    zkQuorDynamicStrandSystem system(groom);
    zkQuorSimulationInfo info = freeHanging();
    info.*field = setting;
    run(system, info, 10);
    return worldPositions(system);
}

TEST(StrandDynamics, PerStrandFactors)
{
    // Stiffness and rest pull are scaled by factors up to 1 only; the mass
    // factor scales the gravity a strand feels.
    FactorCase const cases[] = {
        {"sim_stiffness", 1.5f, &zkQuorSimulationInfo::stiffness, 0.6f, 0.6f},
        {"sim_stiffness", 0.5f, &zkQuorSimulationInfo::stiffness, 0.6f, 0.3f},
        {"rest_influence", 1.5f, &zkQuorSimulationInfo::restInfluence, 0.4f, 0.4f},
        {"rest_influence", 0.5f, &zkQuorSimulationInfo::restInfluence, 0.4f, 0.2f},
        {"sim_mass", 2.0f, &zkQuorSimulationInfo::mass, 0.25f, 0.5f},
    };
    for (FactorCase const& c : cases)
    {
        std::vector<V3f> const scaled = runWithAttribute(c.attribute, c.value, c.field, c.fieldWithAttribute);
        EXPECT_EQ(scaled, runWithAttribute(c.attribute, 1.0f, c.field, c.fieldWithout))
            << c.attribute << " " << c.value;
    }
}

TEST(StrandDynamics, StrandCountMismatchLeavesEverythingAsItIs)
{
    zkQuorDynamicStrandSystem system(groomOn(floorSurface(), sideways(2)));
    system.strandSystem->strands.pop_back();
    std::vector<V3f> const start = worldPositions(system);
    std::vector<V3f> const raw = system.strandSystem->strands[0].positions;
    run(system, freeHanging(), 3);
    EXPECT_EQ(worldPositions(system), start);
    EXPECT_TRUE(system.activeStrands.empty());
    EXPECT_EQ(system.getStrandSystem()->strands[0].positions, raw);
    system.updateSurfaceState(floorSurface());
    EXPECT_EQ(worldPositions(system), start);
}

TEST(StrandDynamics, WithoutSurfaceOrSourceNothingIsSimulated)
{
    auto unbound = std::make_shared<zkQuorStrandSystem>(groomObject(sideways(2)));
    zkQuorDynamicStrandSystem system(unbound);
    ASSERT_TRUE(system.strandSystem);
    EXPECT_NE(system.strandSystem, unbound);
    EXPECT_TRUE(system.dynamicStrands.empty());
    system.step(freeHanging());
    EXPECT_EQ(system.getStrandSystem()->strands[0].positions, unbound->strands[0].positions);
    // reset makes the dynamic strands from the copy.
    system.reset();
    EXPECT_EQ(system.dynamicStrands.size(), 2u);

    zkQuorDynamicStrandSystem none(nullptr);
    none.step(freeHanging());
    none.reset();
    none.updateSurfaceState(floorSurface());
    EXPECT_FALSE(none.getStrandSystem());
}

TEST(StrandDynamics, TheCopySharesNothingWithItsSource)
{
    auto groom = groomOn(floorSurface(), sideways(1));
    groom->addAttribute("sim_mass")->writable(0.0f) = {1.0f};
    std::vector<V3f> const raw = groom->strands[0].positions;
    zkQuorDynamicStrandSystem system(groom);
    run(system, freeHanging(), 5);
    auto result = system.getStrandSystem();
    EXPECT_EQ(result, system.strandSystem);
    EXPECT_EQ(groom->strands[0].positions, raw);
    EXPECT_NE(result->strands[0].positions, raw);
    EXPECT_NE(result->strandAttributes.getAttribute("sim_mass"), groom->strandAttributes.getAttribute("sim_mass"));
}

// A scene with everything switched on: forces, collisions, density repulsion,
// several iterations.
std::vector<V3f> busyRun(int threads)
{
    std::vector<StrandShape> shapes;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            shapes.push_back({V3f(2.0f + 0.3f * float(i), 0.0f, 2.0f + 0.3f * float(j)), V3f(0.1f, 0.2f, 0.05f), 12});
    auto groom = groomOn(floorSurface(), shapes);
    std::vector<V3f> result;
    tbb::task_arena(threads).execute([&] {
        ForcedSystem system(groom, [](zkQuorDynamicStrand const* strand, std::vector<V3f>& forces) {
            for (std::size_t k = 0; k < forces.size(); ++k)
                forces[k] = V3f(0.05f * std::sin(strand->positions[k].z * 3.0f), 0.0f, 0.02f);
        });
        system.collisionMeshes.resize(1);
        system.updateCollisionMesh(0, std::make_shared<ZK::GeoTriMeshFn>(
                                          sphereMesh(V3f(3.6f, 1.0f, 3.6f), 1.0f, 24, 32), "P", "N"));
        zkQuorSimulationInfo info;
        info.iterations = 3;
        info.densityGradientWeight = 0.3f;
        info.densityGradientRadius = 0.25f;
        info.restInfluence = 0.1f;
        run(system, info, 12);
        result = worldPositions(system);
    });
    return result;
}

TEST(StrandDynamics, ResultsDoNotDependOnTheThreadCount)
{
    std::vector<V3f> const one = busyRun(1);
    std::vector<V3f> const start = [] {
        std::vector<StrandShape> shapes{{V3f(2, 0, 2), V3f(0.1f, 0.2f, 0.05f), 12}};
        return worldPositions(zkQuorDynamicStrandSystem(groomOn(floorSurface(), shapes)));
    }();
    // The simulation moved the strands.
    ASSERT_FALSE(one.empty());
    EXPECT_GT(maxMotion(std::vector<V3f>(one.begin(), one.begin() + 12), start), 0.1f);
    EXPECT_EQ(busyRun(4), one);
    EXPECT_EQ(busyRun(32), one);
}

} // namespace

TEST(StrandDynamics, SettingsThatAreNotFiniteOrTooManyIterationsAreRefused)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const* what;
        std::function<void(zkQuorSimulationInfo&)> change;
        char const* refusal; // empty: the step is taken
    };
    std::vector<Case> const cases = {
        {"gravity NaN", [&](zkQuorSimulationInfo& i) { i.gravity.y = nan; }, "the gravity is not a finite number"},
        {"gravity inf", [&](zkQuorSimulationInfo& i) { i.gravity.x = inf; }, "the gravity is not a finite number"},
        {"mass NaN", [&](zkQuorSimulationInfo& i) { i.mass = nan; }, "the mass is not a finite number"},
        {"damping inf", [&](zkQuorSimulationInfo& i) { i.damping = -inf; }, "the damping is not a finite number"},
        {"a million iterations", [](zkQuorSimulationInfo& i) { i.iterations = 1000000; },
         "the iteration count 1000000 is above 1000"},
        {"a thousand iterations", [](zkQuorSimulationInfo& i) { i.iterations = 1000; }, ""},
    };
    for (Case const& c : cases)
    {
        auto groom = groomOn(floorSurface(), sideways(1));
        std::vector<V3f> const before = groom->strands[0].positions;
        zkQuorDynamicStrandSystem system(groom);
        zkQuorSimulationInfo info = freeHanging();
        c.change(info);
        EXPECT_EQ(info.refusal(), c.refusal) << c.what;
        // A refused step says so through its result alone; the caller reports it.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        bool const taken = system.step(info);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(taken, *c.refusal == 0) << c.what;
        EXPECT_TRUE(allFinite(worldPositions(system))) << c.what;
        if (!taken)
        {
            EXPECT_EQ(system.getStrandSystem()->strands[0].positions, before) << c.what;
        }
    }
}
