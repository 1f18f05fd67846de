#include "geometry/zkStrandResample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "geometry/zkAttribute.h"
#include "geometry/zkCurve.h"

namespace ZK
{

namespace
{

constexpr std::size_t kGrain = 256;

// The old vertices of strand s when they lie inside values; false otherwise.
template <typename T>
bool oldStrand(std::vector<T> const& values, StrandSpans const& from, std::size_t s, std::size_t& root,
               std::size_t& count)
{
    int const m = from.counts[s];
    int const o = from.roots[s];
    if (m <= 0 || o < 0 || static_cast<std::size_t>(o) + static_cast<std::size_t>(m) > values.size())
        return false;
    root = static_cast<std::size_t>(o);
    count = static_cast<std::size_t>(m);
    return true;
}

// The new vertices of strand s, clipped to total.
bool newStrand(StrandSpans const& to, std::size_t total, std::size_t s, std::size_t& root, std::size_t& count)
{
    int const n = to.counts[s];
    int const q = to.roots[s];
    if (n <= 0 || q < 0 || static_cast<std::size_t>(q) + static_cast<std::size_t>(n) > total)
        return false;
    root = static_cast<std::size_t>(q);
    count = static_cast<std::size_t>(n);
    return true;
}

inline float placeOf(std::size_t k, std::size_t n)
{
    return n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
}

template <typename Body>
void overStrands(StrandSpans const& from, StrandSpans const& to, Body const& body)
{
    std::size_t const strands = std::min(from.size(), to.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, strands, kGrain), body);
}

} // namespace

// One strand's ramp over its old vertices, with the rules of Curve for CVs at
// -0.001, 0, j / (m - 1) and 1.001 (the end values repeated) added to a new
// curve, each of the given type: the same slopes, the same monotone limits
// and the same evaluation, so that it gives what such a Curve gives. The
// curve's own end CVs at -FLT_MAX and FLT_MAX take the end values, so they
// leave the slopes at -0.001 and 1.001 at 0 and are never evaluated. The CVs are in order by construction and the evaluation places only
// grow, so it needs neither Curve's sort nor its searches. The buffers are
// kept between strands.
template <typename T>
class StrandRamp
{
    using C = CurveDetail::Components<T>;

public:
    void build(T const* values, std::size_t m, bool monotone)
    {
        std::size_t const n = m + 2;
        m_parameters.resize(n);
        m_values.resize(n);
        m_slopes.assign(n, T(0.0f));
        m_parameters[0] = -0.001f;
        m_values[0] = values[0];
        m_parameters[1] = 0.0f;
        m_values[1] = values[0];
        for (std::size_t j = 1; j < m; ++j)
        {
            m_parameters[j + 1] = static_cast<float>(j) / static_cast<float>(m - 1);
            m_values[j + 1] = values[j];
        }
        m_parameters[n - 1] = 1.001f;
        m_values[n - 1] = values[m - 1];
        m_monotone = monotone;

        for (std::size_t i = 1; i + 1 < n; ++i)
        {
            double const span = double(m_parameters[i + 1]) - double(m_parameters[i - 1]);
            for (int c = 0; c < C::count; ++c)
                C::set(m_slopes[i], c, (C::get(m_values[i + 1], c) - C::get(m_values[i - 1], c)) / span);
        }
        if (!monotone)
            return;
        // Every segment is limited, in order. The first one, from the CV at
        // -0.001 to the root, repeats the root value: it flattens the root.
        for (std::size_t i = 0; i + 1 < n; ++i)
        {
            double const d = double(m_parameters[i + 1]) - double(m_parameters[i]);
            T secant(0.0f);
            for (int c = 0; c < C::count; ++c)
                C::set(secant, c, (C::get(m_values[i + 1], c) - C::get(m_values[i], c)) / d);
            Curve<T>::clampCurveSegment(secant, m_slopes[i], m_slopes[i + 1]);
        }
    }

