/*
 * Gives strand nodes their host attribute names, repeatable random streams and a collision mesh.
 * For randomness, nodeSeedValue mixes the node's identity into its seed and elementRandom derives
 * one generator per element from that value.
 */
#include "nodes/zkQuorNodeSupport.h"

#include <xxhash.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorNode.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorNodeRandom.h"

namespace ZK
{

void mapFibreHostNames(zkQuorData& block)
{
    GeometryType const fibres = GeometryType::Fibres;
    block.mapAttribute(fibres, "P", "P");
    block.mapAttribute(fibres, "id", "fur_id");
    block.mapAttribute(fibres, "N", "surf_n");
    block.mapAttribute(fibres, "s", "surf_s");
    block.mapAttribute(fibres, "t", "surf_t");
    block.mapAttribute(fibres, "length", "length");
}

std::int64_t nodeSeedValue(zkQuorNode const& node)
{
    return NodeRandom::baseSeed(static_cast<std::int32_t>(node.seed()), node.id());
}

Imath::Rand48 elementRandom(std::int64_t seedValue, int elementId)
{
    // The stream depends on nothing but the seed value and the id, so neither the order of
    // elements nor the thread that handles them changes the draws.
    XXH64_hash_t const hash = XXH64(&elementId, sizeof(elementId), static_cast<XXH64_hash_t>(seedValue));
    return Imath::Rand48(static_cast<unsigned long>(hash));
}

void mapImportedAttributes(zkQuorData& block, GeometryType type)
{
    // Fibres have their own table and return early, so the "u" and "v" names below are not
    // recorded for them.
    if (type == GeometryType::Fibres)
    {
        mapFibreHostNames(block);
        return;
    }
    block.mapAttribute(type, "P", "P");
    block.mapAttribute(type, "N", "N");
    block.mapAttribute(type, "u", "s");
    block.mapAttribute(type, "v", "t");
}

std::shared_ptr<GeoTriMeshFn> firstCollisionMesh(zkQuorNode const& node, unsigned int index)
{
    auto const surfaces = node.input(index);
    if (!surfaces)
        return nullptr;
    std::shared_ptr<zkQuorApplicationContext> const& application = node.evaluationContext().application;
    for (int i = 0; i < static_cast<int>(surfaces->numObjects()); ++i)
    {
        // Null objects and other geometry types are skipped, and a mesh the builder answers null
        // for lets the search go on to the next object.
        auto const object = surfaces->getObject(i);
        if (!object || object->getGeometryType() != GeometryType::Mesh)
            continue;
        auto mesh = zkQuorGraphExecution::buildMesh(object, application, true);
        if (mesh)
        {
            // Called for its effect: the tree is built here, before the caller gets the mesh,
            // rather than at a first query.
            mesh->getKdTree();
            return mesh;
        }
    }
    return nullptr;
}

} // namespace ZK
