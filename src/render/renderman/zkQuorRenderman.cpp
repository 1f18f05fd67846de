/*
 * Evaluates a graph at each sample time and hands the merged result to a RenderMan renderer as Ri
 * calls. zkQuorRendermanSubdivide drives it: it copies the settings into the context, calls
 * addSample() for each time, then render(). render() first records the objects that instances
 * refer to, then writes the others through RiGeometry(), which opens the motion block and picks
 * the emitter. The emitters share buildParameters(), which turns mapped attributes into primitive
 * variables. executionTimes and motionTimes run in parallel, one entry per sample, and an object's
 * current sample time decides which values the emitters read.
 */
#include "zkQuorRenderman.h"

#include "zkQuorRenderData.h"
#include "zkQuorRenderCommon.h"

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkLog.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace AT = ZK::AttributeTypes;

namespace
{

// Width of points and curves that carry none of their own. The renderer is
// handed a pointer, so each is a variable of its own.
RtFloat s_pointWidth = 0.02f;
RtFloat s_curveWidth = 0.02f;

// Each word ends in a blank because RiDeclareAttribute appends the type to it, giving for example
// "varying float". A detail type not listed counts as constant, as it does in ClassCounts::of().
char const* classWord(AT::DetailType detail)
{
    switch (detail)
    {
    case AT::Uniform: return "uniform ";
    case AT::Vertex: return "vertex ";
    case AT::Varying: return "varying ";
    case AT::FaceVarying: return "facevarying ";
    default: return "constant ";
    }
}

// How many values of each class one primitive call takes.
struct ClassCounts
{
    std::int64_t uniform = 1;
    std::int64_t varying = 1;
    std::int64_t vertex = 1;
    std::int64_t facevarying = 1;

    std::int64_t of(AT::DetailType detail) const
    {
        switch (detail)
        {
        case AT::Uniform: return uniform;
        case AT::Vertex: return vertex;
        case AT::Varying: return varying;
        case AT::FaceVarying: return facevarying;
        default: return 1;
        }
    }
};

// The names a renderer reads without a declaration, with the class and the
// number of floats per value it reads them with.
bool reservedLayout(std::string const& name, AT::DetailType& detail, int& components)
{
    // For these names the class and size the renderer assumes replace what the attribute says of
    // itself, so the length check measures what will be read. For other names both outputs stay as
    // the caller set them.
    if (name == "P")
    {
        detail = AT::Vertex;
        components = 3;
        return true;
    }
    if (name == "N" || name == "Cs" || name == "Os")
    {
        detail = AT::Varying;
        components = 3;
        return true;
    }
    if (name == "width")
    {
        detail = AT::Varying;
        components = 1;
        return true;
    }
    return false;
}

// Tokens and value pointers of one call. Token texts live in `names`, which
// never reallocates, so the tokens stay valid for the call.
struct ParameterList
{
    static constexpr int kCapacity = 1024;

    ParameterList() { names.reserve(kCapacity); }

    // Stores the pointer, not the values, so what it points at has to live until the Ri call is
    // made. The tokens point into the strings of this very list, so a copy of the list would still
    // refer to the original; pass it by reference.
    bool add(std::string name, RtPointer value, std::string const& objectName)
    {
        if (count == kCapacity)
        {
            ZK_LOG_ERROR("RenderMan: " + objectName + " has more than " + std::to_string(kCapacity) +
                         " primitive variables; \"" + name + "\" is left out");
            return false;
        }
        names.push_back(std::move(name));
        tokens[count] = names.back().c_str();
        values[count] = value;
        ++count;
        return true;
    }

