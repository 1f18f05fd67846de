// The groom's dynamics within its evaluation: when the simulation is made,
// reset and stepped, its step parameters from the node's attributes, and the
// moving surface and collision meshes it is fed.
#include <algorithm>
#include <cmath>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaStrandSystemSimulation.h"
#include "zkQuorMayaUtils.h"

namespace
{

// Collision attributes of a mesh and the metadata keys the solver reads.
struct CollisionAttribute
{
    char const* longName;
    char const* shortName;
    double maximum;
    // True makes the maximum a hard limit on the value. False only sets the slider's range, so
    // larger values can still be typed in.
    bool hardMaximum;
    // Metadata name under which the value is stored on the mesh's geometry object. It differs from
    // the Maya attribute name.
    char const* key;
};

// Adding and reading the attributes both walk this table, so a new row is enough to create an
// attribute and pass it on. Both rows have a hard minimum of 0 and a default of 0.
CollisionAttribute const kCollisionAttributes[] = {
    {"collisionFriction", "cfr", 1.0, true, "collision_friction"},
    {"collisionOffset", "cft", 1.0, false, "collision_offset"},
};

// Node feeding a plug, or a null MObject when nothing is connected. Callers have to check for null
// before using the result as a mesh.
MObject sourceOf(MPlug const& element)
{
    MStatus status;
    MPlug const source = element.source(&status);
    return status && !source.isNull() ? source.node() : MObject();
}

} // namespace

void zkQuorMayaGroom::addAttributesToCollisionGeometry(MObject mesh)
{
    MFnDependencyNode fn(mesh);
    for (CollisionAttribute const& spec : kCollisionAttributes)
    {
        // This runs for each collider on every simulated evaluation, so attributes already on the
        // mesh are left alone, along with the values set on them.
        if (fn.hasAttribute(spec.longName))
            continue;
        MFnNumericAttribute attribute;
        MObject const object = attribute.create(spec.longName, spec.shortName, MFnNumericData::kFloat, 0.0);
        attribute.setMin(0.0);
        if (spec.hardMaximum)
            attribute.setMax(spec.maximum);
        else
            attribute.setSoftMax(spec.maximum);
        fn.addAttribute(object);
    }
}

void zkQuorMayaGroom::getCollisionGeometryAttributes(MObject mesh, std::shared_ptr<ZK::GeoObject> object)
{
    MFnDependencyNode const fn(mesh);
    for (CollisionAttribute const& spec : kCollisionAttributes)
    {
        MStatus status;
        MPlug const plug = fn.findPlug(spec.longName, true, &status);
        // An attribute the mesh lacks is skipped, and the object's metadata for that key is not
        // touched.
        if (status)
            object->setMetaDataFloat(spec.key, plug.asFloat());
    }
}

// After the start frame, with simulation enabled and strands present, the solver is stepped and
// its strands are returned. At or before the start frame the simulation is dropped and the input
// is returned as it came. After the start frame with simulation disabled, the input also passes
// through, but the existing simulation is kept.
std::shared_ptr<zkQuorStrandSystem> zkQuorMayaGroom::simulate(std::shared_ptr<zkQuorStrandSystem> current)
{
    float const start = static_cast<float>(plugFor(m_simStartFrame).asDouble());
    float const t = currentTime;
    if (t > start && plugFor(m_doSimulation).asBool() && current)
    {
        zkQuorSimulationInfo info;
        MPlug const gravityVector = plugFor(m_simGravityVector);
        float const gravity = static_cast<float>(plugFor(m_simGravity).asDouble());
        // The direction is not normalised, so its length scales the gravity: 10 with (0, -1, 0)
        // gives (0, -10, 0), and with (0, -2, 0) it gives (0, -20, 0).
        info.gravity = Imath::V3f(gravity * gravityVector.child(0).asFloat(), gravity * gravityVector.child(1).asFloat(),
                                  gravity * gravityVector.child(2).asFloat());
        info.iterations = static_cast<std::uint64_t>(static_cast<std::int64_t>(plugFor(m_simIterations).asInt()));
        info.mass = static_cast<float>(plugFor(m_simMass).asDouble());
        info.fps = static_cast<float>(plugFor(m_simFPS).asDouble());
        // Distance from the previously evaluated time, without sign: going from 10 to 12 gives 2,
        // and going back from 12 to 11 gives 1. Evaluating the same time again gives 0.
        info.timeStep = std::fabs(t - previousTime);
        info.stiffness = static_cast<float>(plugFor(m_simStiffness).asDouble());
        info.rootStiffness = static_cast<float>(plugFor(m_simRootStiffness).asDouble());
        info.tipStiffness = static_cast<float>(plugFor(m_simTipStiffness).asDouble());
        info.restInfluence = static_cast<float>(plugFor(m_simRestInfluence).asDouble());
        info.damping = std::clamp(static_cast<float>(plugFor(m_simDamping).asDouble()), 0.0f, 1.0f);
        info.doCollision = plugFor(m_simDoCollision).asBool();
        info.densityGradientWeight =
            std::clamp(static_cast<float>(plugFor(m_simDensityGradientWeight).asDouble()), 0.0f, 1.0f);
        info.densityGradientRadius = std::max(0.0f, static_cast<float>(plugFor(m_simDensityGradientRadius).asDouble()));

        MPlug const collisions = plugFor(m_collisionGeometry);
        unsigned int const collisionCount = collisions.numElements();
        // Made on the first simulated evaluation after a reset, starting from the strands as they
        // are at that moment. The field connections are read only here, so a field connected later
        // is picked up once the time has gone back to the start frame and the simulation is
        // rebuilt.
        if (!simulation)
        {
            simulation = std::make_shared<zkQuorMayaStrandSystemSimulation>(current);
            MPlug const fields = plugFor(m_simFields);
            for (unsigned int i = 0; i < fields.numElements(); ++i)
            {
                MStatus status;
                MPlug const element = fields.elementByPhysicalIndex(i, &status);
                if (status && element.isConnected())
                    simulation->addField(sourceOf(element));
            }
            simulation->collisionMeshes.resize(collisionCount);
        }
        // The surface and the colliders are handed over before step(), so that the step works with
        // their state at the current time.
        if (current->surface)
            simulation->updateSurfaceState(current->surface);
        for (unsigned int i = 0; i < collisionCount; ++i)
        {
            MStatus status;
            MPlug const element = collisions.elementByPhysicalIndex(i, &status);
            if (!status)
                continue;
            MObject const mesh = sourceOf(element);
            // Elements that are unconnected or fed by something other than a mesh are skipped.
            // Colliders are addressed by physical index, so a skipped element does not shift the
            // ones after it.
            if (mesh.isNull() || !mesh.hasFn(MFn::kMesh))
                continue;
            addAttributesToCollisionGeometry(mesh);
            std::shared_ptr<ZK::GeoObject> const object = zkQuorMayaContext::retrieveObject(mesh, MObject(), nullptr);
            if (!object)
                continue;
            auto collider = std::make_shared<ZK::GeoTriMeshFn>(object, "P", "N");
            getCollisionGeometryAttributes(mesh, object);
            simulation->updateCollisionMesh(i, collider);
        }
        // A refused step is logged and not treated as fatal: the strands held by the simulation
        // are still returned.
        if (!simulation->step(info))
            ZK::QuorMayaUtils::logError(name().str() + ": the simulation step is not taken: " + info.refusal());
        current = simulation->getStrandSystem();
    }
    else if (t <= start)
        simulation.reset();
    // Recorded on every path, even when nothing is simulated, so the next time step is measured
    // from the last evaluation and not from the last solver step.
    previousTime = t;
    return current;
}
