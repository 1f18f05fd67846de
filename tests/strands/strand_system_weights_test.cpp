// Guide and groom weight queries, parting, and queries from many threads.
#include "strand_fixtures.h"

#include "strands/zkQuorGroomSampleData.h"

#include <gtest/gtest.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <cmath>

namespace
{

using namespace strandtest;

// Strands of two vertices rooted at the given points, growing along dirs (or
// +y), with normals +y.
std::shared_ptr<zkQuorStrandSystem> systemAt(std::vector<V3f> const& roots, int systemType,
                                             std::vector<V3f> const& dirs = {})
{
    auto object = std::make_shared<ZK::GeoObject>("strands", ZK::GeometryType::Strands);
    std::vector<V3f> P, N;
    for (std::size_t i = 0; i < roots.size(); ++i)
    {
        // P takes two entries for each strand, root then tip, while N takes one; numVertices below
        // tells the system how to cut P up again. A dirs that is not empty needs an entry for each
        // root.
        P.push_back(roots[i]);
        P.push_back(roots[i] + (dirs.empty() ? V3f(0, 1, 0) : dirs[i]));
        N.emplace_back(0, 1, 0);
    }
    setValues(*object, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*object, "N", N, AT::Uniform, AT::Dynamic);
    setValues(*object, "numVertices", std::vector<int>(roots.size(), 2));
    setValues(*object, "system_type", std::vector<int>{systemType}, AT::Constant);
    return std::make_shared<zkQuorStrandSystem>(object);
}

// The attribute is looked up first and added only when absent, so a second call under the same
// name rewrites the values of the same attribute. ManualParting relies on this: it changes part_b
// after partAttributes already holds it. The vector is assigned whole, so it needs one value for
// each strand.
void setStrandValues(zkQuorStrandSystem& system, std::string const& name, std::vector<float> const& values)
{
    auto attribute = system.strandAttributes.getAttributeAs<float>(name);
    if (!attribute)
        attribute = system.addAttribute(name);
    attribute->writable(attribute->time()) = values;
}

// Gives all the guides the same two radii but each its own weight, so weights needs as many
// entries as roots. A test that wants a number of influences other than four overwrites the field
// afterwards.
std::shared_ptr<zkQuorStrandSystem> guides(std::vector<V3f> const& roots, float inner, float outer,
                                           std::vector<float> const& weights)
{
    auto system = systemAt(roots, 1);
    system->maxNumberOfGuideInfluences = 4;
    setStrandValues(*system, "innerRadius", std::vector<float>(roots.size(), inner));
    setStrandValues(*system, "outerRadius", std::vector<float>(roots.size(), outer));
    setStrandValues(*system, "weight", weights);
    return system;
}

TEST(GuideWeights, NeighbourCount)
{
    auto system = guides({V3f(0, 0, 0), V3f(1, 0, 0), V3f(2, 0, 0)}, 10, 20, {1, 1, 1});
    ZK::QuorGroomSampleData data;
    struct Case
    {
        std::uint64_t influences;
        std::size_t count;
    };
    // The cases share one data object, so a query has to shrink or grow what the one before it
    // left. Twenty asks for more than the three guides there are, and ~0 is the largest 64-bit
    // value, on which adding one would wrap to zero.
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{20, 3}, Case{~std::uint64_t(0), 3}})
    {
        system->maxNumberOfGuideInfluences = c.influences;
        system->getGuideWeightValues(V3f(0.1f, 0, 0), V3f(0, 1, 0), data);
        EXPECT_EQ(data.count, c.count);
        EXPECT_EQ(data.weights.size(), c.count);
    }
    // These read the answer of the last case, nearest guide first. The distances are squared: from
    // x = 0.1 the three roots lie at 0.01, 0.81 and 3.61.
    EXPECT_EQ(data.guideIndices, (std::vector<int>{0, 1, 2}));
    EXPECT_FLOAT_EQ(data.distances[0], 0.01f);

    // Twenty guides are capped to nine.
    std::vector<V3f> many;
    for (int i = 0; i < 20; ++i)
        many.emplace_back(float(i), 0, 0);
    // The outer radius is 2, so most of these guides are too far away to have weight. The count of
    // nine is therefore one of neighbours found, not of neighbours that contribute.
    auto crowd = guides(many, 1, 2, std::vector<float>(20, 1.0f));
    crowd->maxNumberOfGuideInfluences = 20;
    crowd->getGuideWeightValues(V3f(0, 0, 0), V3f(0, 1, 0), data);
    EXPECT_EQ(data.count, 9u);
}

