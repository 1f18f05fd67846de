#pragma once

#include <Imath/ImathVec.h>

#include "foundation/zkConvert.h"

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
    int asInt() const { return truncateToInt(m_value.x); }
    float asFloat() const { return m_value.x; }
    Imath::V3f const& asVector() const { return m_value; }

private:
    Imath::V3f m_value;
};

} // namespace ZK
