// -saveGuidesRestPosition and -removeGuidesRestPosition: the rest pose of
// guide curves (root, direction at the root and length), kept on the curve
// shapes for the guide-set conversion to read.
#include <cmath>
#include <functional>

#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnSet.h>
#include <maya/MItSelectionList.h>
#include <maya/MPlug.h>
#include <maya/MPoint.h>
#include <maya/MSelectionList.h>
#include <maya/MVector.h>

#include "zkQuorCommand.h"
#include "zkQuorCommandGroom.h"

using zkQuorCommandGroom::forEachCurve;

namespace
{

// Saving and removing both go by these names. The attributes are stored with the scene, so a
// changed name would no longer match the curves of scenes already saved.
char const* const kLength = "quorReferenceLength";
char const* const kPosition = "quorReferencePosition";
char const* const kNormal = "quorReferenceNormal";

// The plug of the curve's attribute, made (writable, storable) when missing.
MPlug restPlug(MFnDependencyNode& node, char const* longName, char const* shortName, bool point)
{
    // An attribute that is already there is reused, so saving again overwrites the earlier rest
    // pose.
    if (!node.hasAttribute(longName))
    {
        MFnNumericAttribute fn;
        // A point attribute is a compound with three children, the ones setPoint writes one by
        // one.
        MObject const attribute = point ? fn.createPoint(longName, shortName)
                                        : fn.create(longName, shortName, MFnNumericData::kDouble, 0.0);
        fn.setWritable(true);
        fn.setStorable(true);
        node.addAttribute(attribute);
    }
    return node.findPlug(longName, true);
}

void setPoint(MPlug const& plug, double x, double y, double z)
{
    plug.child(0).setValue(x);
    plug.child(1).setValue(y);
    plug.child(2).setValue(z);
}

// All values are worked out before the first attribute is made, so a curve that cannot be sampled
// is left without a partial rest pose.
void saveRestPosition(MDagPath const& path)
{
    MStatus status;
    MFnNurbsCurve curve(path, &status);
    if (!status)
        return;
    MPoint root;
    // The root is the point at arc length zero, in world space, so the saved pose includes the
    // curve's transform at this moment.
    curve.getPointAtParam(curve.findParamFromLength(0.0), root, MSpace::kWorld);
    double const length = curve.length(0.001);
    // The direction is sampled a tenth along short curves, at 0.1 on longer ones.
    double const step = static_cast<double>(0.1f);
    // A curve of length 0.5 is sampled at 0.05, and one of length 3 at 0.1. A fixed 0.1 could lie
    // beyond the end of a very short curve.
    double const along = length / step < 10.0 ? length / 10.0 : step;
    MPoint next;
    if (curve.getPointAtParam(curve.findParamFromLength(along), next, MSpace::kWorld) != MStatus::kSuccess)
        return;
    MVector direction = next - root;
    double const squared = direction * direction;
    // The bound is on the squared length, so it stands for a distance of 1e-10. Below it the
    // vector is kept as it is, which avoids a division by zero on a curve of no length.
    if (squared > 1e-20)
        direction = direction * (1.0 / std::sqrt(squared));
    MFnDependencyNode node(path.node());
    restPlug(node, kLength, "qrl", false).setValue(length);
    setPoint(restPlug(node, kPosition, "qrp", true), root.x, root.y, root.z);
    setPoint(restPlug(node, kNormal, "qrn", true), direction.x, direction.y, direction.z);
}

void removeRestPosition(MDagPath const& path)
{
    MStatus status;
    MFnNurbsCurve const curve(path, &status);
    if (!status)
        return;
    MFnDependencyNode node(path.node());
    // Each attribute is tested by itself, so a curve with no saved pose, or only part of one, goes
    // through without an error.
    for (char const* name : {kLength, kPosition, kNormal})
        if (node.hasAttribute(name))
            node.removeAttribute(node.attribute(name));
}

} // namespace

MStatus zkQuorCommand::saveGuidesRestPosition(MArgDatabase const&, MSelectionList const& targets)
{
    forEachCurve(targets, saveRestPosition);
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::removeGuidesRestPosition(MArgDatabase const&, MSelectionList const& targets)
{
    forEachCurve(targets, removeRestPosition);
    return MStatus::kSuccess;
}
