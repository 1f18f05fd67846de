// Bounding box and deep copy of geometry with a million points; the k-d
// tree's nearest-points search.
#include "geometry/zkGeoContainer.h"
#include "geometry/zkKDTree.h"

#include <Imath/ImathRandom.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Fills an object with points that are cheap to compute yet spread out: x and y stay within -1 and
// 1, and z grows by a millionth a point, reaching about 1 at a million.
std::shared_ptr<ZK::GeoObject> makeObject(std::size_t points, bool transformed, std::string const& name = "fur")
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
    auto& P = object->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, int(points),
                                                ZK::AttributeTypes::Dynamic)->writable(0.0f);
    for (std::size_t i = 0; i < points; ++i)
    {
        float const f = float(i);
        P[i] = Imath::V3f(std::sin(f), std::cos(f * 0.5f), f * 1e-6f);
    }
    auto& width = object->addAttribute<float>("width", ZK::AttributeTypes::Vertex, int(points),
                                              ZK::AttributeTypes::Static)->writable(0.0f);
    std::fill(width.begin(), width.end(), 0.01f);
    if (transformed)
    {
        // Setting the angles writes the whole matrix, so the translation has to come second or it
        // would be lost. Imath's translate acts ahead of what the matrix already holds, so the
        // offset is itself rotated.
        Imath::M44f m;
        m.setEulerAngles(Imath::V3f(0.1f, 0.2f, 0.3f));
        m.translate(Imath::V3f(1, 2, 3));
        object->setXform(m);
    }
    return object;
}

void BM_ObjectBoundingBox(benchmark::State& state)
{
    // The second argument says whether the object has a transform, which separates the cost of
    // walking the points from that of transforming them.
    auto object = makeObject(std::size_t(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->boundingBox(true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectBoundingBox)->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ObjectDeepCopy(benchmark::State& state)
{
    auto object = makeObject(std::size_t(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->deepCopy());
    // The object's own memory use counts as the bytes of one copy, so the result reads as a
    // copying rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(object->memUsage()));
}
BENCHMARK(BM_ObjectDeepCopy)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A million points spread over 64 objects: one task per object.
void BM_ContainerDeepCopyAndBox(benchmark::State& state)
{
    ZK::GeoContainer container;
    // 1000000 / 64 is exactly 15625, so the objects together hold the million points that the item
    // count claims. The number in the name keeps the objects distinct.
    for (int i = 0; i < 64; ++i)
        container.addObject(makeObject(1000000 / 64, true, "fur" + std::to_string(i)));
    for (auto _ : state)
    {
        auto copy = container.deepCopy(nullptr);
        benchmark::DoNotOptimize(copy->boundingBox(ZK::GeometryType::None));
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ContainerDeepCopyAndBox)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Roots jittered in the cells of a square grid on a gently curved patch
// (as a groom's strands or clump centres lie), and queries spread over the
// patch at random, as a scatter places fibres.
struct NearestCase
{
    explicit NearestCase(int side)
    {
        // A fixed seed gives the same roots and queries on each run, so both searches are measured
        // on identical data.
        Imath::Rand48 rng(7);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
            {
                // The jitter stays between 0.1 and 0.9 of a cell, so no two roots coincide. With 7
                // cells a side, cell 3 gives x between 3.1 / 7 and 3.9 / 7.
                float const x = (float(i) + float(rng.nextf(0.1, 0.9))) / float(side);
                float const y = (float(j) + float(rng.nextf(0.1, 0.9))) / float(side);
                roots.emplace_back(x, y, 0.2f * x * x + 0.1f * y);
            }
        // The tree is built from the whole list, so this has to wait until the last root is in.
        tree.generate(roots);
        for (int i = 0; i < 200000; ++i)
        {
            float const x = float(rng.nextf());
            float const y = float(rng.nextf());
            // The same height formula as for the roots, so the queries lie on the patch and not
            // above or below it.
            queries.emplace_back(x, y, 0.2f * x * x + 0.1f * y);
        }
    }

    std::vector<Imath::V3f> roots;
    std::vector<Imath::V3f> queries;
    ZK::KDTree<float> tree;
};

// Arguments: roots along a side, points asked for, and 1 for the tree's
// search or 0 for the index's own.
void BM_KDTreeNearest(benchmark::State& state)
{
    NearestCase const test(int(state.range(0)));
    std::size_t const count = std::size_t(state.range(1));
    bool const fast = state.range(2) != 0;
    // The searches write through bare pointers, so both buffers need room for the full count of
    // points asked for. They are reused for all queries.
    std::vector<std::size_t> indices(count);
    std::vector<float> distances(count);
    std::size_t found = 0;
    for (auto _ : state)
    {
        for (Imath::V3f const& q : test.queries)
        {
            found += fast ? test.tree.nearestQuery(q, count, indices.data(), distances.data())
                          : test.tree.indexNearestQuery(q, count, indices.data(), distances.data());
            benchmark::DoNotOptimize(indices.data());
        }
    }
    // Each query should find the count asked for, or all the roots if there are fewer. The sum is
    // compared once, after the loop, so that the check costs the timed part no more than an
    // addition.
    if (found != state.iterations() * test.queries.size() * std::min(count, test.roots.size()))
        state.SkipWithError("a query found too few points");
    state.SetItemsProcessed(std::int64_t(state.iterations() * test.queries.size()));
}
// The product gives 12 runs, on 49, 289 and 5041 roots.
BENCHMARK(BM_KDTreeNearest)
    ->ArgsProduct({{7, 17, 71}, {1, 9}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
