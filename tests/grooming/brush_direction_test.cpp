// Direction turns a strand within the tangent plane of its root; move slides
// the root over the surface, keeps roots apart and carries the strand along.
#include "brush_support.h"

#include "geometry/zkGeoTriMeshFn.h"

#include <Imath/ImathMatrixAlgo.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

using namespace brushtest;

namespace
{

zkQuorBrushEvent motion(V3f const& m)
{
    zkQuorBrushEvent event;
    event.motion = m;
    return event;
}

} // namespace

TEST(DirectionBrush, TurnsTheHeadingTowardTheMotion)
{
    float const h = std::sqrt(0.5f);
    Points const flat = line(3, V3f(0.0f), V3f(1, 0, 0));
    Points const rising = line(3, V3f(0.0f), V3f(1, 1, 0));
    struct Row
    {
        std::string name;
        Points strand;
        V3f motion;
        float strength;
        Points expected;
    };
    for (Row const& row : std::vector<Row>{
             {"half way", flat, V3f(0, 0, 1), 0.5f, {{0, 0, 0}, {h, 0, h}, {2 * h, 0, 2 * h}}},
             {"onto the heading", flat, V3f(0, 0, 1), 1.0f, line(3, V3f(0.0f), V3f(0, 0, 1))},
             {"motion out of the plane counts by its length", flat, V3f(0, 4, 3), 2.0f / 15.0f,
              {{0, 0, 0}, {0.447214f, 0, 0.894427f}, {0.894427f, 0, 1.788854f}}},
             {"beyond the heading", flat, V3f(0, 0, 2), 1.0f,
              {{0, 0, 0}, {-0.447214f, 0, 0.894427f}, {-0.894427f, 0, 1.788854f}}},
             {"keeps its height", rising, V3f(0, 0, 1), 1.0f, line(3, V3f(0.0f), V3f(0, 1, 1))},
             {"zero motion", flat, V3f(0.0f), 1.0f, flat},
             {"zero strength", flat, V3f(0, 0, 1), 0.0f, flat},
             {"standing along its normal", line(3), V3f(0, 0, 1), 1.0f, line(3)},
         })
    {
        SCOPED_TRACE(row.name);
        zkQuorStrand strand = strandOf(row.strand);
        zkQuorBrush::direction(&strand, motion(row.motion), row.strength);
        expectPoints(strand.positions, row.expected);
    }
}

TEST(DirectionBrush, UsesTheStrandFrame)
{
    // Raw z is world x under this placement: a world motion along x turns
    // the raw strand toward z.
    zkQuorStrand strand = strandOf(line(3, V3f(0.0f), V3f(1, 0, 0)));
    strand.placementRotation = Imath::M33f(0, 0, -1, 0, 1, 0, 1, 0, 0);
    strand.inversePlacement = strand.placementRotation.inverse();
    zkQuorBrush::direction(&strand, motion(V3f(1, 0, 0)), 1.0f);
    expectPoints(strand.positions, line(3, V3f(0.0f), V3f(0, 0, 1)));
}

namespace
{

// Strands on a flat 10 x 10 grid in the xz plane, normals up.
struct Groom
{
    explicit Groom(std::vector<Points> const& strands, std::vector<V3f> normals = {})
    {
        if (normals.empty())
            normals.assign(strands.size(), V3f(0, 1, 0));
        system = systemOf(strands, normals);
        system->setSurface(std::make_shared<ZK::GeoTriMeshFn>(strandtest::gridMesh(10, 10.0f), "P", "N"), true);
        system->prepareForThreading();
    }
    std::shared_ptr<zkQuorStrandSystem> system;
};

zkQuorBrushEvent moveBy(V3f const& m, float spacing)
{
    zkQuorBrushEvent event = motion(m);
    event.minimumStrandDistance = spacing;
    return event;
}

} // namespace

TEST(MoveBrush, SlidesTheRootOverTheSurface)
{
    struct Row
    {
        std::string name;
        V3f motion;
        float strength;
        Points expected;
    };
    for (Row const& row : std::vector<Row>{
             {"along the surface", V3f(1, 0, 0), 1.0f, line(3, V3f(6, 0, 5))},
             {"half strength", V3f(0, 0, -2), 0.5f, line(3, V3f(5, 0, 4))},
             {"off the surface comes back onto it", V3f(0.5f, 2, 0), 1.0f, line(3, V3f(5.5f, 0, 5))},
             {"zero motion", V3f(0.0f), 1.0f, line(3, V3f(5, 0, 5))},
         })
    {
        SCOPED_TRACE(row.name);
        Groom groom({line(3, V3f(5, 0, 5))});
        zkQuorStrand& strand = groom.system->strands[0];
        zkQuorBrush::move(&strand, moveBy(row.motion, 0.0f), row.strength, 0);
        expectPoints(strand.positions, row.expected);
        EXPECT_EQ(strand.root, strand.positions[0]);
        EXPECT_NEAR((strand.surfaceNormal - V3f(0, 1, 0)).length(), 0.0f, 1e-6f);
    }
}

