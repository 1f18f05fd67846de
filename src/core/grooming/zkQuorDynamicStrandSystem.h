#pragma once

#include "geometry/zkKDTree.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>
#include <tbb/blocked_range.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZK
{
class GeoTriMeshFn;
}
class zkQuorStrandSystem;
class zkQuorDynamicStrand;

// The parameters of one simulation step. The defaults are those of the groom
// node's attributes.
struct zkQuorSimulationInfo
{
    Imath::V3f gravity{0.0f, -9.8f, 0.0f};  // world units per second squared
    std::uint64_t iterations = 1;           // constraint iterations per step
    float mass = 0.5f;                      // scales gravity; handed to sampleForces
    float fps = 24.0f;                      // frames per second
    float timeStep = 1.0f;                  // length of the step in frames
    float stiffness = 0.5f;                 // overall bend stiffness
    float rootStiffness = 1.0f;             // stiffness factor at the root
    float tipStiffness = 1.0f;              // stiffness factor at the tip
    float restInfluence = 0.0f;             // pull toward the rest pose
    float damping = 0.1f;                   // velocity damping per second
    bool doCollision = true;                // run the collision pass
    float densityGradientWeight = 0.0f;     // density repulsion; 0 or less: off
    float densityGradientRadius = 0.2f;     // search radius of the repulsion

    // Why a step cannot be taken with these settings (a value that is not
    // finite, or more iterations than a solver is asked for); empty when it can.
    std::string refusal() const;
};

// Position-based, follow-the-leader simulation of the strands of a strand
// system: hair that swings under gravity and external forces, keeps its
// length, bends back toward its groomed shape, follows the surface it grows
// from and collides with meshes.
//
// The system simulates a private copy of the strand system it is made from
// and hands that copy back with the simulated positions (getStrandSystem).
// Each step predicts positions from velocities and forces, then, per
// iteration, pushes vertices out of the collision meshes and restores the
// segment lengths root to tip while bending each segment toward its rest
// orientation; a last collision pass keeps the result outside the meshes,
// and new velocities come from the moved positions.
//
// Threads: step, reset, updateSurfaceState, updateCollisionMesh and
// getStrandSystem are called from one thread at a time. A step runs its
// passes in parallel over the strands, each range of strands through all of
// them in turn; no pass reads another strand's arrays. sampleForces is called
// concurrently for different strands (other strands may then be at any pass
// of the step), so an override must be safe for that and read only the
// strand it is given. Results do not depend on the number of threads.
class zkQuorDynamicStrandSystem : public std::enable_shared_from_this<zkQuorDynamicStrandSystem>
{
public:
    using Vec3f = Imath::V3f;
    using Box3f = Imath::Box3f;
    using Range = tbb::blocked_range<std::size_t>;

    // Weight of the follow-the-leader correction in the velocity update.
    static constexpr float DefaultCorrectionScale = 0.9f;
    // The shortest step taken, in frames; a shorter one changes nothing.
    static constexpr float MinimumStepFrames = 1e-3f;
    // The longest step taken at once, in seconds; a longer step is taken as
    // this long (an hour of simulated time: long past any motion settling).
    static constexpr float MaximumStepSeconds = 3600.0f;
    // The largest weight of the pull toward the rest pose: a vertex pulled
    // with it lands as far beyond its rest position as it was before it.
    static constexpr float MaximumRestPull = 2.0f;

    // Cells of a collision mesh's box with the triangles that reach each of
    // them, so that the collision pass only tests triangles near a vertex.
    class CollisionGrid;

    // One collision mesh. `bounds` is the world box of the mesh object;
    // `friction` (0 slides, 1 stops) and `offset` (distance kept from the
    // surface) come from the object's metadata. `grid` is built with the
    // mesh by updateCollisionMesh.
    struct CollisionMesh
    {
        CollisionMesh();
        std::shared_ptr<ZK::GeoTriMeshFn> mesh;
        Box3f bounds;
        float friction = 0.0f;
        float offset = 0.0f;
        std::shared_ptr<CollisionGrid const> grid;
    };

    // One continuum sample: the strand it lies on and that strand's velocity,
    // at the start of the step, at the vertex ending the sample's segment.
    struct ContinuumInfo
    {
        std::int32_t strand = 0;
        Vec3f velocity{0.0f};
    };

