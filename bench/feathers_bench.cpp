// Braid generation for a thousand braids of 500 fibres each, the UV
// rasteriser baking a groom of 100 thousand strands into a 2048 x 2048 image,
// the expansion of 10 thousand feathers of 200 barbs each and the feather
// system on 2 thousand overlapping feathers (at 1 and 32 threads).

#include "feathers/zkQuorBraidFn.h"
#include "feathers/zkQuorFeatherSystem.h"
#include "feathers/zkQuorRasterizer.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorData.h"
#include "strands/zkQuorStrandSystem.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

using V3 = Imath::V3f;
using namespace ZK::AttributeTypes;

// A braid of length about 10 winding through space, with the braid node's
// ramps; braid_density 202.65 gives trunc(202.65 (pi / 2)^2) = 500 fibres,
// the step of 0.3 gives 33 vertices a fibre.
std::shared_ptr<ZK::GeoObject> makeBraid(int index)
{
    // The index names the braid, shifts it sideways, changes the phase of its winding and seeds
    // it, so the thousand braids differ from one another yet come out the same on each run.
    auto braid = std::make_shared<ZK::GeoObject>("braid" + std::to_string(index), ZK::GeometryType::Braid);
    std::vector<V3> P;
    float const offset = 0.37f * static_cast<float>(index);
    for (int i = 0; i < 21; ++i)
    {
        // Twenty-one points half a unit apart along y, so s runs from 0 to 10.
        float const s = 0.5f * static_cast<float>(i);
        P.emplace_back(offset + 0.4f * std::sin(s + offset), s, 0.4f * std::cos(0.7f * s + offset));
    }
    Bench::putStatic(*braid, "P", Vertex, std::move(P));
    // The ramps are lists of keys whose x runs from 0 to 1, with the value in y and z left at
    // zero. This one falls from 1 through 0.9 at 0.8 to 0.3 at the end.
    Bench::putStatic(*braid, "braid_profile", Constant,
                     std::vector<V3>{V3(0, 1, 0), V3(0.8f, 0.9f, 0), V3(1, 0.3f, 0)});
    Bench::putStatic(*braid, "braid_rotation", Constant, std::vector<V3>{V3(0, 0, 0), V3(1, 1, 0)});
    Bench::putStatic(*braid, "braid_curve_width_ramp", Constant, std::vector<V3>{V3(0, 1, 0), V3(1, 0.2f, 0)});
    Bench::putStatic(*braid, "braid_density", Constant, std::vector<float>{202.65f});
    Bench::putStatic(*braid, "braid_upvector", Constant, std::vector<V3>{V3(0, 0, 1)});
    Bench::putStatic(*braid, "braid_seed", Constant, std::vector<float>{static_cast<float>(index)});
    return braid;
}

void BM_BraidGeneration(benchmark::State& state)
{
    // The braids are built once, ahead of the timed loop. Generation writes to a new object, so
    // the same inputs serve all iterations.
    std::vector<std::shared_ptr<ZK::GeoObject>> braids;
    for (int i = 0; i < 1000; ++i)
        braids.push_back(makeBraid(i));
    std::size_t fibres = 0, vertices = 0;
    for (auto _ : state)
    {
        // Reset on each pass so that the counters report one pass over the braids and not a sum
        // that grows with the number of iterations.
        fibres = vertices = 0;
        for (auto const& braid : braids)
        {
            auto out = zkQuorBraidFn(braid).generate(1.0f, 0.0f, nullptr);
            fibres += out->getAttributeAs<int>("numVertices")->numElements();
            vertices += out->getAttributeAs<V3>("P")->numElements();
            benchmark::DoNotOptimize(out.get());
        }
    }
    state.counters["braids"] = static_cast<double>(braids.size());
    state.counters["fibres"] = static_cast<double>(fibres);
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BraidGeneration)->Unit(benchmark::kMillisecond)->UseRealTime();

// A flat 100 x 100 quad surface (20 thousand triangles, 10 x 10 units) and a
// groom of 100 thousand strands of five vertices rooted at random on it,
// bound to it, with a per-strand float "scale".
struct Groom
{
    std::shared_ptr<ZK::GeoTriMeshFn> surface;
    std::shared_ptr<zkQuorStrandSystem> system;
};

