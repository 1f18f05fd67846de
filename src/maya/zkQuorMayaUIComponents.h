#pragma once

// Hosting of the graph editor in the host: the one editor of the process,
// made on demand while the host runs interactively, bound to the zkQuorMaya
// shape node the artist works on, with the panel's menus and node toolbar
// built from the editor's actions and rebuilt whenever those are re-created,
// and an application event filter that opens the editor's quick menu on Tab.
//
// The panel itself (its window, menus and the empty toolbar layout) is made
// by the plug-in's script; these object names are the contract with it:
// "zkQuorGraphPanel" (the panel), "zkQuorGraphEditor" (the editor widget),
// the menus "zkQuorGraphPanelEditMenu", "zkQuorGraphPanelViewMenu",
// "zkQuorGraphPanelUtilitiesMenu", "zkQuorGraphPanelPresetsMenu",
// "zkQuorGraphPanelCreateMenu" and the layout "zkQuorGraphPanelNodeToolbar".
//
// Everything runs on the host's GUI thread.

#include <memory>
#include <mutex>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <maya/MObject.h>

#include "zkQuorGraphEditorActions.h"

class QAction;
class QEvent;
class QMenu;
class zkQuorGraph;
class zkQuorMaya;
class zkQuorMayaContext;

namespace ZK
{
class QuorGraphEditor;
class QuorMayaGraphEditorContext;

// UI state shared by the panel and the zkQuorMayaUI command.
struct QuorMayaUIState
{
    // While true, changes of the host's selection leave the editor's binding alone.
    bool m_lockCurrentSelection = false;
    // The node toolbar built into the panel; owned here. The panel's layout
    // holds it as a Qt child too and deletes it with itself: the pointer
    // then reads null.
    QPointer<QWidget> m_nodeToolbar;

    // Deletes the node toolbar.
    void cleanup();
};
} // namespace ZK

// Opens the editor's quick menu when Tab is pressed over the placed editor
// in the active window; every other event passes.
class QuorMayaGraphEditorEventFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Fills a menu from a preset tree: a submenu per sub-group, then the presets.
void populatePresetMenu(QMenu* menu, ZK::QuorGraphEditorActions::PresetActionGroup* group);

class zkQuorMayaUIComponents
{
public:
    using QuorMayaGraphEditorEventFilter = ::QuorMayaGraphEditorEventFilter;

    zkQuorMayaUIComponents() = default;
    ~zkQuorMayaUIComponents() = default;

    // The editor; made when absent and create is true. Null while the host
    // does not run interactively (batch or library mode, or without a Qt
    // application).
    // True when the host runs with its user interface and a Qt widget
    // application: only then may the plug-in make windows.
    static bool windowsAvailable();
    static ZK::QuorGraphEditor* getGraphEditor(bool create);
    static void deleteGraphEditor();
    // Refreshes the editor when there is one; never makes one.
    static void updateGraphEditorUI();
    // The panel control; null when the panel is not open.
    static QWidget* getGraphEditorPanel();
    static QAction* getMenuItem(std::string const& name);
    static std::shared_ptr<ZK::QuorMayaGraphEditorContext> getGraphEditorContext();
    static ZK::QuorMayaUIState* state();

    // Rebuild the panel's menus and toolbar from the editor's actions.
    static void basicActionsUpdated();
    static void presetActionsUpdated();
    static void createActionsUpdated();

    // The node the editor is bound to; the null object when none, or when
    // that node has been deleted.
    static MObject getCurrentGraphEditorNode();
    // Binds the editor to the node's graph; a null node, or one without a
    // graph, shows an empty editor. Binding the bound node changes nothing
    // while the node still has the graph the editor shows.
    static void setCurrentGraphEditorNode(MObject node);
    // When the bound node has another graph than the editor shows (a new
    // description was set on it), binds the editor to that graph afresh,
    // with an undo history of its own: the editor never edits, nor brings
    // back, a graph the node no longer has. A cache-mode node reads its
    // graph anew at each evaluation and is left as it is bound.
    static void followCurrentGraphEditorNode();

    static zkQuorMaya* getQuorNodeFromMObject(MObject object);
    static std::shared_ptr<zkQuorGraph> getGraphFromQuorNode(MObject object);
    static std::shared_ptr<zkQuorMayaContext> getContextFromQuorNode(MObject object);
    // True for a zkQuorMaya node in cache mode; path is then its cache file name.
    static bool isMObjectGraphAFile(MObject object, std::string& path);
    // The first zkQuorMaya shape of the active selection (a selected
    // transform stands for its shape), or the null object.
    static MObject getSelectedQuorNode();

    // Registers the editor's compiled-in Qt resources (icons, style sheets).
    static void registerResources();
    // Called by the plug-in when it unloads: deletes the editor and removes
    // the event filter, whose code goes with the plug-in.
    static void shutdown();

private:
    static ZK::QuorGraphEditor* createGraphEditor();

    static ZK::QuorGraphEditor* g_graphEditor;
    static QuorMayaGraphEditorEventFilter* g_eventFilter;
    static ZK::QuorMayaUIState g_state;
    static std::mutex g_createGraphEditorLock;
};
