// K-d tree: radius and nearest-in-radius queries against a brute-force answer,
// the contracts on boundaries and appending, and the empty and stale trees.
#include "geometry/zkKDTree.h"

#include <Imath/ImathRandom.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{

using V3f = Imath::V3f;
using Entry = ZK::TDistancedIndex<float>;
using Tree = ZK::KDTree<float>;

std::vector<V3f> randomPoints(std::size_t n, unsigned long seed)
{
    Imath::Rand48 rng(seed);
    std::vector<V3f> points(n);
    for (V3f& p : points)
        p = V3f(float(rng.nextf(-1.0, 1.0)), float(rng.nextf(-1.0, 1.0)), float(rng.nextf(-1.0, 1.0)));
    return points;
}

float squaredDistance(V3f const& a, V3f const& b)
{
    // Same arithmetic as the tree's metric, so boundary cases agree exactly.
    float const dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Every point strictly within radius, sorted by (distance, index).
std::vector<std::pair<float, std::size_t>> bruteForce(std::vector<V3f> const& points, V3f const& q, float radius)
{
    std::vector<std::pair<float, std::size_t>> found;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        float const d = squaredDistance(points[i], q);
        if (d < radius * radius)
            found.emplace_back(d, i);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::pair<float, std::size_t>> sortedPairs(std::vector<Entry> const& results)
{
    std::vector<std::pair<float, std::size_t>> pairs;
    for (Entry const& e : results)
        pairs.emplace_back(e.distance, e.index);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

class KDTreeRandom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        points = randomPoints(5000, 17);
        tree.generate(points);
        queries = randomPoints(200, 99);
        queries.push_back(points[10]); // a query on a point of the set
    }

    std::vector<V3f> points;
    std::vector<V3f> queries;
    Tree tree;
};

// The tree generate builds on many threads is the index's own one-thread
// build: the same order of the points, the same cuts, the same cells.
void expectSameNodes(Tree::Index::Node const* a, Tree::Index::Node const* b, std::size_t& nodes)
{
    ASSERT_TRUE(a && b);
    ++nodes;
    ASSERT_EQ(a->child1 == nullptr, b->child1 == nullptr);
    ASSERT_EQ(a->child2 == nullptr, b->child2 == nullptr);
    if (!a->child1 && !a->child2)
    {
        EXPECT_EQ(a->node_type.lr.left, b->node_type.lr.left);
        EXPECT_EQ(a->node_type.lr.right, b->node_type.lr.right);
        return;
    }
    EXPECT_EQ(a->node_type.sub.divfeat, b->node_type.sub.divfeat);
    // Bitwise: a cut may be a NaN of a damaged input.
    EXPECT_EQ(std::memcmp(&a->node_type.sub.divlow, &b->node_type.sub.divlow, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a->node_type.sub.divhigh, &b->node_type.sub.divhigh, sizeof(float)), 0);
    expectSameNodes(a->child1, b->child1, nodes);
    expectSameNodes(a->child2, b->child2, nodes);
}

TEST(KDTree, BuildsTheIndexsOwnTreeOnManyThreads)
{
    // Random points, a third of them on a few levels of y; and duplicates
    // beyond the leaf size with non-finite points among them.
    std::vector<V3f> ties = randomPoints(30000, 11);
    for (std::size_t i = 0; i < ties.size(); i += 3)
        ties[i].y = std::round(ties[i].y * 4.0f) / 4.0f;
    std::vector<V3f> damaged(5000, V3f(1, 1, 1));
    std::vector<V3f> const spread = randomPoints(5000, 3);
    damaged.insert(damaged.end(), spread.begin(), spread.end());
    damaged[7000].x = std::numeric_limits<float>::quiet_NaN();
    damaged[8000].z = std::numeric_limits<float>::infinity();

    for (std::vector<V3f> const* points : {&ties, &damaged})
    {
        Tree tree;
        tbb::task_arena(16).execute([&] { tree.generate(*points); });
        ZK::KDTreePointSet<float> const set(*points);
        Tree::Index const reference(3, set, nanoflann::KDTreeSingleIndexAdaptorParams(Tree::LeafSize));
        ASSERT_NE(tree.index(), nullptr);
        Tree::Index const& built = *tree.index();

        EXPECT_EQ(built.vAcc, reference.vAcc);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(built.root_bbox[i].low, reference.root_bbox[i].low);
            EXPECT_EQ(built.root_bbox[i].high, reference.root_bbox[i].high);
        }
        std::size_t nodes = 0;
        expectSameNodes(built.root_node, reference.root_node, nodes);
        EXPECT_GT(nodes, points->size() / Tree::LeafSize);
    }
}

} // namespace

TEST_F(KDTreeRandom, RadiusQueryFindsExactlyThePointsInside)
{
    for (float radius : {0.05f, 0.2f, 0.5f, 4.0f})
    {
        for (V3f const& q : queries)
        {
            std::vector<Entry> results;
            int const n = tree.radiusQuery(q, radius, results);
            ASSERT_EQ(n, int(results.size()));
            for (Entry const& e : results)
            {
                EXPECT_EQ(e.weight, 1.0f);
                EXPECT_EQ(e.distance, squaredDistance(points[e.index], q));
            }
            ASSERT_EQ(sortedPairs(results), bruteForce(points, q, radius)) << "radius " << radius;
        }
    }
}

