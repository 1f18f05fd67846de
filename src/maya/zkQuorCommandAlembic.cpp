// -writeAlembic: the fibres and meshes of every node's result at every sample
// time of a frame range, into one archive for the range or one per frame.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <maya/M3dView.h>
#include <maya/MAnimControl.h>
#include <maya/MArgDatabase.h>
#include <maya/MComputation.h>
#include <maya/MSelectionList.h>
#include <maya/MTime.h>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkString.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkAlembicExportState.h"
#include "io/zkQuorEpicSupport.h"
#include "strands/zkQuorData.h"
#include "zkQuorCommand.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"

namespace flags = zkQuorCommandFlags;

namespace
{

using ZK::QuorMayaUtils;

struct Overrides
{
    bool density = false;
    bool length = false;
    bool width = false;
    double densityValue = 1.0;
    double lengthValue = 1.0;
    double widthValue = 1.0;
};

// The export context of a node: the node's viewport factors and its own
// context's settings, then the command's overrides.
void fillExportContext(zkQuorMayaContext& context, zkQuorMaya& node, Overrides const& overrides)
{
    context.density = node.getViewportDensity();
    context.length = node.getViewportLength();
    context.width = node.getViewportWidth();
    if (std::shared_ptr<zkQuorMayaContext> const own = node.getContext())
    {
        context.setImageSearchPath(own->imageSearchPath);
        context.featherExpansion = own->featherExpansion;
        context.subdivisionEvaluationValue = own->subdivisionEvaluation() == 2 ? 2 : 0;
    }
    context.node = &node;
    context.useRegionOfInterest = false;
    if (overrides.density)
        context.density = static_cast<float>(overrides.densityValue);
    if (overrides.length)
        context.length = static_cast<float>(overrides.lengthValue);
    if (overrides.width)
        context.width = static_cast<float>(overrides.widthValue);
}

// One sample of the result's fibres and meshes under the node's group. The
// group's own sample, the identity, keeps it in step with its objects for
// importers that read the transform of every group.
void writeResult(zkQuorData const& result, ZK::AlembicExportState::AlembicGroup& nodeGroup)
{
    nodeGroup.writer->write(Imath::M44f());
    for (std::size_t i = 0; i < result.numObjects(); ++i)
    {
        std::shared_ptr<ZK::GeoObject> const object = result.getObject(static_cast<int>(i));
        if (!object)
            continue;
        ZK::GeometryType const type = object->getGeometryType();
        if (type != ZK::GeometryType::Fibres && type != ZK::GeometryType::Mesh)
            continue;
        ZK::AlembicExportState::AlembicGroup* target = &nodeGroup;
        std::shared_ptr<ZK::AlembicExportState::AlembicGroup> transform;
        if (object->hasXform())
        {
            transform = nodeGroup.getGroup(object->getName() + "_xform");
            transform->writer->write(object->xform());
            target = transform.get();
        }
        target->getObject(object->getName(), type)->write(object);
    }
}

} // namespace

