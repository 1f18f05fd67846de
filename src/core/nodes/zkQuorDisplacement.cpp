#include "nodes/zkQuorDisplacement.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <emmintrin.h>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "execution/zkQuorSubdivision.h"
#include "foundation/zkConvert.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkFourPoints.h"
#include "geometry/zkGeoTriMeshFn.h"

using Imath::V3f;

namespace
{

char const* const s_vectorSpaceOptions[] = {"Object", "Tangent", nullptr};

// The evaluation settings that decide whether meshes are subdivided; without
// a context, those of the base context.
void evaluationSettings(std::shared_ptr<zkQuorApplicationContext> const& context, int& subdivisionEvaluation,
                        int& evaluationMode)
{
    subdivisionEvaluation = context ? context->subdivisionEvaluation() : 2;
    evaluationMode = context ? context->evaluationMode() : 2;
}

// The node type, declared once.
struct DisplacementParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> weight = addFloat("weight", "Weight", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> amount = addFloat("amount", "Amount", 0.0f).soft(-5.0f, 5.0f);
    ZK::DeclaredParameter<Imath::V3f> direction = addVector("direction", "Direction", "$N");
    ZK::DeclaredParameter<bool> normalizeDirection = addBoolean("normalizeDirection", "Normalize Direction", true);
    ZK::DeclaredParameter<bool> recomputeNormals = addBoolean("recomputeNormals", "Recompute Normals", true);
    ZK::DeclaredParameter<int> vectorSpace = addInt("vectorSpace", "Space", zkQuorDisplacement::kObjectSpace).options(s_vectorSpaceOptions);
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorDisplacement::factory = ZK::QuorTypeFactory::create<zkQuorDisplacement>();

ZK::NodeDeclaration const& zkQuorDisplacement::declaration()
{
    static ZK::NodeDeclaration const declaration{"displacement", "Displacement", 1, 1, false, {"Input 0"},
                                                ZK::Accepts::MeshesParticlesAndFibres, ZK::declared<DisplacementParameters>()};
    return declaration;
}

zkQuorDisplacement::~zkQuorDisplacement() = default;

bool zkQuorDisplacement::preObject()
{
    m_tables = Tables();
    Tables tables;
    DataBlock& block = *getDataBlock();
    std::shared_ptr<ZK::GeoObject> const object = block.object();
    if (!gatherElements(tables, *object))
        return false;
    ZK::selectFirstElement(block);
    if (readParameters()(ZK::declared<DisplacementParameters>().vectorSpace) == kTangentSpace)
    {
        // The tangent frame is the only use of "N": in object space the
        // direction may be any vector, and "$N" reads the normal itself.
        std::string problem;
        tables.N = ZK::Modifiers::requiredValues<V3f>(*object, "N", tables.count, problem);
        if (!ZK::Modifiers::acceptObject(*this, *object, problem) || !prepareTangents(tables, object))
            return false;
    }
    m_tables = std::move(tables);
    return true;
}

// The element arrays: points, or strands; "id" when it fits.
bool zkQuorDisplacement::gatherElements(Tables& tables, ZK::GeoObject const& object)
{
    std::string problem;
    tables.fibres = object.getGeometryType() == ZK::GeometryType::Fibres;
    if (tables.fibres)
    {
        if (tables.strands.gather(object, problem))
        {
            tables.count = tables.strands.count();
            tables.P = tables.strands.P;
        }
    }
    else
    {
        auto const positions = object.getAttributeAs<V3f>(ZK::GeoObject::kPositions);
        if (positions)
        {
            tables.P = &ZK::writableValues(*positions);
            tables.count = tables.P->size();
        }
        else
        {
            problem = ZK::Modifiers::missingAttribute("vector", "P");
        }
    }
    tables.id = ZK::readableValues<float>(object, "id", tables.count);
    return ZK::Modifiers::acceptObject(*this, object, problem);
}

bool zkQuorDisplacement::prepareTangents(Tables& tables, std::shared_ptr<ZK::GeoObject> const& object)
{
    std::size_t const count = tables.count;
    auto const usable = [count](std::shared_ptr<ZK::Attribute<V3f>> const& attribute) {
        return attribute && attribute->readable(attribute->time()).size() >= count ? attribute : nullptr;
    };
    tables.du = usable(object->getAttributeAs<V3f>("du"));
    tables.dv = usable(object->getAttributeAs<V3f>("dv"));
    bool const found = tables.du && tables.dv;
    if (tables.fibres && !found)
    {
        error("No surface tangents on input fibres (" + object->getName() +
              "), please inherit du and dv attributes in any upstream Grow nodes.");
        return false;
    }
    if (object->getGeometryType() == ZK::GeometryType::Mesh && !found)
    {
        computeMeshTangents(tables, object);
        tables.du = usable(tables.du);
        tables.dv = usable(tables.dv);
    }
    if (!tables.du || !tables.dv)
    {
        error("No surface tangent data!");
        return false;
    }
    tables.duValues = &tables.du->readable(tables.du->time());
    tables.dvValues = &tables.dv->readable(tables.dv->time());
    return true;
}

// Per-point "du" and "dv" of a mesh from its texture coordinates: the
// normalised sums of dP/du and dP/dv of the triangles around each point.
void zkQuorDisplacement::computeMeshTangents(Tables& tables, std::shared_ptr<ZK::GeoObject> const& object)
{
    ZK::GeoTriMeshFn mesh(object, "P", "N");
    std::size_t const count = mesh.numVertices();
    tables.du = object->addAttribute<V3f>("du", ZK::AttributeTypes::Vertex, count, ZK::AttributeTypes::Static);
    tables.dv = object->addAttribute<V3f>("dv", ZK::AttributeTypes::Vertex, count, ZK::AttributeTypes::Static);
    if (count == 0)
        return;
    std::vector<V3f>& du = ZK::writableValues(*tables.du);
    std::vector<V3f>& dv = ZK::writableValues(*tables.dv);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](tbb::blocked_range<std::size_t> const& range) {
            mesh.buildVertexDerivatives(range);
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                if (ZK::TriVertex const* vertex = mesh.getVertexPtr(i))
                {
                    du[i] = vertex->m_dPdu;
                    dv[i] = vertex->m_dPdv;
                }
            }
        },
        tbb::auto_partitioner());
}

