/*
 * Refines a polygon mesh with OpenSubdiv's Catmull-Clark scheme and builds a GeoTriMeshFn over the
 * refined or untouched mesh. Control runs from buildMesh, which decides whether refinement
 * applies, to subdivideMesh, which settles the level, has gatherInput check and collect the data,
 * and hands that to buildRefinedMesh. There one topology refiner yields two stencil tables, one
 * for values per vertex and one for values per face corner, and each carried float or vector
 * attribute is a weighted sum taken through one of them. The steps pass their data along in
 * MeshInput and RefinedFaces, and the result is a new object, so the input mesh is not written to.
 * When refinement fails, the reason is logged and the input mesh is used as it is.
 */
#include "execution/zkQuorSubdivision.h"

#include "foundation/zkLog.h"
#include "foundation/zkParallel.h"
#include "foundation/zkString.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"

#include <Imath/ImathVec.h>
#include <opensubdiv/far/stencilTable.h>
#include <opensubdiv/far/stencilTableFactory.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefiner.h>
#include <opensubdiv/far/topologyRefinerFactory.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

using namespace ZK;
using namespace OpenSubdiv;

namespace
{

using StencilTable = Far::StencilTableReal<float>;
using Descriptor = Far::TopologyDescriptor;
using RefinerFactory = Far::TopologyRefinerFactory<Descriptor>;

char const* const kSubd = "subd";
char const* const kIterations = "quorSubdivisionIterations";
char const* const kFaceIndex = "faceIndex";
char const* const kUserPrefix = "quorAttribute";
// "P" has to stay first: gatherInput takes the vertex count from the first entry and measures the
// others against it.
char const* const kFixedVertexData[] = {"P", "Pundef", "N", "Nundef"};
char const* const kFaceVaryingData[] = {"u", "v"};

// Smallest range, in stencils or faces, that the parallel loops below still split; it affects
// scheduling, not results.
constexpr int kStencilGrain = 2048;
constexpr int kFaceGrain = 2048;

struct NamedAttribute
{
    std::string name;
    std::shared_ptr<AttributeBase> attribute;
};

// What refinement reads of the input mesh, checked for consistency.
struct MeshInput
{
    // Both pointers refer to vectors held by the mesh's attributes, so those attributes must stay
    // alive and unchanged for as long as this struct is in use.
    std::vector<int> const* faceCounts = nullptr;
    std::vector<int> const* vertexIds = nullptr;
    std::size_t pointCount = 0;
    std::vector<NamedAttribute> vertexData;       // "P", "Pundef", "N", "Nundef", then user attributes
    std::vector<NamedAttribute> faceVaryingData;  // "u", "v"
    // Int sets that are copied to the result unrefined. If there are none, the work of tracing
    // refined faces back to base faces is skipped.
    std::vector<NamedAttribute> elementSets;
};

// Values at the attribute's own current time. The cast is unchecked, so the caller must already
// know that the attribute holds T, from its type() or from a typed lookup. The reference points
// into the attribute's storage.
template <typename T>
std::vector<T> const& valuesOf(AttributeBase const& attribute)
{
    auto const& typed = static_cast<Attribute<T> const&>(attribute);
    return typed.readable(typed.time());
}

bool isElementSet(AttributeBase const& attribute)
{
    // Any bit of the set mask is enough, whichever kind of set it marks.
    return (attribute.flags() & AttributeTypes::SetKindMask) != 0;
}

// "quorAttribute" followed by at least one more "_"-separated word.
bool isUserAttributeName(std::string const& name)
{
    // 13 is the length of "quorAttribute"; the two must change together.
    if (name.compare(0, 13, kUserPrefix) != 0)
        return false;
    std::vector<std::string> tokens;
    String::tokenize(name, "_", tokens);
    // Empty pieces do not count, so "quorAttribute_tint" passes with two words, while
    // "quorAttribute" and "quorAttribute_" have one and are refused.
    return std::count_if(tokens.begin(), tokens.end(), [](std::string const& t) { return !t.empty(); }) >= 2;
}

// For float and vector attributes this is the size of the very list that applyStencils later
// reads, so a count that matches here guarantees that the stencil indices stay inside it.
std::size_t elementCount(AttributeBase const& attribute)
{
    switch (attribute.type())
    {
    case AttributeTypes::Float: return valuesOf<float>(attribute).size();
    case AttributeTypes::Vector: return valuesOf<Imath::V3f>(attribute).size();
    default: return attribute.numElements();
    }
}

// Returns false in every case, so that a failed check can log and leave in a single return
// statement.
bool reportUnusable(GeoObject const& mesh, std::string const& reason)
{
    ZK_LOG_ERROR("Mesh \"" + mesh.getName() + "\" cannot be subdivided: " + reason);
    return false;
}

// Guards the raw index arrays that refine hands to OpenSubdiv, whose own full validation is
// switched off there. Needs input.pointCount, faceCounts and vertexIds to be filled in.
bool checkTopology(GeoObject const& mesh, MeshInput const& input)
{
    // Summed in 64 bits, so that large face counts cannot overflow before the comparison. For
    // example, counts {4, 3} require exactly 7 vertex ids.
    std::int64_t corners = 0;
    for (int count : *input.faceCounts)
    {
        if (count < 3)
            return reportUnusable(mesh, "a face has fewer than 3 corners");
        corners += count;
    }
    if (corners != static_cast<std::int64_t>(input.vertexIds->size()))
        return reportUnusable(mesh, "\"numFaceVertices\" does not add up to the length of \"vertexId\"");
    // The sign is tested first because a negative id would turn into a huge value in the cast.
    // With 8 points, ids 0 to 7 pass, and 8 or -1 is refused.
    auto const outside = std::find_if(input.vertexIds->begin(), input.vertexIds->end(), [&](int id) {
        return id < 0 || static_cast<std::size_t>(id) >= input.pointCount;
    });
    if (outside != input.vertexIds->end())
        return reportUnusable(mesh, "\"vertexId\" names a vertex that does not exist");
    return true;
}

// Fills the input in dependency order: topology, fixed vertex data, which gives the point count,
// corner data, then optional sets and user attributes. A missing or mis-sized required attribute
// ends it with false and a logged reason, leaving the input partly filled and not to be used.
bool gatherInput(GeoObject const& mesh, MeshInput& input)
{
    auto faceCounts = mesh.getAttributeAs<int>(GeoObject::kNumFaceVertices);
    auto vertexIds = mesh.getAttributeAs<int>(GeoObject::kVertexId);
    if (!faceCounts || !vertexIds)
        return reportUnusable(mesh, "it has no int \"numFaceVertices\" and \"vertexId\"");
    input.faceCounts = &faceCounts->readable(faceCounts->time());
    input.vertexIds = &vertexIds->readable(vertexIds->time());

    for (char const* name : kFixedVertexData)
    {
        auto attribute = mesh.getAttributeAs<Imath::V3f>(name);
        if (!attribute)
            return reportUnusable(mesh, std::string("it has no vector \"") + name + "\"");
        input.vertexData.push_back({name, attribute});
    }
    input.pointCount = elementCount(*input.vertexData.front().attribute);
    for (auto const& data : input.vertexData)
        if (elementCount(*data.attribute) != input.pointCount)
            return reportUnusable(mesh, "\"" + data.name + "\" does not hold one value per vertex");

    for (char const* name : kFaceVaryingData)
    {
        auto attribute = mesh.getAttributeAs<float>(name);
        if (!attribute)
            return reportUnusable(mesh, std::string("it has no float \"") + name + "\"");
        // Corner data is indexed by position in "vertexId", hence one value per entry there and
        // not per vertex.
        if (elementCount(*attribute) != input.vertexIds->size())
            return reportUnusable(mesh, std::string("\"") + name + "\" does not hold one value per face corner");
        input.faceVaryingData.push_back({name, attribute});
    }

    for (auto const& entry : mesh.attributes())
    {
        auto const& attribute = entry.second;
        if (!attribute)
            continue;
        // Sets are sorted out before the numeric test, so that a set is never interpolated as
        // vertex data, whatever its name. Sets that do not hold ints are left out of the refined
        // mesh.
        if (isElementSet(*attribute))
        {
            if (attribute->type() == AttributeTypes::Int)
                input.elementSets.push_back({entry.first, attribute});
            continue;
        }
        // Optional data is dropped without a message when it does not fit. The name test also
        // keeps "P", "N" and the other fixed names, which are already in the list, from being
        // added twice.
        bool const numeric = attribute->type() == AttributeTypes::Float || attribute->type() == AttributeTypes::Vector;
        if (numeric && isUserAttributeName(entry.first) && elementCount(*attribute) == input.pointCount)
            input.vertexData.push_back({entry.first, attribute});
    }
    // Comes last because the range check on vertex ids needs the point count found above.
    return checkTopology(mesh, input);
}

// The level to refine to, logging a clamped request when asked.
int refinementLevel(GeoObject const& mesh, zkQuorSubdivision::Limits const& limits)
{
    // A request of 5 under a limit of 3 gives 3. Zero and negative requests pass through
    // unchanged, and subdivideMesh treats them as nothing to do.
    int const requested = mesh.firstValue(kIterations, zkQuorSubdivision::Limits::kDefaultLevel);
    if (requested > limits.maxLevel && limits.warnWhenClamped)
        ZK_LOG_MESSAGE("Clamping " + mesh.getName() + " subdivision level to " + std::to_string(limits.maxLevel) +
                       ".");
    return std::min(requested, limits.maxLevel);
}

// Every face corner carries its own face-varying value, so each face is a
// face-varying island. All face-varying data share that one topology: one
// channel serves "u", "v" and the base face index alike.
std::unique_ptr<Far::TopologyRefiner> refine(MeshInput const& input, std::vector<int> const& cornerValues, int level)
{
    // The descriptor holds plain pointers to this channel, to cornerValues and to the mesh's
    // arrays, so all of them must outlive the Create call below.
    Descriptor::FVarChannel channel;
    channel.numValues = static_cast<int>(cornerValues.size());
    channel.valueIndices = cornerValues.data();

    Descriptor descriptor;
    descriptor.numVertices = static_cast<int>(input.pointCount);
    descriptor.numFaces = static_cast<int>(input.faceCounts->size());
    descriptor.numVertsPerFace = input.faceCounts->data();
    descriptor.vertIndicesPerFace = input.vertexIds->data();
    descriptor.numFVarChannels = 1;
    descriptor.fvarChannels = &channel;

    Sdc::Options options;
    // Open borders are refined as smooth curves and their corners are not pinned. Face-varying
    // values are interpolated linearly along island borders, which here means along the edges of
    // each base face.
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_BOUNDARIES);
    options.SetCreasingMethod(Sdc::Options::CREASE_UNIFORM);
    options.SetTriangleSubdivision(Sdc::Options::TRI_SUB_CATMARK);

