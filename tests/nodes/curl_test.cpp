/*
 * Checks how the curl node displaces the vertices of fibre strands, and how it rewrites their
 * "length". The node works in place on the object it is given, so the tests copy the positions
 * first, run the node and compare the differences with offsets worked out by hand. Simple straight
 * strands cover the parameters and the edge cases. The later tests bend and degrade the strands
 * and demand equal bits, once against a plain vertex-by-vertex calculation and once between
 * strands run together and strands run singly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "geometry/zkStrandLayout.h"
#include "modifier_fixture.h"
#include "nodes/zkQuorCurl.h"
#include "seeding_rule.h"
#include "strands/zkQuorStrand.h"

using namespace ModifierTest;

namespace
{

// Two straight strands along z, 5 vertices one unit apart.
std::shared_ptr<ZK::GeoObject> straightStrands(int count = 2)
{
    // Apart from the roots the fixture's defaults stand: vertices at z = 0 to 4, a root normal
    // along z and a length of 4.
    StrandSpec spec;
    spec.roots = rootsAlongX(count);
    return makeStrands("fur", spec);
}

} // namespace

TEST(CurlNode, IdentityAndParameters)
{
    NodeRun<zkQuorCurl> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "curl", "Curl", true);
    EXPECT_EQ(node.inputName(0), "Input");
    FloatParameterRow const rows[] = {
        {"curl", "Curl", 0.1f, 0, 1},         {"curlRandom", "Curl Random", 0, 0, 1},
        {"phaseRandom", "Phase Random", 0, 0, 1}, {"rootCurl", "Root Curl", 1, 0, 1},
        {"tipCurl", "Tip Curl", 1, 0, 1},     {"length", "Length", 1, 0, 10},
        {"lengthRandom", "Length Random", 0, 0, 1}, {"uscale", "U Scale", 1, 0, 10},
        {"vscale", "V Scale", 1, 0, 10},
    };
    expectFloatParameters(node, rows);
    // Collects the names from the tab called "Parameters". If there is no such tab the vector
    // stays empty, and the size check stops the test before anything is indexed.
    std::vector<std::string> order;
    for (auto const& tab : node.tabs())
        if (tab.name == "Parameters")
            order = tab.parameterNames;
    ASSERT_EQ(order.size(), 11u);
    // The nine float rows come first and in the table's order, so the table fixes both the values
    // and the layout. The two parameters of other types follow at places 9 and 10.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(order[i], rows[i].key);
    EXPECT_EQ(order[9], "maintainLength");
    EXPECT_FALSE(node.getParameterPtr("maintainLength")->asBoolean());
    EXPECT_EQ(order[10], "upvector");
    EXPECT_EQ(node.getParameterPtr("upvector")->asVector(), V3f(0, 1, 0));
}

// Straight strand along z, root normal z, up y: the up axis is y and the side
// axis T x U is -x. With one turn per 4 units and vertices one unit apart the
// offsets of vertices 1..4 turn by quarter turns from the side axis toward up.
TEST(CurlNode, StraightStrandBecomesAHelixOfTheCurlRadius)
{
    auto strands = straightStrands();
    // This has to be a copy: the run writes into the same attribute, and a reference would make
    // the differences below zero.
    auto const before = positions(strands);
    NodeRun<zkQuorCurl> run;
    run.set("curl", "0.25").set("length", "4");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    float const a = 0.25f;
    // With angle t the offset is a * (cos t * side + sin t * up), where side is -x and up is y.
    // Vertex 1 has t = 90 degrees and gives +y; vertex 2 has 180 degrees and gives +x. The root
    // stays where it is.
    V3f const expected[] = {V3f(0, 0, 0), V3f(0, a, 0), V3f(a, 0, 0), V3f(0, -a, 0), V3f(-a, 0, 0)};
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 5; ++k)
        {
            std::size_t const v = static_cast<std::size_t>(5 * s + k);
            expectNear(P[v] - before[v], expected[k], 1e-5f, "vertex " + std::to_string(k));
        }
    // "length" is measured along the curled vertices, so it is longer than the 4 units of the
    // straight strand.
    EXPECT_NEAR(values<float>(strands, "length")[0], strandLength(P, 0, 5), 1e-6f);
}

TEST(CurlNode, ScalesShapeTheOffsetAndTheProfileRunsRootToTip)
{
    struct Case
    {
        char const* uscale;
        char const* vscale;
        char const* rootCurl;
        char const* tipCurl;
        // Two vertices suffice to separate the axes: at a quarter turn the side part is zero and
        // only vscale shows, at a half turn the up part is zero and only uscale shows.
        V3f vertex1;  // offset of vertex 1 (u = 0.25, a quarter turn)
        V3f vertex2;  // offset of vertex 2 (u = 0.5, a half turn)
    };
    // The profile blends from rootCurl to tipCurl by u. With root 0 and tip 1, vertex 1 gets 0.25
    // * 1 + 0.75 * 0 = 0.25 of the amplitude and vertex 2 gets 0.5, which the fourth case expects.
    float const a = 0.2f;
    Case const cases[] = {
        {"1", "0", "1", "1", V3f(0, 0, 0), V3f(a, 0, 0)},     // side axis only
        {"0", "1", "1", "1", V3f(0, a, 0), V3f(0, 0, 0)},     // up axis only (a planar wave)
        {"2", "1", "1", "1", V3f(0, a, 0), V3f(2 * a, 0, 0)}, // elliptical
        {"1", "1", "0", "1", V3f(0, 0.25f * a, 0), V3f(0.5f * a, 0, 0)},
        {"1", "1", "0", "0", V3f(0, 0, 0), V3f(0, 0, 0)},
    };
    for (Case const& c : cases)
    {
        auto strands = straightStrands(1);
        auto const before = positions(strands);
        NodeRun<zkQuorCurl> run;
        run.set("curl", "0.2").set("length", "4").set("uscale", c.uscale).set("vscale", c.vscale);
        run.set("rootCurl", c.rootCurl).set("tipCurl", c.tipCurl);
        ASSERT_TRUE(run.run(strands));
        auto const& P = positions(strands);
        std::string const what = std::string("u ") + c.uscale + " v " + c.vscale + " root " + c.rootCurl;
        expectNear(P[1] - before[1], c.vertex1, 1e-5f, what);
        expectNear(P[2] - before[2], c.vertex2, 1e-5f, what);
        // Exact equality, unlike the tolerance above: the root is not displaced by any amount,
        // whatever the scales are.
        EXPECT_EQ(P[0], before[0]);
    }
}

TEST(CurlNode, NoCurlMovesNothingButRewritesLength)
{
    auto strands = straightStrands();
    // A stale value no calculation would give. Finding 4 afterwards, four unit segments, proves
    // that the length is recomputed even when the amplitude is zero.
    strands->getAttributeAs<float>("length")->writable(0.0f) = {99.0f, 99.0f};
    auto const before = positions(strands);
    NodeRun<zkQuorCurl> run;
    run.set("curl", "0");
    ASSERT_TRUE(run.run(strands));
    EXPECT_EQ(positions(strands), before);
    EXPECT_EQ(values<float>(strands, "length"), std::vector<float>({4.0f, 4.0f}));
}

TEST(CurlNode, ShortStrandsAreNotMovedAndGetZeroLength)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(2);
    spec.vertices = 1;
    auto strands = makeStrands("fur", spec);
    // The 3 must be overwritten: a strand of one vertex has no segments, so its length is 0,
    // though there is nothing to curl.
    strands->getAttributeAs<float>("length")->writable(0.0f) = {3.0f, 3.0f};
    auto const before = positions(strands);
    NodeRun<zkQuorCurl> run;
    ASSERT_TRUE(run.run(strands));
    EXPECT_EQ(positions(strands), before);
    EXPECT_EQ(values<float>(strands, "length"), std::vector<float>({0.0f, 0.0f}));
}

TEST(CurlNode, UpVectorAlongTheNormalLeavesStrandsStraight)
{
    // Both vectors have a zero cross product with the normal (0, 0, 1), so no up direction is left
    // across the strand. The offsets must then vanish exactly, without a NaN from normalizing a
    // zero vector.
    for (char const* up : {"[0, 0, 1]", "[0, 0, 0]"})
    {
        auto strands = straightStrands();
        auto const before = positions(strands);
        NodeRun<zkQuorCurl> run;
        run.set("upvector", up);
        ASSERT_TRUE(run.run(strands));
        EXPECT_EQ(positions(strands), before) << up;
    }
}

TEST(CurlNode, MaintainLengthKeepsSegmentsAndLength)
{
    auto strands = straightStrands();
    NodeRun<zkQuorCurl> run;
    // An amplitude of 0.5 with a turn every 3 units would stretch the unit segments clearly, so
    // the length check below has something to catch.
    run.set("curl", "0.5").set("length", "3").setBoolean("maintainLength", true);
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    for (int k = 1; k < 5; ++k)
        EXPECT_NEAR((P[static_cast<std::size_t>(k)] - P[static_cast<std::size_t>(k - 1)]).length(), 1.0f, 1e-5f);
    EXPECT_LT(P[4].z, 4.0f);  // re-chained from the root: the tip comes closer
    // Exact, because with maintainLength the attribute is left as it came instead of being summed
    // again from rounded segments.
    EXPECT_EQ(values<float>(strands, "length"), std::vector<float>({4.0f, 4.0f}));
}

TEST(CurlNode, ZeroTurnLengthGivesFiniteOffsets)
{
    auto strands = straightStrands();
    NodeRun<zkQuorCurl> run;
    // Dividing the arc length by this zero would give an infinite angle, whose sine and cosine are
    // NaN. Such strands take their angle from the phase alone.
    run.set("length", "0");
    ASSERT_TRUE(run.run(strands));
    for (V3f const& p : positions(strands))
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(values<float>(strands, "length")[0]));
}

TEST(CurlNode, CurlRandomReducesEachStrandsAmplitudeByItsOwnDraw)
{
    auto strands = straightStrands(40);
    auto const before = positions(strands);
    NodeRun<zkQuorCurl> run;
    run.set("curl", "0.25").set("length", "4").set("curlRandom", "3");  // above 1 acts as 1
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    // The start values lie outside the possible results: the radius cannot exceed 0.25, so the
    // first strand replaces the 1.0.
    float smallest = 1.0f;
    float largest = 0.0f;
    for (int s = 0; s < 40; ++s)
    {
        std::size_t const v = static_cast<std::size_t>(5 * s + 1);
        float const radius = (P[v] - before[v]).length();
        // The radius is 0.25 * (1 - draw). An unclamped factor of 3 could turn the amplitude
        // negative or make it larger than 0.25, which the upper bound would catch.
        EXPECT_GT(radius, 0.0f);
        EXPECT_LE(radius, 0.25f + 1e-6f);
        smallest = std::min(smallest, radius);
        largest = std::max(largest, radius);
    }
    // Shows that the draws spread: a radius below 0.1 takes a draw above 0.6, and one above 0.15
    // takes a draw below 0.4. Forty strands sharing one draw could not meet both.
    EXPECT_LT(smallest, 0.1f);
    EXPECT_GT(largest, 0.15f);

    // The draws follow the strand's id, not its index or place.
    auto shifted = makeStrands("fur", StrandSpec{scatteredRoots(40)});
    auto const shiftedBefore = positions(shifted);
    NodeRun<zkQuorCurl> again;
    again.set("curl", "0.25").set("length", "4").set("curlRandom", "1");
    ASSERT_TRUE(again.run(shifted));
    for (int s = 0; s < 40; ++s)
    {
        std::size_t const v = static_cast<std::size_t>(5 * s + 1);
        // Radii are compared instead of positions, since the roots differ. As this run uses 1
        // where the first used 3, equality also confirms the clamp.
        EXPECT_NEAR((positions(shifted)[v] - shiftedBefore[v]).length(), (P[v] - before[v]).length(), 1e-6f);
    }
}

TEST(CurlNode, GroupAndOtherObjectsAreUntouched)
{
    auto strands = straightStrands(3);
    strands->getAttributeAs<float>("length")->writable(0.0f) = {7.0f, 7.0f, 7.0f};
    auto mesh = std::make_shared<ZK::GeoObject>("mesh", ZK::GeometryType::Mesh);
    // A mesh with a "P" of its own stands before the fibres in the block. It must be passed over,
    // and its three points stay at the zeros checked at the end.
    mesh->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, 3, ZK::AttributeTypes::Static);
    auto const before = positions(strands);
    auto block = blockWith({mesh, strands});
    NodeRun<zkQuorCurl> run;
    selectGroup(run, block, "fur", {0, 2});
    ASSERT_TRUE(run.run({block}));
    auto const& P = positions(strands);
    for (int k = 1; k < 5; ++k)
    {
        // Entries 1 to 4 belong to strand 0, which is in the group; entries 6 to 9 belong to
        // strand 1, which is not.
        EXPECT_NE(P[static_cast<std::size_t>(k)], before[static_cast<std::size_t>(k)]);
        EXPECT_EQ(P[static_cast<std::size_t>(5 + k)], before[static_cast<std::size_t>(5 + k)]);
    }
    // The 7 set before the run remains for the strand outside the group: its length is not
    // recomputed either, although 7 is not its true length.
    EXPECT_EQ(values<float>(strands, "length")[1], 7.0f);
    EXPECT_NE(values<float>(strands, "length")[0], 7.0f);
    EXPECT_EQ(positions(mesh), std::vector<V3f>(3, V3f(0.0f)));
}

TEST(CurlNode, FibresWithoutNormalsPassUnchanged)
{
    auto strands = straightStrands();
    // Without root normals there is nothing to build the up direction from. The node succeeds and
    // leaves the object alone instead of reporting an error.
    strands->removeAttribute("N");
    auto const before = positions(strands);
    NodeRun<zkQuorCurl> run;
    ASSERT_TRUE(run.run(strands));
    EXPECT_EQ(positions(strands), before);
}

TEST(CurlNode, PerVertexAmplitudeFromAnExpression)
{
    auto strands = straightStrands(1);
    auto const before = positions(strands);
    NodeRun<zkQuorCurl> run;
    // The expression is evaluated at each vertex: u = 0.25 at vertex 1 gives 0.1, and u = 1 at the
    // tip gives 0.4.
    run.set("curl", "$strandu * 0.4").set("length", "4");
    ASSERT_TRUE(run.run(strands));
    auto const& P = positions(strands);
    EXPECT_NEAR((P[1] - before[1]).length(), 0.1f, 1e-5f);
    EXPECT_NEAR((P[4] - before[4]).length(), 0.4f, 1e-5f);
}

TEST(CurlNode, SameResultAtAnyThreadCount)
{
    expectSameAtAnyThreadCount<zkQuorCurl>(
        [] {
            StrandSpec spec;
            spec.roots = scatteredRoots(9000);
            spec.normal = V3f(0.3f, 0.2f, 1.0f);
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", spec)})};
        },
        [](NodeRun<zkQuorCurl>& run) {
            // The random parameters are switched on because they are where a dependence on order
            // would show: a strand's draws must not change with the thread that handles it.
            run.set("curlRandom", "0.7").set("phaseRandom", "1").set("lengthRandom", "0.5").set("curl", "0.3");
        },
        {"P"}, {"length"});
}

namespace
{

// The node's steps written out with the strand's own queries, one vertex at a
// time: the tangent at the vertex's arc length, the up vector blended
// between the vertices' up vectors there, the offset turned about the strand.
std::vector<V3f> curledByHand(std::shared_ptr<ZK::GeoObject> const& object, std::int32_t base, bool maintainLength,
                              std::vector<float>& lengths)
{
    // Works on a copy and leaves the object as it was. Call it before the node runs, as it reads
    // the uncurled positions and the incoming lengths.
    std::vector<V3f> P = positions(object);
    auto const& counts = values<int>(object, "numVertices");
    auto const& N = values<V3f>(object, "N");
    auto const& strandu = values<float>(object, "strandu");
    auto const& turnLengths = values<float>(object, "turnLength");
    // Starts from the lengths present, so that with maintainLength they are returned unchanged.
    lengths = values<float>(object, "length");
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        std::size_t const n = static_cast<std::size_t>(counts[i]);
        // Holds only while the strands have equal vertex counts and lie one behind the other;
        // rootID is not consulted.
        std::size_t const r = i * n;
        SeedingRule::Stream random(base, static_cast<int>(i));
        // The order of the draws is part of the result: amplitude, phase, then turn length.
        // Swapping two would give other curls from the same seed.
        double const r1 = random.next(), r2 = random.next(), r3 = random.next();
        // The constants repeat curlRandom, phaseRandom and lengthRandom as the test sets them. The
        // product is formed in double and rounded to float once, since rounding earlier could
        // change the last bit.
        float const amplitudeCut = static_cast<float>(static_cast<double>(0.5f) * r1);
        float const phase = static_cast<float>(static_cast<double>(0.4f) * r2);
        // Maps a draw from 0..1 to -1..1 before scaling, so a turn length varies by up to 0.3
        // either way: a draw of 1 shortens a turn of 1 to 0.7.
        float const turnChange = static_cast<float>(static_cast<double>(0.3f) * (2.0 * r3 - 1.0));
        zkQuorStrand strand;
        strand.positions.assign(P.begin() + static_cast<std::ptrdiff_t>(r),
                                P.begin() + static_cast<std::ptrdiff_t>(r + n));
        strand.surfaceNormal = N[i];
        strand.recomputeLength();
        // The double cross product takes from the up vector its part along the normal. For a
        // normal along z and up along y it gives y again.
        strand.setUpVector(N[i].cross(V3f(0, 1, 0)).cross(N[i]));
        std::vector<V3f> const& up = strand.upVectors;
        // Segments are measured on the positions as they came. P is overwritten during the loop,
        // and measuring there would let one vertex's offset change the next vertex's angle.
        std::vector<V3f> const incoming = strand.positions;
        float s = 0.0f;
        for (std::size_t k = 1; k < n; ++k)
        {
            float const u = strandu[r + k];
            float const L = turnLengths[r + k];
            float const turnLength = L - L * turnChange;
            float const segment = (incoming[k] - incoming[k - 1]).length();
            s += segment;
            // The factors of 1 stand for rootCurl and tipCurl and are written out on purpose: u +
            // (1 - u) need not round to exactly 1, and the comparison is by bits.
            float const amplitude = 0.3f * (1.0f * u + (1.0f - u) * 1.0f) * (1.0f - amplitudeCut);
            // Counted in half turns, hence the factor 2 and the multiplication by pi below. With s
            // = 1, a turn length of 4 and no phase, this is 0.5 and theta is a quarter turn.
            float const turns = 2.0f * (turnLength != 0.0f ? s / turnLength + phase : phase);
            float const theta = static_cast<float>(static_cast<double>(turns) * M_PI);
            // Stays the root's up vector when s is 0, as happens when the strand's first segments
            // have no length. Past the end of the strand the last one is used.
            V3f U = up[0];
            if (s > strand.length)
                U = up.back();
            else if (s > 0.0f && up.size() > 1)
            {
                std::size_t j = 1;
                // Finds the first vertex at or beyond s, stopping at the last one so that rounding
                // in s cannot run the index off the strand.
                while (strand.arcLengths[j] < s && j + 1 < n)
                    ++j;
                float const lambda = strand.segmentLengths[j];
                // The weight is 1 at vertex j and falls to 0 at the one before: with arc length 2
                // at j, a segment of 1 and s = 1.75 it is 0.75. For a segment of no length the
                // quotient is meaningless, and the next line discards it.
                float const w = 1.0f - (strand.arcLengths[j] - s) / lambda;
                U = lambda <= 0.0f ? up[j - 1] : w * up[j] + (1.0f - w) * up[j - 1];
            }
            // A blend of two unit vectors is shorter than 1 unless they agree, which would shrink
            // the curl between them.
            U = U.normalized();
            V3f const B = strand.vinterpolate(s).cross(U);
            V3f& p = P[r + k];
            p += amplitude * (1.0f * std::cos(theta) * B + 1.0f * std::sin(theta) * U);
            // Builds on the previous vertex after its own move, so the loop has to run from root
            // to tip. The direction is that of the curled segment, the length that of the incoming
            // one.
            if (maintainLength)
                p = P[r + k - 1] + (p - P[r + k - 1]).normalized() * segment;
        }
        if (!maintainLength)
            lengths[i] = ZK::polylineLength(P.data() + r, n);
    }
    return P;
}

} // namespace

// Strands bent, with segments of no length, of no length at all and of one
// vertex: the node gives the very bits of its steps done one vertex at a time.
TEST(CurlNode, GivesTheBitsOfItsStepsDoneOneVertexAtATime)
{
    struct Case
    {
        int vertices;
        bool maintainLength;
    };
    for (Case const c : {Case{6, false}, Case{6, true}, Case{1, false}, Case{13, false}})
    {
        StrandSpec spec;
        spec.roots = rootsAlongX(5, 2.0f);
        spec.vertices = c.vertices;
        spec.normal = V3f(0.3f, 0.2f, 1.0f);
        auto strands = makeStrands("fur", spec);
        auto& P = strands->getAttributeAs<V3f>("P")->writable(0.0f);
        std::size_t const n = static_cast<std::size_t>(c.vertices);
        // Strand 0 is bent, strand 1 repeats its previous vertex where k is 3, 6 and so on, and
        // strand 2 collapses onto its root. The last two of the five stay straight for comparison.
        for (std::size_t k = 1; k < n; ++k)
        {
            float const bend = 0.1f * static_cast<float>(k * k);
            P[k] += V3f(bend, 0.3f * std::sin(static_cast<float>(k)), 0.0f);  // bent
            P[n + k] = P[n + k - (k % 3 == 0 ? 1 : 0)];                        // no length every third step
            P[2 * n + k] = P[2 * n];                                            // no length at all
        }
        // Kept to show later that the run moved something; two unmoved results would otherwise
        // agree too. With one vertex it is not used.
        V3f const second = P[n > 1 ? 1 : 0];
        // A turn length of each vertex, another along each strand.
        auto const& strandu = values<float>(strands, "strandu");
        // v / n is the strand's index by integer division: with n = 6, vertex 7 is in strand 1 and
        // gets its strandu + 0.6. The node reads the array through the expression "$turnLength".
        auto& turnLengths = strands->addAttribute<float>("turnLength", ZK::AttributeTypes::Vertex, P.size(),
                                                         ZK::AttributeTypes::Static)->writable(0.0f);
        for (std::size_t v = 0; v < P.size(); ++v)
            turnLengths[v] = strandu[v] + 0.5f + 0.1f * static_cast<float>(v / n);
        std::vector<float> expectedLengths;
        NodeRun<zkQuorCurl> run;
        // The seed depends on the node's id, so the node is created first. The calculation
        // precedes the run, which overwrites its input.
        std::vector<V3f> const expected = curledByHand(
            strands, SeedingRule::baseSeed(1976, run.node->id()), c.maintainLength, expectedLengths);
        run.set("curl", "0.3").set("curlRandom", "0.5").set("phaseRandom", "0.4").set("lengthRandom", "0.3");
        run.set("length", "$turnLength").setBoolean("maintainLength", c.maintainLength);
        {
            // All strands in one range: what one strand leaves is there for the next.
            zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(100);
            ASSERT_TRUE(run.run(strands));
        }
        if (c.vertices > 1)
        {
            EXPECT_NE(positions(strands)[1], second) << c.vertices;
        }
        expectSameBits(positions(strands), expected);
        auto const& lengths = values<float>(strands, "length");
        ASSERT_EQ(lengths.size(), expectedLengths.size());
        EXPECT_EQ(std::memcmp(lengths.data(), expectedLengths.data(), lengths.size() * sizeof(float)), 0)
            << c.vertices;
    }
}

// Strands whose up vectors are carried four side by side give the bits of
// each carried alone: vertex counts that change from strand to strand (so
// that lanes are left over), strands that share vertices with the one before
// (each must see what the one before left), bent strands, segments of no
// length, vertices not finite, and strands of one vertex between them.
TEST(CurlNode, StrandsCurledSideBySideGiveTheBitsOfEachCurledAlone)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    // Strand 10 has one vertex and strand 22 none. The changes between 6, 3, 2 and 4 break up the
    // runs of equal counts that could fill four lanes.
    int const counts[] = {6, 6, 6, 6, 6, 6, 3, 3, 2, 6, 1, 6, 6, 6, 4, 4, 4, 4, 4, 6, 6, 6, 0, 6, 6, 6, 6, 6};
    int const strands = static_cast<int>(std::size(counts));
    StrandSpec spec;
    spec.roots = rootsAlongX(strands, 2.0f);
    spec.vertices = 6;
    spec.normal = V3f(0.3f, 0.2f, 1.0f);
    auto object = makeStrands("fur", spec);
    auto& numVertices = object->getAttributeAs<int>("numVertices")->writable(0.0f);
    auto& rootID = object->getAttributeAs<int>("rootID")->writable(0.0f);
    auto& P = object->getAttributeAs<V3f>("P")->writable(0.0f);
    for (int s = 0; s < strands; ++s)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        numVertices[i] = counts[i];
        // The strand's index enters the sine, so neighbours bend differently and results swapped
        // between two lanes would be noticed.
        for (std::size_t k = 1; k < 6; ++k)
            P[6 * i + k] += V3f(0.1f * static_cast<float>(k * k), 0.3f * std::sin(static_cast<float>(k + i)), 0.0f);
    }
    // Strands 13 and 20 start on their predecessors' last vertices.
    rootID[13] = rootID[12] + 5;
    // Strand 13 shares one vertex with strand 12, this one three with strand 19. Each then ends
    // inside its own six slots, so the strand after it is not touched.
    rootID[20] = rootID[19] + 3;
    P[6 * 3 + 2].y = infinity;      // a vertex not finite, in a full set of lanes
    P[6 * 17 + 3].x = nan;          // and one not a number
    // Has to come after the bending loop, which would move the two vertices apart again.
    P[6 * 24 + 2] = P[6 * 24 + 1];  // a segment of no length
    // Copied after the last edit and before the first run, so both runs begin with the same
    // vertices, counts and shared roots.
    std::shared_ptr<ZK::GeoObject> const alone = object->deepCopy();
    std::vector<V3f> const before = P;

    NodeRun<zkQuorCurl> run;
    run.set("curl", "0.3").set("curlRandom", "0.5").set("phaseRandom", "0.4").set("lengthRandom", "0.3");
    run.set("length", "0.7");
    {
        zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(100);
        ASSERT_TRUE(run.run(object));
    }
    {
        // A range per strand, in order: each strand curled on its own.
        zkQuorNodeEvaluation::ScopedEngineGrain const eachAlone(1);
        // One thread keeps the strands in order, which strands 13 and 20 need, as they start from
        // vertices their predecessors have already moved. It is the same node as before, so the
        // draws are the same too.
        ASSERT_TRUE(run.runWithThreads(1, {blockWith({alone})}));
    }
    EXPECT_NE(positions(object), before);
    expectSameBits(positions(object), positions(alone));
    auto const& lengths = values<float>(object, "length");
    auto const& aloneLengths = values<float>(alone, "length");
    ASSERT_EQ(lengths.size(), aloneLengths.size());
    // Bytes are compared because a NaN is unequal to itself: a length taken over a vertex that is
    // not finite would fail an ordinary comparison even when both runs agree.
    EXPECT_EQ(std::memcmp(lengths.data(), aloneLengths.data(), lengths.size() * sizeof(float)), 0);
}