TEST(MoveBrush, TurnsTheStrandToTheSurfaceNormal)
{
    // A strand leaning along its own normal stands up along the surface's
    // once its root has been placed, even without motion.
    V3f const lean(0.6f, 0.8f, 0.0f);
    Groom groom({line(3, V3f(5, 0, 5), lean)}, {lean});
    zkQuorStrand& strand = groom.system->strands[0];
    zkQuorBrush::move(&strand, moveBy(V3f(0.0f), 0.0f), 1.0f, 0);
    expectPoints(strand.positions, line(3, V3f(5, 0, 5)));
    EXPECT_NEAR((strand.surfaceNormal - V3f(0, 1, 0)).length(), 0.0f, 1e-6f);
}

TEST(MoveBrush, KeepsRootsApart)
{
    Groom groom({line(3, V3f(5, 0, 5)), line(3, V3f(6, 0, 5))});
    zkQuorStrand& strand = groom.system->strands[0];
    // Pushed back from the neighbour at x = 6 until they are 0.5 apart or
    // ten pushes have been made; never away from its own old root.
    zkQuorBrush::move(&strand, moveBy(V3f(0.8f, 0, 0), 0.5f), 1.0f, 0);
    expectPoints(strand.positions, line(3, V3f(5.547568f, 0, 5)));
    expectPoints(groom.system->strands[1].positions, line(3, V3f(6, 0, 5)), 0.0f);

    // Moving onto the neighbour's root exactly: no push from a coincident root.
    Groom coincident({line(3, V3f(5, 0, 5)), line(3, V3f(6, 0, 5))});
    zkQuorBrush::move(&coincident.system->strands[0], moveBy(V3f(1, 0, 0), 0.5f), 1.0f, 0);
    expectPoints(coincident.system->strands[0].positions, line(3, V3f(6, 0, 5)));
}

TEST(MoveBrush, MovesTheRootOfAOneVertexStrand)
{
    V3f const lean(0.6f, 0.8f, 0.0f);
    Groom groom({{V3f(5, 0, 5)}}, {lean});
    zkQuorStrand& strand = groom.system->strands[0];
    zkQuorBrush::move(&strand, moveBy(V3f(0, 0, 1), 0.0f), 1.0f, 0);
    expectPoints(strand.positions, {V3f(5, 0, 6)});
    EXPECT_EQ(strand.root, V3f(5, 0, 6));
    EXPECT_NEAR((strand.surfaceNormal - V3f(0, 1, 0)).length(), 0.0f, 1e-6f);
}

TEST(MoveBrush, WithoutASystemTheRootGoesWhereTheMotionSays)
{
    zkQuorStrand strand = strandOf(line(3));
    zkQuorBrush::move(&strand, moveBy(V3f(1, 2, 3), 0.5f), 1.0f, 0);
    expectPoints(strand.positions, line(3, V3f(1, 2, 3)));
}

TEST(MoveBrush, ResultDoesNotDependOnTheOrderOfStrands)
{
    // Crowded roots all moved the same way: each strand is pushed by where
    // its neighbours were before the pass, so moving them front to back,
    // back to front or in parallel gives the same roots.
    std::vector<Points> strands;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i)
            strands.push_back(line(3, V3f(4.0f + 0.15f * float(i), 0.0f, 4.0f + 0.15f * float(j))));
    auto run = [&strands](int order) {
        Groom groom(strands);
        std::vector<zkQuorStrand>& s = groom.system->strands;
        zkQuorBrushEvent const event = moveBy(V3f(0.1f, 0, 0.05f), 0.3f);
        if (order == 0)
            for (std::size_t i = 0; i < s.size(); ++i)
                zkQuorBrush::move(&s[i], event, 1.0f, i);
        else if (order == 1)
            for (std::size_t i = s.size(); i-- > 0;)
                zkQuorBrush::move(&s[i], event, 1.0f, i);
        else
            tbb::parallel_for(std::size_t(0), s.size(), [&](std::size_t i) { zkQuorBrush::move(&s[i], event, 1.0f, i); });
        Points roots;
        for (zkQuorStrand const& strand : s)
            roots.push_back(strand.positions[0]);
        return roots;
    };
    Points const forward = run(0);
    expectPoints(run(1), forward, 0.0f);
    expectPoints(run(2), forward, 0.0f);
    // The pushes did something: roots are not simply shifted by the motion.
    float spread = 0.0f;
    for (std::size_t i = 0; i < forward.size(); ++i)
        spread = std::max(spread, (forward[i] - strands[i][0] - V3f(0.1f, 0, 0.05f)).length());
    EXPECT_GT(spread, 0.01f);
}

