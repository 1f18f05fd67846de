#pragma once

// The editor's action set: the QActions through which a host offers the
// editor's commands in its menus and toolbars. The set never adds an action
// to a widget; the host does, and rebuilds its menus whenever a family of
// actions announces that it was re-created (pointers taken from the getters
// are valid only until then).
//
// Three families: the basic commands (Undo, Copy, Group Selected, ...), one
// create action per visible node and sampler type of the type registry, and
// the "Local" and "Global" trees of preset files.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;

namespace ZK
{

class QuorGraphEditor;

class QuorGraphEditorActions : public QObject
{
    Q_OBJECT
public:
    // One preset file: its display name (the file name up to its first dot)
    // and the action that inserts it.
    class PresetAction : public QObject
    {
    public:
        PresetAction(QuorGraphEditor* editor, QString const& name, QAction* action, QObject* parent = nullptr);
        QString name() const { return m_name; }
        QAction* action() const { return m_action; }

    private:
        QuorGraphEditor* m_editor;
        QString m_name;
        QAction* m_action;
    };

    // One preset folder name: the presets found directly in the folders of
    // that name (its roots) and one sub-group per distinct sub-folder name
    // under any of them, both sorted by upper-case name.
    class PresetActionGroup : public QObject
    {
    public:
        PresetActionGroup(QuorGraphEditor* editor, QString const& name, QStringList const& roots,
                          QObject* parent = nullptr);
        QString name() const { return m_name; }
        QList<PresetAction*> const& presets() const { return m_presets; }
        QList<PresetActionGroup*> const& groups() const { return m_groups; }

    private:
        // The folders already above this group, so that links forming a
        // cycle end the recursion.
        PresetActionGroup(QuorGraphEditor* editor, QString const& name, QStringList const& roots,
                          QStringList const& visited, QObject* parent);
        void build(QStringList const& roots, QStringList const& visited);

        QuorGraphEditor* m_editor;
        QString m_name;
        QList<PresetAction*> m_presets;
        QList<PresetActionGroup*> m_groups;
    };

    explicit QuorGraphEditorActions(QuorGraphEditor* editor);

    // Re-creates the basic, preset and create families, in that order.
    void recreateAllActions();
    void recreateBasicActions();
    // Rebuilds the "Local" and "Global" preset trees from the preset cache.
    void recreatePresetActions();
    // One action per visible node type and per visible sampler type of the
    // bound graph's registry (the global registry without a loaded graph).
    void recreateCreateActions();

    // Opens the local preset folder in the desktop's file browser; nothing
    // without a loaded graph.
    void openPresetFolder();

    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }
    QAction* cutAction() const { return m_cut; }
    QAction* copyAction() const { return m_copy; }
    QAction* pasteAction() const { return m_paste; }
    QAction* findAction() const { return m_find; }
    QAction* findNextAction() const { return m_findNext; }
    QAction* deleteAction() const { return m_delete; }
    QAction* groupSelectedAction() const { return m_groupSelected; }
    QAction* disbandGroupAction() const { return m_disbandGroup; }
    QAction* autoConnectAction() const { return m_autoConnect; }
    QAction* showInspectorAction() const { return m_showInspector; }
    QAction* frameAllAction() const { return m_frameAll; }
    QAction* frameSelectedAction() const { return m_frameSelected; }
    QAction* showHeatMapAction() const { return m_showHeatMap; }
    QAction* setCustomColorAction() const { return m_setCustomColor; }
    QAction* resetCustomColorAction() const { return m_resetCustomColor; }
    QAction* saveDefaultColorAction() const { return m_saveDefaultColor; }
    QAction* resetDefaultColorAction() const { return m_resetDefaultColor; }
    QAction* autoLayoutAction() const { return m_autoLayout; }
    QAction* createNoteAction() const { return m_createNote; }
    QAction* savePresetAction() const { return m_savePreset; }
    QAction* openPresetFolderAction() const { return m_openPresetFolder; }
    QAction* refreshPresetsAction() const { return m_refreshPresets; }
    QAction* debugDumpAction() const { return m_debugDump; }

    // Every basic action, in creation order.
    QList<QAction*> basicActions() const;

    QList<QAction*> const& nodeActions() const { return m_nodeActions; }
    QList<QAction*> const& samplerActions() const { return m_samplerActions; }
    // The create action of a type name; null for an unknown or hidden type
    // and for a type of the other kind.
    QAction* nodeAction(QString const& typeName) const;
    QAction* samplerAction(QString const& typeName) const;

    // The preset trees; null before the first re-creation.
    PresetActionGroup* localPresetActions() const { return m_localPresets; }
    PresetActionGroup* globalPresetActions() const { return m_globalPresets; }

signals:
    void basicActionsUpdated();
    void presetActionsUpdated();
    void createActionsUpdated();

private:
    QObject* m_basicHolder = nullptr;
    QObject* m_createHolder = nullptr;
    PresetActionGroup* m_localPresets = nullptr;
    PresetActionGroup* m_globalPresets = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_find = nullptr;
    QAction* m_findNext = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_groupSelected = nullptr;
    QAction* m_disbandGroup = nullptr;
    QAction* m_autoConnect = nullptr;
    QAction* m_showInspector = nullptr;
    QAction* m_frameAll = nullptr;
    QAction* m_frameSelected = nullptr;
    QAction* m_showHeatMap = nullptr;
    QAction* m_setCustomColor = nullptr;
    QAction* m_resetCustomColor = nullptr;
    QAction* m_saveDefaultColor = nullptr;
    QAction* m_resetDefaultColor = nullptr;
    QAction* m_autoLayout = nullptr;
    QAction* m_createNote = nullptr;
    QAction* m_savePreset = nullptr;
    QAction* m_openPresetFolder = nullptr;
    QAction* m_refreshPresets = nullptr;
    QAction* m_debugDump = nullptr;
    QList<QAction*> m_nodeActions;
    QList<QAction*> m_samplerActions;
    QMap<QString, int> m_nodeIndex;
    QMap<QString, int> m_samplerIndex;
    QuorGraphEditor* m_editor;
};

} // namespace ZK