TEST(GuideWeights, RadiiAndNormalisation)
{
    ZK::QuorGroomSampleData data;
    // Inner radius 1, outer 2: full weight up to squared distance 1, none from 4.
    auto single = guides({V3f(0, 0, 0)}, 1, 2, {0.5f});
    // The point lies exactly on the inner radius, where the guide's own weight of 0.5 still counts
    // in full. The sum stays 0.5: a total below one is not scaled up.
    EXPECT_FLOAT_EQ(single->getGuideWeightValues(V3f(1, 0, 0), V3f(0, 1, 0), data), 0.5f);
    EXPECT_FLOAT_EQ(data.weights[0], 0.5f);
    EXPECT_FLOAT_EQ(single->getGuideWeightValues(V3f(2, 0, 0), V3f(0, 1, 0), data), 0.0f);
    // Linear in the squared distance between the squared radii.
    single->getGuideWeightValues(V3f(std::sqrt(2.5f), 0, 0), V3f(0, 1, 0), data);
    // The squared distance 2.5 is halfway between 1 and 4, so the falloff is 1 - 1.5 / 3 = 0.5,
    // and the guide's weight of 0.5 halves it again to 0.25.
    EXPECT_NEAR(data.weights[0], 0.5f * (1.0f - 1.5f / 3.0f), 1e-6f);
    // Facing away (or perpendicular): no weight.
    EXPECT_EQ(single->getGuideWeightValues(V3f(0, 0, 0), V3f(1, 0, 0), data), 0.0f);

    auto pair = guides({V3f(0, 0, 0), V3f(0.1f, 0, 0)}, 1, 2, {1, 1});
    // Both guides are inside the inner radius with weight 1, a raw sum of 2. Sums above one are
    // scaled back to one, which leaves each guide with 0.5.
    EXPECT_FLOAT_EQ(pair->getGuideWeightValues(V3f(0, 0, 0), V3f(0, 1, 0), data), 1.0f);
    EXPECT_FLOAT_EQ(data.weights[0], 0.5f);
    EXPECT_FLOAT_EQ(data.weights[1], 0.5f);

    // Guides without the radius attributes give no weight instead of failing.
    auto bare = systemAt({V3f(0, 0, 0)}, 1);
    // Influences are allowed here, so that the zero below comes from the absent attributes and not
    // from a limit of no neighbours.
    bare->maxNumberOfGuideInfluences = 4;
    EXPECT_EQ(bare->getGuideWeightValues(V3f(0, 0, 0), V3f(0, 1, 0), data), 0.0f);
}

