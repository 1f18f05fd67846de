/*
 * Holds a sampler's config text and output list and gives two ways to notice a change: version
 * adds up change counters, while hash feeds the parameters and the config into a running hash.
 * getTypeInfoFromSampler copies the same data into a plain description.
 */
#include "framework/zkQuorSampler.h"

#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorParameter.h"

namespace ZK
{

QuorSampler::QuorSampler()
{
    setTab("Parameters");
}

QuorSampler::~QuorSampler() = default;

void QuorSampler::setConfig(std::string const& config)
{
    m_config = config;
    // Counts up even when the new text equals the old one.
    m_changes.fetch_add(1, std::memory_order_relaxed);
}

unsigned long QuorSampler::version() const
{
    // With m_changes at 1 and two parameters at versions 3 and 5 the result is 9; one setConfig
    // call makes it 10.
    unsigned long sum = m_changes.load(std::memory_order_relaxed);
    for (int i = 0; i < numParameters(); ++i)
        if (auto const parameter = getParameterPtr(i))
            sum += parameter->version();
    return sum;
}

void QuorSampler::createOutput(std::string const& name, std::string const& label,
                               AttributeTypes::DataType dataType)
{
    m_outputs.emplace_back(name, label, dataType);
}

QuorSamplerOutputInfo QuorSampler::getOutputInfo(int index) const
{
    if (index < 0 || index >= numOutputs())
        return QuorSamplerOutputInfo();
    return m_outputs[static_cast<std::size_t>(index)];
}

QuorSamplerOutputInfo QuorSampler::getOutputInfo(std::string const& name) const
{
    // createOutput accepts a name twice; the first one created is found here.
    for (auto const& output : m_outputs)
        if (output.name == name)
            return output;
    return QuorSamplerOutputInfo();
}

namespace
{
// Samplers whose hash is being fed on this thread. Attachments that lead back
// to a sampler already on this path are not followed again.
thread_local std::vector<QuorSampler const*> t_hashPath;
} // namespace

void QuorSampler::hash(MurmurHash& hash) const
{
    // Only the current path is searched, so a sampler reached through two separate branches is
    // hashed both times. One that leads back to itself adds nothing at the inner visit, not even
    // its config.
    for (QuorSampler const* sampler : t_hashPath)
        if (sampler == this)
            return;
    t_hashPath.push_back(this);
    hashParameters(hash);
    t_hashPath.pop_back();
    // The zero byte marks where the text ends, so even an empty config feeds one byte.
    hash.append(m_config.c_str(), m_config.size() + 1, 1);
}

TypeInfo getTypeInfoFromSampler(std::shared_ptr<QuorSampler> const& sampler)
{
    TypeInfo info;
    if (!sampler)
        return info;
    info.typeName = sampler->samplerTypeName();
    info.niceName = sampler->niceName();
    info.config = sampler->config();
    info.color = Imath::V3f(139.0f, 91.0f, 68.0f);
    info.hidden = sampler->isHidden();
    info.kind = TypeInfo::kSampler;
    for (int i = 0; i < sampler->numOutputs(); ++i)
    {
        QuorSamplerOutputInfo const output = sampler->getOutputInfo(i);
        info.outputs.push_back(OutputInfo{output.name, output.label, output.dataType});
    }
    describeParameters(*sampler, info);
    return info;
}

} // namespace ZK
