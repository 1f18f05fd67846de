/*
 * Turns the strand graph's results into Arnold nodes. addSample runs the graph once per motion
 * sample and gathers the results, organizeGeneratedObjects then puts the objects in order with
 * prototypes in front, and generateObject makes a node for one object, with applyTransform setting
 * its matrix. The order matters: sample times fix the number of motion keys, and an instance finds
 * its prototype only if that node was made earlier. The make functions check an object's arrays
 * and report what does not fit, and a refused object leaves no node behind.
 */
#include "zkQuorArnold.h"

#include "zkQuorRenderCommon.h"

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkLog.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

#include <Imath/ImathMatrix.h>

#include <cstring>
#include <sstream>

namespace AT = ZK::AttributeTypes;

namespace
{

// Whole arrays are handed over as raw memory, without converting single elements, so a difference
// in size would shift every element after the first.
static_assert(sizeof(Imath::V3f) == sizeof(AtVector), "vectors go to the renderer as they are");
static_assert(sizeof(Imath::M44f) == sizeof(AtMatrix), "matrices go to the renderer as they are");

// Declared without a general body: an element type without its own version below fails to link
// instead of getting a wrong type code.
template <typename T>
std::uint8_t aiType();
template <>
std::uint8_t aiType<float>()
{
    return AI_TYPE_FLOAT;
}
template <>
std::uint8_t aiType<Imath::V3f>()
{
    return AI_TYPE_VECTOR;
}

// Returns false so that a check can report and leave in one statement. generateObject answers that
// false by destroying the node.
bool refuse(ZK::GeoObject const& object, std::string const& why)
{
    zkQuorArnoldError(object.getName() + " " + why + "; no node made for it");
    return false;
}

// A motion array of one key per sample time, each key filled straight from
// the attribute's elements at that time. The element count is the one at the
// first time; a later time of another count (which merging leaves out, so
// only a damaged result has one) repeats the first key.
template <typename T>
AtArray* motionArray(ZK::Attribute<T> const& attribute, std::vector<float> const& times, ZK::GeoObject const& object,
                     char const* name)
{
    // Without sample times the array gets a single key, at the attribute's own time.
    std::vector<float> const keys = times.empty() ? std::vector<float>{attribute.time()} : times;
    std::vector<T> const& first = attribute.readable(keys.front());
    // Every key has to hold the same number of elements, so the first key's size sets the
    // allocation. Three sample times over 100 points give 100 elements with 3 keys.
    AtArray* const array =
        AiArrayAllocate(static_cast<std::uint32_t>(first.size()), static_cast<std::uint8_t>(keys.size()), aiType<T>());
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        std::vector<T> const* values = &attribute.readable(keys[k]);
        if (values->size() != first.size())
        {
            std::ostringstream text;
            text << "\"" << name << "\" of " << object.getName() << " holds " << values->size()
                 << " elements at time " << keys[k] << " where the first time has " << first.size()
                 << "; the first time's are used";
            zkQuorArnoldError(text.str());
            values = &attribute.readable(keys.front());
        }
        // An empty vector may have a null data pointer, so there is nothing to copy from.
        if (!values->empty())
            AiArraySetKey(array, static_cast<std::uint8_t>(k), values->data());
    }
    // The caller passes the array on to a node, which then owns it.
    return array;
}

template <typename T>
void setMotion(AtNode* node, char const* parameter, ZK::Attribute<T> const& attribute,
               std::vector<float> const& times, ZK::GeoObject const& object)
{
    // The parameter name also serves as the name in the error text when a key does not fit.
    AiNodeSetArray(node, AtString(parameter), motionArray(attribute, times, object, parameter));
}

AtArray* uintArray(std::vector<int> const& values)
{
    // Negative values would turn into huge indices. makeMesh refuses sizes below 1 and indices
    // below 0 before it calls this.
    AtArray* const array = AiArrayAllocate(static_cast<std::uint32_t>(values.size()), 1, AI_TYPE_UINT);
    auto* const out = static_cast<std::uint32_t*>(AiArrayMap(array));
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = static_cast<std::uint32_t>(values[i]);
    // Unmapped before the array goes to a node; the mapped pointer must not be used afterwards.
    AiArrayUnmap(array);
    return array;
}

