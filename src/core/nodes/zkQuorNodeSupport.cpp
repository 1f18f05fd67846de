#include "nodes/zkQuorNodeSupport.h"

#include <xxhash.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorNode.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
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

std::shared_ptr<GeoTriMeshFn> firstCollisionMesh(zkQuorNode const& node, unsigned int index)
{
    auto const surfaces = node.input(index);
    if (!surfaces)
        return nullptr;
    auto const owner = node.graph();
    for (int i = 0; i < static_cast<int>(surfaces->numObjects()); ++i)
    {
        auto const object = surfaces->getObject(i);
        if (!object || object->getGeometryType() != GeometryType::Mesh)
            continue;
        auto mesh = zkQuorGraphExecution::buildMesh(object, owner ? owner->getContext() : nullptr, true);
        if (mesh && mesh->isValid() && mesh->numTriangles() > 0)
        {
            mesh->getKdTree();
            return mesh;
        }
    }
    return nullptr;
}

} // namespace ZK
