// Small host helpers shared by the plug-in's nodes and commands.
#pragma once

#include <string>
#include <vector>

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>

#include <maya/MBoundingBox.h>

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStringArray.h>
#include <maya/MTypeId.h>

namespace ZK
{

class QuorMayaUtils
{
public:
    // The host's own XGen spline node and the spline data it outputs.
    static MTypeId const XGenSplineNodeTypeID;
    static MTypeId const XGenSplineDataTypeID;

    // Names of the node's attributes that begin with prefix, in the node's
    // attribute order; children of compounds only when includeChildren.
    static MStringArray findAttributesByPrefix(MObject node, char const* prefix, bool includeChildren);

    // Log lines of the plug-in's host-side code: through ZK::Log (tag
    // "Quor"), and also through the host's information or error display when
    // the host runs interactively.
    static void logMessage(std::string const& text);
    static void logError(std::string const& text);
    // An error the host shows in batch mode too, where log lines are not:
    // for a refusal a batch script must see.
    static void logErrorShownAlways(std::string const& text);

    // A box as the host takes it: an empty box (nothing to bound) is the
    // host's empty box, never a box from the largest float to the smallest.
    static MBoundingBox hostBox(Imath::Box3f const& box);

    // The first shading engine the path's instance object groups connect
    // to; the null object when there is none.
    static MObject getConnectedShadingGroup(MDagPath const& path);

    // The entries of a curve ramp plug as (position, value, 0), sorted by
    // position (their interpolations are not kept); false when the plug is
    // no readable ramp.
    static bool rampEntries(MPlug const& plug, std::vector<Imath::V3f>& entries);
};

} // namespace ZK