// s and t (or u and v) interleaved per element into a FLOAT array.
bool setInterleaved(AtNode* node, char const* parameter, std::vector<float> const* a, std::vector<float> const* b,
                    ZK::GeoObject const& object)
{
    // Missing coordinates are no error and are not reported. The result tells makeMesh whether
    // index data has to follow.
    if (!a || !b)
        return false;
    // interleave is given the length of the first array for both, so a shorter second one would be
    // read past its end. Extra values in the second are ignored.
    if (b->size() < a->size())
    {
        zkQuorArnoldError(object.getName() + " has fewer second than first texture coordinates; \"" + parameter +
                          "\" left out");
        return false;
    }
    // Two floats per element: a = {0.1, 0.2} and b = {0.5, 0.6} become 0.1, 0.5, 0.2, 0.6.
    AtArray* const array = AiArrayAllocate(static_cast<std::uint32_t>(2 * a->size()), 1, AI_TYPE_FLOAT);
    QuorRender::interleave(a->data(), b->data(), a->size(), static_cast<float*>(AiArrayMap(array)));
    AiArrayUnmap(array);
    AiNodeSetArray(node, AtString(parameter), array);
    return true;
}

// What one object's strands look like: offsets into the per-vertex arrays,
// checked against the positions.
struct StrandLayout
{
    // The last offset is the total number of vertices, which is compared with the number of
    // points.
    std::vector<std::size_t> offsets;
    std::size_t strands = 0;
    std::size_t varying = 0;   // vertices without the end knots
};

bool strandLayout(ZK::GeoObject const& object, std::vector<int> const& counts, std::size_t points,
                  StrandLayout& layout)
{
    if (!QuorRender::strandOffsets(counts, layout.offsets))
        return refuse(object, "has a negative strand size");
    // Two vertices per strand are taken off as end knots. A shorter strand would make the unsigned
    // subtraction for varying wrap, or hide behind a longer strand in the sum.
    for (int count : counts)
        if (count < 2)
            return refuse(object, "has a strand of " + std::to_string(count) + " vertices (at least 2 are needed)");
    // A mismatch would make the strands read foreign points or run past the array.
    if (layout.offsets.back() != points)
        return refuse(object, "has " + std::to_string(points) + " points where its strands need " +
                                  std::to_string(layout.offsets.back()));
    layout.strands = counts.size();
    // Strands of 4 and 5 vertices have 9 points and 9 - 2 * 2 = 5 varying values.
    layout.varying = points - 2 * layout.strands;
    return true;
}

