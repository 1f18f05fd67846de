#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>

#include "nodes/zkQuorNodeSupport.h"

class zkQuorNode;

namespace ZK
{
class GeoObject;

// One uniform draw in [0, 1), rounded to float.
inline float drawUniform(Imath::Rand48& rand)
{
    return static_cast<float>(rand.nextf());
}

// The per-strand and per-vertex arrays of one fibres object at its current
// sample time, fetched once per object and checked, so that engines can index
// them without testing every read:
//
//  - "numVertices" and "P" are required (valid() is false without them);
//  - "rootID" that is missing, of another type or too short is replaced by
//    the running vertex counts;
//  - a strand whose vertices do not lie inside "P" is refused by strand();
//  - "id" may be float or int; a missing value stands in as the strand index;
//  - a missing or short "motion_offset" / "motion_rotation" is the identity
//    placement, a missing "strandu" the vertex parameter j / (n - 1);
//  - "Pundef", "Nundef", "length" and "partRegion" are optional: callers ask
//    whether they are there.
//
// "P", "length" and "partRegion" point at the stored samples, so engines
// write strands in place (each range its own strands).
class FibreTables
{
public:
    using V3f = Imath::V3f;

    FibreTables() = default;
    // Reads the object; an empty pointer gives invalid tables.
    explicit FibreTables(std::shared_ptr<GeoObject> const& object);

    bool valid() const { return m_P != nullptr && m_numVertices != nullptr; }
    std::size_t strandCount() const { return m_strandCount; }

    // Root vertex and vertex count of strand s; false when s is outside the
    // strands or its vertices do not lie inside "P".
    bool strand(std::size_t s, std::size_t& root, std::size_t& count) const;

    // Element id: "id" truncated toward zero, the strand index without one.
    int elementId(std::size_t s) const;

    // Placement of strand s: rotation M (identity when missing) and offset o.
    Imath::M33f rotation(std::size_t s) const;
    V3f offset(std::size_t s) const;
    bool hasPlacement() const { return m_rotation != nullptr || m_offset != nullptr; }

    // Parameter along the strand of vertex j of a strand rooted at root with
    // count vertices.
    float strandu(std::size_t root, std::size_t j, std::size_t count) const;

    bool hasRestRoots() const { return m_Pundef != nullptr; }
    bool hasRestNormals() const { return m_Nundef != nullptr; }
    // "Pundef"[s]; without it the root in its reference placement, R + o.
    V3f restRoot(std::size_t s, std::size_t root) const;
    // "Nundef"[s]; else the per-strand "N"; else the zero vector.
    V3f restNormal(std::size_t s) const;

    bool hasLength() const { return m_length != nullptr; }
    // "length"[s]; the polyline length of the current positions without it.
    float length(std::size_t s, std::size_t root, std::size_t count) const;
    std::vector<float>* lengthValues() const { return m_length; }

    std::vector<float>* partRegion() const { return m_partRegion; }
    std::vector<V3f>& P() const { return *m_P; }

    // Names of the optional attributes that were missing or short, for one
    // message per object.
    std::vector<std::string> const& substitutes() const { return m_substitutes; }

private:
    std::size_t m_strandCount = 0;
    std::vector<int> const* m_numVertices = nullptr;
    std::vector<int> const* m_rootID = nullptr;
    std::vector<std::uint64_t> m_roots;   // running counts when "rootID" is unusable
    std::vector<V3f>* m_P = nullptr;
    std::vector<float> const* m_floatIds = nullptr;
    std::vector<int> const* m_intIds = nullptr;
    std::vector<V3f> const* m_offset = nullptr;
    std::vector<float> const* m_rotation = nullptr;
    std::vector<float> const* m_strandu = nullptr;
    std::vector<V3f> const* m_Pundef = nullptr;
    std::vector<V3f> const* m_Nundef = nullptr;
    std::vector<V3f> const* m_N = nullptr;
    std::vector<float>* m_length = nullptr;
    std::vector<float>* m_partRegion = nullptr;
    std::vector<std::string> m_substitutes;
};

// The object's tables, or empty, with a message saying that the object is
// left `unchanged` ("not clumped", ...), when it has no "P" or "numVertices".
// Also reports the optional attributes it lacked.
std::unique_ptr<FibreTables> fibreTablesFor(zkQuorNode const& node, std::shared_ptr<GeoObject> const& object,
                                            char const* unchanged);

// Whether an engine works on strand s: true, with its root vertex, vertex
// count and element id, when it has vertices inside "P" and the node's group
// takes its element.
bool selectedStrand(zkQuorNode const& node, FibreTables const& tables, std::size_t s, std::size_t& root,
                    std::size_t& count, int& elementId);

// One message naming the optional attributes the object lacked, if any.
void reportSubstitutes(zkQuorNode const& node, GeoObject const& object, FibreTables const& tables);

// Values of a per-strand table, or fallback for an index past its end.
inline float valueOr(std::vector<float> const* values, std::size_t i, float fallback)
{
    return values && i < values->size() ? (*values)[i] : fallback;
}

} // namespace ZK
