#include "nodes/zkQuorNodeSupport.h"

#include <xxhash.h>

#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"

namespace ZK
{

std::shared_ptr<zkQuorParameter> softRange(std::shared_ptr<zkQuorParameter> const& parameter, float minimum,
                                           float maximum)
{
    parameter->softMin = minimum;
    parameter->softMax = maximum;
    return parameter;
}

void inputsInPlace(int count, int& minInputs, int& maxInputs, bool& newStream)
{
    minInputs = count;
    maxInputs = count;
    newStream = false;
}

std::int64_t nodeSeedValue(zkQuorNode const& node)
{
    MurmurHash hash;
    auto const& bytes = node.id().bytes();
    hash.append(bytes.data(), bytes.size(), 1);
    std::uint32_t const fold = static_cast<std::uint32_t>(hash.m_hash[0]) ^
                               static_cast<std::uint32_t>(hash.m_hash[0] >> 32) ^
                               static_cast<std::uint32_t>(hash.m_hash[1]) ^
                               static_cast<std::uint32_t>(hash.m_hash[1] >> 32);
    // The sum wraps in 32 bits, as a signed int would on every platform.
    std::uint32_t const sum = static_cast<std::uint32_t>(node.seed()) + fold;
    return static_cast<std::int64_t>(static_cast<std::int32_t>(sum));
}

Imath::Rand48 elementRandom(std::int64_t seedValue, int elementId)
{
    XXH64_hash_t const hash = XXH64(&elementId, sizeof(elementId), static_cast<XXH64_hash_t>(seedValue));
    return Imath::Rand48(static_cast<unsigned long>(hash));
}

} // namespace ZK
