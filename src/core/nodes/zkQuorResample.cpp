/*
 * Works out a new vertex count for every strand of the current object, then rewrites the object's
 * attributes to fit. preObject measures the strands and fills two span tables, one with the old
 * counts and roots and one with the new; apply carries the per-vertex data from the first to the
 * second. The total is checked between the two, so a result too large to index leaves the object
 * untouched. Counts and roots are written last, after the values they index.
 */
#include "nodes/zkQuorResample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkStrandLayout.h"
#include "geometry/zkStrandResample.h"
#include "nodes/zkQuorNodeSupport.h"

using Imath::V3f;

namespace
{

// The position in a list is the value of the option: preObject tests resampleBy against 1 and
// interpolationType against 0, so reordering the entries would change what a choice does.
char const* const s_resampleBy[] = {"Count", "Min Segment Length", nullptr};
char const* const s_interpolation[] = {"Spline", "Linear", nullptr};

// The node type, declared once.
struct ResampleParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<int> resampleBy = addInt("resampleBy", "Resample By", 0).options(s_resampleBy);
    ZK::DeclaredParameter<int> segmentCount = addInt("segmentCount", "Segment Count", 10);
    ZK::DeclaredParameter<float> minSegmentLength =
        addFloat("minSegmentLength", "Min Segment Length", 0.1f).soft(0.0f, 2.0f);
    ZK::DeclaredParameter<int> interpolationType =
        addInt("interpolationType", "Interpolation Type", 0).options(s_interpolation);
};

// Lower bound for the minimum segment length, so that a setting of zero or below never reaches the
// division in countForLength.
constexpr float kSmallestSegment = 0.005f;

// The number of vertices of a strand of that length. The quotient is taken
// in float, so that a length of 1 holds exactly 10 segments of 0.1.
int countForLength(float length, float segment)
{
    double const count = std::floor(static_cast<double>(length / segment));
    // Written as a negation so that NaN also gives 0. A strand shorter than one segment gets no
    // vertices: with a segment of 0.1, length 0.05 gives 0 and length 0.25 gives 2.
    if (!(count > 0.0))
        return 0;
    // A double beyond the int range must not be cast, so larger quotients stop at INT_MAX.
    return count >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// Every sample of a per-vertex attribute that runs along the vertices (one
// value per "P" value) re-evaluated for the new layout, so that none keeps the
// old one. Samples of another size do not describe the vertices and are left
// as they are.
template <typename T, typename Resample>
void resampleSamples(ZK::GeoObject& object, std::string const& name, std::size_t points, Resample const& resample)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute)
        return;
    attribute->editSamples([&](float, std::vector<T>& values) {
        if (values.size() != points)
            return;
        std::vector<T> result;
        resample(values, result);
        values.swap(result);
    });
}

// Every sample of a per-strand int attribute replaced by values.
void replaceSamples(ZK::GeoObject& object, char const* name, std::vector<int> const& values)
{
    auto const attribute = object.getAttributeAs<int>(name);
    if (!attribute)
        return;
    attribute->editSamples([&](float, std::vector<int>& sample) { sample = values; });
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorResample::factory = ZK::QuorTypeFactory::create<zkQuorResample>();

ZK::NodeDeclaration const& zkQuorResample::declaration()
{
    static ZK::NodeDeclaration const declaration{"resample", "Resample", 1, 1, false, {},
                                                ZK::Accepts::Fibres, ZK::declared<ResampleParameters>()};
    return declaration;
}

zkQuorResample::~zkQuorResample() = default;

bool zkQuorResample::preObject()
{
    ZK::GeoObject& object = *currentObject();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<ResampleParameters>();
    ZK::selectFirstElement(*getDataBlock());
    bool const byLength = q(p.resampleBy) == 1;
    // A fixed count below 2 is raised to 2, the fewest vertices that make a segment.
    int const fixedCount = std::max(q(p.segmentCount), 2);
    float const minSegment = std::max(q(p.minSegmentLength), kSmallestSegment);
    ZK::StrandInterpolation const interpolation =
        q(p.interpolationType) == 0 ? ZK::StrandInterpolation::MonotoneCubic : ZK::StrandInterpolation::Linear;

    // Where the strands lie now. A strand that has no vertices, or whose
    // vertices do not lie inside "P", has nothing to resample and keeps none.
    ZK::StrandLayout const layout(object, ZK::StrandLayout::Access::Read);
    if (!layout.valid())
        return false;
    std::size_t const strands = layout.strandCount();
    ZK::StrandSpans from, to;
    from.counts.assign(strands, 0);
    from.roots.assign(strands, 0);
    to.counts.assign(strands, 0);
    // Each task writes only the slots of its own strands, so the tables need no lock; skipped
    // strands keep the zeros assigned above.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, strands, 1024), [&](tbb::blocked_range<std::size_t> const& r) {
        for (std::size_t s = r.begin(); s != r.end(); ++s)
        {
            ZK::StrandSlice slice;
            if (!layout.strand(s, slice) || slice.empty())
                continue;
            from.counts[s] = static_cast<int>(slice.count);
            from.roots[s] = static_cast<int>(slice.root);
            to.counts[s] = byLength ? countForLength(layout.length(s, slice), minSegment) : fixedCount;
        }
    });
    // Taken before any edit, because apply resizes "P" along with the rest and still has to
    // compare later attributes with the old size.
    std::size_t const points = layout.positions().size();

    // The new layout: strands back to back.
    to.roots.assign(strands, 0);
    // Summed in 64 bits, since the strands together can exceed int. Counts of 3, 0 and 4 give the
    // roots 0, 3 and 3 and a total of 7.
    std::int64_t total = 0;
    for (std::size_t s = 0; s < strands; ++s)
    {
        // A root that had to be clamped is never used, because the total is then over the limit
        // and the object is refused below.
        to.roots[s] = static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
        total += to.counts[s];
    }
    if (total > INT_MAX)
    {
        error("Resampling " + object.getName() + " would give " + std::to_string(total) +
              " vertices, more than a fibres object can index; " +
              (byLength ? "raise the minimum segment length." : "lower the segment count."));
        return false;
    }

    try
    {
        apply(object, from, to, static_cast<std::size_t>(total), points, interpolation);
    }
    catch (std::bad_alloc const&)
    {
        error("Not enough memory to resample " + object.getName() + " to " + std::to_string(total) + " vertices.");
    }
    return false;
}