Groom const& hundredThousandStrands()
{
    // A function-local static is initialised on the first call, so both runs of the rasteriser
    // benchmark share one groom, and building it falls outside their timed loops.
    static Groom const groom = [] {
        Groom g;
        auto mesh = Bench::quadGrid(
            "surface", 100, 100, 0.1f, [](float, float) { return 0.0f; }, [](float, float) { return 0.0f; });
        g.surface = std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N");

        // A fixed seed, so repeated runs of the same build rasterise the same groom.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> along(0.0f, 10.0f), lean(-0.5f, 0.5f), scale(0.0f, 2.0f);
        std::size_t const count = 100000;
        std::vector<V3> P, N;
        std::vector<int> counts(count, 5);
        std::vector<float> scales(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            V3 const root(along(random), along(random), 0.0f);
            V3 const step(lean(random), lean(random), 1.0f);
            // Five vertices at 0, 0.25, 0.5, 0.75 and 1 times the step: the tip stands 1 above the
            // surface and leans up to 0.5 along x and along y.
            for (int k = 0; k < 5; ++k)
                P.push_back(root + step * (0.25f * static_cast<float>(k)));
            N.emplace_back(0.0f, 0.0f, 1.0f);
            scales[i] = scale(random);
        }
        auto strands = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
        Bench::putStatic(*strands, "P", Vertex, std::move(P));
        Bench::putStatic(*strands, "N", Uniform, std::move(N));
        Bench::putStatic(*strands, "numVertices", Uniform, std::move(counts));
        Bench::putStatic(*strands, "scale", Uniform, std::move(scales));
        g.system = std::make_shared<zkQuorStrandSystem>(strands);
        // Binding comes after the strand system has been built from the finished attributes. The
        // surface is also kept in the struct, because the benchmark walks its triangles itself.
        g.system->setSurface(g.surface, true);
        return g;
    }();
    return groom;
}