TEST_F(KDTreeRandom, NearestInRadiusIsTheNearestPrefix)
{
    for (float radius : {0.1f, 0.3f, 4.0f})
    {
        for (V3f const& q : queries)
        {
            auto const all = bruteForce(points, q, radius);
            for (int maxCount : {1, 3, 12, 100, 100000})
            {
                auto expected = all;
                if (expected.size() > std::size_t(maxCount))
                    expected.resize(std::size_t(maxCount));

                std::vector<Entry> results;
                int const n = tree.nearestInRadiusQuery(q, radius, maxCount, results);
                ASSERT_EQ(n, int(expected.size()));
                ASSERT_EQ(results.size(), expected.size());
                for (std::size_t i = 0; i < results.size(); ++i)
                {
                    EXPECT_EQ(results[i].distance, expected[i].first);
                    EXPECT_EQ(results[i].index, expected[i].second);
                    EXPECT_EQ(results[i].weight, 1.0f);
                }
            }
        }
    }
}

TEST_F(KDTreeRandom, ParallelQueriesMatchSerialOnes)
{
    std::vector<std::vector<Entry>> serial(queries.size()), parallel(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i)
        tree.nearestInRadiusQuery(queries[i], 0.3f, 8, serial[i]);
    tbb::parallel_for(std::size_t(0), queries.size(), [&](std::size_t i) {
        tree.nearestInRadiusQuery(queries[i], 0.3f, 8, parallel[i]);
        tree.radiusQuery(queries[i], 0.1f, parallel[i]);
    });
    for (std::size_t i = 0; i < queries.size(); ++i)
    {
        ASSERT_GE(parallel[i].size(), serial[i].size());
        for (std::size_t k = 0; k < serial[i].size(); ++k)
            EXPECT_EQ(parallel[i][k].index, serial[i][k].index);
    }
}

TEST_F(KDTreeRandom, IndexAnswersKNearestSearches)
{
    Tree::Index const* index = tree.index();
    ASSERT_NE(index, nullptr);
    std::size_t ids[4];
    float dists[4];
    std::size_t const n = index->knnSearch(queries[0].getValue(), 4, ids, dists);
    ASSERT_EQ(n, 4u);
    auto expected = bruteForce(points, queries[0], 10.0f);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(dists[i], expected[i].first);
}

TEST(KDTree, BoundariesAndSquaredDistances)
{
    std::vector<V3f> const points = {V3f(0, 0, 0), V3f(2, 0, 0), V3f(0, 1, 0)};
    Tree tree;
    tree.generate(points);

    struct Case
    {
        V3f query;
        float radius;
        std::vector<std::pair<float, std::size_t>> expected; // sorted (squared distance, index)
    };
    Case const cases[] = {
        {V3f(0, 0, 0), 2.0f, {{0.0f, 0}, {1.0f, 2}}},          // the point at exactly 2 is left out
        {V3f(0, 0, 0), 2.001f, {{0.0f, 0}, {1.0f, 2}, {4.0f, 1}}}, // distances are squared
        {V3f(0, 0, 0), 0.0f, {}},                              // radius 0 finds not even a coincident point
        {V3f(0, 0, 0), 1.0f, {{0.0f, 0}}},
        {V3f(10, 10, 10), 1.0f, {}},
    };
    for (Case const& c : cases)
    {
        std::vector<Entry> results;
        EXPECT_EQ(tree.radiusQuery(c.query, c.radius, results), int(c.expected.size()));
        EXPECT_EQ(sortedPairs(results), c.expected) << "radius " << c.radius;

        std::vector<Entry> nearest;
        EXPECT_EQ(tree.nearestInRadiusQuery(c.query, c.radius, 10, nearest), int(c.expected.size()));
        ASSERT_EQ(nearest.size(), c.expected.size());
        for (std::size_t i = 0; i < nearest.size(); ++i)
            EXPECT_EQ(nearest[i].index, c.expected[i].second);
    }
}

TEST(KDTree, QueriesAppendToWhatResultsHold)
{
    std::vector<V3f> const points = {V3f(0, 0, 0), V3f(1, 0, 0), V3f(5, 0, 0)};
    Tree tree;
    tree.generate(points);

    std::vector<Entry> results = {Entry(99, 7.0f)};
    EXPECT_EQ(tree.radiusQuery(V3f(0, 0, 0), 1.5f, results), 2);
    EXPECT_EQ(tree.radiusQuery(V3f(0, 0, 0), 1.5f, results), 2);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].index, 99u);
    EXPECT_EQ(results[0].distance, 7.0f);

    EXPECT_EQ(tree.nearestInRadiusQuery(V3f(4, 0, 0), 10.0f, 2, results), 2);
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[5].index, 2u); // nearest first, after what was there
    EXPECT_EQ(results[6].index, 1u);
}

