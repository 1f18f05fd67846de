/*
 * Declares the flags of the zkQuorMayaUI command and carries out the one that was given. doIt
 * tests the flags in a fixed order, and the first match wins; a call without flags does nothing
 * and succeeds. The work itself goes to the graph editor held by zkQuorMayaUIComponents, or to the
 * Qt helpers for help and about. In a session without windows those two fail with a logged reason,
 * while the editor actions get a null editor and still return success.
 */
#include "zkQuorMayaUICommand.h"

#include <string>

#include <QColor>
#include <QWidget>

#include <maya/MArgDatabase.h>
#include <maya/MQtUtil.h>

#include "zkQtUtils.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorMayaUIComponents.h"
#include "zkQuorMayaUtils.h"

namespace
{

// A component of 0 to 1 as 0 to 255 (truncated); -1 outside that range. The
// range is checked before the conversion, which a value such as nan or 1e30
// cannot go through.
int channel(double value)
{
    // The bounds lie one step outside 0 to 255 because the cast drops the fraction: 0.5 gives
    // 127.5 and then 127, and -0.002 gives -0.51 and then 0. A nan fails both comparisons and ends
    // as -1.
    float const scaled = static_cast<float>(value) * 255.0f;
    return scaled > -1.0f && scaled < 256.0f ? static_cast<int>(scaled) : -1;
}

// A window asked for while the host runs without its user interface (batch
// mode): refused with the reason.
MStatus withoutInterface(char const* flag, char const* window)
{
    ZK::QuorMayaUtils::logErrorShownAlways(std::string("zkQuorMayaUI ") + flag + ": " + window +
                                           " needs the host's user interface, and this session runs without one");
    return MStatus::kFailure;
}

} // namespace

void* zkQuorMayaUICommand::creator()
{
    return new zkQuorMayaUICommand();
}

MSyntax zkQuorMayaUICommand::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag("-ce", "-createGraphEditor");
    syntax.addFlag("-de", "-deleteGraphEditor");
    syntax.addFlag("-snc", "-setSelectedNodesColor", MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble);
    syntax.addFlag("-lsn", "-layOutSelectedNodes");
    syntax.addFlag("-fsb", "-focusSearchBox");
    syntax.addFlag("-scb", "-graphEditorSelectionChangedCB");
    syntax.addFlag("-hlp", "-help");
    syntax.addFlag("-abt", "-about");
    syntax.setObjectType(MSyntax::kSelectionList, 0);
    syntax.useSelectionAsDefault(true);
    return syntax;
}

MStatus zkQuorMayaUICommand::doIt(MArgList const& args)
{
    MStatus status;
    MArgDatabase const arguments(syntax(), args, &status);
    if (!status)
        return status;

    if (arguments.isFlagSet("-createGraphEditor"))
    {
        QWidget* parent = MQtUtil::getCurrentParent();
        ZK::QuorGraphEditor* editor = zkQuorMayaUIComponents::getGraphEditor(true);
        if (!editor)
        {
            // Without an editor the command still succeeds, and the script sees an empty string
            // where it would otherwise get the name of the placed control.
            setResult(MString());
            return MStatus::kSuccess;
        }
        // The selected node is bound before the editor enters the layout; with no such node
        // selected the editor starts on an empty context.
        zkQuorMayaUIComponents::setCurrentGraphEditorNode(zkQuorMayaUIComponents::getSelectedQuorNode());
        editor->setObjectName(QStringLiteral("zkQuorGraphEditor"));
        setResult(MQtUtil::addWidgetToMayaLayout(editor, parent));
    }
    else if (arguments.isFlagSet("-deleteGraphEditor"))
        zkQuorMayaUIComponents::deleteGraphEditor();
    else if (arguments.isFlagSet("-help"))
    {
        if (!zkQuorMayaUIComponents::windowsAvailable())
            return withoutInterface("-help", "the help documentation");
        ZK::QtUtils::openHelp();
    }
    else if (arguments.isFlagSet("-about"))
    {
        if (!zkQuorMayaUIComponents::windowsAvailable())
            return withoutInterface("-about", "the about dialog");
        ZK::QtUtils::aboutDialog();
    }
    else if (arguments.isFlagSet("-setSelectedNodesColor"))
    {
        // Passing true builds the editor if there is none yet, so this can create one that has not
        // been placed in a panel.
        if (ZK::QuorGraphEditor* editor = zkQuorMayaUIComponents::getGraphEditor(true))
        {
            double r = 0.0;
            double g = 0.0;
            double b = 0.0;
            arguments.getFlagArgument("-setSelectedNodesColor", 0, r);
            arguments.getFlagArgument("-setSelectedNodesColor", 1, g);
            arguments.getFlagArgument("-setSelectedNodesColor", 2, b);
            int const red = channel(r);
            int const green = channel(g);
            int const blue = channel(b);
            // One bad component drops the whole colour: 1.0, 0.5, 2.0 become 255, 127, -1, and the
            // editor receives an invalid QColor.
            editor->setSelectedElementsColor(red < 0 || green < 0 || blue < 0 ? QColor() : QColor(red, green, blue));
        }
    }
    else if (arguments.isFlagSet("-layOutSelectedNodes"))
    {
        if (ZK::QuorGraphEditor* editor = zkQuorMayaUIComponents::getGraphEditor(true))
            editor->autoLayoutSelectedNodes();
    }
    else if (arguments.isFlagSet("-focusSearchBox"))
    {
        if (ZK::QuorGraphEditor* editor = zkQuorMayaUIComponents::getGraphEditor(true))
            editor->showFindWidget();
    }
    else if (arguments.isFlagSet("-graphEditorSelectionChangedCB"))
    {
        // Passing false keeps a mere selection change from building an editor. While the selection
        // lock is on, the current binding stays; otherwise a selection without a matching node
        // clears it.
        if (zkQuorMayaUIComponents::getGraphEditor(false) && !zkQuorMayaUIComponents::state()->m_lockCurrentSelection)
            zkQuorMayaUIComponents::setCurrentGraphEditorNode(zkQuorMayaUIComponents::getSelectedQuorNode());
    }
    return MStatus::kSuccess;
}
