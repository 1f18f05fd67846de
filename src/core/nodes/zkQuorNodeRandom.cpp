/*
 * Turns a seed and a node ID into a base seed, so that nodes sharing a seed value can still draw
 * different numbers.
 */
#include "nodes/zkQuorNodeRandom.h"

#include "foundation/zkID.h"
#include "foundation/zkMurmurHash.h"

namespace ZK
{
namespace NodeRandom
{

std::uint32_t idFold(ID const& id)
{
    MurmurHash hash;
    hash.append(id.bytes().data(), id.bytes().size(), 1);
    return hash.fold32();
}

std::int32_t baseSeed(std::int32_t seed, ID const& id)
{
    // Added as unsigned because signed overflow is undefined behaviour.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) + idFold(id));
}

} // namespace NodeRandom
} // namespace ZK
