// The main command's groom shape utilities: the groom node's own resample,
// rest-pose bake and strand-shape save, the strands as host curves,
// strands whose roots nearly coincide removed, and the strand count.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <maya/M3dView.h>
#include <maya/MArgDatabase.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnSet.h>
#include <maya/MFnTransform.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MSelectionList.h>

#include "geometry/zkKDTree.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorCommand.h"
#include "zkQuorCommandGroom.h"
#include "zkQuorMayaGroom.h"

namespace flags = zkQuorCommandFlags;

MStatus zkQuorCommand::resample(MArgDatabase const&, MSelectionList const& targets)
{
    if (zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false))
    {
        groom->resample();
        // The redraw is scheduled and not done at once, and only when a groom was found.
        M3dView::scheduleRefreshAllViews();
    }
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::saveGroomRestPose(MArgDatabase const&, MSelectionList const& targets)
{
    if (zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false))
        groom->bakeRootPositions();
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::saveCurrentStrandShape(MArgDatabase const&, MSelectionList const& targets)
{
    if (zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false))
        groom->saveCurrentStrandShape();
    return MStatus::kSuccess;
}

// Builds one curve per strand from the groom's output, gathers the curves under a new transform at
// the scene's root and puts them in a set. The groom itself is only read.
MStatus zkQuorCommand::convertToCurves(MArgDatabase const&, MSelectionList const& targets)
{
    zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false);
    std::shared_ptr<zkQuorStrandSystem> const strands = groom ? groom->getOutputStrandSystem() : nullptr;
    if (!strands)
        return MStatus::kSuccess;
    // For a groom named "furShape" the names asked for are "furShape_strand_xform",
    // "furShape_strand_0" and so on, and "furShape_strand_set".
    std::string const prefix = MFnDependencyNode(groom->thisMObject()).name().str() + "_strand_";
    MFnTransform groupFn;
    MStatus status;
    MObject const group = groupFn.create(MObject::kNullObj, &status);
    if (!status)
        return MStatus::kSuccess;
    groupFn.setName(MString((prefix + "xform").c_str()));

    MSelectionList curves;
    int const count = static_cast<int>(strands->strands.size());
    MPointArray points;
    for (int i = 0; i < count; ++i)
    {
        zkQuorStrand const& strand = strands->strands[static_cast<std::size_t>(i)];
        // The array is reused from strand to strand, so without this a curve would begin with the
        // points of the strand before it.
        points.clear();
        for (unsigned long v = 0; v < strand.positions.size(); ++v)
        {
            // The deformed position is used and not the stored one, so the curves show the strands
            // as they currently stand.
            Imath::V3f const p = strand.getDeformedPosition(v);
            points.append(MPoint(p.x, p.y, p.z, 1.0));
        }
        // The host makes the curve under a transform of its own, which then
        // joins the group. No curve passes through fewer than two points.
        MFnNurbsCurve curveFn;
        // Edit points lie on the curve, so it passes through the strand's points, which control
        // vertices would not ensure. With a null parent the call returns the new transform, and
        // that is what gets renamed and moved below.
        MObject transform = curveFn.createWithEditPoints(points, 3, MFnNurbsCurve::kOpen, false, true, true,
                                                         MObject::kNullObj, &status);
        if (!status)
            continue;
        MString index;
        // The number is the strand's index in the system, not a count of curves made. If strand 1
        // fails, the names go from 0 to 2, so a curve can still be matched to its strand.
        index.set(static_cast<double>(i));
        MFnDagNode(transform).setName(MString(prefix.c_str()) + index);
        groupFn.addChild(transform);
        curves.add(transform);
    }
    if (curves.length() > 0)
    {
        MFnSet setFn;
        setFn.create(curves, MFnSet::kNone, false, &status);
        if (status)
            setFn.setName(MString((prefix + "set").c_str()));
    }
    return MStatus::kSuccess;
}

// Goes through the strands in index order. The first of a close group stays and those within the
// radius of it are marked. The lowest index therefore wins, and the result depends on the order of
// the strands.
MStatus zkQuorCommand::removeDuplicates(MArgDatabase const& arguments, MSelectionList const& targets)
{
    zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false);
    std::shared_ptr<zkQuorStrandSystem> const strands = groom ? groom->getOutputStrandSystem() : nullptr;
    if (!strands)
        return MStatus::kSuccess;
    double radius = 0.0;
    arguments.getFlagArgument(flags::removeDuplicates, 0, radius);
    // The radius is narrowed before the test, so one too small for a float becomes zero and is
    // turned away. The negated comparison turns away NaN as well.
    float const distance = static_cast<float>(radius);
    // The query compares squared distances: a radius below zero would act as
    // its opposite.
    if (!(distance > 0.0f))
        return MStatus::kSuccess;

    std::vector<Imath::V3f> roots;
    roots.reserve(strands->strands.size());
    // There is one root per strand, in the same order, so an index found in the tree is also a
    // strand index.
    for (zkQuorStrand const& strand : strands->strands)
        roots.push_back(strand.positions.empty() ? strand.placementTranslation
                                                 : strand.positions.front() + strand.placementTranslation);
    ZK::KDTree<float> tree;
    tree.generate(roots);
    std::set<unsigned long> doomed;
    std::vector<ZK::TDistancedIndex<float>> near;
    for (unsigned long i = 0; i < roots.size(); ++i)
    {
        // A marked strand marks no others. With roots at 0, 0.08 and 0.16 on a line and a radius
        // of 0.1, strand 0 marks strand 1, which is then skipped, so strand 2 stays. Otherwise a
        // long row of close strands could shrink to one.
        if (doomed.count(i))
            continue;
        near.clear();
        tree.radiusQuery(roots[i], distance, near);
        // The query also finds the strand it was asked about, which must not mark itself.
        for (ZK::TDistancedIndex<float> const& found : near)
            if (static_cast<unsigned long>(found.index) != i)
                doomed.insert(static_cast<unsigned long>(found.index));
    }
    // Deletion waits for the end of the loop and is done in one call, since removing strands
    // earlier would shift the indices that the tree and the set refer to.
    if (!doomed.empty())
        strands->deleteStrands(doomed);
    tree.clear();
    return MStatus::kSuccess;
}

// Counts the strands in the output of the first groom. Without a groom or a strand system no
// result is set, which differs from a result of 0.
MStatus zkQuorCommand::strandCount(MArgDatabase const&, MSelectionList const& targets)
{
    zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false);
    std::shared_ptr<zkQuorStrandSystem> const strands = groom ? groom->getOutputStrandSystem() : nullptr;
    if (!strands)
        return MStatus::kSuccess;
    clearResult();
    setResult(static_cast<int>(strands->strands.size()));
    return MStatus::kSuccess;
}