    // Values at k / (n - 1) for k = 0 .. n - 1 (0 for n = 1), into out.
    void evaluate(std::size_t n, T* out) const
    {
        std::size_t const last = m_parameters.size() - 1;
        std::size_t j = 1;
        for (std::size_t k = 0; k < n; ++k)
        {
            float const t = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
            while (j < last && !(t < m_parameters[j]))
                ++j;
            std::size_t const lo = j - 1;
            double const d = double(m_parameters[j]) - double(m_parameters[lo]);
            if (d == 0.0)
            {
                out[k] = m_values[lo];
                continue;
            }
            double const x = double(t) - double(m_parameters[lo]);
            T result(0.0f);
            for (int c = 0; c < C::count; ++c)
            {
                double const y0 = C::get(m_values[lo], c);
                double const y1 = C::get(m_values[j], c);
                double v;
                if (!m_monotone)
                {
                    v = y0 + (x / d) * (y1 - y0);
                }
                else
                {
                    double const s0 = C::get(m_slopes[lo], c);
                    double const s1 = C::get(m_slopes[j], c);
                    v = y0 + x * ((y1 - y0) * (3.0 * d - 2.0 * x) * x + ((s0 + s1) * x - s0 * d) * (x - d) * d) /
                                 (d * d * d);
                }
                C::set(result, c, v);
            }
            out[k] = result;
        }
    }

private:
    std::vector<float> m_parameters;
    std::vector<T> m_values;
    std::vector<T> m_slopes;
    bool m_monotone = true;
};

template <typename T>
void resampleStrandValues(std::vector<T> const& values, StrandSpans const& from, StrandSpans const& to,
                          std::size_t total, StrandInterpolation interpolation, std::vector<T>& result)
{
    bool const monotone = interpolation == StrandInterpolation::MonotoneCubic;
    // Every new vertex belongs to one strand and is written below, so the
    // values are not filled first (a vector of floats is zeroed regardless).
    result.clear();
    result.resize(total);
    overStrands(from, to, [&](tbb::blocked_range<std::size_t> const& range) {
        StrandRamp<T> ramp;
        for (std::size_t s = range.begin(); s != range.end(); ++s)
        {
            std::size_t o = 0, m = 0, q = 0, n = 0;
            if (!newStrand(to, total, s, q, n))
                continue;
            if (!oldStrand(values, from, s, o, m))
            {
                std::fill(result.begin() + static_cast<std::ptrdiff_t>(q),
                          result.begin() + static_cast<std::ptrdiff_t>(q + n), T(0.0f));
                continue;
            }
            ramp.build(values.data() + o, m, monotone);
            ramp.evaluate(n, result.data() + q);
        }
    });
}

template <typename T>
void pickStrandValues(std::vector<T> const& values, StrandSpans const& from, StrandSpans const& to,
                      std::size_t total, std::vector<T>& result)
{
    result.assign(total, AttributeDetail::Traits<T>::zero());
    overStrands(from, to, [&](tbb::blocked_range<std::size_t> const& range) {
        for (std::size_t s = range.begin(); s != range.end(); ++s)
        {
            std::size_t o = 0, m = 0, q = 0, n = 0;
            if (!newStrand(to, total, s, q, n) || !oldStrand(values, from, s, o, m))
                continue;
            for (std::size_t k = 0; k < n; ++k)
            {
                auto const j = static_cast<std::size_t>(std::lround(placeOf(k, n) * static_cast<float>(m - 1)));
                result[q + k] = values[o + std::min(j, m - 1)];
            }
        }
    });
}

void strandParameters(StrandSpans const& to, std::size_t total, std::vector<float>& result)
{
    result.assign(total, 0.0f);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, to.size(), kGrain),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t s = range.begin(); s != range.end(); ++s)
                          {
                              std::size_t q = 0, n = 0;
                              if (!newStrand(to, total, s, q, n))
                                  continue;
                              for (std::size_t k = 0; k < n; ++k)
                                  result[q + k] = placeOf(k, n);
                          }
                      });
}

template void resampleStrandValues<float>(std::vector<float> const&, StrandSpans const&, StrandSpans const&,
                                          std::size_t, StrandInterpolation, std::vector<float>&);
template void resampleStrandValues<Imath::V3f>(std::vector<Imath::V3f> const&, StrandSpans const&,
                                               StrandSpans const&, std::size_t, StrandInterpolation,
                                               std::vector<Imath::V3f>&);
template void pickStrandValues<int>(std::vector<int> const&, StrandSpans const&, StrandSpans const&, std::size_t,
                                    std::vector<int>&);
template void pickStrandValues<Imath::C3f>(std::vector<Imath::C3f> const&, StrandSpans const&, StrandSpans const&,
                                           std::size_t, std::vector<Imath::C3f>&);
template void pickStrandValues<Imath::M44f>(std::vector<Imath::M44f> const&, StrandSpans const&,
                                            StrandSpans const&, std::size_t, std::vector<Imath::M44f>&);

} // namespace ZK
