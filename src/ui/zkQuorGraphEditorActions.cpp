/*
 * Builds the QActions for an editor's commands and keeps them in three families that can be
 * rebuilt separately. Each family hangs under one parent object or tree, so deleting that parent
 * removes its old actions at one stroke before new ones are made and the family's signal goes out.
 * The constructor builds just the basic family; the preset trees and the create actions appear
 * once their own rebuild methods, or the combined one, have run. Triggered actions call into the
 * editor, except those that refresh presets or open the preset folder, which are handled here.
 */
#include "zkQuorGraphEditorActions.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeySequence>
#include <QUrl>

#include "framework/zkQuorTypeRegistry.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphPreset.h"
#include "zkQuorUserDataStore.h"

namespace ZK
{

// The basic actions read their check marks from the editor at once, so the editor must already be
// able to answer autoConnectNodes() and showHeatMap(). The signal emitted from here has no
// listeners yet; a host has to fetch the first set through the getters.
QuorGraphEditorActions::QuorGraphEditorActions(QuorGraphEditor* editor) : QObject(editor), m_editor(editor)
{
    recreateBasicActions();
}

// Each step emits its own signal when it is done. A listener that runs on the first signal
// therefore still sees the previous preset and create actions, which are valid until their own
// step replaces them.
void QuorGraphEditorActions::recreateAllActions()
{
    recreateBasicActions();
    recreatePresetActions();
    recreateCreateActions();
}

void QuorGraphEditorActions::recreateBasicActions()
{
    // Deleting the holder deletes its child actions, and a destroyed QAction leaves the widgets it
    // was added to. On the first call the holder is null and the delete does nothing. The action
    // members dangle from here until they are assigned again below.
    delete m_basicHolder;
    m_basicHolder = new QObject(this);
    QuorGraphEditor* editor = m_editor;

    auto make = [&](char const* text, auto slot) {
        auto* action = new QAction(QString::fromLatin1(text), m_basicHolder);
        connect(action, &QAction::triggered, editor, slot);
        return action;
    };
    // The StandardKey overload installs all of the platform's bindings for the command, while
    // withKey sets exactly one sequence.
    auto withKeys = [](QAction* action, QKeySequence::StandardKey key) {
        action->setShortcuts(key);
        return action;
    };
    auto withKey = [](QAction* action, QKeySequence const& key) {
        action->setShortcut(key);
        return action;
    };

    m_undo = withKeys(make("Undo", &QuorGraphEditor::undo), QKeySequence::Undo);
    m_redo = withKeys(make("Redo", &QuorGraphEditor::redo), QKeySequence::Redo);
    m_cut = withKeys(make("Cut", &QuorGraphEditor::cutSelected), QKeySequence::Cut);
    m_copy = withKeys(make("Copy", &QuorGraphEditor::copySelected), QKeySequence::Copy);
    m_paste = withKeys(make("Paste", &QuorGraphEditor::paste), QKeySequence::Paste);
    m_find = withKeys(make("Find", &QuorGraphEditor::showFindWidget), QKeySequence::Find);
    m_findNext = make("Find Next", &QuorGraphEditor::cycleSearchHighlight);

    m_delete = make("Delete", &QuorGraphEditor::deleteSelected);
    // Takes just the platform's first Delete binding and adds Backspace. Where the platform lists
    // Del and Ctrl+D, the action gets Del and Backspace; where it lists nothing, Backspace alone
    // remains.
    QList<QKeySequence> const deleteKeys = QKeySequence::keyBindings(QKeySequence::Delete);
    QList<QKeySequence> deleteShortcuts;
    if (!deleteKeys.isEmpty())
        deleteShortcuts.append(deleteKeys.first());
    deleteShortcuts.append(QKeySequence(Qt::Key_Backspace));
    m_delete->setShortcuts(deleteShortcuts);
    m_delete->setShortcutVisibleInContextMenu(false);

    m_debugDump = withKey(make("(Debug) Dump XML", &QuorGraphEditor::debugDumpGraph), QKeySequence(QStringLiteral("X")));
    m_groupSelected = withKey(make("Group Selected", &QuorGraphEditor::groupSelected),
                              QKeySequence(Qt::CTRL | Qt::Key_G));
    m_disbandGroup = withKey(make("Ungroup Selected", &QuorGraphEditor::disbandSelectedGroups),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));

    m_autoConnect = new QAction(QStringLiteral("Auto-Connect Nodes"), m_basicHolder);
    m_autoConnect->setCheckable(true);
    m_autoConnect->setChecked(editor->autoConnectNodes());
    // QAction emits triggered when the user activates it, not on setChecked(), so bringing the
    // check mark in line with the editor from code does not call back into the editor.
    connect(m_autoConnect, &QAction::triggered, this, [editor](bool checked) { editor->setAutoConnectNodes(checked); },
            Qt::DirectConnection);

    m_createNote = new QAction(QStringLiteral("Create Note"), m_basicHolder);
    // The lambda drops the checked flag that triggered carries, so createNote() runs without
    // arguments.
    connect(m_createNote, &QAction::triggered, editor, [editor] { editor->createNote(); });

