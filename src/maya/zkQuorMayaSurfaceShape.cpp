/*
 * Typed attribute reads that share one lookup, findOwnerPlug, which works on the MObject of the
 * owning node. Each getter passes a prefix for the error text and converts the plug it gets back.
 * A failed lookup yields false, zero or an empty string, so a caller can't tell a missing
 * attribute from one that holds that value.
 */
#include "zkQuorMayaSurfaceShape.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MPxNode.h>

namespace
{

bool findOwnerPlug(MPxNode* owner, MString const& name, char const* prefix, MPlug& plug)
{
    // One status serves both steps: if the function set can't attach to the node, findPlug is
    // skipped and the same error path reports it.
    MStatus status;
    MFnDependencyNode node(owner->thisMObject(), &status);
    if (status)
        plug = node.findPlug(name, true, &status);
    if (!status || plug.isNull())
    {
        MGlobal::displayError(MString(prefix) + ": Error retrieving value for Maya plug " + name);
        return false;
    }
    return true;
}

} // namespace

MObject zkQuorMayaSurfaceShape::getThisObject() const
{
    return m_owner->thisMObject();
}

bool zkQuorMayaSurfaceShape::getMayaBoolAttribute(MString const& name) const
{
    MPlug plug;
    return findOwnerPlug(m_owner, name, "zkQuorMaya", plug) ? plug.asBool() : false;
}

short zkQuorMayaSurfaceShape::getMayaEnumAttribute(MString const& name) const
{
    MPlug plug;
    return findOwnerPlug(m_owner, name, "zkQuorMayaGroom", plug) ? plug.asShort() : short(0);
}

int zkQuorMayaSurfaceShape::getMayaIntAttribute(MString const& name) const
{
    MPlug plug;
    return findOwnerPlug(m_owner, name, "zkQuorMayaGroom", plug) ? plug.asInt() : 0;
}

float zkQuorMayaSurfaceShape::getMayaFloatAttribute(MString const& name) const
{
    MPlug plug;
    return findOwnerPlug(m_owner, name, "zkQuorMaya", plug) ? plug.asFloat() : 0.0f;
}

MString zkQuorMayaSurfaceShape::getMayaStringAttribute(MString const& name) const
{
    MPlug plug;
    return findOwnerPlug(m_owner, name, "zkQuorMaya", plug) ? plug.asString() : MString();
}
