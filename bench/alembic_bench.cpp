// Writing and reading an archive of 1 million curves of 11 vertices with
// widths and two arbitrary parameters (one per curve, one per vertex).
#include "alembic/AbcGeom.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace Alembic::AbcGeom;

namespace {

constexpr size_t kCurves = 1000000;
constexpr size_t kVertices = 11;

// Positions, widths and colors run curve by curve and share one index: vertex v of curve c is
// entry c * 11 + v in all three, so vertex 3 of curve 2 is entry 25. Code that changes the layout
// of one must change the others.
struct CurveData
{
    std::vector<Imath::V3f> positions;
    std::vector<int32_t> numVertices;
    std::vector<float> widths;
    std::vector<float> stiffness;       // per curve
    std::vector<Imath::V3f> colors;     // per vertex

    CurveData()
        : positions(kCurves * kVertices), numVertices(kCurves, int32_t(kVertices)),
          widths(kCurves * kVertices), stiffness(kCurves), colors(kCurves * kVertices)
    {
        for (size_t c = 0; c < kCurves; ++c)
        {
            stiffness[c] = float(c % 1000) * 0.001f;
            for (size_t v = 0; v < kVertices; ++v)
            {
                const size_t i = c * kVertices + v;
                // The first vertices form a 1000 x 1000 grid in xz and each curve rises along y.
                // The integer division picks the row: curve 2500 stands at x 500, z 2.
                positions[i] = Imath::V3f(float(c % 1000), float(v), float(c / 1000));
                // Tapers from 0.11 at the first vertex to 0.01 at the last, so no width is zero.
                widths[i] = 0.01f * float(kVertices - v);
                colors[i] = Imath::V3f(float(v) / kVertices, 0.5f, float(c % 7) / 7.0f);
            }
        }
    }
};

const CurveData& data()
{
    // Built on the first call and kept until the process ends, so both benchmarks share one copy
    // of about 316 MB of values.
    static const CurveData d;
    return d;
}

std::string benchPath()
{
    return (std::filesystem::temp_directory_path() /
            ("quor_alembic_bench_" + std::to_string(::getpid()) + ".abc"))
        .string();
}

// Creates the archive anew on each call, with one sample per property. The samples are made from
// the vectors of data(), which outlive the archive.
void writeArchive(const std::string& path)
{
    const CurveData& d = data();
    OArchive archive = CreateArchiveWithInfo(path, "Quor v5.2.4", "");
    // Sample 0 falls at time 1.0 and later ones would follow 1/24 apart; the returned index ties
    // the transform and the curves to this sampling.
    const uint32_t ts = archive.addTimeSampling(TimeSampling(1.0 / 24.0, 1.0));
    OXform group(archive.getTop(), "groom", ts);
    OCurves curves(group, "strands", ts);
    OCurvesSchema& schema = curves.getSchema();
    OCompoundProperty arb = schema.getArbGeomParams();
    OFloatGeomParam stiffness(arb, "stiffness", false, kUniformScope, 1);
    OV3fGeomParam color(arb, "color", false, kVertexScope, 1);
    XformSample xs;
    xs.setMatrix(Imath::M44d());
    group.getSchema().set(xs);
    // The empty uv and normal samples fill the argument places between the widths and the basis.
    schema.set(OCurvesSchema::Sample(d.positions, d.numVertices, kCubic, kNonPeriodic,
                                     OFloatGeomParam::Sample(d.widths, kVertexScope),
                                     OV2fGeomParam::Sample(), ON3fGeomParam::Sample(), kNoBasis));
    stiffness.set(OFloatGeomParam::Sample(d.stiffness, kUniformScope));
    color.set(OV3fGeomParam::Sample(d.colors, kVertexScope));
    archive.close();
}

void BM_WriteCurves(benchmark::State& state)
{
    // Fills the arrays ahead of the loop; otherwise the first writeArchive would build them inside
    // the timing.
    data();
    const std::string path = benchPath();
    for (auto _ : state)
        writeArchive(path);
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
    // The count is multiplied by the iterations and divided by the elapsed time: 10 iterations in
    // 5 seconds give 2 million curves/s.
    state.counters["curves/s"] = benchmark::Counter(double(kCurves), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path);
}

void BM_ReadCurves(benchmark::State& state)
{
    const std::string path = benchPath();
    writeArchive(path);
    size_t checksum = 0;
    for (auto _ : state)
    {
        // Opening the archive and finding the curves belong to the timed work, as does releasing
        // them at the end of the iteration.
        IArchive archive(path);
        ICurves curves(archive.getTop().getChild(0), "strands");
        const ICurvesSchema& schema = curves.getSchema();
        const ICurvesSchema::Sample sample = schema.getValue();
        const IFloatGeomParam::Sample widths = schema.getWidthsParam().getExpandedValue();
        ICompoundProperty arb = schema.getArbGeomParams();
        const IFloatGeomParam::Sample stiffness = IFloatGeomParam(arb, "stiffness").getExpandedValue();
        const IV3fGeomParam::Sample color = IV3fGeomParam(arb, "color").getExpandedValue();
        // Adds up element counts, not values: 11 + 1 + 11 + 1 + 11 million, so 35 million per
        // iteration when every array is complete.
        checksum += sample.getPositions()->size() + sample.getNumCurves() + widths.getVals()->size() +
                    stiffness.getVals()->size() + color.getVals()->size();
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["curves/s"] = benchmark::Counter(double(kCurves), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_WriteCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