    RefinerFactory::Options factoryOptions(Sdc::SCHEME_CATMARK, options);
    // Corner counts and vertex ids have already been tested by checkTopology. A null refiner is
    // still possible and is passed on for the caller to report.
    factoryOptions.validateFullTopology = false;
    std::unique_ptr<Far::TopologyRefiner> refiner(RefinerFactory::Create(descriptor, factoryOptions));
    if (!refiner)
        return refiner;

    Far::TopologyRefiner::UniformOptions uniform(level);
    // collectFaces reads its faces from the last level, so complete topology is requested there.
    uniform.fullTopologyInLastLevel = true;
    // Vertices descended from vertices are numbered ahead of those made for faces and edges, so a
    // base vertex keeps its index through the levels.
    uniform.orderVerticesFromFacesFirst = false;
    refiner->RefineUniform(uniform);
    return refiner;
}

// Builds one stencil per vertex, or per face-varying value, of the last level. Intermediate levels
// are factored away, so the weights apply directly to base mesh values, and neither those levels
// nor the control values get entries of their own. Stencil i therefore belongs to value i of the
// refined level, which buildRefinedMesh confirms by comparing counts.
std::unique_ptr<StencilTable const> makeStencils(Far::TopologyRefiner const& refiner, bool faceVarying)
{
    Far::StencilTableFactoryReal<float>::Options options;
    options.interpolationMode = faceVarying ? Far::StencilTableFactoryReal<float>::INTERPOLATE_FACE_VARYING
                                            : Far::StencilTableFactoryReal<float>::INTERPOLATE_VERTEX;
    // evalStencil looks stencils up in any order and needs the offsets to find where each one
    // starts.
    options.generateOffsets = true;
    options.generateControlVerts = false;
    options.generateIntermediateLevels = false;
    options.factorizeIntermediateLevels = true;
    options.maxLevel = 10;
    // The single channel that refine declares.
    options.fvarChannel = 0;
    return std::unique_ptr<StencilTable const>(Far::StencilTableFactoryReal<float>::Create(refiner, options));
}

