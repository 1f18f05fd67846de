// Strand layers of the groom node: parallel bodies that bend a layered copy
// of the groom's strands toward a guide-curve set or another groom.
//
// Both bodies run under tbb::parallel_for over the target's strands (grain 1);
// each call writes only the target strands of its range and only reads the
// layer's strands, which must be prepared for threading first. A strand's
// random draw comes from a generator seeded by its index, so the result does
// not depend on how the range is split.
#pragma once

#include <cstdint>
#include <memory>

#include <tbb/blocked_range.h>

#include "geometry/zkAttribute.h"

class zkQuorStrandSystem;

// The per-strand generator seed of the layers and of random paint: the
// 64-bit xxHash of the index's low 32 bits (4 little-endian bytes) under seed.
std::uint64_t zkQuorStrandSeed(std::size_t index, std::uint64_t seed);

class GuideDeformationBlock
{
public:
    // Prepares target and guides for threading.
    GuideDeformationBlock(std::shared_ptr<zkQuorStrandSystem> target, std::shared_ptr<zkQuorStrandSystem> guides,
                          float weight, std::uint64_t seed);
    void operator()(tbb::blocked_range<std::size_t> const& range) const;

    std::shared_ptr<zkQuorStrandSystem> target;
    std::shared_ptr<zkQuorStrandSystem> guides;
    float weight;
    std::uint64_t seed;
};

class GroomDeformationBlock
{
public:
    // Prepares target and source for threading and finds the source's
    // per-strand "layer_mask".
    GroomDeformationBlock(std::shared_ptr<zkQuorStrandSystem> target, std::shared_ptr<zkQuorStrandSystem> source,
                          float weight, std::uint64_t seed);
    void operator()(tbb::blocked_range<std::size_t> const& range) const;

    std::shared_ptr<zkQuorStrandSystem> target;
    std::shared_ptr<zkQuorStrandSystem> source;
    std::shared_ptr<ZK::Attribute<float>> mask;
    float weight;
    std::uint64_t seed;
};

// Runs a layer body over every strand of its target (nothing without strands).
template <typename Block>
void zkQuorApplyLayer(Block const& block);
