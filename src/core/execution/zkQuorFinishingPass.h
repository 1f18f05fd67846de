#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tbb/blocked_range.h>

#include <Imath/ImathVec.h>

#include <vector>

class zkQuorApplicationContext;
class zkQuorData;

namespace ZK
{
class GeoObject;
}

// Turns the block an execution's root node produced into what a host draws
// or hands to a renderer, in place:
//   1. feathers are expanded into fibres (unless the context turns this off);
//   2. every fibres object gets its pending motion ("motion_offset",
//      "motion_rotation") baked into "P" (about "Pundef") and "N", its
//      "root" refreshed, its "uvw" and "st" filled as the context asks, and
//      its per-vertex attributes reformatted for end knots and varying
//      values (zkQuorEndKnots);
//   3. every particles object gets its pending motion baked;
//   4. the strand counts grow by the end knots;
//   5. every object's positions are checked: the names of the objects whose
//      "P" holds a value that is not a finite number are answered, in block
//      order, for the caller to report.
// Offsets are zeroed and rotations reset, and reformatted attributes are
// flagged, so a block can go through the pass more than once. Objects that
// lack what a step needs skip that step (with an error line when what they
// hold is inconsistent); the pass itself throws nothing of its own (memory
// running out still throws).
class zkQuorFinishingPass
{
public:
    // Feather expansion: what is installed here, zkQuorData::expandFeathers
    // (feathers/, installed from above with the built-in types) unless a
    // caller installs another; an empty one leaves feather objects as they are.
    // Arguments: the block, the context's UVW flag, the sample time and the
    // context's density factor.
    using FeatherExpansion = std::function<void(zkQuorData& block, bool uvw, float time, float density)>;
    // Installs the expansion (an empty one removes it); returns the previous one.
    static FeatherExpansion setFeatherExpansion(FeatherExpansion expansion);

    // An attribute of a result object (at its current time) that holds a
    // value that is not a finite number.
    struct NonFinite
    {
        std::string object;
        std::string attribute;
    };

    // What of the finished block is not finite (see below).
    static std::vector<NonFinite> apply(std::shared_ptr<zkQuorApplicationContext> const& context,
                                        std::shared_ptr<zkQuorData> const& block, float time);

    // Per object of the block, in block order, the first of its float,
    // vector, colour and matrix attributes (at their current times; "P"
    // first) that holds a value that is not a finite number: everything a
    // result hands out in floats is checked, not the positions alone.
    static std::vector<NonFinite> nonFiniteAttributes(zkQuorData const& block);

    // The parallel body for one fibres or particles object over a range of
    // strands or points. Construction looks the attribute arrays up once
    // (and, for fibres, creates "uvw" and "st" as the context asks); the
    // ranges of one object are disjoint, so each writes only its own
    // elements.
    class PostProcessBlock;

private:
    // What the pass learnt of an object's values while it moved them.
    struct Known
    {
        // The positions: 0 not checked, 1 finite, 2 not finite.
        char positions = 0;
        // "motion_offset" and "motion_rotation" were reset for every element,
        // to zeros and the identity.
        bool motionReset = false;
        // "N" was turned for every element and came out finite.
        bool normalsFinite = false;
    };
    // As nonFiniteAttributes, without reading again what `known` says of
    // each object.
    static std::vector<NonFinite> nonFiniteObjects(std::vector<std::shared_ptr<ZK::GeoObject>> const& objects,
                                                   std::vector<Known> const& known);

public:
    class PostProcessBlock
    {
    public:
        // What the ranges learn of the positions they move: how many they
        // moved, and whether one of them is not a finite number; how many
        // elements had their motion reset, and whether a normal they turned
        // is not a finite number.
        struct PositionWatch
        {
            std::atomic<std::size_t> moved{0};
            std::atomic<bool> nonFinite{false};
            std::atomic<std::size_t> reset{0};
            std::atomic<bool> normalsNonFinite{false};
        };

        PostProcessBlock(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorApplicationContext> context);
        // The ranges report to watch (which must outlive them).
        void watchPositions(PositionWatch* watch) { m_watch = watch; }
        std::size_t positionCount() const { return m_P ? m_P->size() : 0; }
        // Whether the object has normals that the motion turns.
        bool turnsNormals() const { return m_N != nullptr; }

        // The number of strands or points to run over; 0 when there is nothing to do.
        std::size_t size() const { return m_size; }
        void operator()(tbb::blocked_range<unsigned long> const& range) const;
        void fibreOp(tbb::blocked_range<unsigned long> const& range) const;
        void particlesOp(tbb::blocked_range<unsigned long> const& range) const;

    private:
        void prepareFibres();
        void prepareParticles();
        bool prepareMotion(std::size_t elements);
        // Moves element i's positions, turns its normal and resets its
        // motion; bit 31 of the result is set when the turned normal is not
        // finite.
        std::uint32_t moveElement(std::size_t i, Imath::V3f* first, std::size_t count) const;
        void report(bool nonFinite, std::size_t moved, std::size_t reset, bool normalsNonFinite) const;

        std::shared_ptr<ZK::GeoObject> m_object;
        std::shared_ptr<zkQuorApplicationContext> m_context;
        std::size_t m_size = 0;
        bool m_fibres = false;
        // Looked up once; null when the object lacks them.
        std::vector<int> const* m_numVertices = nullptr;
        std::vector<int> const* m_rootID = nullptr;
        std::vector<Imath::V3f>* m_P = nullptr;
        std::vector<Imath::V3f> const* m_Pundef = nullptr;
        std::vector<Imath::V3f>* m_N = nullptr;
        std::vector<Imath::V3f>* m_offset = nullptr;
        std::vector<float>* m_rotation = nullptr;
        std::vector<Imath::V3f>* m_root = nullptr;
        std::vector<float> const* m_s = nullptr;
        std::vector<float> const* m_t = nullptr;
        std::vector<Imath::V3f>* m_uvw = nullptr;
        std::vector<float>* m_st = nullptr;
        PositionWatch* m_watch = nullptr;
    };
};
