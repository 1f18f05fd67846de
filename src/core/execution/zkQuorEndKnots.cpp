/*
 * Rewrites the per-vertex arrays of fibres objects strand by strand, padding them with end knots
 * and resampling varying ones. Prefix sums of the strand counts say where each strand is read and
 * written, which lets strands be processed in parallel. The arrays and the counts are changed by
 * separate calls: reformatAttributes reads the old counts, so it has to run before
 * updateStrandCounts raises them. A flag bit on each finished attribute makes a repeated call skip
 * it.
 */
#include "execution/zkQuorEndKnots.h"

#include "foundation/zkLog.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"

#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace ZK;

namespace
{

char const* const kRootId = "rootID";
// Smallest number of strands worth splitting into another task.
constexpr std::size_t kStrandGrain = 1024;

// Where each strand's values start before and after reformatting. Entry i is
// strand i's offset, entry S the total.
struct StrandLayout
{
    int endKnots = 0;
    std::vector<std::int64_t> source;   // one value per vertex
    std::vector<std::int64_t> padded;   // end knots added
    std::vector<std::int64_t> varying;  // padded, then resampled as varying

    // The offset arrays hold one entry more than there are strands. An empty array is tested first
    // because size() - 1 would wrap around.
    std::size_t strandCount() const { return source.empty() ? 0 : source.size() - 1; }
};

// A strand without vertices has nothing to copy: it stays empty.
std::int64_t paddedCount(std::int64_t n, int k)
{
    return n > 0 ? n + 2 * static_cast<std::int64_t>(k) : 0;
}

std::int64_t varyingCount(std::int64_t d)
{
    // Without the lower limit an empty strand would count as -2 and pull the offsets of later
    // strands backwards.
    return std::max<std::int64_t>(d - 2, 0);
}

// Both public operations pass through this check before they change anything. A negative count has
// to be refused here because it would make the running offsets decrease.
bool readCounts(GeoObject const& fibres, std::shared_ptr<Attribute<int>>& numVertices)
{
    numVertices = fibres.getAttributeAs<int>(GeoObject::kNumVertices);
    if (!numVertices)
    {
        ZK_LOG_ERROR("Fibres object \"" + fibres.getName() + "\" has no int \"numVertices\"; it is left as it is");
        return false;
    }
    auto const& counts = numVertices->readable(numVertices->time());
    if (std::any_of(counts.begin(), counts.end(), [](int n) { return n < 0; }))
    {
        ZK_LOG_ERROR("Fibres object \"" + fibres.getName() +
                     "\" has a negative strand vertex count; it is left as it is");
        return false;
    }
    return true;
}

// Turns counts into running offsets. For counts 3, 0, 2 and k = 2, source is 0, 3, 3, 5, padded is
// 0, 7, 7, 13 and varying is 0, 5, 5, 9.
StrandLayout makeLayout(std::vector<int> const& counts, int k)
{
    StrandLayout layout;
    layout.endKnots = k;
    std::size_t const strands = counts.size();
    layout.source.resize(strands + 1);
    layout.padded.resize(strands + 1);
    layout.varying.resize(strands + 1);
    layout.source[0] = layout.padded[0] = layout.varying[0] = 0;
    for (std::size_t i = 0; i < strands; ++i)
    {
        std::int64_t const n = counts[i];
        std::int64_t const d = paddedCount(n, k);
        layout.source[i + 1] = layout.source[i] + n;
        layout.padded[i + 1] = layout.padded[i] + d;
        layout.varying[i + 1] = layout.varying[i] + varyingCount(d);
    }
    return layout;
}

// Value j of a strand's padded run: the first value for the leading knots,
// the last for the trailing ones, the strand's own values in between.
template <typename T>
T const& paddedValue(T const* strand, std::int64_t n, int k, std::int64_t j)
{
    // Clamps j - k to the strand. With values a, b, c and k = 2, j from 0 to 6 reads a, a, a, b,
    // c, c, c. The strand needs at least one vertex, which callers ensure because an empty strand
    // has d = 0.
    std::int64_t const i = std::min(std::max<std::int64_t>(j - k, 0), n - 1);
    return strand[i];
}

// Pads one strand's n values with k knots at each end.
template <typename T>
void padStrand(T const* strand, std::int64_t n, int k, T* out)
{
    std::int64_t const d = paddedCount(n, k);
    for (std::int64_t j = 0; j < d; ++j)
        out[j] = paddedValue(strand, n, k, j);
}

// Resamples a strand's d padded values to d - 2 varying values, spread evenly
// from its first padded value (position 0) to its last (position d - 1). A
// step of d / (d - 3) would run the samples past the end: the last two would
// both read the tip and a vertex's value would be skipped (a, a, b, c, e, e
// would give a, b, e, e). The values are blended in single precision (ints
// then truncated toward zero).
template <typename T>
void resampleStrand(T const* strand, std::int64_t n, int k, T* out)
{
    std::int64_t const d = paddedCount(n, k);
    std::int64_t const count = varyingCount(d);
    if (count == 0)
        return;
    // With d = 3 there is a single output and the span below would be 0, so the first value is
    // taken directly instead of dividing by zero.
    if (d == 3)
    {
        out[0] = paddedValue(strand, n, k, 0);
        return;
    }
    float const span = static_cast<float>(d - 3);
    for (std::int64_t i = 0; i < count; ++i)
    {
        // With d = 6 the four outputs sit at positions 0, 1.67, 3.33 and 5, so both ends are hit.
        float const p = static_cast<float>(i * (d - 1)) / span;
        // Both neighbours are held at d - 1: the last output lands exactly on the last value,
        // where lo + 1 would be one too far.
        std::int64_t const lo = std::min<std::int64_t>(d - 1, static_cast<std::int64_t>(std::floor(p)));
        std::int64_t const hi = std::min<std::int64_t>(d - 1, lo + 1);
        float const w = p - static_cast<float>(lo);
        out[i] = AttributeDetail::Traits<T>::blend(paddedValue(strand, n, k, lo), paddedValue(strand, n, k, hi), w,
                                                   1.0f - w);
    }
}

template <typename T>
void reformatValues(Attribute<T>& attribute, StrandLayout const& layout, bool varying)
{
    float const time = attribute.time();
    auto const& source = attribute.readable(time);
    std::vector<std::int64_t> const& target = varying ? layout.varying : layout.padded;
    // Values go to a new array because the source is still being read and the sizes differ. Each
    // strand writes its own slice from target[i], so tasks do not overlap.
    std::vector<T> result(static_cast<std::size_t>(target.back()));
    int const k = layout.endKnots;

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layout.strandCount(), kStrandGrain),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          T const* values = source.data();
                          T* out = result.data();
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                          {
                              std::int64_t const n = layout.source[i + 1] - layout.source[i];
                              T const* strand = values + layout.source[i];
                              if (varying)
                                  resampleStrand(strand, n, k, out + target[i]);
                              else
                                  padStrand(strand, n, k, out + target[i]);
                          }
                      });
    attribute.writable(time) = std::move(result);
}

