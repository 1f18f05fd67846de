// Strand modifiers on grown fibres of 10 vertices, each node with settings
// that make it do its work: a benchmark refuses to time a node that leaves
// the fibres as they were. Curl, Scraggle, Bend and Direction run on 100
// thousand and 1 million strands, the other shape modifiers on 100
// thousand; Guide on 100 thousand and 1 million; Clumping (5 thousand
// clumps) and Comb on 1 million; Resolve on 1
// million against a wavy collision surface of 100 thousand triangles. The
// heavy cases run every modifier on a thousand strands of 100 vertices at 1
// and 32 threads: few elements of much work each, which the engine's grain
// must still spread over the threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "execution/zkQuorNodeEvaluation.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"
#include "strands/zkQuorStrand.h"
#include "strands/zkQuorStrandSystem.h"

#include "bench_support.h"

namespace
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

constexpr float kPatch = 10.0f;   // fibres grow from a kPatch x kPatch square
constexpr int kVertices = 10;

// A grid of nx x ny straight strands over the patch, as the growth node
// leaves them: each grows from its root along its root normal, with an
// identity placement. As on a real groom no two strands are alike: the roots
// are jittered in their cells, the normals lean about `direction` in a wave
// over the patch and the lengths vary by up to a fifth about `length`, so
// that work a node could share between equal strands does not flatter its
// time (and a value kept for equal inputs meets inputs that differ).
std::shared_ptr<ZK::GeoObject> grownStrands(std::string const& name, int nx, int ny, float length,
                                            V3 const& direction, int vertices = kVertices)
{
    int const strands = nx * ny;
    float const dx = kPatch / static_cast<float>(nx);
    float const dy = kPatch / static_cast<float>(ny);
    auto fraction = [](int s, double step) {
        double const t = static_cast<double>(s) * step;
        return static_cast<float>(t - std::floor(t));
    };
    std::vector<int> counts, roots;
    std::vector<float> ids, lengths, strandu, rotations;
    std::vector<V3> P, N, Pundef, offsets, du, dv;
    for (int s = 0; s < strands; ++s)
    {
        V3 const root((static_cast<float>(s % nx) + 0.25f + 0.5f * fraction(s, 0.7548776662)) * dx,
                      (static_cast<float>(s / nx) + 0.25f + 0.5f * fraction(s, 0.5698402910)) * dy, 0.0f);
        V3 const normal = (direction + V3(0.25f * std::sin(1.3f * root.x + 0.7f * root.y),
                                          0.25f * std::cos(0.9f * root.x - 1.1f * root.y), 0.0f))
                              .normalized();
        float const strandLength = length * (0.8f + 0.4f * fraction(s, 0.6180339887));
        counts.push_back(vertices);
        roots.push_back(s * vertices);
        ids.push_back(static_cast<float>(s));
        lengths.push_back(strandLength);
        N.push_back(normal);
        Pundef.push_back(root);
        offsets.emplace_back(0.0f);
        du.emplace_back(1.0f, 0.0f, 0.0f);
        dv.emplace_back(0.0f, 1.0f, 0.0f);
        for (int k = 0; k < 9; ++k)
            rotations.push_back(k % 4 == 0 ? 1.0f : 0.0f);
        for (int k = 0; k < vertices; ++k)
        {
            float const u = static_cast<float>(k) / static_cast<float>(vertices - 1);
            P.push_back(root + normal * (u * strandLength));
            strandu.push_back(u);
        }
    }
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
    Bench::putStatic(*object, "numVertices", AT::Uniform, std::move(counts));
    Bench::putStatic(*object, "rootID", AT::Uniform, std::move(roots));
    Bench::putStatic(*object, "id", AT::Uniform, std::move(ids));
    Bench::putStatic(*object, "length", AT::Uniform, std::move(lengths));
    Bench::putStatic(*object, "N", AT::Uniform, N);
    Bench::putStatic(*object, "Nundef", AT::Uniform, std::move(N));
    Bench::putStatic(*object, "Pundef", AT::Uniform, std::move(Pundef));
    Bench::putStatic(*object, "du", AT::Uniform, std::move(du));
    Bench::putStatic(*object, "dv", AT::Uniform, std::move(dv));
    Bench::putStatic(*object, "motion_offset", AT::Uniform, std::move(offsets));
    Bench::putStatic(*object, "motion_rotation", AT::Uniform, std::move(rotations));
    Bench::putStatic(*object, "P", AT::Vertex, std::move(P));
    Bench::putStatic(*object, "strandu", AT::Vertex, std::move(strandu));
    return object;
}

