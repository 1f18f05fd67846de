/*
 * Runs the guide node on hand-built fibres and guides whose result can be worked out on paper, and
 * checks its batch copying to the bit against plain loops. The node moves the fibres in place: a
 * test keeps the object it passes in, runs the node, then reads positions and lengths from that
 * same object, so anything needed from before the run must be copied or built anew. The last tests
 * repeat the rotation and blending one guide and one vertex at a time, with and without the wide
 * lanes, and compare every float.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "execution/zkQuorNodeEvaluation.h"
#include "node_fixtures.h"
#include "nodes/zkQuorGuide.h"
#include "nodes/zkQuorGuideCopies.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorGroomSampleData.h"

using namespace nodetest;

namespace
{

using Attributes = std::vector<std::pair<std::string, float>>;

// The order of the entries matters, as tests change or erase them by index: 0 is the weight, 1 and
// 2 the radii, 3 the twist and 5 the random twist.
Attributes guideAttributes(float twist = 0.0f, float randomTwist = 0.0f)
{
    // The default fibre stands 0.1 from the guide, far inside the inner radius of 5, so it gets
    // the guide's full weight. Zero random factors keep the expected positions computable by hand.
    return {{"weight", 1.0f},          {"innerRadius", 5.0f},       {"outerRadius", 10.0f},
            {"twist", twist},          {"randomAttraction", 0.0f}, {"randomTwist", randomTwist}};
}

// One guide lying along +x from the origin (root normal +y), 5 vertices.
std::shared_ptr<zkQuorStrandSystem> bentGuide(Attributes const& attributes = guideAttributes())
{
    return strandSet({StrandSpec{V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)}}, 1, attributes);
}

// A fibre standing up +y from (0, 0, 0.1).
std::shared_ptr<ZK::GeoObject> fibre(V3f const& root = V3f(0.0f, 0.0f, 0.1f))
{
    // By default the fibre has five vertices one unit apart, so vertex j starts at height j and
    // the length is 4.
    return grownFibres({StrandSpec{root}});
}

} // namespace

TEST(GuideNode, DescribesItsType)
{
    ZK::TypeInfo const& info = *zkQuorTypeRegistry::global()->getTypeInfo("guide");
    EXPECT_EQ(info.niceName, "Guide");
    EXPECT_EQ(info.minInputs, 2);
    EXPECT_EQ(info.maxInputs, 2);
    // Fatal, because the lines below index the first two parameters.
    ASSERT_GE(info.parameters.size(), 2u);
    EXPECT_EQ(info.parameters[0].name, "weight");
    EXPECT_EQ(info.parameters[1].name, "maxClumpInfluences");
    EXPECT_EQ(info.parameters[1].value, "1");
}

TEST(GuideNode, UnusableGuideSetsFailTheNode)
{
    Attributes partial = guideAttributes();
    // The higher index goes first. Erasing index 3 first would move randomTwist from 5 to 4, and
    // the second erase would miss it.
    partial.erase(partial.begin() + 5);   // randomTwist
    partial.erase(partial.begin() + 3);   // twist
    struct Case
    {
        char const* name;
        std::shared_ptr<zkQuorData> guides;
        std::string errors;
    };
    std::string const general = "An error has occurred reading the input guide set.\n";
    // Both missing attributes have to be reported, followed by the general message, so the node
    // may not stop at the first one it finds.
    Case const cases[] = {
        {"no strand system", std::make_shared<zkQuorData>(), general},
        {"a groom", blockWithSystem(strandSet({StrandSpec{}}, 0, guideAttributes())), general},
        {"missing attributes", blockWithSystem(strandSet({StrandSpec{}}, 1, partial)),
         "Input guides are missing the twist attribute.\nInput guides are missing the randomTwist attribute.\n" +
             general},
    };
    for (Case const& c : cases)
    {
        // A node of its own for each case keeps error text from piling up across cases.
        NodeInGraph fixture("guide");
        EXPECT_EQ(fixture.run({blockWith({fibre()}), c.guides}), nullptr) << c.name;
        EXPECT_TRUE(fixture.node->isError()) << c.name;
        EXPECT_EQ(fixture.node->errorText(), c.errors) << c.name;
    }
}

TEST(GuideNode, FibresFollowTheGuideSideBySide)
{
    // No attraction: the fibre keeps its offset (0, 0, 0.1) from the guide.
    for (int influences : {0, -3, 1})
    {
        NodeInGraph fixture("guide");
        fixture.setInt("maxClumpInfluences", influences);
        auto fur = fibre();
        fixture.run({blockWith({fur}), blockWithSystem(bentGuide())});
        EXPECT_FALSE(fixture.node->isError());
        auto const P = positions(fur);
        // The root is compared exactly: guides bend a fibre but never move its first vertex.
        EXPECT_EQ(P[0], V3f(0.0f, 0.0f, 0.1f));
        for (int j = 1; j < 5; ++j)
            EXPECT_LT((P[std::size_t(j)] - V3f(float(j), 0.0f, 0.1f)).length(), 1e-3f) << influences << " " << j;
        // The attribute is expected to hold the length of the moved fibre, here four unit steps
        // along +x.
        EXPECT_NEAR(valuesOf<float>(*fur, "length")[0], 4.0f, 1e-3f);
    }
}

// Two guides one unit either side of a fibre standing up +y from the origin:
// one lies along +x, the other along +z, so that their copies of the fibre
// (its offset carried along each guide) run along x and along z. Without
// attraction the fibre becomes A + w·Σ ω_g·(copy_g − A), the guide weights ω
// divided by their sum only when it exceeds 1.
TEST(GuideNode, OverlappingGuidesBlendByTheirWeights)
{
    struct Case
    {
        char const* what;
        float guideWeight;
        char const* weight;
        V3f perUnit;   // the fibre's vertex j lands at j * perUnit
    };
    // With A = (0, j, 0) and copies at (j, 0, 0) and (0, 0, j), two weights of 0.3 leave 0.4 of A.
    // Two weights of 0.8 sum to 1.6 and shrink to 0.5 each, which leaves none of A. Halving the
    // node's weight then gives 0.25 + 0.5 + 0.25.
    Case const cases[] = {
        {"a total weight below 1 keeps the rest of the fibre's own shape", 0.3f, "1", V3f(0.3f, 0.4f, 0.3f)},
        {"a total above 1 is shared out", 0.8f, "1", V3f(0.5f, 0.0f, 0.5f)},
        {"the node's weight scales the blend", 0.8f, "0.5", V3f(0.25f, 0.5f, 0.25f)},
        {"weights above 1 act as 1", 0.8f, "3", V3f(0.5f, 0.0f, 0.5f)},
    };
    for (Case const& c : cases)
    {
        Attributes attributes = guideAttributes();
        // The indices follow the order of guideAttributes.
        attributes[0].second = c.guideWeight;
        attributes[1].second = 2.0f;   // inner radius: full weight at one unit
        attributes[2].second = 3.0f;
        auto const guides = strandSet({StrandSpec{V3f(-1.0f, 0.0f, 0.0f), V3f(1.0f, 0.0f, 0.0f), 6, 1.0f},
                                       StrandSpec{V3f(1.0f, 0.0f, 0.0f), V3f(0.0f, 0.0f, 1.0f), 6, 1.0f}},
                                      1, attributes);
        NodeInGraph fixture("guide");
        // Without attracting guides the profile plays no part, which leaves the blend weights
        // alone to decide the result.
        fixture.setInt("maxClumpInfluences", 0);
        fixture.set("weight", c.weight);
        auto fur = fibre(V3f(0.0f));
        fixture.run({blockWith({fur}), blockWithSystem(guides)});
        ASSERT_FALSE(fixture.node->isError()) << c.what;
        auto const P = positions(fur);
        for (int j = 0; j < 5; ++j)
            EXPECT_LT((P[std::size_t(j)] - c.perUnit * float(j)).length(), 1e-5f)
                << c.what << ", vertex " << j << ": " << P[std::size_t(j)];
        // The blended fibre is straight, so its length is four times one step: for the first case
        // 4 x sqrt(0.34), about 2.33.
        EXPECT_NEAR(valuesOf<float>(*fur, "length")[0], 4.0f * c.perUnit.length(), 1e-4f) << c.what;
    }
}

TEST(GuideNode, AProfileOfZeroDrawsTheFibreOntoTheGuide)
{
    auto guides = bentGuide();
    // A single point makes the profile 0 along the whole guide. The profile is the share of the
    // offset that is kept, so 0 keeps none and 1 all of it.
    ZK::Curve<float> none;
    none.addPoint(0.0f, 0.0f, ZK::Curve<float>::Linear);
    none.preparePoints();
    guides->strands[0].attractionProfile = none;

    // maxClumpInfluences stays at its default of 1, so the only guide does attract.
    NodeInGraph fixture("guide");
    auto fur = fibre();
    fixture.run({blockWith({fur}), blockWithSystem(guides)});
    auto const P = positions(fur);
    // Starts at 1, as the root keeps its offset of 0.1 while the vertices after it lie on the
    // guide.
    for (int j = 1; j < 5; ++j)
        EXPECT_LT((P[std::size_t(j)] - V3f(float(j), 0.0f, 0.0f)).length(), 1e-3f) << j;
}

TEST(GuideNode, TwistTurnsTheOffsetAboutTheGuide)
{
    NodeInGraph fixture("guide");
    fixture.setInt("maxClumpInfluences", 0);
    auto fur = fibre();
    fixture.run({blockWith({fur}), blockWithSystem(bentGuide(guideAttributes(1.0f)))});
    // The angle is a full turn times strandu times the twist, which is 1 here. Turning (0, 0, 0.1)
    // by a quarter about +x gives (0, -0.1, 0).
    auto const P = positions(fur);
    // strandu 0.25, 0.5, 1: a quarter, a half and a full turn about +x.
    EXPECT_LT((P[1] - V3f(1.0f, -0.1f, 0.0f)).length(), 1e-3f);
    EXPECT_LT((P[2] - V3f(2.0f, 0.0f, -0.1f)).length(), 1e-3f);
    EXPECT_LT((P[4] - V3f(4.0f, 0.0f, 0.1f)).length(), 1e-3f);
}

TEST(GuideNode, FibresWithoutInfluenceAreUnchanged)
{
    struct Case
    {
        char const* name;
        V3f root;
        V3f normal;
        float weight;
    };
    // The guide's outer radius is 10, so a root 20 away is out of reach. The guide's normal is +y,
    // so a fibre whose normal is -y faces away from it. The third case is within reach and rules
    // out the guide through the node's weight alone.
    Case const cases[] = {
        {"outside the outer radius", V3f(0.0f, 0.0f, 20.0f), V3f(0, 1, 0), 1.0f},
        {"facing away", V3f(0.0f, 0.0f, 0.1f), V3f(0, -1, 0), 1.0f},
        {"weight 0", V3f(0.0f, 0.0f, 0.1f), V3f(0, 1, 0), 0.0f},
    };
    for (Case const& c : cases)
    {
        NodeInGraph fixture("guide");
        fixture.set("weight", c.weight);
        auto fur = fibre(c.root);
        setValues(*fur, "Nundef", std::vector<V3f>{c.normal});
        // Deliberately not the true length of 4: if the node measured an untouched fibre again,
        // the 7 would be lost.
        setValues(*fur, "length", std::vector<float>{7.0f});
        auto const before = positions(fur);
        fixture.run({blockWith({fur}), blockWithSystem(bentGuide())});
        auto const P = positions(fur);
        for (std::size_t j = 0; j < P.size(); ++j)
            EXPECT_LT((P[j] - before[j]).length(), 1e-5f) << c.name << " " << j;
        // For weight 0 only the positions are checked, not whether the length attribute is
        // rewritten.
        if (c.weight != 0.0f)
        {
            EXPECT_EQ(valuesOf<float>(*fur, "length")[0], 7.0f) << c.name;
        }
    }
}

TEST(GuideNode, DegenerateGuidesAndFibresGiveNoNaN)
{
    // A guide of no length, a single-vertex fibre and a fibre without any
    // reference normal.
    auto collapsed = strandSet({StrandSpec{V3f(0.0f), V3f(1, 0, 0), 5, 0.0f}}, 1, guideAttributes(1.0f));
    NodeInGraph fixture("guide");
    auto fur = grownFibres({StrandSpec{V3f(0.0f, 0.0f, 0.1f)}, StrandSpec{V3f(0.1f, 0.0f, 0.0f), V3f(0, 1, 0), 1}});
    fixture.run({blockWith({fur}), blockWithSystem(collapsed)});
    EXPECT_FALSE(fixture.node->isError());
    EXPECT_TRUE(allFinite(positions(fur)));
    // The second fibre has a single vertex and therefore no segment to measure.
    EXPECT_EQ(valuesOf<float>(*fur, "length")[1], 0.0f);

    NodeInGraph bare("guide");
    auto imported = fibre();
    // All three go, since any one of them left in place could still give the fibre a reference
    // normal. The node must then succeed and leave the positions exactly as they were.
    imported->removeAttribute("Nundef");
    imported->removeAttribute("N");
    imported->removeAttribute("motion_rotation");
    auto const before = positions(imported);
    bare.run({blockWith({imported}), blockWithSystem(bentGuide())});
    EXPECT_FALSE(bare.node->isError());
    EXPECT_EQ(positions(imported), before);
}

TEST(GuideNode, FibresWithoutPlacementOrRestRootFollowAsWithIdentity)
{
    // One attribute is taken away at a time, and each result must equal that of the complete
    // fibre. The guide has no twist, so losing strandu cannot turn the offset.
    for (char const* missing : {"motion_offset", "motion_rotation", "Pundef", "rootID", "strandu"})
    {
        NodeInGraph fixture("guide");
        fixture.setInt("maxClumpInfluences", 0);
        auto fur = fibre();
        fur->removeAttribute(missing);
        fixture.run({blockWith({fur}), blockWithSystem(bentGuide())});
        auto const P = positions(fur);
        for (int j = 1; j < 5; ++j)
            EXPECT_LT((P[std::size_t(j)] - V3f(float(j), 0.0f, 0.1f)).length(), 1e-3f) << missing << " " << j;
    }
}

TEST(GuideNode, ResultsAreTheSameAtAnyThreadCount)
{
    // The roots run from x = 0 to 5.999 and the guides stand at x = 0 to 4, so each fibre is
    // within the outer radius of all five guides and its result is a sum whose rounding depends on
    // the order of the terms.
    auto fibres = [] {
        std::vector<StrandSpec> specs;
        for (int i = 0; i < 6000; ++i)
            specs.push_back({V3f(0.001f * float(i), 0.0f, 0.2f), V3f(0, 1, 0), 5, 0.3f});
        return grownFibres(specs);
    };
    expectSameAtAnyThreadCount(
        [&] {
            std::vector<StrandSpec> guides;
            for (int i = 0; i < 5; ++i)
                guides.push_back({V3f(float(i), 0.0f, 0.0f), V3f(0.3f, 1.0f, 0.1f).normalized(), 6, 0.5f});
            NodeInGraph fixture("guide");
            fixture.setInt("maxClumpInfluences", 2);
            // The weight varies along the fibre, from 0.5 at the root to 1 at the tip, so the
            // expression has to be evaluated per vertex.
            fixture.set("weight", "0.5 + 0.5 * $strandu");
            // New fibres for every run, because the node writes into them; a second run on the
            // same object would bend fibres that are already bent.
            auto fur = fibres();
            fixture.run({blockWith({fur}), blockWithSystem(strandSet(guides, 1, guideAttributes(0.7f, 0.5f)))});
            return positions(fur);
        },
        positions(fibres()));
}

// --- Bits of the batch copies -------------------------------------------------

namespace
{

// Comparing bits is stricter than comparing floats, as 0 and -0 differ, and it lets two NaNs of
// the same pattern count as equal. memcpy reads the bits without breaking the aliasing rules.
std::uint32_t bitsOf(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Whether two point lists are the same to the bit, with the first difference.
::testing::AssertionResult sameBits(std::vector<V3f> const& got, std::vector<V3f> const& expected)
{
    // The sizes must agree before the loop may use one index for both lists.
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " points against " << expected.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (bitsOf(got[i][c]) != bitsOf(expected[i][c]))
                return ::testing::AssertionFailure() << "point " << i << " component " << c << ": " << got[i][c]
                                                     << " against " << expected[i][c];
    return ::testing::AssertionSuccess();
}

// Runs body with the 512-bit lanes on (where the processor has them) and off.
template <typename Body>
void onEveryPath(Body const& body)
{
    for (bool wide : {true, false})
    {
        // Without the wide lanes only the plain pass runs, so the body is called at least once on
        // any processor.
        if (wide && !ZK::GuideCopies::wideAvailable())
            continue;
        ZK::GuideCopies::setWide(wide);
        body(wide ? "512-bit lanes" : "plain lanes");
    }
    // Leaves the wide lanes switched on for the tests that follow. An ASSERT that fails inside the
    // body returns from the body alone, so this line is still reached.
    ZK::GuideCopies::setWide(true);
}

} // namespace

// The batch copies against the one-at-a-time step: Imath's setRotation and
// rotations, over tangents that reach every path of the lanes (no length,
// lengths too short to normalise directly, non-finite ones, directions more
// than a right angle apart and exactly opposite) and counts that fill no
// register evenly; every other guide's tangents are given as chords, which
// the copies normalise first (lengths that overflow when squared included).
TEST(GuideCopies, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const tiny = std::numeric_limits<float>::denorm_min();
    // The smallest floats and those near 1e-20 lose their squared length to underflow or to
    // denormal precision, while 3e30 squared is beyond the float range. Opposite pairs such as +x
    // and -x leave the axis of the shortest rotation undefined.
    std::vector<V3f> const kinds = {
        V3f(0.3f, 0.9f, 0.1f),   V3f(0.31f, 0.88f, 0.12f), V3f(-0.3f, -0.9f, -0.1f), V3f(0.0f),
        V3f(tiny, 0.0f, tiny),   V3f(1e-20f, 2e-20f, 0.0f), V3f(nan, 0.0f, 1.0f),    V3f(inf, 1.0f, 0.0f),
        V3f(0.0f, 0.0f, -1.0f),  V3f(1.0f, 0.0f, 0.0f),     V3f(-1.0f, 0.0f, 0.0f),   V3f(0.2f, -0.7f, 0.6f),
        V3f(3e30f, 3e30f, 1.0f), V3f(0.0f, 1.0f, 0.0f),
    };
    for (std::size_t guides : {1u, 3u, 5u, 9u, 13u, 16u, 18u, 31u})
        for (std::size_t steps : {1u, 4u, 7u, 19u})
        {
            std::size_t const count = guides * steps;
            // Two layouts are in use. Tangents and points are stored guide by guide, at i * steps
            // + j. Cosines, sines, scales and the output are stored step by step in rows of this
            // many lanes, at j * lanes + i.
            std::size_t const lanes = ZK::GuideCopies::lanesFor(guides);
            ASSERT_GE(lanes, guides);
            std::vector<V3f> tangents(count), points(count), starts(guides), offsets(guides);
            std::vector<unsigned char> chords(guides);
            for (std::size_t i = 0; i < guides; ++i)
                chords[i] = i % 2;
            std::vector<float> cosines(lanes * steps), sines(lanes * steps), scales(lanes * steps);
            for (std::size_t k = 0; k < count; ++k)
            {
                tangents[k] = kinds[(k * 7 + guides) % kinds.size()];
                points[k] = V3f(0.1f * float(k), 1.0f - 0.01f * float(k), 0.5f);
            }
            for (std::size_t r = 0; r < lanes * steps; ++r)
            {
                // This is already the half angle: cosine and sine go straight into a quaternion,
                // and taking both from one angle keeps it at unit length. Lanes beyond the last
                // guide are filled as well.
                float const angle = 0.37f * float(r);
                cosines[r] = std::cos(angle);
                sines[r] = std::sin(angle);
                // Every third scale is exactly 1, the others lie between 0.25 and 0.65, so scaled
                // and unscaled offsets mix within a row.
                scales[r] = r % 3 == 0 ? 1.0f : 0.25f + 0.1f * float(r % 5);
            }
            for (std::size_t i = 0; i < guides; ++i)
            {
                starts[i] = kinds[(i * 5 + steps) % kinds.size()].normalized();
                offsets[i] = V3f(0.2f, -0.1f * float(i), 0.05f);
            }

            std::vector<V3f> expected(count);
            for (std::size_t i = 0; i < guides; ++i)
            {
                // d is the offset as carried along so far and T the tangent of the step before.
                // Both pass from step to step, so the steps of one guide cannot be reordered.
                V3f d = offsets[i];
                V3f T = starts[i];
                for (std::size_t j = 0; j < steps; ++j)
                {
                    std::size_t const k = i * steps + j;
                    std::size_t const r = j * lanes + i;
                    // A chord is normalised twice on purpose. The copies first turn it into a
                    // tangent and then treat it like any other, and a second normalisation can
                    // still change the last bit.
                    V3f const T1 = (chords[i] ? tangents[k].normalized() : tangents[k]).normalized();
                    // False for zero vectors and also for NaN, since comparisons with NaN are
                    // false. The offset then goes on without being turned.
                    if (T.length2() > 0.0f && T1.length2() > 0.0f)
                    {
                        Imath::Quatf carry;
                        carry.setRotation(T, T1);
                        d = ZK::rotate(carry, d);
                    }
                    // The twist acts on a copy of d, so it is measured afresh at each step and
                    // does not build up along the guide.
                    V3f offset = ZK::rotate(Imath::Quatf(cosines[r], T1 * sines[r]), d);
                    offset *= scales[r];
                    expected[k] = points[k] + offset;
                    // Also done when T1 has no length, so that the following step cannot carry the
                    // offset either.
                    T = T1;
                }
            }

            onEveryPath([&](char const* path) {
                std::vector<float> x(lanes * steps), y(lanes * steps), z(lanes * steps);
                // The tangents and points reach the copies through these rows, not as arguments,
                // so they are put in again for each path before the call.
                ZK::GuideCopies::Rows const rows = ZK::GuideCopies::rows(guides, steps);
                for (std::size_t i = 0; i < guides; ++i)
                    for (std::size_t j = 0; j < steps; ++j)
                        rows.put(j * lanes + i, tangents[i * steps + j], points[i * steps + j]);
                ZK::GuideCopies::copies(ZK::GuideCopies::Copies{starts.data(), offsets.data(), cosines.data(),
                                                                  sines.data(), scales.data(), chords.data()},
                                         guides, steps, x.data(), y.data(), z.data());
                std::vector<V3f> got(count);
                for (std::size_t i = 0; i < guides; ++i)
                    for (std::size_t j = 0; j < steps; ++j)
                    {
                        // Goes back to the guide by guide order of the expected points. The
                        // padding lanes are not compared.
                        std::size_t const r = j * lanes + i;
                        got[i * steps + j] = V3f(x[r], y[r], z[r]);
                    }
                EXPECT_TRUE(sameBits(got, expected)) << path << ", " << guides << " guides of " << steps << " steps";
            });
        }
}

namespace
{

// The Guide node's blend of one fibre done step by step with the guide
// set's one-at-a-time curve reads and Imath's rotations, for guides without
// random factors (so that the fibre's random draw does not matter) and an
// identity placement.
std::vector<V3f> followStepByStep(zkQuorStrandSystem& guides, std::vector<V3f> const& P,
                                  std::vector<float> const& strandu, V3f const& restRoot, V3f const& restNormal,
                                  float weight, std::size_t attracting)
{
    std::vector<V3f> result = P;
    ZK::QuorGroomSampleData data;
    // Fills data with the guides in reach and their weights. The total is the share of the fibre
    // handed over to them.
    float const total = guides.getGuideWeightValues(restRoot, restNormal, data);
    std::size_t const n = P.size();
    // Written as a negation so that a NaN total is caught too. A fibre of fewer than two vertices
    // has nothing to move beyond its root.
    if (!(total > 0.0f) || n < 2)
        return result;
    std::vector<float> const& twist = guides.strandAttributes.getAttributeAs<float>("twist")->readable(0.0f);
    float const w = std::min(1.0f, weight);
    std::vector<V3f> B(n);
    B[0] = P[0];
    // The fibre keeps what the guides do not claim: with w = 0.9 and a total of 1, a tenth of its
    // own position.
    for (std::size_t j = 1; j < n; ++j)
        B[j] = P[j] * (1.0f - w * total);
    for (std::size_t i = 0; i < data.count; ++i)
    {
        auto const g = static_cast<std::size_t>(data.guideIndices[i]);
        zkQuorStrand& guide = guides.strands[g];
        // The offset between the roots is what gets carried along the guide; each later vertex is
        // placed from it and not from the fibre's own offset there.
        V3f d = P[0] - guide.interpolateAtParam(0.0f);
        V3f T = guide.vinterpolateAtParam(0.0f).normalized();
        float sigma = 0.0f;
        for (std::size_t j = 1; j < n; ++j)
        {
            // sigma is the distance walked along the fibre, and the guide is read at that same
            // distance. A repeated vertex adds nothing, so the guide is read twice at one place.
            sigma += (P[j] - P[j - 1]).length();
            V3f const T1 = guide.vinterpolate(sigma).normalized();
            if (T.length2() > 0.0f && T1.length2() > 0.0f)
            {
                Imath::Quatf carry;
                carry.setRotation(T, T1);
                d = ZK::rotate(carry, d);
            }
            // strandu times twist is a float product and only then widened to double; the
            // narrowing comes last. Another order could round differently and change the bits.
            float const theta = static_cast<float>(2.0 * M_PI * static_cast<double>(strandu[j] * twist[g]));
            V3f offset = ZK::rotate(Imath::Quatf(std::cos(0.5f * theta), T1 * std::sin(0.5f * theta)), d);
            // Only the first guides listed in data attract; the others contribute their copy with
            // the offset at full size.
            if (i < attracting)
            {
                // A guide without length has no fraction along it, so the profile is read at its
                // end instead of dividing by zero.
                float const a =
                    guide.attractionProfile.getValue(guide.length > 0.0f ? sigma / guide.length : 1.0f);
                // c is the pull towards the guide: a profile of 0.2 gives 0.8, and the offset
                // shrinks to a fifth. Values above 1 do not push the fibre outwards. The factor
                // stays 1 - c rather than a, because the detour through c can differ from a in the
                // last bit.
                float const c = a > 1.0f ? 0.0f : 1.0f - a;
                if (c > 0.0f)
                    offset *= 1.0f - c;
            }
            B[j] += (guide.interpolate(sigma) + offset) * (data.weights[i] * w);
            T = T1;
        }
    }
    // The placement is the identity, but the arithmetic is kept: subtracting B[0] and adding it
    // back can round to another value than B[j] itself.
    Imath::M33f const inverse = Imath::M33f().inverse();
    for (std::size_t j = 1; j < n; ++j)
        result[j] = (B[j] - B[0]) * inverse + B[0] - V3f(0.0f);
    return result;
}

} // namespace

// The node lays its copies along all of a fibre's guides at once, reads the
// guides' roots once and shares a twist between guides that turn at the same
// rate; its fibres must still get the bits of the step-by-step blend. The
// guides bend (sharper than a right angle, and back on themselves), one has
// no length, one a single vertex and one a repeated vertex; some share a
// twist; the fibres run past the guides' tips, have from one to seventeen
// vertices and one a segment of no length.
TEST(GuideNode, CopiesHaveTheBitsOfTheStepByStepBlend)
{
    // In order: a bend, a guide that doubles back from y = 1 to 0.2, three equal points, a single
    // vertex, a repeated vertex, and a longer zigzag.
    std::vector<std::vector<V3f>> const shapes = {
        {V3f(0.0f), V3f(0.0f, 1.0f, 0.0f), V3f(0.5f, 1.5f, 0.0f), V3f(1.5f, 1.6f, 0.2f), V3f(2.0f, 1.0f, 0.5f)},
        {V3f(0.3f, 0.0f, 0.0f), V3f(0.3f, 1.0f, 0.0f), V3f(0.3f, 0.2f, 0.0f), V3f(0.4f, 1.3f, 0.1f)},
        {V3f(0.0f, 0.0f, 0.3f), V3f(0.0f, 0.0f, 0.3f), V3f(0.0f, 0.0f, 0.3f)},
        {V3f(-0.2f, 0.0f, 0.1f)},
        {V3f(0.1f, 0.0f, -0.2f), V3f(0.2f, 0.8f, -0.2f), V3f(0.2f, 0.8f, -0.2f), V3f(0.1f, 1.6f, 0.3f)},
        {V3f(-0.3f, 0.0f, -0.1f), V3f(-0.4f, 0.6f, 0.0f), V3f(-0.2f, 1.2f, 0.3f), V3f(-0.6f, 1.9f, 0.2f),
         V3f(-0.3f, 2.5f, 0.6f), V3f(-0.9f, 3.0f, 0.4f)},
    };
    // One value per shape. Guides 0 and 2 turn at the same rate, as do 1 and 4; a twist of 0 and a
    // negative one are included.
    std::vector<float> const twists = {0.5f, 1.25f, 0.5f, 0.0f, 1.25f, -0.75f};
    auto guideSet = [&](int influences) {
        std::vector<StrandSpec> roots;
        // Each strand is created with one vertex at its root and gets its real shape further down.
        for (auto const& shape : shapes)
            roots.push_back({shape[0], V3f(0.0f, 1.0f, 0.0f), 1});
        Attributes attributes = guideAttributes();
        attributes[1].second = 0.5f;   // inner radius
        attributes[2].second = 2.0f;   // outer radius
        auto guides = strandSet(roots, 1, attributes, influences);
        for (std::size_t g = 0; g < shapes.size(); ++g)
        {
            guides->strands[g].setAllRawPositions(shapes[g]);
            // The length has to follow the new positions, since the attraction divides the
            // distance by it.
            guides->strands[g].recomputeLength();
        }
        guides->strandAttributes.getAttributeAs<float>("twist")->writable(0.0f) = twists;
        // Rises from 0.2 at the root to 1.4 at the tip and passes 1 at two thirds of the guide, so
        // one fibre can meet both the attracted and the unattracted part.
        ZK::Curve<float> ramp;
        ramp.addPoint(0.0f, 0.2f, ZK::Curve<float>::Linear);
        ramp.addPoint(1.0f, 1.4f, ZK::Curve<float>::Linear);
        ramp.preparePoints();
        guides->strands[0].attractionProfile = ramp;
        guides->strands[5].attractionProfile = ramp;
        return guides;
    };
    // In runs, fibres come three at a time with the same vertex count.
    auto fibres = [](bool runs) {
        std::vector<StrandSpec> specs;
        int const counts[] = {1, 2, 3, 5, 8, 11, 17};
        for (int f = 0; f < 21; ++f)
            specs.push_back({V3f(0.05f * float(f % 7) - 0.15f, 0.0f, 0.04f * float(f / 7) - 0.04f),
                             V3f(0.1f * float(f % 3), 1.0f, 0.05f * float(f % 4)).normalized(),
                             counts[(runs ? f / 3 : f) % 7], 0.15f + 0.05f * float(f % 5)});
        auto fur = grownFibres(specs);
        // A repeated vertex: a segment of no length.
        std::vector<V3f> P = positions(fur);
        std::vector<int> const roots = valuesOf<int>(*fur, "rootID");
        // Picks a fibre with at least three vertices in either order: index 10 has 10 / 3 = 3 and
        // so 5 vertices, index 5 has 11. Vertices 1 and 2 would not both exist in the shortest
        // fibres.
        std::size_t const repeated = runs ? 10 : 5;
        P[std::size_t(roots[repeated]) + 2] = P[std::size_t(roots[repeated]) + 1];
        setValues(*fur, "P", P, AT::Vertex);
        return fur;
    };

    // With at most three guides a fibre's copies take four lanes, with six
    // eight; in one range of strands the fibres are laid side by side.
    for (int influences : {9, 3})
        for (bool runs : {false, true})
            onEveryPath([&](char const* path) {
                SCOPED_TRACE(std::to_string(influences) + " influences" + (runs ? ", runs in one range" : ""));
                // Guides and fibres are built again for each path, since the node has moved the
                // fibres of the pass before.
                auto guides = guideSet(influences);
                auto fur = fibres(runs);
                NodeInGraph fixture("guide");
                // The influence count of 2 and the weight of 0.9 must match the last two arguments
                // of followStepByStep below.
                fixture.setInt("maxClumpInfluences", 2);
                fixture.set("weight", "0.9");
                {
                    // The grain is changed for the run alone and ends with this block. At 1000 it
                    // exceeds the 21 fibres, so they all fall into one range.
                    std::optional<zkQuorNodeEvaluation::ScopedEngineGrain> oneRange;
                    if (runs)
                        oneRange.emplace(1000);
                    fixture.run({blockWith({fur}), blockWithSystem(guides)});
                }
                ASSERT_FALSE(fixture.node->isError());

                // The same call gives the same fibres, so this is the input as it was before the
                // node moved it.
                auto const before = fibres(runs);
                std::vector<V3f> const P = positions(before);
                std::vector<float> const strandu = valuesOf<float>(*before, "strandu");
                std::vector<int> const counts = valuesOf<int>(*before, "numVertices");
                std::vector<int> const roots = valuesOf<int>(*before, "rootID");
                std::vector<V3f> const rest = valuesOf<V3f>(*before, "Pundef");
                std::vector<V3f> const normals = valuesOf<V3f>(*before, "Nundef");
                std::vector<V3f> expected;
                for (std::size_t s = 0; s < counts.size(); ++s)
                {
                    auto const first = static_cast<std::ptrdiff_t>(roots[s]);
                    auto const last = first + counts[s];
                    std::vector<V3f> const shape =
                        followStepByStep(*guides, std::vector<V3f>(P.begin() + first, P.begin() + last),
                                         std::vector<float>(strandu.begin() + first, strandu.begin() + last), rest[s],
                                         normals[s], 0.9f, 2);
                    // Appended in fibre order, which is how the node's buffer is laid out, so the
                    // two lists can be compared element by element.
                    expected.insert(expected.end(), shape.begin(), shape.end());
                }
                EXPECT_TRUE(sameBits(positions(fur), expected)) << path;
                // Guards against an empty success: if neither the node nor the reference moved
                // anything, the check above would pass as well.
                EXPECT_FALSE(sameBits(positions(fur), P)) << path << ": the fibres were not moved";
            });
}
