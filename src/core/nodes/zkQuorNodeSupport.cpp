#include "nodes/zkQuorNodeSupport.h"

#include <xxhash.h>

#include "framework/zkQuorNode.h"
#include "nodes/zkQuorNodeRandom.h"

namespace ZK
{

std::int64_t nodeSeedValue(zkQuorNode const& node)
{
    return NodeRandom::baseSeed(static_cast<std::int32_t>(node.seed()), node.id());
}

Imath::Rand48 elementRandom(std::int64_t seedValue, int elementId)
{
    XXH64_hash_t const hash = XXH64(&elementId, sizeof(elementId), static_cast<XXH64_hash_t>(seedValue));
    return Imath::Rand48(static_cast<unsigned long>(hash));
}

void mapImportedAttributes(zkQuorData& block, GeometryType type)
{
    if (type == GeometryType::Fibres)
    {
        block.mapAttribute(type, "P", "P");
        block.mapAttribute(type, "id", "fur_id");
        block.mapAttribute(type, "N", "surf_n");
        block.mapAttribute(type, "s", "surf_s");
        block.mapAttribute(type, "t", "surf_t");
        block.mapAttribute(type, "length", "length");
        return;
    }
    block.mapAttribute(type, "P", "P");
    block.mapAttribute(type, "N", "N");
    block.mapAttribute(type, "u", "s");
    block.mapAttribute(type, "v", "t");
}

} // namespace ZK