// Calls f with the attribute as its element type; false for an unknown type.
template <typename F>
bool visitTyped(AttributeBase& attribute, F&& f)
{
    // The type tag alone decides the cast, so it has to agree with the attribute's real class.
    switch (attribute.type())
    {
    case AttributeTypes::Int: f(static_cast<Attribute<int>&>(attribute)); return true;
    case AttributeTypes::Float: f(static_cast<Attribute<float>&>(attribute)); return true;
    case AttributeTypes::Vector: f(static_cast<Attribute<Imath::V3f>&>(attribute)); return true;
    case AttributeTypes::Matrix: f(static_cast<Attribute<Imath::M44f>&>(attribute)); return true;
    case AttributeTypes::Color: f(static_cast<Attribute<Imath::C3f>&>(attribute)); return true;
    }
    return false;
}

bool isPerVertex(AttributeBase const& attribute)
{
    auto const detail = attribute.detailType();
    return detail == AttributeTypes::Vertex || detail == AttributeTypes::Varying;
}

bool isReformatted(AttributeBase const& attribute)
{
    return (attribute.flags() & zkQuorEndKnots::kReformattedFlag) != 0;
}

void markReformatted(AttributeBase& attribute)
{
    attribute.setFlags(attribute.flags() | zkQuorEndKnots::kReformattedFlag);
}

