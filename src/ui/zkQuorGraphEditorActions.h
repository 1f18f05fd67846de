#pragma once

// The editor's action set: the QActions through which a host offers the
// editor's commands in its menus and toolbars. The set never adds an action
// to a widget; the host does, and rebuilds its menus whenever a family of
// actions announces that it was re-created (pointers taken from the getters
// are valid only until then).

#include <QObject>

class QAction;

namespace ZK
{

class QuorGraphEditor;

class QuorGraphEditorActions : public QObject
{
    Q_OBJECT
public:
    explicit QuorGraphEditorActions(QuorGraphEditor* editor);

    // Re-creates the basic, preset and create families, in that order.
    void recreateAllActions();
    void recreateBasicActions();
    // The preset and create families: one action per preset file and per
    // registered node and sampler type.
    void recreatePresetActions();
    void recreateCreateActions();

    // Opens the local preset folder in the desktop's file browser.
    void openPresetFolder();

    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }
    QAction* cutAction() const { return m_cut; }
    QAction* copyAction() const { return m_copy; }
    QAction* pasteAction() const { return m_paste; }
    QAction* findAction() const { return m_find; }
    QAction* findNextAction() const { return m_findNext; }
    QAction* deleteAction() const { return m_delete; }
    QAction* debugDumpAction() const { return m_debugDump; }
    QAction* autoConnectAction() const { return m_autoConnect; }
    QAction* createNoteAction() const { return m_createNote; }
    QAction* showInspectorAction() const { return m_showInspector; }
    QAction* frameAllAction() const { return m_frameAll; }
    QAction* frameSelectedAction() const { return m_frameSelected; }
    QAction* showHeatMapAction() const { return m_showHeatMap; }
    QAction* savePresetAction() const { return m_savePreset; }
    QAction* openPresetFolderAction() const { return m_openPresetFolder; }
    QAction* refreshPresetsAction() const { return m_refreshPresets; }

    // Every basic action, in creation order.
    QList<QAction*> basicActions() const;

signals:
    void basicActionsUpdated();
    void presetActionsUpdated();
    void createActionsUpdated();

private:
    QObject* m_basicHolder = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_find = nullptr;
    QAction* m_findNext = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_debugDump = nullptr;
    QAction* m_autoConnect = nullptr;
    QAction* m_createNote = nullptr;
    QAction* m_showInspector = nullptr;
    QAction* m_frameAll = nullptr;
    QAction* m_frameSelected = nullptr;
    QAction* m_showHeatMap = nullptr;
    QAction* m_savePreset = nullptr;
    QAction* m_openPresetFolder = nullptr;
    QAction* m_refreshPresets = nullptr;
    QuorGraphEditor* m_editor;
};

} // namespace ZK
