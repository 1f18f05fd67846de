#pragma once

#include "geometry/zkCurve.h"

#include <Imath/ImathVec.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZK
{

class GeoObject;
template <typename T> class Attribute;
class AttributeBase;

// Per-strand questions about a fibres object: where a strand starts in the
// vertex arrays, its positions, lengths, parameters and tangents, curves over
// a strand, and rescaling a strand in place.
//
// Layout read: "numVertices" (int per strand; its count is the strand count),
// optional "rootID" (int per strand, first vertex of each strand), "P" (Vec3
// per vertex), "id" (per strand), "length" (float per strand) and "strandu"
// (float per vertex, 0 at the root to 1 at the tip). Every call reads the
// attributes at their current time afresh.
//
// Bad or incomplete data never lead to a read or write outside an array: a
// strand whose vertices do not fit the array asked for answers with zeros
// and is left unchanged. validate() checks the layout once and reports what
// is wrong.
//
// Strand roots without "rootID" come from a table of running vertex counts
// built on first use, so root lookups cost the same for every strand. The
// table serves the "numVertices" attribute and sample it was built from; after
// that attribute is replaced, lookups sum the counts instead (correct, but
// slow: build a new function set). Values edited in place are not noticed.
//
// Threads: the read operations may run concurrently; setStrandLength and
// strandRecomputeLength may run concurrently for different strands.
class GeoFibresFn
{
public:
    using Vec3f = Imath::V3f;

    // Keeps the object; the two names are not used by any operation.
    GeoFibresFn(std::shared_ptr<GeoObject> object, std::string positionName, std::string normalName);

    // True when "numVertices" and "P" exist and every strand's vertices lie
    // inside "P" (and "strandu" and "rootID", when present, match them);
    // otherwise false with an error line naming the first problem.
    bool validate() const;

    int numberOfStrands() const;
    // The strand's "id" (int, or float truncated toward zero); the strand
    // index itself when the object has no such value.
    int strandId(int s) const;
    int strandVertexCount(int s) const;
    // Index of the strand's first vertex: "rootID"[s] when present, else the
    // sum of the earlier strands' vertex counts; 0 for s outside the strands.
    std::uint64_t getStrandRootIndex(std::size_t s) const;
    Vec3f strandVertexPosition(int s, int v) const;

    // Polyline length of the strand on the named Vec3 per-vertex attribute.
    float computeStrandLength(int s, std::string const& attribute) const;
    // Stores computeStrandLength(s, "P") as "length"[s].
    void strandRecomputeLength(int s) const;
    // Arc length from the root to vertex parameter t (vertex i at i / (n - 1)).
    float strandLengthAtParam(int s, float t) const;
    // The vertex parameter at which the arc length from the root reaches
    // length; 1 when the strand is shorter.
    float strandParamAtLength(int s, float length) const;
    // The "strandu" segment holding t: index of its end vertex (local) and
    // the fraction of the way along it.
    void getParameterIndex(int s, float t, int& index, float& frac) const;
    // Catmull-Rom tangent of the named Vec3 attribute at "strandu" t (not
    // normalised).
    Vec3f strandTangent(int s, float t, std::string const& attribute) const;

    // Adds the strand's positions to curve at their arc lengths, with the
    // root held before 0 and a straight continuation past the tip up to twice
    // the strand length, and prepares it.
    void getStrandCurveWithLength(int s, Curve<Vec3f>& curve) const;
    // A prepared curve of a per-vertex attribute over "strandu".
    template <typename T>
    Curve<T> getStrandAttributeAsCurve(int s, std::shared_ptr<Attribute<T>> attribute) const;
    template <typename T>
    Curve<T> getStrandAttributeAsCurve(int s, std::string const& attribute) const;

    // Redistributes the strand's vertices evenly in arc length along its
    // shape so that it has the given length (cut along the curve, or extended
    // along its last segment), keeps the root, and stores the length.
    void setStrandLength(std::size_t s, float length) const;

    std::shared_ptr<GeoObject> m_object;

private:
    struct RootTable;
    struct Strand
    {
        std::size_t root = 0;
        std::size_t count = 0;
    };

    template <typename T>
    Attribute<T>* findAttribute(std::string const& name) const;
    std::vector<int> const& vertexCounts() const;
    std::shared_ptr<AttributeBase> const& numVerticesOwner() const;
    std::uint64_t rootIndex(std::vector<int> const& numVertices, std::size_t s) const;
    // Root and vertex count of strand s when its vertices lie inside an array
    // of the given size.
    bool strandAt(std::int64_t s, std::size_t arraySize, Strand& strand) const;
    bool strandAt(std::vector<int> const& numVertices, std::int64_t s, std::size_t arraySize,
                  Strand& strand) const;

    std::shared_ptr<RootTable> m_roots;
};

} // namespace ZK
