#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <KSeExpr/ExprBuiltins.h>

#include "modifier_fixture.h"
#include "nodes/zkQuorScraggle.h"
#include "nodes/zkQuorScraggleOffsets.h"

using namespace ModifierTest;

namespace
{

// Straight strands along z from roots along x, rest roots and normals as
// they are.
std::shared_ptr<ZK::GeoObject> straightStrands(std::vector<V3f> const& roots, float length = 4.0f)
{
    StrandSpec spec;
    spec.roots = roots;
    spec.length = length;
    return makeStrands("fur", spec);
}

V3f noise(V3f const& p)
{
    KSeExpr::Vec3d const n = KSeExpr::vnoise(KSeExpr::Vec3d(double(p.x), double(p.y), double(p.z)));
    return V3f(float(n[0]), float(n[1]), float(n[2]));
}

} // namespace

TEST(ScraggleNode, IdentityAndParameters)
{
    NodeRun<zkQuorScraggle> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "scraggle", "Scraggle", true);
    FloatParameterRow const rows[] = {
        {"scraggle", "Scraggle", 0.2f, 0, 1},
        {"scraggleMultiplier", "Scraggle Multiplier", 1, 0, 10},
        {"scraggleRandom", "Scraggle Random", 0, 0, 1},
        {"rootScraggle", "Root Scraggle", 1, 0, 1},
        {"tipScraggle", "Tip Scraggle", 1, 0, 1},
        {"scraggleFrequency", "Scraggle Frequency", 3, 0, 10},
        {"scraggleShift", "Scraggle Shift", 0, 0, 10},
        {"percent", "Percentage", 1, 0, 1},
    };
    expectFloatParameters(node, rows);
    EXPECT_TRUE(node.getParameterPtr("maintainLength")->asBoolean());
    auto const space = node.getParameterPtr("space");
    auto const distribution = node.getParameterPtr("distribution");
    EXPECT_EQ(space->asInt(), 0);
    EXPECT_EQ(distribution->asInt(), 0);
    EXPECT_STREQ(space->enumOptions()[0], "Length");
    EXPECT_STREQ(space->enumOptions()[1], "Parameter");
    EXPECT_STREQ(distribution->enumOptions()[0], "Random");
    EXPECT_STREQ(distribution->enumOptions()[1], "Uniform");
}

// With the strand along its rest normal the noise path runs up the strand,
// the turn into the strand's frame is close to nothing, and each vertex moves
// by the part of the noise across the strand.
TEST(ScraggleNode, OffsetIsTheNoiseAcrossTheStrand)
{
    auto strands = straightStrands({V3f(0.3f, 0.7f, 0.0f)});
    auto const before = positions(strands);
    NodeRun<zkQuorScraggle> run;
    run.set("scraggle", "0.5").set("scraggleFrequency", "0.5").set("distribution", "1");
    run.setBoolean("maintainLength", false);
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    EXPECT_EQ(P[0], before[0]);
    for (int k = 1; k < 5; ++k)
    {
        std::size_t const v = static_cast<std::size_t>(k);
        V3f const nu = noise(V3f(0.3f, 0.7f, static_cast<float>(k)) * 0.5f);
        V3f const offset = P[v] - before[v];
        EXPECT_NEAR(offset.z, 0.0f, 1e-6f) << k;
        expectNear(offset, 0.5f * V3f(nu.x, nu.y, 0.0f), 0.02f, "vertex " + std::to_string(k));
        EXPECT_GT(offset.length(), 0.0f);
    }
    EXPECT_NEAR(values<float>(strands, "length")[0], strandLength(P, 0, 5), 1e-6f);
}

