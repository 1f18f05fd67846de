// Grooming brushes on 100 thousand strands of 20 vertices, one operation per
// strand in parallel blocks, as the groom node's stroke runs them. Every
// brush is given a stroke that changes every strand (the strands lean away
// from their normals and lie inside the brush), and the run checks that the
// strands did change. Times are wall-clock for one pass over all strands;
// what the stroke does around the operations (saving last states, rebinding,
// copying smooth results back) is not timed.
#include <benchmark/benchmark.h>

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorBrush.h"
#include "strands/zkQuorStrandSystem.h"

#include "bench_support.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

constexpr int kSide = 317;        // 317 x 317 roots: just over 100 thousand strands
constexpr int kVertices = 20;
constexpr float kPatch = 10.0f;   // roots on a kPatch x kPatch square of the xy plane, normals +z
constexpr float kSegment = 0.05f;
constexpr std::size_t kGrain = 64;
constexpr std::size_t kSmoothBlock = 8; // smooth's blocks, as the stroke makes them

// Brushes rest on one scene, built once: strands leaning from their roots,
// bound to a grid under them, prepared for threading.
struct Groom
{
    Groom()
    {
        auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
        std::vector<V3> P, N;
        std::vector<int> counts;
        V3 const lean = V3(0.3f, 0.1f, 1.0f).normalized();
        float const spacing = kPatch / float(kSide);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
            {
                V3 const root((float(i) + 0.5f) * spacing, (float(j) + 0.5f) * spacing, 0.0f);
                for (int k = 0; k < kVertices; ++k)
                    P.push_back(root + lean * (kSegment * float(k)) + V3(0.0f, 0.002f * float(k * k), 0.0f));
                N.emplace_back(0.0f, 0.0f, 1.0f);
                counts.push_back(kVertices);
            }
        Bench::putStatic(*object, "P", AT::Vertex, P);
        Bench::putStatic(*object, "N", AT::Uniform, N);
        Bench::putStatic(*object, "numVertices", AT::Uniform, counts);
        Bench::putStatic(*object, "system_type", AT::Constant, std::vector<int>{0});
        system = std::make_shared<zkQuorStrandSystem>(object);
        auto mesh = Bench::quadGrid("skin", 100, 100, kPatch / 100.0f, [](float, float) { return 0.0f; },
                                    [](float, float) { return 0.0f; });
        auto skin = std::make_shared<ZK::GeoTriMeshFn>(mesh, "Pundef", "Nundef");
        skin->buildTransforms(); // surface frames and derivatives: the strands' U and V tangents
        system->setSurface(skin, true);
        prepare();
        rest.reserve(system->strands.size());
        for (zkQuorStrand const& strand : system->strands)
            rest.push_back(strand.positions);
    }

    void prepare()
    {
        system->rootKdTree.reset();
        system->deformedRootKdTree.reset();
        system->prepareForThreading();
        for (zkQuorStrand& strand : system->strands)
            strand.recomputeLength();
    }

    void restore()
    {
        for (std::size_t i = 0; i < rest.size(); ++i)
        {
            system->strands[i].setAllRawPositions(rest[i]);
            system->strands[i].root = rest[i][0];
        }
        prepare();
    }

    std::shared_ptr<zkQuorStrandSystem> system;
    std::vector<std::vector<V3>> rest;
};

Groom& groom()
{
    static Groom scene;
    return scene;
}

// A straight-on orthographic view of the patch: 100 pixels per unit.
class View : public zkQuorBrushCaller
{
public:
    void project(V3 const& world, V3& screen) const override { screen = V3(world.x * 100.0f, world.y * 100.0f, 0.0f); }
    void unproject(V3 const& screen, V3& nearPoint, V3& farPoint) const override
    {
        nearPoint = V3(screen.x / 100.0f, screen.y / 100.0f, 10.0f);
        farPoint = V3(screen.x / 100.0f, screen.y / 100.0f, -10.0f);
    }
    bool orthographic() const override { return true; }
};

using Operation = std::function<void(zkQuorStrand*, zkQuorBrushEvent const&, zkQuorBrushCaller*, unsigned long)>;

struct Brush
{
    Operation apply;
    bool sculptMode;
    bool destructive;  // restore the strands between passes (untimed)
    bool alternate;    // invert the stroke on every other pass, so the strands stay in range
    bool rebind = false; // refresh the root trees between passes (untimed), as the stroke does after move
    bool smallBlocks = false; // blocks of a few strands, as the stroke hands out smooth's
};