// Weighted sum of the source values for one stencil.
template <typename T>
T evalStencil(StencilTable const& table, int stencil, T const* source)
{
    // A stencil is a slice of the shared index and weight arrays. With indices {2, 5}, weights
    // {0.25, 0.75} and source values 4 at 2 and 8 at 5, the sum is 1 + 6 = 7.
    int const size = table.GetSizes()[stencil];
    int const offset = table.GetOffsets()[stencil];
    int const* indices = table.GetControlIndices().data() + offset;
    float const* weights = table.GetWeights().data() + offset;
    T sum = AttributeDetail::Traits<T>::zero();
    for (int j = 0; j < size; ++j)
        sum += source[indices[j]] * weights[j];
    return sum;
}

// The source must hold one value per base vertex or per base corner, matching the kind of table;
// gatherInput has checked this for the mesh's attributes. Each task writes its own slots of a
// result sized beforehand, so no locking is needed.
template <typename T>
std::vector<T> applyStencils(StencilTable const& table, std::vector<T> const& source)
{
    int const count = table.GetNumStencils();
    std::vector<T> result(static_cast<std::size_t>(count));
    tbb::parallel_for(tbb::blocked_range<int>(0, count, kStencilGrain), [&](tbb::blocked_range<int> const& range) {
        T const* values = source.data();
        for (int i = range.begin(); i != range.end(); ++i)
            result[static_cast<std::size_t>(i)] = evalStencil(table, i, values);
    });
    return result;
}

