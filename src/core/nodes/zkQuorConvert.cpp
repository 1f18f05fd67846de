/*
 * Converts between strand systems and fibre objects, and expands feathers and braids into fibres,
 * one conversion per evaluation. pre reads the conversion type and hands over to one private
 * method, which reads the first input and puts its result on the output. strandsToFibres fills a
 * new object from the incoming system, while fibresToStrands edits the incoming fibres object
 * itself and then builds a new system from it. Attributes written here go through fresh, which
 * gives them their size before the parallel loops fill them by index. Geometry of the wanted kind
 * being absent is no error: the method returns true and adds nothing.
 */
#include "nodes/zkQuorConvert.h"

#include <cmath>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "feathers/zkQuorBraidFn.h"
#include "feathers/zkQuorFeather.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkFibreSchema.h"
#include "geometry/zkGeoFibresFn.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorStrandSystem.h"

using Imath::V3f;

namespace
{

// The entries stand in the order of the Conversion values, because pre compares the parameter's
// integer with those; a new conversion needs its entry at the matching place, before the closing
// null.
char const* const s_conversions[] = {"Strands to Fibres", "Fibres to Strands", "Feathers to Fibres",
                                     "Braids to Fibres", nullptr};
// "Guides" must stay at index 1: fibresToStrands tests for that number and writes it to
// "system_type", and strandsToFibres takes systemType 1 for guides.
char const* const s_strandTypes[] = {"Groom", "Guides", nullptr};

// The node type, declared once.
struct ConvertParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<int> conversion =
        addInt("conversion", "Conversion Type", zkQuorConvert::kStrandsToFibres).options(s_conversions);
    ZK::DeclaredParameter<int> strandType =
        addInt("strandType", "Strand Type", 0).options(s_strandTypes).tab("Strands");
    // Used for grooms only, as the next parameter is for guides only; fibresToStrands picks one by
    // the strand type.
    ZK::DeclaredParameter<float> radiusOfInfluence = addFloat("radiusOfInfluence", "Groom Radius Of Influence", 0.0f);
    ZK::DeclaredParameter<int> maxNumberOfGuideInfluences =
        addInt("maxNumberOfGuideInfluences", "Max Number of Guide Influences", 3);
    // This weight and the two radii below are only defaults: guide fibres that already carry the
    // float attribute of that name keep their own values.
    ZK::DeclaredParameter<float> guideWeight = addFloat("guideWeight", "Guide(s) Weight", 1.0f);
    ZK::DeclaredParameter<float> guideInnerRadius = addFloat("guideInnerRadius", "Guide(s) Inner Radius", 1.0f);
    ZK::DeclaredParameter<float> guideOuterRadius = addFloat("guideOuterRadius", "Guide(s) Outer Radius", 2.0f);
    ZK::DeclaredParameter<bool> attachInputCurves = addBoolean("attachInputCurves", "Attach Input Curves", false);
    ZK::DeclaredParameter<float> braidDensity = addFloat("braidDensity", "Braid Density", 1.0f).tab("Braids");
};

ConvertParameters const& parameters()
{
    return ZK::declared<ConvertParameters>();
}

// The host names of the attributes of converted fibres.
void mapFibres(zkQuorData& block, bool generated)
{
    ZK::mapFibreHostNames(block);
    if (!generated)
        return;
    // Feather and braid fibres get these two names as well; strandsToFibres passes false and
    // returns above.
    block.mapAttribute(ZK::GeometryType::Fibres, "width", "width");
    block.mapAttribute(ZK::GeometryType::Fibres, "strandu", "strandu");
}

// A fibre attribute emptied and resized, flagged as the fibre schema flags it
// (the placement and "rootID" are hidden, so exports leave them out).
template <typename T>
std::vector<T>& fresh(ZK::GeoObject& object, char const* name, ZK::AttributeTypes::DetailType detail,
                      ZK::AttributeTypes::TemporalType temporal, std::size_t count)
{
    auto attribute = object.addAttribute<T>(name, detail, 0, temporal);
    attribute->setFlags(ZK::FibreSchema::flags(name));
    std::vector<T>& values = attribute->writable(attribute->time());
    values.resize(count);
    return values;
}

