// Braid generation for a thousand braids of 500 fibres each, and the UV
// rasteriser baking a groom of 100 thousand strands into a 2048 x 2048 image.

#include "feathers/zkQuorBraidFn.h"
#include "feathers/zkQuorRasterizer.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorStrandSystem.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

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
    auto braid = std::make_shared<ZK::GeoObject>("braid" + std::to_string(index), ZK::GeometryType::Braid);
    std::vector<V3> P;
    float const offset = 0.37f * static_cast<float>(index);
    for (int i = 0; i < 21; ++i)
    {
        float const s = 0.5f * static_cast<float>(i);
        P.emplace_back(offset + 0.4f * std::sin(s + offset), s, 0.4f * std::cos(0.7f * s + offset));
    }
    Bench::putStatic(*braid, "P", Vertex, std::move(P));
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
    std::vector<std::shared_ptr<ZK::GeoObject>> braids;
    for (int i = 0; i < 1000; ++i)
        braids.push_back(makeBraid(i));
    std::size_t fibres = 0, vertices = 0;
    for (auto _ : state)
    {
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
    static Groom const groom = [] {
        Groom g;
        auto mesh = Bench::quadGrid(
            "surface", 100, 100, 0.1f, [](float, float) { return 0.0f; }, [](float, float) { return 0.0f; });
        g.surface = std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N");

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
    std::vector<float> image(size * size * 4);
    bool const direction = state.range(0) == 1;
    zkQuorRasterizer rasterizer;
    rasterizer.SetFrameBuffer(image.data(), size, size);
    rasterizer.SetStrandSystem(groom.system, direction ? zkQuorRasterizer::kStrandVector : "scale", 0.0f, 2.0f);
    float const scale = static_cast<float>(size);
    for (auto _ : state)
    {
        rasterizer.Clear();
        for (ZK::Triangle const& t : groom.surface->m_triangles)
        {
            ZK::TriVertex const* a = t.getVertex(0);
            ZK::TriVertex const* b = t.getVertex(1);
            ZK::TriVertex const* c = t.getVertex(2);
            rasterizer.DrawTriangle(*a->m_position, a->m_normal, t.m_u[0] * scale, t.m_v[0] * scale,
                                    *b->m_position, b->m_normal, t.m_u[1] * scale, t.m_v[1] * scale,
                                    *c->m_position, c->m_normal, t.m_u[2] * scale, t.m_v[2] * scale);
        }
        benchmark::DoNotOptimize(image.data());
    }
    std::size_t written = 0;
    for (std::size_t i = 3; i < image.size(); i += 4)
        written += image[i] != 0.0f;
    state.counters["strands"] = static_cast<double>(groom.system->strands.size());
    state.counters["triangles"] = static_cast<double>(groom.surface->numTriangles());
    state.counters["pixels_written"] = static_cast<double>(written);
}
BENCHMARK(BM_RasterizeGroom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