// Stores the values as the single sample of a static attribute, written at time 0. The list is
// moved from, so the caller must not read it afterwards.
template <typename T>
void addStatic(GeoObject& object, std::string const& name, AttributeTypes::DetailType detail, std::vector<T>&& values,
               int flags = 0)
{
    auto attribute = std::make_shared<Attribute<T>>(detail, AttributeTypes::Static);
    attribute->writable(0.0f) = std::move(values);
    attribute->setFlags(flags);
    object.addAttribute(name, attribute);
}

// The refined faces and everything stored per face or per face corner.
struct RefinedFaces
{
    std::vector<int> counts;
    std::vector<int> vertexIds;
    std::vector<int> baseFace;                       // only with element sets
    std::vector<std::vector<float>> faceVarying;     // per corner, one list per face-varying attribute
};

// Works in two passes: a serial one sums the face sizes into offsets, then a parallel one fills
// the corner arrays, with each face writing its own span. A null baseFaceOfCorner leaves baseFace
// empty.
RefinedFaces collectFaces(Far::TopologyLevel const& level, StencilTable const& faceVaryingStencils,
                          std::vector<std::vector<float>> const& faceVaryingValues,
                          std::vector<float> const* baseFaceOfCorner, int baseFaceCount)
{
    RefinedFaces faces;
    int const faceCount = level.GetNumFaces();
    faces.counts.resize(static_cast<std::size_t>(faceCount));
    // One entry more than there are faces, so the last one is the total. Two quads give {0, 4, 8}:
    // face 1 writes corners 4 to 7, and 8 is the corner count.
    std::vector<std::size_t> offsets(static_cast<std::size_t>(faceCount) + 1, 0);
    for (int f = 0; f < faceCount; ++f)
    {
        faces.counts[f] = level.GetFaceVertices(f).size();
        offsets[f + 1] = offsets[f] + static_cast<std::size_t>(faces.counts[f]);
    }
    std::size_t const cornerCount = offsets.back();
    faces.vertexIds.resize(cornerCount);
    faces.faceVarying.assign(faceVaryingValues.size(), std::vector<float>(cornerCount));
    if (baseFaceOfCorner)
        faces.baseFace.resize(static_cast<std::size_t>(faceCount));

    tbb::parallel_for(tbb::blocked_range<int>(0, faceCount, kFaceGrain), [&](tbb::blocked_range<int> const& range) {
        for (int f = range.begin(); f != range.end(); ++f)
        {
            Far::ConstIndexArray const vertices = level.GetFaceVertices(f);
            // Runs parallel to the face's vertices: entry c is the face-varying value at corner c,
            // and it indexes the lists that applyStencils produced.
            Far::ConstIndexArray const values = level.GetFaceFVarValues(f, 0);
            std::size_t const first = offsets[f];
            for (int c = 0; c < vertices.size(); ++c)
            {
                faces.vertexIds[first + c] = vertices[c];
                for (std::size_t a = 0; a < faceVaryingValues.size(); ++a)
                    faces.faceVarying[a][first + c] = faceVaryingValues[a][values[c]];
            }
            // One corner is enough, since the whole refined face lies within one base face and all
            // its corners would yield the same number.
            if (baseFaceOfCorner)
            {
                // Each refined value blends the corners of a single base face
                // with weights summing to one; rounding absorbs the error of
                // that sum.
                float const index = evalStencil(faceVaryingStencils, values[0], baseFaceOfCorner->data());
                // A blend for base face 3 may come out as 2.9999998; rounding restores 3, where a
                // plain cast would give 2.
                long const rounded = std::lround(index);
                // Keeps the number a valid base face index, from 0 to baseFaceCount - 1.
                faces.baseFace[f] = static_cast<int>(std::min<long>(std::max<long>(rounded, 0), baseFaceCount - 1));
            }
        }
    });
    return faces;
}