    // Copies source (no strand data is shared with it), binds the copy to the
    // source's surface and makes the dynamic strands. Without a surface the
    // copy gets no dynamic strands until reset is called.
    explicit zkQuorDynamicStrandSystem(std::shared_ptr<zkQuorStrandSystem> source);
    virtual ~zkQuorDynamicStrandSystem();

    zkQuorDynamicStrandSystem(zkQuorDynamicStrandSystem const&) = delete;
    zkQuorDynamicStrandSystem& operator=(zkQuorDynamicStrandSystem const&) = delete;

    // External forces for one strand: on entry `forces` holds one zero vector
    // per vertex; an override writes per-vertex velocity increments for this
    // step (it may resize the list). The base adds nothing.
    virtual void sampleForces(zkQuorDynamicStrand const* strand, float mass, float dt, std::vector<Vec3f>& forces);

    // Every dynamic strand back to the copy's current strands, at rest; the
    // continuum and the collision meshes are dropped.
    void reset();
    void emptyDynamicStrands();

    // Rebinds the copy to the moved surface, so that the roots follow it.
    void updateSurfaceState(std::shared_ptr<ZK::GeoTriMeshFn> mesh);
    // Puts mesh into collision slot index (ignored outside collisionMeshes).
    void updateCollisionMesh(std::size_t index, std::shared_ptr<ZK::GeoTriMeshFn> mesh);

    // Advances the simulation by one step. Settings that info.refusal()
    // refuses change nothing and give false; the caller reports them.
    bool step(zkQuorSimulationInfo const& info);

    // Writes the simulated positions into the copy and returns the copy
    // itself (empty without one). The next step and call change it in place.
    std::shared_ptr<zkQuorStrandSystem> getStrandSystem();

    // --- continuum -----------------------------------------------------------
    // Samples every dynamic strand and indexes the samples.
    void updateContinuumState();
    // Repulsion at point from the samples of other strands within radius.
    Vec3f computeDensityGradientForce(std::size_t strandIndex, Vec3f const& point, float radius);
    // Weighted mean velocity of the samples within radius of point.
    Vec3f computeSelfCollisionForce(Vec3f const& point, float radius);

    // --- passes over the active strands at positions range of activeStrands --
    void step_PBD(Range const& range, zkQuorSimulationInfo const& info);
    void step_ExternalCollisions(Range const& range, zkQuorSimulationInfo const& info);
    void step_FTL(Range const& range, zkQuorSimulationInfo const& info);
    void step_PostProjection(Range const& range, zkQuorSimulationInfo const& info);

    // --- data ----------------------------------------------------------------
    std::vector<std::unique_ptr<zkQuorDynamicStrand>> dynamicStrands;  // one per strand of the copy
    std::shared_ptr<zkQuorStrandSystem> strandSystem;                  // the simulated copy
    std::vector<std::int32_t> activeStrands;                           // only during step
    float dt = 0.0f;                                                   // running step, seconds
    std::vector<Vec3f> continuumPoints;
    std::shared_ptr<ZK::KDTree<float>> continuumTree;                  // over continuumPoints, generated
                                                                       // by the first query of a step
    std::vector<ContinuumInfo> continuumInfo;
    float correctionScale = DefaultCorrectionScale;
    std::vector<std::shared_ptr<CollisionMesh>> collisionMeshes;       // sized and filled by the host

private:
    // Per-strand attributes of the copy, resolved once per step.
    struct StrandAttributes
    {
        std::vector<float> const* simulate = nullptr;
        std::vector<float> const* mass = nullptr;
        std::vector<float> const* stiffness = nullptr;
        std::vector<float> const* restInfluence = nullptr;
    };

    void resolveAttributes();
    float strandValue(std::vector<float> const* values, std::size_t strand, float fallback) const;
    bool countsMatch() const;
    // The collision pass on one strand. Settling (the last pass of a step,
    // after the constraints) also tests every vertex for lying inside.
    void collideStrand(zkQuorDynamicStrand& strand, bool settle);
    void settleCollisions(Range const& range, zkQuorSimulationInfo const& info);
    // The cells of mesh for a collision offset; empty for a mesh without triangles.
    static std::shared_ptr<CollisionGrid const> buildCollisionGrid(ZK::GeoTriMeshFn const& mesh, float offset);
    // The continuum tree, built over continuumPoints on first use in a step.
    ZK::KDTree<float> const* continuumIndex();

    StrandAttributes m_attributes;
    std::atomic<bool> m_continuumTreeBuilt{false};
    std::mutex m_continuumTreeMutex;
};