// The per-strand attributes the strand system wrote hold one entry (or a
// fixed run of entries) per strand of the system; the fibres keep only the
// strands with vertices, so those attributes keep only their entries.
void keepStrandsWithVertices(ZK::GeoObject& object, std::size_t strandCount, std::vector<std::size_t> const& kept)
{
    // With nothing dropped there is nothing to compact, and a strand count of zero must not reach
    // the remainder below.
    if (kept.size() == strandCount || strandCount == 0)
        return;
    for (auto const& entry : object.attributes())
    {
        ZK::AttributeBase* const attribute = entry.second.get();
        if (!attribute || attribute->detailType() != ZK::AttributeTypes::Uniform)
            continue;
        std::size_t const count = attribute->numElements();
        // The run length is worked out from the size: 12 entries for 4 strands are runs of 3. An
        // attribute that is empty or does not divide evenly is not per strand in this sense and
        // stays as it is.
        if (count == 0 || count % strandCount != 0)
            continue;
        attribute->keepRuns(count / strandCount, strandCount, kept);
    }
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorConvert::factory = ZK::QuorTypeFactory::create<zkQuorConvert>();

ZK::NodeDeclaration const& zkQuorConvert::declaration()
{
    // Built on the first call, so it does not depend on the order in which static objects such as
    // the factory are initialised, and the returned reference stays valid afterwards.
    static ZK::NodeDeclaration const declaration{"convert", "Convert", 1, 2, true, {"To Convert", "Reference Geometry"},
                                                ZK::Accepts::Everything, ZK::declared<ConvertParameters>()};
    return declaration;
}

zkQuorConvert::~zkQuorConvert() = default;

// Fails without a first input or an output, and on a conversion value outside the enum. The second
// input is optional: without it, or when it has no mesh, the surface is null and each conversion
// decides whether it can go on.
bool zkQuorConvert::pre()
{
    if (!input(0u) || !output())
        return false;
    float const time = evaluationContext().sampleTimeOr(output()->getSampleTime());
    std::shared_ptr<zkQuorData> const reference = input(1u);
    std::shared_ptr<ZK::GeoTriMeshFn> const mesh =
        reference && !reference->meshFunctionSets.empty() ? reference->meshFunctionSets.front() : nullptr;
    switch (parameter(parameters().conversion)->asInt())
    {
    case kStrandsToFibres: return strandsToFibres(time, mesh);
    case kFibresToStrands: return fibresToStrands(mesh);
    case kFeathersToFibres: return feathersToFibres(time);
    case kBraidsToFibres: return braidsToFibres(time, mesh);
    default: return false;
    }
}

bool zkQuorConvert::strandsToFibres(float time, std::shared_ptr<ZK::GeoTriMeshFn> const& mesh)
{
    namespace AT = ZK::AttributeTypes;
    std::shared_ptr<zkQuorStrandSystem> const system = input(0u)->strandSystem;
    // No strand system at all counts as nothing to do, whereas a system without strands is a
    // failure.
    if (!system)
        return true;
    if (system->strands.empty())
        return false;
    if (!mesh)
    {
        // Only a groom needs the surface. Guides go on without one, and are then written with no
        // placement, since deformed below also asks for a mesh.
        if (system->systemType == 0)
        {
            error("Please make sure an object is connected to the second input.");
            return false;
        }
    }
    else
    {
        system->setSurface(mesh, false);
    }

    auto fibres = std::make_shared<ZK::GeoObject>(system->name + "_fur", ZK::GeometryType::Fibres);
    output()->addObject(fibres);
    fibres->setSampleTime(time);
    system->object(fibres);

    // The strands with vertices, in order, and where each starts in "P".
    std::vector<zkQuorStrand> const& strands = system->strands;
    // Fibre c comes from strand kept[c] and its vertices start at roots[c]. Strands of 3, 0 and 2
    // vertices give kept 0, 2, roots 0, 3 and 5 points.
    std::vector<std::size_t> kept;
    std::vector<int> roots;
    std::size_t points = 0;
    for (std::size_t i = 0; i < strands.size(); ++i)
    {
        if (strands[i].positions.empty())
            continue;
        kept.push_back(i);
        roots.push_back(static_cast<int>(points));
        points += strands[i].positions.size();
    }
    std::size_t const count = kept.size();

    ZK::GeoObject& out = *fibres;
    // Must come before the fresh calls, whose arrays are already sized by the kept count. Run
    // later it could cut them: with 4 of 6 strands kept, the 36 entries of "motion_rotation"
    // divide by 6 and would pass for runs of 6.
    keepStrandsWithVertices(out, strands.size(), kept);
    std::vector<int>& numVertices = fresh<int>(out, "numVertices", AT::Uniform, AT::Static, count);
    std::vector<V3f>& P = fresh<V3f>(out, "P", AT::Vertex, AT::Dynamic, points);
    std::vector<V3f>& Pundef = fresh<V3f>(out, "Pundef", AT::Uniform, AT::Static, count);
    std::vector<V3f>& N = fresh<V3f>(out, "N", AT::Uniform, AT::Dynamic, count);
    std::vector<V3f>& Nundef = fresh<V3f>(out, "Nundef", AT::Uniform, AT::Static, count);
    std::vector<float>& length = fresh<float>(out, "length", AT::Uniform, AT::Static, count);
    std::vector<float>& strandu = fresh<float>(out, "strandu", AT::Vertex, AT::Static, points);
    std::vector<V3f>& offsets = fresh<V3f>(out, "motion_offset", AT::Uniform, AT::Static, count);
    std::vector<float>& rotations = fresh<float>(out, "motion_rotation", AT::Uniform, AT::Static, 9 * count);
    std::vector<int>& rootID = fresh<int>(out, "rootID", AT::Uniform, AT::Static, count);
    std::vector<float>& ids = fresh<float>(out, "id", AT::Uniform, AT::Static, count);
    std::vector<float>& S = fresh<float>(out, "s", AT::Uniform, AT::Static, count);
    std::vector<float>& T = fresh<float>(out, "t", AT::Uniform, AT::Static, count);
    mapFibres(*output(), false);

    // Deformed guides carry their placement in the motion attributes and
    // their vertices in the rest frame; other guides carry none; grooms
    // carry their placement and their rest vertices.
    bool const guides = system->systemType == 1;
    bool const deformed = guides && mesh && system->hasExplicitGuideReference;
    bool const identity = guides && !deformed;
    // "rootID" is the index of the fibre's first vertex in "P", not the strand's number; that one
    // goes to "id".
    rootID = roots;

    // Each fibre writes only its own entries and its own stretch of vertices from roots[c] on, so
    // the tasks need no lock. The arrays must not be resized from here on.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 256), [&](tbb::blocked_range<std::size_t> const& r) {
        for (std::size_t c = r.begin(); c != r.end(); ++c)
        {
            std::size_t const i = kept[c];
            zkQuorStrand const& strand = strands[i];
            std::size_t const n = strand.positions.size();
            std::size_t const root = static_cast<std::size_t>(roots[c]);
            V3f const& x0 = strand.positions[0];
            V3f const& Q = strand.staticOffset;
            V3f const& translation = strand.placementTranslation;
            V3f const p0 = x0 + Q;
            // For deformed guides the root plus its motion offset gives back x0: along one axis,
            // with x0 = 5, Q = 1 and translation = 2, P is 4 and the offset is 1.
            P[root] = deformed ? p0 - translation : p0;
            strandu[root] = 0.0f;
            // A strand of one vertex has no spacing, and the test keeps n - 1 = 0 out of the
            // division. Five vertices give a step of 0.25 and "strandu" 0, 0.25, 0.5, 0.75, 1.
            float const step = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
            float u = 0.0f;
            for (std::size_t k = 1; k < n; ++k)
            {
                V3f const& xk = strand.positions[k];
                // The offset from the root is taken first, so the inverse placement turns the
                // strand about its root; for k = 0 this would be the value already written above.
                // The other strands are only shifted by Q.
                P[root + k] = deformed ? p0 + (xk - x0) * strand.inversePlacement - translation : xk + Q;
                u += step;
                strandu[root + k] = u;
            }
            S[c] = strand.s;
            T[c] = strand.t;
            // P already contains Q, so the offset takes it out again: for a groom, P plus the
            // offset is xk + translation.
            offsets[c] = identity ? V3f(0.0f) : translation - Q;
            Imath::M33f const rotation = identity ? Imath::M33f() : strand.placementRotation;
            // The matrix is stored row by row, nine floats a fibre: row 1, column 2 of fibre 2
            // lands at 18 + 5 = 23.
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    rotations[9 * c + static_cast<std::size_t>(3 * a + b)] = rotation[a][b];
            numVertices[c] = static_cast<int>(n);
            length[c] = strand.length;
            N[c] = strand.surfaceNormal;
            // The strand's index in the system, gaps included: kept strands 0 and 2 get ids 0 and
            // 2, not 0 and 1. A float holds whole numbers exactly up to 16777216.
            ids[c] = static_cast<float>(i);
            Pundef[c] = strand.root;
            Nundef[c] = strand.normal;
        }
    });
    return true;
}

