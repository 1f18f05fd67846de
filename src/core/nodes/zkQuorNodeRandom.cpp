#include "nodes/zkQuorNodeRandom.h"

#include "foundation/zkMurmurHash.h"
#include "graph/zkID.h"

namespace ZK
{
namespace NodeRandom
{

std::uint32_t idFold(ID const& id)
{
    MurmurHash hash;
    hash.append(id.bytes().data(), id.bytes().size(), 1);
    std::uint64_t const a = hash.m_hash[0];
    std::uint64_t const b = hash.m_hash[1];
    return static_cast<std::uint32_t>(a) ^ static_cast<std::uint32_t>(a >> 32) ^ static_cast<std::uint32_t>(b) ^
           static_cast<std::uint32_t>(b >> 32);
}

std::int32_t baseSeed(std::int32_t seed, ID const& id)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) + idFold(id));
}

} // namespace NodeRandom
} // namespace ZK
