#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>

#include "framework/zkQuorNode.h"
#include "framework/zkQuorNodeDeclaration.h"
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

// The strands of a range in runs whose vertices follow each other, so that a
// per-vertex parameter is read for a whole run in one go: each vertex at its
// strand's uniform index, the strands in their order.
class VertexRuns
{
public:
    struct Strand
    {
        std::size_t index;    // the strand
        std::size_t position; // among the strands of the range that were taken
        StrandSlice slice;
    };

    // Calls visit(at, strands, first) for each run of the strands of [begin,
    // end) that the layout holds, that have vertices and that take(slice)
    // accepts: `at` the run's vertices, from vertex `first` on, each with its
    // strand's index; `strands` the run's strands.
    template <typename Take, typename Visit>
    void forEach(StrandLayout const& layout, std::size_t begin, std::size_t end, Take const& take,
                 Visit const& visit)
    {
        m_strandOf.clear();
        m_strands.clear();
        std::size_t first = 0;
        std::size_t position = 0;
        auto const flush = [&] {
            if (m_strandOf.empty())
                return;
            visit(ElementIndices::vertices(m_strandOf.data(), static_cast<int>(first),
                                           static_cast<int>(m_strandOf.size())),
                  m_strands, first);
            m_strandOf.clear();
            m_strands.clear();
        };
        for (std::size_t s = begin; s != end; ++s)
        {
            StrandSlice strand;
            if (!layout.strand(s, strand) || !take(strand))
                continue;
            std::size_t const taken = position++;
            if (strand.empty())
                continue;
            if (!m_strandOf.empty() && strand.root != first + m_strandOf.size())
                flush();
            if (m_strandOf.empty())
                first = strand.root;
            m_strandOf.insert(m_strandOf.end(), strand.count, static_cast<int>(s));
            m_strands.push_back(Strand{s, taken, strand});
        }
        flush();
    }

private:
    std::vector<int> m_strandOf;
    std::vector<Strand> m_strands;
};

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