    m_showInspector = withKey(make("Show Inspector", &QuorGraphEditor::showInspector), QKeySequence(QStringLiteral("I")));
    m_frameAll = withKey(make("Frame All", &QuorGraphEditor::frameAll), QKeySequence(QStringLiteral("A")));
    m_frameSelected = withKey(make("Frame Selected", &QuorGraphEditor::frameSelected), QKeySequence(QStringLiteral("F")));

    m_showHeatMap = new QAction(QStringLiteral("Display Heatmap"), m_basicHolder);
    m_showHeatMap->setCheckable(true);
    m_showHeatMap->setChecked(editor->showHeatMap());
    connect(m_showHeatMap, &QAction::triggered, editor, &QuorGraphEditor::setShowHeatMap);

    m_setCustomColor = make("Set Color...", &QuorGraphEditor::chooseSelectedElementsColor);
    m_resetCustomColor = make("Reset Color", &QuorGraphEditor::resetSelectedNodesColor);
    m_saveDefaultColor = make("Save Default Colors For Selected", &QuorGraphEditor::saveSelectedNodesDefaultColor);
    m_resetDefaultColor = make("Reset Default Colors For Selected", &QuorGraphEditor::resetSelectedNodesDefaultColor);
    m_autoLayout = make("Auto-Layout", &QuorGraphEditor::autoLayoutSelectedNodes);

    m_savePreset = make("Save Selection As Preset", &QuorGraphEditor::saveSelectedAsPreset);
    m_openPresetFolder = new QAction(QStringLiteral("Open Local Preset Folder"), m_basicHolder);
    connect(m_openPresetFolder, &QAction::triggered, this, &QuorGraphEditorActions::openPresetFolder);
    m_refreshPresets = new QAction(QStringLiteral("Refresh Presets"), m_basicHolder);
    // The cache is invalidated first, so that the rebuilt trees do not come from the old listing.
    // This action belongs to the basic holder and so survives the preset rebuild that it starts.
    connect(
        m_refreshPresets, &QAction::triggered, this,
        [this] {
            QuorGraphPresetCache::global()->invalidate();
            recreatePresetActions();
        },
        Qt::DirectConnection);

    emit basicActionsUpdated();
}

// The list is written out by hand: a new basic action must be added here as well as in
// recreateBasicActions().
QList<QAction*> QuorGraphEditorActions::basicActions() const
{
    return {m_undo,           m_redo,          m_cut,           m_copy,
            m_paste,          m_find,          m_findNext,      m_delete,
            m_debugDump,      m_groupSelected, m_disbandGroup,  m_autoConnect,
            m_createNote,     m_showInspector, m_frameAll,      m_frameSelected,
            m_showHeatMap,    m_setCustomColor, m_resetCustomColor, m_saveDefaultColor,
            m_resetDefaultColor, m_autoLayout, m_savePreset,    m_openPresetFolder,
            m_refreshPresets};
}

// --- Create actions

void QuorGraphEditorActions::recreateCreateActions()
{
    // The lists and indexes would point at the actions deleted with the holder, so they are
    // cleared before anything is added.
    delete m_createHolder;
    m_createHolder = new QObject(this);
    m_nodeActions.clear();
    m_samplerActions.clear();
    m_nodeIndex.clear();
    m_samplerIndex.clear();

    std::shared_ptr<QuorGraphEditorContext> const context = m_editor->context();
    // A loaded context supplies its own registry; without one, or when it has none, the global
    // registry is used and must exist.
    std::shared_ptr<zkQuorTypeRegistry> registry =
        context && context->isLoaded() ? context->typeRegistry() : zkQuorTypeRegistry::global();
    if (!registry)
        registry = zkQuorTypeRegistry::global();

    std::vector<TypeInfo const*> nodes;
    std::vector<TypeInfo const*> samplers;
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        TypeInfo const* info = registry->getTypeInfo(i);
        if (!info)
            continue;
        (info->kind == TypeInfo::kSampler ? samplers : nodes).push_back(info);
    }

    QuorGraphEditor* editor = m_editor;
    // Hidden types get neither an action nor an index entry, which is why nodeAction() and
    // samplerAction() return null for them.
    auto add = [&](TypeInfo const* info, bool sampler) {
        if (info->hidden)
            return;
        auto* action = new QAction(QString::fromStdString(info->niceName), m_createHolder);
        // The name is copied into the lambda, so that a later trigger does not depend on the
        // registry's TypeInfo still being there.
        std::string const type = info->typeName;
        connect(
            action, &QAction::triggered, action,
            [editor, type, sampler] {
                QuorGraphEditor::CreateOptions options;
                // The auto-connect setting is read when the action is triggered, so toggling it
                // needs no rebuild. Samplers are created without auto-connect whatever the
                // setting.
                options.autoConnect = !sampler && editor->autoConnectNodes();
                editor->createNode(std::string(), type, options);
            },
            Qt::DirectConnection);
        // The index stores the position the action is about to take, so it must be filled before
        // the append: with two actions in the list, the third type is stored with index 2.
        QList<QAction*>& list = sampler ? m_samplerActions : m_nodeActions;
        (sampler ? m_samplerIndex : m_nodeIndex).insert(QString::fromStdString(type), int(list.size()));
        list.append(action);
    };
    for (TypeInfo const* info : nodes)
        add(info, false);
    for (TypeInfo const* info : samplers)
        add(info, true);

    emit createActionsUpdated();
}