namespace
{

// Vertices evaluated at once: the arrays of a piece stay in the cache.
constexpr int kPieceVertices = 1024;

// One point moved along its direction, normalised first or not, in Imath's
// operations: the length the square root of (x x + y y) + z z, or Imath's
// careful length where that is below twice the least normal float, each
// component divided by it unless it is zero, then scaled and added.
inline void displacePoint(V3f& P, V3f direction, float scale, bool normalize)
{
    if (normalize)
        direction.normalize();
    P += direction * scale;
}

// displacePoint over n points, four at a time: the same operations in the
// same order on each lane (square roots and quotients are rounded exactly,
// the lanes as the single values), so the same bits. A group of four with a
// length below the careful one's bound goes point by point. The scale of
// point i is scales[i & scaleMask]: a mask of 0 gives every point the first.
void displacePoints(V3f* P, V3f const* directions, float const* scales, std::size_t scaleMask, int n, bool normalize)
{
    using namespace ZK::FourPoints;
    int i = 0;
    __m128 const oneScale = _mm_set1_ps(scales[0]);
    __m128 const tiny = _mm_set1_ps(2.0f * std::numeric_limits<float>::min());
    for (; i + 4 <= n; i += 4)
    {
        float const* const d = &directions[i].x;
        float* const p = &P[i].x;
        __m128 a = _mm_loadu_ps(d);
        __m128 b = _mm_loadu_ps(d + 4);
        __m128 c = _mm_loadu_ps(d + 8);
        if (normalize)
        {
            __m128 x, y, z;
            components(a, b, c, x, y, z);
            __m128 const length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
            if (_mm_movemask_ps(_mm_cmplt_ps(length2, tiny)) != 0)
            {
                for (int k = i; k < i + 4; ++k)
                    displacePoint(P[k], directions[k], scales[std::size_t(k) & scaleMask], true);
                continue;
            }
            __m128 la, lb, lc;
            spread(_mm_sqrt_ps(length2), la, lb, lc);
            a = _mm_div_ps(a, la);
            b = _mm_div_ps(b, lb);
            c = _mm_div_ps(c, lc);
        }
        __m128 sa, sb, sc;
        if (scaleMask == 0)
            sa = sb = sc = oneScale;
        else
            spread(_mm_loadu_ps(scales + i), sa, sb, sc);
        _mm_storeu_ps(p, _mm_add_ps(_mm_loadu_ps(p), _mm_mul_ps(a, sa)));
        _mm_storeu_ps(p + 4, _mm_add_ps(_mm_loadu_ps(p + 4), _mm_mul_ps(b, sb)));
        _mm_storeu_ps(p + 8, _mm_add_ps(_mm_loadu_ps(p + 8), _mm_mul_ps(c, sc)));
    }
    for (; i < n; ++i)
        displacePoint(P[i], directions[i], scales[std::size_t(i) & scaleMask], normalize);
}

} // namespace

void zkQuorDisplacement::engine(Range const& range)
{
    displace(m_tables, range);
}

