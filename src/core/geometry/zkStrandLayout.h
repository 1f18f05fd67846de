#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include "geometry/zkCurve.h"

namespace ZK
{
class GeoObject;

// The vertices of one strand in the per-vertex arrays: elements root to
// root + count - 1.
struct StrandSlice
{
    std::size_t root = 0;
    std::size_t count = 0;

    std::size_t end() const { return root + count; }
    bool empty() const { return count == 0; }
};

// The layout of a fibres object at its current sample time: which vertices
// belong to which strand, where each strand sits (its placement) and what
// identifies it. Built once per object, then read by any number of threads;
// element loops index its arrays and never look an attribute up by name.
//
// One rule for what an object must hold and what stands in for the rest:
//  - "numVertices" (int per strand) and "P" (Vec3 per vertex) are required:
//    valid() is false without them;
//  - a strand's first vertex is "rootID"[s] when "rootID" holds an int per
//    strand, otherwise the running sum of the earlier vertex counts;
//  - a strand with a negative count, or whose vertices do not lie inside
//    "P", is bad: strand() refuses it and every node skips it;
//  - the element id is "id" (float, truncated toward zero by
//    truncateToInt; or int), the strand index without one;
//  - a missing or short "motion_offset" / "motion_rotation" is the identity
//    placement, a missing or short "strandu" the vertex parameter j / (n - 1);
//  - "Pundef", "Nundef", "N", "length" and "partRegion" are optional.
class StrandLayout
{
public:
    using V3f = Imath::V3f;

    // How "P" and "length" are held: Write makes them stored samples at the
    // current time first, so that a modifier writes its strands in place.
    enum class Access
    {
        Read,
        Write
    };

    StrandLayout() = default;
    StrandLayout(GeoObject const& object, Access access);

    bool valid() const { return m_P != nullptr && m_numVertices != nullptr; }
    std::size_t strandCount() const { return m_strandCount; }

    // The vertices of strand s; false (slice untouched) when s is outside the
    // strands or the strand is bad.
    bool strand(std::size_t s, StrandSlice& slice) const;

    // Element id of strand s (see above).
    int elementId(std::size_t s) const;

    // Placement of strand s: rotation M (identity when missing) and offset o.
    Imath::M33f rotation(std::size_t s) const;
    V3f offset(std::size_t s) const { return m_offset ? (*m_offset)[s] : V3f(0.0f); }
    bool hasPlacement() const { return m_rotation != nullptr || m_offset != nullptr; }
    // x of strand s in its reference placement: (x - R) M + R + o, with R the root.
    V3f toReference(std::size_t s, V3f const& root, V3f const& x) const
    {
        return (x - root) * rotation(s) + root + offset(s);
    }

    // Parameter along the strand of its vertex j.
    float strandu(StrandSlice const& slice, std::size_t j) const
    {
        if (m_strandu)
            return (*m_strandu)[slice.root + j];
        return slice.count > 1 ? static_cast<float>(j) / static_cast<float>(slice.count - 1) : 0.0f;
    }

    // "Pundef"[s]; without it the root in its reference placement, R + o.
    V3f restRoot(std::size_t s, StrandSlice const& slice) const;
    bool hasRestRoots() const { return m_Pundef != nullptr; }
    // "Nundef"[s]; else the per-strand "N"; else the zero vector.
    V3f restNormal(std::size_t s) const;
    bool hasRestNormals() const { return m_Nundef != nullptr; }
    // The per-strand "N", or null.
    std::vector<V3f> const* normals() const { return m_N; }

    // "length"[s]; the polyline length of the current positions without it.
    float length(std::size_t s, StrandSlice const& slice) const;
    bool hasLength() const { return m_length != nullptr; }

    std::vector<float> const* partRegion() const { return m_partRegion; }
    std::vector<V3f> const& positions() const { return *m_P; }
    bool hasRootIds() const { return m_rootID != nullptr; }

    // The arrays a modifier writes in place; null unless built for Write
    // (lengths also without "length").
    std::vector<V3f>* writablePositions() { return m_writableP; }
    std::vector<float>* writableLengths() { return m_writableLength; }

private:
    std::size_t m_strandCount = 0;
    std::vector<int> const* m_numVertices = nullptr;
    std::vector<int> const* m_rootID = nullptr;
    std::vector<std::uint64_t> m_roots;   // running counts when "rootID" is unusable
    std::vector<V3f> const* m_P = nullptr;
    std::vector<V3f>* m_writableP = nullptr;
    std::vector<float> const* m_floatIds = nullptr;
    std::vector<int> const* m_intIds = nullptr;
    std::vector<V3f> const* m_offset = nullptr;
    std::vector<float> const* m_rotation = nullptr;
    std::vector<float> const* m_strandu = nullptr;
    std::vector<V3f> const* m_Pundef = nullptr;
    std::vector<V3f> const* m_Nundef = nullptr;
    std::vector<V3f> const* m_N = nullptr;
    std::vector<float> const* m_length = nullptr;
    std::vector<float>* m_writableLength = nullptr;
    std::vector<float> const* m_partRegion = nullptr;
};

// The polyline length of n points, segment by segment.
float polylineLength(Imath::V3f const* points, std::size_t n);

// Adds n points of a strand to curve at their arc lengths, with the root held
// 0.001 before 0 and a straight continuation past the tip up to twice the
// strand length, and prepares it. Nothing for n = 0.
void strandCurveWithLength(Imath::V3f const* points, std::size_t n, Curve<Imath::V3f>& curve);

} // namespace ZK
