#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <Imath/ImathVec.h>

#include "framework/zkQuorSample.h"

namespace ZK
{

// Where a noise algorithm takes its inputs from. Each call may evaluate
// anew (the noise sampler's source evaluates its parameter bindings).
class QuorNoiseParameterSource
{
public:
    virtual Imath::V3f position() = 0;
    virtual float time() = 0;
    virtual int fbmOctaves() = 0;
    virtual float fbmLacunarity() = 0;
    virtual float fbmGain() = 0;
    // 1 to 4 input coordinates; 4 adds the time.
    virtual int inputDimensions() = 0;
    // 1 for a scalar result, 3 for a vector.
    virtual int outputDimensions() = 0;

protected:
    // Sources are never deleted through this interface.
    ~QuorNoiseParameterSource() = default;
};

// Maps v from -1..1 to 0..1 (v * 0.5 + 0.5), per component for vectors.
inline float unsignNoise(float value)
{
    return value * 0.5f + 0.5f;
}
inline Imath::V3f unsignNoise(Imath::V3f const& value)
{
    return Imath::V3f(unsignNoise(value.x), unsignNoise(value.y), unsignNoise(value.z));
}

// The process-wide table of noise algorithms by name: "noise", "cellnoise"
// and "fbm". Built on first use and then only read, from any thread.
class QuorNoise
{
public:
    using Algorithm = QuorSample (QuorNoise::*)(QuorNoiseParameterSource*);

    static QuorNoise* global();

    // Adds the algorithm or replaces the function of an existing name.
    void registerAlgorithm(std::string const& name, Algorithm algorithm);
    bool supportsAlgorithm(std::string const& name) const;
    // The algorithm's value; (0, 0, 0) for an unknown name.
    QuorSample evaluate(std::string const& name, QuorNoiseParameterSource* source);
    // The registered function, null for an unknown name; lets callers that
    // evaluate one algorithm many times look it up once.
    Algorithm find(std::string const& name) const;
    QuorSample evaluate(Algorithm algorithm, QuorNoiseParameterSource* source)
    {
        return algorithm ? (this->*algorithm)(source) : QuorSample();
    }
    // The algorithm at count positions, every other input taken once from
    // shared (its time, octaves, lacunarity, gain and dimensions hold for the
    // whole range). Element by element the same values as evaluate with a
    // source that gives that position; the built-in algorithms run over the
    // whole range at once.
    void evaluateRange(Algorithm algorithm, QuorNoiseParameterSource& shared, Imath::V3f const* positions,
                       std::size_t count, Imath::V3f* out);

    QuorSample noiseImpl(QuorNoiseParameterSource* source);
    QuorSample cellnoiseImpl(QuorNoiseParameterSource* source);
    QuorSample fbmImpl(QuorNoiseParameterSource* source);

private:
    QuorNoise();
    QuorNoise(QuorNoise const&) = delete;
    QuorNoise& operator=(QuorNoise const&) = delete;

    std::map<std::string, Algorithm> m_algorithms;
};

} // namespace ZK
