// The strength rule: profile along the strand, distance falloff, random
// attenuation, and the per-strand strength of a comb-mode stroke.
#include "brush_support.h"

#include "grooming/zkQuorStrokeBlocks.h"
#include "grooming/zkQuorStrokeInputs.h"

#include <Imath/ImathRandom.h>

#include <memory>
#include <set>

using namespace brushtest;

TEST(BrushStrength, BiasFalloff)
{
    struct Row
    {
        float x, softness, expected;
    };
    for (Row const& row : std::vector<Row>{
             {0.5f, 0.5f, 0.5f},   // softness 0.5: x itself
             {0.3f, 0.5f, 0.3f},
             {0.5f, 0.2f, 0.8f},   // b = 0.8: 0.8 ^ 1
             {0.25f, 0.8f, 0.04f}, // b = 0.2: 0.2 ^ 2
             {0.0f, 0.5f, 0.0f},   // on the rim
             {1.0f, 0.5f, 1.0f},   // at the centre
             {-3.0f, 0.5f, 0.0f},  // outside the radius
             {4.0f, 0.1f, 1.0f},
             {std::nanf(""), 0.5f, 0.0f},
         })
    {
        EXPECT_NEAR(zkQuorBrush::biasFalloff(row.x, row.softness), row.expected, 1e-5f)
            << "x " << row.x << " softness " << row.softness;
    }
    // Softness 0 keeps nearly full strength well inside the radius, softness 1
    // nearly none; both stay strictly between the ends.
    EXPECT_GT(zkQuorBrush::biasFalloff(0.1f, 0.0f), 0.99f);
    EXPECT_LT(zkQuorBrush::biasFalloff(0.1f, 1.0f), 0.01f);
    EXPECT_GT(zkQuorBrush::biasFalloff(0.1f, 1.0f), 0.0f);
}

