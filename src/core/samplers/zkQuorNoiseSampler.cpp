/*
 * Feeds scaled and offset positions into a named noise algorithm, one element at a time or over a
 * range. The sampler declares the parameters, and prepare creates a binding whose constructor
 * reads the fixed settings and looks up the algorithm. On the first evaluation hoistConstants
 * notes whether scale and offset are constant. After that, evaluate lets the algorithm pull its
 * inputs through m_source, while evaluateRange reads inputs into arrays first and returns false
 * when it can't. The flags and range buffers have no lock, so one binding can serve just one
 * thread at a time.
 */
#include "samplers/zkQuorNoiseSampler.h"

#include <emmintrin.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"

namespace ZK
{

std::shared_ptr<QuorTypeFactory> const QuorNoiseSampler::factory = QuorTypeFactory::create<QuorNoiseSampler>();

char const* const QuorNoiseSampler::inputTypeEnum[] = {"Scalar", "XY", "XYZ", "XYZ + Time", nullptr};
char const* const QuorNoiseSampler::outputTypeEnum[] = {"Scalar", "Vector", nullptr};

// The binding's constructor looks its inputs up by these names, so a name changed here must change
// there too. Members are kept for the parameters that are read directly, as settings or for their
// rule.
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
    m_fbmOctaves = createParameterInt("fbmOctaves", 6, "fBM Octaves", kUIDefault);
    // Each sample sums this many octaves.
    m_fbmOctaves->valueRule.hasMaximum = true;
    m_fbmOctaves->valueRule.maximum = static_cast<float>(kMaxNoiseOctaves);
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

// Algorithm, input type and output type are read once here, so a binding keeps them for its life.
// Without a sampler m_algorithm stays null: evaluate then gives zeros and evaluateRange returns
// false.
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
        hoistConstants();
    return QuorNoise::global()->evaluate(m_algorithm, m_source.get());
}

namespace
{

bool independent(std::shared_ptr<QuorSamplerBinding> const& binding)
{
    // A missing binding reads as zero for every element, so it counts as independent and needs no
    // array.
    return !binding || binding->independentOfElement();
}

} // namespace

namespace
{

// The noise inputs of element i of a range, from arrays evaluated over the
// range or, where an input is the same for every element, from shared.
class RangeSource : public QuorNoiseParameterSource
{
public:
    // inputs holds four pointers in the order time, octaves, lacunarity, gain, which must match
    // the order of others in evaluateRange. A null entry sends the read to shared. The arrays
    // belong to the binding and are reused, so a source is good for one range.
    RangeSource(QuorNoiseSamplerBinding& binding, QuorNoiseParameterSource& shared, Imath::V3f const* positions,
                Imath::V3f const* const* inputs)
        : m_binding(binding), m_shared(shared), m_positions(positions), m_inputs(inputs)
    {
    }
    Imath::V3f position() override { return m_positions[i]; }
    float time() override { return m_inputs[0] ? m_inputs[0][i].x : m_shared.time(); }
    int fbmOctaves() override
    {
        // Wrapping the element in a QuorSample sends it through the same rule check and truncation
        // as a single read: 3.7 gives 3 octaves if the rule allows it.
        return m_inputs[1] ? m_binding.octavesOf(QuorSample(m_inputs[1][i])) : m_shared.fbmOctaves();
    }
    float fbmLacunarity() override { return m_inputs[2] ? m_inputs[2][i].x : m_shared.fbmLacunarity(); }
    float fbmGain() override { return m_inputs[3] ? m_inputs[3][i].x : m_shared.fbmGain(); }
    int inputDimensions() override { return m_shared.inputDimensions(); }
    int outputDimensions() override { return m_shared.outputDimensions(); }

    std::size_t i = 0;

private:
    QuorNoiseSamplerBinding& m_binding;
    QuorNoiseParameterSource& m_shared;
    Imath::V3f const* m_positions;
    Imath::V3f const* const* m_inputs;
};

// p * s + o at each of n points, in place: the product and the sum rounded
// on their own, as Imath's operators take them, four points (twelve floats)
// an iteration. The points are read and written as a flat array of floats,
// whose offsets repeat with a period of three.
void scaleAndOffset(Imath::V3f* points, std::size_t n, float s, Imath::V3f o)
{
    float* const f = &points[0].x;
    std::size_t i = 0;
    __m128 const scale = _mm_set1_ps(s);
    // Four points fill three registers as x y z x, y z x y and z x y z, so each offset register
    // starts at the component where the one before left off.
    __m128 const o0 = _mm_setr_ps(o.x, o.y, o.z, o.x);
    __m128 const o1 = _mm_setr_ps(o.y, o.z, o.x, o.y);
    __m128 const o2 = _mm_setr_ps(o.z, o.x, o.y, o.z);
    for (; i + 4 <= n; i += 4)
    {
        float* const p = f + 3 * i;
        _mm_storeu_ps(p, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), o0));
        _mm_storeu_ps(p + 4, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p + 4), scale), o1));
        _mm_storeu_ps(p + 8, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p + 8), scale), o2));
    }
    // Takes the up to three points left over: with n = 10 the loop above does points 0 to 7 and
    // this one 8 and 9.
    for (; i < n; ++i)
        points[i] = points[i] * s + o;
}

} // namespace