    std::array<RtToken, kCapacity> tokens{};
    std::array<RtPointer, kCapacity> values{};
    RtInt count = 0;
    std::vector<std::string> names;
};

// The cast is unchecked: T has to match the attribute's type(), which buildParameters looks at
// before it calls this.
template <typename T>
std::size_t currentSize(ZK::AttributeBase const& attribute)
{
    auto const& typed = static_cast<ZK::Attribute<T> const&>(attribute);
    return typed.readable(typed.time()).size();
}

// What the parameter list of an emitter took in.
struct Built
{
    bool hasWidth = false;   // a mapped "width" (curves) or a "radius" renamed to "width" (points)
};

enum class Emitter
{
    Fibres,
    Mesh,
    Points,
    Instance
};

// The mapped attributes of the object that go out as primitive variables, in
// the rename map's order, each with the name the renderer sees: float and
// vector attributes only; an instance takes only its per-object ones. A
// points radius goes out as "width".
template <typename Visit>
void forEachParameter(ZK::GeoObject const& object, zkQuorData const& data, Emitter emitter, Visit visit)
{
    ZK::GeometryType const type = object.getGeometryType();
    std::vector<std::string> names;
    data.getMappedAttributes(type, names);
    for (std::string const& source : names)
    {
        std::shared_ptr<ZK::AttributeBase> const attribute = object.getAttribute(source);
        if (!attribute)
            continue;
        AT::DataType const dataType = attribute->type();
        // The code behind the visitors treats whatever is not Float as Imath::V3f, so another type
        // let through here would be cast to the wrong Attribute.
        if (dataType != AT::Float && dataType != AT::Vector)
            continue;
        if (emitter == Emitter::Instance && attribute->detailType() != AT::Constant)
            continue;
        std::string name = data.getAttributeMapping(type, source);
        // Tested on the mapped name, so it does not matter what the attribute is called on the
        // object.
        bool const radius = emitter == Emitter::Points && name == "radius";
        if (radius)
            name = "width";
        visit(source, attribute, std::move(name), radius);
    }
}

RtPointer declare(zkQuorRenderman& context, std::shared_ptr<ZK::GeoObject> const& object,
                  std::shared_ptr<ZK::AttributeBase> const& attribute, std::string const& name)
{
    return attribute->type() == AT::Float ? context.RiDeclareAttribute<float>(object, attribute, name)
                                          : context.RiDeclareAttribute<Imath::V3f>(object, attribute, name);
}

// The mapped attributes of the object as primitive variables. An attribute
// shorter than the renderer will read it is reported and left out.
Built buildParameters(zkQuorRenderman& context, std::shared_ptr<ZK::GeoObject> const& object, zkQuorData const& data,
                      Emitter emitter, ClassCounts const& counts, ParameterList& list)
{
    Built built;
    forEachParameter(*object, data, emitter, [&](std::string const& source,
                                                 std::shared_ptr<ZK::AttributeBase> const& attribute,
                                                 std::string name, bool radius) {
        AT::DataType const dataType = attribute->type();
        bool const width = radius || (emitter == Emitter::Fibres && source == "width");
        AT::DetailType detail = attribute->detailType();
        // components is what the renderer reads per value, floatsPerElement what the attribute
        // stores. They part when a float attribute goes out under a reserved color name: as "Cs"
        // over 10 varying values it holds 10 floats where 30 are needed, and is left out.
        int components = dataType == AT::Float ? 1 : 3;
        reservedLayout(name, detail, components);
        std::size_t const floatsPerElement = dataType == AT::Float ? 1 : 3;
        std::size_t const have =
            (dataType == AT::Float ? currentSize<float>(*attribute) : currentSize<Imath::V3f>(*attribute)) *
            floatsPerElement;
        std::int64_t const needed = counts.of(detail) * components;
        // The renderer is given bare pointers without lengths, so a short array would be read past
        // its end. Surplus values are accepted.
        if (static_cast<std::int64_t>(have) < needed)
        {
            ZK_LOG_ERROR("RenderMan: attribute \"" + source + "\" of " + object->getName() + " holds " +
                         std::to_string(have) + " values where " + std::to_string(needed) +
                         " are needed; left out");
            return;
        }
        // Set only after the length check, so a width that is too short leaves the emitter to add
        // its default. A single value sent as "width" for one curve of 100 vertices is such a
        // case: width is read as varying, which takes 98 values there.
        if (width)
            built.hasWidth = true;
        // Comes before list.add(), which takes the name away by move.
        RtPointer const values = declare(context, object, attribute, name);
        list.add(std::move(name), values, object->getName());
    });
    return built;
}

// Declares the names the emitter will hand over for the object.
void declareParameters(zkQuorRenderman& context, std::shared_ptr<ZK::GeoObject> const& object, zkQuorData const& data,
                       Emitter emitter)
{
    forEachParameter(*object, data, emitter,
                     [&](std::string const&, std::shared_ptr<ZK::AttributeBase> const& attribute,
                         std::string const& name, bool) { declare(context, object, attribute, name); });
}

Emitter emitterOf(ZK::GeometryType type)
{
    switch (type)
    {
    case ZK::GeometryType::Fibres: return Emitter::Fibres;
    case ZK::GeometryType::Mesh: return Emitter::Mesh;
    case ZK::GeometryType::Instance: return Emitter::Instance;
    default: return Emitter::Points;
    }
}

void skipped(ZK::GeoObject const& object, std::string const& why)
{
    ZK_LOG_ERROR("RenderMan: " + object.getName() + " " + why + "; nothing emitted for it");
}

} // namespace