TEST(GroomWeights, InverseSquaredDistanceAndCutOff)
{
    auto system = systemAt({V3f(0, 0, 0), V3f(1, 0, 0)}, 0);
    ZK::QuorGroomSampleData data;
    EXPECT_EQ(system->getWeightValues(V3f(0.25f, 0, 0), V3f(0, 1, 0), data, 9), 1.0f);
    ASSERT_EQ(data.count, 2u);
    // The squared distances are 0.25 * 0.25 = 0.0625 and 0.75 * 0.75 = 0.5625, which gives shares
    // of about 0.9 and 0.1. The epsilon keeps the division finite for a point that lies on a root.
    float const w0 = 1.0f / (0.0625f + FLT_EPSILON), w1 = 1.0f / (0.5625f + FLT_EPSILON);
    EXPECT_NEAR(data.weights[0], w0 / (w0 + w1), 1e-5f);
    EXPECT_NEAR(data.weights[1], w1 / (w0 + w1), 1e-5f);

    auto alone = systemAt({V3f(0, 0, 0)}, 0);
    // The radius and its square are separate fields, and writing one here does not update the
    // other, so both are set. The point at 2.5 is past the radius of 2.
    alone->radiusOfInfluence = 2.0f;
    alone->radiusOfInfluenceSquared = 4.0f;
    EXPECT_EQ(alone->getWeightValues(V3f(2.5f, 0, 0), V3f(0, 1, 0), data, 9), 0.0f);
    EXPECT_EQ(data.weights[0], 0.0f);
    // A radius of zero turns the cut-off off, even though the squared field still holds 4. The
    // same point then gets the full weight from the only strand.
    alone->radiusOfInfluence = 0.0f;
    EXPECT_EQ(alone->getWeightValues(V3f(2.5f, 0, 0), V3f(0, 1, 0), data, 9), 1.0f);

    Imath::Rand48 rand(3);
    // The query normal is opposite to the strands' +y normals, so neither strand may count. A part
    // of -1 means that none was chosen.
    EXPECT_EQ(system->getGroomWeightValues(V3f(0.25f, 0, 0), V3f(0, -1, 0), rand, data), 0.0f);
    EXPECT_EQ(data.totalWeight, 0.0f);
    EXPECT_EQ(data.part, -1);

    // data still carries the results of the query above, so these checks also show that a system
    // without strands clears them.
    zkQuorStrandSystem empty(nullptr);
    EXPECT_EQ(empty.getWeightValues(V3f(0.0f), V3f(0, 1, 0), data, 9), 0.0f);
    EXPECT_EQ(data.count, 0u);
    EXPECT_TRUE(data.weights.empty());
}

TEST(GroomWeights, AutomaticParting)
{
    // The nearest strand grows along +y; one neighbour along +y, one along +x.
    auto system = systemAt({V3f(0, 0, 0), V3f(0.2f, 0, 0), V3f(0.3f, 0, 0)}, 0,
                           {V3f(0, 1, 0), V3f(0, 1, 0), V3f(1, 0, 0)});
    system->automaticParting = true;
    system->automaticPartingAngleThreshold = 1.0f;
    // Without randomness the outcome rests on the directions alone: strand 1 is parallel to the
    // nearest strand, strand 2 at a right angle to it.
    system->partRandomness = 0.0f;
    ZK::QuorGroomSampleData data;
    Imath::Rand48 rand(7);
    EXPECT_EQ(system->getGroomWeightValues(V3f(0.01f, 0, 0), V3f(0, 1, 0), rand, data), 1.0f);
    ASSERT_EQ(data.count, 3u);
    EXPECT_EQ(data.guideIndices[0], 0);
    EXPECT_GT(data.weights[1], 0.0f);
    EXPECT_EQ(data.weights[2], 0.0f);
    // The weight taken from strand 2 is shared out again, so the two strands that stay sum to one.
    EXPECT_NEAR(data.weights[0] + data.weights[1], 1.0f, 1e-6f);
}

TEST(GroomWeights, ManualParting)
{
    auto system = systemAt({V3f(0, 0, 0), V3f(1, 0, 0)}, 0);
    setStrandValues(*system, "part_a", {0, 0});
    setStrandValues(*system, "part_b", {1, 1});
    // The position in this list is the number reported in data.part, so part_b is part 1.
    system->partAttributes = {system->strandAttributes.getAttributeAs<float>("part_a"),
                              system->strandAttributes.getAttributeAs<float>("part_b")};
    ZK::QuorGroomSampleData data;
    Imath::Rand48 rand(11);
    EXPECT_EQ(system->getGroomWeightValues(V3f(0.3f, 0, 0), V3f(0, 1, 0), rand, data), 1.0f);
    EXPECT_EQ(data.part, 1);
    EXPECT_NEAR(data.weights[0] + data.weights[1], 1.0f, 1e-6f);

    setStrandValues(*system, "part_b", {0, 0});
    // With both masks zero there is no part to belong to: the total is zero and part 0 is
    // reported, but the weights keep one entry for each neighbour.
    EXPECT_EQ(system->getGroomWeightValues(V3f(0.3f, 0, 0), V3f(0, 1, 0), rand, data), 0.0f);
    EXPECT_EQ(data.part, 0);
    EXPECT_EQ(data.weights, (std::vector<float>{0, 0}));

    // The same random state chooses the same part.
    setStrandValues(*system, "part_a", {1, 0});
    setStrandValues(*system, "part_b", {0, 1});
    // The point at 0.5 is midway between the roots and each strand belongs to another part, so
    // neither part is ahead by distance. A fresh generator with the same seed in each run has to
    // settle it the same way.
    system->partRandomness = 1.0f;
    setStrandValues(*system, "part_randomness", {1, 1});
    system->partRandomnessAttribute = system->strandAttributes.getAttributeAs<float>("part_randomness");
    // Neither a part number nor the -1 for no part, so it cannot be mistaken for an answer. Run 0
    // replaces it.
    short first = -2;
    for (int run = 0; run < 3; ++run)
    {
        Imath::Rand48 seeded(42);
        system->getGroomWeightValues(V3f(0.5f, 0, 0), V3f(0, 1, 0), seeded, data);
        if (run == 0)
            first = data.part;
        EXPECT_EQ(data.part, first);
    }
}

