// The strand dynamics: lifetime, surface and collision updates, the step and
// its prediction and velocity passes. The collision, continuum and constraint
// passes live in files of their own.
#include "grooming/zkQuorDynamicStrandSystem.h"

#include "framework/zkValueRule.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorDynamicStrand.h"
#include "strands/zkQuorStrandSystem.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

using Vec3f = zkQuorDynamicStrandSystem::Vec3f;

namespace
{
using StrandRange = tbb::blocked_range<std::size_t>;

// Runs body(i) for every strand index below count, in parallel.
template <typename Body>
void forEachStrand(std::size_t count, Body&& body)
{
    tbb::parallel_for(StrandRange(0, count, 64), [&](StrandRange const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            body(i);
    });
}
} // namespace

zkQuorDynamicStrandSystem::CollisionMesh::CollisionMesh()
{
    bounds.makeEmpty();
}

zkQuorDynamicStrandSystem::zkQuorDynamicStrandSystem(std::shared_ptr<zkQuorStrandSystem> source)
{
    if (!source)
        return;
    // Through a new object, so that the copy shares nothing with source.
    strandSystem = std::make_shared<zkQuorStrandSystem>(source->object(nullptr));
    if (source->surface)
    {
        strandSystem->setSurface(source->surface, false);
        reset();
    }
}

zkQuorDynamicStrandSystem::~zkQuorDynamicStrandSystem()
{
    emptyDynamicStrands();
    collisionMeshes.clear();
    continuumTree.reset();
}

void zkQuorDynamicStrandSystem::sampleForces(zkQuorDynamicStrand const*, float, float, std::vector<Vec3f>&)
{
}

void zkQuorDynamicStrandSystem::emptyDynamicStrands()
{
    dynamicStrands.clear();
}

void zkQuorDynamicStrandSystem::reset()
{
    emptyDynamicStrands();
    if (strandSystem)
    {
        std::vector<zkQuorStrand>& strands = strandSystem->strands;
        dynamicStrands.resize(strands.size());
        forEachStrand(strands.size(), [&](std::size_t i) {
            auto strand = std::make_unique<zkQuorDynamicStrand>();
            strand->initialize(&strands[i]);
            dynamicStrands[i] = std::move(strand);
        });
    }
    {
        std::lock_guard<std::mutex> lock(m_continuumTreeMutex);
        continuumTree.reset();
        m_continuumTreeBuilt.store(false, std::memory_order_release);
    }
    continuumPoints.clear();
    continuumInfo.clear();
    collisionMeshes.clear();
}

bool zkQuorDynamicStrandSystem::countsMatch() const
{
    return strandSystem && strandSystem->strands.size() == dynamicStrands.size();
}

void zkQuorDynamicStrandSystem::updateSurfaceState(std::shared_ptr<ZK::GeoTriMeshFn> mesh)
{
    if (!mesh || !countsMatch())
        return;
    mesh->buildTransforms();
    strandSystem->setSurface(mesh, true);
    std::vector<zkQuorStrand>& strands = strandSystem->strands;
    forEachStrand(strands.size(), [&](std::size_t i) { dynamicStrands[i]->copyTransformation(&strands[i]); });
}

void zkQuorDynamicStrandSystem::updateCollisionMesh(std::size_t index, std::shared_ptr<ZK::GeoTriMeshFn> mesh)
{
    if (index >= collisionMeshes.size())
        return;
    std::shared_ptr<CollisionMesh>& slot = collisionMeshes[index];
    if (!slot)
        slot = std::make_shared<CollisionMesh>();
    slot->mesh = mesh;
    slot->grid.reset();
    if (!mesh)
        return;
    // Built now, so that the collision pass only reads it.
    mesh->getKdTree();
    if (std::shared_ptr<ZK::GeoObject> const& object = mesh->m_object)
    {
        slot->bounds = object->boundingBox(true);
        slot->friction = object->getMetaDataFloat("collision_friction", 0.0f);
        slot->offset = object->getMetaDataFloat("collision_offset", 0.0f);
    }
    slot->grid = buildCollisionGrid(*mesh, slot->offset);
}