TEST(BrushStrength, RandomFactorIsFixedPerStrand)
{
    // The draw comes from the strand index: k = index * 2779083685 xor
    // 0x5a5a5a5a in 32 bits, state (low, high, low) halves of k.
    unsigned short one[3] = {10751, 65535, 10751};
    unsigned short seven[3] = {29657, 56796, 29657};
    unsigned short zero[3] = {0x5a5a, 0x5a5a, 0x5a5a};
    EXPECT_DOUBLE_EQ(zkQuorBrush::strandRandomDraw(1), Imath::erand48(one));
    EXPECT_DOUBLE_EQ(zkQuorBrush::strandRandomDraw(7), Imath::erand48(seven));
    EXPECT_DOUBLE_EQ(zkQuorBrush::strandRandomDraw(0), Imath::erand48(zero));

    double const draw = zkQuorBrush::strandRandomDraw(12345);
    EXPECT_EQ(zkQuorBrush::strandRandomDraw(12345), draw);
    EXPECT_GE(draw, 0.0);
    EXPECT_LT(draw, 1.0);
    EXPECT_NE(zkQuorBrush::strandRandomDraw(12346), draw);

    EXPECT_FLOAT_EQ(zkQuorBrush::strandRandomFactor(12345, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(zkQuorBrush::strandRandomFactor(12345, 1.0f), float(draw));
    EXPECT_FLOAT_EQ(zkQuorBrush::strandRandomFactor(12345, 0.5f), 0.5f + 0.5f * float(draw));
}

TEST(BrushStrength, ProfileAlongTheStrand)
{
    zkQuorBrushEvent event;
    event.baseStrength = 2.0f;
    event.tipStrength = 0.5f;
    setFalloff(event, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(zkQuorBrush::profileWeight(event, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(zkQuorBrush::profileWeight(event, 0.5f), 1.25f * 0.5f);
    EXPECT_FLOAT_EQ(zkQuorBrush::profileWeight(event, 1.0f), 0.0f);
}

TEST(BrushStrength, CombStrokeStrengthPerStrand)
{
    zkQuorStrand upright = strandOf(line(3));
    zkQuorStrand leaning = strandOf(line(3), V3f(0.6f, 0.8f, 0.0f));
    zkQuorStrand away = strandOf(line(3), V3f(0.0f, -1.0f, 0.0f));

    zkQuorBrushEvent event;
    event.radius = 2.0f;
    event.strength = 0.8f;
    event.normal = V3f(0, 1, 0);
    struct Row
    {
        std::string name;
        zkQuorBrushEvent event;
        zkQuorStrand const* strand;
        float squaredDistance;
        float expected;
    };
    zkQuorBrushEvent obeying = event;
    obeying.obeySurfaceNormal = true;
    zkQuorBrushEvent filling = obeying;
    filling.fill = true;
    zkQuorBrushEvent soft = event;
    soft.softness = 0.2f;
    zkQuorBrushEvent noRadius = event;
    noRadius.radius = 0.0f;
    for (Row const& row : std::vector<Row>{
             {"at the brush point", event, &upright, 0.0f, 0.8f},
             {"halfway in squared distance", event, &upright, 2.0f, 0.4f},
             {"root on the radius", event, &upright, 4.0f, 0.0f},
             {"beyond the radius", event, &upright, 9.0f, 0.0f},
             {"harder falloff", soft, &upright, 2.0f, 0.64f},
             {"facing ignored", event, &away, 0.0f, 0.8f},
             {"facing partly", obeying, &leaning, 0.0f, 0.64f},
             {"facing away", obeying, &away, 0.0f, 0.0f},
             {"fill passes the stroke strength", filling, &away, 100.0f, 0.8f},
             {"zero radius", noRadius, &upright, 0.0f, 0.0f},
         })
    {
        EXPECT_NEAR(zkQuorBrush::combStrength(row.event, *row.strand, row.squaredDistance, 3), row.expected, 1e-5f)
            << row.name;
    }
    zkQuorBrushEvent random = event;
    random.randomness = 1.0f;
    EXPECT_NEAR(zkQuorBrush::combStrength(random, upright, 0.0f, 3), 0.8f * float(zkQuorBrush::strandRandomDraw(3)),
                1e-6f);
}

TEST(BrushCaller, BaseProjectsByCopying)
{
    zkQuorBrushCaller caller;
    V3f screen, nearPoint, farPoint;
    caller.project(V3f(1, 2, 3), screen);
    caller.unproject(V3f(4, 5, 6), nearPoint, farPoint);
    EXPECT_EQ(screen, V3f(1, 2, 3));
    EXPECT_EQ(nearPoint, V3f(4, 5, 6));
    EXPECT_EQ(farPoint, V3f(4, 5, 6));
    EXPECT_FALSE(caller.orthographic());
    EXPECT_FALSE(caller.system);
    EXPECT_FALSE(caller.rootTree);
}

TEST(BrushEvent, DefaultsBrushAtFullStrengthAlongTheStrand)
{
    zkQuorBrushEvent event;
    EXPECT_FLOAT_EQ(event.falloffCurve.getValue(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(event.falloffCurve.getValue(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(event.falloffCurve.getValue(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(zkQuorBrush::profileWeight(event, 0.3f), 1.0f);
    zkQuorBrushEvent copy = event;
    EXPECT_FLOAT_EQ(copy.falloffCurve.getValue(0.7f), 1.0f);
}

// A fill combs every strand along its own root normal, the normal the
// facing test reads too; the rest normal, which binding uses to choose its
// triangle, differs from it on a strand whose surface has turned.
TEST(BrushStrength, FillCombsAlongEachStrandsRootNormal)
{
    auto const system = systemOf({line(4)}, {V3f(0, 0, 1)});
    zkQuorStrand& strand = system->strands[0];
    strand.normal = V3f(1, 0, 0);
    strand.surfaceNormal = V3f(0, 0, 1);
    zkQuorBrushEvent event;
    event.fill = true;
    event.strength = 1.0f;
    event.disableSurfaceCollision = true;
    event.brushMode = zkQuorBrushEvent::BrushMode::Comb;
    event.toolMode = static_cast<std::int32_t>(zkQuorBrushEvent::CombTool::Comb);
    std::set<size_t> selection;
    CombBlock block(system, &event, selection);
    block.run();
    V3f const tip = system->strands[0].positions.back();
    EXPECT_GT(tip.z, 0.1f) << tip;
    EXPECT_NEAR(tip.x, 0.0f, 1e-6f) << tip;
}

namespace
{

// Looking down -z, 40 pixels per unit, the origin on pixel (0, 0).
class FrontView : public zkQuorStrokeView
{
public:
    void worldToView(V3f const& world, short& x, short& y) const override
    {
        x = static_cast<short>(world.x * 40.0f);
        y = static_cast<short>(world.y * 40.0f);
    }
    void viewToWorld(short x, short y, V3f& nearPoint, V3f& farPoint) const override
    {
        nearPoint = V3f(float(x) / 40.0f, float(y) / 40.0f, 20.0f);
        farPoint = V3f(float(x) / 40.0f, float(y) / 40.0f, -20.0f);
    }
    V3f viewDirection() const override { return V3f(0.0f, 0.0f, -1.0f); }
    bool orthographic() const override { return true; }
};

// A strand whose rest normal (the one binding chooses its triangle with)
// differs from its root normal, as after a direction or move brush.
struct Normals
{
    char const* name;
    V3f rest;
    V3f root;
};

} // namespace

// A front-facing sculpt leaves out the strands whose root normal faces away
// from the camera, whatever their rest normal says.
TEST(BrushFacing, SculptLeavesOutStrandsWhoseRootNormalFacesAway)
{
    struct Row
    {
        Normals normals;
        bool sculpted;
    };
    for (Row const& row : std::vector<Row>{
             {{"root towards the camera, rest away", V3f(0, 0, -1), V3f(0, 0, 1)}, true},
             {{"root away from the camera, rest towards", V3f(0, 0, 1), V3f(0, 0, -1)}, false},
             {{"root across the view", V3f(0, 0, -1), V3f(1, 0, 0)}, true},
         })
    {
        auto const system = systemOf({line(4)}, {row.normals.root});
        system->strands[0].normal = row.normals.rest;
        system->strands[0].surfaceNormal = row.normals.root;
        zkQuorBrushEvent event;
        event.brushMode = zkQuorBrushEvent::BrushMode::Sculpt;
        event.position = V3f(0.0f);
        event.radius = 20.0f;
        event.obeySurfaceNormal = true;
        std::set<size_t> selection;
        SculptBlock block(system, &event, selection, std::make_unique<FrontView>());
        block.collect();
        EXPECT_EQ(block.activeList.size(), row.sculpted ? 1u : 0u) << row.normals.name;
    }
}

// Smooth paint averages over the neighbours whose root normal lies on the
// side of the strand's own root normal; rest normals play no part.
TEST(BrushFacing, SmoothPaintAveragesNeighboursByTheirRootNormals)
{
    struct Row
    {
        Normals neighbour;
        bool blended;
    };
    V3f const up(0, 1, 0);
    V3f const down(0, -1, 0);
    for (Row const& row : std::vector<Row>{
             {{"same root normal, opposite rest normal", down, up}, true},
             {{"opposite root normal, same rest normal", up, down}, false},
         })
    {
        auto const system = systemOf({line(3), line(3, V3f(1, 0, 0))}, {up, row.neighbour.root});
        system->strands[1].normal = row.neighbour.rest;
        system->strands[1].surfaceNormal = row.neighbour.root;
        auto const density = system->addAttribute("density");
        density->writable(density->time()) = {0.0f, 2.0f};
        zkQuorBrushEvent event;
        event.brushMode = zkQuorBrushEvent::BrushMode::Paint;
        event.toolMode = static_cast<std::int32_t>(zkQuorBrushEvent::PaintTool::Smooth);
        event.fill = true;
        event.strength = 1.0f;
        event.radius = 10.0f;
        std::set<size_t> selection;
        PaintBlock block(system, &event, selection, "density");
        block.run();
        std::vector<float> const& values = density->readable(density->time());
        ASSERT_EQ(values.size(), 2u);
        // With the neighbour: weights 1 and 0.9, average 1.8 / 1.9, the brush
        // weight divided by 1.9.
        float const expected = row.blended ? (1.8f / 1.9f) / 1.9f : 0.0f;
        EXPECT_NEAR(values[0], expected, 1e-5f) << row.neighbour.name;
    }
}