// Expects input that gatherInput has accepted and a level of at least 1. Returns null once a
// failure has been logged. The new mesh carries just the attributes added at the end of this
// function; others on the source are not copied.
std::shared_ptr<GeoObject> buildRefinedMesh(GeoObject const& mesh, MeshInput const& input, int level)
{
    std::size_t const cornerCount = input.vertexIds->size();
    // The identity mapping makes each corner its own face-varying value: two quads sharing an edge
    // have values 0 to 7, with nothing shared along it. It also lets a list ordered by base corner
    // serve directly as stencil source.
    std::vector<int> cornerValues(cornerCount);
    for (std::size_t i = 0; i < cornerCount; ++i)
        cornerValues[i] = static_cast<int>(i);

    std::unique_ptr<Far::TopologyRefiner> refiner = refine(input, cornerValues, level);
    if (!refiner)
    {
        reportUnusable(mesh, "its topology was refused");
        return {};
    }
    // The refiner is only read from here on: both tables are built at once.
    std::unique_ptr<StencilTable const> vertexStencils, faceVaryingStencils;
    tbb::parallel_invoke([&] { vertexStencils = makeStencils(*refiner, false); },
                         [&] { faceVaryingStencils = makeStencils(*refiner, true); });
    Far::TopologyLevel const& refined = refiner->GetLevel(level);
    // The refined faces index straight into the stencil results, so a table with a different
    // number of entries would give wrong or out-of-range lookups.
    if (!vertexStencils || !faceVaryingStencils ||
        vertexStencils->GetNumStencils() != refined.GetNumVertices() ||
        faceVaryingStencils->GetNumStencils() != refined.GetNumFVarValues(0))
    {
        reportUnusable(mesh, "its refinement tables could not be built");
        return {};
    }

    std::vector<std::vector<float>> faceVaryingValues;
    for (auto const& data : input.faceVaryingData)
        faceVaryingValues.push_back(applyStencils(*faceVaryingStencils, valuesOf<float>(*data.attribute)));

    // Gives every base corner the number of its face, as a float so that the face-varying stencils
    // can carry it to the refined faces. Face counts {4, 3} give {0, 0, 0, 0, 1, 1, 1}.
    std::vector<float> baseFaceOfCorner;
    if (!input.elementSets.empty())
    {
        baseFaceOfCorner.reserve(cornerCount);
        for (std::size_t f = 0; f < input.faceCounts->size(); ++f)
            baseFaceOfCorner.insert(baseFaceOfCorner.end(), static_cast<std::size_t>((*input.faceCounts)[f]),
                                    static_cast<float>(f));
    }
    RefinedFaces faces =
        collectFaces(refined, *faceVaryingStencils, faceVaryingValues,
                     input.elementSets.empty() ? nullptr : &baseFaceOfCorner,
                     static_cast<int>(input.faceCounts->size()));

    auto result = std::make_shared<GeoObject>(mesh.getName(), GeometryType::Mesh);
    addStatic(*result, GeoObject::kNumFaceVertices, AttributeTypes::Face, std::move(faces.counts));
    addStatic(*result, GeoObject::kVertexId, AttributeTypes::FaceVarying, std::move(faces.vertexIds));
    // Set contents are copied without renumbering, and "faceIndex", added below, links each
    // refined face to the base face it came from.
    for (auto const& set : input.elementSets)
        addStatic(*result, set.name, AttributeTypes::Set, std::vector<int>(valuesOf<int>(*set.attribute)),
                  AttributeTypes::FaceSet);
    if (!input.elementSets.empty())
        addStatic(*result, kFaceIndex, AttributeTypes::Face, std::move(faces.baseFace));
    for (auto const& data : input.vertexData)
    {
        // gatherInput admits just vector and float attributes to this list, which is what makes
        // the float cast in the other branch valid.
        if (data.attribute->type() == AttributeTypes::Vector)
            addStatic(*result, data.name, AttributeTypes::Vertex,
                      applyStencils(*vertexStencils, valuesOf<Imath::V3f>(*data.attribute)));
        else
            addStatic(*result, data.name, AttributeTypes::Vertex,
                      applyStencils(*vertexStencils, valuesOf<float>(*data.attribute)));
    }
    for (std::size_t a = 0; a < input.faceVaryingData.size(); ++a)
        addStatic(*result, input.faceVaryingData[a].name, AttributeTypes::FaceVarying,
                  std::move(faces.faceVarying[a]));
    return result;
}

} // namespace