// Needs P and numVertices; other attributes are optional. The layout is checked before the first
// parameter is set, and a false return leaves it to generateObject to remove the node.
bool makeCurves(zkQuorArnoldContext const& context, AtNode* node, ZK::GeoObject const& object)
{
    auto const P = object.getAttributeAs<Imath::V3f>("P");
    std::vector<int> const* numVertices = QuorRender::currentValues<int>(object, "numVertices");
    if (!P || !numVertices)
        return refuse(object, "lacks \"P\" or \"numVertices\"");
    std::vector<float> const& times = context.sampleTimes;
    // Counted at the first sample time, which is also the time from which motionArray takes its
    // element count.
    std::size_t const points = P->readable(times.empty() ? P->time() : times.front()).size();
    StrandLayout layout;
    if (!strandLayout(object, *numVertices, points, layout))
        return false;

    if (std::vector<float> const* id = QuorRender::currentValues<float>(object, "id"))
    {
        // A user parameter has to be declared before it can be set. The ids are stored as floats
        // and converted to whole numbers one by one.
        AiNodeDeclare(node, AtString("curve_id"), "uniform UINT");
        AtArray* const array = AiArrayAllocate(static_cast<std::uint32_t>(id->size()), 1, AI_TYPE_UINT);
        for (std::size_t i = 0; i < id->size(); ++i)
            AiArraySetUInt(array, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>((*id)[i]));
        AiNodeSetArray(node, AtString("curve_id"), array);
    }
    // The result is not needed here: without s or t the curves simply stay without uvs.
    setInterleaved(node, "uvs", QuorRender::currentValues<float>(object, "s"), QuorRender::currentValues<float>(object, "t"), object);
    if (auto const orientations = object.getAttributeAs<Imath::V3f>("orientations"))
    {
        // Orientations are needed for each vertex, end knots included. On a mismatch only they are
        // left out and the curves are still made.
        if (orientations->readable(orientations->time()).size() == P->readable(P->time()).size())
            setMotion(node, "orientations", *orientations, times, object);
        else
            zkQuorArnoldError(object.getName() +
                              " has the incorrect number of entries for orientations, please make sure you've "
                              "specified a VERTEX type.");
    }
    // AiArrayConvert copies the values, so the node does not depend on the attribute's memory. The
    // counts include the end knots.
    AiNodeSetArray(node, AtString("num_points"),
                   AiArrayConvert(static_cast<std::uint32_t>(numVertices->size()), 1, AI_TYPE_INT, numVertices->data()));
    setMotion(node, "points", *P, times, object);
    if (std::vector<float> const* width = QuorRender::currentValues<float>(object, "width"))
    {
        AiNodeSetArray(node, AtString("radius"),
                       AiArrayConvert(static_cast<std::uint32_t>(width->size()), 1, AI_TYPE_FLOAT, width->data()));
    }
    else
    {
        // Without widths each varying vertex gets the same radius, a hundredth of the context's
        // width: a width of 2 gives 0.02.
        AtArray* const radius = AiArrayAllocate(static_cast<std::uint32_t>(layout.varying), 1, AI_TYPE_FLOAT);
        QuorRender::fill(static_cast<float*>(AiArrayMap(radius)), layout.varying, 0.01f * context.width);
        AiArrayUnmap(radius);
        AiNodeSetArray(node, AtString("radius"), radius);
    }
    // A Catmull-Rom curve runs from its second to its next to last vertex, and the outer two only
    // shape the tangents. That is why varying data has two values less per strand.
    AiNodeSetStr(node, AtString("basis"), AtString("catmull-rom"));
    AiNodeSetInt(node, AtString("mode"), context.curveMode);
    AiNodeSetFlt(node, AtString("min_pixel_width"), context.minPixelWidth);
    return true;
}

template <typename T>
bool first(ZK::GeoObject const& object, char const* name, T& value)
{
    // On false the value is left as it was, so callers must test the result before they use it.
    std::vector<T> const* values = QuorRender::currentValues<T>(object, name);
    if (!values || values->empty())
        return false;
    value = values->front();
    return true;
}

