// The noise preview of the inspector: one 256 x 256 picture of a vector
// noise, as the preview's worker computes it (a column at a time through the
// registry's range evaluation), against the same picture pixel by pixel
// through the one-point evaluation. Argument: 0 noise, 1 fBm (6 octaves),
// 2 cell noise.
#include <benchmark/benchmark.h>

#include <QImage>

#include "zkQuorNoisePreview.h"

namespace
{

ZK::QuorNoisePreviewWorkerParams settings(int algorithm)
{
    ZK::QuorNoisePreviewWorkerParams params;
    char const* const names[] = {"noise", "fbm", "cellnoise"};
    params.algorithm = names[algorithm];
    params.size = QSize(256, 256);
    params.scale = 8.0f;
    params.offset = Imath::V3f(0.25f, -1.5f, 0.5f);
    params.inputDimensions = 3;
    params.outputDimensions = 3;
    params.fbmOctaves = 6;
    params.fbmLacunarity = 2.0f;
    params.fbmGain = 0.5f;
    return params;
}

void BM_NoisePreview(benchmark::State& state)
{
    ZK::QuorNoisePreviewWorkerParams const params = settings(int(state.range(0)));
    QImage image(params.size, QImage::Format_ARGB32);
    for (auto _ : state)
    {
        bool const done = ZK::renderNoisePreview(params, image, [] { return false; });
        benchmark::DoNotOptimize(done);
    }
    state.SetLabel(params.algorithm.toStdString());
}

void BM_NoisePreviewPixelByPixel(benchmark::State& state)
{
    ZK::QuorNoisePreviewWorkerParams const params = settings(int(state.range(0)));
    ZK::QuorNoise* const registry = ZK::QuorNoise::global();
    ZK::QuorNoise::Algorithm const algorithm = registry->find(params.algorithm.toStdString());
    ZK::QuorNoisePreviewParameterSource source(params);
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
            {
                source.setPosition(Imath::V3f(float(i) / 256.0f * params.scale + params.offset.x,
                                              float(j) / 256.0f * params.scale + params.offset.y, params.offset.z));
                sum += registry->evaluate(algorithm, &source).asVector().x;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(params.algorithm.toStdString());
}

} // namespace

BENCHMARK(BM_NoisePreview)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoisePreviewPixelByPixel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