// Takes the first fibres object only. The order matters: the object is checked, given its type,
// guide defaults and, when attaching, new normals, and only then is the system built from it and
// bound to the surface.
bool zkQuorConvert::fibresToStrands(std::shared_ptr<ZK::GeoTriMeshFn> const& mesh)
{
    namespace AT = ZK::AttributeTypes;
    auto const& p = parameters();
    bool const guides = parameter(p.strandType)->asInt() == 1;
    std::shared_ptr<ZK::GeoObject> fibres;
    for (auto const& object : input(0u)->objects())
        if (object && object->getGeometryType() == ZK::GeometryType::Fibres)
        {
            fibres = object;
            break;
        }
    if (!fibres)
        return true;
    ZK::GeoFibresFn const fn(fibres, "P", "N");
    if (!fn.validate())
    {
        error("The fibres " + fibres->getName() + " do not describe their strands; they cannot become strands.");
        return false;
    }
    std::size_t const count = static_cast<std::size_t>(fn.numberOfStrands());

    // An attribute of this name that came in with the fibres is dropped, so the strand type
    // parameter alone decides between groom and guides.
    fibres->removeAttribute("system_type");
    fresh<int>(*fibres, "system_type", AT::Constant, AT::Static, 1)[0] = guides ? 1 : 0;
    if (guides)
    {
        std::pair<char const*, float> const defaults[] = {
            {"twist", 0.0f},
            {"randomAttraction", 0.0f},
            {"randomTwist", 0.0f},
            {"weight", parameter(p.guideWeight)->asFloat()},
            {"innerRadius", parameter(p.guideInnerRadius)->asFloat()},
            {"outerRadius", parameter(p.guideOuterRadius)->asFloat()},
        };
        for (auto const& entry : defaults)
            if (!fibres->getAttributeAs<float>(entry.first))
                fresh<float>(*fibres, entry.first, AT::Uniform, AT::Static, count).assign(count, entry.second);
    }

    bool const attach = parameter(p.attachInputCurves)->asBoolean();
    if (attach)
    {
        // These describe the fibres' earlier placement on a surface, which attaching replaces.
        // Only "N" is written again here.
        for (char const* name : {"Pundef", "Nundef", "N", "s", "t"})
            fibres->removeAttribute(name);
        std::vector<V3f>& N = fresh<V3f>(*fibres, "N", AT::Uniform, AT::Dynamic, count);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 256), [&](tbb::blocked_range<std::size_t> const& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
            {
                int const s = static_cast<int>(k);
                int const n = fn.strandVertexCount(s);
                // A strand without vertices still gets an entry: its root and direction are zero,
                // "N" becomes zero, and the surface is not asked.
                V3f const root = n > 0 ? fn.strandVertexPosition(s, 0) : V3f(0.0f);
                // A strand of one vertex has no direction of its own; the
                // surface it sits on gives it one.
                V3f direction = n > 1 ? fn.strandVertexPosition(s, 1) - root : V3f(0.0f);
                direction = direction.length() > 0.0f ? direction.normalized() : V3f(0.0f);
                // The strand's own direction is stored first and stays when there is no mesh or no
                // face is found; a hit below replaces it with the surface normal.
                N[k] = direction;
                if (!mesh || n <= 0)
                    continue;
                V3f point, normal, bary;
                int face = -1;
                // The direction is handed over only when it has a length; otherwise the query gets
                // a null pointer. A result counts only if it also names a face, which is why face
                // starts at -1.
                if (mesh->closestPoint(root, point, normal, bary, face,
                                       direction.length() > 0.0f ? &direction : nullptr) &&
                    face >= 0)
                    N[k] = normal;
            }
        });
    }

    // Built after the edits above, so that what the system takes from the fibres includes them.
    auto system = std::make_shared<zkQuorStrandSystem>(fibres);
    system->name = fibres->getName() + "_strands";
    if (attach && mesh)
    {
        system->setSurface(mesh, true);
        if (guides)
            system->bakeRootPositions(false);
    }
    if (guides)
    {
        int const influences = parameter(p.maxNumberOfGuideInfluences)->asInt();
        // Negative input becomes 0 before the cast; -1 would otherwise turn into the largest
        // 64-bit count.
        system->maxNumberOfGuideInfluences = static_cast<std::uint64_t>(std::max(influences, 0));
    }
    else
    {
        float const radius = parameter(p.radiusOfInfluence)->asFloat();
        // The radius and its square are stored as a pair and must be changed together: 0.5 goes
        // with 0.25.
        system->radiusOfInfluence = radius;
        system->radiusOfInfluenceSquared = radius * radius;
    }
    output()->strandSystem = system;
    return true;
}