// Expects vertices to be the sum of to.counts and points to be the size "P" had before. The old
// spans have to be a copy of the layout, as the attributes change while they are still being read.
void zkQuorResample::apply(ZK::GeoObject& object, ZK::StrandSpans const& from, ZK::StrandSpans const& to,
                             std::size_t vertices, std::size_t points, ZK::StrandInterpolation interpolation)
{
    // Every per-vertex attribute follows the new layout.
    std::vector<std::pair<std::string, ZK::AttributeTypes::DataType>> perVertex;
    // Names and types are gathered first, so that no attribute is edited while the attribute table
    // is being walked.
    for (auto const& entry : object.attributes())
    {
        ZK::AttributeTypes::DetailType const detail = entry.second->detailType();
        if (detail == ZK::AttributeTypes::Vertex || detail == ZK::AttributeTypes::Varying)
            perVertex.emplace_back(entry.first, entry.second->type());
    }
    for (auto const& [name, type] : perVertex)
    {
        if (name == "strandu")
            continue;
        switch (type)
        {
        case ZK::AttributeTypes::Float:
            resampleSamples<float>(object, name, points, [&](std::vector<float> const& v, std::vector<float>& out) {
                ZK::resampleStrandValues(v, from, to, vertices, interpolation, out);
            });
            break;
        case ZK::AttributeTypes::Vector:
            resampleSamples<V3f>(object, name, points, [&](std::vector<V3f> const& v, std::vector<V3f>& out) {
                ZK::resampleStrandValues(v, from, to, vertices, interpolation, out);
            });
            break;
        // From here on the values go through pickStrandValues, which gets no interpolation: the
        // spline or linear choice affects only floats and vectors.
        case ZK::AttributeTypes::Int:
            resampleSamples<int>(object, name, points, [&](std::vector<int> const& v, std::vector<int>& out) {
                ZK::pickStrandValues(v, from, to, vertices, out);
            });
            break;
        case ZK::AttributeTypes::Color:
            resampleSamples<Imath::C3f>(object, name, points,
                                        [&](std::vector<Imath::C3f> const& v, std::vector<Imath::C3f>& out) {
                                            ZK::pickStrandValues(v, from, to, vertices, out);
                                        });
            break;
        case ZK::AttributeTypes::Matrix:
            resampleSamples<Imath::M44f>(object, name, points,
                                         [&](std::vector<Imath::M44f> const& v, std::vector<Imath::M44f>& out) {
                                             ZK::pickStrandValues(v, from, to, vertices, out);
                                         });
            break;
        }
    }

    // The place of each new vertex along its strand.
    auto strandu = object.getAttributeAs<float>("strandu");
    // A "strandu" that is missing or not stored per vertex cannot hold a value for each new
    // vertex, so a per-vertex one is added.
    if (!strandu || (strandu->detailType() != ZK::AttributeTypes::Vertex &&
                     strandu->detailType() != ZK::AttributeTypes::Varying))
        strandu = object.addAttribute<float>("strandu", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static);
    std::vector<float> parameters;
    ZK::strandParameters(to, vertices, parameters);
    strandu->resetSamples(strandu->time(), std::move(parameters));

    // Both must agree with the new arrays: a strand looked up through an old root or count would
    // read the vertices of another. An object that lacks one of these int attributes is not given
    // it.
    replaceSamples(object, ZK::GeoObject::kNumVertices, to.counts);
    replaceSamples(object, "rootID", to.roots);
}
