#include "zkQuorGraphEditorActions.h"

#include <QAction>
#include <QDesktopServices>
#include <QKeySequence>
#include <QUrl>

#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphPreset.h"
#include "zkQuorUserDataStore.h"

namespace ZK
{

QuorGraphEditorActions::QuorGraphEditorActions(QuorGraphEditor* editor) : QObject(editor), m_editor(editor)
{
    recreateBasicActions();
}

void QuorGraphEditorActions::recreateAllActions()
{
    recreateBasicActions();
    recreatePresetActions();
    recreateCreateActions();
}

void QuorGraphEditorActions::recreateBasicActions()
{
    delete m_basicHolder;
    m_basicHolder = new QObject(this);
    QuorGraphEditor* editor = m_editor;

    auto make = [&](char const* text, auto slot) {
        auto* action = new QAction(QString::fromLatin1(text), m_basicHolder);
        connect(action, &QAction::triggered, editor, slot);
        return action;
    };
    auto withKey = [](QAction* action, QKeySequence::StandardKey key) {
        action->setShortcuts(key);
        return action;
    };

    m_undo = withKey(make("Undo", &QuorGraphEditor::undo), QKeySequence::Undo);
    m_redo = withKey(make("Redo", &QuorGraphEditor::redo), QKeySequence::Redo);
    m_cut = withKey(make("Cut", &QuorGraphEditor::cutSelected), QKeySequence::Cut);
    m_copy = withKey(make("Copy", &QuorGraphEditor::copySelected), QKeySequence::Copy);
    m_paste = withKey(make("Paste", &QuorGraphEditor::paste), QKeySequence::Paste);
    m_find = withKey(make("Find", &QuorGraphEditor::showFindWidget), QKeySequence::Find);
    m_findNext = make("Find Next", &QuorGraphEditor::cycleSearchHighlight);

    m_delete = make("Delete", &QuorGraphEditor::deleteSelected);
    QList<QKeySequence> const deleteKeys = QKeySequence::keyBindings(QKeySequence::Delete);
    QList<QKeySequence> deleteShortcuts;
    if (!deleteKeys.isEmpty())
        deleteShortcuts.append(deleteKeys.first());
    deleteShortcuts.append(QKeySequence(Qt::Key_Backspace));
    m_delete->setShortcuts(deleteShortcuts);
    m_delete->setShortcutVisibleInContextMenu(false);

    m_debugDump = make("(Debug) Dump XML", &QuorGraphEditor::debugDumpGraph);
    m_debugDump->setShortcut(QKeySequence(QStringLiteral("X")));

    m_autoConnect = new QAction(QStringLiteral("Auto-Connect Nodes"), m_basicHolder);
    m_autoConnect->setCheckable(true);
    m_autoConnect->setChecked(editor->autoConnectNodes());
    connect(m_autoConnect, &QAction::triggered, this, [editor](bool checked) { editor->setAutoConnectNodes(checked); },
            Qt::DirectConnection);

    m_createNote = new QAction(QStringLiteral("Create Note"), m_basicHolder);
    connect(m_createNote, &QAction::triggered, editor, [editor] { editor->createNote(); });

    m_showInspector = make("Show Inspector", &QuorGraphEditor::showInspector);
    m_showInspector->setShortcut(QKeySequence(QStringLiteral("I")));
    m_frameAll = make("Frame All", &QuorGraphEditor::frameAll);
    m_frameAll->setShortcut(QKeySequence(QStringLiteral("A")));
    m_frameSelected = make("Frame Selected", &QuorGraphEditor::frameSelected);
    m_frameSelected->setShortcut(QKeySequence(QStringLiteral("F")));

    m_showHeatMap = new QAction(QStringLiteral("Display Heatmap"), m_basicHolder);
    m_showHeatMap->setCheckable(true);
    m_showHeatMap->setChecked(editor->showHeatMap());
    connect(m_showHeatMap, &QAction::triggered, editor, &QuorGraphEditor::setShowHeatMap);

    m_savePreset = make("Save Selection As Preset", &QuorGraphEditor::saveSelectedAsPreset);
    m_openPresetFolder = new QAction(QStringLiteral("Open Local Preset Folder"), m_basicHolder);
    connect(m_openPresetFolder, &QAction::triggered, this, &QuorGraphEditorActions::openPresetFolder);
    m_refreshPresets = new QAction(QStringLiteral("Refresh Presets"), m_basicHolder);
    connect(
        m_refreshPresets, &QAction::triggered, this,
        [this] {
            QuorGraphPresetCache::global()->invalidate();
            recreatePresetActions();
        },
        Qt::DirectConnection);

    emit basicActionsUpdated();
}

QList<QAction*> QuorGraphEditorActions::basicActions() const
{
    return {m_undo,          m_redo,       m_cut,          m_copy,          m_paste,
            m_find,          m_findNext,   m_delete,       m_debugDump,     m_autoConnect,
            m_createNote,    m_showInspector, m_frameAll,  m_frameSelected, m_showHeatMap,
            m_savePreset,    m_openPresetFolder, m_refreshPresets};
}

void QuorGraphEditorActions::recreatePresetActions()
{
    // The preset menus are built from the preset cache's listings; this
    // family has no actions of its own yet.
    emit presetActionsUpdated();
}

void QuorGraphEditorActions::recreateCreateActions()
{
    // The create menus are built from the type registry; this family has no
    // actions of its own yet.
    emit createActionsUpdated();
}

void QuorGraphEditorActions::openPresetFolder()
{
    std::shared_ptr<QuorGraphEditorContext> const context = m_editor->context();
    if (!context || !context->isLoaded())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QuorUserDataStore::global()->getLocalPresetPath()));
}

} // namespace ZK