// Each feather stands alone: one that gives no fibres is reported with its reason and skipped, and
// the others still convert. The result is true even when none did.
bool zkQuorConvert::feathersToFibres(float time)
{
    std::shared_ptr<zkQuorApplicationContext> const& context = evaluationContext().application;
    // The application context may be null, in which case no UVW data is asked for.
    bool const writeUvw = context && context->outputUVW;
    int converted = 0;
    for (auto const& object : input(0u)->objects())
    {
        if (!object || object->getGeometryType() != ZK::GeometryType::Feather)
            continue;
        // Custom feathers take their barbs from geometry the finishing pass
        // supplies; they give nothing here, which is said.
        if (object->getMetaDataBoolean("customFeatherGeometry", false))
        {
            message("The feather " + object->getName() + " gives no fibres: it is a custom feather, whose barbs (from " +
                    object->getMetaDataString("customFeatherGeometryFileName", "") +
                    ") only the expansion of a result's feathers makes, and this node passes no feather on");
            continue;
        }
        zkQuorFeather feather(object, 0.0f);
        std::string reason;
        std::shared_ptr<ZK::GeoObject> const generated = feather.generate(time, writeUvw, &reason);
        if (!generated)
        {
            message("The feather " + object->getName() + " gives no fibres: " + reason);
            continue;
        }
        generated->setName(object->getName() + "_expanded");
        output()->addObject(generated);
        ++converted;
    }
    // The host names are mapped once for the whole output, and only if at least one feather gave
    // fibres.
    if (converted > 0)
    {
        mapFibres(*output(), true);
        for (char const* name : {"feather_param", "feather_part", "feather_u", "feather_v"})
            output()->mapAttribute(ZK::GeometryType::Fibres, name, name);
    }
    return true;
}

bool zkQuorConvert::braidsToFibres(float time, std::shared_ptr<ZK::GeoTriMeshFn> const& mesh)
{
    // The parameter scales the evaluation's own density: 0.5 there and a "braidDensity" of 2
    // generate at 1.
    float const density = evaluationContext().density * parameter(parameters().braidDensity)->asFloat();
    int converted = 0;
    for (auto const& object : input(0u)->objects())
    {
        if (!object || object->getGeometryType() != ZK::GeometryType::Braid)
            continue;
        std::string reason;
        // The mesh is passed on as it is, null included; when a braid cannot be generated, the
        // reason comes back for the message and the loop goes on to the next.
        std::shared_ptr<ZK::GeoObject> const generated = zkQuorBraidFn(object).generate(density, time, mesh, &reason);
        if (!generated)
        {
            message("The braid " + object->getName() + " gives no fibres: " + reason);
            continue;
        }
        generated->setName(object->getName() + "_expanded");
        output()->addObject(generated);
        ++converted;
    }
    if (converted > 0)
        mapFibres(*output(), true);
    return true;
}
