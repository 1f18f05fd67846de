/*
 * Computes a weighted sum of a per-strand value over groom strands chosen for a rest position and
 * normal. The sampler holds the parameters and shares one prepared strand system per groom, while
 * each binding resolves its inputs in the constructor. Both evaluate overloads end in weigh: one
 * takes the point from the element's rest attributes, the other from surface point data passed in.
 * An invalid binding gives a default sample.
 */
#include "samplers/zkQuorGroomSampler.h"

#include "framework/zkQuorNodeGraph.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "strands/zkQuorStrandSystem.h"

namespace ZK
{

std::shared_ptr<QuorTypeFactory> const QuorGroomSampler::factory = QuorTypeFactory::create<QuorGroomSampler>();

QuorGroomSampler::QuorGroomSampler()
{
    m_groomName = createParameterString("groom", "", "Groom", kUIObjectList);
    m_attributeName = createParameterString("attribute", "", "Attribute", kUIDefault);
    m_sampleCount = createParameterInt("sampleCount", static_cast<int>(zkQuorStrandSystem::DefaultStrandWeightCount),
                                       "Sample Count", kUIDefault);
    createOutput("result", "Result", AttributeTypes::Float);
}

QuorGroomSampler::~QuorGroomSampler() = default;

std::shared_ptr<QuorSamplerBinding> QuorGroomSampler::prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                              int output)
{
    return std::make_shared<QuorGroomSamplerBinding>(
        std::static_pointer_cast<QuorGroomSampler>(shared_from_this()), context, output);
}

std::shared_ptr<zkQuorStrandSystem> QuorGroomSampler::strandSystem(std::shared_ptr<GeoObject> const& groom)
{
    // Preparation happens inside the maker, so a system is ready for threads before any binding
    // can see it.
    return m_strandSystems.get(groom, [&groom] {
        auto system = std::make_shared<zkQuorStrandSystem>(groom);
        system->prepareForThreading();
        return system;
    });
}

QuorGroomSamplerBinding::QuorGroomSamplerBinding(std::shared_ptr<QuorGroomSampler> const& sampler,
                                                 std::shared_ptr<QuorSamplerContext> const& context, int output)
    : QuorSamplerBinding(sampler, context, output)
{
    if (!sampler || !context)
        return;
    std::string const groomName = sampler->groomNameParameter()->asString();
    std::string const attributeName = sampler->attributeNameParameter()->asString();
    // A negative count asks for every strand.
    m_sampleCount = static_cast<std::uint64_t>(static_cast<std::int64_t>(sampler->sampleCountParameter()->asInt()));
    if (groomName.empty() || attributeName.empty())
        return;

    std::string const prefix = "( " + sampler->name() + " ) ";
    std::shared_ptr<GeoObject> const object = context->object();
    if (object)
    {
        m_restPositions = object->getAttributeAs<Imath::V3f>("Pundef");
        m_restNormals = object->getAttributeAs<Imath::V3f>("Nundef");
    }
    // A missing object also ends up here, since both pointers are then still null. The rest
    // attributes are required even if only the surface point overload will be used.
    if (!m_restPositions || !m_restNormals)
    {
        context->error(prefix + "Invalid object data.");
        return;
    }

    std::shared_ptr<QuorNodeGraph> const graph = context->graph();
    std::shared_ptr<GeoObject> const groomObject = graph ? graph->getObject(groomName) : nullptr;
    // A missing object or one that holds no strands leaves the binding invalid without an error.
    if (!groomObject || groomObject->getGeometryType() != GeometryType::Strands)
        return;

    m_groom = sampler->strandSystem(groomObject);
    if (!m_groom || m_groom->systemType != 0)
    {
        context->error(prefix + "Unable to bind to " + groomName);
        return;
    }
    // "length" is a reserved name: it selects the strands' own lengths, and a groom attribute of
    // that name is not looked up. m_values stays null in this case, so weigh has to test
    // m_useLength before touching it.
    if (attributeName == "length")
    {
        m_useLength = true;
        m_valid = true;
        return;
    }
    m_attribute = m_groom->strandAttributes.getAttributeAs<float>(attributeName);
    if (!m_attribute)
    {
        context->error(prefix + groomName + " doesn't have an attribute named " + attributeName);
        return;
    }
    // The pointer stays usable because m_attribute keeps the owner of the array alive.
    m_values = &m_attribute->readable(m_attribute->time());
    m_valid = true;
}

QuorGroomSamplerBinding::~QuorGroomSamplerBinding() = default;

QuorSample QuorGroomSamplerBinding::weigh(Imath::V3f const& position, Imath::V3f const& normal)
{
    // m_sampleData is scratch space rewritten by each call, so evaluations of one binding must not
    // overlap.
    m_groom->getWeightValues(position, normal, m_sampleData, m_sampleCount);
    // The count is capped by the weights actually held, which keeps weights[k] in range.
    std::size_t const count = std::min(m_sampleData.count, m_sampleData.weights.size());
    std::size_t const strands = m_groom->strands.size();
    float value = 0.0f;
    for (std::size_t k = 0; k < count; ++k)
    {
        int const index = m_sampleData.guideIndices[k];
        // Skipped entries are not made up for, as the sum is never divided by the total weight.
        // Weights 0.75 and 0.25 on values 2 and 6 give 3; if the second index were negative, the
        // result would be 1.5.
        if (index < 0)
            continue;
        std::size_t const i = static_cast<std::size_t>(index);
        if (m_useLength)
        {
            if (i < strands)
                value += m_sampleData.weights[k] * m_groom->strands[i].length;
        }
        else if (i < m_values->size())
        {
            value += m_sampleData.weights[k] * (*m_values)[i];
        }
    }
    return QuorSample(value);
}

QuorSample QuorGroomSamplerBinding::evaluate()
{
    if (!m_valid || output() != 0)
        return QuorSample();
    // The uniform index picks the rest point, so calls with the same uniform index use the same
    // position and normal.
    int const index = context()->uniformIndex();
    std::vector<Imath::V3f> const& positions = m_restPositions->readable(m_restPositions->time());
    std::vector<Imath::V3f> const& normals = m_restNormals->readable(m_restNormals->time());
    if (index < 0 || static_cast<std::size_t>(index) >= positions.size() ||
        static_cast<std::size_t>(index) >= normals.size())
        return QuorSample();
    return weigh(positions[static_cast<std::size_t>(index)], normals[static_cast<std::size_t>(index)]);
}

QuorSample QuorGroomSamplerBinding::evaluate(QuorDataType* data)
{
    // The cast yields null for null data and for data of another type, and both then return a
    // default sample.
    auto const* point = dynamic_cast<QuorSurfacePointData*>(data);
    if (!point || !m_valid || output() != 0)
        return QuorSample();
    return weigh(point->position, point->normal);
}

} // namespace ZK