zkQuorRenderman::zkQuorRenderman() = default;

zkQuorRenderman::~zkQuorRenderman() = default;

void zkQuorRenderman::reserveAttributes()
{
    // These have to be the names reservedLayout() knows. A name listed only here would go out
    // undeclared while its length was checked against the attribute's own class.
    for (char const* name : {"width", "Cs", "Os", "N", "P"})
        reservedAttributes.insert(name);
}

template <typename T>
RtPointer zkQuorRenderman::RiDeclareAttribute(std::shared_ptr<ZK::GeoObject> object,
                                              std::shared_ptr<ZK::AttributeBase> attribute, std::string name)
{
    auto const typed = std::static_pointer_cast<ZK::Attribute<T>>(attribute);
    // Vectors are declared as colors whatever they hold: the renderer reads three floats per value
    // and applies no coordinate transform to them.
    std::string const declaration =
        std::string(classWord(attribute->detailType())) + (std::is_same_v<T, float> ? "float" : "color");
    reservedAttributes.clear();
    reserveAttributes();
    if (!reservedAttributes.count(name))
    {
        // A declaration holds until the next one of the same name, so a name
        // is declared again only when its declaration changes.
        auto const [at, added] = declarations.emplace(name, declaration);
        if (added || at->second != declaration)
        {
            at->second = declaration;
            ::RiDeclare(name.c_str(), declaration.c_str());
        }
    }
    std::vector<T> const& values = typed->readable(typed->time());
    return const_cast<T*>(values.data());
}

template RtPointer zkQuorRenderman::RiDeclareAttribute<float>(std::shared_ptr<ZK::GeoObject>,
                                                              std::shared_ptr<ZK::AttributeBase>, std::string);
template RtPointer zkQuorRenderman::RiDeclareAttribute<Imath::V3f>(std::shared_ptr<ZK::GeoObject>,
                                                                   std::shared_ptr<ZK::AttributeBase>, std::string);

void zkQuorRenderman::addSample(std::shared_ptr<zkQuorGraphExecution> execution, float sample, float offset,
                                bool hasMotionBlockSample, float motionBlockSample)
{
    if (!execution)
        return;
    // The graph runs at the offset time, while the motion block gets the plain sample or the
    // motion block sample given for it. With offset 12 and samples -0.25 and 0.25, the graph runs
    // at 11.75 and 12.25 and motionTimes holds -0.25 and 0.25.
    float const time = offset + sample;
    executionTimes.push_back(time);
    // shared_from_this() needs this object to be owned by a shared_ptr, as zkQuorRenderData
    // creates it.
    for (std::string const& name : QuorRender::executeSample(*execution, shared_from_this(), time, result))
        ZK_LOG_ERROR("RenderMan: samples of " + name + " at time " + std::to_string(time) +
                     " left out: their element counts differ from the first sample's");
    motionTimes.push_back(hasMotionBlockSample ? motionBlockSample : sample);
}

