/*
 * Implements the command that takes shape nodes through a render. A node enters a process-wide
 * registry with its first -addstep; -emit, -generateCache, -boundingBox and -remove then act on
 * registered nodes only, and -remove or -flush ends the preparation. The registry and the frame of
 * the latest step are shared by all calls, since each call runs on a new command object. doIt
 * tests the flags in a fixed order and carries out the first action it finds.
 */
#include "zkQuorRenderCommand.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <tbb/concurrent_hash_map.h>

#include <maya/MAnimControl.h>
#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MObjectHandle.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include "foundation/zkUtils.h"
#include "foundation/zkString.h"
#include "zkQuorMaya.h"

namespace
{

// A node being prepared; the host owns it, the handle tells whether it still exists.
struct Entry
{
    // Not owned. Test the handle before following this pointer, because the scene may have deleted
    // the node.
    zkQuorMaya* node = nullptr;
    MObjectHandle handle;
};

using Registry = tbb::concurrent_hash_map<std::string, Entry>;

// The nodes being prepared, keyed by their full DAG path.
Registry& registry()
{
    static Registry nodes;
    return nodes;
}

// The frame of the latest step of any node: the frame -emit writes.
int g_frame = 0;

char const* const kSampleTime = "-sampleTime";
char const* const kAddStep = "-addstep";
char const* const kRemove = "-remove";
char const* const kEmit = "-emit";
char const* const kGenerateCache = "-generateCache";
char const* const kDontEndSampling = "-dontEndSampling";
char const* const kBoundingBox = "-boundingBox";
char const* const kFlush = "-flush";
char const* const kContains = "-contains";
char const* const kList = "-list";
char const* const kFrame = "-frame";

// A frame or sample time given to the command as a whole frame: finite and
// within the frames an int counts. Otherwise the refusal, naming the flag.
std::string refusedFrame(char const* flag, double value)
{
    // This test has to come first: NaN compares false with both limits below and would get through
    // to the cast to int.
    if (!std::isfinite(value))
        return std::string("zkQuorRenderCommand: ") + flag + " " + ZK::String::to_string(value) +
               " is not a finite number";
    // The floor is compared, so 2147483647.5 is still accepted while 2147483648 is refused.
    if (std::floor(value) < static_cast<double>(std::numeric_limits<int>::min()) ||
        std::floor(value) > static_cast<double>(std::numeric_limits<int>::max()))
        return std::string("zkQuorRenderCommand: ") + flag + " " + ZK::String::to_string(value) +
               " lies outside the frames a render takes";
    // An empty text means the value is accepted.
    return std::string();
}

MStatus refuse(std::string const& text)
{
    MGlobal::displayError(MString(text.c_str()));
    return MStatus::kFailure;
}

// The registered node of a key; null when it is not registered or was deleted
// from the scene since (its stale entry is dropped).
zkQuorMaya* registered(std::string const& key)
{
    // The accessor locks the entry for this function. The pointer returned is used after the lock
    // is gone.
    Registry::accessor entry;
    if (!registry().find(entry, key))
        return nullptr;
    if (!entry->second.handle.isValid())
    {
        // Erased through the accessor, which already holds the lock; erasing by key here would
        // wait for that same lock.
        registry().erase(entry);
        return nullptr;
    }
    return entry->second.node;
}

} // namespace

void* zkQuorRenderCommand::creator()
{
    return new zkQuorRenderCommand;
}

MSyntax zkQuorRenderCommand::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag("-st", kSampleTime, MSyntax::kDouble);
    syntax.addFlag("-a", kAddStep);
    syntax.addFlag("-r", kRemove);
    syntax.addFlag("-e", kEmit);
    syntax.addFlag("-g", kGenerateCache);
    syntax.addFlag("-des", kDontEndSampling);
    syntax.addFlag("-b", kBoundingBox);
    syntax.addFlag("-f", kFlush);
    syntax.addFlag("-c", kContains);
    syntax.addFlag("-l", kList);
    syntax.addFlag("-prm", "-prman");
    syntax.addFlag("-frm", kFrame, MSyntax::kDouble);
    syntax.addFlag("-fn", "-fileName", MSyntax::kString);
    syntax.setObjectType(MSyntax::kSelectionList, 0, 1);
    return syntax;
}