std::shared_ptr<zkQuorData> blockWithSystem(std::shared_ptr<ZK::GeoObject> const& strands, int systemType,
                                            std::vector<std::pair<char const*, float>> const& perStrand)
{
    std::size_t const count = strands->getAttributeAs<int>("numVertices")->readable(0.0f).size();
    Bench::putStatic(*strands, "system_type", AT::Constant, std::vector<int>{systemType});
    Bench::putStatic(*strands, "maxNumberOfGuideInfluences", AT::Constant, std::vector<int>{4});
    for (auto const& attribute : perStrand)
        Bench::putStatic(*strands, attribute.first, AT::Uniform, std::vector<float>(count, attribute.second));
    auto block = std::make_shared<zkQuorData>();
    block->strandSystem = std::make_shared<zkQuorStrandSystem>(strands);
    return block;
}

// Clump centres: 100 x 50 = 5 thousand strands leaning along y.
std::shared_ptr<zkQuorData> clumpSources(std::shared_ptr<ZK::GeoObject> const&)
{
    auto block = std::make_shared<zkQuorData>();
    block->addObject(grownStrands("clumps", 100, 50, 1.0f, V3(0.0f, 0.3f, 1.0f)));
    return block;
}

// A guide set of 20 x 20 straight guides leaning along x, each reaching its
// neighbours.
std::shared_ptr<zkQuorData> guideSet(std::shared_ptr<ZK::GeoObject> const&)
{
    return blockWithSystem(grownStrands("guides", 20, 20, 1.2f, V3(0.6f, 0.0f, 1.0f)), 1,
                           {{"weight", 1.0f},
                            {"innerRadius", 0.2f},
                            {"outerRadius", 0.8f},
                            {"twist", 0.5f},
                            {"randomAttraction", 0.3f},
                            {"randomTwist", 0.5f}});
}

// A groom of 50 x 50 strands lying over along x.
std::shared_ptr<zkQuorData> groom(std::shared_ptr<ZK::GeoObject> const&)
{
    return blockWithSystem(grownStrands("groom", 50, 50, 1.0f, V3(1.0f, 0.2f, 0.4f)), 0, {});
}

// A wavy surface of 224 x 224 quads (100 352 triangles) over the patch, half
// way up the fibres, which therefore pass through it.
std::shared_ptr<zkQuorData> collisionSurface(std::shared_ptr<ZK::GeoObject> const&)
{
    auto block = std::make_shared<zkQuorData>();
    block->addObject(Bench::quadGrid(
        "surface", 224, 224, kPatch / 224.0f,
        [](float x, float y) { return 0.5f + 0.1f * std::sin(2.0f * x) * std::cos(3.0f * y); },
        [](float, float) { return 0.0f; }));
    return block;
}

// The fibres' target for a blend: the same strands moved along x and
// sheared up.
std::shared_ptr<zkQuorData> blendTarget(std::shared_ptr<ZK::GeoObject> const& fur)
{
    std::shared_ptr<ZK::GeoObject> target = fur->deepCopy();
    for (V3& p : target->getAttributeAs<V3>("P")->writable(0.0f))
        p += V3(0.5f, 0.0f, 0.3f * p.x);
    auto block = std::make_shared<zkQuorData>();
    block->addObject(target);
    return block;
}

struct Modifier
{
    char const* type;
    std::vector<std::pair<char const*, char const*>> settings;   // expression texts
    std::function<void(zkQuorNode&)> configure;                  // other settings
    // The second input, when the node takes one, made for the fibres given.
    std::function<std::shared_ptr<zkQuorData>(std::shared_ptr<ZK::GeoObject> const&)> second;
};