// ---------------------------------------------------------------------------
// Step

void zkQuorDynamicStrandSystem::resolveAttributes()
{
    m_attributes = StrandAttributes();
    if (!strandSystem)
        return;
    ZK::AttributeContainer const& container = strandSystem->strandAttributes;
    auto resolve = [&container](char const* name) -> std::vector<float> const* {
        auto attribute = container.getAttributeAs<float>(name);
        return attribute ? &attribute->readable(attribute->time()) : nullptr;
    };
    m_attributes.simulate = resolve("sim_simulate");
    m_attributes.mass = resolve("sim_mass");
    m_attributes.stiffness = resolve("sim_stiffness");
    m_attributes.restInfluence = resolve("rest_influence");
}

float zkQuorDynamicStrandSystem::strandValue(std::vector<float> const* values, std::size_t strand,
                                             float fallback) const
{
    return values && strand < values->size() ? (*values)[strand] : fallback;
}

std::string zkQuorSimulationInfo::refusal() const
{
    std::pair<char const*, float> const values[] = {
        {"gravity", gravity.x}, {"gravity", gravity.y}, {"gravity", gravity.z},
        {"mass", mass}, {"stiffness", stiffness},
        {"root stiffness", rootStiffness}, {"tip stiffness", tipStiffness}, {"rest influence", restInfluence},
        {"damping", damping}, {"density gradient weight", densityGradientWeight},
        {"density gradient radius", densityGradientRadius}};
    for (auto const& [name, value] : values)
        if (!std::isfinite(value))
            return std::string("the ") + name + " is not a finite number";
    if (iterations > static_cast<std::uint64_t>(ZK::kMaxSolverIterations))
        return "the iteration count " + std::to_string(iterations) + " is above " +
               std::to_string(ZK::kMaxSolverIterations);
    return std::string();
}

bool zkQuorDynamicStrandSystem::step(zkQuorSimulationInfo const& info)
{
    if (!info.refusal().empty())
        return false;
    // A step is taken forward whatever its sign. A step of no length, one
    // that is not a number, or a frame rate that gives no step length changes
    // nothing; so does a step shorter than MinimumStepFrames: the constraints
    // move the strands by a share of their error whatever the step's length,
    // and over such a step those moves would become enormous velocities.
    float frames = std::fabs(info.timeStep);
    if (!(frames >= MinimumStepFrames) || !std::isfinite(info.fps) || !(info.fps > 0.0f))
        return true;
    float seconds = frames / info.fps;
    // An endless step would make every velocity and position infinite.
    if (!(seconds <= MaximumStepSeconds))
    {
        seconds = MaximumStepSeconds;
        frames = seconds * info.fps;
    }
    dt = seconds;
    zkQuorSimulationInfo effective = info;
    effective.timeStep = frames;

    if (!countsMatch())
    {
        activeStrands.clear();
        return true;
    }
    bool const collide = effective.doCollision && !collisionMeshes.empty();

    resolveAttributes();
    activeStrands.clear();
    for (std::size_t i = 0; i < dynamicStrands.size(); ++i)
    {
        if (dynamicStrands[i]->predicted.size() < 2)
            continue;
        if (strandValue(m_attributes.simulate, i, 1.0f) < 0.5f)
            continue;
        activeStrands.push_back(static_cast<std::int32_t>(i));
    }

    updateContinuumState();

    // The passes. No pass reads another strand's arrays, so each range of
    // strands goes through all of them in one go, while its strands are at
    // hand: the same result as pass after pass over every strand, with one
    // wait for the slowest thread instead of one per pass.
    if (!activeStrands.empty())
    {
        tbb::task_group_context context;
        tbb::parallel_for(
            Range(0, activeStrands.size(), 1),
            [&](Range const& range) {
                step_PBD(range, effective);
                for (std::uint64_t k = 0; k < effective.iterations; ++k)
                {
                    if (collide)
                        step_ExternalCollisions(range, effective);
                    step_FTL(range, effective);
                }
                // The constraints may carry a vertex back into a mesh: a last
                // collision pass keeps the result outside. Without constraint
                // iterations no collision pass runs at all.
                if (collide && effective.iterations > 0)
                    settleCollisions(range, effective);
                step_PostProjection(range, effective);
            },
            tbb::auto_partitioner(), context);
    }

    activeStrands.clear();
    return true;
}

