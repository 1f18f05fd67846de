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

template <typename T>
void resampleStrandValues(std::vector<T> const& values, StrandSpans const& from, StrandSpans const& to,
                          std::size_t total, StrandInterpolation interpolation, std::vector<T>& result)
{
    using Ramp = Curve<T>;
    typename Ramp::InterpType const type =
        interpolation == StrandInterpolation::Linear ? Ramp::Linear : Ramp::Monotone;
    // Every new vertex belongs to one strand and is written below, so the
    // values are not filled first (a vector of floats is zeroed regardless).
    result.clear();
    result.resize(total);
    overStrands(from, to, [&](tbb::blocked_range<std::size_t> const& range) {
        Ramp ramp;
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
            // The end values held just before the root and after the tip.
            ramp.empty();
            ramp.addPoint(-0.001f, values[o], type);
            ramp.addPoint(0.0f, values[o], type);
            for (std::size_t j = 1; j < m; ++j)
                ramp.addPoint(static_cast<float>(j) / static_cast<float>(m - 1), values[o + j], type);
            ramp.addPoint(1.001f, values[o + m - 1], type);
            ramp.preparePoints();
            for (std::size_t k = 0; k < n; ++k)
                result[q + k] = ramp.getValue(placeOf(k, n));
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
