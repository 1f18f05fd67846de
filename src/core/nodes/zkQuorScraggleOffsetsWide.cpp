// Scraggle's offsets sixteen vertices a block, in 512-bit registers: this
// file is built for AVX-512 (and without fused multiply-adds), and only
// entered on a processor that has it.
#include "nodes/zkQuorScraggleOffsets.h"

#include "nodes/zkQuorVectorLanes.h"

namespace
{
#include "nodes/zkQuorScraggleOffsetsBlock.inl"
} // namespace

int ZK::ScraggleOffsets::offsetsSixteen(Imath::V3f const* segments, Imath::V3f const* directions,
                                        Imath::V3f const* noises, std::size_t count, std::size_t first,
                                        Imath::V3f* offsets)
{
    return offsetBlock<ZK::VectorLanes::kWideLanes>(segments, directions, noises, count, first, offsets);
}