// Validates all of the topology before the first parameter is set, because the renderer follows
// these indices into the point array.
bool makeMesh(zkQuorArnoldContext const& context, AtNode* node, ZK::GeoObject const& object)
{
    auto const P = object.getAttributeAs<Imath::V3f>("P");
    std::vector<int> const* faceSizes = QuorRender::currentValues<int>(object, "numFaceVertices");
    std::vector<int> const* vertexIds = QuorRender::currentValues<int>(object, "vertexId");
    if (!P || !faceSizes || !vertexIds)
        return refuse(object, "lacks \"P\", \"numFaceVertices\" or \"vertexId\"");
    std::vector<float> const& times = context.sampleTimes;
    std::size_t const points = P->readable(times.empty() ? P->time() : times.front()).size();
    std::size_t corners = 0;
    for (int size : *faceSizes)
    {
        // A size of zero or less would also spoil the sum of corners, which is unsigned.
        if (size < 1)
            return refuse(object, "has a face of " + std::to_string(size) + " vertices");
        corners += static_cast<std::size_t>(size);
    }
    // A quad and a triangle need 4 + 3 = 7 indices.
    if (corners != vertexIds->size())
        return refuse(object, "has " + std::to_string(vertexIds->size()) + " vertex indices where its faces need " +
                                  std::to_string(corners));
    // The sign is tested first, since the cast would turn -1 into a very large number.
    for (int id : *vertexIds)
        if (id < 0 || static_cast<std::size_t>(id) >= points)
            return refuse(object, "has a vertex index " + std::to_string(id) + " outside its " +
                                      std::to_string(points) + " points");

    // Shared by the integer lookups below. It may still hold the previous attribute's value, so
    // each use depends on the result of its own lookup.
    int value = 0;
    if (first(object, "smoothShading", value))
        AiNodeSetBool(node, AtString("smoothing"), value != 0);
    bool const subdivided = first(object, "aiSubdivType", value);
    if (subdivided)
        AiNodeSetByte(node, AtString("subdiv_type"), static_cast<std::uint8_t>(value));
    if (first(object, "aiSubdivIterations", value))
        AiNodeSetByte(node, AtString("subdiv_iterations"), static_cast<std::uint8_t>(value));
    // 1 selects edge_length and 2 flatness. Another value leaves the node's default in place.
    if (first(object, "aiSubdivAdaptiveMetric", value) && (value == 1 || value == 2))
        AiNodeSetStr(node, AtString("subdiv_adaptive_metric"), AtString(value == 1 ? "edge_length" : "flatness"));
    float pixelError = 0.0f;
    if (first(object, "aiSubdivPixelError", pixelError))
        AiNodeSetFlt(node, AtString("subdiv_pixel_error"), pixelError);

    AiNodeSetArray(node, AtString("nsides"), uintArray(*faceSizes));
    AiNodeSetArray(node, AtString("vidxs"), uintArray(*vertexIds));
    setMotion(node, "vlist", *P, times, object);
    auto const N = object.getAttributeAs<Imath::V3f>("N");
    // Normals go along only when the object has no aiSubdivType.
    if (N && !subdivided)
    {
        // Normals are looked up with the vertex indices, which were checked against the number of
        // points. So there must be at least that many; extra ones do no harm.
        if (N->readable(N->time()).size() >= points)
        {
            setMotion(node, "nlist", *N, times, object);
            AiNodeSetArray(node, AtString("nidxs"), uintArray(*vertexIds));
        }
        else
        {
            zkQuorArnoldError(object.getName() + " has fewer normals than points; normals left out");
        }
    }
    std::vector<float> const* u = QuorRender::currentValues<float>(object, "u");
    // Texture coordinates belong to face corners, not to points. Too few are reported, while a
    // missing u or v goes quietly through the second branch, where setInterleaved returns false.
    if (u && u->size() < vertexIds->size())
        zkQuorArnoldError(object.getName() + " has fewer texture coordinates than face-vertices; \"uvlist\" left out");
    else if (setInterleaved(node, "uvlist", u, QuorRender::currentValues<float>(object, "v"), object))
    {
        // Each corner has its own coordinate pair, so the indices just count up: 0 to 6 for a quad
        // and a triangle.
        AtArray* const indices = AiArrayAllocate(static_cast<std::uint32_t>(vertexIds->size()), 1, AI_TYPE_UINT);
        auto* const out = static_cast<std::uint32_t*>(AiArrayMap(indices));
        for (std::size_t i = 0; i < vertexIds->size(); ++i)
            out[i] = static_cast<std::uint32_t>(i);
        AiArrayUnmap(indices);
        AiNodeSetArray(node, AtString("uvidxs"), indices);
    }
    return true;
}

// Only the positions are required. Points without a radius attribute all get radius 1.
bool makePoints(zkQuorArnoldContext const& context, AtNode* node, ZK::GeoObject const& object)
{
    auto const P = object.getAttributeAs<Imath::V3f>("P");
    if (!P)
        return refuse(object, "lacks \"P\"");
    setMotion(node, "points", *P, context.sampleTimes, object);
    if (std::vector<float> const* radius = QuorRender::currentValues<float>(object, "radius"))
    {
        AiNodeSetArray(node, AtString("radius"),
                       AiArrayConvert(static_cast<std::uint32_t>(radius->size()), 1, AI_TYPE_FLOAT, radius->data()));
        return true;
    }
    // The count is read back from the node, so the points must be set before this. It is the
    // number of elements in one key, not multiplied by the motion keys.
    std::size_t const count = AiArrayGetNumElements(AiNodeGetArray(node, AtString("points")));
    AtArray* const array = AiArrayAllocate(static_cast<std::uint32_t>(count), 1, AI_TYPE_FLOAT);
    QuorRender::fill(static_cast<float*>(AiArrayMap(array)), count, 1.0f);
    AiArrayUnmap(array);
    AiNodeSetArray(node, AtString("radius"), array);
    return true;
}

// The trailing blank separates the class from the type name that setUserData appends. Null marks a
// detail that cannot be declared; generateObject tests for it first, because setUserData builds a
// string from the result.
char const* declarationPrefix(AT::DetailType detail)
{
    switch (detail)
    {
    case AT::Constant: return "constant ";
    case AT::Uniform: return "uniform ";
    case AT::Vertex:
    case AT::Varying: return "varying ";
    default: return nullptr;
    }
}

