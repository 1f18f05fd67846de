#include "samplers/zkQuorNoiseSampler.h"

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"

namespace ZK
{

std::shared_ptr<QuorTypeFactory> const QuorNoiseSampler::factory = QuorTypeFactory::create<QuorNoiseSampler>();

char const* const QuorNoiseSampler::inputTypeEnum[] = {"Scalar", "XY", "XYZ", "XYZ + Time", nullptr};
char const* const QuorNoiseSampler::outputTypeEnum[] = {"Scalar", "Vector", nullptr};

QuorNoiseSampler::QuorNoiseSampler()
{
    m_algorithm = createParameterString("algorithm", "noise", "Algorithm", kUIDefault);
    m_inputDimensions = createParameterInt("inputDimensions", 3, "Input Type", kUIDefault);
    m_inputDimensions->setEnumOptions(inputTypeEnum);
    m_outputDimensions = createParameterInt("outputDimensions", 1, "Output Type", kUIDefault);
    m_outputDimensions->setEnumOptions(outputTypeEnum);
    createParameterVector("position", "[$s, $t, 0]", "Position", kUIDefault);
    createParameterVector("time", "$time", "Time", kUIDefault);
    createParameterFloat("scale", "1", "Scale", kUIDefault);
    createParameterVector("offset", "[0, 0, 0]", "Offset", kUIDefault);
    createParameterInt("fbmOctaves", 6, "fBM Octaves", kUIDefault);
    createParameterFloat("fbmLacunarity", 2.0f, "fBM Lacunarity", kUIDefault);
    createParameterFloat("fbmGain", 0.5f, "fBM Gain", kUIDefault);
    createOutput("result", "Result", AttributeTypes::Vector);
}

QuorNoiseSampler::~QuorNoiseSampler() = default;

std::shared_ptr<QuorSamplerBinding> QuorNoiseSampler::prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                              int output)
{
    return std::make_shared<QuorNoiseSamplerBinding>(
        std::static_pointer_cast<QuorNoiseSampler>(shared_from_this()), context, output);
}

QuorNoiseSamplerBinding::QuorNoiseSamplerBinding(std::shared_ptr<QuorNoiseSampler> const& sampler,
                                                 std::shared_ptr<QuorSamplerContext> const& context, int output)
    : QuorSamplerBinding(sampler, context, output),
      m_source(std::make_unique<QuorNoiseSamplerBindingParameterSource>(*this))
{
    if (!sampler)
        return;
    m_algorithmName = sampler->algorithmParameter()->asString();
    m_inputDimensions = sampler->inputDimensionsParameter()->asInt();
    m_outputDimensions = sampler->outputDimensionsParameter()->asInt();
    m_algorithm = QuorNoise::global()->find(m_algorithmName);
    m_position = getParameterBinding("position");
    m_time = getParameterBinding("time");
    m_scale = getParameterBinding("scale");
    m_offset = getParameterBinding("offset");
    m_fbmOctaves = getParameterBinding("fbmOctaves");
    m_fbmLacunarity = getParameterBinding("fbmLacunarity");
    m_fbmGain = getParameterBinding("fbmGain");
}

QuorNoiseSamplerBinding::~QuorNoiseSamplerBinding() = default;

QuorSample QuorNoiseSamplerBinding::evaluate()
{
    if (output() != 0 || !m_algorithm)
        return QuorSample();
    if (!m_hoisted)
        m_hoistConstants();
    return QuorNoise::global()->evaluate(m_algorithm, m_source.get());
}

namespace
{

bool independent(std::shared_ptr<QuorSamplerBinding> const& binding)
{
    return !binding || binding->independentOfElement();
}

} // namespace

bool QuorNoiseSamplerBinding::evaluateRange(int const* index, int first, int count, Imath::V3f* out)
{
    if (output() != 0 || !m_algorithm || !m_position || count < 0)
        return false;
    if (!m_hoisted)
        m_hoistConstants();
    if (m_rangeUsable < 0)
        m_rangeUsable = m_constantScale && m_constantOffset && independent(m_time) && independent(m_fbmOctaves) &&
                                independent(m_fbmLacunarity) && independent(m_fbmGain)
                            ? 1
                            : 0;
    if (m_rangeUsable == 0)
        return false;
    m_rangePositions.resize(static_cast<std::size_t>(count));
    if (!m_position->evaluateRange(index, first, count, m_rangePositions.data()))
        return false;
    for (Imath::V3f& p : m_rangePositions)
        p = p * m_scaleValue + m_offsetValue;
    // Every other input is the same for the whole range: the noise runs over
    // it at once.
    QuorNoise::global()->evaluateRange(m_algorithm, *m_source, m_rangePositions.data(),
                                       static_cast<std::size_t>(count), out);
    return true;
}

void QuorNoiseSamplerBinding::m_hoistConstants()
{
    m_hoisted = true;
    QuorSample value;
    // Without a binding the input reads as zero, the same for every element.
    m_constantScale = !m_scale || m_scale->constantValue(value);
    m_scaleValue = m_scale ? value.asFloat() : 0.0f;
    value = QuorSample();
    m_constantOffset = !m_offset || m_offset->constantValue(value);
    m_offsetValue = m_offset ? value.asVector() : Imath::V3f(0.0f);
}

bool QuorNoiseSamplerBinding::validateSelf()
{
    if (m_algorithm)
        return true;
    if (context())
        context()->error("( " + (sampler() ? sampler()->name() : std::string()) +
                         " ) Unknown noise algorithm: " + m_algorithmName);
    return false;
}

namespace
{

QuorSample m_sample(std::shared_ptr<QuorSamplerBinding> const& binding)
{
    return binding ? binding->evaluate() : QuorSample();
}

} // namespace

Imath::V3f QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::position()
{
    float const s = m_binding.m_constantScale ? m_binding.m_scaleValue : m_sample(m_binding.m_scale).asFloat();
    Imath::V3f const o =
        m_binding.m_constantOffset ? m_binding.m_offsetValue : m_sample(m_binding.m_offset).asVector();
    Imath::V3f const p = m_sample(m_binding.m_position).asVector();
    return p * s + o;
}

float QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::time()
{
    return m_sample(m_binding.m_time).asFloat();
}

int QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::fbmOctaves()
{
    return m_sample(m_binding.m_fbmOctaves).asInt();
}

float QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::fbmLacunarity()
{
    return m_sample(m_binding.m_fbmLacunarity).asFloat();
}

float QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::fbmGain()
{
    return m_sample(m_binding.m_fbmGain).asFloat();
}

} // namespace ZK