TEST(GroomWeights, QueriesFromManyThreadsMatchTheSerialAnswers)
{
    // A jittered grid of strands with masks and automatic parting.
    std::vector<V3f> roots, dirs;
    Imath::Rand48 layout(5);
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i)
        {
            roots.emplace_back(float(i) + float(layout.nextf(-0.3, 0.3)), 0.0f, float(j) + float(layout.nextf(-0.3, 0.3)));
            dirs.emplace_back(float(layout.nextf(-1, 1)), 1.0f, float(layout.nextf(-1, 1)));
        }
    auto system = systemAt(roots, 0, dirs);
    std::vector<float> mask(roots.size()), randomness(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i)
    {
        // The second mask is one minus this one, so each strand belongs to exactly one part and
        // the border runs near x = 20.
        mask[i] = roots[i].x < 20.0f ? 1.0f : 0.0f;
        randomness[i] = float(layout.nextf());
    }
    setStrandValues(*system, "part_left", mask);
    for (float& m : mask)
        m = 1.0f - m;
    setStrandValues(*system, "part_right", mask);
    setStrandValues(*system, "part_randomness", randomness);
    system->partAttributes = {system->strandAttributes.getAttributeAs<float>("part_left"),
                              system->strandAttributes.getAttributeAs<float>("part_right")};
    system->partRandomnessAttribute = system->strandAttributes.getAttributeAs<float>("part_randomness");
    system->partRandomness = 0.5f;
    system->automaticParting = true;
    system->automaticPartingAngleThreshold = 0.6f;
    // Called after the last attribute and setting is written and before the first query, as the
    // queries then run at the same time on this one system.
    system->prepareForThreading();

    std::size_t const queries = 20000;
    auto query = [&](std::size_t i, ZK::QuorGroomSampleData& data) {
        // Seeding by the query's index makes the random draws independent of the thread and of the
        // order in which the queries run.
        Imath::Rand48 rand(i);
        // Rows of 400 points, 0.1 apart in x and 0.8 apart in z, cover the grid: query 401 is at x
        // = 0.1, z = 0.8.
        V3f const p(float(i % 400) * 0.1f, 0.0f, float(i / 400) * 0.8f);
        // Total, part, first weight and nearest strand are folded into one float to compare. The
        // arrays may be empty when the count is zero, hence the test before reading them.
        return system->getGroomWeightValues(p, V3f(0, 1, 0), rand, data) * 1000.0f + float(data.part) +
               (data.count ? data.weights[0] + float(data.guideIndices[0]) : 0.0f);
    };
    std::vector<float> serial(queries), parallel(queries);
    ZK::QuorGroomSampleData data;
    for (std::size_t i = 0; i < queries; ++i)
        serial[i] = query(i, data);
    // A query writes its results into data, so each thread needs its own. The writes to parallel
    // need no lock because each index has its own element.
    tbb::enumerable_thread_specific<ZK::QuorGroomSampleData> perThread;
    tbb::parallel_for(std::size_t(0), queries, [&](std::size_t i) { parallel[i] = query(i, perThread.local()); });
    EXPECT_EQ(serial, parallel);
}

} // namespace
