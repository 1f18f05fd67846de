/*
 * Computes noise values through a table that maps a name to a member function. For one point,
 * evaluate finds the function, which pulls its inputs from a QuorNoiseParameterSource, calls
 * KSeExpr in double precision and converts the result to a float sample. For many points,
 * evaluateRange hands the three built-in functions to NoiseBatch as a whole range and runs another
 * function element by element. Both ways must choose the same dimensions and conversions, so a
 * change to a one-point form needs its counterpart in evaluateRange.
 */
#include "samplers/zkQuorNoiseRegistry.h"

#include <KSeExpr/Noise.h>

#include <vector>

#include "samplers/zkQuorNoiseBatch.h"

namespace ZK
{

QuorNoise* QuorNoise::global()
{
    // Built once, on first use, by whichever thread comes first; the others
    // wait for it. Never destroyed.
    static QuorNoise* const instance = new QuorNoise();
    return instance;
}

// Runs inside the initialisation of the static in global(), so the table is full before another
// thread can get the pointer.
QuorNoise::QuorNoise()
{
    registerAlgorithm("noise", &QuorNoise::noiseImpl);
    registerAlgorithm("cellnoise", &QuorNoise::cellnoiseImpl);
    registerAlgorithm("fbm", &QuorNoise::fbmImpl);
}

void QuorNoise::registerAlgorithm(std::string const& name, Algorithm algorithm)
{
    m_algorithms[name] = algorithm;
}

bool QuorNoise::supportsAlgorithm(std::string const& name) const
{
    return m_algorithms.find(name) != m_algorithms.end();
}

QuorNoise::Algorithm QuorNoise::find(std::string const& name) const
{
    // Uses find rather than operator[], which would insert a null entry for an unknown name and so
    // change a map that other threads may be reading.
    auto const it = m_algorithms.find(name);
    return it == m_algorithms.end() ? nullptr : it->second;
}

QuorSample QuorNoise::evaluate(std::string const& name, QuorNoiseParameterSource* source)
{
    return evaluate(find(name), source);
}

namespace
{

// Narrows to float first and remaps after; evaluateRange repeats that order so that both give the
// same values. With unsign set, 0.5 becomes 0.75, and the sample carries it in all three
// components.
QuorSample scalarSample(double value, bool unsign)
{
    float const f = static_cast<float>(value);
    return QuorSample(unsign ? unsignNoise(f) : f);
}

QuorSample vectorSample(double const* out, bool unsign)
{
    Imath::V3f const v(static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]));
    return QuorSample(unsign ? unsignNoise(v) : v);
}

} // namespace

// A scalar result has library forms for one to four inputs, and a count outside 1 to 3 takes the
// four-input form. A vector result uses three or four inputs, so a count of 2 with three outputs
// runs Noise<4, 3> on x, y, z and time.
QuorSample QuorNoise::noiseImpl(QuorNoiseParameterSource* source)
{
    if (!source)
        return QuorSample();
    Imath::V3f const p = source->position();
    int const inputs = source->inputDimensions();
    int const outputs = source->outputDimensions();
    double in[4] = {p.x, p.y, p.z, 0.0};
    double out[3] = {0.0, 0.0, 0.0};
    if (outputs == 1)
    {
        switch (inputs)
        {
        case 1:
            KSeExpr::Noise<1, 1>(in, out);
            break;
        case 2:
            KSeExpr::Noise<2, 1>(in, out);
            break;
        case 3:
            KSeExpr::Noise<3, 1>(in, out);
            break;
        default:
            in[3] = source->time();
            KSeExpr::Noise<4, 1>(in, out);
            break;
        }
        return scalarSample(out[0], true);
    }
    if (inputs == 3)
    {
        KSeExpr::Noise<3, 3>(in, out);
    }
    else
    {
        in[3] = source->time();
        KSeExpr::Noise<4, 3>(in, out);
    }
    return vectorSample(out, true);
}

// Reads neither the input count nor the time: x, y and z go in whatever the source's dimensions
// say. The result is passed on without the remap to 0..1.
QuorSample QuorNoise::cellnoiseImpl(QuorNoiseParameterSource* source)
{
    if (!source)
        return QuorSample();
    Imath::V3f const p = source->position();
    int const outputs = source->outputDimensions();
    double const in[3] = {p.x, p.y, p.z};
    double out[3] = {0.0, 0.0, 0.0};
    if (outputs == 1)
    {
        KSeExpr::CellNoise<3, 1>(in, out);
        return scalarSample(out[0], false);
    }
    KSeExpr::CellNoise<3, 3>(in, out);
    return vectorSample(out, false);
}

QuorSample QuorNoise::fbmImpl(QuorNoiseParameterSource* source)
{
    if (!source)
        return QuorSample();
    Imath::V3f const p = source->position();
    int const octaves = source->fbmOctaves();
    double const lacunarity = source->fbmLacunarity();
    double const gain = source->fbmGain();
    int const inputs = source->inputDimensions();
    int const outputs = source->outputDimensions();
    double in[4] = {p.x, p.y, p.z, 0.0};
    double out[3] = {0.0, 0.0, 0.0};
    // There is no one- or two-input form here: a count other than 3 means x, y, z and time.
    if (inputs != 3)
        in[3] = source->time();
    if (outputs == 1)
    {
        if (inputs == 3)
            KSeExpr::FBM<3, 1, false>(in, out, octaves, lacunarity, gain);
        else
            KSeExpr::FBM<4, 1, false>(in, out, octaves, lacunarity, gain);
        return scalarSample(out[0], true);
    }
    if (inputs == 3)
        KSeExpr::FBM<3, 3, false>(in, out, octaves, lacunarity, gain);
    else
        KSeExpr::FBM<4, 3, false>(in, out, octaves, lacunarity, gain);
    return vectorSample(out, true);
}