// The texture export's loop: every surface triangle at its texture
// coordinates over the whole image. Argument 0: the scalar "scale";
// 1: "strand_vector".
void BM_RasterizeGroom(benchmark::State& state)
{
    Groom const& groom = hundredThousandStrands();
    unsigned long const size = 2048;
    // Four floats a pixel, 2048 x 2048 x 4 = 16,777,216 in all. The rasteriser is handed a bare
    // pointer into this vector, so the vector must not be resized or destroyed while drawing goes
    // on.
    std::vector<float> image(size * size * 4);
    bool const direction = state.range(0) == 1;
    zkQuorRasterizer rasterizer;
    rasterizer.SetFrameBuffer(image.data(), size, size);
    // The limits 0 and 2 are the bounds between which the groom's "scale" values were drawn.
    rasterizer.SetStrandSystem(groom.system, direction ? zkQuorRasterizer::kStrandVector : "scale", 0.0f, 2.0f);
    float const scale = static_cast<float>(size);
    for (auto _ : state)
    {
        // Clearing is inside the timed loop, so its cost is part of the result and no pass builds
        // on the pixels of the one before.
        rasterizer.Clear();
        for (ZK::Triangle const& t : groom.surface->m_triangles)
        {
            ZK::TriVertex const* a = t.getVertex(0);
            ZK::TriVertex const* b = t.getVertex(1);
            ZK::TriVertex const* c = t.getVertex(2);
            // Texture coordinates are multiplied by the image size to give pixel positions: u =
            // 0.5 becomes 1024.
            rasterizer.DrawTriangle(*a->m_position, a->m_normal, t.m_u[0] * scale, t.m_v[0] * scale,
                                    *b->m_position, b->m_normal, t.m_u[1] * scale, t.m_v[1] * scale,
                                    *c->m_position, c->m_normal, t.m_u[2] * scale, t.m_v[2] * scale);
        }
        benchmark::DoNotOptimize(image.data());
    }
    // Counted after the timed loop, from the image the last pass left. The walk starts at index 3
    // and moves by 4, so it sees the fourth channel of each pixel and counts those where it is not
    // zero.
    std::size_t written = 0;
    for (std::size_t i = 3; i < image.size(); i += 4)
        written += image[i] != 0.0f;
    state.counters["strands"] = static_cast<double>(groom.system->strands.size());
    state.counters["triangles"] = static_cast<double>(groom.surface->numTriangles());
    state.counters["pixels_written"] = static_cast<double>(written);
}
BENCHMARK(BM_RasterizeGroom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace
{

// A feather 1 long and 0.5 wide of k = 8 points a row, turned about y by
// `angle` and moved by `offset`, with the authoring node's ramps. A barb
// density of 1.25 gives 100 barbs a side.
std::shared_ptr<ZK::GeoObject> makeFeather(int index, float angle, V3 const& offset)
{
    // Builds two versions of the same grid: the rest points, flat and unturned, and the posed
    // points made from them. They have to stay in the same order, since a point's index is what
    // links its two positions.
    auto feather = std::make_shared<ZK::GeoObject>("feather" + std::to_string(index), ZK::GeometryType::Feather);
    std::vector<V3> P, rest;
    float const c = std::cos(angle), s = std::sin(angle);
    // Three columns at x = -0.25, 0 and 0.25, each of eight points with y = i / 7 running from 0
    // to 1, which makes 24 points in all. The points of a column are contiguous.
    for (float x : {-0.25f, 0.0f, 0.25f})
        for (int i = 0; i < 8; ++i)
        {
            V3 const p(x, static_cast<float>(i) / 7.0f, 0.0f);
            rest.push_back(p);
            // A turn about y with z = 0 at rest, so x becomes c * x and z becomes -s * x. The sine
            // lifts y by at most 0.05, by an amount that depends on the angle, so feathers differ
            // in shape as well as in direction.
            P.push_back(V3(c * p.x, p.y + 0.05f * std::sin(3.0f * p.y + angle), -s * p.x) + offset);
        }
    Bench::putStatic(*feather, "P", Vertex, std::move(P));
    // Both normal attributes take their length from the rest points, so they have to be set before
    // those are moved into "Pundef"; after the move the size could no longer be relied on.
    Bench::putStatic(*feather, "N", Vertex, std::vector<V3>(rest.size(), V3(0, 0, 1)));
    Bench::putStatic(*feather, "Nundef", Vertex, std::vector<V3>(rest.size(), V3(0, 0, 1)));
    Bench::putStatic(*feather, "Pundef", Vertex, std::move(rest));
    // Two constant ramps, 1 and 0.2 along the whole length. They are shared by several attributes,
    // so they are passed as they are and not moved.
    std::vector<V3> const one{V3(0, 1, 0), V3(1, 1, 0)};
    std::vector<V3> const some{V3(0, 0.2f, 0), V3(1, 0.2f, 0)};
    for (char const* name : {"feather_barb_density_curve", "feather_barb_width", "feather_profile"})
        Bench::putStatic(*feather, name, Varying, one);
    for (char const* name : {"feather_barb_curvature", "feather_barb_linearity", "feather_barb_length_variation",
                             "feather_barb_direction_variation", "feather_barb_azimuth_variation"})
        Bench::putStatic(*feather, name, Varying, some);
    Bench::putStatic(*feather, "feather_rachii_width", Varying, std::vector<V3>{V3(0, 0.01f, 0), V3(1, 0.01f, 0)});
    Bench::putStatic(*feather, "feather_barb_density", Uniform, std::vector<float>{1.25f});
    Bench::putStatic(*feather, "parent_id", Uniform, std::vector<float>{static_cast<float>(index)});
    return feather;
}

void BM_FeatherExpansion(benchmark::State& state)
{
    int const threads = static_cast<int>(state.range(0));
    std::size_t vertices = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Expansion changes the block in place, so each iteration needs a new one; it is filled
        // while the clock is stopped.
        zkQuorData block;
        // Feathers stand on a grid of 100 by 100, one unit apart: number 250 is at x = 50, z = 2.
        // At 0.5 wide they keep clear of their neighbours whatever their angle.
        for (int i = 0; i < 10000; ++i)
            block.addObject(makeFeather(i, 0.1f * static_cast<float>(i), V3(static_cast<float>(i % 100), 0.0f,
                                                                              static_cast<float>(i / 100))));
        state.ResumeTiming();
        // The arena caps the number of threads that parallel work started inside it may use. Work
        // started outside would run in the default arena and ignore the benchmark's argument.
        tbb::task_arena(threads).execute([&] { block.expandFeathers(false, 0.0f, 1.0f); });
        state.PauseTiming();
        vertices = 0;
        for (auto const& object : block.objects())
            vertices += object->getAttributeAs<V3>("P")->readable(0.0f).size();
        // The clock has to be running again when the loop body ends, because the library stops it
        // itself after the last iteration.
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
// One iteration is fixed here; without it the library would repeat the body, with its untimed
// setup of 10 thousand feathers, until its minimum time was reached.
BENCHMARK(BM_FeatherExpansion)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 2 thousand feathers in a 10 x 10 patch, each crossing its neighbours.
void BM_FeatherSystem(benchmark::State& state)
{
    int const threads = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new system for each iteration, so that resolving starts from feathers that still cross
        // and not from ones already moved apart.
        zkQuorFeatherSystem system;
        for (int i = 0; i < 2000; ++i)
        {
            // Forty-five columns 0.22 apart reach x = 9.68, and 2000 / 45 gives 45 rows of the
            // same extent. Feather 100 is at x = 2.2, z = 0.44. The spacing is less than half a
            // feather's width, hence the crossings.
            float const x = static_cast<float>(i % 45) * 0.22f;
            float const z = static_cast<float>(i / 45) * 0.22f;
            // Each feather is turned 0.7 radians further than the one before, so neighbours in a
            // row meet at an angle. The second argument cycles through 0 to 6.
            system.addFeather(makeFeather(i, 0.7f * static_cast<float>(i), V3(x, 0.0f, z)),
                              static_cast<float>(i % 7));
        }
        state.ResumeTiming();
        tbb::task_arena(threads).execute([&] { system.resolveIntersections(4, 0.1f, 0.5f, 1.0f, 2, 0.1f, 0.1f); });
    }
}
BENCHMARK(BM_FeatherSystem)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
