// Subdividing a host mesh before surface nodes use it: a 100 x 100 quad grid
// (10 thousand faces) refined two levels, with rest pose, normals, uvs, one
// user attribute and, optionally, an element set (which adds "faceIndex").

#include "execution/zkQuorSubdivision.h"
#include "geometry/zkGeoObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace
{

template <typename T>
void put(GeoObject& object, std::string const& name, DetailType detail, std::vector<T> values)
{
    object.addAttribute<T>(name, detail, 0, Static)->writable(0.0f) = std::move(values);
}

std::shared_ptr<GeoObject> makeGrid(int size, bool withSet)
{
    std::vector<Imath::V3f> points, normals;
    std::vector<float> weight;
    for (int y = 0; y <= size; ++y)
        for (int x = 0; x <= size; ++x)
        {
            float const fx = static_cast<float>(x), fy = static_cast<float>(y);
            points.emplace_back(fx, fy, 0.1f * std::sin(fx) * std::cos(fy));
            normals.emplace_back(0.0f, 0.0f, 1.0f);
            weight.push_back(fx / static_cast<float>(size));
        }
    std::vector<int> counts, ids;
    std::vector<float> u, v;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            int const a = y * (size + 1) + x;
            counts.push_back(4);
            for (int id : {a, a + 1, a + size + 2, a + size + 1})
            {
                ids.push_back(id);
                u.push_back(points[id].x / static_cast<float>(size));
                v.push_back(points[id].y / static_cast<float>(size));
            }
        }
    auto mesh = std::make_shared<GeoObject>("grid", GeometryType::Mesh);
    put(*mesh, "P", Vertex, points);
    put(*mesh, "Pundef", Vertex, points);
    put(*mesh, "N", Vertex, normals);
    put(*mesh, "Nundef", Vertex, normals);
    put(*mesh, "quorAttribute_weight", Vertex, weight);
    put(*mesh, "numFaceVertices", Face, counts);
    put(*mesh, "vertexId", FaceVarying, ids);
    put(*mesh, "u", FaceVarying, u);
    put(*mesh, "v", FaceVarying, v);
    if (withSet)
    {
        mesh->addAttribute<int>("scalp", Set, 0, Static)->writable(0.0f) = {0, 1, 2, 3};
        mesh->getAttribute("scalp")->setFlags(FaceSet);
    }
    return mesh;
}

void BM_SubdivideGridTwoLevels(benchmark::State& state)
{
    auto const mesh = makeGrid(100, state.range(0) != 0);
    zkQuorSubdivision::Limits const limits{2, false};
    for (auto _ : state)
    {
        auto refined = zkQuorSubdivision::subdivideMesh(mesh, limits);
        benchmark::DoNotOptimize(refined.get());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetLabel(state.range(0) != 0 ? "with element set" : "no element set");
}

} // namespace

BENCHMARK(BM_SubdivideGridTwoLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
