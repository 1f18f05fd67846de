/*
 * Collects Maya dynamics fields and turns them into per-vertex forces for the core strand solver.
 * addField() fills the field list first; sampleForces() then hands a strand's positions,
 * velocities and masses to the fields in turn and adds up their answers.
 */
#include "zkQuorMayaStrandSystemSimulation.h"

#include <maya/MDoubleArray.h>
#include <maya/MFnField.h>
#include <maya/MVectorArray.h>

#include "grooming/zkQuorDynamicStrand.h"

zkQuorMayaStrandSystemSimulation::zkQuorMayaStrandSystemSimulation(std::shared_ptr<zkQuorStrandSystem> system)
    : zkQuorDynamicStrandSystem(std::move(system))
{
}

zkQuorMayaStrandSystemSimulation::~zkQuorMayaStrandSystemSimulation() = default;

void zkQuorMayaStrandSystemSimulation::addField(MObject const& field)
{
    // A null or non-field object is dropped without an error, so fieldCount() shows whether the
    // node was taken.
    if (!field.isNull() && field.hasFn(MFn::kField))
        m_fields.append(field);
}

void zkQuorMayaStrandSystemSimulation::sampleForces(zkQuorDynamicStrand const* strand, float mass, float dt,
                                                    std::vector<Vec3f>& forces)
{
    std::size_t const count = strand->positions.size();
    // The output gets one zero per vertex before the early return, so without fields the caller
    // still reads a full-size array.
    forces.assign(count, Vec3f(0.0f));
    if (m_fields.length() == 0 || count == 0)
        return;
    unsigned int const n = static_cast<unsigned int>(count);
    MVectorArray points(n);
    MVectorArray velocities(n);
    for (unsigned int i = 0; i < n; ++i)
    {
        Vec3f const& p = strand->positions[i];
        points[i] = MVector(p.x, p.y, p.z);
        if (i < strand->velocities.size())
        {
            Vec3f const& v = strand->velocities[i];
            velocities[i] = MVector(v.x, v.y, v.z);
        }
    }
    MDoubleArray const masses(n, static_cast<double>(mass));
    MVectorArray force;
    // Each field answers with its own forces; a strand feels their sum.
    for (unsigned int f = 0; f < m_fields.length(); ++f)
    {
        if (m_fields[f].isNull())
            continue;
        MStatus status;
        MFnField field(m_fields[f], &status);
        // A field that fails is skipped and adds nothing; the others still count.
        if (!status || field.getForceAtPoint(points, velocities, masses, force, dt) != MStatus::kSuccess)
            continue;
        for (unsigned int i = 0; i < n && i < force.length(); ++i)
            forces[i] += Vec3f(static_cast<float>(force[i].x), static_cast<float>(force[i].y),
                               static_cast<float>(force[i].z));
    }
}