// out is written only after every varying input has been read, so a false return leaves it as it
// was. index, first and count go to the inputs unchanged, which keeps entry i of each array on the
// same element.
bool QuorNoiseSamplerBinding::evaluateRange(int const* index, int first, int count, Imath::V3f* out)
{
    // A negative count has to be refused before the cast to size_t, which would turn it into a
    // huge size.
    if (output() != 0 || !m_algorithm || !m_position || count < 0)
        return false;
    if (!m_hoisted)
        hoistConstants();
    std::size_t const n = static_cast<std::size_t>(count);
    // Every input over the range in one go: the same for every element, or
    // read by the range; otherwise the caller goes element by element.
    auto const byRange = [&](std::shared_ptr<QuorSamplerBinding> const& binding, std::vector<Imath::V3f>& values) {
        // Dereferences binding without a test: hoistConstants marks a missing scale or offset as
        // constant, and independent skips a missing one among the other four.
        values.resize(n);
        return binding->evaluateRange(index, first, count, values.data());
    };
    m_rangePositions.resize(n);
    if (!m_position->evaluateRange(index, first, count, m_rangePositions.data()))
        return false;
    if (!m_constantScale && !byRange(m_scale, m_rangeScales))
        return false;
    if (!m_constantOffset && !byRange(m_offset, m_rangeOffsets))
        return false;
    std::shared_ptr<QuorSamplerBinding> const* const others[] = {&m_time, &m_fbmOctaves, &m_fbmLacunarity,
                                                                 &m_fbmGain};
    Imath::V3f const* inputs[4] = {nullptr, nullptr, nullptr, nullptr};
    bool shared = true;
    for (std::size_t k = 0; k < 4; ++k)
    {
        std::shared_ptr<QuorSamplerBinding> const& binding = *others[k];
        if (independent(binding))
            continue;
        if (!byRange(binding, m_rangeInputs[k]))
            return false;
        inputs[k] = m_rangeInputs[k].data();
        shared = false;
    }
    if (m_constantScale && m_constantOffset)
        scaleAndOffset(m_rangePositions.data(), n, m_scaleValue, m_offsetValue);
    else
        for (std::size_t i = 0; i < n; ++i)
        {
            float const s = m_constantScale ? m_scaleValue : m_rangeScales[i].x;
            Imath::V3f const o = m_constantOffset ? m_offsetValue : m_rangeOffsets[i];
            m_rangePositions[i] = m_rangePositions[i] * s + o;
        }
    // m_source supplies the remaining inputs; its position isn't asked for, as the scaled
    // positions are passed in.
    if (shared)
    {
        // Every other input is the same for the whole range: the noise runs
        // over it at once.
        QuorNoise::global()->evaluateRange(m_algorithm, *m_source, m_rangePositions.data(), n, out);
        return true;
    }
    RangeSource source(*this, *m_source, m_rangePositions.data(), inputs);
    for (source.i = 0; source.i < n; ++source.i)
        out[source.i] = QuorNoise::global()->evaluate(m_algorithm, &source).asVector();
    return true;
}

void QuorNoiseSamplerBinding::hoistConstants()
{
    m_hoisted = true;
    QuorSample value;
    // Without a binding the input reads as zero, the same for every element.
    m_constantScale = !m_scale || m_scale->constantValue(value);
    // If the scale isn't constant, this number goes unread, since m_constantScale is false. A
    // missing scale gives 0, which puts every point at the offset.
    m_scaleValue = m_scale ? value.asFloat() : 0.0f;
    // Cleared so that the scale can't show through as the offset.
    value = QuorSample();
    m_constantOffset = !m_offset || m_offset->constantValue(value);
    m_offsetValue = m_offset ? value.asVector() : Imath::V3f(0.0f);
}

bool QuorNoiseSamplerBinding::validateSelf()
{
    // A binding made without a sampler fails here too; if it has a context, the message shows
    // empty sampler and algorithm names.
    if (m_algorithm)
        return true;
    if (context())
        context()->error("( " + (sampler() ? sampler()->name() : std::string()) +
                         " ) Unknown noise algorithm: " + m_algorithmName);
    return false;
}

namespace
{

QuorSample sampleOf(std::shared_ptr<QuorSamplerBinding> const& binding)
{
    return binding ? binding->evaluate() : QuorSample();
}

} // namespace

Imath::V3f QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::position()
{
    // Hoisted constants save two evaluations per element; while the flags are still false, both
    // bindings are evaluated instead. For p = (1, 2, 3), s = 2 and o = (0.5, 0, 0) the point is
    // (2.5, 4, 6).
    float const s = m_binding.m_constantScale ? m_binding.m_scaleValue : sampleOf(m_binding.m_scale).asFloat();
    Imath::V3f const o =
        m_binding.m_constantOffset ? m_binding.m_offsetValue : sampleOf(m_binding.m_offset).asVector();
    Imath::V3f const p = sampleOf(m_binding.m_position).asVector();
    return p * s + o;
}

float QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::time()
{
    return sampleOf(m_binding.m_time).asFloat();
}

int QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::fbmOctaves()
{
    return m_binding.octavesOf(sampleOf(m_binding.m_fbmOctaves));
}

int QuorNoiseSamplerBinding::octavesOf(QuorSample const& read)
{
    auto const* noise = static_cast<QuorNoiseSampler const*>(sampler().get());
    // The rule is tested on the float as read, before asInt truncates it, and a refused count
    // reaches the algorithm as 0.
    if (noise && noise->fbmOctavesParameter() && !keepsRule(*noise->fbmOctavesParameter(), read.asFloat()))
        return 0;
    return read.asInt();
}

float QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::fbmLacunarity()
{
    return sampleOf(m_binding.m_fbmLacunarity).asFloat();
}

float QuorNoiseSamplerBinding::QuorNoiseSamplerBindingParameterSource::fbmGain()
{
    return sampleOf(m_binding.m_fbmGain).asFloat();
}

} // namespace ZK
