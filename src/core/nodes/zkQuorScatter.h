#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Imath/ImathBox.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "framework/zkQuorDeclaredNode.h"
#include "framework/zkQuorSamplerBinding.h"
#include "geometry/zkKDTree.h"
#include "geometry/zkSurfaceWalk.h"

class zkQuorStrandSystem;

namespace ZK
{
class GeoTriMeshFn;
class StrandLayout;
class QuorGroomSampleData;
struct Triangle;
template <typename T> class Attribute;
} // namespace ZK

// The generator node that places random points on the surfaces of input
// meshes (in their rest pose) or along input fibres, one points object per
// source object. The number of candidates follows the source's size (area or
// total fibre length) times a density; each candidate is accepted with a
// probability that the "density" parameter, samplers and an optional groom
// input modulate. Every candidate's numbers come from its own generator, and
// the accepted candidates are written in ascending candidate order, so the
// result does not depend on the thread count. Mesh points can be relaxed into
// an even spacing along the surface.
//
//   pre         groom input and its attribute
//   preObject   per-object tables: rest data, face set, shuffled triangle
//               (or strand) table, candidate count
//   engine      candidate j -> point, density value, acceptance
//   postObject  gather the accepted candidates, relax, region of interest,
//               write the points
class zkQuorScatter : public zkQuorDeclaredNode<zkQuorScatter>
{
public:
    // One candidate point. Kept in its candidate slot when accepted.
    struct GeneratedPoint : public ZK::QuorSurfacePointData
    {
        std::uint64_t element = 0;               // triangle (meshes) or strand (fibres)
        Imath::V3f weights{0.0f, 0.0f, 0.0f};    // barycentric weights, or (strand parameter, 0, 0)
        float s = 0.0f;
        float t = 0.0f;
        float densityValue = 0.0f;
        float relaxRadius = 0.0f;
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorScatter();
    ~zkQuorScatter() override;

    bool pre() override;
    void post() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::size_t elementCount(std::shared_ptr<ZK::GeoObject> const& object) const override;
    char const* const* getLocalVariables() const override;

private:
    using UserAttributePair = std::pair<std::shared_ptr<ZK::AttributeBase>, std::shared_ptr<ZK::AttributeBase>>;

    // Per-object preparation and the two engines (scatterMesh / scatterFibres).
    bool preMeshObject();
    bool preFibresObject();
    void meshEngine(Range const& range);
    void fibresEngine(Range const& range);
    // Candidate count from the density and the source size; false (with an
    // error) when it does not fit a 32-bit count.
    bool m_setCandidateCount(float density);
    // "densityMultiplier", times the graph's "density" unless locked, at
    // least 0, times the groom maximum.
    float m_candidateDensity();
    // Divides the running totals by the total size, so the last is 1, and
    // builds the guide that narrows m_pick's search.
    void m_normalizeCumulative();
    bool m_prepareMeshFunctionSet(std::shared_ptr<ZK::GeoObject> const& object);
    bool m_selectFaceSet(ZK::GeoObject const& object);
    void m_buildAreaTable(std::vector<std::uint64_t> const& order);
    // The entry of the cumulative table that a draw in [0, 1) lands in.
    std::size_t m_pick(double r) const;
    // Points live in per-thread pools for the object's lifetime; a slot holds
    // a pointer into them, and emptying the slot is what drops a point. An
    // engine fetches its thread's pool once per range.
    struct PointPool
    {
        std::deque<GeneratedPoint> points;
        bool spare = false;   // the last point is not in any slot

        // A cleared point for the next candidate: the spare one, or a new one.
        GeneratedPoint& next();
        // Drops the spare point.
        void release();
    };
    // Puts the pool's last point (candidate j's) in j's slot.
    void m_accept(std::int32_t j, PointPool& pool);
    // m_accepted from the filled slots.
    void m_gatherAccepted();
    // The candidate's groom factor: the groom attribute weighted around the point.
    float m_groomFactor(GeneratedPoint const& point, Imath::Rand48& generator, ZK::QuorGroomSampleData& sample) const;
    bool m_acceptanceDraw(std::int32_t j, std::int32_t base, float value) const;

    // Relaxation (scatterRelax).
    void relax(int iterations, int seed);
    void setRelaxPositions(Range const& range, int round);
    void computeRepelForce(Range const& range, int seed);
    void updateRelaxedPositions(Range const& range);
    void rebaseGeneratedPoints(Range const& range);

    // Output (scatterOutput).
    void applyROIToGeneratedPoints(Range const& range, Imath::Box3f const& box);
    void doMeshAssignment(Range const& range);
    void doFibresAssignment(Range const& range);
    template <typename T>
    void m_interpolateUserAttribute(Range const& range, UserAttributePair const& pair);
    bool m_regionOfInterest(Imath::Box3f& box) const;
    std::shared_ptr<ZK::GeoObject> m_createOutputObject(std::size_t count, bool meshSource);
    void m_collectUserAttributes(std::shared_ptr<ZK::GeoObject> const& output);
    void m_clearObjectState();

    // Parameters read directly.

    // Groom input (pre to post).
    std::shared_ptr<zkQuorStrandSystem> m_groomSystem;
    std::shared_ptr<ZK::Attribute<float>> m_groomAttribute;
    float m_groomMaximum = 1.0f;

    // Per-object tables.
    bool m_meshSource = true;
    float m_totalSize = 0.0f;
    std::vector<float> m_cumulative;
    // m_guide[b]: the first entry of m_cumulative not below b / buckets
    // (buckets = size - 1); empty when the table is searched whole.
    std::vector<std::size_t> m_guide;
    // A mesh's entries of the cumulative table: the triangle and what the
    // engine reads of it.
    struct TableTriangle
    {
        std::uint64_t index;
        std::int32_t vertexIds[3];
        float u[3];
        float v[3];
    };
    std::vector<TableTriangle> m_tableTriangles;
    float m_density = 0.0f;
    std::shared_ptr<ZK::GeoTriMeshFn> m_meshFn;
    std::shared_ptr<zkQuorStrandSystem> m_fibresSystem;
    std::unique_ptr<ZK::StrandLayout> m_fibresLayout;
    std::int32_t m_candidateCount = 0;
    // One slot per candidate: the accepted point, or null.
    std::vector<GeneratedPoint*> m_candidates;
    tbb::enumerable_thread_specific<PointPool> m_pointPools;
    std::vector<std::int32_t> m_accepted;
    bool m_faceSetOn = false;
    std::set<std::int32_t> m_faceSet;
    std::shared_ptr<ZK::GeoObject> m_outputObject;
    std::vector<UserAttributePair> m_userAttributes;

    // Relaxation state.
    ZK::KDTree<float> m_relaxTree;
    std::vector<Imath::V3f> m_relaxPositions;
    std::vector<Imath::V3f> m_forces;
    std::vector<ZK::WalkFace> m_relaxFaces;
    bool m_obeyFaceSet = false;
};