namespace
{

// The arrays one range works in, kept from range to range on each thread so
// that they allocate only while they grow.
struct RangeScratch
{
    std::vector<int> elements, roots, owners;
    std::vector<ZK::StrandSlice> slices;
    std::vector<V3f> frameDirections;
    ZK::ParameterValues<V3f> directions;
    ZK::ParameterValues<float> weights, amounts;
    std::vector<V3f> laidOut = std::vector<V3f>(kPieceVertices);
    std::vector<float> pieceScales = std::vector<float>(kPieceVertices);
    bool busy = false;
};

// The calling thread's scratch, or `own` while the thread's is in use (a
// parameter whose evaluation waits on other tasks may run another range on
// this thread meanwhile). Released when it goes.
class ScratchLease
{
public:
    ScratchLease()
    {
        thread_local RangeScratch scratch;
        m_scratch = scratch.busy ? &m_own.emplace() : &scratch;
        m_scratch->busy = true;
    }
    ~ScratchLease() { m_scratch->busy = false; }
    ScratchLease(ScratchLease const&) = delete;
    ScratchLease& operator=(ScratchLease const&) = delete;
    RangeScratch& operator*() const { return *m_scratch; }

private:
    std::optional<RangeScratch> m_own;
    RangeScratch* m_scratch = nullptr;
};

} // namespace

void zkQuorDisplacement::displace(Tables const& tables, Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<DisplacementParameters>();
    ZK::selectFirstElement(block);
    bool const normalize = q(p.normalizeDirection);
    bool const tangentSpace = q(p.vectorSpace) == kTangentSpace && tables.duValues && tables.dvValues;
    ScratchLease const lease;
    RangeScratch& scratch = *lease;

    // The elements displaced (strands, or points of meshes and particles)
    // and the element of each of their vertices. `whole`: every strand of
    // the range is displaced and each begins where the one before ends, so
    // that no two share a vertex.
    std::vector<int>& elements = scratch.elements;
    std::vector<int>& roots = scratch.roots;
    std::vector<int>& owners = scratch.owners;
    std::vector<ZK::StrandSlice>& slices = scratch.slices;
    elements.clear();
    roots.clear();
    slices.clear();
    std::size_t vertexCount = 0;
    bool whole = tables.fibres;
    for (std::size_t e = range.begin(); e != range.end(); ++e)
    {
        if (tables.id && !inGroup(ZK::truncateToInt((*tables.id)[e])))
        {
            whole = false;
            continue;
        }
        // The slice is written in its place field by field: copied whole
        // from where its fields were written, it would wait for their
        // stores each time.
        ZK::StrandSlice& strand = slices.emplace_back();
        strand.root = e;
        strand.count = 1;
        if (tables.fibres && !tables.strands.layout.strand(e, strand))
        {
            slices.pop_back();
            whole = false;
            continue;
        }
        if (slices.size() > 1 && strand.root != slices[slices.size() - 2].end())
            whole = false;
        elements.push_back(static_cast<int>(e));
        roots.push_back(static_cast<int>(strand.root));
        vertexCount += strand.count;
    }
    owners.resize(vertexCount);
    for (std::size_t k = 0, v = 0; k != slices.size(); v += slices[k].count, ++k)
        std::fill_n(owners.begin() + static_cast<std::ptrdiff_t>(v), slices[k].count, elements[k]);
    // In tangent space the direction is read once per element, at its root,
    // in the frame of its "du", "N" and "dv".
    std::vector<V3f>& frameDirections = scratch.frameDirections;
    if (tangentSpace)
    {
        ZK::ParameterValues<V3f>& directions = scratch.directions;
        q(p.direction, ZK::ElementIndices::strands(elements.data(), roots.data(), static_cast<int>(elements.size())),
          directions);
        frameDirections.resize(elements.size());
        for (std::size_t k = 0; k != elements.size(); ++k)
        {
            std::size_t const e = static_cast<std::size_t>(elements[k]);
            V3f const c = directions[k];
            frameDirections[k] = (*tables.duValues)[e] * c.x + (*tables.N)[e] * c.y + (*tables.dvValues)[e] * c.z;
        }
    }

    // The new lengths of whole strands are measured as soon as a piece has
    // displaced their last vertex, while their points are still in the
    // cache; otherwise once the range is done, as a strand may share
    // vertices with one displaced later.
    std::vector<V3f>& P = *tables.P;
    std::vector<float>* const lengths = tables.fibres ? tables.strands.length : nullptr;
    std::size_t measured = 0;
    auto const measureUpTo = [&](std::size_t vertex) {
        for (; measured != slices.size() && slices[measured].end() <= vertex; ++measured)
            (*lengths)[static_cast<std::size_t>(elements[measured])] =
                ZK::polylineLength(P.data() + slices[measured].root, slices[measured].count);
    };

    // Pieces of vertices that follow each other, of elements that follow
    // each other in the vertex arrays.
    ZK::ParameterValues<V3f>& directions = scratch.directions;
    ZK::ParameterValues<float>& weights = scratch.weights;
    ZK::ParameterValues<float>& amounts = scratch.amounts;
    std::vector<V3f>& laidOut = scratch.laidOut;
    std::vector<float>& pieceScales = scratch.pieceScales;
    std::size_t k = 0;
    int owner = 0; // index in owners of vertex slices[k].root
    while (k != elements.size())
    {
        // The run of elements k .. last - 1 whose vertices follow each other.
        std::size_t last = k + 1;
        while (last != elements.size() && slices[last].root == slices[last - 1].end())
            ++last;
        int const first = roots[k];
        int const count = static_cast<int>(slices[last - 1].end() - slices[k].root);
        std::size_t element = k;
        for (int begin = 0; begin < count; begin += kPieceVertices)
        {
            int const n = std::min(kPieceVertices, count - begin);
            ZK::ElementIndices const at = ZK::ElementIndices::vertices(owners.data() + owner + begin, first + begin, n);
            q(p.weight, at, weights);
            q(p.amount, at, amounts);
            // The directions read in place where they vary from vertex to
            // vertex, else laid out per vertex here.
            V3f const* pieceDirections = laidOut.data();
            if (tangentSpace)
            {
                for (int i = 0; i < n; ++i)
                {
                    while (static_cast<std::size_t>(first + begin + i) >= slices[element].end())
                        ++element;
                    laidOut[static_cast<std::size_t>(i)] = frameDirections[element];
                }
            }
            else if (q(p.direction, at, directions).constant())
                std::fill_n(laidOut.begin(), n, directions[0]);
            else
                pieceDirections = directions.data();
            // One scale for the piece where weight and amount are the same
            // at every vertex.
            std::size_t scaleMask = 0;
            if (weights.constant() && amounts.constant())
                pieceScales[0] = amounts[0] * weights[0];
            else
            {
                scaleMask = ~std::size_t(0);
                for (int i = 0; i < n; ++i)
                    pieceScales[static_cast<std::size_t>(i)] =
                        amounts[static_cast<std::size_t>(i)] * weights[static_cast<std::size_t>(i)];
            }
            displacePoints(P.data() + first + begin, pieceDirections, pieceScales.data(), scaleMask, n, normalize);
            if (lengths && whole)
                measureUpTo(static_cast<std::size_t>(first + begin + n));
        }
        owner += count;
        k = last;
    }
    if (lengths && whole)
        measureUpTo(std::numeric_limits<std::size_t>::max());
    else if (lengths)
        for (std::size_t e = range.begin(); e != range.end(); ++e)
        {
            ZK::StrandSlice strand;
            if (tables.strands.layout.strand(e, strand))
                (*lengths)[e] = ZK::polylineLength(P.data() + strand.root, strand.count);
        }
}