TEST(ScraggleNode, NothingMovesWithoutAmplitudeButLengthIsRewritten)
{
    for (char const* setting : {"scraggle", "rootScraggle"})
    {
        auto strands = straightStrands(rootsAlongX(3));
        strands->getAttributeAs<float>("length")->writable(0.0f) = {9.0f, 9.0f, 9.0f};
        auto const before = positions(strands);
        NodeRun<zkQuorScraggle> run;
        run.set(setting, "0").set("tipScraggle", std::string(setting) == "scraggle" ? "1" : "0");
        run.setBoolean("maintainLength", false);
        ASSERT_TRUE(run.run(strands));
        EXPECT_EQ(positions(strands), before) << setting;
        EXPECT_EQ(values<float>(strands, "length"), std::vector<float>(3, 4.0f)) << setting;
    }
}

TEST(ScraggleNode, MaintainLengthKeepsSegmentsAndLeavesLengthAlone)
{
    auto strands = straightStrands(rootsAlongX(5));
    strands->getAttributeAs<float>("length")->writable(0.0f).assign(5, 9.0f);
    auto const before = positions(strands);
    NodeRun<zkQuorScraggle> run;
    run.set("scraggle", "1");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    EXPECT_NE(P, before);
    for (int s = 0; s < 5; ++s)
        for (int k = 1; k < 5; ++k)
            EXPECT_NEAR((P[static_cast<std::size_t>(5 * s + k)] - P[static_cast<std::size_t>(5 * s + k - 1)]).length(),
                        1.0f, 1e-5f);
    EXPECT_EQ(values<float>(strands, "length"), std::vector<float>(5, 9.0f));
}

TEST(ScraggleNode, UniformDistributionSharesTheNoiseAndRandomDoesNot)
{
    // Two strands on the same rest root: only their ids differ.
    auto const offsets = [](char const* distribution) {
        auto strands = straightStrands({V3f(1, 2, 0), V3f(1, 2, 0)});
        auto const before = positions(strands);
        NodeRun<zkQuorScraggle> run;
        run.set("scraggle", "1").set("scraggleFrequency", "0.5").set("distribution", distribution);
        run.setBoolean("maintainLength", false);
        run.run(strands);
        auto const& P = positions(strands);
        return std::make_pair(P[4] - before[4], P[9] - before[9]);
    };
    auto const uniform = offsets("1");
    expectNear(uniform.first, uniform.second, 0.02f, "uniform");
    auto const random = offsets("0");
    EXPECT_GT((random.first - random.second).length(), 0.05f);
}

TEST(ScraggleNode, ParameterSpaceWalksTheSamePathWhateverTheLength)
{
    auto const tipOffset = [](float length, char const* space) {
        auto strands = straightStrands({V3f(1, 2, 0)}, length);
        auto const before = positions(strands);
        NodeRun<zkQuorScraggle> run;
        run.set("scraggle", "1").set("distribution", "1").set("space", space).set("scraggleFrequency", "0.5");
        run.setBoolean("maintainLength", false);
        run.run(strands);
        return positions(strands)[4] - before[4];
    };
    expectNear(tipOffset(1.0f, "1"), tipOffset(6.0f, "1"), 1e-6f, "parameter space");
    EXPECT_GT((tipOffset(1.0f, "0") - tipOffset(6.0f, "0")).length(), 0.05f);
}

TEST(ScraggleNode, PercentageAndGroupSelectStrands)
{
    auto strands = straightStrands(rootsAlongX(4));
    auto const before = positions(strands);
    NodeRun<zkQuorScraggle> none;
    none.set("percent", "0").set("scraggle", "1");
    ASSERT_TRUE(none.run(strands));
    EXPECT_EQ(positions(strands), before);

    auto block = blockWith({strands});
    NodeRun<zkQuorScraggle> grouped;
    grouped.set("scraggle", "1");
    selectGroup(grouped, block, "fur", {2});
    ASSERT_TRUE(grouped.run({block}));
    auto const& P = positions(strands);
    for (int s = 0; s < 4; ++s)
        for (int k = 1; k < 5; ++k)
        {
            std::size_t const v = static_cast<std::size_t>(5 * s + k);
            EXPECT_EQ(P[v] == before[v], s != 2) << s << " " << k;
        }
}

