// The main command's groom actions: the grooms a shape node gathered, saved
// with its graph into cache files, and the actions on groom nodes, which
// report that grooms are not available until the groom node is part of the
// plug-in (the texture actions then hand a groom's strands to the groom
// texture code).
#include <memory>
#include <string>
#include <vector>

#include <maya/M3dView.h>
#include <maya/MArgDatabase.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MTypeId.h>

#include "foundation/zkString.h"
#include "graph/zkQuorGraph.h"
#include "io/zkGeoCacheIO.h"
#include "zkQuorCommand.h"
#include "zkQuorMaya.h"
#include "zkQuorGroomTexture.h"
#include "zkQuorMayaUtils.h"

namespace flags = zkQuorCommandFlags;

namespace
{

// The groom shape node's type id.
MTypeId const kGroomNodeId(0x1158d5);

// Reported by every action that needs a part of the plug-in this build
// lacks: groom nodes, unless another part is named.
MStatus unavailable(char const* flag, char const* part = "groom nodes are")
{
    std::string const text = std::string("zkQuorCommand ") + flag + ": " + part +
                             " not available in this build of the plug-in";
    // Shown by the host also in batch mode, where log lines are not.
    ZK::QuorMayaUtils::logError(text);
    if (MGlobal::mayaState() != MGlobal::kInteractive)
        MGlobal::displayError(MString(text.c_str()));
    return MStatus::kFailure;
}

// Whether the first target, as a dependency node, is a groom node.
bool firstIsGroom(MSelectionList const& targets)
{
    MObject node;
    if (targets.getDependNode(0, node) != MStatus::kSuccess)
        return false;
    MFnDependencyNode const fn(node);
    return fn.typeId() == kGroomNodeId && fn.userNode();
}

// The shape node of the first target, extended to its shape; null when it is none.
zkQuorMaya* firstShapeNode(MSelectionList const& targets)
{
    MObject item;
    if (targets.getDependNode(0, item) != MStatus::kSuccess)
        return nullptr;
    MSelectionList first;
    first.add(item);
    std::vector<zkQuorMaya*> const nodes = zkQuorCommand::shapeNodes(first);
    return nodes.empty() ? nullptr : nodes.front();
}

// -exportGroom and -saveGroom: the first target's graph, with everything it
// gathered, into a cache file.
MStatus writeGraph(MArgDatabase const& arguments, char const* flag, MSelectionList const& targets, bool refreshView)
{
    MString argument;
    arguments.getFlagArgument(flag, 0, argument);
    std::string const path = ZK::String::expandEnvironmentVariables(argument.str());
    if (!zkQuorCommand::folderOfFileExists(path))
    {
        ZK::QuorMayaUtils::logError(path + " directory doesn't exist!");
        return MStatus::kFailure;
    }
    zkQuorMaya* node = firstShapeNode(targets);
    if (!node)
        return MStatus::kSuccess;
    if (refreshView)
        M3dView::active3dView().refresh(true, true);
    std::shared_ptr<zkQuorGraph> const graph = node->getGraph(false);
    // The writer has said why when it fails.
    if (!graph || !ZK::GeoCacheIO::write(graph, path.c_str(), {}, false, ZK::GeoCacheIO::Standard))
    {
        if (!graph)
            ZK::QuorMayaUtils::logError(std::string("zkQuorCommand ") + flag + ": " + node->name().str() +
                                        " has no graph to write");
        return MStatus::kFailure;
    }
    return MStatus::kSuccess;
}

} // namespace

MStatus zkQuorCommand::m_exportTexture(MArgDatabase const& arguments, MSelectionList const& targets)
{
    zkQuorGroomTextureOptions const options = zkQuorGroomTextureOptions::fromArguments(arguments, true);
    if (!firstIsGroom(targets))
        return MStatus::kSuccess;
    // With the groom node: its output strand system into
    // zkQuorGroomTexture::exportTexture(strands, options).
    return unavailable(flags::exportTexture, "textures of groom nodes are");
}

MStatus zkQuorCommand::m_importTexture(MArgDatabase const& arguments, MSelectionList const& targets)
{
    zkQuorGroomTextureOptions const options = zkQuorGroomTextureOptions::fromArguments(arguments, false);
    if (!firstIsGroom(targets))
        return MStatus::kSuccess;
    // With the groom node: zkQuorGroomTexture::importTexture(its output strand
    // system, its "strandSegmentLength", options, its saveUndo), then its
    // force_update.
    return unavailable(flags::importTexture, "textures of groom nodes are");
}

MStatus zkQuorCommand::m_listGrooms(MArgDatabase const&, MSelectionList const& targets)
{
    if (zkQuorMaya* node = firstShapeNode(targets))
    {
        clearResult();
        setResult(node->listOfGrooms());
    }
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::m_exportGroom(MArgDatabase const& arguments, MSelectionList const& targets)
{
    return writeGraph(arguments, flags::exportGroom, targets, true);
}

MStatus zkQuorCommand::m_saveGroom(MArgDatabase const& arguments, MSelectionList const& targets)
{
    return writeGraph(arguments, flags::saveGroom, targets, false);
}

MStatus zkQuorCommand::m_listAttributes(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::listAttributes);
}

MStatus zkQuorCommand::m_addAttribute(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::addAttribute);
}

MStatus zkQuorCommand::m_duplicateAttribute(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::duplicateAttribute);
}

MStatus zkQuorCommand::m_renameAttribute(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::renameAttribute);
}

MStatus zkQuorCommand::m_removeAttribute(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::removeAttribute);
}

MStatus zkQuorCommand::m_transferAttribute(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::transferAttribute);
}

MStatus zkQuorCommand::m_setStrands(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::setStrands);
}

MStatus zkQuorCommand::m_convertFromCurves(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::convertFromCurves);
}

MStatus zkQuorCommand::m_addSelectedCurvesToGroom(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::addSelectedCurvesToGroom);
}

MStatus zkQuorCommand::m_resample(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::resample);
}

MStatus zkQuorCommand::m_saveGroomRestPose(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::saveGroomRestPose);
}

MStatus zkQuorCommand::m_saveCurrentStrandShape(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::saveCurrentStrandShape);
}

MStatus zkQuorCommand::m_convertToCurves(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::convertToCurves);
}

MStatus zkQuorCommand::m_removeDuplicates(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::removeDuplicates);
}

MStatus zkQuorCommand::m_strandCount(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::strandCount);
}

MStatus zkQuorCommand::m_objectSelection(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::objectSelection, "the object picker window is");
}

MStatus zkQuorCommand::m_xgenToGroom(MArgDatabase const&, MSelectionList const&)
{
    return unavailable(flags::xgenToGroom);
}