TEST(KDTree, NearestInRadiusCountsAndTies)
{
    // Six points at distance 1 from the origin, one farther away.
    std::vector<V3f> const points = {V3f(0, 0, 3), V3f(0, 0, -1), V3f(1, 0, 0), V3f(0, -1, 0),
                                     V3f(-1, 0, 0), V3f(0, 1, 0), V3f(0, 0, 1)};
    Tree tree;
    tree.generate(points);

    std::vector<Entry> results;
    EXPECT_EQ(tree.nearestInRadiusQuery(V3f(0, 0, 0), 5.0f, 0, results), 0);
    EXPECT_EQ(tree.nearestInRadiusQuery(V3f(0, 0, 0), 5.0f, -3, results), 0);
    EXPECT_TRUE(results.empty());

    // Equal distances come in index order, whatever the tree's layout.
    EXPECT_EQ(tree.nearestInRadiusQuery(V3f(0, 0, 0), 5.0f, 3, results), 3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].index, 1u);
    EXPECT_EQ(results[1].index, 2u);
    EXPECT_EQ(results[2].index, 3u);

    results.clear();
    EXPECT_EQ(tree.nearestInRadiusQuery(V3f(0, 0, 2.5f), 5.0f, 1, results), 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].index, 0u);
    EXPECT_FLOAT_EQ(results[0].distance, 0.25f);

    results.clear();
    EXPECT_EQ(tree.nearestInRadiusQuery(V3f(0, 0, 2.5f), 0.4f, 1, results), 0); // nothing inside
}

TEST(KDTree, EmptyUngeneratedClearedAndStaleTreesAnswerNothing)
{
    std::vector<Entry> results = {Entry(1, 1.0f)};
    V3f const q(0, 0, 0);

    Tree never;
    EXPECT_EQ(never.radiusQuery(q, 10.0f, results), 0);
    EXPECT_EQ(never.nearestInRadiusQuery(q, 10.0f, 5, results), 0);
    EXPECT_EQ(never.index(), nullptr);

    std::vector<V3f> none;
    Tree overNothing;
    overNothing.generate(none);
    EXPECT_EQ(overNothing.radiusQuery(q, 10.0f, results), 0);
    EXPECT_EQ(overNothing.nearestInRadiusQuery(q, 10.0f, 5, results), 0);

    std::vector<V3f> points = randomPoints(100, 3);
    Tree tree;
    tree.generate(points);
    EXPECT_EQ(tree.radiusQuery(q, 10.0f, results), 100);
    results.resize(1);
    tree.clear();
    tree.clear(); // harmless twice
    EXPECT_EQ(tree.radiusQuery(q, 10.0f, results), 0);
    EXPECT_EQ(tree.nearestInRadiusQuery(q, 10.0f, 5, results), 0);
    EXPECT_EQ(tree.index(), nullptr);

    // A vector that shrank below what the tree was built over is never read.
    tree.generate(points);
    points.resize(40);
    EXPECT_EQ(tree.radiusQuery(q, 10.0f, results), 0);
    EXPECT_EQ(tree.nearestInRadiusQuery(q, 10.0f, 5, results), 0);
    EXPECT_EQ(tree.index(), nullptr);
    points.clear();
    EXPECT_EQ(tree.radiusQuery(q, 10.0f, results), 0);

    EXPECT_EQ(results.size(), 1u);
}

TEST(KDTree, AppendedPointsWaitForTheNextGenerate)
{
    std::vector<V3f> points = {V3f(0, 0, 0), V3f(1, 0, 0)};
    Tree tree;
    tree.generate(points);
    points.push_back(V3f(0.5f, 0, 0));

    std::vector<Entry> results;
    EXPECT_EQ(tree.radiusQuery(V3f(0.5f, 0, 0), 0.1f, results), 0);
    EXPECT_EQ(tree.radiusQuery(V3f(0, 0, 0), 0.1f, results), 1); // the old points still answer

    tree.generate(points);
    results.clear();
    EXPECT_EQ(tree.radiusQuery(V3f(0.5f, 0, 0), 0.1f, results), 1);
    EXPECT_EQ(results[0].index, 2u);
}

TEST(KDTree, ManyCoincidentAndNonFinitePointsBuildAndQuery)
{
    // Duplicates beyond the leaf size, and points with NaN or infinite
    // coordinates as a damaged input may hold.
    std::vector<V3f> points(50, V3f(1, 1, 1));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    points.push_back(V3f(nan, 0, 0));
    points.push_back(V3f(0, inf, 0));
    points.push_back(V3f(0, 0, 0));
    Tree tree;
    tree.generate(points);

    std::vector<Entry> results;
    EXPECT_EQ(tree.radiusQuery(V3f(1, 1, 1), 0.5f, results), 50);
    results.clear();
    EXPECT_EQ(tree.nearestInRadiusQuery(V3f(1, 1, 1), 0.5f, 7, results), 7);
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].index, i);
}