MStatus zkQuorRenderCommand::doIt(MArgList const& args)
{
    MStatus status;
    // Parses against newSyntax(). An unknown flag or a wrong argument type ends the command before
    // anything has changed.
    MArgDatabase const arguments(syntax(), args, &status);
    if (!status)
        return status;
    MSelectionList objects;
    arguments.getObjects(objects);

    // The target: the first object when it is a shape node of ours.
    zkQuorMaya* target = nullptr;
    std::string key;
    if (objects.length() > 0)
    {
        MObject node;
        objects.getDependNode(0, node);
        MFnDependencyNode const fn(node);
        // The type name is what makes the cast valid. For an object of another type target stays
        // null.
        if (fn.typeName() == "zkQuorMaya")
            target = static_cast<zkQuorMaya*>(fn.userNode());
        MDagPath path;
        if (MDagPath::getAPathTo(node, path) == MStatus::kSuccess)
            key = path.fullPathName().str();
    }
    // The pointer is compared as well as the key: after a rename or a deletion another node may
    // own the path under which an entry was stored.
    bool const targetRegistered = target && registered(key) == target;

    if (arguments.isFlagSet(kAddStep))
    {
        // A step without one of our shape nodes does nothing and still succeeds.
        if (objects.length() == 0 || !target)
            return MStatus::kSuccess;
        double time = MAnimControl::currentTime().value();
        if (arguments.isFlagSet(kSampleTime))
            arguments.getFlagArgument(kSampleTime, 0, time);
        std::string refused = refusedFrame(kSampleTime, time);
        // Without -frame the step belongs to the whole frame at or below its time: 12.25 gives 12
        // and -0.25 gives -1. A sample before its frame, such as 11.75 for frame 12, needs -frame.
        double frame = std::floor(time);
        if (refused.empty() && arguments.isFlagSet(kFrame))
        {
            arguments.getFlagArgument(kFrame, 0, frame);
            refused = refusedFrame(kFrame, frame);
        }
        // Refused before g_frame, the node or the registry changes.
        if (!refused.empty())
            return refuse(refused);
        g_frame = static_cast<int>(frame);
        target->EIaddStep(time);
        if (!targetRegistered)
        {
            Registry::accessor entry;
            // insert also finds an existing entry of this key, and the assignment then replaces
            // it, so a path taken over by another node points to the new one.
            registry().insert(entry, key);
            entry->second = Entry{target, MObjectHandle(target->thisMObject())};
        }
        return MStatus::kSuccess;
    }
    if (arguments.isFlagSet(kList))
    {
        MStringArray keys;
        // Entries of deleted nodes are passed over here but not erased.
        for (auto const& entry : registry())
            if (entry.second.handle.isValid())
                keys.append(MString(entry.first.c_str()));
        clearResult();
        setResult(keys);
        return MStatus::kSuccess;
    }
    if (arguments.isFlagSet(kFlush))
    {
        // Nodes that still exist are told to end their preparation before the registry forgets
        // them.
        for (auto const& entry : registry())
            if (entry.second.node && entry.second.handle.isValid())
                entry.second.node->EIremove();
        registry().clear();
        return MStatus::kSuccess;
    }
    if (arguments.isFlagSet(kContains))
    {
        clearResult();
        setResult(targetRegistered);
        return MStatus::kSuccess;
    }
    // The actions below need a registered target. Otherwise the command succeeds without a result,
    // so a script can tell the cases apart with -contains.
    if (!targetRegistered)
        return MStatus::kSuccess;
    if (arguments.isFlagSet(kRemove))
    {
        target->EIremove();
        registry().erase(key);
        return MStatus::kSuccess;
    }
    if (arguments.isFlagSet(kEmit))
    {
        ArgumentValues values;
        values.centerSamples = target->centerSamplesAroundZero();
        // Writes the cache at the frame of the latest step. The true plays the part that a missing
        // -dontEndSampling plays in -generateCache.
        std::string const path = target->EIgenerateCache(g_frame, true);
        // A render cache the node was to write but could not: rendering it
        // would show a missing or an older frame.
        if ((target->fileMode() != 1 || target->getOverrideCacheWithInputs()) && !ZK::FileExists(path))
        {
            // No result is set on this path, so the caller gets no argument string for a file that
            // does not exist.
            MGlobal::displayError(MString(("zkQuorRenderCommand: the render cache " + path + " of " +
                                           key + " was not written").c_str()));
            return MStatus::kFailure;
        }
        // Escaped only now, because the file test above needs the real path.
        values.cachePath = escapePath(path);
        values.density = target->getRenderDensity();
        values.length = target->getRenderLength();
        values.width = target->getRenderWidth();
        values.frame = g_frame;
        values.verbosity = target->verbosity();
        values.imageSearchPath = target->getImageSearchPath();
        target->EIgetSampleTimes(values.sampleTimes);
        values.obeyRegionOfInterest = target->EIobeyROI();
        // The box is fetched only when it is obeyed; argumentString skips it otherwise.
        if (values.obeyRegionOfInterest)
            values.regionOfInterest = target->EIROI();
        setResult(MString(argumentString(values).c_str()));
        return MStatus::kSuccess;
    }
    if (arguments.isFlagSet(kGenerateCache))
    {
        // Falls back to frame 1, not to the frame of the latest step.
        int frame = 1;
        if (arguments.isFlagSet(kFrame))
        {
            double value = 1.0;
            arguments.getFlagArgument(kFrame, 0, value);
            std::string const refused = refusedFrame(kFrame, value);
            if (!refused.empty())
                return refuse(refused);
            frame = static_cast<int>(value);
        }
        setResult(MString(target->EIgenerateCache(frame, !arguments.isFlagSet(kDontEndSampling)).c_str()));
        return MStatus::kSuccess;
    }
    if (arguments.isFlagSet(kBoundingBox))
    {
        MBoundingBox const box = target->EIgetBoundingBox();
        MDoubleArray corners;
        // Six numbers, the three of the minimum corner before the three of the maximum.
        for (double v : {box.min().x, box.min().y, box.min().z, box.max().x, box.max().y, box.max().z})
            corners.append(v);
        setResult(corners);
    }
    return MStatus::kSuccess;
}
