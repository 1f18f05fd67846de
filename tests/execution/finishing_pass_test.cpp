/*
 * Runs zkQuorFinishingPass::apply on small objects built in memory and compares the attributes it
 * leaves behind with values worked out by hand. Most tests build fibres with makeFibres, wrap them
 * with blockWith, apply the pass with a context, and read the result back through the object
 * pointer they kept, since the pass changes the object in place. The context decides what runs
 * beyond the baking of motion: texture coordinates, end knots, resampling of varying values and
 * feather expansion. Several tests apply the pass twice or compare bits, because a finished block
 * has to stay as it is when it is finished again. The list of non-finite attributes that apply
 * returns is checked by object and attribute name. The feather expansion handler is held outside
 * the tests, so the test that replaces it puts the former one back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "execution/zkQuorEndKnots.h"
#include "execution/zkQuorFinishingPass.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"
#include "test_attributes.h"

using namespace ZK::AttributeTypes;
using ::testing::FloatEq;
using ::testing::Pointwise;
using TestAttributes::put;
using TestAttributes::values;
using V3 = Imath::V3f;

namespace
{

// Nine floats make one rotation, and vectors are multiplied from the left: (1, 0, 0) picks out the
// first row. An object with n strands or points needs 9 n floats, so tests with two elements
// append a second matrix to a copy.
std::vector<float> const kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// 90 degrees about z, row by row.
std::vector<float> const kQuarterTurn = {0, 1, 0, -1, 0, 0, 0, 0, 1};

// Turns three virtual queries of the base context into plain fields, so that a test can switch one
// on and leave the others at values that ask for nothing. Settings such as outputUVW are already
// fields of the base and are set there directly.
class HostContext : public zkQuorApplicationContext
{
public:
    bool requiresCombinedST() const override { return combinedST; }
    int additionalEndKnots() const override { return endKnots; }
    int varyingInterpolation() const override { return varying; }

    bool combinedST = false;
    int endKnots = 0;
    int varying = 0;
};

// Fibres with the given vertex counts; vertex j of the whole object sits at
// (j, 0, 0); each strand pivots about the origin, has normal (1, 0, 0), the
// given motion, and s = i, t = 10 i.
std::shared_ptr<ZK::GeoObject> makeFibres(std::vector<int> const& counts, std::vector<float> const& rotation,
                                          V3 const& offset, bool withMotion = true)
{
    auto object = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    std::size_t const strands = counts.size();
    int const total = std::accumulate(counts.begin(), counts.end(), 0);
    std::vector<int> roots(strands);
    std::vector<V3> P(static_cast<std::size_t>(total));
    // s and t are sized up front and filled by index, while rotations starts empty and grows by
    // nine floats per strand.
    std::vector<float> s(strands), t(strands), rotations;
    // r is the running sum of the counts, so each strand starts where the one before it ends.
    // Counts {2, 3} give the roots 0 and 2. An empty strand gets the same root as its successor:
    // {1, 0, 2} gives 0, 1, 1.
    for (std::size_t i = 0, r = 0; i < strands; r += static_cast<std::size_t>(counts[i]), ++i)
    {
        roots[i] = static_cast<int>(r);
        s[i] = static_cast<float>(i);
        t[i] = 10.0f * static_cast<float>(i);
        rotations.insert(rotations.end(), rotation.begin(), rotation.end());
    }
    for (std::size_t j = 0; j < P.size(); ++j)
        P[j] = V3(static_cast<float>(j), 0.0f, 0.0f);
    put<int>(*object, "numVertices", Uniform, counts);
    put<int>(*object, "rootID", Uniform, roots);
    put<V3>(*object, "P", Vertex, P);
    // With the pivot at the origin a rotation acts on the vertex position itself, which keeps the
    // expected values easy to work out by hand.
    put<V3>(*object, "Pundef", Uniform, std::vector<V3>(strands, V3(0.0f)));
    put<V3>(*object, "N", Uniform, std::vector<V3>(strands, V3(1, 0, 0)));
    // No vertex lies at (-1, -1, -1), so this value shows whether the pass has written the root: a
    // baked strand has its first vertex here, a skipped one still has -1.
    put<V3>(*object, "root", Uniform, std::vector<V3>(strands, V3(-1.0f)));
    put<float>(*object, "s", Uniform, s);
    put<float>(*object, "t", Uniform, t);
    // Without motion neither attribute exists, and the rotation and offset arguments have no
    // effect on the object. Tests about partial motion start from this state and add one of the
    // two.
    if (withMotion)
    {
        put<V3>(*object, "motion_offset", Uniform, std::vector<V3>(strands, offset));
        put<float>(*object, "motion_rotation", Uniform, rotations);
    }
    return object;
}

// The caller keeps its own pointer to the object and reads the results through it after the block
// has been finished.
std::shared_ptr<zkQuorData> blockWith(std::shared_ptr<ZK::GeoObject> const& object)
{
    auto block = std::make_shared<zkQuorData>();
    block->addObject(object);
    return block;
}

} // namespace

TEST(FinishingPass, BaseContextBakesMotionAndNothingElse)
{
    // Under the identity rotation only the offset acts, so vertex j goes from (j, 0, 0) to (j, 5,
    // 0). The strands hold 2 and 3 vertices, which makes a wrong strand boundary show up in the
    // roots.
    auto const fur = makeFibres({2, 3}, kIdentity, V3(0, 5, 0));
    zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), blockWith(fur), 1.0f);

    std::vector<V3> const expected = {V3(0, 5, 0), V3(1, 5, 0), V3(2, 5, 0), V3(3, 5, 0), V3(4, 5, 0)};
    EXPECT_EQ(values<V3>(*fur, "P"), expected);
    // Once the motion is in the positions it has to be cleared, or a later reader of the block
    // would add it a second time.
    EXPECT_EQ(values<V3>(*fur, "motion_offset"), std::vector<V3>(2, V3(0.0f)));
    std::vector<float> identities = kIdentity;
    identities.insert(identities.end(), kIdentity.begin(), kIdentity.end());
    EXPECT_EQ(values<float>(*fur, "motion_rotation"), identities);
    // Each root is the moved first vertex of its strand. The second strand begins at vertex 2,
    // which gives (2, 5, 0).
    EXPECT_EQ(values<V3>(*fur, "root"), (std::vector<V3>{V3(0, 5, 0), V3(2, 5, 0)}));
    EXPECT_FALSE(fur->hasAttribute("uvw"));
    EXPECT_FALSE(fur->hasAttribute("st"));
    EXPECT_EQ(values<int>(*fur, "numVertices"), (std::vector<int>{2, 3}));
    // The base context asks for no end knots, so the mark that the strands have been padded must
    // stay off along with the unchanged counts.
    EXPECT_EQ(fur->getAttribute("numVertices")->flags() & zkQuorEndKnots::kReformattedFlag, 0);
}

TEST(FinishingPass, RotatesAboutThePivotThenOffsets)
{
    // The order matters here. Vertex 1 turns from (1, 0, 0) to (0, 1, 0) and is then shifted to
    // (1, 1, 0); shifting first would give (2, 0, 0) and, once turned, (0, 2, 0).
    auto const fur = makeFibres({2}, kQuarterTurn, V3(1, 0, 0));
    zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), blockWith(fur), 0.0f);
    auto const& P = values<V3>(*fur, "P");
    ASSERT_EQ(P.size(), 2u);
    EXPECT_EQ(P[0], V3(1, 0, 0));
    EXPECT_EQ(P[1], V3(1, 1, 0));
    // The normal is a direction: it takes the quarter turn but not the offset. With the offset
    // added it would be (1, 1, 0).
    EXPECT_EQ(values<V3>(*fur, "N"), std::vector<V3>{V3(0, 1, 0)});
}

TEST(FinishingPass, StrandsWithOneOrNoVertexMoveOnlyTheirOwn)
{
    // The roots are 0, 1 and 1, so the empty second strand points at the first vertex of the
    // third. If the empty strand moved a vertex too, vertex 1 would end at z = 2 instead of 1.
    auto const fur = makeFibres({1, 0, 2}, kIdentity, V3(0, 0, 1));
    zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), blockWith(fur), 0.0f);
    EXPECT_EQ(values<V3>(*fur, "P"), (std::vector<V3>{V3(0, 0, 1), V3(1, 0, 1), V3(2, 0, 1)}));
    // The motion of the empty strand is reset as well, although it had no vertex to move.
    EXPECT_EQ(values<V3>(*fur, "motion_offset"), std::vector<V3>(3, V3(0.0f)));
}

TEST(FinishingPass, PartialMotionLeavesPositionsAndRoots)
{
    auto const fur = makeFibres({2}, kIdentity, V3(0, 1, 0), false);
    // The object now has an offset but no rotation. Motion is applied when both are present; with
    // one of them missing the positions, the roots and the offset itself stay as they were.
    put<V3>(*fur, "motion_offset", Uniform, {V3(0, 1, 0)});
    zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), blockWith(fur), 0.0f);
    EXPECT_EQ(values<V3>(*fur, "P"), (std::vector<V3>{V3(0, 0, 0), V3(1, 0, 0)}));
    EXPECT_EQ(values<V3>(*fur, "root"), std::vector<V3>{V3(-1.0f)});
    EXPECT_EQ(values<V3>(*fur, "motion_offset"), std::vector<V3>{V3(0, 1, 0)});
}

TEST(FinishingPass, InconsistentMotionIsReportedAndSkipped)
{
    // A rotation list one matrix short, and a strand whose vertices lie past "P".
    auto const shortRotation = makeFibres({2, 2}, kIdentity, V3(0, 1, 0));
    // Two strands need 18 floats and this leaves 9, so the second strand has no matrix to read.
    put<float>(*shortRotation, "motion_rotation", Uniform, kIdentity);
    auto const pastTheEnd = makeFibres({2, 2}, kIdentity, V3(0, 1, 0));
    // The second strand now claims vertices 3 and 4, while "P" ends at vertex 3.
    put<int>(*pastTheEnd, "rootID", Uniform, {0, 3});

    testing::internal::CaptureStderr();
    zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), blockWith(shortRotation), 0.0f);
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("pending motion"), std::string::npos);
    // Vertex 3 belongs to the strand without a matrix and must keep its place.
    EXPECT_EQ(values<V3>(*shortRotation, "P")[3], V3(3, 0, 0));

    zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), blockWith(pastTheEnd), 0.0f);
    // Here the skip is per strand: the first one moves by (0, 1, 0), the second does not move at
    // all. Vertex 3 does exist, but it is left alone too, so a strand is not moved in part.
    EXPECT_EQ(values<V3>(*pastTheEnd, "P"), (std::vector<V3>{V3(0, 1, 0), V3(1, 1, 0), V3(2, 0, 0), V3(3, 0, 0)}));
}

TEST(FinishingPass, FillsTextureCoordinatesAsTheContextAsks)
{
    auto const fur = makeFibres({1, 1, 1}, kIdentity, V3(0.0f), false);
    auto context = std::make_shared<HostContext>();
    // outputUVW asks for the "uvw" attribute and combinedST for "st". The two requests are
    // separate, and this test makes both at once.
    context->outputUVW = true;
    context->combinedST = true;
    zkQuorFinishingPass::apply(context, blockWith(fur), 0.0f);
    // Strand i has s = i and t = 10 i, so strand 2 gives (2, 20, 0) with a third component of
    // zero. "st" holds the same pairs flattened, two floats per strand.
    EXPECT_EQ(values<V3>(*fur, "uvw"), (std::vector<V3>{V3(0, 0, 0), V3(1, 10, 0), V3(2, 20, 0)}));
    EXPECT_EQ(values<float>(*fur, "st"), (std::vector<float>{0, 0, 1, 10, 2, 20}));
    EXPECT_EQ(fur->getAttribute("uvw")->detailType(), Uniform);
}

TEST(FinishingPass, EndKnotsAndVaryingValuesFollowTheContext)
{
    auto const fur = makeFibres({4}, kIdentity, V3(0.0f), false);
    // Both attributes start with one value per vertex but differ in class, and are treated
    // differently. For "width" the six padded values span five intervals, so four even samples
    // fall at 0, 5/3, 10/3 and 5. Sample 5/3 lies two thirds of the way from 1 to 2 and gives
    // 1.667; sample 10/3 lies a third of the way from 3 to 4.
    put<float>(*fur, "width", Varying, {1, 2, 3, 4});
    put<float>(*fur, "ramp", Vertex, {1, 2, 3, 4});
    auto context = std::make_shared<HostContext>();
    context->endKnots = 1;
    context->varying = 1;
    auto const block = blockWith(fur);
    zkQuorFinishingPass::apply(context, block, 0.0f);
    // Padded 1, 1, 2, 3, 4, 4 resampled evenly from first to last.
    EXPECT_THAT(values<float>(*fur, "width"),
                Pointwise(FloatEq(), std::vector<float>{1.0f, 1.0f + 2.0f / 3.0f, 3.0f + 1.0f / 3.0f, 4.0f}));
    // A vertex attribute has to match the positions in length, so it keeps the padding: one knot
    // more at each end makes 4 + 2 = 6 values, the ends repeated.
    EXPECT_EQ(values<float>(*fur, "ramp"), (std::vector<float>{1, 1, 2, 3, 4, 4}));
    EXPECT_EQ(values<int>(*fur, "numVertices"), std::vector<int>{6});
    EXPECT_EQ(values<int>(*fur, "rootID"), std::vector<int>{0});

    // A second pass pads and moves nothing again.
    zkQuorFinishingPass::apply(context, block, 0.0f);
    // Padding once more would give 8 values and a vertex count of 8.
    EXPECT_EQ(values<float>(*fur, "ramp").size(), 6u);
    EXPECT_EQ(values<int>(*fur, "numVertices"), std::vector<int>{6});
    EXPECT_EQ(values<V3>(*fur, "P").size(), 6u);
}

TEST(FinishingPass, SecondPassKeepsMovedPositions)
{
    // A motion applied twice would show: vertex 1 goes to (0.5, 1, 0), and a second turn and shift
    // would take it on to (-0.5, 0.5, 0).
    auto const fur = makeFibres({3}, kQuarterTurn, V3(0.5f, 0, 0));
    auto const block = blockWith(fur);
    auto const context = std::make_shared<zkQuorApplicationContext>();
    zkQuorFinishingPass::apply(context, block, 0.0f);
    // Held as a copy, because the second pass works on the same object.
    std::vector<V3> const once = values<V3>(*fur, "P");
    zkQuorFinishingPass::apply(context, block, 0.0f);
    EXPECT_EQ(values<V3>(*fur, "P"), once);
}

TEST(FinishingPass, ParticlesBakeTheirOwnMotion)
{
    auto points = std::make_shared<ZK::GeoObject>("points", ZK::GeometryType::Particles);
    put<V3>(*points, "P", Vertex, {V3(1, 0, 0), V3(2, 0, 0)});
    // On particles pivot, offset and rotation are given per point, not per strand. Point 0 turns
    // about the origin to (0, 1, 0) and rises to z = 1. Point 1 has the pivot (1, 0, 0), but under
    // the identity the pivot cancels out, which leaves (2, 0, 2).
    put<V3>(*points, "Pundef", Vertex, {V3(0.0f), V3(1, 0, 0)});
    put<V3>(*points, "N", Vertex, {V3(1, 0, 0), V3(1, 0, 0)});
    put<V3>(*points, "motion_offset", Vertex, {V3(0, 0, 1), V3(0, 0, 2)});
    std::vector<float> rotations = kQuarterTurn;
    rotations.insert(rotations.end(), kIdentity.begin(), kIdentity.end());
    put<float>(*points, "motion_rotation", Vertex, rotations);
    zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), blockWith(points), 0.0f);
    EXPECT_EQ(values<V3>(*points, "P"), (std::vector<V3>{V3(0, 1, 1), V3(2, 0, 2)}));
    EXPECT_EQ(values<V3>(*points, "N"), (std::vector<V3>{V3(0, 1, 0), V3(1, 0, 0)}));
    EXPECT_EQ(values<V3>(*points, "motion_offset"), std::vector<V3>(2, V3(0.0f)));
}

TEST(FinishingPass, FeatherExpansionRunsOnlyWhenTheContextAsks)
{
    struct Call
    {
        bool uvw;
        float time;
        float density;
    };
    // The handler writes into this vector by reference, so it must be taken out again before the
    // vector goes out of scope.
    std::vector<Call> calls;
    auto const previous = zkQuorFinishingPass::setFeatherExpansion(
        [&](zkQuorData&, bool uvw, float time, float density) { calls.push_back({uvw, time, density}); });

    auto feather = std::make_shared<ZK::GeoObject>("feather", ZK::GeometryType::Feather);
    auto const block = blockWith(feather);
    auto context = std::make_shared<zkQuorApplicationContext>();
    // With the flag off the handler must not be called, and the block still holds the very same
    // feather object.
    context->featherExpansion = false;
    zkQuorFinishingPass::apply(context, block, 2.0f);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(block->getObject("feather"), feather);

    // The first pass left the block as it was, so it can serve for the second. Time 2 and density
    // 0.25 are exact in binary and have to reach the handler unchanged.
    context->featherExpansion = true;
    context->outputUVW = true;
    context->density = 0.25f;
    zkQuorFinishingPass::apply(context, block, 2.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].uvw);
    EXPECT_EQ(calls[0].time, 2.0f);
    EXPECT_EQ(calls[0].density, 0.25f);
    zkQuorFinishingPass::setFeatherExpansion(previous);
}

TEST(FinishingPass, ManyStrandsMatchAStrandByStrandReference)
{
    // The counts run 0, 1, 2, 3, 4 over and over, so every fifth strand is empty and the 50000
    // strands hold 100000 vertices. Uneven strands make an error at the border between two shares
    // of parallel work visible.
    std::vector<int> counts(50000);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<int>(i % 5);
    auto const fur = makeFibres(counts, kQuarterTurn, V3(0, 0, 1));
    // All strands share the pivot, turn and offset, so the reference can be computed vertex by
    // vertex: vertex 7 goes from (7, 0, 0) to (0, 7, 1). The negated y gives -0, which compares
    // equal to 0.
    std::vector<V3> expected = values<V3>(*fur, "P");
    for (V3& p : expected)
        p = V3(-p.y, p.x, p.z + 1.0f);
    auto context = std::make_shared<HostContext>();
    context->outputUVW = true;
    zkQuorFinishingPass::apply(context, blockWith(fur), 0.0f);
    EXPECT_EQ(values<V3>(*fur, "P"), expected);
    auto const& uvw = values<V3>(*fur, "uvw");
    ASSERT_EQ(uvw.size(), counts.size());
    // Both numbers are whole and below 2^24, so a float holds them exactly and the comparison
    // needs no tolerance.
    EXPECT_EQ(uvw[49999], V3(49999.0f, 499990.0f, 0.0f));
}

TEST(FinishingPass, NamesTheObjectsAndAttributesThatAreNotFinite)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const* name;
        ZK::GeometryType type;
        std::size_t points;   // more than one task's share runs in parallel
        std::size_t badPoint; // == points: every point finite
        float badValue;
    };
    // The bad value sits at the first, a middle or the last point, so that a scan cannot miss
    // either end. "largest" is the limit on the finite side: the lowest float there is must not be
    // reported.
    std::vector<Case> const cases = {
        {"fine", ZK::GeometryType::Fibres, 8, 8, 0.0f},
        {"nanFibre", ZK::GeometryType::Fibres, 8, 3, nan},
        {"infParticle", ZK::GeometryType::Particles, 5, 0, -inf},
        {"largeFine", ZK::GeometryType::Particles, 300000, 300000, 0.0f},
        {"largeNanAtTheEnd", ZK::GeometryType::Mesh, 300000, 299999, nan},
        {"largest", ZK::GeometryType::Particles, 2, 1, -std::numeric_limits<float>::max()},
    };
    auto block = std::make_shared<zkQuorData>();
    for (Case const& c : cases)
    {
        auto object = std::make_shared<ZK::GeoObject>(c.name, c.type);
        std::vector<V3> P(c.points, V3(1.0f, -2.0f, 3.0f));
        if (c.badPoint < c.points)
            P[c.badPoint].z = c.badValue;
        put<V3>(*object, "P", Vertex, P);
        if (c.type == ZK::GeometryType::Fibres)
            put<int>(*object, "numVertices", Uniform, {static_cast<int>(c.points)});
        block->addObject(object);
    }
    // An object without positions has to pass through the check without an entry.
    block->addObject(std::make_shared<ZK::GeoObject>("noPositions", ZK::GeometryType::Particles));

    // Every other float the result hands out is checked as well: a strand
    // length that overflowed while its positions stayed finite, a colour, a
    // matrix; integers are not floats.
    auto strand = [&](char const* name) {
        // The positions are finite, but 1e30 squared is beyond the range of a float, so a length
        // worked out in float would overflow. The object is returned so that the caller can add
        // the attribute under test.
        auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
        put<V3>(*object, "P", Vertex, {V3(0.0f), V3(1e30f, 0.0f, 0.0f)});
        put<int>(*object, "numVertices", Uniform, {2});
        block->addObject(object);
        return object;
    };
    put<float>(*strand("infLength"), "length", Uniform, {inf});
    put<float>(*strand("fineLength"), "length", Uniform, {1e30f});
    strand("nanColour")->addAttribute<Imath::C3f>("Cs", Uniform, 1, ZK::AttributeTypes::Static)
        ->writable(0.0f) = {Imath::C3f(0.0f, nan, 0.0f)};
    strand("infMatrix")->addAttribute<Imath::M44f>("xforms", Uniform, 1, ZK::AttributeTypes::Static)
        ->writable(0.0f) = {Imath::M44f(inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)};
    // Both attributes are bad here, yet the expected list names the object once, with "P".
    auto both = strand("nanPositionAndLength");
    put<float>(*both, "length", Uniform, {nan});
    put<V3>(*both, "P", Vertex, {V3(0.0f), V3(nan)});

    auto names = [](std::vector<zkQuorFinishingPass::NonFinite> const& found) {
        std::vector<std::string> texts;
        for (auto const& entry : found)
            texts.push_back(entry.object + ":" + entry.attribute);
        return texts;
    };
    // The entries follow the order in which the objects were added to the block.
    std::vector<std::string> const expected = {"nanFibre:P",          "infParticle:P",  "largeNanAtTheEnd:P",
                                               "infLength:length",    "nanColour:Cs",   "infMatrix:xforms",
                                               "nanPositionAndLength:P"};
    EXPECT_EQ(names(zkQuorFinishingPass::nonFiniteAttributes(*block)), expected);
    // The base context and the missing motion leave these values alone, so the pass has to return
    // the same list as the direct query.
    EXPECT_EQ(names(zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), block, 0.0f)), expected);
}

// The pass resets every motion to the identity and zero offsets, with those
// very bits: a rotation or an offset that holds negative zeros is equal to the
// reset one in value, but not in what a cache or a digest sees.
TEST(FinishingPass, ResetMotionHoldsTheBitsOfTheIdentity)
{
    float const negativeZero = -0.0f;
    struct Case
    {
        char const* name;
        std::vector<float> rotation;
        V3 offset;
    };
    std::vector<Case> const cases = {
        {"identity", kIdentity, V3(0.0f)},
        {"negative zeros",
         {1, negativeZero, 0, 0, 1, negativeZero, negativeZero, 0, 1},
         V3(negativeZero, 0.0f, negativeZero)},
        {"quarter turn", kQuarterTurn, V3(0, 0, 1)},
    };
    // Copies the floats into integers, because a comparison of floats takes -0 and 0 as equal and
    // would hide the difference this test looks for.
    auto const bitsOf = [](float const* values, std::size_t count) {
        std::vector<std::uint32_t> bits(count);
        std::memcpy(bits.data(), values, count * sizeof(float));
        return bits;
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Strands with several, one and no vertices all have their motion reset, and the particles
        // below go through the same check with motion per point.
        auto const fur = makeFibres({3, 1, 0}, c.rotation, c.offset);
        auto points = std::make_shared<ZK::GeoObject>("points", ZK::GeometryType::Particles);
        put<V3>(*points, "P", Vertex, {V3(1, 0, 0), V3(2, 0, 0)});
        put<V3>(*points, "Pundef", Vertex, std::vector<V3>(2, V3(0.0f)));
        put<V3>(*points, "motion_offset", Vertex, std::vector<V3>(2, c.offset));
        std::vector<float> rotations = c.rotation;
        rotations.insert(rotations.end(), c.rotation.begin(), c.rotation.end());
        put<float>(*points, "motion_rotation", Vertex, rotations);
        auto block = blockWith(fur);
        block->addObject(points);
        zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(), block, 0.0f);
        for (auto const& object : {fur, points})
        {
            std::size_t const elements = values<V3>(*object, "motion_offset").size();
            std::vector<float> identities;
            for (std::size_t i = 0; i < elements; ++i)
                identities.insert(identities.end(), kIdentity.begin(), kIdentity.end());
            auto const& rotation = values<float>(*object, "motion_rotation");
            ASSERT_EQ(rotation.size(), identities.size());
            EXPECT_EQ(bitsOf(rotation.data(), rotation.size()), bitsOf(identities.data(), identities.size()));
            // A V3f is three floats in a row, so the offsets can be read as one run of 3 *
            // elements values. Zero bits throughout rule out a negative zero, whose sign bit is
            // set.
            EXPECT_EQ(bitsOf(&values<V3>(*object, "motion_offset")[0].x, 3 * elements),
                      std::vector<std::uint32_t>(3 * elements, 0u));
        }
    }
}

// What the pass writes itself is known to be finite; what it turns, or does
// not reach, is still named when it is not finite.
TEST(FinishingPass, NamesWhatTheMotionLeavesNotFinite)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // Turns (x, y, 0) to (0.8 (x - y), 0.8 (x + y), 0).
    std::vector<float> const widening = {0.8f, 0.8f, 0, -0.8f, 0.8f, 0, 0, 0, 1};
    struct Case
    {
        char const* name;
        std::vector<float> rotation;
        // Changes the freshly built object before the pass sees it. The object has two strands of
        // two vertices each, so "P" has four entries and the rotations have 18 floats.
        std::function<void(ZK::GeoObject&)> spoil;
        std::vector<std::string> expected;
    };
    // For the overflowing normal, each component is at most 3e38 and finite, but the turn gives y
    // = 0.8 * 6e38 = 4.8e38, above the float limit of about 3.4e38.
    std::vector<Case> const cases = {
        {"all finite", kQuarterTurn, [](ZK::GeoObject&) {}, {}},
        {"a normal turned", kQuarterTurn,
         [&](ZK::GeoObject& fur) { put<V3>(fur, "N", Uniform, {V3(1, 0, 0), V3(nan, 0, 0)}); }, {"fur:N"}},
        {"a normal overflowing as it turns", widening,
         [](ZK::GeoObject& fur) { put<V3>(fur, "N", Uniform, {V3(1, 0, 0), V3(3e38f, 3e38f, 0)}); }, {"fur:N"}},
        {"a rotation of a strand that is not moved", kQuarterTurn,
         [&](ZK::GeoObject& fur) {
             // From root 3 the second strand would reach past the four vertices, so it is skipped
             // and its motion is not reset. The infinity set below therefore stays in the result.
             put<int>(fur, "rootID", Uniform, {0, 3});
             std::vector<float> rotations = kIdentity;
             rotations.insert(rotations.end(), kIdentity.begin(), kIdentity.end());
             // Floats 9 to 17 belong to the second strand, so index 12 lies in its matrix.
             rotations[12] = inf;
             put<float>(fur, "motion_rotation", Uniform, rotations);
         },
         {"fur:motion_rotation"}},
        {"an offset of a strand that is not moved", kQuarterTurn,
         [&](ZK::GeoObject& fur) {
             put<int>(fur, "rootID", Uniform, {0, 3});
             put<V3>(fur, "motion_offset", Uniform, {V3(0.0f), V3(0, nan, 0)});
         },
         {"fur:motion_offset"}},
        {"a rotation that spoils the positions", kQuarterTurn,
         [&](ZK::GeoObject& fur) {
             std::vector<float> rotations = kIdentity;
             rotations.insert(rotations.end(), kIdentity.begin(), kIdentity.end());
             // This strand lies within "P" and is moved, so the NaN passes into its positions
             // while the matrix itself is reset. The result therefore names "P" and not the
             // rotation.
             rotations[9] = nan;
             put<float>(fur, "motion_rotation", Uniform, rotations);
         },
         {"fur:P"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const fur = makeFibres({2, 2}, c.rotation, V3(0, 0, 1));
        c.spoil(*fur);
        std::vector<std::string> found;
        for (auto const& entry : zkQuorFinishingPass::apply(std::make_shared<zkQuorApplicationContext>(),
                                                            blockWith(fur), 0.0f))
            found.push_back(entry.object + ":" + entry.attribute);
        EXPECT_EQ(found, c.expected);
    }
}
