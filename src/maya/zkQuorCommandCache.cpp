// -writeCache: one geometry cache file per node and frame, holding the
// node's graph with its inputs at every sample time of the frame.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include <maya/M3dView.h>
#include <maya/MAnimControl.h>
#include <maya/MArgDatabase.h>
#include <maya/MComputation.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkString.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkGeoCacheIO.h"
#include "strands/zkQuorData.h"
#include "zkQuorCommand.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"

namespace flags = zkQuorCommandFlags;

namespace
{

using ZK::QuorMayaUtils;

// The preview density and the result's box, as information objects.
std::shared_ptr<ZK::GeoObject> previewInformation(float density)
{
    // An object of type None has no geometry of its own; it is only a named holder for one static
    // value.
    auto object = std::make_shared<ZK::GeoObject>("preview_information", ZK::GeometryType::None);
    auto attribute = object->addAttribute<float>("density", ZK::AttributeTypes::Constant, 1, ZK::AttributeTypes::Static);
    // A constant attribute has a single value for the whole object, so index 0 is the one to fill.
    attribute->writable(attribute->time())[0] = density;
    return object;
}

// Adding and removing the box must use the same name, since removeObject finds the object by it.
char const* const kBoundingBoxObject = "boundingBox_information";

std::shared_ptr<ZK::GeoObject> boundingBoxInformation(Imath::Box3f const& box)
{
    auto object = std::make_shared<ZK::GeoObject>(kBoundingBoxObject, ZK::GeometryType::None);
    auto min = object->addAttribute<Imath::V3f>("boundingBoxMin", ZK::AttributeTypes::Constant, 1,
                                                ZK::AttributeTypes::Static);
    min->writable(min->time())[0] = box.min;
    auto max = object->addAttribute<Imath::V3f>("boundingBoxMax", ZK::AttributeTypes::Constant, 1,
                                                ZK::AttributeTypes::Static);
    max->writable(max->time())[0] = box.max;
    return object;
}

// Time counts in the scene's current time unit, so a fractional value such as 9.75 lies between
// two frames.
void setFrameTime(double time, bool updateViewport)
{
    MAnimControl::setCurrentTime(MTime(time, MTime::uiUnit()));
    if (updateViewport)
        M3dView::active3dView().refresh(true, false);
}

} // namespace