// The attributes to reformat: per-vertex, not yet flagged, with exactly one
// value per vertex at their current time.
std::vector<std::shared_ptr<AttributeBase>> selectAttributes(GeoObject const& fibres, std::int64_t vertexTotal)
{
    std::vector<std::shared_ptr<AttributeBase>> selected;
    for (auto const& entry : fibres.attributes())
    {
        auto const& attribute = entry.second;
        if (!attribute || isReformatted(*attribute) || !isPerVertex(*attribute) ||
            static_cast<std::int64_t>(attribute->numElements()) != vertexTotal)
            continue;
        // The array at the current time is measured as well, since that is the one reformatValues
        // reads with offsets running up to vertexTotal.
        std::int64_t current = -1;
        bool const known = visitTyped(*attribute, [&](auto& typed) {
            current = static_cast<std::int64_t>(typed.readable(typed.time()).size());
        });
        if (known && current == vertexTotal)
            selected.push_back(attribute);
    }
    return selected;
}

} // namespace

bool zkQuorEndKnots::reformatAttributes(std::shared_ptr<GeoObject> const& fibres, int additionalEndKnots,
                                        int varyingInterpolation)
{
    if (!fibres)
        return false;
    std::shared_ptr<Attribute<int>> numVertices;
    if (!readCounts(*fibres, numVertices))
        return false;

    // Clamping first keeps a negative count from shrinking strands. When there is then nothing to
    // do, the function returns before any attribute is flagged.
    int const k = std::max(additionalEndKnots, 0);
    bool const varying = varyingInterpolation == 1;
    if (k == 0 && !varying)
        return true;

    StrandLayout const layout = makeLayout(numVertices->readable(numVertices->time()), k);
    std::vector<std::shared_ptr<AttributeBase>> const selected = selectAttributes(*fibres, layout.source.back());
    if (selected.empty())
        return true;

    // Each attribute belongs to one task, so its values and flags are changed by that task alone.
    // The strand loops inside are nested TBB loops on the same workers.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, selected.size(), 1),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t a = range.begin(); a != range.end(); ++a)
                          {
                              AttributeBase& attribute = *selected[a];
                              // Vertex attributes are padded but not resampled. With k = 0 they
                              // keep their values and are still flagged, like every selected
                              // attribute.
                              bool const resample = varying && attribute.detailType() == AttributeTypes::Varying;
                              if (k > 0 || resample)
                                  visitTyped(attribute,
                                             [&](auto& typed) { reformatValues(typed, layout, resample); });
                              markReformatted(attribute);
                          }
                      });
    return true;
}

bool zkQuorEndKnots::updateStrandCounts(std::shared_ptr<GeoObject> const& fibres, int additionalEndKnots)
{
    if (!fibres)
        return false;
    std::shared_ptr<Attribute<int>> numVertices;
    if (!readCounts(*fibres, numVertices))
        return false;
    int const k = additionalEndKnots;
    // The flag test keeps a second call from adding the knots to counts that already include them.
    if (isReformatted(*numVertices) || k <= 0)
        return true;

    float const time = numVertices->time();
    std::vector<int> counts = numVertices->readable(time);
    std::vector<int> offsets(counts.size());
    std::int64_t total = 0;
    // Counts 3, 0, 2 with k = 1 become 5, 0, 4, and the offsets become 0, 5, 5. Each offset is
    // taken before its own count is added, so it points at the strand's first padded vertex.
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        counts[i] = static_cast<int>(paddedCount(counts[i], k));
        offsets[i] = static_cast<int>(total);
        total += counts[i];
    }
    numVertices->writable(time) = std::move(counts);

    if (auto rootId = fibres->getAttributeAs<int>(kRootId))
        rootId->writable(rootId->time()) = std::move(offsets);
    markReformatted(*numVertices);
    return true;
}

// The results are not passed on: an object that fails its check is logged and the loop goes on
// with the next.
void zkQuorEndKnots::updateStrandCounts(GeoContainer const& block, int additionalEndKnots)
{
    for (auto const& object : block.objects())
        if (object && object->getGeometryType() == GeometryType::Fibres)
            updateStrandCounts(object, additionalEndKnots);
}