// One mapped attribute as user data: declared and set, per-vertex data of
// fibres without the end knots.
template <typename T>
void setUserData(AtNode* node, std::string const& hostName, ZK::Attribute<T> const& attribute,
                 ZK::GeoObject const& object)
{
    std::vector<T> const& values = attribute.readable(attribute.time());
    AT::DetailType const detail = attribute.detailType();
    // Anything but float is declared VECTOR, so T has to be float or V3f. A uniform float
    // attribute gives "uniform FLOAT".
    std::string const declaration =
        std::string(declarationPrefix(detail)) + (std::is_same_v<T, float> ? "FLOAT" : "VECTOR");
    if (detail == AT::Constant)
    {
        if (values.empty())
        {
            zkQuorArnoldError("attribute \"" + hostName + "\" of " + object.getName() + " holds no value; left out");
            return;
        }
        // If the declaration fails, for instance because the name is already taken on this node,
        // the value is not set.
        if (AiNodeDeclare(node, AtString(hostName.c_str()), declaration.c_str()))
            setAiNodeConstant(node, hostName, values.front());
        return;
    }
    if (detail == AT::Vertex && object.getGeometryType() == ZK::GeometryType::Fibres)
    {
        std::vector<int> const* counts = QuorRender::currentValues<int>(object, "numVertices");
        std::vector<std::size_t> offsets;
        // The order of the tests matters: strandOffsets fills the offsets before their last entry
        // is read, and missing counts stop the chain at once.
        bool fits = counts && QuorRender::strandOffsets(*counts, offsets) && offsets.back() == values.size();
        // Strands below two vertices have no two ends to take off. Without this test the size
        // computed for the trimmed array could wrap.
        for (std::size_t s = 0; fits && s < counts->size(); ++s)
            fits = (*counts)[s] >= 2;
        if (!fits)
        {
            zkQuorArnoldError("attribute \"" + hostName + "\" of " + object.getName() +
                              " does not fit its strands; left out");
            return;
        }
        // Strands of 4 and 5 vertices leave 2 and 3 values, so 9 become 5, the same number
        // strandLayout computes as varying.
        std::vector<T> trimmed(values.size() - 2 * counts->size());
        QuorRender::trimStrandEnds(offsets, values.data(), trimmed.data());
        if (AiNodeDeclare(node, AtString(hostName.c_str()), declaration.c_str()))
            setAiNodeArray(node, hostName, trimmed);
        return;
    }
    // Whatever is neither constant nor per-vertex data of fibres goes over at full length.
    if (AiNodeDeclare(node, AtString(hostName.c_str()), declaration.c_str()))
        setAiNodeArray(node, hostName, values);
}

} // namespace

void zkQuorArnoldInfo(std::string const& text)
{
    // The text is an argument and not the format, so a percent sign in an object name is printed
    // as it is.
    AiMsgInfo(QUOR_ARNOLD_PREFIX "%s", text.c_str());
}

void zkQuorArnoldError(std::string const& text)
{
    AiMsgError(QUOR_ARNOLD_PREFIX "%s", text.c_str());
}

template <>
void setAiNodeConstant<float>(AtNode* node, std::string const& name, float const& value)
{
    AiNodeSetFlt(node, AtString(name.c_str()), value);
}

template <>
void setAiNodeConstant<Imath::V3f>(AtNode* node, std::string const& name, Imath::V3f const& value)
{
    AiNodeSetVec(node, AtString(name.c_str()), value.x, value.y, value.z);
}

template <typename T>
void setAiNodeArray(AtNode* node, std::string const& name, std::vector<T> const& values)
{
    // Copies the values into an array with one key: user data does not move with the motion
    // samples.
    AiNodeSetArray(node, AtString(name.c_str()),
                   AiArrayConvert(static_cast<std::uint32_t>(values.size()), 1, aiType<T>(), values.data()));
}

// The template's body is in this source file, so the element types other sources may link to are
// instantiated here. A further type also needs its own aiType.
template void setAiNodeArray<float>(AtNode*, std::string const&, std::vector<float> const&);
template void setAiNodeArray<Imath::V3f>(AtNode*, std::string const&, std::vector<Imath::V3f> const&);

