/*
 * Wraps host API calls that report failure through a status, so that callers get an empty list, a
 * null object or false instead. No helper keeps state between calls. The log helpers write to the
 * log first and then to the host's display, which two of the three use only in an interactive
 * session.
 */
#include "zkQuorMayaUtils.h"

#include <algorithm>
#include <cstring>

#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MPlugArray.h>
#include <maya/MRampAttribute.h>

#include "foundation/zkLog.h"

namespace ZK
{

MTypeId const QuorMayaUtils::XGenSplineNodeTypeID(0x5800032C);
MTypeId const QuorMayaUtils::XGenSplineDataTypeID(0x5800032A);

MStringArray QuorMayaUtils::findAttributesByPrefix(MObject node, char const* prefix, bool includeChildren)
{
    MStringArray names;
    MStatus status;
    MFnDependencyNode fn(node, &status);
    if (!status || !prefix)
        return names;
    std::size_t const length = std::strlen(prefix);
    unsigned int const count = fn.attributeCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        MFnAttribute attribute(fn.attribute(i));
        // A top-level attribute has a null parent, so this test drops only the children of
        // compounds.
        if (!includeChildren && !attribute.parent().isNull())
            continue;
        MString const name = attribute.name();
        // The comparison is case-sensitive, and an empty prefix has length 0 and so matches every
        // name.
        if (std::strncmp(name.asChar(), prefix, length) == 0)
            names.append(name);
    }
    return names;
}

void QuorMayaUtils::logMessage(std::string const& text)
{
    ZK_LOG_MESSAGE(text);
    if (MGlobal::mayaState() == MGlobal::kInteractive)
        MGlobal::displayInfo(MString(text));
}

void QuorMayaUtils::logError(std::string const& text)
{
    ZK_LOG_ERROR(text);
    if (MGlobal::mayaState() == MGlobal::kInteractive)
        MGlobal::displayError(MString(text));
}

void QuorMayaUtils::logErrorShownAlways(std::string const& text)
{
    ZK_LOG_ERROR(text);
    MGlobal::displayError(MString(text));
}

MBoundingBox QuorMayaUtils::hostBox(Imath::Box3f const& box)
{
    // Imath calls a box empty when max is below min on some axis; a box around a single point has
    // max equal to min and is converted normally.
    if (box.isEmpty())
        return MBoundingBox();
    return MBoundingBox(MPoint(box.min.x, box.min.y, box.min.z), MPoint(box.max.x, box.max.y, box.max.z));
}

MObject QuorMayaUtils::getConnectedShadingGroup(MDagPath const& path)
{
    MStatus status;
    MFnDependencyNode const node(path.node(), &status);
    if (!status)
        return MObject::kNullObj;
    MPlug const groups = node.findPlug("instObjGroups", false, &status);
    if (!status || groups.isNull())
        return MObject::kNullObj;
    // Each instance of a shape has its own element here, so two instances of one shape can yield
    // different shading groups.
    MPlug const instance = groups.elementByLogicalIndex(path.instanceNumber(), &status);
    MPlugArray connections;
    if (!status || !instance.connectedTo(connections, false, true))
        return MObject::kNullObj;
    for (unsigned int i = 0; i < connections.length(); ++i)
    {
        MObject const target = connections[i].node();
        if (target.apiType() == MFn::kShadingEngine)
            return target;
    }
    return MObject::kNullObj;
}

bool QuorMayaUtils::rampEntries(MPlug const& plug, std::vector<Imath::V3f>& entries)
{
    // Cleared before the ramp is read, so a call that returns false leaves no entries of an
    // earlier ramp behind.
    entries.clear();
    MStatus status;
    MRampAttribute const ramp(plug, &status);
    if (!status)
        return false;
    MIntArray indices;
    MFloatArray positions;
    MFloatArray values;
    MIntArray interps;
    ramp.getEntries(indices, positions, values, interps, &status);
    if (!status)
        return false;
    for (unsigned int i = 0; i < positions.length() && i < values.length(); ++i)
        entries.emplace_back(positions[i], values[i], 0.0f);
    // The host lists entries by index, not by position: positions 0.8, 0.2 with values 1, 0 become
    // (0.2, 0, 0), (0.8, 1, 0). Entries at the same position may end up in either order.
    std::sort(entries.begin(), entries.end(), [](Imath::V3f const& a, Imath::V3f const& b) { return a.x < b.x; });
    return true;
}

} // namespace ZK
