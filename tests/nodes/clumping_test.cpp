/*
 * Runs the clumping node on small hand-built strands and checks where the vertices land and what
 * "clumpIndex", "clumpCount" and "length" hold afterwards. A typical case sets parameters, grows
 * fibres, wraps them in a block, runs the node and reads the same fibre object back, because the
 * node edits its input in place. With a second input the clumps come from that block's strands;
 * with one input the fibres clump among themselves, using a mesh function set cached on the block.
 * Cases that compare two ways of computing the same result use memcmp, so they demand equal bits
 * and not merely close values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "node_fixtures.h"
#include "nodes/zkQuorClumping.h"
#include "nodes/zkQuorClumpingPull.h"
#include "strands/zkQuorCurveValues.h"
#include "strands/zkQuorTangentKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace nodetest;

namespace
{

// One clump: a straight strand of 5 vertices up +y from the origin (length 4).
std::shared_ptr<zkQuorData> clumpSources(std::vector<StrandSpec> const& strands = {StrandSpec{}})
{
    // The source object is named "clumps" and goes through the same builder as the fur, so by
    // default a clump and a fibre have the same five vertices and length 4, and vertex j of one
    // faces vertex j of the other.
    return blockWith({grownFibres(strands, "clumps")});
}

// gtest builds this class anew for each test, so parameters set on the shared fixture do not leak
// from one test to the next. Within a test they do persist from run to run, which is why cases
// that need different settings create a NodeInGraph of their own.
class ClumpingTest : public ::testing::Test
{
protected:
    ClumpingTest() : fixture("clumping") {}

    // The static cast holds because the constructor asked for the type "clumping"; a fixture made
    // for another type would make this cast undefined behaviour.
    zkQuorClumping& node() { return static_cast<zkQuorClumping&>(*fixture.node); }

    // Every vertex on the clump curve: full attraction along the whole fibre.
    void fullAttraction()
    {
        fixture.set("attractionBase", 1.0f);
        fixture.set("attractionTip", 1.0f);
        // Selection 1 clumps a fibre whatever its distance, so neither "clumpSize" nor the fibre's
        // length can leave one out and the result depends on the pull alone.
        fixture.setInt("clumpSelection", 1);
    }

    NodeInGraph fixture;
};

} // namespace

TEST_F(ClumpingTest, DescribesItsTypeInputsAndParameters)
{
    auto const registry = zkQuorTypeRegistry::global();
    int const clumping = registry->getTypeIndex("clumping");
    int const comb = registry->getTypeIndex("comb");
    int const guide = registry->getTypeIndex("guide");
    ASSERT_GE(clumping, 0);
    // The indices are compared with each other and not with fixed numbers, so other types may be
    // registered around these three as long as their relative order stays.
    EXPECT_LT(clumping, comb);
    EXPECT_LT(comb, guide);

    ZK::TypeInfo const& info = *registry->getTypeInfo("clumping");
    EXPECT_EQ(info.niceName, "Clumping");
    EXPECT_EQ(info.kind, 3);
    EXPECT_EQ(info.minInputs, 1);
    EXPECT_EQ(info.maxInputs, 2);
    EXPECT_FALSE(info.newDataStream);
    EXPECT_EQ(node().inputName(0), "Input");
    EXPECT_EQ(node().inputName(1), "Clump Sources");
    // Index 2 is one past the last input: the answer there is an empty name, not a failure.
    EXPECT_EQ(node().inputName(2), "");

    std::vector<std::string> names;
    for (auto const& parameter : info.parameters)
        names.push_back(parameter.name);
    // Pins the names and the order of the first 22 parameters. Parameters added after them do not
    // fail the test; one inserted among them does.
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 22),
                ::testing::ElementsAre("weight", "weightRandom", "clumpWeightRandom", "clumpSize", "clumpSelection",
                                       "flyAway", "obeyParting", "attraction", "enableOpposingAttraction",
                                       "opposingAttraction", "flatness", "flatnessRandom", "attractionBase",
                                       "attractionTip", "attractionBias", "twist", "twistRandom", "rotation",
                                       "rotationRandom", "lengthHandling", "maintainLength", "obeyWeight"));
    // An ASSERT, because the next lines index groups 0 to 2 and must not run on a shorter list.
    ASSERT_GE(info.parameterGroups.size(), 3u);
    EXPECT_EQ(info.parameterGroups[0].name, "Parameters");
    EXPECT_EQ(info.parameterGroups[1].name, "Shape");
    EXPECT_EQ(info.parameterGroups[2].name, "Geometry");

    auto const size = node().getParameterPtr("clumpSize");
    EXPECT_FLOAT_EQ(size->asFloat(), 0.2f);
    EXPECT_FLOAT_EQ(size->softMin, 0.01f);
    EXPECT_FLOAT_EQ(size->softMax, 3.0f);
    // The other tests choose options by number, so the position of an option matters as much as
    // its text: setInt("clumpSelection", 2) has to mean this entry, and setInt("lengthHandling",
    // 1) the one checked below.
    EXPECT_STREQ(node().getParameterPtr("clumpSelection")->enumOptions()[2], "Within Radius");
    EXPECT_STREQ(node().getParameterPtr("lengthHandling")->enumOptions()[1], "Conform If Longer");
    EXPECT_TRUE(node().getParameterPtr("obeyParting")->asBoolean());
}

TEST_F(ClumpingTest, FullAttractionPutsEveryVertexOnTheClumpCurve)
{
    fullAttraction();
    auto fur = grownFibres(row(3, 0.1f, 0.05f));
    auto input = blockWith({fur});
    // The block that comes out is the very one that went in as input 0, not a copy, so `fur` can
    // be read directly after the run.
    ASSERT_EQ(fixture.run({input, clumpSources()}), input);
    EXPECT_FALSE(fixture.node->isError());

    auto const P = positions(fur);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(P[std::size_t(5 * s)], V3f(0.1f + 0.05f * float(s), 0.0f, 0.0f)) << "roots never move";
        for (int j = 1; j < 5; ++j)
        {
            // Fibre and clump both have unit segments, so vertex j at arc length j lands on the
            // clump's own vertex j. The first fibre's tip, for instance, moves from (0.1, 4, 0) to
            // (0, 4, 0).
            V3f const expected(0.0f, float(j), 0.0f);
            EXPECT_LT((P[std::size_t(5 * s + j)] - expected).length(), 2e-3f) << s << " " << j;
        }
    }
    // Clump indices count from 1, which leaves 0 free to mean "not clumped". The count is a single
    // value for the whole object, not one per fibre.
    EXPECT_THAT(valuesOf<float>(*fur, "clumpIndex"), ::testing::ElementsAre(1.0f, 1.0f, 1.0f));
    EXPECT_THAT(valuesOf<float>(*fur, "clumpCount"), ::testing::ElementsAre(1.0f));
    EXPECT_EQ(input->getAttributeMapping(ZK::GeometryType::Fibres, "clumpIndex"), "clumpIndex");
    EXPECT_EQ(input->getAttributeMapping(ZK::GeometryType::Fibres, "clumpCount"), "clumpCount");
    // "length" is the new polyline length.
    auto const length = valuesOf<float>(*fur, "length");
    // The root stays at x = 0.1 while vertex 1 moves to the clump curve, so the first segment is
    // slanted: sqrt(0.01 + 1) is about 1.005. The other three lie on the curve with length 1,
    // giving about 4.005 where the fibre had 4.
    EXPECT_NEAR(length[0], (P[1] - P[0]).length() + 3.0f, 2e-3f);
}

TEST_F(ClumpingTest, DefaultPullGrowsFromRootToTip)
{
    // Only the selection is changed here; the attraction values are left at their defaults, since
    // those are what the test measures. The expected x runs 0.2, 0.15, 0.1, 0.05, 0.
    fixture.setInt("clumpSelection", 1);
    auto fur = grownFibres({StrandSpec{V3f(0.2f, 0.0f, 0.0f)}});
    fixture.run({blockWith({fur}), clumpSources()});
    auto const P = positions(fur);
    // Offset 0.2 from the clump curve, shrunk by strandu (0, .25, .5, .75, 1).
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(P[std::size_t(j)].x, 0.2f * (1.0f - 0.25f * float(j)), 1e-4f) << j;
}

TEST_F(ClumpingTest, SelectionAndFlyAwayLeaveFibresUnclumped)
{
    struct Case
    {
        char const* name;
        int selection;
        float clumpSize;
        float flyAway;
        float x;          // root distance from the clump centre
        bool clumped;
    };
    // The clump stands at the origin with length 4. By length, a root 6 away is left out and one 3
    // away is taken, although both lie far outside the size of 0.2, so the size plays no part
    // there. Within radius, the same distance 0.1 falls outside 0.05 and inside 0.5. The last case
    // shows that selection 1 ignores both limits.
    Case const cases[] = {
        {"fly away 1", 1, 0.2f, 1.0f, 0.1f, false},
        {"within radius, outside", 2, 0.05f, 0.0f, 0.1f, false},
        {"within radius, inside", 2, 0.5f, 0.0f, 0.1f, true},
        {"by length, farther than long", 0, 0.2f, 0.0f, 6.0f, false},
        {"by length, nearer than long", 0, 0.2f, 0.0f, 3.0f, true},
        {"always", 1, 0.01f, 0.0f, 6.0f, true},
    };
    for (Case const& c : cases)
    {
        NodeInGraph local("clumping");
        local.setInt("clumpSelection", c.selection);
        local.set("clumpSize", c.clumpSize);
        local.set("flyAway", c.flyAway);
        auto fur = grownFibres({StrandSpec{V3f(c.x, 0.0f, 0.0f)}});
        // Copied before the run, because the node overwrites the positions of this same object.
        auto const before = positions(fur);
        local.run({blockWith({fur}), clumpSources()});
        // The attribute is written even when no fibre was clumped, with 0 for the fibre left out.
        // This differs from unusable clump sources, where it does not appear at all.
        EXPECT_EQ(valuesOf<float>(*fur, "clumpIndex")[0], c.clumped ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(positions(fur) != before, c.clumped) << c.name;
    }
}

TEST_F(ClumpingTest, UnusableClumpSourcesPassTheFibresOn)
{
    // "Pundef" is required on a clump source but optional on the fibres being clumped: a later
    // test removes it from the fur and still expects the usual result.
    auto noPundef = grownFibres({StrandSpec{}}, "clumps");
    noPundef->removeAttribute("Pundef");
    std::vector<std::pair<char const*, std::shared_ptr<zkQuorData>>> const sources = {
        {"no objects", std::make_shared<zkQuorData>()},
        {"a mesh first", blockWith({strandtest::gridMesh(2, 1.0f)})},
        {"no Pundef", blockWith({noPundef})},
    };
    for (auto const& source : sources)
    {
        // The fur itself is sound in these cases, so whatever the node does or leaves undone
        // follows from the second input.
        NodeInGraph local("clumping");
        auto fur = grownFibres(row(2, 0.1f, 0.1f));
        auto const before = positions(fur);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto const result = local.run({blockWith({fur}), source.second});
        std::string const log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        // Unusable sources are an ordinary state of a graph and not an error: the run prints
        // nothing on either stream, raises no error flag and still hands a block on.
        EXPECT_EQ(log, "") << source.first;
        EXPECT_NE(result, nullptr) << source.first;
        EXPECT_FALSE(local.node->isError()) << source.first;
        EXPECT_EQ(positions(fur), before) << source.first;
        EXPECT_FALSE(fur->hasAttribute("clumpIndex")) << source.first;
    }
}

TEST_F(ClumpingTest, EvaluatingTwiceReplacesTheOutputAttributes)
{
    auto fur = grownFibres(row(2, 0.1f, 0.1f));
    fixture.run({blockWith({fur}), clumpSources()});
    auto const first = fur->getAttribute("clumpIndex");
    fixture.run({blockWith({fur}), clumpSources()});
    EXPECT_NE(fur->getAttribute("clumpIndex"), first);
    // Sizes 2 and 1 show that the values are replaced along with the attribute. Had the second run
    // appended to the first, there would be 4 indices and 2 counts.
    EXPECT_EQ(valuesOf<float>(*fur, "clumpIndex").size(), 2u);
    EXPECT_EQ(valuesOf<float>(*fur, "clumpCount").size(), 1u);
}

TEST_F(ClumpingTest, CurveSamplingContinuesPastTheTipAndSurvivesZeroLength)
{
    zkQuorClumping::ClumpCurve curve;
    // The curve's parameter runs from 0 at the root to 1 at the tip. One guard point lies just
    // outside each end, without interpolation of its own, and the five CVs between them are
    // monotone.
    curve.addPoint(-0.001f, V3f(0.0f), zkQuorClumping::ClumpCurve::None);
    for (int j = 0; j < 5; ++j)
        curve.addPoint(0.25f * float(j), V3f(0.0f, float(j), 0.0f), zkQuorClumping::ClumpCurve::Monotone);
    curve.addPoint(1.001f, V3f(0.0f, 4.0f, 0.0f), zkQuorClumping::ClumpCurve::None);
    // Follows the last addPoint and precedes the first sample; the other test that builds a curve
    // by hand keeps the same order.
    curve.preparePoints();

    // The arguments after the curve are the clump's length and an arc length, not a parameter. Arc
    // length 6 on a clump of length 4 lies 2 past the tip, and carrying on straight along +y gives
    // y = 6.
    V3f const beyond = node().interpolateCurvePosition(&curve, 4.0f, 6.0f);
    EXPECT_NEAR(beyond.y, 6.0f, 1e-3f);
    EXPECT_NEAR(beyond.x, 0.0f, 1e-5f);
    // Arc length 2 of 4 is the middle of the curve. The position climbs 4 units per unit of
    // parameter, yet the expected tangent has length 1.
    V3f const tangent = node().interpolateCurveTangent(&curve, 4.0f, 2.0f);
    EXPECT_NEAR(tangent.y, 1.0f, 1e-5f);

    // A clump of no length samples as its root, never as NaN.
    for (float s : {0.0f, 1.0f})
    {
        // With length 0 the ratio of arc length to clump length would be 0/0 for the first sample
        // and 1/0 for the second, so this input needs a path of its own.
        V3f const p = node().interpolateCurvePosition(&curve, 0.0f, s);
        V3f const t = node().interpolateCurveTangent(&curve, 0.0f, s);
        EXPECT_TRUE(allFinite({p, t})) << s;
        EXPECT_EQ(p, V3f(0.0f)) << s;
    }
}

// The curve read at all of a fibre's arc lengths at once gives the bits of
// one point and tangent at a time, through the table and without it, with
// the 512-bit path and without: bent curves as clumps are built (guards at
// both ends of the float range), arc lengths before the root, at the CVs,
// past the tip and not numbers, and a clump of no length.
TEST_F(ClumpingTest, CurveReadAtManyArcLengthsGivesTheBitsOfOneAtATime)
{
    using Curve = zkQuorClumping::ClumpCurve;
    // The number of CVs changes how many spans the table and the wide path have to search, from
    // the single span of two CVs up to the 29 spans of thirty.
    for (int count : {2, 5, 11, 14, 30})
    {
        Curve curve(std::size_t(count) + 3);
        curve.addPoint(-0.001f, V3f(0.0f), Curve::None);
        V3f p(0.0f);
        float length = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            // The y step of 1 keeps every segment longer than zero, while x and z bend the curve
            // by different amounts from CV to CV.
            V3f const step(0.3f * std::sin(0.7f * float(j)), 1.0f, 0.2f * float(j % 3));
            // Parameters are spaced evenly by CV number and not by distance, so on these bent
            // curves a CV's parameter is not its share of the arc length.
            curve.addPoint(float(j) / float(count - 1), p, Curve::Monotone);
            // The last CV must not advance the sums: `p` has to end as the tip and `length` as the
            // total of count - 1 segments.
            if (j + 1 < count)
            {
                p += step;
                length += step.length();
            }
        }
        curve.addPoint(1.001f, p - V3f(0.3f * std::sin(0.7f * float(count - 2)), 1.0f, 0.0f), Curve::None);
        curve.preparePoints();
        ZK::CurveValues exact;
        exact.build(curve);
        // An empty table is what the "no table" runs pass on purpose. If this build came out
        // empty, the table runs would repeat those and prove nothing, so the test stops here.
        ASSERT_FALSE(exact.empty()) << count;
        std::vector<float> positions = {-1.0f, 0.0f, length, 2.0f * length, std::nanf("")};
        for (int i = 0; i <= 40; ++i)
            positions.push_back(length * 1.1f * float(i) / 40.0f);
        // The 41 samples above are 0.0275 of the length apart and reach 1.1 times the length, so
        // those from i = 37 on (1.0175) lie past the tip. Length 0 then sends the same positions
        // through the case of a clump without extent.
        for (float clumpLength : {length, 0.0f})
        {
            // The reference is computed one position at a time and once per length; the four
            // combinations of table and width below are all held against it.
            std::vector<V3f> onePoints, oneTangents;
            for (float position : positions)
            {
                onePoints.push_back(node().interpolateCurvePosition(&curve, clumpLength, position));
                oneTangents.push_back(node().interpolateCurveTangent(&curve, clumpLength, position));
            }
            for (bool table : {true, false})
                for (bool wide : {true, false})
                {
                    // The switch is global state and outlives the call, so it is turned on again
                    // straight after the read, before the results are compared.
                    ZK::TangentKernels::setWide(wide);
                    std::vector<V3f> points(positions.size()), tangents(positions.size());
                    node().interpolateCurve(&curve, table ? exact : ZK::CurveValues(), clumpLength, positions.data(),
                                            positions.size(), points.data(), tangents.data());
                    ZK::TangentKernels::setWide(true);
                    // Bytes are compared because NaN is among the inputs: with == a NaN would
                    // differ from itself, and +0 would pass for -0.
                    EXPECT_EQ(std::memcmp(points.data(), onePoints.data(), points.size() * sizeof(V3f)), 0)
                        << count << " CVs, length " << clumpLength << (table ? "" : ", no table")
                        << (wide ? ", wide" : "");
                    EXPECT_EQ(std::memcmp(tangents.data(), oneTangents.data(), tangents.size() * sizeof(V3f)), 0)
                        << count << " CVs, length " << clumpLength << (table ? "" : ", no table")
                        << (wide ? ", wide" : "");
                }
        }
    }
}

// The pull four or sixteen vertices at a time gives the bits of one at a
// time: vertex counts that leave a block part full, clump directions of no length, tiny,
// along the x axis (whose flat axis is found another way), huge and not
// numbers, offsets of no length (for the opposing attraction), attractions
// that shrink, keep and overshoot, with and without the opposing attraction.
TEST_F(ClumpingTest, PullInLanesGivesTheBitsOfOneAtATime)
{
    float const nan = std::nanf("");
    float const inf = std::numeric_limits<float>::infinity();
    V3f const directions[] = {V3f(0.1f, 1.0f, 0.2f), V3f(0.0f),          V3f(1e-21f, 0.0f, 1e-22f),
                              V3f(2.0f, 0.0f, 0.0f), V3f(-0.5f, 0.0f, 0.0f), V3f(0.0f, 0.3f, -0.9f),
                              V3f(1e30f, 2e30f, 0.0f), V3f(nan, 1.0f, 0.0f), V3f(0.0f, inf, 0.0f),
                              V3f(0.3f, -0.2f, 0.6f), V3f(0.7f, 0.7f, 0.1f)};
    std::size_t const kinds = sizeof directions / sizeof directions[0];
    // Lane widths are 4 and 16. Counts 0, 1 and 3 do not fill a block of four, 4 fills it exactly,
    // 5, 9 and 17 leave one vertex over, and 40 is two blocks of sixteen with eight left.
    for (std::size_t count : {0, 1, 3, 4, 5, 9, 17, 40})
        for (bool opposing : {false, true})
        {
            std::vector<V3f> A(count), points(count), tangents(count);
            std::vector<float> entries[11];
            for (std::size_t j = 0; j < count; ++j)
            {
                float const x = float(j);
                // 7 and 11 share no factor, so eleven vertices in a row meet all eleven
                // directions. Adding `count` shifts the start, which puts a given direction into
                // different lanes in different runs.
                tangents[j] = directions[(j * 7 + count) % kinds];
                points[j] = V3f(0.1f * x, 1.0f + 0.5f * x, -0.2f * x);
                // Every fifth vertex lies on its clump point: an offset of no length.
                A[j] = j % 5 == 2 ? points[j] : points[j] + V3f(0.3f * std::sin(x), 0.2f, 0.1f * std::cos(2.0f * x));
                float const a = 0.9f * x;
                // The order of these values must match the `fields` table below, where entry k is
                // bound to member k. The first four are the cosine and sine of two angles, so each
                // pair is a true rotation. The tip attraction runs from -0.4 to 1.6, outside 0 to
                // 1 at both ends, and the weight is NaN at vertices 6, 19 and 32.
                float const values[11] = {std::cos(a),           std::sin(a),  std::cos(0.5f * a), std::sin(0.5f * a),
                                          0.25f * float(j % 4),  0.1f * float(j % 11), 1.0f - 0.3f * float(j % 3),
                                          0.5f + 0.2f * float(j % 2), float(j % 6) * 0.4f - 0.4f,
                                          0.1f * float(j % 7), j % 13 == 6 ? nan : 0.8f - 0.1f * float(j % 3)};
                for (int k = 0; k < 11; ++k)
                    entries[k].push_back(values[k]);
            }
            auto const vertices = [&](std::vector<V3f>& shape) {
                // Vertices holds pointers into vectors owned by the test, so `A`, `points`,
                // `tangents` and `entries` must neither be resized nor go out of scope while a
                // pull runs.
                ZK::ClumpingPull::Vertices v;
                v.count = count;
                v.A = shape.data();
                v.points = points.data();
                v.tangents = tangents.data();
                float const** fields[11] = {&v.cosAlpha,   &v.sinAlpha,           &v.cosBeta,        &v.sinBeta,
                                            &v.flatness,   &v.u,                  &v.attraction,     &v.opposingAttraction,
                                            &v.attractionTip, &v.attractionBase, &v.weight};
                for (int k = 0; k < 11; ++k)
                    *fields[k] = entries[k].data();
                return v;
            };
            // The pull writes its result into the shape it is given, so each run starts from a
            // fresh copy of `A`.
            std::vector<V3f> oneByOne = A;
            ZK::ClumpingPull::pullOneByOne(vertices(oneByOne), opposing);
            // Four lanes, and sixteen where the processor has them.
            for (bool wide : {false, true})
            {
                std::vector<V3f> lanes = A;
                // setWide returns the previous setting, which is put back right after the pull so
                // that later tests find the switch as it was.
                bool const was = ZK::ClumpingPull::setWide(wide);
                ZK::ClumpingPull::pull(vertices(lanes), opposing);
                ZK::ClumpingPull::setWide(was);
                // With no vertices, data() may be a null pointer, which memcmp does not accept
                // even for zero bytes; the count is therefore tested first.
                EXPECT_TRUE(count == 0 || std::memcmp(lanes.data(), oneByOne.data(), count * sizeof(V3f)) == 0)
                    << count << " vertices" << (opposing ? ", opposing" : "") << (wide ? ", wide" : "");
            }
            if (count > 1)
            {
                // Equal results would also come from two pulls that do nothing. Vertex 1 has a
                // real offset from its clump point, so it has to have moved.
                EXPECT_NE(oneByOne[1], A[1]) << count;
            }
        }
}

// Values the same at every element are read once for all fibres, and the
// twist's sine and cosine are kept from fibre to fibre while its angle stays:
// a fibre's bits must not depend on the fibres clumped before it, and values
// spelled as numbers give the bits of the same values read at every vertex.
// Fibres of 1 to 9 vertices with segments of several lengths, in order and
// in reverse order (each keeping its id).
TEST_F(ClumpingTest, ValuesKeptFromFibreToFibreGiveTheBitsOfValuesReadAtEveryFibre)
{
    struct Case
    {
        char const* name;
        char const* twist;
        char const* rotation;
        char const* flatness;
    };
    // Adding "$strandu * 0" or "$id * 0" leaves the number as it is but makes the expression
    // depend on the element, so it can no longer be read once for all fibres. The first two cases
    // must therefore agree bit for bit, while the third has values of its own and is checked only
    // against its reversed order.
    Case const cases[] = {
        {"numbers", "0.3", "0.1", "0.4"},
        {"the same numbers read at every vertex", "0.3 + $strandu * 0", "0.1 + $strandu * 0", "0.4 + $id * 0"},
        {"values of each fibre", "$id * 0.05", "$id * 0.02 - 0.3", "$strandu"},
    };
    constexpr int kFibres = 60;
    std::vector<StrandSpec> specs;
    // Roots form a grid of ten by six. Vertex counts cycle through 1 to 9 and segment lengths
    // through four values, so neighbouring fibres seldom share a shape and anything wrongly
    // carried from one fibre to the next would show.
    for (int s = 0; s < kFibres; ++s)
        specs.push_back({V3f(0.07f * float(s % 10) - 0.3f, 0.0f, 0.05f * float(s / 10) - 0.15f),
                         V3f(0.1f * float(s % 3), 1.0f, 0.05f * float(s % 4)).normalized(), 1 + s % 9,
                         0.2f + 0.15f * float(s % 4)});
    // Every fibre's vertices, in the order of the fibres' ids.
    auto const clumped = [&](Case const& c, bool reversed) {
        NodeInGraph local("clumping");
        local.setInt("clumpSelection", 1);
        local.set("twist", std::string(c.twist));
        local.set("twistRandom", 0.5f);
        local.set("rotation", std::string(c.rotation));
        local.set("rotationRandom", 0.3f);
        local.set("flatness", std::string(c.flatness));
        local.set("clumpWeightRandom", 0.4f);
        std::vector<StrandSpec> order = specs;
        if (reversed)
            std::reverse(order.begin(), order.end());
        auto fur = grownFibres(order);
        if (reversed)
        {
            // Ids follow the position in the object, so after reversing they have to be rewritten
            // to stay with their fibre. The first spec now stands at position 59 and gets 60 - 1 -
            // 59 = 0, its old id, and "$id" yields the same value as in the unreversed run.
            auto& ids = fur->getAttributeAs<float>("id")->writable(0.0f);
            for (std::size_t s = 0; s < ids.size(); ++s)
                ids[s] = float(kFibres - 1 - int(s));
        }
        local.run({blockWith({fur}), clumpSources()});
        auto const P = positions(fur);
        // Fibres differ in vertex count, so the first vertex of one cannot be found by
        // multiplication; "rootID" gives it.
        auto const roots = valuesOf<int>(*fur, "rootID");
        std::vector<V3f> byId;
        for (int id = 0; id < kFibres; ++id)
        {
            // Walking by id and looking up the fibre's place lines both orders up vertex for
            // vertex, so the two results can be compared as plain memory.
            std::size_t const s = std::size_t(reversed ? kFibres - 1 - id : id);
            for (int j = 0; j < specs[std::size_t(id)].vertices; ++j)
                byId.push_back(P[std::size_t(roots[s] + j)]);
        }
        return byId;
    };
    std::vector<V3f> const unchanged = positions(grownFibres(specs));
    std::vector<V3f> numbers;
    for (Case const& c : cases)
    {
        std::vector<V3f> const inOrder = clumped(c, false);
        std::vector<V3f> const reversed = clumped(c, true);
        ASSERT_EQ(inOrder.size(), reversed.size()) << c.name;
        EXPECT_EQ(std::memcmp(inOrder.data(), reversed.data(), inOrder.size() * sizeof(V3f)), 0) << c.name;
        // Agreement between the two orders would mean little if nothing had been clumped.
        EXPECT_NE(inOrder, unchanged) << c.name;
        // The first case supplies the reference, so the case of plain numbers has to stay at the
        // head of the table.
        if (numbers.empty())
            numbers = inOrder;
        else if (std::strcmp(c.name, "values of each fibre") != 0)
        {
            EXPECT_EQ(std::memcmp(inOrder.data(), numbers.data(), inOrder.size() * sizeof(V3f)), 0) << c.name;
        }
    }
}

// Fibres pulled together, the vertices of many fibres in one pull, give the
// bits of each fibre pulled on its own: fibres of one vertex and of many
// (more than a run of the pull holds), past their clump's tip and short of
// it, with values of their own and the same everywhere, with lengths kept
// and rewritten, conformed to the clump and not.
TEST_F(ClumpingTest, FibresPulledTogetherGiveTheBitsOfEachPulledAlone)
{
    struct Case
    {
        char const* name;
        char const* twist;
        char const* flatness;
        bool maintainLength;
        int lengthHandling;
    };
    // The first two cases rewrite "length" and the last two maintain it; the last one also
    // conforms fibres to the clump's length before the pull.
    Case const cases[] = {
        {"numbers", "0.3", "0.4", false, 0},
        {"values of each vertex", "$id * 0.05", "$strandu", false, 0},
        {"lengths kept", "0.2", "0.5", true, 0},
        {"conformed, lengths kept", "$id * 0.02", "0.3", true, 1},
    };
    constexpr int kFibres = 90;
    std::vector<StrandSpec> specs;
    // Every eleventh fibre, from number 5 on, has 300 vertices; the rest have 1 to 13. Segments
    // run from 0.1 to 0.9, so a fibre may be far shorter than the clump's length of 4 or reach
    // well beyond it.
    for (int s = 0; s < kFibres; ++s)
        specs.push_back({V3f(0.07f * float(s % 10) - 0.3f, 0.0f, 0.05f * float(s / 10) - 0.15f),
                         V3f(0.1f * float(s % 3), 1.0f, 0.05f * float(s % 4)).normalized(),
                         s % 11 == 5 ? 300 : 1 + s % 13, 0.1f + 0.2f * float(s % 5)});
    auto const clumped = [&](Case const& c, std::size_t grain) {
        NodeInGraph local("clumping");
        local.setInt("clumpSelection", 1);
        local.set("twist", std::string(c.twist));
        local.set("twistRandom", 0.5f);
        local.set("rotation", 0.1f);
        local.set("flatness", std::string(c.flatness));
        local.set("clumpWeightRandom", 0.4f);
        local.setBool("maintainLength", c.maintainLength);
        local.setInt("lengthHandling", c.lengthHandling);
        auto fur = grownFibres(specs);
        // Held until the lambda returns, so the forced grain covers the run. Grain 1 hands the
        // engine one fibre at a time; grain kFibres gives it all 90 together.
        zkQuorNodeEvaluation::ScopedEngineGrain const forced(grain);
        local.run({blockWith({fur}), clumpSources()});
        auto P = positions(fur);
        // The lengths are appended to the positions, each spread over the three components of a
        // vector, so that a single comparison covers both outputs.
        for (float length : valuesOf<float>(*fur, "length"))
            P.emplace_back(length);
        return P;
    };
    std::vector<V3f> const unchanged = positions(grownFibres(specs));
    for (Case const& c : cases)
    {
        std::vector<V3f> const alone = clumped(c, 1);
        std::vector<V3f> const together = clumped(c, kFibres);
        ASSERT_EQ(alone.size(), together.size()) << c.name;
        EXPECT_EQ(std::memcmp(alone.data(), together.data(), alone.size() * sizeof(V3f)), 0) << c.name;
        // The appended lengths are cut off first. Left in, they would make the vectors differ in
        // size and hence unequal, even if no vertex had moved.
        EXPECT_NE(std::vector<V3f>(alone.begin(), alone.begin() + std::ptrdiff_t(unchanged.size())), unchanged)
            << c.name;
    }
}

TEST_F(ClumpingTest, SingleVertexClumpDrawsFibresToItsPoint)
{
    fullAttraction();
    auto fur = grownFibres({StrandSpec{V3f(0.1f, 0.0f, 0.0f)}});
    // The clump strand has one vertex, hence no length and no direction. All vertices past the
    // root should still gather at its point, the origin, without a NaN from the missing tangent.
    fixture.run({blockWith({fur}), clumpSources({StrandSpec{V3f(0.0f), V3f(0, 1, 0), 1}})});
    auto const P = positions(fur);
    EXPECT_TRUE(allFinite(P));
    for (int j = 1; j < 5; ++j)
        EXPECT_LT(P[std::size_t(j)].length(), 1e-5f) << j;
}

TEST_F(ClumpingTest, TwistAndFlatnessTurnAndFlattenTheOffset)
{
    // No attraction: the offset from the clump curve keeps its length.
    fixture.set("attractionTip", 0.0f);
    // Base attraction is 0 by default, so with the tip at 0 as well the pull vanishes along the
    // whole fibre and the twist is the only thing that moves a vertex.
    fixture.setInt("clumpSelection", 1);
    fixture.set("twist", 1.0f);
    auto fur = grownFibres({StrandSpec{V3f(0.1f, 0.0f, 0.0f)}});
    fixture.run({blockWith({fur}), clumpSources()});
    auto P = positions(fur);
    // Half a turn about +y at strandu 0.5, a full turn at the tip.
    EXPECT_NEAR(P[2].x, -0.1f, 1e-4f);
    // One twist is 360 degrees spread over strandu: vertex 1 turns by 90, vertex 2 by 180 and the
    // tip by 360, which brings the tip back to x = 0.1.
    EXPECT_NEAR(P[2].z, 0.0f, 1e-4f);
    EXPECT_NEAR(P[4].x, 0.1f, 1e-4f);
    EXPECT_NEAR(P[1].z, -0.1f, 1e-4f);   // a quarter turn, right-handed about +y

    // A new node, so that the twist set above does not turn the ribbon while its flatness is
    // measured.
    NodeInGraph flat("clumping");
    flat.set("attractionTip", 0.0f);
    flat.setInt("clumpSelection", 1);
    flat.set("flatness", 1.0f);
    // The root is off the clump in x and z alike, so that one component can be seen to go and the
    // other to stay. The root itself does not move, hence the loop below starts at 1.
    auto ribbon = grownFibres({StrandSpec{V3f(0.1f, 0.0f, 0.1f)}});
    flat.run({blockWith({ribbon}), clumpSources()});
    P = positions(ribbon);
    // The flat axis of a +y curve is z: that component goes.
    for (int j = 1; j < 5; ++j)
    {
        EXPECT_NEAR(P[std::size_t(j)].x, 0.1f, 1e-5f) << j;
        EXPECT_NEAR(P[std::size_t(j)].z, 0.0f, 1e-5f) << j;
    }
}

TEST_F(ClumpingTest, AttractionBiasOutsideItsRangeGivesNoNaN)
{
    // Tries both ends of the range and values well beyond them; the results at 5 are expected to
    // equal those at 1, and those at -5 to equal those at -1.
    for (float bias : {-1.0f, 1.0f, -5.0f, 5.0f})
    {
        NodeInGraph local("clumping");
        local.setInt("clumpSelection", 1);
        local.set("attractionBias", bias);
        auto fur = grownFibres({StrandSpec{V3f(0.2f, 0.0f, 0.0f)}});
        local.run({blockWith({fur}), clumpSources()});
        auto const P = positions(fur);
        EXPECT_TRUE(allFinite(P)) << bias;
        // Bias 1 and above: only the base (0) below the tip; -1 and below: the tip everywhere.
        float const expected = bias > 0.0f ? 0.2f : 0.0f;
        // Vertex 2 is at strandu 0.5 and would sit at 0.1 without a bias, so 0.2 and 0 both show
        // the bias at work. The tip ends on the clump either way.
        EXPECT_NEAR(P[2].x, expected, 1e-4f) << bias;
        EXPECT_NEAR(P[4].x, 0.0f, 1e-4f) << bias;
    }
}

TEST_F(ClumpingTest, PartingPicksTheNearestClumpOfTheFibresRegion)
{
    fixture.setInt("clumpSelection", 1);
    auto sources = grownFibres({StrandSpec{V3f(0.0f)}, StrandSpec{V3f(1.0f, 0.0f, 0.0f)}}, "clumps");
    setValues(*sources, "partRegion", std::vector<float>{0.0f, 1.0f});
    auto fur = grownFibres({StrandSpec{V3f(0.2f, 0.0f, 0.0f)}, StrandSpec{V3f(0.3f, 0.0f, 0.0f)}});
    // The regions are crossed on purpose. Both fibres are nearer to the first clump, but fibre 0
    // shares region 1 with the second, so it is drawn across a distance of 0.8 and gets index 2.
    setValues(*fur, "partRegion", std::vector<float>{1.0f, 0.0f});
    fixture.run({blockWith({fur}), blockWith({sources})});
    EXPECT_THAT(valuesOf<float>(*fur, "clumpIndex"), ::testing::ElementsAre(2.0f, 1.0f));

    NodeInGraph ignoring("clumping");
    ignoring.setInt("clumpSelection", 1);
    ignoring.setBool("obeyParting", false);
    // Uses the fur already clumped above. Roots do not move, so the distances are unchanged, and
    // without parting both fibres fall to the nearer first clump.
    ignoring.run({blockWith({fur}), blockWith({sources})});
    EXPECT_THAT(valuesOf<float>(*fur, "clumpIndex"), ::testing::ElementsAre(1.0f, 1.0f));
}

TEST_F(ClumpingTest, LengthHandlingConformsAndMaintainLengthKeepsArcLength)
{
    // A clump of length 2 and a fibre of length 4.
    auto const shortClump = [] { return clumpSources({StrandSpec{V3f(0.0f), V3f(0, 1, 0), 5, 0.5f}}); };

    fixture.setInt("clumpSelection", 1);
    fixture.set("attractionTip", 0.0f);   // no pull: the conformed shape stays
    fixture.setInt("lengthHandling", 1);
    auto fur = grownFibres({StrandSpec{V3f(0.1f, 0.0f, 0.0f)}});
    fixture.run({blockWith({fur}), shortClump()});
    auto P = positions(fur);
    // Conforming shrinks the fibre from 4 to 2 by the factor 0.5, so vertex j stands at height 0.5
    // * j: 1 at the middle and 2 at the tip.
    EXPECT_NEAR(P[4].y, 2.0f, 1e-4f);
    EXPECT_NEAR(P[2].y, 1.0f, 1e-4f);
    EXPECT_NEAR(valuesOf<float>(*fur, "length")[0], 2.0f, 1e-4f);

    NodeInGraph keep("clumping");
    keep.setInt("clumpSelection", 1);
    keep.set("attractionBase", 1.0f);
    // The fibre is twice as long as its clump. To keep its length, the outer vertices have to go
    // on past the clump's tip in a straight line, instead of piling up there.
    keep.setBool("maintainLength", true);
    auto kept = grownFibres({StrandSpec{V3f(0.1f, 0.0f, 0.0f)}});
    keep.run({blockWith({kept}), shortClump()});
    P = positions(kept);
    EXPECT_TRUE(allFinite(P));
    float arc = 0.0f;
    for (int j = 1; j < 5; ++j)
    {
        arc += (P[std::size_t(j)] - P[std::size_t(j - 1)]).length();
        EXPECT_GT(P[std::size_t(j)].y, P[std::size_t(j - 1)].y) << "tip vertices do not collapse, " << j;
    }
    EXPECT_NEAR(arc, 4.0f, 0.05f);
    // Compared exactly, since a maintained length is left as it was and not measured again; the
    // arc summed from the vertices may be slightly off 4.
    EXPECT_EQ(valuesOf<float>(*kept, "length")[0], 4.0f);
}

TEST_F(ClumpingTest, FibresLackingOptionalAttributesAreClumpedAsWithDefaults)
{
    fullAttraction();
    auto reference = grownFibres(row(3, 0.1f, 0.05f));
    fixture.run({blockWith({reference}), clumpSources()});
    auto const expected = positions(reference);

    struct Case
    {
        char const* attribute;
        bool shorten;   // keep the attribute with one value only
    };
    // An attribute may be absent or present with too few values. The shortened ones hold one value
    // for three fibres, so taking the attribute's presence as enough would read past its end for
    // the second fibre.
    Case const cases[] = {{"rootID", false},        {"rootID", true},  {"motion_rotation", false},
                          {"motion_rotation", true}, {"motion_offset", true}, {"Pundef", false},
                          {"strandu", false},       {"length", false}, {"id", false}};
    for (Case const& c : cases)
    {
        NodeInGraph local("clumping");
        local.set("attractionBase", 1.0f);
        local.set("attractionTip", 1.0f);
        local.setInt("clumpSelection", 1);
        auto fur = grownFibres(row(3, 0.1f, 0.05f));
        auto const attribute = fur->getAttribute(c.attribute);
        if (c.shorten)
        {
            // The element type is not known from the name, so the typed lookups are tried in turn.
            // A lookup for the wrong type yields null, and what is neither int nor float is taken
            // to be a vector.
            if (auto const ints = fur->getAttributeAs<int>(c.attribute))
                ints->writable(0.0f).resize(1);
            else if (auto const floats = fur->getAttributeAs<float>(c.attribute))
                floats->writable(0.0f).resize(1);
            else
                fur->getAttributeAs<V3f>(c.attribute)->writable(0.0f).resize(1);
        }
        else
            fur->removeAttribute(c.attribute);
        local.run({blockWith({fur}), clumpSources()});
        EXPECT_FALSE(local.node->isError()) << c.attribute;
        auto const P = positions(fur);
        ASSERT_EQ(P.size(), expected.size());
        for (std::size_t i = 0; i < P.size(); ++i)
            EXPECT_LT((P[i] - expected[i]).length(), 1e-5f) << c.attribute << " " << i;
    }
}

TEST_F(ClumpingTest, StrandsOutsidePAreLeftAlone)
{
    fixture.setInt("clumpSelection", 1);
    auto fur = grownFibres(row(2, 0.1f, 0.05f));
    // "P" holds ten points. Strand 1 now starts at 1000, beyond all of them, while strand 0 starts
    // inside and claims 11 vertices, one more than exist. Both the start and the end of a strand
    // therefore have to be tested against the size.
    fur->getAttributeAs<int>("rootID")->writable(0.0f)[1] = 1000;
    fur->getAttributeAs<int>("numVertices")->writable(0.0f)[0] = 11;
    auto const before = positions(fur);
    fixture.run({blockWith({fur}), clumpSources()});
    EXPECT_EQ(positions(fur), before);
    EXPECT_THAT(valuesOf<float>(*fur, "clumpIndex"), ::testing::ElementsAre(0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Self-clumping

namespace
{

// A 10 x 10 patch of fibres on a 1 x 1 grid in the xz plane, with the grid's
// function set cached at `meshIndex` of the block (preceded by a tiny mesh).
std::shared_ptr<zkQuorData> furOnGrid(std::shared_ptr<ZK::GeoObject> const& fur, std::size_t meshIndex = 0)
{
    // Surfaces are matched to objects by position in the block: the object at index n uses the
    // function set at index n. Sets are numbered in the order they are added, so the tiny ones
    // have to go in before the grid.
    auto block = blockWith({fur});
    for (std::size_t i = 0; i < meshIndex; ++i)
        block->addMeshFunctionSet("tiny", std::make_shared<ZK::GeoTriMeshFn>(
                                              strandtest::gridMesh(1, 0.001f, 0.0f, "tiny"), "P", "N"));
    block->addMeshFunctionSet("grid", std::make_shared<ZK::GeoTriMeshFn>(strandtest::gridMesh(4, 1.0f), "P", "N"));
    return block;
}

std::vector<StrandSpec> patch(int side, float size, std::string const& name = "")
{
    // Roots sit at the centres of the grid cells, so none lies on the patch's border. With side 10
    // and size 1 the first is at 0.05 and the spacing is 0.1. Strands have 4 vertices and length
    // 0.3.
    std::vector<StrandSpec> specs;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            specs.push_back({V3f(size * (float(i) + 0.5f) / float(side), 0.0f, size * (float(j) + 0.5f) / float(side)),
                             V3f(0, 1, 0), 4, 0.1f});
    return specs;
}

} // namespace

TEST_F(ClumpingTest, SelfClumpingSpacesClumpsByTheirRadius)
{
    fixture.setInt("clumpSelection", 1);
    // Area 1 and radius 0.15: 14 candidates (the first 14 strands), 0.1 apart.
    fixture.set("clumpSize", 0.15f);
    auto fur = grownFibres(patch(10, 1.0f));
    // There is no second input, which is what makes the node take its clumps from the fibres
    // themselves.
    fixture.run({furOnGrid(fur)});
    ASSERT_TRUE(fur->hasAttribute("clumpCount"));
    float const count = valuesOf<float>(*fur, "clumpCount")[0];
    // The 14 candidates fill the first row and four places of the second. Neighbours 0.1 apart are
    // closer than the radius 0.15, so some have to be dropped; the row is 0.9 wide, so at least
    // two can stay.
    EXPECT_GE(count, 2.0f);
    EXPECT_LT(count, 14.0f);
    // Nothing of the object's clumps outlives it.
    auto const& clumps = static_cast<zkQuorClumping&>(*fixture.node).clumpSourceList();
    EXPECT_TRUE(clumps.empty()) << "released after the object";
    for (float index : valuesOf<float>(*fur, "clumpIndex"))
    {
        // Selection 1 leaves no fibre out, so 0 must not occur, and an index above the count would
        // point at a clump that does not exist.
        EXPECT_GE(index, 1.0f);
        EXPECT_LE(index, count);
    }

    // Without a cached surface the object stays as it was.
    NodeInGraph bare("clumping");
    auto plain = grownFibres(patch(4, 1.0f));
    auto const before = positions(plain);
    bare.run({blockWith({plain})});
    EXPECT_EQ(positions(plain), before);
    EXPECT_FALSE(plain->hasAttribute("clumpIndex"));
}

// A clump radius that is the same at every element is read once for all
// strands: the clumps and the clumped fibres are those of the same radius
// read at every strand's root, radii of no size and below it included.
TEST_F(ClumpingTest, SelfClumpingRadiusReadOnceGivesTheClumpsOfRadiiReadPerStrand)
{
    struct Case
    {
        char const* constant;
        char const* perStrand;
    };
    // The second spelling gives the same radius but depends on the element, which forces a reading
    // at each root. The pairs cover a usual radius, none at all and a negative one.
    Case const cases[] = {{"0.15", "0.15 + $id * 0"}, {"0", "$id * 0"}, {"-1", "-1 + $id * 0"}};
    for (Case const& c : cases)
    {
        std::vector<std::vector<V3f>> results;
        for (char const* size : {c.constant, c.perStrand})
        {
            NodeInGraph local("clumping");
            local.setInt("clumpSelection", 1);
            local.set("clumpSize", std::string(size));
            auto fur = grownFibres(patch(10, 1.0f));
            local.run({furOnGrid(fur)});
            ASSERT_TRUE(fur->hasAttribute("clumpCount")) << size;
            std::vector<V3f> result = positions(fur);
            // Count and indices are packed behind the positions as vectors, so the comparison
            // covers which clump a fibre joined as well as where it ended up.
            result.emplace_back(valuesOf<float>(*fur, "clumpCount")[0]);
            for (float index : valuesOf<float>(*fur, "clumpIndex"))
                result.emplace_back(index);
            results.push_back(result);
        }
        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(V3f)), 0)
            << c.constant;
        EXPECT_EQ(results[0].size(), results[1].size()) << c.constant;
    }
}

TEST_F(ClumpingTest, SelfClumpingEdgeCases)
{
    struct Case
    {
        char const* name;
        float clumpSize;
        bool shared;        // every root at one point
        int expectedCount;  // -1: no clumps at all
    };
    // With radius 0 no candidate crowds out another, so all 100 strands become clumps. With every
    // root at one point, the first clump leaves no room for a second. A radius of 2 covers far
    // more than the surface of area 1, so there is not even one candidate.
    Case const cases[] = {
        {"zero radius: every candidate is a clump", 0.0f, false, 100},
        {"one root position: one clump", 0.3f, true, 1},
        {"clump wider than the surface: no candidate", 2.0f, false, -1},
    };
    for (Case const& c : cases)
    {
        NodeInGraph local("clumping");
        local.setInt("clumpSelection", 1);
        local.set("clumpSize", c.clumpSize);
        auto specs = patch(10, 1.0f);
        if (c.shared)
            for (auto& spec : specs)
                spec.root = V3f(0.5f, 0.0f, 0.5f);
        auto fur = grownFibres(specs);
        local.run({furOnGrid(fur)});
        if (c.expectedCount < 0)
            EXPECT_FALSE(fur->hasAttribute("clumpCount")) << c.name;
        else
        {
            ASSERT_TRUE(fur->hasAttribute("clumpCount")) << c.name;
            EXPECT_EQ(valuesOf<float>(*fur, "clumpCount")[0], float(c.expectedCount)) << c.name;
        }
    }
}

TEST_F(ClumpingTest, AnObjectWithoutClumpsDoesNotStopTheNextFromClumping)
{
    fixture.setInt("clumpSelection", 1);
    fixture.set("clumpSize", 0.3f);
    auto first = grownFibres(patch(5, 1.0f), "first");
    auto second = grownFibres(patch(5, 1.0f), "second");
    // The first object's surface (index 0) is too small for one clump.
    auto block = furOnGrid(first, 1);
    // The second object takes index 1 in the block and so meets the grid of area 1, while the
    // first one has the tiny mesh at index 0.
    block->addObject(second);
    fixture.run({block});
    // Finding no clumps must end the work for this object alone; leaving the loop over the objects
    // here would keep the second from being clumped.
    EXPECT_FALSE(first->hasAttribute("clumpIndex"));
    ASSERT_TRUE(second->hasAttribute("clumpCount"));
    EXPECT_GE(valuesOf<float>(*second, "clumpCount")[0], 1.0f);
}

TEST_F(ClumpingTest, ResultsAreTheSameAtAnyThreadCount)
{
    // The lambda builds node and fur from scratch on every call, so nothing is carried from one
    // thread count to the next.
    expectSameAtAnyThreadCount([] {
        NodeInGraph local("clumping");
        // The random parameters are turned on together. Numbers drawn in the order in which
        // threads happen to run would give other results from one thread count to another.
        local.set("clumpSize", 0.05f);
        local.set("flyAway", 0.2f);
        local.set("weightRandom", 0.5f);
        local.set("clumpWeightRandom", 0.5f);
        local.set("twist", 0.5f);
        local.set("twistRandom", 0.5f);
        local.set("flatness", 0.5f);
        local.set("flatnessRandom", 0.5f);
        local.set("rotationRandom", 0.5f);
        local.set("rotation", 0.25f);
        local.setBool("enableOpposingAttraction", true);
        local.setInt("clumpSelection", 1);
        // 6400 fibres with 4 vertices each, enough work to be split among threads.
        auto fur = grownFibres(patch(80, 1.0f));
        local.run({furOnGrid(fur)});
        auto P = positions(fur);
        auto const index = valuesOf<float>(*fur, "clumpIndex");
        // Clump indices join the positions, so a fibre assigned to a different clump is caught
        // even if its vertices hardly differ.
        for (float i : index)
            P.emplace_back(i);
        return P;
    },
                               positions(grownFibres(patch(80, 1.0f))));
}

TEST_F(ClumpingTest, BadStrandsAreSkippedBeforeAnythingIsSizedFromThem)
{
    // Self-clumping: every strand of a 10 x 10 patch is a clump centre (radius
    // 0.01, spacing 0.1); strand 0 points far outside "P" and there is no
    // "length" to take its clump length from.
    {
        NodeInGraph self("clumping");
        self.setInt("clumpSelection", 1);
        self.set("clumpSize", 0.01f);
        auto fur = grownFibres(patch(10, 1.0f));
        fur->removeAttribute("length");
        // 1 << 28 is 268435456, while "P" has 400 points. With "length" gone, a clump's length has
        // to be measured from its vertices, so this strand must be rejected before anything is
        // read or allocated for it.
        fur->getAttributeAs<int>("rootID")->writable(0.0f)[0] = 1 << 28;
        auto const before = positions(fur);
        self.run({furOnGrid(fur)});
        EXPECT_FALSE(self.node->isError());
        auto const index = valuesOf<float>(*fur, "clumpIndex");
        ASSERT_EQ(index.size(), 100u);
        // The bad strand is out in both roles: it joins no clump and serves as none. The other 99
        // are 0.1 apart with a radius of 0.01, so none crowds out another and the count is 99.
        EXPECT_EQ(index[0], 0.0f) << "the bad strand is no clump member";
        EXPECT_EQ(valuesOf<float>(*fur, "clumpCount")[0], 99.0f) << "and no clump centre";
        for (std::size_t s = 1; s < index.size(); ++s)
            EXPECT_GE(index[s], 1.0f) << s;
        EXPECT_EQ(positions(fur).size(), before.size());
    }

    // A clump source strand claiming 2147483647 vertices is no clump: nothing
    // is sized from its count and no fibre is drawn to it.
    {
        fullAttraction();
        auto sources = grownFibres({StrandSpec{V3f(0.0f)}, StrandSpec{V3f(5.0f, 0.0f, 0.0f)}}, "clumps");
        // The strand starts at point 5, so adding this count to its start no longer fits in an
        // int. A range check done by plain int addition could wrap round and let the strand
        // through.
        sources->getAttributeAs<int>("numVertices")->writable(0.0f)[1] = 2147483647;
        auto fur = grownFibres({StrandSpec{V3f(0.1f, 0.0f, 0.0f)}, StrandSpec{V3f(5.1f, 0.0f, 0.0f)}});
        auto const before = positions(fur);
        auto const result = fixture.run({blockWith({fur}), blockWith({sources})});
        ASSERT_TRUE(result);
        EXPECT_FALSE(fixture.node->isError());
        // Two source strands go in and one is counted, so the rejected strand does not take up a
        // clump number.
        EXPECT_EQ(valuesOf<float>(*fur, "clumpCount")[0], 1.0f);
        auto const P = positions(fur);
        ASSERT_EQ(P.size(), before.size());
        for (std::size_t j = 1; j < 5; ++j)
            EXPECT_GT((P[5 + j] - V3f(5.0f, 0.0f, P[5 + j].z)).length(), 1e-2f) << "not drawn to it " << j;
    }
}

TEST_F(ClumpingTest, FibresWithoutAPlacementAreClumpedWithoutAMessage)
{
    // Fibres read back from a cache carry no "motion_offset" or
    // "motion_rotation": the identity stands in, evaluation after evaluation,
    // without a word in the log.
    fullAttraction();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (int evaluation = 0; evaluation < 2; ++evaluation)
    {
        // The fur is grown anew for each evaluation, because the previous run has already moved
        // its vertices and written its attributes.
        auto fur = grownFibres(row(3, 0.1f, 0.05f));
        fur->removeAttribute("motion_offset");
        fur->removeAttribute("motion_rotation");
        fixture.run({blockWith({fur}), clumpSources()});
        EXPECT_EQ(valuesOf<float>(*fur, "clumpIndex"), std::vector<float>(3, 1.0f));
    }
    std::string const log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    // The log need not be empty, as it must be for unusable sources; it just may not mention the
    // node or the absent attribute.
    EXPECT_EQ(log.find("clumping"), std::string::npos) << log;
    EXPECT_EQ(log.find("motion_offset"), std::string::npos) << log;
}
