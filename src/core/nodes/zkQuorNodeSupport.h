#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>

#include "framework/zkQuorNode.h"
#include "geometry/zkAttributeValues.h"
#include "geometry/zkStrandLayout.h"

class zkQuorParameter;

// Helpers every strand node shares, whichever way it reads its strands:
// parameter positioning, the seeding rule, quaternion steps and access to
// attribute samples.

namespace ZK
{

class GeoTriMeshFn;

// --- Output ---------------------------------------------------------------------

// Records on the block the host names of the attributes every fibres object
// carries: "P", "id" as "fur_id", "N" as "surf_n", "s" as "surf_s", "t" as
// "surf_t" and "length".
void mapFibreHostNames(zkQuorData& block);

// --- Randomness -------------------------------------------------------------

// The node's seed value: zkQuorNode::seed plus the fold of the node ID's hash
// (NodeRandom::baseSeed), sign-extended.
std::int64_t nodeSeedValue(zkQuorNode const& node);

// The generator of one element: the 64-bit xxHash of the 4-byte element id,
// seeded with the node's seed value, initialises Imath's Rand48.
Imath::Rand48 elementRandom(std::int64_t seedValue, int elementId);

// One uniform draw in [0, 1), rounded to float.
inline float drawUniform(Imath::Rand48& rand)
{
    return static_cast<float>(rand.nextf());
}

// --- Parameter reads ---------------------------------------------------------

// Positions the block on an element and one of its vertices for the reads of
// per-element and per-vertex parameter values that follow.
inline void selectElement(zkQuorNode::DataBlock& block, std::size_t element, std::size_t vertex)
{
    block.updateParametersUniformIndex(static_cast<int>(element));
    block.updateParametersVertexIndex(static_cast<int>(vertex));
}

// Positions the block on element 0 and vertex 0 before reads of node-wide
// values, so that what they give never depends on which range a thread
// handled before.
inline void selectFirstElement(zkQuorNode::DataBlock& block)
{
    selectElement(block, 0, 0);
}

// --- Rotations --------------------------------------------------------------

// v turned by the unit quaternion q: the vector part of q * (0, v) * conj(q).
inline Imath::V3f rotate(Imath::Quatf const& q, Imath::V3f const& v)
{
    return (q * Imath::Quatf(0.0f, v) * ~q).v;
}

// --- Host names ------------------------------------------------------------

// Records the names hosts know the attributes of imported objects by: for
// Fibres those of mapFibreHostNames, for every other type "P", "N" and "u",
// "v" as "s", "t".
void mapImportedAttributes(zkQuorData& block, GeometryType type);

// --- Collision surfaces -----------------------------------------------------

// The triangle-mesh function set of the first mesh of the node's input
// `index` that the mesh builder makes one for, over the mesh's current "P"
// and "N", with its vertex k-d tree built; null when there is none. A mesh
// without triangles (or with broken ones) gives a set whose queries find
// nothing, so it collides with nothing.
std::shared_ptr<GeoTriMeshFn> firstCollisionMesh(zkQuorNode const& node, unsigned int index);

} // namespace ZK