zkQuorArnoldContext::zkQuorArnoldContext() = default;

zkQuorArnoldContext::~zkQuorArnoldContext() = default;

void zkQuorArnoldContext::reserveAttributes()
{
    // Host names that mapped attributes must not take, so that user data cannot replace what the
    // make functions set. The names are added to the set; generateObject empties it before the
    // call.
    for (char const* name : {"width", "s", "t", "id", "N", "P", "Pundef", "orientations"})
        reservedAttributes.insert(name);
}

// Call once per motion sample, the first time first, since that sample decides the element counts.
// The context must be owned by a shared_ptr, otherwise shared_from_this throws.
void zkQuorArnoldContext::addSample(std::shared_ptr<zkQuorGraphExecution> execution, float time)
{
    if (!execution)
        return;
    for (std::string const& name : QuorRender::executeSample(*execution, shared_from_this(), time, result))
    {
        std::ostringstream text;
        text << "samples of " << name << " at time " << time
             << " left out: their element counts differ from the first sample's";
        zkQuorArnoldError(text.str());
    }
    // Recorded even when some samples were left out, so objects still get a key for this time. A
    // null execution adds no time.
    sampleTimes.push_back(time);
}

void zkQuorArnoldContext::organizeGeneratedObjects()
{
    // Rebuilt from the result on each call, so calling again does not double the list.
    objects.clear();
    if (!result)
        return;
    std::vector<std::shared_ptr<ZK::GeoObject>> prototypes;
    std::vector<std::shared_ptr<ZK::GeoObject>> others;
    for (std::shared_ptr<ZK::GeoObject> const& object : result->objects())
    {
        if (!object)
            continue;
        ZK::GeometryType const type = object->getGeometryType();
        // Other geometry types have no matching node and are dropped here.
        if (type != ZK::GeometryType::Mesh && type != ZK::GeometryType::Particles &&
            type != ZK::GeometryType::Fibres && type != ZK::GeometryType::Instance)
            continue;
        (object->getMetaDataBoolean("instanceObjectReference", false) ? prototypes : others).push_back(object);
    }
    // Prototypes come first, the last one found leading, and the other objects keep their order.
    // With prototypes A and B, the list A, m, B, n becomes B, A, m, n.
    objects.assign(prototypes.rbegin(), prototypes.rend());
    objects.insert(objects.end(), others.begin(), others.end());
}

std::shared_ptr<ZK::GeoObject> zkQuorArnoldContext::getObject(std::size_t index) const
{
    // An index past the end gives null, which generateObject accepts and answers with null.
    return index < objects.size() ? objects[index] : nullptr;
}

std::string zkQuorArnoldContext::getFullName(std::string const& name) const
{
    // "hair" under the global name "g" becomes "g|hair"; without a global name it stays "hair".
    return globalName.empty() ? name : globalName + "|" + name;
}

namespace
{

// A node whose object was refused goes again, so that no half-made node is
// left for the renderer in the procedural's universe.
AtNode* discard(AtNode* node)
{
    AiNodeDestroy(node);
    return nullptr;
}

} // namespace

