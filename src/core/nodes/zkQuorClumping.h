#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkCurve.h"
#include "geometry/zkKDTree.h"
#include "nodes/zkQuorModifierSupport.h"
#include "strands/zkQuorCurveValues.h"

namespace ZK
{
class GeoObject;
class QuorTypeFactory;
} // namespace ZK

// Gathers fibres into clumps: every fibre is assigned to a nearby clump and
// pulled, vertex by vertex, toward the clump's curve. The clumps are the
// strands of the first object of input 1 ("Clump Sources"), or, without that
// input, a thinned-out set of each fibre object's own strands spaced by the
// clump radius (self-clumping).
//
//   pre         the clumps of the clump sources (positions, lengths, k-d tree)
//   preObject   the object's own clumps when self-clumping; the per-clump
//               tables (weights, random values, part regions, curves);
//               "clumpIndex" and "clumpCount"
//   engine      assignment and pull of each fibre (zkQuorClumpingEngine.cpp)
//   postObject  releases the per-clump tables (and self-clumps)
//   post        releases everything
class zkQuorClumping : public zkQuorDeclaredNode<zkQuorClumping>
{
public:
    using ClumpCurve = ZK::Curve<Imath::V3f>;

    // The clumps fibres are gathered into: for each clump its source strand,
    // centre (the strand's reference root) and length, and a k-d tree over the
    // centres. Built in pre from the clump sources, or per object by
    // self-clumping; read only after that.
    struct Clumps
    {
        std::shared_ptr<ZK::GeoObject> source;
        std::vector<int> sourceStrands;
        std::vector<Imath::V3f> positions;
        std::vector<float> lengths;
        std::unique_ptr<ZK::KDTree<float>> tree;

        bool empty() const { return !source || !tree || sourceStrands.empty(); }
    };

    // Per-clump values for one object, built in preObject and read by the
    // engine: weight, random value, part region (when the source has one) and
    // the curve in the reference placement.
    struct ClumpTables
    {
        std::vector<float> weights;
        std::vector<float> random;
        std::vector<std::int16_t> partRegions;
        std::vector<ClumpCurve> curves;
        std::vector<ZK::CurveValues> exact;   // each curve's values table
        std::vector<Imath::V3f> ends;         // each curve's end direction, past its tip
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorClumping();
    ~zkQuorClumping() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 60 us.
    static constexpr std::size_t kEngineGrain = 2;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    void post() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

    // Drops the clumps: source, positions, lengths, k-d tree and source list.
    void clearData();

    // The point of a clump curve at arc length `position` along a clump of
    // length `length`; past the tip the curve continues along its end direction.
    static Imath::V3f interpolateCurvePosition(ClumpCurve const* curve, float length, float position);
    // The unit direction of a clump curve at an arc length.
    static Imath::V3f interpolateCurveTangent(ClumpCurve const* curve, float length, float position);
    // Both of them at count arc lengths, with the same bits, read through the
    // curve's values table when it has one; end, when given, is the curve's
    // end direction (interpolateCurveTangent at the clump's length).
    static void interpolateCurve(ClumpCurve const* curve, ZK::CurveValues const& exact, float length,
                                 float const* positions, std::size_t count, Imath::V3f* points, Imath::V3f* tangents,
                                 Imath::V3f const* end = nullptr);
    // The parameters of the chord interpolateCurveTangent measures.
    static void tangentEnds(float length, float position, float& t0, float& t1);

    // --- Clump state, read by tests.
    std::shared_ptr<ZK::GeoObject> const& clumpSource() const { return m_clumps.source; }
    std::vector<Imath::V3f> const& clumpPositions() const { return m_clumps.positions; }
    std::vector<float> const& clumpLengths() const { return m_clumps.lengths; }
    std::vector<int> const& clumpSourceList() const { return m_clumps.sourceStrands; }

private:
    Clumps ownStrandClumps(std::shared_ptr<ZK::GeoObject> const& object);
    // Assigns each fibre of the range to a clump and pulls it there; writes
    // the fibres' positions and lengths in place and their clump indices.
    void pullFibres(Clumps const& clumpSet, ClumpTables const& tables, ZK::Modifiers::Strands const& gathered,
                      Range const& range, std::vector<float>& clumpIndex);

    Clumps m_clumps;
    ClumpTables m_tables;
    // The processed object's strands and its "clumpIndex" values, from
    // preObject to postObject.
    ZK::Modifiers::Strands m_strands;
    std::vector<float>* m_clumpIndex = nullptr;
};
