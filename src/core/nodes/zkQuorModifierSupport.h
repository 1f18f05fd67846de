#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

#include "framework/zkQuorNode.h"
#include "framework/zkQuorNodeDeclaration.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "nodes/zkQuorNodeSupport.h"

// Helpers the strand modifier nodes share: partial turns, the strands of the
// object they change and checked access to its other arrays. The seeding
// rule is in zkQuorNodeSupport.h, the strand layout in geometry/.
namespace ZK
{
namespace Modifiers
{

// --- Rotations ----------------------------------------------------------------

// A rotation split into its unit axis and its angle 2 atan2(|v|, r), so that
// a fraction of it can be taken.
struct AxisAngle
{
    Imath::V3f axis{0.0f, 0.0f, 0.0f};
    float angle = 0.0f;

    AxisAngle() = default;
    explicit AxisAngle(Imath::Quatf const& q);
    // The rotation about the same axis by angle * factor.
    Imath::Quatf scaled(float factor) const;
};

// --- Repeated work -----------------------------------------------------------

// The bits of floats, as the key of a LastResult.
template <typename... Floats>
std::array<std::uint32_t, sizeof...(Floats)> bitsOf(Floats... values)
{
    std::array<std::uint32_t, sizeof...(Floats)> bits{};
    float const all[] = {static_cast<float>(values)...};
    std::memcpy(bits.data(), all, sizeof(all));
    return bits;
}

// Whether the count floats at a and b have the same bits.
inline bool sameBits(float const* a, float const* b, std::size_t count)
{
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t u, v;
        std::memcpy(&u, a + i, sizeof u);
        std::memcpy(&v, b + i, sizeof v);
        differ |= u ^ v;
    }
    return differ == 0;
}

// The last result of a computation that depends on nothing but the floats of
// its key: asked again with the same bits (a constant parameter, a frame that
// neighbouring strands share), it answers what it computed, which is what
// computing it anew would give. Keys are compared bit for bit, so 0 and -0
// are two keys and a NaN key matches its own bits.
template <typename Value, std::size_t Words>
class LastResult
{
public:
    template <typename Make>
    Value const& get(std::array<std::uint32_t, Words> const& key, Make&& make)
    {
        if (!m_held || key != m_key)
        {
            m_value = make();
            m_key = key;
            m_held = true;
        }
        return m_value;
    }
    // Forgets the result, for a computation whose other inputs change.
    void forget() { m_held = false; }

private:
    std::array<std::uint32_t, Words> m_key{};
    Value m_value{};
    bool m_held = false;
};

// --- Attribute access -------------------------------------------------------

// readableValues that, when the attribute is unusable and problem is still
// empty, describes it in problem.
template <typename T>
std::vector<T> const* requiredValues(GeoObject const& object, char const* name, std::size_t minimum,
                                     std::string& problem);

// The value at strand parameter u of a profile that runs from root at the
// root to tip at the tip.
inline float rootToTip(float root, float tip, float u)
{
    return tip * u + (1.0f - u) * root;
}

// The segment vectors of a strand as it comes in: entry k (k >= 1) is
// points[k] - points[k - 1]; entry 0 is unused.
void incomingSegments(Imath::V3f const* points, int n, std::vector<Imath::V3f>& segments);

// Puts a moved vertex back at the given distance from its predecessor, along
// the line between them; a vertex on its predecessor stays there.
inline void keepSegmentLength(Imath::V3f const& previous, Imath::V3f& vertex, float length)
{
    vertex = previous + (vertex - previous).normalized() * length;
}

// The strands of the object a modifier changes in place: its layout, built
// for writing, and the arrays it writes ("P", and "length" when the object
// has one).
struct Strands
{
    StrandLayout layout;
    std::vector<Imath::V3f>* P = nullptr;
    std::vector<float>* length = nullptr;

    // False, with the reason in problem, when the object has no "numVertices"
    // or "P".
    bool gather(GeoObject const& object, std::string& problem);
    void clear() { *this = Strands(); }
    std::size_t count() const { return layout.strandCount(); }