TEST(ScraggleNode, ZeroLengthSegmentBorrowsThePreviousDirection)
{
    // Strand 0: segment 3 has no length. Strand 1: its first segment has
    // none, so there is no direction to borrow.
    auto strands = straightStrands({V3f(0.5f, 0.5f, 0.0f), V3f(3.5f, 0.5f, 0.0f)});
    auto& P0 = strands->getAttributeAs<V3f>("P")->writable(0.0f);
    P0[3] = P0[2];
    P0[4] = P0[2] + V3f(0, 0, 1);
    P0[6] = P0[5];
    auto const before = P0;
    NodeRun<zkQuorScraggle> run;
    run.set("scraggle", "1").set("distribution", "1");
    run.setBoolean("maintainLength", false);
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    // With a uniform amplitude of 1, vertex 3 takes vertex 2's offset: the
    // same noise direction, not a zero or undefined one.
    V3f const borrowed = P[2] - before[2];
    EXPECT_GT(borrowed.length(), 1e-3f);
    expectNear(P[3] - before[3], borrowed, 1e-6f, "vertex 3");
    expectNear(P[3], P[2], 1e-6f, "vertex 3 stays on vertex 2");
    EXPECT_GT((P[4] - before[4]).length(), 1e-3f) << "the next segment moves on its own";
    EXPECT_EQ(P[6], before[6]) << "no offset without a direction";
    EXPECT_GT((P[7] - before[7]).length(), 1e-3f);
    for (V3f const& p : P)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST(ScraggleNode, FibresWithoutRestPoseUseTheirRootsInstead)
{
    // Without "Pundef" the rest root is the root in its reference placement,
    // here where the strands stand.
    auto withRest = straightStrands(rootsAlongX(2));
    auto strands = straightStrands(rootsAlongX(2));
    strands->removeAttribute("Pundef");
    auto const before = positions(strands);
    NodeRun<zkQuorScraggle> a;
    NodeRun<zkQuorScraggle> b;
    ASSERT_TRUE(a.run(withRest));
    ASSERT_TRUE(b.run(strands));
    EXPECT_NE(positions(strands), before);
    EXPECT_EQ(positions(strands), positions(withRest));
}

TEST(ScraggleNode, SameResultAtAnyThreadCount)
{
    expectSameAtAnyThreadCount<zkQuorScraggle>(
        [] { return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", StrandSpec{scatteredRoots(9000)})})}; },
        [](NodeRun<zkQuorScraggle>& run) {
            run.set("scraggle", "0.6").set("scraggleRandom", "0.5").set("percent", "0.7");
            run.setBoolean("maintainLength", false);
        },
        {"P"}, {"length"});
}

// The noise of a range's strands is read in batches of many strands, the
// values of the strands' vertices read once where they are the same
// everywhere: the bits must be those of each strand in a range of its own.
// Strands of 0 to 17 vertices, segments of no length (first and later), a
// vertex that is not a number, strands the percentage skips; values the same
// everywhere and values that follow the vertex.
TEST(ScraggleNode, BatchesOfStrandsGiveTheBitsOfOneStrandAtATime)
{
    struct Case
    {
        char const* name;
        char const* shift;
        char const* multiplier;
        char const* space;
        bool maintainLength;
    };
    Case const cases[] = {
        {"values the same everywhere", "0.2", "1.5", "0", true},
        {"values that follow the vertex", "$strandu * 0.3", "1 + $id * 0.01", "0", false},
        {"parameter space", "0", "1", "1", false},
    };
    constexpr int kStrands = 400;
    constexpr int kMost = 17;
    auto const scraggled = [](Case const& c, std::size_t grain) {
        StrandSpec spec;
        spec.roots = scatteredRoots(kStrands);
        spec.vertices = kMost;
        spec.normal = V3f(0.2f, 0.1f, 1.0f);
        auto strands = makeStrands("fur", spec);
        auto& counts = strands->getAttributeAs<int>("numVertices")->writable(0.0f);
        auto& P = strands->getAttributeAs<V3f>("P")->writable(0.0f);
        for (std::size_t s = 0; s < counts.size(); ++s)
        {
            counts[s] = static_cast<int>(s % (kMost + 1));
            std::size_t const root = s * kMost;
            if (s % 7 == 3)
                P[root + 1] = P[root];   // a first segment of no length
            if (s % 5 == 2)
                P[root + 4] = P[root + 3];
            for (std::size_t k = 0; k < kMost; ++k)
                P[root + k] += V3f(0.01f * float(k % 3), 0.02f * float(s % 4), 0.0f);
        }
        P[41 * kMost + 6].y = std::nanf("");
        NodeRun<zkQuorScraggle> run;
        run.set("scraggle", "0.4").set("scraggleRandom", "0.5").set("percent", "0.8");
        run.set("scraggleShift", c.shift).set("scraggleMultiplier", c.multiplier).set("space", c.space);
        run.setBoolean("maintainLength", c.maintainLength);
        zkQuorNodeEvaluation::ScopedEngineGrain const forced(grain);
        EXPECT_TRUE(run.run(strands));
        std::vector<V3f> result = positions(strands);
        for (float length : values<float>(strands, "length"))
            result.emplace_back(length);
        return result;
    };
    for (Case const& c : cases)
    {
        std::vector<V3f> const alone = scraggled(c, 1);
        std::vector<V3f> const batched = scraggled(c, kStrands);
        ASSERT_EQ(alone.size(), batched.size()) << c.name;
        EXPECT_EQ(std::memcmp(alone.data(), batched.data(), alone.size() * sizeof(V3f)), 0) << c.name;
        EXPECT_NE(alone[5], V3f(0.0f)) << c.name;
    }
}

// The offsets four or sixteen vertices at a time give the bits of one at a
// time: counts that leave a block part full, segments of no length and tiny
// ones (whose entries stay as they were), segments turned by more than a
// right angle from the path's direction and opposite it, huge ones and ones
// that are not numbers, directions that are tiny.
TEST(ScraggleNode, OffsetsInLanesGiveTheBitsOfOneAtATime)
{
    float const nan = std::nanf("");
    float const inf = std::numeric_limits<float>::infinity();
    V3f const segments[] = {V3f(0.1f, 0.2f, 1.0f),  V3f(0.0f),           V3f(1e-21f, 0.0f, 0.0f),
                            V3f(0.3f, 0.1f, -1.0f), V3f(0.0f, 0.0f, -2.0f), V3f(1e30f, 0.0f, 3e30f),
                            V3f(nan, 0.1f, 0.2f),   V3f(0.0f, inf, 0.0f),  V3f(-0.2f, 0.5f, 0.4f),
                            V3f(0.6f, -0.3f, 0.2f), V3f(0.05f, 0.0f, 0.3f)};
    V3f const directions[] = {V3f(0.0f, 0.0f, 1.0f), V3f(0.1f, 0.2f, 0.97f), V3f(1e-22f, 0.0f, 0.0f),
                              V3f(-0.3f, 0.2f, 0.9f)};
    std::size_t const kinds = sizeof segments / sizeof segments[0];
    for (std::size_t count : {0, 1, 3, 4, 6, 9, 17, 44})
    {
        std::vector<V3f> d(count), D(count), nu(count);
        for (std::size_t j = 0; j < count; ++j)
        {
            d[j] = segments[(j * 5 + count) % kinds];
            D[j] = directions[(j / 3 + count) % 4];
            float const x = float(j);
            nu[j] = V3f(0.5f * std::sin(x), 0.4f * std::cos(1.3f * x), 0.3f - 0.05f * x);
        }
        // Entries a segment of no length leaves alone keep this value.
        std::vector<V3f> oneByOne(count, V3f(7.0f, 8.0f, 9.0f));
        std::vector<V3f> const untouched = oneByOne;
        ZK::ScraggleOffsets::offsetsOneByOne(d.data(), D.data(), nu.data(), count, oneByOne.data());
        // Four lanes, and sixteen where the processor has them.
        for (bool wide : {false, true})
        {
            std::vector<V3f> lanes = untouched;
            bool const was = ZK::ScraggleOffsets::setWide(wide);
            ZK::ScraggleOffsets::offsets(d.data(), D.data(), nu.data(), count, lanes.data());
            ZK::ScraggleOffsets::setWide(was);
            EXPECT_TRUE(count == 0 || std::memcmp(lanes.data(), oneByOne.data(), count * sizeof(V3f)) == 0)
                << count << " vertices" << (wide ? ", wide" : "");
        }
        if (count >= 3)
        {
            EXPECT_NE(oneByOne, std::vector<V3f>(count, V3f(7.0f, 8.0f, 9.0f))) << count;
        }
    }
}

// "Maintain Length" run for several strands side by side gives the bits of
// one strand at a time: strands of every count from none to more than a
// register's lanes, more strands than lanes and a number that leaves lanes
// idle; first steps (from the root, which stays) that are tiny, of no length,
// huge, not numbers or infinite, after which the strand goes on alone;
// lengths of zero and -0.
TEST(ScraggleNode, LengthsKeptSideBySideGiveTheBitsOfOneStrandAtATime)
{
    float const nan = std::nanf("");
    float const inf = std::numeric_limits<float>::infinity();
    V3f const firstSteps[] = {V3f(1e-25f, 0.0f, 0.0f), V3f(0.0f),           V3f(1e30f, 0.0f, 3e30f),
                              V3f(nan, 0.1f, 0.2f),    V3f(0.0f, inf, 0.0f), V3f(0.0f, -3e-20f, 1e-20f),
                              V3f(-0.0f, 0.0f, 0.0f)};
    float const lengths[] = {0.5f, 0.0f, -0.0f, 2.5f, 1e-30f};
    std::size_t const kinds = sizeof firstSteps / sizeof firstSteps[0];
    // Strands of every count, and runs of strands of one count (which go in
    // lock step) among them.
    for (std::size_t strands : {0, 1, 3, 4, 5, 11, 40, 41})
    {
        std::vector<ZK::ScraggleOffsets::Chain> chains;
        std::vector<V3f> points;
        std::vector<float> kept;
        for (std::size_t s = 0; s < strands; ++s)
        {
            std::size_t const count = strands >= 40 && s % 12 < 8 ? 11 : (s * 7 + strands) % 19;
            chains.push_back({points.size(), count});
            // Every third strand starts at the origin with an odd step; the
            // others run in the lanes all along.
            bool const odd = s % 3 == 1;
            V3f p = odd ? V3f(0.0f) : V3f(float(s), 0.5f * float(s % 3), 0.0f);
            for (std::size_t k = 0; k < count; ++k)
            {
                bool const first = odd && k == 1;
                p += first ? firstSteps[(s / 3) % kinds] : V3f(0.1f * float(k % 4), 0.05f, 0.2f + 0.01f * float(s));
                points.push_back(p);
                if (k > 0)
                    kept.push_back(first ? lengths[(s / 3) % 5] : 0.2f + 0.03f * float(k));
            }
        }
        std::vector<V3f> oneByOne = points;
        std::vector<V3f> sideBySide = points;
        ZK::ScraggleOffsets::keepLengthsOneByOne(oneByOne.data(), chains.data(), chains.size(), kept.data());
        ZK::ScraggleOffsets::keepLengths(sideBySide.data(), chains.data(), chains.size(), kept.data());
        EXPECT_TRUE(points.empty() ||
                    std::memcmp(oneByOne.data(), sideBySide.data(), points.size() * sizeof(V3f)) == 0)
            << strands << " strands";
        if (strands >= 3)
        {
            EXPECT_NE(oneByOne, points) << strands;
        }
    }
}