void zkQuorDynamicStrandSystem::step_PBD(Range const& range, zkQuorSimulationInfo const& info)
{
    float const weight = info.densityGradientWeight;
    float const radius = info.densityGradientRadius;
    std::vector<Vec3f> forces; // one buffer for the range
    for (std::size_t a = range.begin(); a != range.end(); ++a)
    {
        std::size_t const index = static_cast<std::size_t>(activeStrands[a]);
        zkQuorDynamicStrand& strand = *dynamicStrands[index];
        std::size_t const n = strand.predicted.size();
        float const m = info.mass * strandValue(m_attributes.mass, index, 1.0f);

        // The root is placed on the surface, not simulated.
        strand.predicted[0] = strand.rawPositions()[0] + strand.placementTranslation;

        forces.assign(n, Vec3f(0.0f));
        sampleForces(&strand, m, dt, forces);
        std::size_t const forceCount = forces.size();

        Vec3f const gravity = info.gravity * (dt * m);
        strand.corrections[0] = Vec3f(0.0f);
        for (std::size_t j = 1; j < n; ++j)
        {
            Vec3f velocity = strand.velocities[j] + gravity;
            if (j < forceCount)
                velocity += forces[j];
            if (weight > 0.0f)
                velocity += weight * computeDensityGradientForce(index, strand.predicted[j], radius);
            strand.velocities[j] = velocity;
            strand.predicted[j] += velocity * dt;
            strand.corrections[j] = Vec3f(0.0f);
        }
    }
}

void zkQuorDynamicStrandSystem::step_PostProjection(Range const& range, zkQuorSimulationInfo const& info)
{
    // Damping over a step longer than its time constant stops the motion; it
    // never turns it around (nor does a damping below 0 speed it up).
    float const keep = std::min(1.0f, std::max(0.0f, 1.0f - info.damping * dt));
    float const correction = correctionScale / dt;
    float const inverseStep = 1.0f / dt;
    for (std::size_t a = range.begin(); a != range.end(); ++a)
    {
        zkQuorDynamicStrand& strand = *dynamicStrands[static_cast<std::size_t>(activeStrands[a])];
        std::size_t const n = strand.predicted.size();
        for (std::size_t j = 1; j < n; ++j)
        {
            Vec3f const& p = strand.predicted[j];
            Vec3f const velocity = (p - strand.positions[j]) * inverseStep;
            strand.velocities[j] = (velocity + strand.corrections[j] * correction) * keep;
            strand.positions[j] = p;
            strand.setDeformedPosition(j, p);
        }
    }
}

std::shared_ptr<zkQuorStrandSystem> zkQuorDynamicStrandSystem::getStrandSystem()
{
    if (!strandSystem)
        return strandSystem;
    if (countsMatch())
    {
        resolveAttributes();
        std::vector<zkQuorStrand>& strands = strandSystem->strands;
        forEachStrand(strands.size(), [&](std::size_t i) {
            if (strandValue(m_attributes.simulate, i, 1.0f) < 0.5f)
                return;
            zkQuorDynamicStrand const& dynamic = *dynamicStrands[i];
            zkQuorStrand& strand = strands[i];
            std::size_t const n = dynamic.positions.size();
            if (n < 2 || strand.positions.size() != n)
                return;
            for (std::size_t j = 1; j < n; ++j)
                strand.setDeformedPosition(j, dynamic.positions[j]);
        });
    }
    return strandSystem;
}