QAction* QuorGraphEditorActions::nodeAction(QString const& typeName) const
{
    auto const found = m_nodeIndex.constFind(typeName);
    return found == m_nodeIndex.constEnd() ? nullptr : m_nodeActions.value(found.value());
}

QAction* QuorGraphEditorActions::samplerAction(QString const& typeName) const
{
    auto const found = m_samplerIndex.constFind(typeName);
    return found == m_samplerIndex.constEnd() ? nullptr : m_samplerActions.value(found.value());
}

// --- Preset actions

QuorGraphEditorActions::PresetAction::PresetAction(QuorGraphEditor* editor, QString const& name, QAction* action,
                                                   QObject* parent)
    : QObject(parent), m_editor(editor), m_name(name), m_action(action)
{
}

// A top-level group starts with no folders above it; sub-groups come through the private
// constructor, which passes them on.
QuorGraphEditorActions::PresetActionGroup::PresetActionGroup(QuorGraphEditor* editor, QString const& name,
                                                             QStringList const& roots, QObject* parent)
    : QObject(parent), m_editor(editor), m_name(name)
{
    build(roots, QStringList());
}

QuorGraphEditorActions::PresetActionGroup::PresetActionGroup(QuorGraphEditor* editor, QString const& name,
                                                             QStringList const& roots, QStringList const& visited,
                                                             QObject* parent)
    : QObject(parent), m_editor(editor), m_name(name)
{
    build(roots, visited);
}

void QuorGraphEditorActions::PresetActionGroup::build(QStringList const& roots, QStringList const& visited)
{
    QuorGraphPresetGroup const group(m_name, roots);
    QuorGraphEditor* editor = m_editor;
    for (QString const& path : group.listPresetFiles())
    {
        // baseName() stops at the first dot, so "wood.old.xml" is shown as "wood". The lambda
        // keeps the full path, which is what gets inserted.
        QString const name = QFileInfo(path).baseName();
        auto* action = new QAction(name, this);
        m_presets.append(new PresetAction(editor, name, action, this));
        connect(action, &QAction::triggered, action, [editor, path] { editor->insertPreset(path); },
                Qt::DirectConnection);
    }

    // Folders of one name under any root make one sub-group; a folder that
    // leads back to one above it (through links) is not entered again.
    QStringList below = visited;
    // Canonical paths have links resolved, so a link /p/loop that leads to /p compares equal to
    // the root /p and is skipped. The list holds this group's roots and those above, not its
    // siblings, so a folder linked from two siblings appears under both.
    for (QString const& root : roots)
        below.append(QFileInfo(root).canonicalFilePath());
    std::map<QString, QStringList> byName;
    for (QString const& path : group.listGroupDirectories())
    {
        QString const canonical = QFileInfo(path).canonicalFilePath();
        // canonicalFilePath() is empty for a path that does not exist, and a missing root can put
        // an empty entry into the list. The check keeps such an entry from matching a folder that
        // cannot be resolved.
        if (!canonical.isEmpty() && below.contains(canonical))
            continue;
        byName[QFileInfo(path).baseName()].append(path);
    }
    for (auto const& [name, paths] : byName)
        m_groups.append(new PresetActionGroup(editor, name, paths, below, this));

    // Sorting moves only pointers; the objects stay children of this group. Names that differ just
    // in case compare equal, and std::sort leaves their order open.
    auto byUpperName = [](auto const* a, auto const* b) { return a->name().toUpper() < b->name().toUpper(); };
    std::sort(m_presets.begin(), m_presets.end(), byUpperName);
    std::sort(m_groups.begin(), m_groups.end(), byUpperName);
}

void QuorGraphEditorActions::recreatePresetActions()
{
    // Both members become null before the new trees are built, so the getters do not hand out
    // deleted groups in the meantime. The signal waits until both trees stand.
    delete m_localPresets;
    m_localPresets = nullptr;
    delete m_globalPresets;
    m_globalPresets = nullptr;
    std::shared_ptr<QuorUserDataStore> const store = QuorUserDataStore::global();
    m_localPresets = new PresetActionGroup(m_editor, QStringLiteral("Local"), {store->getLocalPresetPath()}, this);
    m_globalPresets = new PresetActionGroup(m_editor, QStringLiteral("Global"), store->getGlobalPresetPaths(), this);
    emit presetActionsUpdated();
}

void QuorGraphEditorActions::openPresetFolder()
{
    // The path comes from the user data store, not from the context; the context only decides
    // whether the folder is opened at all.
    std::shared_ptr<QuorGraphEditorContext> const context = m_editor->context();
    if (!context || !context->isLoaded())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QuorUserDataStore::global()->getLocalPresetPath()));
}

} // namespace ZK
