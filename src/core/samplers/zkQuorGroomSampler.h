#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "geometry/zkAttribute.h"
#include "samplers/zkQuorSamplerObjectCache.h"
#include "strands/zkQuorGroomSampleData.h"

class zkQuorParameter;
class zkQuorStrandSystem;

namespace ZK
{

class QuorTypeFactory;

// Drives a parameter from a groom among the graph's inputs: the groom weighted
// sum of one per-strand float attribute (or of the strand lengths) of the
// groom strands nearest to each element's rest position.
class QuorGroomSampler : public QuorSampler
{
public:
    QuorGroomSampler();
    ~QuorGroomSampler() override;

    std::shared_ptr<QuorSamplerBinding> prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                int output) override;
    std::string samplerTypeName() const override { return "groom"; }
    std::string niceName() const override { return "Groom"; }

    std::shared_ptr<zkQuorParameter> const& groomNameParameter() const { return m_groomName; }
    std::shared_ptr<zkQuorParameter> const& attributeNameParameter() const { return m_attributeName; }
    std::shared_ptr<zkQuorParameter> const& sampleCountParameter() const { return m_sampleCount; }

    // The strand system of a groom object, prepared for queries from many
    // threads; one copy serves every binding while the object is unchanged.
    std::shared_ptr<zkQuorStrandSystem> strandSystem(std::shared_ptr<GeoObject> const& groom);

    static std::shared_ptr<QuorTypeFactory> const factory;

private:
    std::shared_ptr<zkQuorParameter> m_groomName;
    std::shared_ptr<zkQuorParameter> m_attributeName;
    std::shared_ptr<zkQuorParameter> m_sampleCount;
    QuorSamplerObjectCache<zkQuorStrandSystem> m_strandSystems;
};

class QuorGroomSamplerBinding : public QuorSamplerBinding
{
public:
    QuorGroomSamplerBinding(std::shared_ptr<QuorGroomSampler> const& sampler,
                            std::shared_ptr<QuorSamplerContext> const& context, int output);
    ~QuorGroomSamplerBinding() override;

    QuorSample evaluate() override;
    // The value at the surface point that data carries.
    QuorSample evaluate(QuorDataType* data) override;
    bool validateSelf() override { return m_valid; }

    std::shared_ptr<zkQuorStrandSystem> const& groom() const { return m_groom; }

private:
    QuorSample weigh(Imath::V3f const& position, Imath::V3f const& normal);

    bool m_valid = false;
    std::shared_ptr<zkQuorStrandSystem> m_groom;
    std::shared_ptr<Attribute<float>> m_attribute;
    bool m_useLength = false;
    std::shared_ptr<Attribute<Imath::V3f>> m_restPositions;
    std::shared_ptr<Attribute<Imath::V3f>> m_restNormals;
    QuorGroomSampleData m_sampleData;
    std::uint64_t m_sampleCount = 0;
    // The groom's per-strand values, read once: the groom is not changed
    // while bindings use it.
    std::vector<float> const* m_values = nullptr;
};

} // namespace ZK
