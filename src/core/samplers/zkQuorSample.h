#pragma once

#include <Imath/ImathVec.h>

namespace ZK
{

// The value a sampler binding answers: three floats. An int or a float fills
// all three components; readers take the first component (truncated toward
// zero for int) or all three.
class QuorSample
{
public:
    QuorSample() : m_value(0.0f, 0.0f, 0.0f) {}
    explicit QuorSample(int i) : m_value(static_cast<float>(i)) {}
    explicit QuorSample(float f) : m_value(f) {}
    explicit QuorSample(Imath::V3f const& v) : m_value(v) {}

    // The first component truncated toward zero; 0 for a value that is not a
    // number, the nearest int limit for one outside the int range.
    int asInt() const
    {
        float const f = m_value.x;
        if (!(f == f))
            return 0;
        if (f >= 2147483648.0f)
            return 2147483647;
        if (f <= -2147483648.0f)
            return -2147483647 - 1;
        return static_cast<int>(f);
    }
    float asFloat() const { return m_value.x; }
    Imath::V3f const& asVector() const { return m_value; }

private:
    Imath::V3f m_value;
};

} // namespace ZK