namespace
{

// One element's source for algorithms without a batch form.
class PositionSource : public QuorNoiseParameterSource
{
public:
    explicit PositionSource(QuorNoiseParameterSource& shared) : m_shared(shared) {}
    Imath::V3f position() override { return m_position; }
    float time() override { return m_shared.time(); }
    int fbmOctaves() override { return m_shared.fbmOctaves(); }
    float fbmLacunarity() override { return m_shared.fbmLacunarity(); }
    float fbmGain() override { return m_shared.fbmGain(); }
    int inputDimensions() override { return m_shared.inputDimensions(); }
    int outputDimensions() override { return m_shared.outputDimensions(); }

    Imath::V3f m_position{0.0f, 0.0f, 0.0f};

private:
    QuorNoiseParameterSource& m_shared;
};

} // namespace

void QuorNoise::evaluateRange(Algorithm algorithm, QuorNoiseParameterSource& shared, Imath::V3f const* positions,
                              std::size_t count, Imath::V3f* out)
{
    // The choice goes by function, not by name: a different function registered under "noise"
    // matches none of the three and takes the element loop. So does a null algorithm, for which
    // evaluate yields zeros.
    bool const noise = algorithm == &QuorNoise::noiseImpl;
    bool const fbm = algorithm == &QuorNoise::fbmImpl;
    bool const cell = algorithm == &QuorNoise::cellnoiseImpl;
    if (!noise && !fbm && !cell)
    {
        PositionSource element(shared);
        for (std::size_t i = 0; i < count; ++i)
        {
            element.m_position = positions[i];
            out[i] = evaluate(algorithm, &element).asVector();
        }
        return;
    }

    // The library's dimensions for these settings, as the one-point forms
    // choose them.
    int const requested = shared.inputDimensions();
    int const outputs = shared.outputDimensions() == 1 ? 1 : 3;
    int inputs = 3;
    // With one output, requested counts 1, 2 and 3 stay and others, such as 0, become 4; with
    // three outputs, 3 stays and 2 becomes 4. Cell noise keeps the 3 set above.
    if (noise)
        inputs = outputs == 1 ? (requested >= 1 && requested <= 3 ? requested : 4) : (requested == 3 ? 3 : 4);
    else if (fbm)
        inputs = requested == 3 ? 3 : 4;
    // Points of three inputs go to the batch as they are, and its results
    // come back as the one-point forms give them, with no arrays between.
    if (inputs == 3 && !cell && count != 0)
    {
        // Takes the address of the first element, hence the test for an empty range above. A false
        // answer from the batch falls through to the double arrays, which fill out from the start.
        float const* const from = &positions[0].x;
        float* const to = &out[0].x;
        if (noise ? NoiseBatch::noiseVectors(outputs, from, to, count)
                  : NoiseBatch::fbmVectors(outputs, from, to, count, shared.fbmOctaves(),
                                           double(shared.fbmLacunarity()), double(shared.fbmGain())))
            return;
    }
    double const time = inputs == 4 ? double(shared.time()) : 0.0;

    // Kept per thread, so concurrent calls don't share them, and resize reuses their capacity from
    // one range to the next. Old contents don't matter, as the loops below write every input.
    thread_local std::vector<double> in;
    thread_local std::vector<double> values;
    in.resize(count * std::size_t(inputs));
    values.resize(count * std::size_t(outputs));
    double* const to = in.data();
    if (inputs == 3)
        for (std::size_t i = 0; i < count; ++i)
        {
            to[3 * i] = positions[i].x;
            to[3 * i + 1] = positions[i].y;
            to[3 * i + 2] = positions[i].z;
        }
    else
        for (std::size_t i = 0; i < count; ++i)
        {
            double const point[4] = {positions[i].x, positions[i].y, positions[i].z, time};
            for (int k = 0; k < inputs; ++k)
                to[i * std::size_t(inputs) + std::size_t(k)] = point[k];
        }
    if (noise)
        NoiseBatch::noise(inputs, outputs, in.data(), values.data(), count);
    else if (fbm)
        NoiseBatch::fbm(inputs, outputs, in.data(), values.data(), count, shared.fbmOctaves(),
                        double(shared.fbmLacunarity()), double(shared.fbmGain()));
    else
        NoiseBatch::cellnoise(inputs, outputs, in.data(), values.data(), count);

    // The values as the one-point forms give them (see scalarSample and
    // vectorSample): to float, then unsigned except for cell noise.
    double const* const from = values.data();
    float* const result = &out[0].x;
    std::size_t const floats = count * 3;
    // Here from holds one value per element; in the branches below it holds three and runs in step
    // with result, so element 2 fills floats 6 to 8.
    if (outputs == 1)
        for (std::size_t i = 0; i < count; ++i)
        {
            float const f = static_cast<float>(from[i]);
            out[i] = Imath::V3f(cell ? f : unsignNoise(f));
        }
    else if (cell)
        for (std::size_t i = 0; i < floats; ++i)
            result[i] = static_cast<float>(from[i]);
    else
        for (std::size_t i = 0; i < floats; ++i)
            result[i] = unsignNoise(static_cast<float>(from[i]));
}

} // namespace ZK
