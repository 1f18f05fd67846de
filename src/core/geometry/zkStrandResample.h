#pragma once

#include <cstddef>
#include <vector>

#include <Imath/ImathVec.h>

namespace ZK
{

// Where the strands of a fibres object lie in its per-vertex arrays: strand s
// has counts[s] vertices starting at roots[s]. A strand of count 0 has no
// vertices.
struct StrandSpans
{
    std::vector<int> counts;
    std::vector<int> roots;

    std::size_t size() const { return counts.size(); }
};

// How per-vertex values are re-evaluated along a strand.
enum class StrandInterpolation
{
    MonotoneCubic,  // cubic segments that do not overshoot, flat at root and tip
    Linear
};

// The per-vertex values of strands laid out as `from`, re-evaluated for the
// layout `to` (same strand count), into result (resized to total). Each
// strand's old vertices are placed by their index along it, j / (m - 1), and
// its new vertex k is the value there at k / (n - 1): resampling a strand to
// its own count gives its values back. A strand of one old vertex gives
// copies of it; a new strand of one vertex takes the root value; a strand
// without old vertices, or whose old vertices do not lie inside values, gets
// zeros. Runs in parallel over the strands.
template <typename T>
void resampleStrandValues(std::vector<T> const& values, StrandSpans const& from, StrandSpans const& to,
                          std::size_t total, StrandInterpolation interpolation, std::vector<T>& result);

// As resampleStrandValues for values that are not interpolated: each new
// vertex takes the value of the old vertex nearest to its place.
template <typename T>
void pickStrandValues(std::vector<T> const& values, StrandSpans const& from, StrandSpans const& to,
                      std::size_t total, std::vector<T>& result);

// The normalised place along the strand of each new vertex, k / (n - 1), and
// 0 for a strand of one vertex.
void strandParameters(StrandSpans const& to, std::size_t total, std::vector<float>& result);

} // namespace ZK
