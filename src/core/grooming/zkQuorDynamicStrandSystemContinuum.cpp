// The strand continuum: samples along every dynamic strand, indexed in a k-d
// tree, and the density and self-collision queries over them.
#include "grooming/zkQuorDynamicStrandSystem.h"

#include "grooming/zkQuorDynamicStrand.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

using Vec3f = zkQuorDynamicStrandSystem::Vec3f;

namespace
{
using StrandRange = tbb::blocked_range<std::size_t>;

// Most samples one segment gets: a segment stretched far beyond any groomed
// length (a step without constraint iterations) is sampled more coarsely
// rather than filling the memory.
constexpr float kMostSamplesPerSegment = 1024.0f;

// Samples on a segment of length `length` at spacing `spacing`: one per
// spacing, rounded up, and at least one.
std::size_t samplesOnSegment(float length, float spacing)
{
    float const k = std::ceil(length / spacing);
    if (!(k >= 1.0f))
        return 1;
    return static_cast<std::size_t>(std::min(k, kMostSamplesPerSegment));
}

// Calls body(index, strand, vertex count) for every strand of two or more
// vertices, in parallel.
template <typename Body>
void forEachSampledStrand(std::vector<std::unique_ptr<zkQuorDynamicStrand>> const& strands, Body&& body)
{
    tbb::parallel_for(StrandRange(0, strands.size(), 16), [&](StrandRange const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
        {
            zkQuorDynamicStrand& strand = *strands[i];
            std::size_t const n = strand.rawPositions().size();
            if (n >= 2)
                body(i, strand, n);
        }
    });
}

// The answers of one radius query, kept per thread so that the per-vertex
// queries allocate nothing once a thread has warmed up.
std::vector<ZK::TDistancedIndex<float>>& queryResults()
{
    thread_local std::vector<ZK::TDistancedIndex<float>> results;
    results.clear();
    return results;
}
} // namespace

void zkQuorDynamicStrandSystem::updateContinuumState()
{
    {
        std::lock_guard<std::mutex> lock(m_continuumTreeMutex);
        continuumTree = std::make_shared<ZK::KDTree<float>>();
        m_continuumTreeBuilt.store(false, std::memory_order_release);
    }

    // Samples per strand, from the strands' fresh curves and length tables,
    // then their first slot: each strand fills its own slots, so the samples
    // come out in strand order whatever the threads.
    std::size_t const count = dynamicStrands.size();
    std::vector<std::size_t> first(count + 1, 0);
    forEachSampledStrand(dynamicStrands, [&](std::size_t i, zkQuorDynamicStrand& strand, std::size_t n) {
        strand.prepareCurve();
        std::size_t samples = 0;
        for (std::size_t j = 1; j < n; ++j)
            samples += samplesOnSegment(strand.segmentLengths[j], strand.sampleSpacing[j]);
        first[i + 1] = samples;
    });
    for (std::size_t i = 0; i < count; ++i)
        first[i + 1] += first[i];
    // Every slot is written below: the vectors keep their old entries until
    // then rather than being cleared first.
    continuumPoints.resize(first[count]);
    continuumInfo.resize(first[count]);

    forEachSampledStrand(dynamicStrands, [&](std::size_t i, zkQuorDynamicStrand& strand, std::size_t n) {
        Vec3f const root = strand.rawPositions()[0];
        std::size_t slot = first[i];
        for (std::size_t j = 1; j < n; ++j)
        {
            float const length = strand.segmentLengths[j];
            float const start = strand.arcLengths[j - 1];
            std::size_t const k = samplesOnSegment(length, strand.sampleSpacing[j]);
            for (std::size_t s = 1; s <= k; ++s)
            {
                float const arc = length > 0.0f ? start + length * float(s) / float(k) : start + length;
                Vec3f const q = strand.interpolate(arc);
                continuumPoints[slot] = root + (q - root) * strand.placementRotation + strand.placementTranslation;
                continuumInfo[slot].strand = static_cast<std::int32_t>(i);
                continuumInfo[slot].velocity = strand.velocities[j];
                ++slot;
            }
        }
    });
}

ZK::KDTree<float> const* zkQuorDynamicStrandSystem::continuumIndex()
{
    // The tree is only needed when something asks: a step without density
    // repulsion never builds it.
    if (!m_continuumTreeBuilt.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(m_continuumTreeMutex);
        if (!continuumTree)
            return nullptr;
        if (!m_continuumTreeBuilt.load(std::memory_order_relaxed))
        {
            continuumTree->generate(continuumPoints);
            m_continuumTreeBuilt.store(true, std::memory_order_release);
        }
    }
    return continuumTree.get();
}

Vec3f zkQuorDynamicStrandSystem::computeDensityGradientForce(std::size_t strandIndex, Vec3f const& point,
                                                             float radius)
{
    Vec3f force(0.0f);
    ZK::KDTree<float> const* tree = continuumIndex();
    if (!tree)
        return force;
    float const R = radius + FLT_EPSILON;
    float const R2 = R * R;
    std::vector<ZK::TDistancedIndex<float>>& results = queryResults();
    tree->radiusQuery(point, R, results);
    for (ZK::TDistancedIndex<float> const& result : results)
    {
        if (static_cast<std::size_t>(continuumInfo[result.index].strand) == strandIndex)
            continue;
        float const w = 1.0f - result.distance / R2;
        if (w > 0.0f)
            force += (point - continuumPoints[result.index]).normalized() * (radius * w * w);
    }
    return force;
}

Vec3f zkQuorDynamicStrandSystem::computeSelfCollisionForce(Vec3f const& point, float radius)
{
    Vec3f force(0.0f);
    ZK::KDTree<float> const* tree = continuumIndex();
    if (!tree)
        return force;
    float const R2 = radius * radius;
    float total = 0.0f;
    std::vector<ZK::TDistancedIndex<float>>& results = queryResults();
    tree->radiusQuery(point, radius, results);
    for (ZK::TDistancedIndex<float> const& result : results)
    {
        float const w = 1.0f - result.distance / R2;
        if (w > 0.0f)
        {
            force += continuumInfo[result.index].velocity * w;
            total += w;
        }
    }
    if (total > 1.0f)
        force /= total;
    return force;
}
