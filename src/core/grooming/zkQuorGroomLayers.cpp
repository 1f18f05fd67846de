/*
 * Bends the strands of a target system toward a layer, either by mixing in positions carried along
 * nearby guide curves or by turning each segment toward the directions of another groom. A block
 * is built first, which prepares both systems, and zkQuorApplyLayer then runs it over the target
 * in parallel. Each strand takes its weight and layer indices from the layer system and its random
 * draw from a generator of its own. Roots stay in place, and finishStrand closes every edited
 * strand, while strands of zero weight are left untouched.
 */
#include "grooming/zkQuorGroomLayers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <tbb/parallel_for.h>
#include <xxhash.h>

#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

using Imath::V3f;

std::uint64_t zkQuorStrandSeed(std::size_t index, std::uint64_t seed)
{
    // Only the low 32 bits count, so indices 2^32 apart share a seed. Shifting the bytes out keeps
    // the hash the same on any byte order: index 258 gives 2, 1, 0, 0.
    std::uint32_t const key = static_cast<std::uint32_t>(index);
    unsigned char bytes[4] = {static_cast<unsigned char>(key & 0xffu), static_cast<unsigned char>((key >> 8) & 0xffu),
                              static_cast<unsigned char>((key >> 16) & 0xffu),
                              static_cast<unsigned char>((key >> 24) & 0xffu)};
    return XXH64(bytes, sizeof bytes, static_cast<XXH64_hash_t>(seed));
}

namespace
{

// The per-strand value of a float attribute at its current time; fallback
// when the attribute is missing or short.
float strandValue(std::shared_ptr<ZK::Attribute<float>> const& attribute, std::size_t index, float fallback)
{
    if (!attribute)
        return fallback;
    std::vector<float> const& values = attribute->readable(attribute->time());
    return index < values.size() ? values[index] : fallback;
}

// Call once the last vertex is written: the prepared curve and the lengths still describe the old
// positions until then.
void finishStrand(zkQuorStrand& strand)
{
    strand.curvePrepared = false;
    strand.recomputeLength();
}

} // namespace

GuideDeformationBlock::GuideDeformationBlock(std::shared_ptr<zkQuorStrandSystem> target_,
                                             std::shared_ptr<zkQuorStrandSystem> guides_, float weight_,
                                             std::uint64_t seed_)
    : target(std::move(target_)), guides(std::move(guides_)), weight(weight_), seed(seed_)
{
    // The parameters are empty after the moves, so the members are used. Preparing here, before
    // the parallel loop starts, keeps that work out of operator().
    target->prepareForThreading();
    guides->prepareForThreading();
}

void GuideDeformationBlock::operator()(tbb::blocked_range<std::size_t> const& range) const
{
    ZK::QuorGroomSampleData data;
    std::vector<V3f> blended;
    auto const twist = guides->strandAttributes.getAttributeAs<float>("twist");
    auto const randomAttraction = guides->strandAttributes.getAttributeAs<float>("randomAttraction");
    auto const randomTwist = guides->strandAttributes.getAttributeAs<float>("randomTwist");
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        zkQuorStrand& strand = target->strands[i];
        std::size_t const n = strand.positions.size();
        if (n < 2)
            continue;
        float const a = guides->getGuideWeightValues(strand.positions[0], strand.normal, data);
        if (a <= 0.0f)
            continue;
        Imath::Rand48 generator(zkQuorStrandSeed(i, seed));
        float const r = static_cast<float>(generator.nextf());

        // Blending happens with the static offset added, the frame in which the root is compared
        // with the guides; it is taken off again when the positions are stored.
        V3f const offset = strand.staticOffset;
        V3f const root = strand.positions[0] + offset;
        blended.resize(n);
        blended[0] = root;
        // The strand's own share: with a = 0.5 and weight = 0.5, 0.75 of each vertex remains and
        // the guides add to it below.
        for (std::size_t j = 1; j < n; ++j)
            blended[j] = (1.0f - a * weight) * (strand.positions[j] + offset);

        for (std::size_t k = 0; k < data.count; ++k)
        {
            int const index = data.guideIndices[k];
            if (index < 0 || static_cast<std::size_t>(index) >= guides->strands.size())
                continue;
            zkQuorStrand& guide = guides->strands[static_cast<std::size_t>(index)];
            float const turns = strandValue(twist, static_cast<std::size_t>(index), 0.0f);
            float const ra = strandValue(randomAttraction, static_cast<std::size_t>(index), 0.0f);
            float const rt = strandValue(randomTwist, static_cast<std::size_t>(index), 0.0f);
            // The offset from guide root to strand root is carried along the guide by the rotation
            // between successive tangents, so the strand keeps its place beside a bending guide.
            V3f d = root - guide.interpolateAtParam(0.0f);
            V3f previous = guide.vinterpolateAtParam(0.0f).normalized();
            for (std::size_t j = 1; j < n; ++j)
            {
                float const s = strand.arcLengths[j];
                V3f const tangent = guide.vinterpolate(s).normalized();
                Imath::Quatf turn;
                turn.setRotation(previous, tangent);
                d = turn.rotateVector(d);
                float const fraction = strand.length > 0.0f ? s / strand.length : 0.0f;
                // Twist grows with the strand's own length fraction. With turns = 2, rt = 0.5, r =
                // 0.5 and fraction = 0.5 the angle is 1.5 pi. The spin goes into a copy, since
                // turning d itself would add up the angles from vertex to vertex.
                float const theta = 2.0f * static_cast<float>(M_PI) * turns * (1.0f - rt * r) * fraction;
                Imath::Quatf spin;
                spin.setAxisAngle(tangent, theta);
                V3f twisted = spin.rotateVector(d);
                // Only the first listed guide draws the strand in. A profile value of 1 or more
                // leaves the offset whole; 0.25 with ra = 0.5 and r = 0.5 gives an attraction of
                // 0.5625 and keeps 0.4375 of it.
                if (k == 0)
                {
                    float const c = guide.attractionProfile.getValue(guide.length > 0.0f ? s / guide.length : 0.0f);
                    float const attraction = (c > 1.0f ? 0.0f : 1.0f - c) * (1.0f - ra * r);
                    if (attraction > 0.0f)
                        twisted *= 1.0f - attraction;
                }
                blended[j] += weight * data.weights[k] * (guide.interpolate(s) + twisted);
                previous = tangent;
            }
        }
        for (std::size_t j = 1; j < n; ++j)
            strand.positions[j] = blended[j] - offset;
        finishStrand(strand);
    }
}