MStatus zkQuorCommand::writeAlembic(MArgDatabase const& arguments, MSelectionList const& targets)
{
    FrameOptions frames;
    if (!frameOptions(arguments, false, frames))
        return MStatus::kFailure;
    auto const& [range, offsets, progress, updateViewport] = frames;
    bool const filePerFrame = arguments.isFlagSet(flags::filePerFrame);
    Overrides overrides;
    if (!factorArgument(arguments, flags::alembicDensity, 0, overrides.densityValue, overrides.density) ||
        !factorArgument(arguments, flags::alembicLength, 0, overrides.lengthValue, overrides.length) ||
        !factorArgument(arguments, flags::alembicWidth, 0, overrides.widthValue, overrides.width))
        return MStatus::kFailure;
    MString baseArgument;
    arguments.getFlagArgument(flags::writeAlembic, 0, baseArgument);
    // One archive per frame needs the frame in its name, else each frame replaces the last.
    if (filePerFrame && !patternNamesFrames(ZK::String::expandEnvironmentVariables(baseArgument.str()), range))
        return MStatus::kFailure;

    // Node name -> node; a later node of an equal name wins.
    std::map<std::string, zkQuorMaya*> nodes;
    for (zkQuorMaya* node : exportedNodes(targets, flags::writeAlembic))
    {
        auto const [entry, added] = nodes.emplace(fileNameOfNode(node->name()), node);
        if (!added && entry->second != node)
            QuorMayaUtils::logError("zkQuorCommand: two nodes are named " + entry->first + "; only the later one is "
                                    "exported");
        entry->second = node;
    }
    if (nodes.empty())
        return MStatus::kFailure;
    std::map<std::string, std::shared_ptr<zkQuorMayaContext>> contexts;

    MComputation computation;
    try
    {
        ZK::AlembicExportState state(framesPerSecond(), offsets);
        if (arguments.isFlagSet(flags::asUnrealAbc))
            state.exporterFactory = []() -> std::shared_ptr<ZK::AlembicArbParamExporter> {
                return std::make_shared<ZK::AlembicEpicArbParamExporter>();
            };
        computation.beginComputation(false, true, true);
        auto fail = [&](std::string const& error, bool isError) {
            computation.endComputation();
            if (isError)
                QuorMayaUtils::logError(error);
            else
                QuorMayaUtils::logMessage(error);
            return MStatus(MStatus::kFailure);
        };

        for (std::int64_t index = 0; index < range.count(); ++index)
        {
            int const frame = range.frame(index);
            std::string text = range.cachingText(index) + " for Quor node(s) [";
            for (auto const& entry : nodes)
                text += " " + entry.first;
            text += " ] ...\n";
            QuorMayaUtils::logMessage(text);

            std::string baseName = ZK::String::expandEnvironmentVariables(baseArgument.str());
            if (filePerFrame)
            {
                std::string formatted;
                if (!frameFileName(baseName, frame, formatted))
                    return fail("Invalid filename specified", false);
                baseName = formatted;
            }

            for (double const offset : offsets)
            {
                MAnimControl::setCurrentTime(MTime(frame + offset, MTime::uiUnit()));
                for (auto const& entry : nodes)
                    entry.second->forceUpdate();
                if (updateViewport)
                    M3dView::active3dView().refresh(true, false);
                for (auto const& [name, node] : nodes)
                {
                    std::string const path = ZK::String::replace(baseName, "<NAME>", name);
                    if (!folderOfFileExists(path))
                        return fail(path + " directory doesn't exist!", true);
                    std::shared_ptr<zkQuorGraph> const graph = node->getGraph(false);
                    std::shared_ptr<ZK::AlembicExportState::AlembicGroup> const group =
                        state.getFile(path, frame)->getGroup(name);
                    if (!graph)
                        continue;
                    std::shared_ptr<zkQuorMayaContext>& context = contexts[name];
                    if (!context)
                        context = std::make_shared<zkQuorMayaContext>();
                    fillExportContext(*context, *node, overrides);
                    zkQuorGraphExecution execution(graph);
                    std::shared_ptr<zkQuorData> const result = execution.execute(
                        context, static_cast<float>(frame + offset), std::make_shared<zkQuorGraphStatistics>(), true);
                    if (result)
                        writeResult(*result, *group);
                }
            }

            if (filePerFrame)
            {
                bool closed = true;
                for (auto const& entry : nodes)
                    closed = state.closeFile(ZK::String::replace(baseName, "<NAME>", entry.first)) && closed;
                if (!closed)
                    return fail("zkQuorCommand: an Alembic archive of frame " + std::to_string(frame) +
                                    " could not be finished",
                                true);
            }
            if (progress)
                QuorMayaUtils::logMessage(text + range.percentDoneText(index));
            if (computation.isInterruptRequested())
                return fail("Cache writing cancelled...", false);
        }
        computation.endComputation();
        if (!state.closeAll())
        {
            QuorMayaUtils::logError("zkQuorCommand: an Alembic archive could not be finished");
            return MStatus::kFailure;
        }
    }
    catch (std::exception const& error)
    {
        computation.endComputation();
        QuorMayaUtils::logError(error.what());
        return MStatus::kFailure;
    }
    QuorMayaUtils::logMessage("Finished Alembic cache export successfully...");
    return MStatus::kSuccess;
}
