// Direction turns a strand within the tangent plane of its root; move slides
// the root over the surface, keeps roots apart and carries the strand along.
#include "brush_support.h"

#include "geometry/zkGeoTriMeshFn.h"

#include <tbb/parallel_for.h>

#include <algorithm>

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
