// One comb stroke event on the groom node over 100 thousand guides of 20
// vertices (a 317 x 317 grid of roots on a plane), through the node's own
// stroke as the grooming tool calls it: collection under the brush, the
// parallel comb blocks and the push back above the surface. The plug-in runs
// in the stand-in host; the groom is populated once. Each run checks that
// the event moved the strands. Most of an event's time is the push back
// above the surface: three closest-point queries per vertex.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <quorhost/QuorHostControl.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"

namespace
{

void run(std::string const& command)
{
    if (MGlobal::executeCommand(MString(command.c_str())) != MStatus::kSuccess)
        throw std::runtime_error("host command failed: " + command);
}

// The groom "groom" with its guides, built on first use.
zkQuorMayaGroom* groom()
{
    static zkQuorMayaGroom* node = [] {
        QuorHost::setEcho(false);
        if (QuorHost::loadPlugin(QUOR_MAYA_PLUGIN) != MStatus::kSuccess)
            throw std::runtime_error("the plug-in did not load");
        run("polyPlane -w 10 -h 10 -sx 316 -sy 316 -n scalpTransform");
        run("rename scalpTransformShape scalp");
        run("createNode zkQuorGroom -n groom");
        run("connectAttr scalp.worldMesh[0] groom.inputGeometry");
        run("setAttr groom.initialStrandLength 1.9");
        run("setAttr groom.strandSegmentLength 0.1");
        MSelectionList list;
        list.add("groom");
        MObject object;
        list.getDependNode(0, object);
        auto* g = dynamic_cast<zkQuorMayaGroom*>(MFnDependencyNode(object).userNode());
        zkQuorBrushEvent populate;
        populate.brushMode = zkQuorBrushEvent::Populate;
        populate.fill = true;
        populate.normal = Imath::V3f(0.0f, 1.0f, 0.0f);
        std::vector<zkQuorBrushEvent> events{populate};
        g->stroke(events);
        g->force_update();
        return g;
    }();
    return node;
}

void combStroke(benchmark::State& state)
{
    zkQuorMayaGroom* g = groom();
    auto const system = g->getOutputStrandSystem();
    tbb::global_control const threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(0)));
    zkQuorBrushEvent comb;
    comb.brushMode = zkQuorBrushEvent::Comb;
    comb.toolMode = 0;
    comb.position = Imath::V3f(0.0f);
    comb.normal = Imath::V3f(0.0f, 1.0f, 0.0f);
    comb.radius = 7.5f;
    comb.softness = 0.3f;
    std::vector<zkQuorBrushEvent> events{comb};
    float sign = 1.0f;
    for (auto _ : state)
    {
        Imath::V3f const tipBefore = system->strands[50000].positions.back();
        events[0].motion = Imath::V3f(0.05f * sign, 0.0f, 0.02f);
        g->stroke(events);
        sign = -sign;
        if (system->strands[50000].positions.back() == tipBefore)
            state.SkipWithError("the stroke did not move the strands");
    }
    state.counters["guides"] = static_cast<double>(system->strands.size());
    state.counters["vertices"] = static_cast<double>(system->totalPointCount());
}

} // namespace

BENCHMARK(combStroke)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene and the plug-in go before the program's static objects do.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QuorHost::newScene();
    QuorHost::unloadPlugin("zkQuorMaya");
    return 0;
}