// Checks the targets, the count of names and the folders before the first sample is taken, so
// those errors leave no files behind. After that each frame samples all nodes together, then
// writes one file per node. Each exit after beginComputation has to end the computation, and a
// failing one also has to end the sampling still running.
MStatus zkQuorCommand::writeCache(MArgDatabase const& arguments, MSelectionList const& targets)
{
    FrameOptions frames;
    if (!frameOptions(arguments, true, frames))
        return MStatus::kFailure;
    auto const& [range, offsets, progress, updateViewport] = frames;
    bool const generatePreview = boolFlag(arguments, flags::generatePreview);
    bool const storeBoundingBox = boolFlag(arguments, flags::storeBoundingBox);

    MString patterns;
    arguments.getFlagArgument(flags::writeCache, 0, patterns);
    MStringArray names;
    // A single pattern serves all targets, while several are paired with the targets by index.
    // Three targets with "a|b" fail the check below; two targets with "a|b|c" pass and leave "c"
    // unused.
    patterns.split('|', names);
    if (names.length() > 1 && names.length() < targets.length())
    {
        QuorMayaUtils::logError("The number of file names specified in the writeCache parameter does not match the "
                                "number of nodes selected.");
        return MStatus::kFailure;
    }

    // Pattern -> node; equal patterns share one entry, the later node wins.
    std::map<std::string, zkQuorMaya*> nodes;
    for (unsigned int i = 0; i < targets.length(); ++i)
    {
        // A skipped target still uses up its index: with "a|b|c" and the second target skipped,
        // the third still gets "c".
        zkQuorMaya* const node = exportedNode(targets, i, flags::writeCache);
        if (!node)
            continue;
        std::string pattern = ZK::String::expandEnvironmentVariables(names.length() > 1 ? names[i].str()
                                                                                        : patterns.str());
        // The node's name goes in before the folder check, so a folder named after the node is
        // checked under its real name.
        pattern = ZK::String::replace(pattern, "<NAME>", fileNameOfNode(node->name()));
        if (!folderOfFileExists(pattern))
        {
            QuorMayaUtils::logError(pattern + " directory doesn't exist!");
            return MStatus::kFailure;
        }
        // One file name for two nodes: the later node is written, the other is said.
        auto const [entry, added] = nodes.emplace(pattern, node);
        // emplace leaves an existing entry alone, so entry->second is still the earlier node while
        // the message is built and is replaced only afterwards.
        if (!added)
        {
            QuorMayaUtils::logError("zkQuorCommand: " + entry->second->name().str() + " and " +
                                    node->name().str() + " write the same files " + pattern + "; only " +
                                    node->name().str() + " is written");
            entry->second = node;
        }
        if (!patternNamesFrames(pattern, range))
            return MStatus::kFailure;
    }
    if (nodes.empty())
    {
        logNothingExported(flags::writeCache);
        return MStatus::kFailure;
    }

    ZK::GeoCacheIO const maximumCompression;
    MComputation computation;
    // Shows no progress bar, but makes the run interruptible, which the check at the end of each
    // frame relies on.
    computation.beginComputation(false, true, true);
    // For the failing exits: some nodes may already have ended this frame's sampling, so each is
    // asked first.
    auto endSampling = [&nodes]() {
        for (auto const& entry : nodes)
            if (entry.second->generatingSamples())
                entry.second->endSampleGen();
    };

    for (std::int64_t index = 0; index < range.count(); ++index)
    {
        int const frame = range.frame(index);
        std::string text = range.cachingText(index) + "...\n";
        // Time has to stand at the first sample before any node starts. With offsets -0.25, 0 and
        // 0.25, frame 10 starts at 9.75 and is then sampled at 9.75, 10 and 10.25. The offsets
        // must not be empty.
        setFrameTime(frame + offsets.front(), updateViewport);
        if (progress)
            text += range.percentDoneText(index);
        QuorMayaUtils::logMessage(text);

        for (auto const& entry : nodes)
            entry.second->startSampleGen();
        // Offsets form the outer loop, so the scene moves to a sample time once for all nodes
        // instead of once per node.
        for (double const offset : offsets)
        {
            setFrameTime(frame + offset, updateViewport);
            for (auto const& entry : nodes)
                entry.second->updateSampleGen();
        }

        for (auto const& [pattern, node] : nodes)
        {
            // A node without a graph gets no file for this frame, yet the command carries on and
            // can still succeed.
            std::shared_ptr<zkQuorGraph> const graph = node->getGraph(false);
            if (!graph)
            {
                node->endSampleGen();
                continue;
            }
            std::shared_ptr<zkQuorData> preview;
            bool storedBox = false;
            std::shared_ptr<zkQuorMayaContext> const context = node->getContext();
            // Either flag runs the graph and stores the box; a preview also needs generatePreview
            // and a result without a mesh. With no context or no result, the file gets neither.
            if ((generatePreview || storeBoundingBox) && context)
            {
                zkQuorGraphExecution execution(graph);
                // The result is asked for at the whole frame, although scene time now stands at
                // the last offset, 10.25 in the example above.
                std::shared_ptr<zkQuorData> const result =
                    execution.execute(context, static_cast<float>(frame), std::make_shared<zkQuorGraphStatistics>(),
                                      true);
                if (result)
                {
                    Imath::Box3f const box = result->boundingBox(ZK::GeometryType::None);
                    result->addObject(previewInformation(context->density));
                    // Stored with this frame's file only: the live graph drops it again
                    // once the file is written, so its hash and later caches stay as they were.
                    graph->addObject(boundingBoxInformation(box));
                    storedBox = true;
                    if (generatePreview && !result->contains(ZK::GeometryType::Mesh))
                        preview = result;
                }
            }
            std::string fileName;
            if (!frameFileName(pattern, frame, fileName))
            {
                computation.endComputation();
                QuorMayaUtils::logMessage("Invalid filename specified");
                endSampling();
                return MStatus::kFailure;
            }
            fileName = ZK::String::replace(fileName, "\\", "/");
            bool const written =
                ZK::GeoCacheIO::write(graph, fileName.c_str(), preview, false, ZK::GeoCacheIO::Standard);
            // Comes before the outcome of the write is looked at, so a failed write drops the box
            // too.
            if (storedBox)
                graph->removeObject(kBoundingBoxObject);
            // Files already written for earlier nodes and frames stay on disk.
            if (!written)
            {
                computation.endComputation();
                endSampling();
                return MStatus::kFailure;
            }
            QuorMayaUtils::logMessage(std::string("Wrote cache file ") + (preview ? "(including preview) " : "") +
                                      fileName + "...");
            node->endSampleGen();
        }

        // Asked once per frame, after the node loop, so a cancel does not stop between two nodes.
        // It counts as a failure even after the last frame.
        if (computation.isInterruptRequested())
        {
            computation.endComputation();
            endSampling();
            QuorMayaUtils::logMessage("Cache writing cancelled...");
            return MStatus::kFailure;
        }
    }
    // Sampling was ended node by node above, so only the computation is left to close. A range
    // without frames also ends here, with success.
    computation.endComputation();
    QuorMayaUtils::logMessage("Finished cache export successfully...");
    return MStatus::kSuccess;
}