void zkQuorRenderman::render()
{
    if (motionTimes.empty() || !result)
        return;
    instanceHandles.clear();
    declarations.clear();

    // Recorded before the main loop because RiInstance looks its handle up there. A reference
    // without an object gets no handle, and its instances emit nothing.
    for (std::string const& name : result->instanceReferences)
    {
        std::shared_ptr<ZK::GeoObject> const object = result->getObject(name);
        if (!object)
            continue;
        instanceHandles[name] = ::RiObjectBegin();
        RiGeometry(object);
        ::RiObjectEnd();
    }

    // Reset after the loop above, since RiGeometry counts there too: the totals cover what the
    // main loop writes, not the recorded objects.
    fibreCount = meshCount = instanceCount = particleCount = 0;
    RtInt const n = static_cast<RtInt>(motionTimes.size());
    for (std::shared_ptr<ZK::GeoObject> const& object : result->objects())
    {
        // Objects flagged as instance sources are not written on their own; they show up only
        // through the instances that refer to them.
        if (!object || object->getMetaDataBoolean("instanceObjectReference", false))
            continue;
        ::RiTransformBegin();
        ::RiAttributeBegin();
        ::RiOrientation("rh");
        std::string const identifier = globalName + (globalName.empty() ? "" : "|") + object->getName();
        // RiAttribute takes the address of a string pointer, so both the text and this variable
        // have to be alive at the call. With globalName "coat" and an object "back" the text is
        // "coat|back"; with an empty globalName it is "back".
        RtString identifierValue = identifier.c_str();
        ::RiAttribute("identifier", "string name", &identifierValue, RI_NULL);
        // The transform gets a motion block of its own, closed before the geometry opens one,
        // because a block holds one kind of call, once per time. With a single sample no block is
        // opened.
        if (object->hasXform())
        {
            if (n > 1)
                ::RiMotionBeginV(n, motionTimes.data());
            for (RtInt i = 0; i < n; ++i)
            {
                object->setSampleTime(executionTimes[static_cast<std::size_t>(i)]);
                Imath::M44f transform = object->xform();
                ::RiConcatTransform(transform.x);
            }
            if (n > 1)
                ::RiMotionEnd();
        }
        RiGeometry(object);
        ::RiAttributeEnd();
        ::RiTransformEnd();
    }
    instanceHandles.clear();

    if (verbosity > 0)
        ZK::Log::instance()->message((owner.empty() ? "Generated " : owner + " generated ") + std::to_string(fibreCount) + " fibres, " +
                                         std::to_string(particleCount) + " particles, " +
                                         std::to_string(meshCount) + " meshes and " +
                                         std::to_string(instanceCount) + " instances in total.",
                                     "Quor");
}

void zkQuorRenderman::RiGeometry(std::shared_ptr<ZK::GeoObject> object)
{
    ZK::GeometryType const type = object->getGeometryType();
    // The basis is set before a motion block opens, as it may not stand among the primitives
    // inside one. A curveBasis of 1 selects Catmull-Rom, another or absent value B-spline; both
    // use step 1, which the counts in RiFibres rely on.
    if (type == ZK::GeometryType::Fibres)
    {
        std::vector<int> const* basis = QuorRender::currentValues<int>(*object, "curveBasis");
        if (basis && !basis->empty() && basis->front() == 1)
            ::RiBasis(RiCatmullRomBasis, 1, RiCatmullRomBasis, 1);
        else
            ::RiBasis(RiBSplineBasis, 1, RiBSplineBasis, 1);
    }
    // An instance gets no motion block here; its movement comes from the transforms render() has
    // written.
    if (type == ZK::GeometryType::Instance)
    {
        RiInstance(object, result);
        ++instanceCount;
        return;
    }
    if (type != ZK::GeometryType::Fibres && type != ZK::GeometryType::Mesh && type != ZK::GeometryType::Particles)
        return;

    RtInt const n = static_cast<RtInt>(motionTimes.size());
    if (n > 1)
    {
        // A motion block holds one primitive per time and nothing else: the
        // names its primitives use are declared before it opens.
        object->setSampleTime(executionTimes.front());
        // After this the emitters find each declaration unchanged in `declarations`, so
        // RiDeclareAttribute makes no RiDeclare call inside the block.
        if (result)
            declareParameters(*this, object, *result, emitterOf(type));
        ::RiMotionBeginV(n, motionTimes.data());
    }
    for (RtInt i = 0; i < n; ++i)
    {
        object->setSampleTime(executionTimes[static_cast<std::size_t>(i)]);
        if (type == ZK::GeometryType::Fibres)
            RiFibres(object, result);
        else if (type == ZK::GeometryType::Mesh)
            RiMesh(object, result);
        else
            RiPoints(object, result);
    }
    if (n > 1)
        ::RiMotionEnd();

    // Counted once per object, not once per sample, from the values at the last sample time the
    // loop has set.
    if (type == ZK::GeometryType::Fibres)
    {
        std::vector<int> const* counts = QuorRender::currentValues<int>(*object, "numVertices");
        fibreCount += counts ? static_cast<std::int32_t>(counts->size()) : 0;
    }
    else if (type == ZK::GeometryType::Mesh)
    {
        ++meshCount;
    }
    else
    {
        std::vector<Imath::V3f> const* points = QuorRender::currentValues<Imath::V3f>(*object, "P");
        particleCount += points ? static_cast<std::int32_t>(points->size()) : 0;
    }
}

