// K-d tree: radius and nearest-in-radius queries against a brute-force answer,
// the contracts on boundaries and appending, and the empty and stale trees.
#include "geometry/zkKDTree.h"

#include <Imath/ImathRandom.h>
#include <gtest/gtest.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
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

namespace
{

// The k-nearest query against the index's own k-nearest search, bit for bit:
// the same points in the same order with the same squared distances, over
// point sets with ties (lattice points, duplicates), far and non-finite
// queries, damaged points, sets smaller than the count, and runs of queries
// that move a little at a time (the candidates a thread keeps) or jump.
struct NearestCase
{
    char const* name;
    std::vector<V3f> points;
    std::vector<V3f> queries;
};

std::vector<V3f> lattice(int side, float step)
{
    std::vector<V3f> points;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            points.emplace_back(float(i) * step, float(j) * step, 0.0f);
    return points;
}

// Queries walking a line in small steps, as the fibres of a range do, then
// jumping back and forth across the set.
std::vector<V3f> walkingQueries(V3f from, V3f to, int steps, unsigned long seed)
{
    std::vector<V3f> queries;
    for (int s = 0; s <= steps; ++s)
        queries.push_back(from + (to - from) * (float(s) / float(steps)));
    Imath::Rand48 rng(seed);
    for (int s = 0; s < 50; ++s)
        queries.push_back(from + (to - from) * float(rng.nextf(-0.2, 1.2)) +
                          V3f(0.0f, 0.0f, float(rng.nextf(-0.5, 0.5))));
    return queries;
}

std::vector<NearestCase> nearestCases()
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    std::vector<NearestCase> cases;

    cases.push_back({"random", randomPoints(3000, 5), walkingQueries(V3f(-1.2f), V3f(1.2f), 2000, 1)});
    cases.back().queries.push_back(cases.back().points[17]); // on a point

    // Lattice points: queries on points, on cell centres and edge midpoints
    // (two to four points at one distance), and between them.
    NearestCase grid{"lattice", lattice(12, 0.25f), {}};
    for (int j = -2; j < 28; ++j)
        for (int i = -2; i < 28; ++i)
            grid.queries.emplace_back(float(i) * 0.125f, float(j) * 0.125f, 0.0f);
    for (V3f const& q : walkingQueries(V3f(0.01f, 0.02f, 0.0f), V3f(2.7f, 2.6f, 0.0f), 1500, 2))
        grid.queries.push_back(q);
    cases.push_back(grid);

    // Every point twice, and one point many times over.
    NearestCase twice{"duplicates", randomPoints(400, 8), walkingQueries(V3f(-1.0f), V3f(1.0f), 800, 3)};
    twice.points.insert(twice.points.end(), twice.points.begin(), twice.points.end());
    twice.points.insert(twice.points.end(), 40, V3f(0.5f, 0.5f, 0.5f));
    twice.queries.push_back(V3f(0.5f, 0.5f, 0.5f));
    cases.push_back(twice);

    // Points a little apart (squared distances below the normal range), and
    // queries far off, beyond the coordinates the faster search takes, not
    // finite, and -0.
    NearestCase near{"close, far and non-finite queries", {}, {}};
    for (int i = 0; i < 200; ++i)
        near.points.emplace_back(float(i % 7) * 1e-21f, float(i / 7) * 3e-22f, float(i % 3) * 1e-20f);
    near.points.emplace_back(5.0f, 5.0f, 5.0f);
    near.queries = {V3f(0.0f), V3f(-0.0f, 0.0f, -0.0f), V3f(1e-21f, 2e-21f, 0.0f), V3f(1e6f, -1e6f, 3e5f),
                    V3f(3e18f, 0.0f, 0.0f), V3f(1e38f, 1e38f, 0.0f), V3f(nan, 0.0f, 0.0f),
                    V3f(0.0f, inf, 0.0f), V3f(-inf), V3f(4.0f, 4.0f, 4.0f)};
    cases.push_back(near);

    // Damaged points (the faster search leaves such a tree to the index).
    NearestCase damaged{"non-finite and huge points", randomPoints(300, 9), walkingQueries(V3f(-1.0f), V3f(1.0f), 300, 4)};
    damaged.points.emplace_back(nan, 0.0f, 0.0f);
    damaged.points.emplace_back(0.0f, inf, 0.0f);
    damaged.points.emplace_back(3e30f, 0.0f, 0.0f);
    cases.push_back(damaged);