// Makes the node of the object's type, fills it through the matching make function, then adds user
// data and motion settings. Null comes back for a null object, an unsupported type, refused data
// or an instance without its prototype. Run organizeGeneratedObjects first and go through the
// objects in its order.
AtNode* zkQuorArnoldContext::generateObject(AtNode* parent, std::shared_ptr<ZK::GeoObject> object)
{
    if (!object)
        return nullptr;
    // The node is made in the parent's universe, not in the default one.
    AtUniverse* const universe = AiNodeGetUniverse(parent);
    std::string const name = getFullName(object->getName());
    if (verbosity > 1)
        zkQuorArnoldInfo("Generating nodes for " + name);

    AtNode* node = nullptr;
    switch (object->getGeometryType())
    {
    case ZK::GeometryType::Fibres:
        node = AiNode(universe, AtString("curves"), AtString(name.c_str()), parent);
        if (node && !makeCurves(*this, node, *object))
            return discard(node);
        break;
    case ZK::GeometryType::Mesh:
        node = AiNode(universe, AtString("polymesh"), AtString(name.c_str()), parent);
        if (node && !makeMesh(*this, node, *object))
            return discard(node);
        break;
    case ZK::GeometryType::Particles:
        node = AiNode(universe, AtString("points"), AtString(name.c_str()), parent);
        if (node && !makePoints(*this, node, *object))
            return discard(node);
        break;
    case ZK::GeometryType::Instance:
    {
        // Prototypes are stored under the object's own name, without the global prefix. An
        // instance whose prototype has no node gets none either, and no message is given.
        auto const prototype = prototypeNodes.find(object->getMetaDataString("instanceObject", "null"));
        if (prototype == prototypeNodes.end() || !prototype->second)
            return nullptr;
        node = AiNode(universe, AtString("ginstance"), AtString(name.c_str()), parent);
        if (!node)
            return nullptr;
        AiNodeSetPtr(node, AtString("node"), prototype->second);
        // The instance is placed by its own matrix alone and does not add the prototype's
        // transform.
        AiNodeSetBool(node, AtString("inherit_xform"), false);
        // A prototype is hidden with visibility 0, so the instance takes its visibility from the
        // parent.
        AiNodeSetByte(node, AtString("visibility"), AiNodeGetByte(parent, AtString("visibility")));
        break;
    }
    default: return nullptr;
    }
    if (!node)
        return nullptr;

    if (result)
    {
        ZK::GeometryType const type = object->getGeometryType();
        std::vector<std::string> names;
        result->getMappedAttributes(type, names);
        for (std::string const& source : names)
        {
            std::shared_ptr<ZK::AttributeBase> const attribute = object->getAttribute(source);
            if (!attribute)
                continue;
            std::string const hostName = result->getAttributeMapping(type, source);
            // Emptied and filled again for each attribute, so names from an earlier object do not
            // linger.
            reservedAttributes.clear();
            reserveAttributes();
            if (reservedAttributes.count(hostName) || !declarationPrefix(attribute->detailType()))
                continue;
            // The type code decides the cast. Attributes that are neither float nor vector are
            // passed over without a message.
            if (attribute->type() == AT::Float)
                setUserData(node, hostName, static_cast<ZK::Attribute<float> const&>(*attribute), *object);
            else if (attribute->type() == AT::Vector)
                setUserData(node, hostName, static_cast<ZK::Attribute<Imath::V3f> const&>(*attribute), *object);
        }
    }
    // These two times say when the first and the last motion key apply.
    AiNodeSetFlt(node, AtString("motion_start"), motionStart);
    AiNodeSetFlt(node, AtString("motion_end"), motionEnd);
    if (!deformTimeSamples.empty())
        AiNodeSetArray(node, AtString("deform_time_samples"),
                       AiArrayConvert(static_cast<std::uint32_t>(deformTimeSamples.size()), 1, AI_TYPE_FLOAT,
                                      deformTimeSamples.data()));
    if (object->getMetaDataBoolean("instanceObjectReference", false))
    {
        // The prototype itself must not be rendered, only its instances. The entry added next is
        // what later Instance objects look up.
        AiNodeSetByte(node, AtString("visibility"), 0);
        prototypeNodes[object->getName()] = node;
    }
    return node;
}

void zkQuorArnoldContext::applyTransform(AtNode* node, std::shared_ptr<ZK::GeoObject> object) const
{
    // An object without a transform leaves the node's matrix at its default.
    if (!node || !object || !object->hasXform())
        return;
    std::vector<float> const keys = sampleTimes.empty() ? std::vector<float>{object->getSampleTime()} : sampleTimes;
    AtArray* const array = AiArrayAllocate(1, static_cast<std::uint8_t>(keys.size()), AI_TYPE_MATRIX);
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        // xform() answers for the object's current sample time, so the time is set before each
        // key. The object is left at the last key's time.
        object->setSampleTime(keys[k]);
        Imath::M44f const transform = object->xform();
        // The key is copied during the call, so a local matrix is enough. Its 16 floats are passed
        // as they lie in memory.
        AiArraySetKey(array, static_cast<std::uint8_t>(k), transform.x);
    }
    AiNodeSetArray(node, AtString("matrix"), array);
}

void zkQuorArnoldContext::printCount()
{
    zkQuorArnoldInfo(generateStatistics(result));
}