void zkQuorRenderman::RiMesh(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data)
{
    if (!object || !data)
        return;
    std::vector<int> const* faceSizes = QuorRender::currentValues<int>(*object, "numFaceVertices");
    std::vector<int> const* vertexIds = QuorRender::currentValues<int>(*object, "vertexId");
    if (!faceSizes || !vertexIds)
    {
        skipped(*object, "lacks \"numFaceVertices\" or \"vertexId\"");
        return;
    }
    std::vector<int> const* subd = QuorRender::currentValues<int>(*object, "subd");
    bool const subdivision = subd && !subd->empty() && subd->front() == 1;
    if (!subdivision && faceSizes->empty())
        return;

    // The topology is checked in full before the Ri call, and one bad face drops the whole mesh. A
    // quad and a triangle have 7 corners; "vertexId" may hold more entries than that, and the
    // surplus is ignored.
    std::int64_t corners = 0;
    for (int size : *faceSizes)
    {
        if (size < 1)
        {
            skipped(*object, "has a face of " + std::to_string(size) + " vertices");
            return;
        }
        corners += size;
    }
    if (corners > static_cast<std::int64_t>(vertexIds->size()))
    {
        skipped(*object, "has fewer \"vertexId\" entries than its faces need");
        return;
    }
    // The Ri calls take no point count, so it is derived as the highest index used plus one.
    // Indices 0 1 2 3 and 3 2 4 give 5 points, so "P" has to hold 15 floats. The 64-bit sum keeps
    // the largest int index from overflowing.
    std::int64_t points = 0;
    for (std::int64_t i = 0; i < corners; ++i)
    {
        int const id = (*vertexIds)[static_cast<std::size_t>(i)];
        if (id < 0)
        {
            skipped(*object, "has a negative point index");
            return;
        }
        points = std::max<std::int64_t>(points, std::int64_t(id) + 1);
    }

    ClassCounts counts;
    counts.uniform = static_cast<std::int64_t>(faceSizes->size());
    counts.vertex = counts.varying = points;
    counts.facevarying = corners;
    ParameterList list;
    buildParameters(*this, object, *data, Emitter::Mesh, counts, list);

    RtInt const faces = static_cast<RtInt>(faceSizes->size());
    RtInt* const sizes = const_cast<RtInt*>(faceSizes->data());
    RtInt* const ids = const_cast<RtInt*>(vertexIds->data());
    if (subdivision)
    {
        ::RiSubdivisionMeshV("catmull-clark", faces, sizes, ids, 0, nullptr, nullptr, nullptr, nullptr, list.count,
                             list.tokens.data(), list.values.data());
        return;
    }
    // One loop per face means polygons without holes, which lets the face sizes serve directly as
    // the vertex counts of the loops.
    std::vector<RtInt> loops(faceSizes->size(), 1);
    ::RiPointsGeneralPolygonsV(faces, loops.data(), sizes, ids, list.count, list.tokens.data(), list.values.data());
}

void zkQuorRenderman::RiPoints(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data)
{
    if (!object || !data)
        return;
    std::vector<Imath::V3f> const* positions = QuorRender::currentValues<Imath::V3f>(*object, "P");
    if (!positions)
    {
        skipped(*object, "lacks \"P\"");
        return;
    }
    ClassCounts counts;
    // Each class is held to one value per point. The positions give only this count here; "P"
    // itself goes out through buildParameters, when the rename map names it.
    counts.uniform = counts.varying = counts.vertex = counts.facevarying =
        static_cast<std::int64_t>(positions->size());
    ParameterList list;
    Built const built = buildParameters(*this, object, *data, Emitter::Points, counts, list);
    if (!built.hasWidth)
        list.add("constantwidth", &s_pointWidth, object->getName());
    ::RiPointsV(static_cast<RtInt>(positions->size()), list.count, list.tokens.data(), list.values.data());
}