// Times the modifier on side x side strands of `vertices` vertices, with at
// most `threads` threads (0: all).
void timeModifier(benchmark::State& state, Modifier const& modifier, int strands, int vertices, int threads)
{
    auto graph = std::make_shared<zkQuorGraph>();
    graph->setGlobalInt("seed", 1976);
    for (char const* name : {"time", "F", "frame"})
        graph->getVariablesObject()->addAttribute<float>(name, AT::Constant, 1, AT::Static);
    auto node = std::static_pointer_cast<zkQuorNode>(
        zkQuorTypeRegistry::global()->getFactory(modifier.type)->instantiate());
    node->setGraph(graph);
    node->setName(modifier.type);
    for (auto const& setting : modifier.settings)
        node->getParameterPtr(setting.first)->setExpr(setting.second);
    if (modifier.configure)
        modifier.configure(*node);

    int const side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(strands))));
    auto const fur = grownStrands("fur", side, side, 1.0f, V3(0.2f, 0.1f, 1.0f), vertices);
    std::shared_ptr<zkQuorData> const second = modifier.second ? modifier.second(fur) : nullptr;

    // One evaluation outside the timing: the node must move the fibres.
    {
        Bench::FreshInputs run = Bench::freshInputs(fur, second);
        if (!zkQuorNodeEvaluation::flow(*node, run.stream, nullptr))
        {
            state.SkipWithError("the node failed");
            return;
        }
        auto const& before = fur->getAttributeAs<V3>("P")->readable(0.0f);
        auto const after = run.block->getObject(0)->getAttributeAs<V3>("P");
        auto const& moved = after->readable(after->time());
        if (moved.size() == before.size() && std::memcmp(moved.data(), before.data(), before.size() * sizeof(V3)) == 0)
        {
            state.SkipWithError("the node left the fibres unchanged");
            return;
        }
    }

    Bench::timeOnFreshInputs(state, *node, fur, second, std::int64_t(side) * side, threads);
}

void runModifier(benchmark::State& state, Modifier const& modifier)
{
    timeModifier(state, modifier, static_cast<int>(state.range(0)), kVertices, 0);
}

// Arguments: strands, vertices a strand, threads.
void runHeavyModifier(benchmark::State& state, Modifier const& modifier)
{
    timeModifier(state, modifier, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2)));
}

// Per-strand transforms: each strand turned, stretched and moved about its root.
void elementTransform(zkQuorNode& node)
{
    node.getParameterPtr("detail")->setInt(1);
    node.getParameterPtr("translate")->setVector(V3(0.1f, 0.2f, 0.3f));
    node.getParameterPtr("rotate")->setVector(V3(0.2f, 0.0f, 0.1f));
    node.getParameterPtr("scale")->setVector(V3(1.0f, 1.1f, 0.9f));
}

Modifier const kCurl{"curl", {{"curl", "0.3"}, {"curlRandom", "0.5"}, {"length", "0.4"}}, nullptr, nullptr};
Modifier const kScraggle{
    "scraggle", {{"scraggle", "0.3"}, {"scraggleRandom", "0.4"}, {"scraggleFrequency", "4"}}, nullptr, nullptr};
Modifier const kBend{"bend", {{"bend", "1.2"}, {"bendRandom", "0.4"}, {"bendStart", "0.2"}}, nullptr, nullptr};
Modifier const kDirection{
    "direction", {{"roll", "0.3"}, {"inclination", "0.25"}, {"random", "0.5"}}, nullptr, nullptr};
Modifier const kMotion{"motion", {{"motion", "0.5"}, {"sceneScale", "1"}, {"time", "0.7"}}, nullptr, nullptr};
Modifier const kDisplacement{"displacement", {{"amount", "0.2"}}, nullptr, nullptr};
Modifier const kTransform{"transform", {}, elementTransform, nullptr};
Modifier const kClumping{
    "clumping", {{"clumpSize", "0.2"}, {"twist", "0.3"}, {"flatness", "0.4"}}, nullptr, clumpSources};
