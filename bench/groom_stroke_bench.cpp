// One comb stroke event over 100 thousand guides of 20 vertices (a 317 x 317
// grid of roots on a 10 x 10 plane), through the stroke as a host calls it:
// collection under the brush, the parallel comb blocks and the push back
// above the surface. The guides are planted once, by a populate event at the
// plane's points. Each run checks that the event moved the strands. The push
// back above the surface queries the surface only for vertices that its
// normals' bound cannot place above it.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorStroke.h"
#include "strands/zkQuorStrandSystem.h"

#include "bench_support.h"

namespace
{

using V3 = Imath::V3f;
constexpr int kCells = 316;
constexpr float kSize = 10.0f;

// The plane in the xz plane, centred on the origin and facing +y, with its
// guides: built on first use.
std::shared_ptr<zkQuorStrandSystem> groom()
{
    static std::shared_ptr<zkQuorStrandSystem> const system = [] {
        // quadGrid lies in the xy plane facing +z: turn it to face +y.
        auto mesh = Bench::quadGrid("scalp", kCells, kCells, kSize / float(kCells), [](float, float) { return 0.0f; },
                                    [](float, float) { return 0.0f; });
        for (char const* name : {"P", "Pundef", "N", "Nundef"})
        {
            std::vector<V3>& values = mesh->getAttributeAs<V3>(name)->writable(0.0f);
            bool const point = name[0] == 'P';
            for (V3& v : values)
                v = point ? V3(v.x - 0.5f * kSize, v.z, 0.5f * kSize - v.y) : V3(v.x, v.z, -v.y);
        }
        auto surface = std::make_shared<ZK::GeoTriMeshFn>(mesh, "Pundef", "Nundef");
        surface->buildTransforms();
        auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
        Bench::putStatic(*object, "P", ZK::AttributeTypes::Vertex, std::vector<V3>());
        Bench::putStatic(*object, "N", ZK::AttributeTypes::Uniform, std::vector<V3>());
        Bench::putStatic(*object, "numVertices", ZK::AttributeTypes::Uniform, std::vector<int>());
        auto strands = std::make_shared<zkQuorStrandSystem>(object);
        strands->setSurface(surface, true);
        zkQuorStrokeSettings settings;
        settings.populate = [] {
            zkQuorPopulateSettings populate;
            populate.populateAtMeshPoints = true;
            populate.initialStrandLength = 1.9f;
            populate.strandSegmentLength = 0.1f;
            return populate;
        };
        zkQuorBrushEvent populate;
        populate.brushMode = zkQuorBrushEvent::BrushMode::Populate;
        populate.fill = true;
        populate.normal = V3(0.0f, 1.0f, 0.0f);
        std::vector<zkQuorBrushEvent> events{populate};
        zkQuorApplyStroke(strands, events, settings);
        return strands;
    }();
    return system;
}

void combStroke(benchmark::State& state)
{
    std::shared_ptr<zkQuorStrandSystem> const system = groom();
    tbb::global_control const threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(0)));
    zkQuorBrushEvent comb;
    comb.brushMode = zkQuorBrushEvent::BrushMode::Comb;
    comb.toolMode = static_cast<std::int32_t>(zkQuorBrushEvent::CombTool::Comb);
    comb.position = V3(0.0f);
    comb.normal = V3(0.0f, 1.0f, 0.0f);
    comb.radius = 7.5f;
    comb.softness = 0.3f;
    std::vector<zkQuorBrushEvent> events{comb};
    zkQuorStrokeSettings const settings;
    float sign = 1.0f;
    if (system->strands.size() <= 50000)
    {
        state.SkipWithError("the guides were not planted");
        return;
    }
    for (auto _ : state)
    {
        V3 const tipBefore = system->strands[50000].positions.back();
        events[0].motion = V3(0.05f * sign, 0.0f, 0.02f);
        zkQuorApplyStroke(system, events, settings);
        sign = -sign;
        if (system->strands[50000].positions.back() == tipBefore)
            state.SkipWithError("the stroke did not move the strands");
    }
    state.counters["guides"] = static_cast<double>(system->strands.size());
    state.counters["vertices"] = static_cast<double>(system->totalPointCount());
}

} // namespace

BENCHMARK(combStroke)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