void zkQuorRenderman::RiFibres(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data)
{
    if (!object || !data)
        return;
    std::vector<int> const* vertexCounts = QuorRender::currentValues<int>(*object, "numVertices");
    if (!vertexCounts)
    {
        skipped(*object, "lacks \"numVertices\"");
        return;
    }
    // Cubic curves of step 1: a curve of v vertices has v - 3 segments and
    // v - 2 varying values.
    ClassCounts counts;
    // As an example, curves of 5 and 4 vertices give 2 uniform, 9 vertex and 5 varying values (3 +
    // 2).
    counts.uniform = static_cast<std::int64_t>(vertexCounts->size());
    counts.vertex = counts.varying = 0;
    for (int v : *vertexCounts)
    {
        // One curve that is too short drops the whole object, since the counts array goes to the
        // renderer as it stands.
        if (v < 4)
        {
            skipped(*object, "has a curve of " + std::to_string(v) + " vertices (a cubic curve needs 4)");
            return;
        }
        counts.vertex += v;
        counts.varying += v - 2;
    }
    counts.facevarying = counts.varying;

    ParameterList list;
    Built const built = buildParameters(*this, object, *data, Emitter::Fibres, counts, list);
    // The type stands in the token itself, so no RiDeclare is needed, which matters inside a
    // motion block; "st" below works the same way.
    if (!built.hasWidth)
        list.add("constant float width", &s_curveWidth, object->getName());
    // "st" is looked up directly on the object, not through the rename map. It carries a pair per
    // curve, so 100 curves need 200 floats.
    if (auto const st = object->getAttributeAs<float>("st"))
    {
        std::vector<float> const& values = st->readable(st->time());
        if (static_cast<std::int64_t>(values.size()) >= 2 * counts.uniform)
            list.add("uniform float[2] st", const_cast<float*>(values.data()), object->getName());
        else
            ZK_LOG_ERROR("RenderMan: attribute \"st\" of " + object->getName() +
                         " holds fewer than two values per curve; left out");
    }
    ::RiCurvesV(RI_CUBIC, static_cast<RtInt>(vertexCounts->size()), const_cast<RtInt*>(vertexCounts->data()),
                RI_NONPERIODIC, list.count, list.tokens.data(), list.values.data());
}

void zkQuorRenderman::RiInstance(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data)
{
    if (!object)
        return;
    // render() has filled the table from the result's instanceReferences. An instance whose object
    // was not recorded ends here, without a message.
    auto const handle = instanceHandles.find(object->getMetaDataString("instanceObject", "null"));
    if (handle == instanceHandles.end())
        return;
#if QUOR_RENDERMAN_PRMAN
    if (!data)
    {
        ::RiObjectInstance(handle->second);
        return;
    }
    ParameterList list;
    // The default counts ask for one value per attribute; a per-instance "Cs" still needs three
    // floats, as reservedLayout() sets its components.
    buildParameters(*this, object, *data, Emitter::Instance, ClassCounts(), list);
    ::RiObjectInstanceV(handle->second, list.count, list.tokens.data(), list.values.data());
#else
    ::RiObjectInstance(handle->second);
#endif
}

// Needs data that loaded, and can emit it only once: the context is released at the end, so a
// second call returns at the first test.
void zkQuorRendermanSubdivide(zkQuorRenderData* data)
{
    if (!data || !data->valid || !data->graph || !data->context)
        return;
    std::shared_ptr<zkQuorRenderman> const context = data->context;
    data->graph->setContext(context);
    context->density = data->density;
    context->length = data->length;
    context->width = data->width;
    context->verbosity = data->verbosity;
    context->setImageSearchPath(data->imageSearchPath);

    // With center_samples the sample times count from the frame; otherwise they are taken as
    // absolute times.
    float const offset = data->centerSamples ? static_cast<float>(data->frame) : 0.0f;
    if (data->regionOfInterest.size() == 6)
        QuorRender::setRegionOfInterest(*context, data->regionOfInterest);

    auto const execution = std::make_shared<zkQuorGraphExecution>(data->graph);
    // zkQuorRenderData checks the motion block samples under this same size condition; when the
    // sizes differ, the samples themselves become the motion times.
    bool const motionBlock = data->motionBlockSamples.size() == data->samples.size();
    for (std::size_t i = 0; i < data->samples.size(); ++i)
        context->addSample(execution, data->samples[i], offset, motionBlock,
                           motionBlock ? data->motionBlockSamples[i] : 0.0f);

    context->flushTextureCache();
    // This only reports: render() is called either way and returns at once when there is no
    // result.
    if (!QuorRender::hasGeometry(context->result.get()))
        ZK_LOG_ERROR("RenderMan: " + QuorRender::nothingToRender(data->cachePath, !context->result,
                                                                 execution->graph()->errorString()));
    context->render();

    data->graph->setContext(nullptr);
    data->context.reset();
}