Modifier const kGuide{"guide", {{"weight", "0.8"}, {"maxClumpInfluences", "2"}}, nullptr, guideSet};
Modifier const kResolve{"resolve", {{"iterations", "5"}, {"falloff", "0.3"}}, nullptr, collisionSurface};
Modifier const kBlend{"blend", {{"blend", "0.6"}, {"blendRandom", "0.3"}}, nullptr, blendTarget};
Modifier const kComb{"comb", {{"weight", "0.9"}, {"weightRandom", "0.3"}, {"spread", "0.2"}}, nullptr, groom};

// The groom strands' tangent sums Comb takes for each fibre, on their own:
// nine bent groom strands of range(0) vertices read at the ten arc lengths of
// a fibre of range(1) segments, every fibre of a different length and frame.
void BM_GroomTangentSums(benchmark::State& state)
{
    int const vertices = static_cast<int>(state.range(0));
    std::size_t const segments = static_cast<std::size_t>(state.range(1));
    std::vector<zkQuorStrand> strands(64);
    for (std::size_t k = 0; k < strands.size(); ++k)
    {
        std::vector<V3> points;
        float const bend = 0.05f + 0.01f * static_cast<float>(k % 7);
        for (int i = 0; i < vertices; ++i)
        {
            float const u = static_cast<float>(i) / static_cast<float>(vertices - 1);
            points.emplace_back(0.1f * static_cast<float>(k), u * 3.0f, bend * std::sin(3.0f * u) + 0.01f * u * u);
        }
        strands[k].setAllRawPositions(points);
        strands[k].surfaceNormal = V3(0.0f, 1.0f, 0.0f);
        strands[k].prepareCurve();
    }
    constexpr std::size_t kFibres = 4096;
    std::vector<float> arcs(kFibres * segments);
    for (std::size_t f = 0; f < kFibres; ++f)
    {
        float const length = 1.0f + 0.5f * static_cast<float>(std::sin(0.37 * static_cast<double>(f)));
        for (std::size_t j = 0; j < segments; ++j)
            arcs[f * segments + j] = length * (static_cast<float>(j) + 0.5f) / static_cast<float>(segments);
    }
    std::vector<zkQuorStrand::Turned> turned(9);
    std::vector<float> x(segments), y(segments), z(segments);
    std::size_t fibre = 0;
    float total = 0.0f;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < turned.size(); ++i)
        {
            float const angle = 0.001f * static_cast<float>(fibre + i);
            Imath::M33f rotation;
            rotation[1][1] = rotation[2][2] = std::cos(angle);
            rotation[1][2] = std::sin(angle);
            rotation[2][1] = -rotation[1][2];
            turned[i] = {&strands[(fibre * 3 + i * 7) % strands.size()], rotation, 0.1f};
        }
        std::fill(x.begin(), x.end(), 0.0f);
        std::fill(y.begin(), y.end(), 0.0f);
        std::fill(z.begin(), z.end(), 0.0f);
        zkQuorStrand::sumExactTangents(&arcs[(fibre % kFibres) * segments], segments, turned.data(), turned.size(),
                                       x.data(), y.data(), z.data());
        total += x[0] + y[segments - 1] + z[segments / 2];
        ++fibre;
    }
    if (!(total != 0.0f))
        state.SkipWithError("the sums came out zero");
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_GroomTangentSums)->Args({5, 10})->Args({10, 9});
BENCHMARK_CAPTURE(runModifier, curl, kCurl)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, scraggle, kScraggle)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, bend, kBend)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, direction, kDirection)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, motion, kMotion)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, displacement, kDisplacement)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, transform, kTransform)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, clumping, kClumping)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, guide, kGuide)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, comb, kComb)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runModifier, resolve, kResolve)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(runHeavyModifier, curl, kCurl)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, scraggle, kScraggle)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, bend, kBend)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, direction, kDirection)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, motion, kMotion)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, displacement, kDisplacement)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, transform, kTransform)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, blend, kBlend)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, clumping, kClumping)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, guide, kGuide)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, comb, kComb)->Apply(Bench::fewHeavyStrands);
BENCHMARK_CAPTURE(runHeavyModifier, resolve, kResolve)->Apply(Bench::fewHeavyStrands);