namespace
{

// Move as its steps read: always the ten iterations, every projection made
// afresh. The reference that move must equal to the last bit.
void moveEveryIteration(zkQuorStrand& strand, zkQuorBrushEvent const& event, float strength, std::size_t index)
{
    zkQuorStrandSystem& system = *strand.owner;
    Points& p = strand.positions;
    V3f const oldRoot = p[0];
    V3f const oldNormal = strand.surfaceNormal;
    V3f t = oldRoot + (event.motion * strand.inversePlacement) * strength;
    V3f surfaceNormal = oldNormal;
    V3f facing = oldNormal;
    auto finite = [](V3f const& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    auto project = [&] {
        V3f closest = t, normal = surfaceNormal, barycentric(0.0f);
        int face = -1;
        system.closestPointOnSurface(t, closest, normal, barycentric, face, &facing);
        if (finite(closest) && finite(normal))
        {
            t = closest;
            surfaceNormal = normal;
        }
    };
    float const spacing = event.minimumStrandDistance;
    std::vector<ZK::TDistancedIndex<float>> crowd;
    for (int iteration = 0; iteration < 10; ++iteration)
    {
        project();
        if (!(spacing > 0.0f))
            break;
        system.getPointsInRadius(t, spacing, crowd, &surfaceNormal);
        if (crowd.empty())
            break;
        for (ZK::TDistancedIndex<float> const& entry : crowd)
        {
            if (entry.index == index)
                continue;
            V3f const away = t - system.deformedRootPoints[entry.index];
            float const f = (spacing - away.length()) / spacing;
            if (f > 0.0f)
                t += away * (f * f);
        }
        project();
    }
    Imath::M44f const R = Imath::rotationMatrix(oldNormal, surfaceNormal);
    for (std::size_t i = 1; i < p.size(); ++i)
    {
        V3f turned;
        R.multVecMatrix(p[i] - oldRoot, turned);
        p[i] = t + turned;
    }
    p[0] = t;
    strand.root = t;
    strand.surfaceNormal = surfaceNormal;
}

// A rolling surface: projecting onto it does not always land on a point
// that projects onto itself, so the iterations have work to do.
std::shared_ptr<ZK::GeoTriMeshFn> rollingSurface()
{
    std::shared_ptr<ZK::GeoObject> mesh = strandtest::gridMesh(24, 10.0f);
    Points P, N;
    for (int j = 0; j <= 24; ++j)
        for (int i = 0; i <= 24; ++i)
        {
            float const x = 10.0f * float(i) / 24.0f, z = 10.0f * float(j) / 24.0f;
            P.emplace_back(x, 0.4f * std::sin(1.3f * x) * std::cos(0.9f * z), z);
            N.push_back(V3f(-0.52f * std::cos(1.3f * x) * std::cos(0.9f * z), 1.0f,
                            0.36f * std::sin(1.3f * x) * std::sin(0.9f * z)).normalized());
        }
    strandtest::setValues(*mesh, "P", P, strandtest::AT::Vertex, strandtest::AT::Dynamic);
    strandtest::setValues(*mesh, "N", N, strandtest::AT::Vertex, strandtest::AT::Dynamic);
    return std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N");
}

} // namespace

TEST(MoveBrush, StopsOnlyWhereFurtherIterationsWouldRepeatThemselves)
{
    // Crowded random roots on a rolling surface, moved by strokes of several
    // sizes and spacings: move ends its iterations early once one ends where
    // it began, and must give exactly the roots, normals and shapes of all
    // ten iterations.
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> spread(3.0f, 7.0f);
    std::vector<Points> strands;
    for (int s = 0; s < 200; ++s)
    {
        float const x = spread(random), z = spread(random);
        strands.push_back(line(4, V3f(x, 0.4f * std::sin(1.3f * x) * std::cos(0.9f * z), z), V3f(0.1f, 1.0f, 0.05f)));
    }
    int pushed = 0;
    for (auto const& [motion, spacing] : std::vector<std::pair<V3f, float>>{
             {V3f(0.05f, 0.0f, 0.02f), 0.3f}, {V3f(0.4f, 0.1f, -0.3f), 0.15f}, {V3f(0.0f), 0.5f}, {V3f(0.2f, 0, 0), 0.0f}})
    {
        auto groomFor = [&] {
            auto system = systemOf(strands, std::vector<V3f>(strands.size(), V3f(0, 1, 0)));
            system->setSurface(rollingSurface(), true);
            system->prepareForThreading();
            return system;
        };
        auto const moved = groomFor();
        auto const reference = groomFor();
        zkQuorBrushEvent const event = moveBy(motion, spacing);
        for (std::size_t i = 0; i < strands.size(); ++i)
        {
            zkQuorBrush::move(&moved->strands[i], event, 0.8f, i);
            moveEveryIteration(reference->strands[i], event, 0.8f, i);
            EXPECT_EQ(moved->strands[i].positions, reference->strands[i].positions) << "strand " << i;
            EXPECT_EQ(moved->strands[i].surfaceNormal, reference->strands[i].surfaceNormal) << "strand " << i;
            // Pushed away from crowding roots: off the motion's track across the surface.
            V3f off = moved->strands[i].positions[0] - (strands[i][0] + motion * 0.8f);
            off.y = 0.0f;
            pushed += off.length() > 0.01f ? 1 : 0;
        }
    }
    EXPECT_GT(pushed, 100);
}