GroomDeformationBlock::GroomDeformationBlock(std::shared_ptr<zkQuorStrandSystem> target_,
                                             std::shared_ptr<zkQuorStrandSystem> source_, float weight_,
                                             std::uint64_t seed_)
    : target(std::move(target_)), source(std::move(source_)), weight(weight_), seed(seed_)
{
    target->prepareForThreading();
    source->prepareForThreading();
    mask = source->strandAttributes.getAttributeAs<float>("layer_mask");
}

void GroomDeformationBlock::operator()(tbb::blocked_range<std::size_t> const& range) const
{
    ZK::QuorGroomSampleData data;
    std::vector<Imath::M33f> rotations;
    std::vector<V3f> before;
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        zkQuorStrand& strand = target->strands[i];
        std::size_t const n = strand.positions.size();
        if (n < 2)
            continue;
        Imath::Rand48 generator(zkQuorStrandSeed(i, seed));
        // A mask shorter than the target leaves the strands beyond it unmasked.
        float const m = std::clamp(strandValue(mask, i, 1.0f), 0.0f, 1.0f);
        // Drawn before the generator is handed to getGroomWeightValues; swapping the two could
        // change the value of r. The draw scales the weight: g = 1, r = 0.5, weight = 0.8 and m =
        // 0.5 give a = 0.2.
        float const r = static_cast<float>(generator.nextf());
        float const g = source->getGroomWeightValues(strand.positions[0], strand.normal, generator, data);
        float const a = static_cast<float>(static_cast<double>(g) * (static_cast<double>(r) * weight) * m);
        if (a <= 0.0f)
            continue;
        rotations.resize(data.count);
        for (std::size_t k = 0; k < data.count; ++k)
        {
            Imath::Quatf q;
            // Turns directions from the source strand's normal to this strand's normal, so hair
            // leaning on one part of the surface leans alike on another.
            q.setRotation(source->strands[static_cast<std::size_t>(data.guideIndices[k])].normal, strand.normal);
            rotations[k] = q.toMatrix33();
        }
        // The root offset cancels: segments are turned in the stored frame.
        before = strand.positions;
        // References to the tables from before the edit: they must stay unchanged through the
        // loop, so finishStrand comes after it.
        std::vector<float> const& lengths = strand.segmentLengths;
        std::vector<float> const& arcs = strand.arcLengths;
        for (std::size_t j = 1; j < n; ++j)
        {
            float const L = lengths[j];
            // A segment without length has no direction to blend; its vertex follows the previous
            // one to the new place.
            if (L <= 0.0f)
            {
                strand.positions[j] = strand.positions[j - 1];
                continue;
            }
            // The layer is sampled at the segment's middle: a start at 2 and L = 1 read it at 2.5.
            float const s = arcs[j - 1] + 0.5f * L;
            V3f direction(0.0f);
            for (std::size_t k = 0; k < data.count; ++k)
            {
                zkQuorStrand& layer = source->strands[static_cast<std::size_t>(data.guideIndices[k])];
                direction += data.weights[k] * (layer.vinterpolate(s) * rotations[k]);
            }
            direction.normalize();
            // Both terms are scaled by L, so a alone sets the mix. The result is normalized and
            // stepped from the already moved previous vertex, which keeps the segment length and
            // carries the rest of the strand along.
            V3f u = (1.0f - a) * (before[j] - before[j - 1]) + a * L * direction;
            u.normalize();
            strand.positions[j] = strand.positions[j - 1] + L * u;
        }
        finishStrand(strand);
    }
}

template <typename Block>
void zkQuorApplyLayer(Block const& block)
{
    std::size_t const count = block.target->strands.size();
    if (count == 0)
        return;
    // TBB copies the body, but the copies share the strand systems through their pointers, so all
    // writes reach the same target.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), block, tbb::auto_partitioner());
}

// The template's body is visible only here, so a new block type needs its own instantiation line
// to link from elsewhere.
template void zkQuorApplyLayer<GuideDeformationBlock>(GuideDeformationBlock const&);
template void zkQuorApplyLayer<GroomDeformationBlock>(GroomDeformationBlock const&);
