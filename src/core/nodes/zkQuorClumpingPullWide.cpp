// The Clumping pull sixteen vertices a block, in 512-bit registers: this
// file is built for AVX-512 (and without fused multiply-adds), and only
// entered on a processor that has it.
#include "nodes/zkQuorClumpingPull.h"

#include "nodes/zkQuorVectorLanes.h"

namespace
{
#include "nodes/zkQuorClumpingPullBlock.inl"
} // namespace

int ZK::ClumpingPull::pullSixteen(Vertices const& vertices, std::size_t first, bool opposing)
{
    return pullBlock<ZK::VectorLanes::kWideLanes>(vertices, first, opposing);
}
