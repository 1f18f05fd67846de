// Dynamics fields: uniform and drag fields with their forces on points.
#include <mutex>

#include <maya/MFnField.h>
#include <maya/MPlug.h>

#include "QuorHostScene.h"

using namespace QuorHost;

namespace
{

// Plug reads of the host are not made for several threads; field forces are
// asked for from a solver's worker threads.
std::mutex& fieldLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

MFnField::MFnField(MObject const& node, MStatus* status)
{
    report(status, setObject(node));
}

double MFnField::magnitude(MStatus* status) const
{
    std::lock_guard<std::mutex> const lock(fieldLock());
    return findPlug("magnitude", true, status).asDouble();
}

MStatus MFnField::getForceAtPoint(MVectorArray const& points, MVectorArray const& velocities, MDoubleArray const&,
                                  MVectorArray& force, double)
{
    if (m_object.isNull())
        return MStatus::kInvalidParameter;
    double strength = 0.0;
    MVector direction;
    bool drag = false;
    {
        std::lock_guard<std::mutex> const lock(fieldLock());
        strength = findPlug("magnitude", true).asDouble();
        MStatus found;
        MPlug const plug = findPlug("direction", true, &found);
        if (found)
            direction = MVector(plug.child(0).asDouble(), plug.child(1).asDouble(), plug.child(2).asDouble());
        drag = typeName() == "dragField";
    }
    force.setLength(points.length());
    for (unsigned int i = 0; i < points.length(); ++i)
    {
        MVector const velocity = i < velocities.length() ? velocities[i] : MVector();
        force[i] = drag ? velocity * -strength : direction * strength;
    }
    return MStatus::kSuccess;
}