// Starts from the defaults in Limits and overrides a field when its environment variable is set.
zkQuorSubdivision::Limits zkQuorSubdivision::Limits::fromEnvironment()
{
    Limits limits;
    if (char const* text = std::getenv("QUOR_MAX_SUBDIVISIONS"))
    {
        // Text without a leading number reads as 0, and a limit of 0 or less turns subdivision
        // off, because refinementLevel returns the smaller of request and limit.
        long const value = std::strtol(text, nullptr, 10);
        // Clamped while still a long, so that the narrowing to int cannot wrap a huge number into
        // a different limit.
        limits.maxLevel = static_cast<int>(std::max<long>(std::min<long>(value, kHighestLevel), INT_MIN));
    }
    // Just the first character counts: "1" and "10" turn the message on, while "0", "true" and an
    // empty value turn it off.
    if (char const* text = std::getenv("QUOR_WARN_HIGH_SUBDIVISIONS"))
        limits.warnWhenClamped = text[0] == '1';
    return limits;
}

// 0 allows every evaluation mode; another value allows just the mode equal to it. With 2, mode 2
// passes and mode 1 does not.
bool zkQuorSubdivision::isAllowed(int subdivisionEvaluation, int evaluationMode)
{
    return subdivisionEvaluation == 0 || subdivisionEvaluation == evaluationMode;
}