void zkQuorDisplacement::postObject()
{
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    bool const mesh = object && object->getGeometryType() == ZK::GeometryType::Mesh;
    m_tables = Tables();
    if (!mesh)
        return;
    if (readParameters()(ZK::declared<DisplacementParameters>().recomputeNormals))
        recomputeNormals(object);
    cacheFunctionSet(object);
}

// New normals from the displaced points, computed over the mesh as it is
// (not a subdivided copy), so that normal i belongs to point i.
void zkQuorDisplacement::recomputeNormals(std::shared_ptr<ZK::GeoObject> const& object)
{
    auto const normals = object->getAttributeAs<V3f>("N");
    if (!normals)
        return;
    ZK::GeoTriMeshFn mesh(object, "P", "N");
    if (!mesh.isValid())
        return;
    mesh.recomputeNormals();
    std::vector<V3f>& N = ZK::writableValues(*normals);
    std::size_t const count = std::min(N.size(), mesh.numVertices());
    for (std::size_t i = 0; i < count; ++i)
        N[i] = mesh.getVertexPtr(i)->m_normal;
}

// Later nodes that ask the output for this mesh's function set get one over
// the displaced mesh.
void zkQuorDisplacement::cacheFunctionSet(std::shared_ptr<ZK::GeoObject> const& object)
{
    int subdivisionEvaluation = 0;
    int evaluationMode = 0;
    evaluationSettings(evaluationContext().application, subdivisionEvaluation, evaluationMode);
    std::shared_ptr<ZK::GeoTriMeshFn> const functionSet = zkQuorSubdivision::buildMesh(
        object, subdivisionEvaluation, evaluationMode, false, zkQuorSubdivision::Limits::fromEnvironment());
    if (functionSet && output())
        output()->addMeshFunctionSet(object->getName(), functionSet);
}