zkQuorBrushEvent strokeFor(Brush const& brush, bool inverted)
{
    zkQuorBrushEvent event;
    float const sign = inverted ? -1.0f : 1.0f;
    if (brush.sculptMode)
    {
        event.brushMode = zkQuorBrushEvent::BrushMode::Sculpt;
        event.position = V3(500.0f, 500.0f, 0.0f);
        event.motion = V3(2.0f * sign, 1.0f, 0.0f);
        event.radius = 800.0f;
        event.disableSurfaceCollision = true;
    }
    else
    {
        event.position = V3(5.0f, 5.0f, 0.0f);
        event.normal = V3(0.0f, 0.0f, 1.0f);
        event.motion = V3(0.01f * sign, 0.005f, 0.0f);
        event.radius = 0.1f;
        event.strength = 0.05f * sign;
        event.minimumStrandDistance = 0.02f;
    }
    return event;
}

// The argument is the number of threads the pass may use.
void runBrush(benchmark::State& state, Brush const brush)
{
    tbb::global_control const threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(0)));
    Groom& scene = groom();
    scene.restore();
    std::vector<zkQuorStrand>& strands = scene.system->strands;
    View view;
    view.system = scene.system;
    view.rootTree = scene.system->getKdTree();
    // The stroke visits the strands it gathered, in the order of the root
    // tree's search.
    std::vector<ZK::TDistancedIndex<float>> gathered;
    scene.system->getPointsInRadius(V3(5.0f, 5.0f, 0.0f), 100.0f, gathered, nullptr);
    std::vector<std::size_t> order;
    for (auto const& entry : gathered)
        order.push_back(entry.index);
    unsigned long pass = 0;
    for (auto _ : state)
    {
        if ((brush.destructive || brush.rebind) && pass > 0)
        {
            state.PauseTiming();
            if (brush.destructive)
                scene.restore();
            else
                scene.prepare();
            state.ResumeTiming();
        }
        zkQuorBrushEvent const event = strokeFor(brush, brush.alternate && (pass % 2 == 1));
        auto const body = [&](tbb::blocked_range<std::size_t> const& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                brush.apply(&strands[order[i]], event, &view, order[i]);
        };
        if (brush.smallBlocks)
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), kSmoothBlock), body,
                              tbb::simple_partitioner());
        else
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), kGrain), body);
        ++pass;
    }

    // The brush must have done its job: the strands differ from the rest
    // shape (or, for smooth, the work positions were filled).
    std::size_t changed = 0;
    for (std::size_t i = 0; i < strands.size(); ++i)
    {
        std::vector<V3> const& now = strands[i].scratchPositions.size() == strands[i].positions.size()
                                         ? strands[i].scratchPositions
                                         : strands[i].positions;
        if (now.size() != scene.rest[i].size() || (now.back() - scene.rest[i].back()).length() > 1e-6f)
            ++changed;
    }
    for (zkQuorStrand& strand : strands)
        strand.scratchPositions.clear();
    if (changed < strands.size() / 2)
        state.SkipWithError("the brush left most strands as they were");
    state.counters["strands"] = double(strands.size());
    state.counters["changed"] = double(changed);
}

float const kStrength = 0.5f;

// A comb-mode brush that takes the per-strand strength and nothing else.
Brush combMode(void (*operation)(zkQuorStrand*, zkQuorBrushEvent const&, float))
{
    return {[operation](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*, unsigned long) {
                operation(s, e, kStrength);
            },
            false, false, true};
}

Brush const kComb = combMode(zkQuorBrush::comb);
Brush const kDirection = combMode(zkQuorBrush::direction);
Brush const kStraighten = combMode(zkQuorBrush::straighten);
Brush const kLift = combMode(zkQuorBrush::lift);
Brush const kScale = combMode(zkQuorBrush::scale);
Brush const kTwist = combMode(zkQuorBrush::twist);
Brush const kTangent = combMode(zkQuorBrush::tangent);
Brush const kSmooth{[](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller* c, unsigned long) {
                        zkQuorBrush::smooth(s, e, kStrength, c);
                    },
                    false, false, false, false, true};
Brush const kMove{[](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*, unsigned long i) {
                      zkQuorBrush::move(s, e, kStrength, i);
                  },
                  false, false, true, true};
Brush const kClump{[](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller*, unsigned long) {
                       zkQuorBrush::clump(s, e, kStrength, nullptr);
                   },
                   false, false, true};
Brush const kSculpt{[](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller* c, unsigned long i) {
                        zkQuorBrush::sculpt(s, e, i, c);
                    },
                    true, false, true};
Brush const kTrim{[](zkQuorStrand* s, zkQuorBrushEvent const& e, zkQuorBrushCaller* c, unsigned long) {
                      zkQuorBrush::trim(s, e, c);
                  },
                  true, true, false};

} // namespace

BENCHMARK_CAPTURE(runBrush, comb, kComb)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, direction, kDirection)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, straighten, kStraighten)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, smooth, kSmooth)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, lift, kLift)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, move, kMove)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, scale, kScale)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, clump, kClump)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, twist, kTwist)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, tangent, kTangent)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, sculpt, kSculpt)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runBrush, trim, kTrim)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
