#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ZK
{

// A per-guide value blended by a weight query's result: the sum of
// values[indices[i]] * weights[i] over the first count entries (entries whose
// index lies outside values add nothing), divided by total when total exceeds
// 1, so that weights summing past one do not amplify the value.
inline float weightedGuideValue(std::vector<float> const& values, std::vector<int> const& indices,
                                std::vector<float> const& weights, std::size_t count, float total)
{
    std::size_t const n = std::min({count, indices.size(), weights.size()});
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        int const index = indices[i];
        if (index >= 0 && static_cast<std::size_t>(index) < values.size())
            sum += values[static_cast<std::size_t>(index)] * weights[i];
    }
    if (total > 1.0f)
        sum /= total;
    return sum;
}

} // namespace ZK