bool zkQuorSubdivision::isRequested(GeoObject const& mesh)
{
    // Exactly 1 asks for subdivision; other values do not.
    return mesh.firstValue(kSubd, 0) == 1;
}

// Returns either a new refined mesh or the very pointer it was given, so the result is null only
// for a null input. Callers that need to know whether refinement took place can compare the
// pointers.
std::shared_ptr<GeoObject> zkQuorSubdivision::subdivideMesh(std::shared_ptr<GeoObject> const& mesh,
                                                           Limits const& limits)
{
    if (!mesh)
        return mesh;
    int const level = refinementLevel(*mesh, limits);
    if (level <= 0)
        return mesh;
    // A mesh without faces has nothing to refine. Leaving here keeps it from being logged as an
    // error by the checks that follow.
    auto faceCounts = mesh->getAttributeAs<int>(GeoObject::kNumFaceVertices);
    if (faceCounts && faceCounts->readable(faceCounts->time()).empty())
        return mesh;

    MeshInput input;
    if (!gatherInput(*mesh, input))
        return mesh;
    try
    {
        // A refined body mesh is cached for later evaluations: every pass of
        // the refinement runs to the end, also when the evaluation that asked
        // for it is being cancelled.
        std::shared_ptr<GeoObject> result;
        ZK::runWhole([&] { result = buildRefinedMesh(*mesh, input, level); });
        // A null result has already been reported by buildRefinedMesh, so the fallback adds no
        // second message.
        return result ? result : mesh;
    }
    catch (std::exception const& e)
    {
        // Covers exceptions thrown while refining, such as running out of memory at a high level;
        // the evaluation goes on with the unrefined mesh.
        reportUnusable(*mesh, e.what());
        return mesh;
    }
}

// Returns null for a missing mesh or when the function object is not valid, so callers must test
// the result. The mesh is taken by value because the local pointer may be switched to the refined
// mesh.
std::shared_ptr<GeoTriMeshFn> zkQuorSubdivision::buildMesh(std::shared_ptr<GeoObject> mesh, int subdivisionEvaluation,
                                                           int evaluationMode, bool useCurrentPose,
                                                           Limits const& limits)
{
    if (!mesh)
        return {};
    // Must come before the attribute names are chosen, since they are looked up on the mesh that
    // is finally used. A refined mesh has both "Pundef" and "Nundef", as gatherInput insists on
    // them.
    if (isAllowed(subdivisionEvaluation, evaluationMode) && isRequested(*mesh))
        mesh = subdivideMesh(mesh, limits);

    bool const restPose = !useCurrentPose;
    // Position and normal fall back separately: a rest pose request on a mesh with "Pundef" but no
    // "Nundef" uses "Pundef" together with "N".
    std::string const position = restPose && mesh->hasAttribute("Pundef") ? "Pundef" : "P";
    std::string const normal = restPose && mesh->hasAttribute("Nundef") ? "Nundef" : "N";
    auto function = std::make_shared<GeoTriMeshFn>(mesh, position, normal);
    // Validity is settled before buildTransforms, which therefore runs on a valid function object
    // only.
    if (!function->isValid())
        return {};
    function->buildTransforms();
    return function;
}
