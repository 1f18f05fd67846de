#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "samplers/zkQuorNoiseRegistry.h"

class zkQuorParameter;

namespace ZK
{

class QuorTypeFactory;

// Drives a parameter with one of the registered noise algorithms, looked up
// at the scaled and offset "position" (and "time" for four dimensions).
class QuorNoiseSampler : public QuorSampler
{
public:
    QuorNoiseSampler();
    ~QuorNoiseSampler() override;

    std::shared_ptr<QuorSamplerBinding> prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                int output) override;
    std::string samplerTypeName() const override { return "noise"; }
    std::string niceName() const override { return "Noise"; }

    std::shared_ptr<zkQuorParameter> const& algorithmParameter() const { return m_algorithm; }
    std::shared_ptr<zkQuorParameter> const& inputDimensionsParameter() const { return m_inputDimensions; }
    std::shared_ptr<zkQuorParameter> const& outputDimensionsParameter() const { return m_outputDimensions; }
    std::shared_ptr<zkQuorParameter> const& fbmOctavesParameter() const { return m_fbmOctaves; }

    // Labels of the dimension choices; the stored values are the counts
    // (1 to 4, and 1 or 3), not indexes into these lists.
    static char const* const inputTypeEnum[];
    static char const* const outputTypeEnum[];

    static std::shared_ptr<QuorTypeFactory> const factory;

private:
    std::shared_ptr<zkQuorParameter> m_algorithm;
    std::shared_ptr<zkQuorParameter> m_inputDimensions;
    std::shared_ptr<zkQuorParameter> m_outputDimensions;
    std::shared_ptr<zkQuorParameter> m_fbmOctaves;
};

class QuorNoiseSamplerBinding : public QuorSamplerBinding
{
public:
    QuorNoiseSamplerBinding(std::shared_ptr<QuorNoiseSampler> const& sampler,
                            std::shared_ptr<QuorSamplerContext> const& context, int output);
    ~QuorNoiseSamplerBinding() override;

    QuorSample evaluate() override;
    bool validateSelf() override;
    // When the position and every input that varies can be read by the
    // range, the range's inputs are read at once; when time and the fBM
    // settings are the same for every element, the noise of the whole range
    // is computed in one loop.
    bool evaluateRange(int const* index, int first, int count, Imath::V3f* out) override;
    // The octave count a read of "fbmOctaves" gives, held to the parameter's
    // rule: a count past it is refused (the evaluation fails) and no octave
    // is summed.
    int octavesOf(QuorSample const& read);

    // The noise inputs of the binding's current element, each evaluated on request.
    class QuorNoiseSamplerBindingParameterSource : public QuorNoiseParameterSource
    {
    public:
        explicit QuorNoiseSamplerBindingParameterSource(QuorNoiseSamplerBinding& binding) : m_binding(binding) {}
        Imath::V3f position() override;
        float time() override;
        int fbmOctaves() override;
        float fbmLacunarity() override;
        float fbmGain() override;
        int inputDimensions() override { return m_binding.m_inputDimensions; }
        int outputDimensions() override { return m_binding.m_outputDimensions; }

    private:
        QuorNoiseSamplerBinding& m_binding;
    };

private:
    // Reads, once evaluation starts, which inputs are the same for every element.
    void hoistConstants();

    std::string m_algorithmName;
    int m_inputDimensions = 3;
    int m_outputDimensions = 1;
    QuorNoise::Algorithm m_algorithm = nullptr;
    std::shared_ptr<QuorSamplerBinding> m_position;
    std::shared_ptr<QuorSamplerBinding> m_time;
    std::shared_ptr<QuorSamplerBinding> m_scale;
    std::shared_ptr<QuorSamplerBinding> m_offset;
    std::shared_ptr<QuorSamplerBinding> m_fbmOctaves;
    std::shared_ptr<QuorSamplerBinding> m_fbmLacunarity;
    std::shared_ptr<QuorSamplerBinding> m_fbmGain;
    std::unique_ptr<QuorNoiseSamplerBindingParameterSource> m_source;
    // The inputs of the range being evaluated, kept for the next range:
    // positions, scales and offsets where they vary, and time, octaves,
    // lacunarity and gain where they vary.
    std::vector<Imath::V3f> m_rangePositions;
    std::vector<Imath::V3f> m_rangeScales;
    std::vector<Imath::V3f> m_rangeOffsets;
    std::vector<Imath::V3f> m_rangeInputs[4];
    bool m_hoisted = false;
    bool m_constantScale = false;
    bool m_constantOffset = false;
    float m_scaleValue = 0.0f;
    Imath::V3f m_offsetValue{0.0f, 0.0f, 0.0f};
};

} // namespace ZK
