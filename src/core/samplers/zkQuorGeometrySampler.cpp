/*
 * Projects each particle or fibre vertex onto a mesh and returns what lies there, expressed in the
 * element's rest frame. The sampler owns the parameters and a cache of mesh function sets, and
 * prepare hands them to a binding. The binding's constructor resolves names, attributes and the
 * mesh once; evaluate then works per element from the indices the context holds. Validity is set
 * at the very end of the constructor, so any early return there leaves a binding whose evaluate
 * yields a default sample.
 */
#include "samplers/zkQuorGeometrySampler.h"

#include <Imath/ImathMatrix.h>

#include "framework/zkQuorNodeGraph.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"

namespace ZK
{

std::shared_ptr<QuorTypeFactory> const QuorGeometrySampler::factory =
    QuorTypeFactory::create<QuorGeometrySampler>();

// Order must follow the Mode enum, because the position of a label is the value stored in "mode":
// label 3, "Distance", is kDistance. The null entry ends the list.
char const* const QuorGeometrySampler::modeEnum[] = {
    "Closest Point", "Closest Normal", "Vector To Closest Point", "Distance", "Face Index", "Attribute", nullptr};

QuorGeometrySampler::QuorGeometrySampler()
{
    m_geometryName = createParameterString("geometry", "", "Geometry", kUIObjectList);
    m_mode = createParameterInt("mode", 0, "Mode", kUIDefault);
    m_attributeName = createParameterString("attribute", "", "Attribute", kUIDefault);
    m_mode->setEnumOptions(modeEnum);
    // One vector output serves every mode; distance, face index and float attributes build their
    // sample from a single float.
    createOutput("result", "Result", AttributeTypes::Vector);
}

QuorGeometrySampler::~QuorGeometrySampler() = default;

std::shared_ptr<QuorSamplerBinding> QuorGeometrySampler::prepare(
    std::shared_ptr<QuorSamplerContext> const& context, int output)
{
    // shared_from_this requires that the sampler is already owned by a shared_ptr, so prepare
    // cannot serve one created on the stack.
    return std::make_shared<QuorGeometrySamplerBinding>(
        std::static_pointer_cast<QuorGeometrySampler>(shared_from_this()), context, output);
}

std::shared_ptr<GeoTriMeshFn> QuorGeometrySampler::meshFunctionSet(std::shared_ptr<GeoObject> const& mesh)
{
    // The result of getKdTree is dropped: it is called so that the tree exists before any binding
    // receives the set.
    return m_meshes.get(mesh, [&mesh] {
        auto functionSet = std::make_shared<GeoTriMeshFn>(mesh, "P", "N");
        functionSet->getKdTree();
        return functionSet;
    });
}

QuorGeometrySamplerBinding::QuorGeometrySamplerBinding(std::shared_ptr<QuorGeometrySampler> const& sampler,
                                                       std::shared_ptr<QuorSamplerContext> const& context,
                                                       int output)
    : QuorSamplerBinding(sampler, context, output)
{
    if (!sampler || !context)
        return;
    std::string const geometryName = sampler->geometryNameParameter()->asString();
    std::string const attributeName = sampler->attributeNameParameter()->asString();
    m_mode = sampler->modeParameter()->asInt();
    std::string const prefix = "( " + sampler->name() + " ) ";

    m_object = context->object();
    if (!m_object)
        return;
    GeometryType const type = m_object->getGeometryType();
    if (type != GeometryType::Particles && type != GeometryType::Fibres)
    {
        context->error(prefix + "Unsupported geometry type: " + m_object->getName());
        return;
    }

    std::shared_ptr<QuorNodeGraph> const graph = context->graph();
    std::shared_ptr<GeoObject> const meshObject = graph ? graph->getObject(geometryName) : nullptr;
    // The attribute is checked ahead of the mesh type, and only in this mode. An empty name leaves
    // the binding invalid without an error, while an unknown one is reported.
    if (m_mode == QuorGeometrySampler::kAttribute && meshObject)
    {
        if (attributeName.empty())
            return;
        m_meshAttribute = meshObject->getAttribute(attributeName);
        if (!m_meshAttribute)
        {
            context->error(prefix + "Invalid attribute: " + attributeName);
            return;
        }
        // Values are later looked up by the vertex ids of the triangle hit, so there must be one
        // per mesh point. With 8 points, an attribute of 24 elements is refused.
        std::shared_ptr<Attribute<Imath::V3f>> const meshPositions = meshObject->getAttributeAs<Imath::V3f>("P");
        if (!meshPositions || meshPositions->numElements() != m_meshAttribute->numElements())
        {
            context->error(prefix + "Attribute count doesn't match mesh vertex count: " + attributeName);
            return;
        }
    }
    // A missing object or one that is not a mesh gives an invalid binding and no message.
    if (!meshObject || meshObject->getGeometryType() != GeometryType::Mesh)
        return;

    m_mesh = sampler->meshFunctionSet(meshObject);
    if (!m_mesh || !m_mesh->isValid())
        return;

    m_positions = m_object->getAttributeAs<Imath::V3f>("P");
    m_motionOffsets = m_object->getAttributeAs<Imath::V3f>("motion_offset");
    m_motionRotations = m_object->getAttributeAs<float>("motion_rotation");
    // Fibres need the index of their root vertex in P. For particles this pointer stays null,
    // which evaluate takes as the sign to use the element's own index.
    if (type == GeometryType::Fibres)
        m_rootIndices = m_object->getAttributeAs<int>("rootID");
    if (!m_positions || !m_motionOffsets || !m_motionRotations ||
        (type == GeometryType::Fibres && !m_rootIndices))
        return;

    // Interpolated samples are made now, before many threads read them.
    m_positions->readable(m_positions->time());
    m_motionOffsets->readable(m_motionOffsets->time());
    m_motionRotations->readable(m_motionRotations->time());
    if (m_rootIndices)
        m_rootIndices->readable(m_rootIndices->time());
    if (m_meshAttribute && m_mode == QuorGeometrySampler::kAttribute)
    {
        // The raw pointers refer to arrays owned by the attribute, which m_meshAttribute keeps
        // alive. An attribute of another type sets neither pointer; the binding is still valid,
        // but evaluate returns a default sample.
        if (auto const floats = std::dynamic_pointer_cast<Attribute<float>>(m_meshAttribute))
            m_floatValues = &floats->readable(floats->time());
        else if (auto const vectors = std::dynamic_pointer_cast<Attribute<Imath::V3f>>(m_meshAttribute))
            m_vectorValues = &vectors->readable(vectors->time());
    }
    m_valid = true;
}

QuorGeometrySamplerBinding::~QuorGeometrySamplerBinding() = default;

QuorSample QuorGeometrySamplerBinding::evaluate()
{
    if (!m_valid)
        return QuorSample();
    int const uniform = context()->uniformIndex();
    int const vertex = context()->vertexIndex();
    std::vector<Imath::V3f> const& P = m_positions->readable(m_positions->time());
    std::vector<Imath::V3f> const& offsets = m_motionOffsets->readable(m_motionOffsets->time());
    std::vector<float> const& rotations = m_motionRotations->readable(m_motionRotations->time());
    if (uniform < 0 || vertex < 0)
        return QuorSample();
    std::size_t const u = static_cast<std::size_t>(uniform);
    std::size_t const v = static_cast<std::size_t>(vertex);
    std::size_t r = u;
    if (m_rootIndices)
    {
        std::vector<int> const& roots = m_rootIndices->readable(m_rootIndices->time());
        if (u >= roots.size() || roots[u] < 0)
            return QuorSample();
        r = static_cast<std::size_t>(roots[u]);
    }
    // Each element owns nine consecutive rotation floats, so element 2 reads entries 18 to 26 and
    // needs at least 27 of them.
    if (u >= offsets.size() || 9 * u + 8 >= rotations.size() || r >= P.size() || v >= P.size())
        return QuorSample();

    float const* m = &rotations[9 * u];
    Imath::M33f const M(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    Imath::V3f const& t = offsets[u];
    Imath::V3f const& root = P[r];
    Imath::V3f const& p = P[v];
    // Imath multiplies row vectors from the left. The rotation turns about the root, then the
    // offset is added: root (1,0,0), p (3,0,0), identity M and t (0,1,0) give q (3,1,0).
    Imath::V3f const q = root + (p - root) * M + t;

    Imath::V3f closest, normal, bary;
    int triangle = -1;
    // The triangle index is checked here because it subscripts m_triangles below.
    if (!m_mesh->closestPoint(q, closest, normal, bary, triangle, nullptr) || triangle < 0 ||
        static_cast<std::size_t>(triangle) >= m_mesh->numTriangles())
        return QuorSample();

    // Imath returns the identity for a singular matrix here instead of throwing.
    Imath::M33f const Minv = M.inverse();
    // Undoes the motion in reverse order: offset and root come off before the inverse rotation,
    // and the root is added back last. Continuing the numbers above, a closest point of (3,0,0)
    // becomes (3,-1,0), so the vector from p is (0,-1,0) and the distance 1.
    Imath::V3f const rest = root + (closest - t - root) * Minv;
    Triangle const& hit = m_mesh->m_triangles[static_cast<std::size_t>(triangle)];

    switch (m_mode)
    {
    case QuorGeometrySampler::kClosestPoint:
        return QuorSample(rest);
    case QuorGeometrySampler::kClosestNormal:
    {
        // A normal is a direction, so neither offset nor root applies. It is rescaled to unit
        // length afterwards, and a zero normal stays zero instead of being divided by zero.
        Imath::V3f const n = normal * Minv;
        float const length = n.length();
        return QuorSample(length > 0.0f ? n / length : Imath::V3f(0.0f));
    }
    case QuorGeometrySampler::kVectorToClosestPoint:
        return QuorSample(rest - p);
    case QuorGeometrySampler::kDistance:
        return QuorSample((rest - p).length());
    case QuorGeometrySampler::kFaceIndex:
        return QuorSample(static_cast<float>(hit.m_faceIndex));
    case QuorGeometrySampler::kAttribute:
    {
        // Barycentric weights blend the three corner values: weights 0.5, 0.25, 0.25 on 4, 8, 0
        // give 4. A negative id turns into a huge unsigned number and fails the size tests.
        std::size_t const i0 = static_cast<std::size_t>(hit.m_vertexIds[0]);
        std::size_t const i1 = static_cast<std::size_t>(hit.m_vertexIds[1]);
        std::size_t const i2 = static_cast<std::size_t>(hit.m_vertexIds[2]);
        if (m_floatValues && i0 < m_floatValues->size() && i1 < m_floatValues->size() && i2 < m_floatValues->size())
        {
            std::vector<float> const& a = *m_floatValues;
            return QuorSample(bary[0] * a[i0] + bary[1] * a[i1] + bary[2] * a[i2]);
        }
        if (m_vectorValues && i0 < m_vectorValues->size() && i1 < m_vectorValues->size() &&
            i2 < m_vectorValues->size())
        {
            std::vector<Imath::V3f> const& a = *m_vectorValues;
            return QuorSample(a[i0] * bary[0] + a[i1] * bary[1] + a[i2] * bary[2]);
        }
        // Reached when the attribute is neither float nor vector, or when a corner id lies outside
        // its values.
        return QuorSample();
    }
    default:
        return QuorSample();
    }
}

} // namespace ZK