    // The vertices and element id of strand s when it is usable, has vertices
    // and the node's group takes its element; false otherwise.
    bool selected(zkQuorNode const& node, std::size_t s, StrandSlice& strand, int& elementId) const;
};

// Calls visit(s, elementId) for every strand s of [begin, end) that has no
// vertices and whose element the node's group takes: the strands that
// Strands::selected passes over for having none, whose "length" a node that
// rewrites lengths sets to 0.
template <typename Visit>
void forEachStrandWithoutVertices(zkQuorNode const& node, Strands const& strands, std::size_t begin,
                                  std::size_t end, Visit&& visit)
{
    for (std::size_t s = begin; s != end; ++s)
    {
        StrandSlice strand;
        if (!strands.layout.strand(s, strand) || !strand.empty())
            continue;
        int const elementId = strands.layout.elementId(s);
        if (node.inGroup(elementId))
            visit(s, elementId);
    }
}

// Sets "length" to 0 for the strands forEachStrandWithoutVertices visits.
inline void clearLengthsWithoutVertices(zkQuorNode const& node, Strands const& strands, std::size_t begin,
                                        std::size_t end)
{
    if (strands.length)
        forEachStrandWithoutVertices(node, strands, begin, end,
                                     [&](std::size_t s, int) { (*strands.length)[s] = 0.0f; });
}

// The strands of one range that a modifier changes (Strands::selected), in
// order, gathered before the loop so that its parameters are evaluated at
// them first. Reused from range to range.
struct SelectedStrands
{
    std::vector<int> elements;     // strand indices
    std::vector<int> roots;        // their first vertices
    std::vector<StrandSlice> slices;
    std::vector<int> ids;          // their element ids

    void gather(zkQuorNode const& node, Strands const& strands, std::size_t begin, std::size_t end);
    std::size_t size() const { return elements.size(); }
    // Each strand at its root.
    ElementIndices atRoots() const
    {
        return ElementIndices::strands(elements.data(), roots.data(), static_cast<int>(elements.size()));
    }
    // The vertices of the i-th strand.
    ElementIndices vertices(std::size_t i) const
    {
        return ElementIndices::vertices(elements[i], roots[i], static_cast<int>(slices[i].count));
    }
};

// The element type's name in messages.
template <typename T>
char const* typeName();
template <>
inline char const* typeName<int>()
{
    return "int";
}
template <>
inline char const* typeName<float>()
{
    return "float";
}
template <>
inline char const* typeName<Imath::V3f>()
{
    return "vector";
}

// The problem text for an attribute that is missing, of another element type
// or too short.
std::string missingAttribute(char const* typeName, char const* name);

template <typename T>
std::vector<T> const* requiredValues(GeoObject const& object, char const* name, std::size_t minimum,
                                     std::string& problem)
{
    std::vector<T> const* values = readableValues<T>(object, name, minimum);
    if (!values && problem.empty())
        problem = missingAttribute(typeName<T>(), name);
    return values;
}

// requiredValues for writing in place (see writableValues).
template <typename T>
std::vector<T>* requiredWritableValues(GeoObject const& object, char const* name, std::size_t minimum,
                                       std::string& problem)
{
    std::vector<T>* values = writableValues<T>(object, name, minimum);
    if (!values && problem.empty())
        problem = missingAttribute(typeName<T>(), name);
    return values;
}

// True when problem is empty; otherwise logs, through the node, that the
// object is passed on unchanged and why, and answers false.
bool acceptObject(zkQuorNode const& node, GeoObject const& object, std::string const& problem);

// What a modifier's preObject does with its object: gathers the strands and,
// when they are usable, calls more(problem) to look up the node's own arrays,
// each lookup describing in problem what it finds unusable. True when the
// object is to be modified; otherwise the node has said why it passes the
// object on unchanged.
template <typename LookUp>
bool acceptStrands(zkQuorNode const& node, GeoObject const& object, Strands& strands, LookUp&& more)
{
    std::string problem;
    if (strands.gather(object, problem))
        more(problem);
    if (acceptObject(node, object, problem))
        return true;
    strands.clear();
    return false;
}

// acceptStrands for a node that needs no arrays but the strands'.
inline bool acceptStrands(zkQuorNode const& node, GeoObject const& object, Strands& strands)
{
    return acceptStrands(node, object, strands, [](std::string&) {});
}

} // namespace Modifiers
} // namespace ZK
