// Writing and reading a geometry cache of 1 million strands of 11 vertices
// with the usual strand attributes, at deflate level 0 (render caches of a
// process that made no GeoCacheIO) and 9.
#include "geometry/zkGeoContainer.h"
#include <pugixml.hpp>
#include "io/zkGeoCacheIO.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace
{

constexpr int kStrands = 1000000;
constexpr int kVertices = 11;

// Returns the one container that all runs share. It is built on the first call, which the
// benchmarks make before their loops, and must not be changed afterwards. Its attribute values
// alone take about 256 MB.
std::shared_ptr<GeoContainer> strands()
{
    static std::shared_ptr<GeoContainer> const container = [] {
        auto c = std::make_shared<GeoContainer>();
        c->getNodeProperties().append_child("quor-graph").append_attribute("version") = 2;
        auto fibres = std::make_shared<GeoObject>("fibres", GeometryType::Fibres);
        std::size_t const points = std::size_t(kStrands) * kVertices;
        // Every array gets its full size here and the loop below only assigns by index. The
        // references are held while further attributes are added, so addAttribute must leave
        // earlier arrays where they are.
        auto& P = fibres->addAttribute<Imath::V3f>("P", Vertex, int(points), Static)->writable(0.0f);
        auto& width = fibres->addAttribute<float>("width", Vertex, int(points), Static)->writable(0.0f);
        auto& strandu = fibres->addAttribute<float>("strandu", Vertex, int(points), Static)->writable(0.0f);
        auto& numVertices = fibres->addAttribute<int>("numVertices", Uniform, kStrands, Static)->writable(0.0f);
        auto& rootID = fibres->addAttribute<int>("rootID", Uniform, kStrands, Static)->writable(0.0f);
        auto& id = fibres->addAttribute<float>("id", Uniform, kStrands, Static)->writable(0.0f);
        auto& length = fibres->addAttribute<float>("length", Uniform, kStrands, Static)->writable(0.0f);
        auto& s = fibres->addAttribute<float>("s", Uniform, kStrands, Static)->writable(0.0f);
        auto& t = fibres->addAttribute<float>("t", Uniform, kStrands, Static)->writable(0.0f);
        auto& N = fibres->addAttribute<Imath::V3f>("N", Uniform, kStrands, Static)->writable(0.0f);
        for (int i = 0; i < kStrands; ++i)
        {
            float const u = float(i % 1000) / 1000.0f, v = float(i / 1000) / 1000.0f;
            // Roots lie on a cylinder of radius 3 around the y axis, 1000 to a ring, with v giving
            // the height. Strand 2500 has u 0.5 and v 0.002, which puts it near (0, 0.02, -3).
            Imath::V3f const root(std::sin(u * 6.283f) * 3.0f, v * 10.0f, std::cos(u * 6.283f) * 3.0f);
            numVertices[std::size_t(i)] = kVertices;
            // Index of the strand's first vertex in the per-vertex arrays: 22 for strand 2.
            rootID[std::size_t(i)] = i * kVertices;
            id[std::size_t(i)] = float(i);
            length[std::size_t(i)] = 1.0f + 0.1f * std::sin(float(i));
            s[std::size_t(i)] = u;
            t[std::size_t(i)] = v;
            // Leaving out y makes the normal point straight out from the axis. The vector has
            // length 3 before normalizing, so it is never zero.
            N[std::size_t(i)] = Imath::V3f(root.x, 0.0f, root.z).normalized();
            for (int k = 0; k < kVertices; ++k)
            {
                std::size_t const p = std::size_t(i) * kVertices + std::size_t(k);
                // Runs from 0 at the first vertex to 1 at the last; the division needs at least
                // two vertices per strand.
                float const a = float(k) / float(kVertices - 1);
                // The strand reaches one unit outward and sags by 0.3 at the tip. The sine term is
                // not zero at a = 0, so the first vertex sits up to 0.05 in z away from root.
                P[p] = root + N[std::size_t(i)] * a + Imath::V3f(0.0f, -0.3f * a * a, 0.05f * std::sin(float(i) + a));
                width[p] = 0.01f * (1.0f - 0.8f * a);
                strandu[p] = a;
            }
        }
        c->addObject(fibres);
        return c;
    }();
    return container;
}

std::string benchPath(char const* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Only 9 has an effect, through the constructor of an object that is destroyed at once. Any other
// value leaves the level as it is, so 0 holds only while the process has made no GeoCacheIO.
void setLevel(int level)
{
    if (level == 9)
        GeoCacheIO io;
}

void BM_WriteStrandCache(benchmark::State& state)
{
    auto container = strands();
    setLevel(int(state.range(0)));
    std::string const path = benchPath("quor-bench-write.fur");
    for (auto _ : state)
        if (!GeoCacheIO::write(container, path.c_str()))
            state.SkipWithError("write failed");
    state.counters["MB_raw"] = double(container->memUsage()) / 1e6;
    // Read before the file is removed; set against MB_raw it shows how far the level shrinks the
    // data.
    state.counters["MB_file"] = double(std::filesystem::file_size(path)) / 1e6;
    // Counts the bytes in memory, not those on disk, so the rates at both levels compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(container->memUsage()));
    std::filesystem::remove(path);
}

void BM_ReadStrandCache(benchmark::State& state)
{
    auto container = strands();
    setLevel(int(state.range(0)));
    std::string const path = benchPath("quor-bench-read.fur");
    // Written once, untimed, at the level set just above, so the loop reads a file of that level.
    if (!GeoCacheIO::write(container, path.c_str()))
        state.SkipWithError("write failed");
    for (auto _ : state)
    {
        // A new container for each pass keeps objects from piling up; allocating and freeing it is
        // part of the time.
        auto loaded = std::make_shared<GeoContainer>();
        if (!GeoCacheIO::read(loaded, path.c_str()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(container->memUsage()));
    std::filesystem::remove(path);
}

} // namespace

// Level 0 first: once a GeoCacheIO was made the process writes at level 9.
BENCHMARK(BM_WriteStrandCache)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Has to stay ahead of the level 9 runs too, because it writes the file it reads.
BENCHMARK(BM_ReadStrandCache)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteStrandCache)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadStrandCache)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
