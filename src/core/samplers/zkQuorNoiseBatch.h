#pragma once

#include <cstddef>

namespace ZK
{

// The noise family over arrays of points. Element by element each function
// gives the same bits as the expression library's one-point call it stands
// for (KSeExpr::Noise, KSeExpr::FBM without turbulence, KSeExpr::CellNoise):
// the same permutation table, gradients, quintic fade, lattice hash and octave
// loop, in double precision, with the operations in the same order and no
// fused multiply-adds. Several points go through each instruction; the widest
// registers the processor has (512 or 256 bits) are chosen at run time.
//
// `in` holds `inputs` doubles per point, one point after the other; `out`
// receives `outputs` doubles per point. The combinations are those the
// library provides: noise with 1 to 4 inputs and 1 output or with 3 or 4
// inputs and 3 outputs; fbm with 3 or 4 inputs and 1 or 3 outputs; cellnoise
// with 3 inputs and 1 or 3 outputs. Any other combination writes nothing and
// answers false.
namespace NoiseBatch
{

bool noise(int inputs, int outputs, double const* in, double* out, std::size_t count);
bool fbm(int inputs, int outputs, double const* in, double* out, std::size_t count, int octaves, double lacunarity,
         double gain);
bool cellnoise(int inputs, int outputs, double const* in, double* out, std::size_t count);

// noise and fbm of 3 inputs and 1 or 3 outputs over points of three floats
// (each widened to double), as the noise sampler gives them: each result
// rounded to float and mapped from -1..1 to 0..1 (v * 0.5 + 0.5), three floats
// a point in `out` (a single output repeated). Other output counts write
// nothing and answer false.
bool noiseVectors(int outputs, float const* in, float* out, std::size_t count);
bool fbmVectors(int outputs, float const* in, float* out, std::size_t count, int octaves, double lacunarity,
                double gain);

// The instruction set the batches run with here: "avx512", "avx2" or "sse2".
char const* path();

// Runs the batches on the named path ("sse2", "avx2" or "avx512") when this
// processor has it and answers true; an empty name lets the processor choose
// again. For tests that compare the paths.
bool forcePath(char const* name);

} // namespace NoiseBatch
} // namespace ZK
