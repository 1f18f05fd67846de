// The main command's groom actions: the grooms a shape node gathered, saved
// with its graph into cache files, a groom's strand values baked into and
// read back from textures, and the rules the groom actions share.
#include <memory>
#include <string>
#include <vector>

#include <maya/M3dView.h>
#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSet.h>
#include <maya/MGlobal.h>
#include <maya/MItSelectionList.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <maya/MTypeId.h>

#include "foundation/zkString.h"
#include "graph/zkQuorGraph.h"
#include "io/zkGeoCacheIO.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorCommand.h"
#include "zkQuorCommandGroom.h"
#include "zkQuorGroomTexture.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaUtils.h"

#if defined(QUOR_MAYA_EDITOR)
#include "zkQuorMayaUIComponents.h"
#include "zkQuorOutliner.h"
#endif

namespace flags = zkQuorCommandFlags;

namespace
{

// Reported by an action that needs a part of the plug-in this build lacks.
MStatus unavailable(char const* flag, char const* part)
{
    std::string const text = std::string("zkQuorCommand ") + flag + ": " + part +
                             " not available in this build of the plug-in";
    ZK::QuorMayaUtils::logErrorShownAlways(text);
    return MStatus::kFailure;
}

// The first target when it is itself a shape node (a transform above one is
// not); null otherwise.
zkQuorMaya* firstShapeNode(MSelectionList const& targets, MObject& item)
{
    if (targets.getDependNode(0, item) != MStatus::kSuccess)
        return nullptr;
    MFnDependencyNode const node(item);
    return node.typeId() == zkQuorMaya::id ? dynamic_cast<zkQuorMaya*>(node.userNode()) : nullptr;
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
    // Only a shape node has a graph to write: anything else is named and fails.
    MObject item;
    zkQuorMaya* node = firstShapeNode(targets, item);
    if (!node)
    {
        zkQuorCommand::logNotAShapeNode(item, flag);
        return MStatus::kFailure;
    }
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

MStatus zkQuorCommand::exportTexture(MArgDatabase const& arguments, MSelectionList const& targets)
{
    zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false);
    if (!groom)
        return MStatus::kSuccess;
    std::shared_ptr<zkQuorStrandSystem> const strands = groom->getOutputStrandSystem();
    if (!strands)
        return MStatus::kSuccess;
    // A failed write has been logged; the command still succeeds.
    zkQuorGroomTexture::exportTexture(strands, zkQuorGroomTextureOptions::fromArguments(arguments, true));
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::importTexture(MArgDatabase const& arguments, MSelectionList const& targets)
{
    zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false);
    if (!groom)
        return MStatus::kSuccess;
    zkQuorGroomTextureOptions const options = zkQuorGroomTextureOptions::fromArguments(arguments, false);
    float const segmentLength = zkQuorCommandGroom::floatAttribute(*groom, "strandSegmentLength");
    std::shared_ptr<zkQuorStrandSystem> const strands = groom->getOutputStrandSystem();
    if (!strands || !strands->surface)
        return MStatus::kSuccess;
    // An image that cannot be read has been logged and changes nothing.
    if (zkQuorGroomTexture::importTexture(strands, segmentLength, options, [groom] { groom->saveUndo(); }))
        groom->force_update();
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::listGrooms(MArgDatabase const&, MSelectionList const& targets)
{
    MObject item;
    if (zkQuorMaya* node = firstShapeNode(targets, item))
    {
        clearResult();
        setResult(node->listOfGrooms());
    }
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::exportGroom(MArgDatabase const& arguments, MSelectionList const& targets)
{
    return writeGraph(arguments, flags::exportGroom, targets, true);
}

MStatus zkQuorCommand::saveGroom(MArgDatabase const& arguments, MSelectionList const& targets)
{
    return writeGraph(arguments, flags::saveGroom, targets, false);
}

MStatus zkQuorCommand::objectSelection(MArgDatabase const& arguments, MSelectionList const& targets)
{
#if defined(QUOR_MAYA_EDITOR)
    MObject target;
    if (targets.length() == 0 || targets.getDependNode(0, target) != MStatus::kSuccess || target.isNull())
        return MStatus::kSuccess;
    // A window needs the host's interface: in batch mode there is none.
    if (!zkQuorMayaUIComponents::windowsAvailable())
        return unavailable(flags::objectSelection, "the object picker window (it needs the interface) is");
    int kind = 0;
    MString procedure;
    MString title;
    arguments.getFlagArgument(flags::objectSelection, 0, kind);
    arguments.getFlagArgument(flags::objectSelection, 1, procedure);
    arguments.getFlagArgument(flags::objectSelection, 2, title);
    // The kinds the picker lists: meshes, object sets of curves, grooms, dynamics fields.
    MFn::Type const types[] = {MFn::kMesh, MFn::kSet, MFn::kPluginShape, MFn::kField};
    MFn::Type const type = kind >= 0 && kind < 4 ? types[kind] : MFn::kInvalid;
    // The window lives on after the command and deletes itself when closed.
    auto* picker = new zkQuorOutliner(type, QString::fromUtf8(title.asChar()));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setTarget(target);
    picker->setProcedure(procedure);
    picker->show();
    return MStatus::kSuccess;
#else
    (void)arguments;
    (void)targets;
    return unavailable(flags::objectSelection, "the object picker window is");
#endif
}

zkQuorMayaGroom* zkQuorCommandGroom::firstGroom(MSelectionList const& targets, bool extendToShape)
{
    MObject node;
    if (extendToShape)
    {
        MDagPath path;
        if (targets.getDagPath(0, path) != MStatus::kSuccess)
            return nullptr;
        path.extendToShape();
        node = path.node();
    }
    else if (targets.getDependNode(0, node) != MStatus::kSuccess)
        return nullptr;
    MFnDependencyNode const fn(node);
    if (fn.typeId() != zkQuorMayaGroom::id)
        return nullptr;
    return dynamic_cast<zkQuorMayaGroom*>(fn.userNode());
}

MObject zkQuorCommandGroom::nodeNamed(std::string const& name, MFn::Type kind)
{
    // Names are unique in the scene: the node of that name, when of that kind.
    MSelectionList found;
    MObject node;
    if (name.empty() || name.find_first_of("*?[]") != std::string::npos ||
        found.add(MString(name.c_str())) != MStatus::kSuccess || found.getDependNode(0, node) != MStatus::kSuccess)
        return MObject();
    if (!node.hasFn(kind) || MFnDependencyNode(node).name().str() != name)
        return MObject();
    return node;
}

float zkQuorCommandGroom::floatAttribute(zkQuorMayaGroom const& groom, char const* name)
{
    MStatus status;
    MPlug const plug = MFnDependencyNode(groom.thisMObject()).findPlug(name, true, &status);
    return status ? plug.asFloat() : 0.0f;
}

zkQuorMayaGroom* zkQuorCommandGroom::selectedGroomShape(MSelectionList const& targets)
{
    MDagPath path;
    MObject node;
    if (targets.getDagPath(0, path) == MStatus::kSuccess)
    {
        path.extendToShape();
        node = path.node();
    }
    MFnDependencyNode const fn(node);
    if (fn.typeId() != zkQuorMayaGroom::id)
    {
        MGlobal::displayError("Please select the groom shape first.");
        return nullptr;
    }
    return dynamic_cast<zkQuorMayaGroom*>(fn.userNode());
}

void zkQuorCommandGroom::forEachCurve(MSelectionList const& targets,
                                      std::function<void(MDagPath const&)> const& process)
{
    auto visit = [&](MDagPath path) {
        path.extendToShape();
        if (path.node().hasFn(MFn::kNurbsCurve))
            process(path);
    };
    for (MItSelectionList item(targets); !item.isDone(); item.next())
    {
        MObject node;
        item.getDependNode(node);
        if (node.hasFn(MFn::kSet))
        {
            MSelectionList members;
            MFnSet(node).getMembers(members, true);
            for (unsigned int i = 0; i < members.length(); ++i)
            {
                MDagPath path;
                if (members.getDagPath(i, path) == MStatus::kSuccess)
                    visit(path);
            }
            continue;
        }
        MDagPath path;
        if (item.getDagPath(path) == MStatus::kSuccess)
            visit(path);
    }
}
