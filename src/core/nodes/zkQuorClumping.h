#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkQuorNode.h"
#include "geometry/zkCurve.h"
#include "geometry/zkKDTree.h"

namespace ZK
{
class FibreTables;
class GeoObject;
class QuorTypeFactory;
} // namespace ZK

// Gathers fibres into clumps: every fibre is assigned to a nearby clump and
// pulled, vertex by vertex, toward the clump's curve. The clumps are the
// strands of the first object of input 1 ("Clump Sources"), or, without that
// input, a thinned-out set of each fibre object's own strands spaced by the
// clump radius (self-clumping).
//
//   pre         clump list from the clump sources (positions, lengths, k-d tree)
//   preObject   self-clumping when needed; per-clump weights, random values,
//               part regions and curves; "clumpIndex" and "clumpCount"
//   engine      assignment and pull of each fibre (zkQuorClumpingEngine.cpp)
//   postObject  releases the per-clump data (and self-clumps)
//   post        releases everything
class zkQuorClumping : public zkQuorNode
{
public:
    using ClumpCurve = ZK::Curve<Imath::V3f>;

    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    zkQuorClumping();
    ~zkQuorClumping() override;

    std::string nodeTypeName() const override { return "clumping"; }
    std::string niceName() const override { return "Clumping"; }
    bool pre() override;
    void post() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override;
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override;
    std::string inputName(int index) const override;
    bool accepts(ZK::GeometryType type) const override { return type == ZK::GeometryType::Fibres; }

    // Drops the clump source, positions, lengths and k-d tree, and empties the
    // clump source list.
    void clearData();

    // The point of a clump curve at arc length `position` along a clump of
    // length `length`; past the tip the curve continues along its end direction.
    Imath::V3f interpolateCurvePosition(ClumpCurve const* curve, float const& length, float const& position) const;
    // The unit direction of a clump curve at an arc length.
    Imath::V3f interpolateCurveTangent(ClumpCurve const* curve, float const& length, float const& position) const;

    // --- Clump state, read by the engine and by tests.
    std::shared_ptr<ZK::GeoObject> const& clumpSource() const { return m_clumpSource; }
    std::vector<Imath::V3f> const& clumpPositions() const { return m_clumpPositions; }
    std::vector<float> const& clumpLengths() const { return m_clumpLengths; }
    std::vector<int> const& clumpSourceList() const { return m_clumpSourceList; }

private:
    bool m_selfClump();
    void m_buildKdTree();
    void m_applyRandomClumpWeights();
    void m_buildClumpCurves();
    void m_addOutputAttributes();

    std::shared_ptr<ZK::GeoObject> m_clumpSource;
    std::vector<Imath::V3f> m_clumpPositions;
    std::vector<float> m_clumpLengths;
    std::unique_ptr<ZK::KDTree<float>> m_kdTree;
    std::vector<int> m_clumpSourceList;
    std::vector<float> m_clumpWeights;
    std::vector<float> m_clumpRandom;
    std::vector<std::int16_t> m_clumpPartRegions;
    std::vector<ClumpCurve> m_clumpCurves;
    // The processed object's arrays and its "clumpIndex" values, from
    // preObject to postObject.
    std::unique_ptr<ZK::FibreTables> m_fibres;
    std::vector<float>* m_clumpIndex = nullptr;
};