    cases.push_back({"one point", {V3f(0.25f, 0.5f, 0.75f)}, walkingQueries(V3f(-1.0f), V3f(1.0f), 50, 5)});
    cases.push_back({"two coincident points", {V3f(1.0f), V3f(1.0f)}, walkingQueries(V3f(0.0f), V3f(2.0f), 50, 6)});
    cases.push_back({"no points", {}, {V3f(0.0f), V3f(1.0f)}});
    return cases;
}

void expectSameNearest(Tree const& tree, NearestCase const& test, V3f const& q, std::size_t count, std::size_t& found)
{
    std::vector<std::size_t> ids(count + 1, 12345), expectedIds(count + 1, 12345);
    std::vector<float> dists(count + 1, -1.0f), expectedDists(count + 1, -1.0f);
    std::size_t const n = tree.nearestQuery(q, count, ids.data(), dists.data());
    std::size_t const expected = tree.indexNearestQuery(q, count, expectedIds.data(), expectedDists.data());
    ASSERT_EQ(n, expected) << test.name << ", count " << count << " at " << q;
    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(ids[i], expectedIds[i]) << test.name << ", count " << count << " at " << q << ", answer " << i;
        ASSERT_EQ(std::memcmp(&dists[i], &expectedDists[i], sizeof(float)), 0)
            << test.name << ", count " << count << " at " << q << ", answer " << i;
    }
    EXPECT_EQ(ids[n], 12345u) << "written past the answers";
    found += n;
}

} // namespace

TEST(KDTree, NearestQueryGivesTheBitsOfTheIndexsOwnSearch)
{
    for (NearestCase const& test : nearestCases())
    {
        Tree tree;
        tree.generate(test.points);
        std::size_t found = 0;
        for (std::size_t count : {1u, 2u, 9u, 31u, 32u, 70u})
            for (V3f const& q : test.queries)
                expectSameNearest(tree, test, q, count, found);
        EXPECT_EQ(tree.nearestQuery(V3f(0.0f), 0, nullptr, nullptr), 0u) << test.name;
        if (!test.points.empty())
        {
            EXPECT_GT(found, 0u) << test.name;
        }
    }
}

TEST(KDTree, NearestQueriesOnManyTreesAndThreadsKeepTheirOwnCandidates)
{
    // Queries alternate between trees (more than a thread keeps candidates
    // for), a tree is generated again over other points, and many threads
    // query at once.
    std::vector<std::vector<V3f>> sets;
    for (unsigned long seed = 0; seed < 6; ++seed)
        sets.push_back(randomPoints(500 + 100 * seed, 20 + seed));
    std::vector<Tree> trees(sets.size());
    for (std::size_t t = 0; t < sets.size(); ++t)
        trees[t].generate(sets[t]);
    NearestCase const test{"alternating trees", {}, walkingQueries(V3f(-1.0f), V3f(1.0f), 3000, 7)};
    std::size_t found = 0;
    for (V3f const& q : test.queries)
        for (Tree const& tree : trees)
            expectSameNearest(tree, test, q, 9, found);
    EXPECT_GT(found, 0u);

    std::vector<V3f> moved = randomPoints(700, 99);
    trees[0].generate(moved);
    for (V3f const& q : test.queries)
        expectSameNearest(trees[0], test, q, 9, found);

    std::vector<std::array<std::size_t, 9>> serial(test.queries.size()), parallel(test.queries.size());
    std::array<float, 9> scratch;
    for (std::size_t i = 0; i < test.queries.size(); ++i)
        ASSERT_EQ(trees[1].indexNearestQuery(test.queries[i], 9, serial[i].data(), scratch.data()), 9u);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, test.queries.size(), 64),
                      [&](tbb::blocked_range<std::size_t> const& r) {
                          std::array<float, 9> d;
                          for (std::size_t i = r.begin(); i != r.end(); ++i)
                              trees[1].nearestQuery(test.queries[i], 9, parallel[i].data(), d.data());
                      });
    for (std::size_t i = 0; i < test.queries.size(); ++i)
        ASSERT_EQ(parallel[i], serial[i]) << "query " << i;
}
