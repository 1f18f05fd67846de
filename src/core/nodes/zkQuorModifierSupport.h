#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

#include "framework/zkQuorNode.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "nodes/zkQuorNodeSupport.h"

class zkQuorParameter;
class zkQuorParameterQuery;

// Helpers the strand modifier nodes share: element ids, partial turns,
// parameter set-up and checked access to a fibres object's arrays. The
// seeding rule and plain attribute access are in zkQuorNodeSupport.h.
namespace ZK
{
namespace Modifiers
{

// --- Element ids -------------------------------------------------------------

// A float "id" truncated toward zero; 0 for a value that is not a number,
// the nearest int limit for one outside the int range.
int elementId(float value);

// --- Rotations ----------------------------------------------------------------

// A rotation split into its unit axis and its angle 2 atan2(|v|, r), so that
// a fraction of it can be taken.
struct AxisAngle
{
    Imath::V3f axis{0.0f, 0.0f, 0.0f};
    float angle = 0.0f;

    explicit AxisAngle(Imath::Quatf const& q);
    // The rotation about the same axis by angle * factor.
    Imath::Quatf scaled(float factor) const;
};

// --- Parameters ------------------------------------------------------------

// The calling thread's queries of a node's parameters, looked up once per
// engine call and indexed by the node's own enumeration of them.
template <std::size_t N>
class QueryTable
{
public:
    QueryTable(zkQuorNode::DataBlock& block, char const* const (&names)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            m_queries[i] = block.getParameter(names[i]);
    }
    zkQuorParameterQuery const& operator[](std::size_t i) const { return *m_queries[i]; }

private:
    zkQuorParameterQuery const* m_queries[N];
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

// The strand arrays of a fibres object, looked up and checked once per
// object: "numVertices" and "rootID" (int, one per strand), "P" (Vec3, per
// vertex, writable) and, when asked for, "id" (float, one per strand). Every
// strand's vertices lie inside "P" once gather has succeeded, so engines index
// them without further checks.
struct StrandArrays
{
    std::vector<int> const* numVertices = nullptr;
    std::vector<int> const* rootID = nullptr;
    std::vector<float> const* id = nullptr;
    std::vector<Imath::V3f>* P = nullptr;
    std::size_t count = 0;

    // False, with the reason in problem, when an attribute is missing, has
    // another element type or is too short, or a strand reaches past "P".
    bool gather(GeoObject const& object, bool needsId, std::string& problem);
    void clear() { *this = StrandArrays(); }

    int first(std::size_t strand) const { return (*rootID)[strand]; }
    // The element id of a strand, from "id" (gathered with needsId).
    int elementId(std::size_t strand) const { return Modifiers::elementId((*id)[strand]); }
    int size(std::size_t strand) const { return (*numVertices)[strand]; }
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
bool acceptStrands(zkQuorNode const& node, GeoObject const& object, StrandArrays& strands, bool needsId,
                   LookUp&& more)
{
    std::string problem;
    if (strands.gather(object, needsId, problem))
        more(problem);
    return acceptObject(node, object, problem);
}

// acceptStrands for a node that needs no arrays but the strands'.
inline bool acceptStrands(zkQuorNode const& node, GeoObject const& object, StrandArrays& strands, bool needsId)
{
    return acceptStrands(node, object, strands, needsId, [](std::string&) {});
}

} // namespace Modifiers
} // namespace ZK
