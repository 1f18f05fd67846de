// The editor's action set (basic commands with their keys, create actions for
// every registered type, preset trees) and the user data store's saved
// per-type colours.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <pugixml.hpp>

#include "editor_test_support.h"
#include "framework/zkQuorTypeRegistry.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorActions.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphElementIndex.h"
#include "zkQuorGraphItems.h"
#include "zkQuorGraphPreset.h"
#include "zkQuorUserDataStore.h"

namespace
{

using Actions = ZK::QuorGraphEditorActions;

// Missing folders are created first, and an existing file is cut to nothing on opening, so tests
// can call this again to replace a file. A failed ASSERT_TRUE leaves just this function, not the
// calling test, and it requires the return type to be void.
void writeFile(QString const& path, QByteArray const& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A file that cannot be opened reads as empty, so a test can look for text without first checking
// that the file exists.
QByteArray readFile(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class EditorActions : public UiTest::SpreadEditorFixture
{
protected:
    size_t groupCount() { return description().items().listGroups(true).size(); }
    // The cast is unchecked, so the id has to belong to an item of that class. An id without an
    // item gives an invalid colour, which differs from any real one.
    QColor itemColor(ZK::ID const& id)
    {
        auto* item = static_cast<ZK::QuorGraphIOItem*>(editor->scene()->itemIndex().getItem(id));
        return item ? item->color() : QColor();
    }
    // This file belongs to the process-wide store, so what one test saves here is visible to the
    // next unless it is reset.
    QString userColors() const { return ZK::QuorUserDataStore::global()->getWritablePath() + "/colors.xml"; }
};

TEST_F(EditorActions, BasicActionsHaveTheirTextsAndKeys)
{
    Actions* actions = editor->actions();
    QList<QAction*> const all = actions->basicActions();
    // The count is exact: adding or removing a basic action means changing it here.
    ASSERT_EQ(all.size(), 25);
    for (QAction* action : all)
    {
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    struct Row
    {
        QAction* action;
        char const* text;
        QKeySequence key;
    };
    // An empty key sequence states that the action has no shortcut, so giving one of these a key
    // makes the test fail.
    Row const rows[] = {
        {actions->groupSelectedAction(), "Group Selected", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {actions->disbandGroupAction(), "Ungroup Selected", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {actions->showInspectorAction(), "Show Inspector", QKeySequence(Qt::Key_I)},
        {actions->frameAllAction(), "Frame All", QKeySequence(Qt::Key_A)},
        {actions->frameSelectedAction(), "Frame Selected", QKeySequence(Qt::Key_F)},
        {actions->debugDumpAction(), "(Debug) Dump XML", QKeySequence(Qt::Key_X)},
        {actions->setCustomColorAction(), "Set Color...", QKeySequence()},
        {actions->resetCustomColorAction(), "Reset Color", QKeySequence()},
        {actions->saveDefaultColorAction(), "Save Default Colors For Selected", QKeySequence()},
        {actions->resetDefaultColorAction(), "Reset Default Colors For Selected", QKeySequence()},
        {actions->autoLayoutAction(), "Auto-Layout", QKeySequence()},
        {actions->findNextAction(), "Find Next", QKeySequence()},
    };
    for (Row const& row : rows)
    {
        EXPECT_EQ(row.action->text().toStdString(), row.text);
        EXPECT_EQ(row.action->shortcut(), row.key) << row.text;
    }
    // Delete has two keys. shortcut() would return just the first of them, so the whole list is
    // read and Backspace is expected at its end.
    QList<QKeySequence> const deleteKeys = actions->deleteAction()->shortcuts();
    ASSERT_EQ(deleteKeys.size(), 2);
    EXPECT_EQ(deleteKeys.last(), QKeySequence(Qt::Key_Backspace));
    EXPECT_FALSE(actions->deleteAction()->isShortcutVisibleInContextMenu());
}

// The keys are sent to the view instead of triggering the actions, so the way from the key press
// to the editor's command is covered as well.
TEST_F(EditorActions, GroupAndUngroupKeysReachTheEditor)
{
    select({nodeId("scatter1"), nodeId("grow1")});
    // Counts are compared with this starting value, so the test does not depend on how many groups
    // the example graph has.
    size_t const before = groupCount();
    QTest::keyClick(editor->view(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(groupCount(), before + 1);

    // The new group is taken from the end of the list, so this step relies on new groups being
    // listed last.
    std::vector<ZK::ID> const groups = description().items().listGroups(true);
    // The nodes are still selected from grouping. Clearing them leaves the group as the one
    // selected item for the ungroup key.
    editor->clearSelection();
    editor->scene()->itemIndex().getItem(groups.back())->setSelected(true);
    QTest::keyClick(editor->view(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(groupCount(), before);
    // Ungrouping must remove the group but keep its members.
    EXPECT_FALSE(nodeId("scatter1").isNil() || nodeId("grow1").isNil());
}

TEST_F(EditorActions, RecreationRenewsEveryFamilyInOrder)
{
    Actions* actions = editor->actions();
    // Each signal appends its name, so the vector shows the order as well as the number: a family
    // announced twice would add a fourth entry.
    std::vector<std::string> order;
    QObject::connect(actions, &Actions::basicActionsUpdated, [&] { order.push_back("basic"); });
    QObject::connect(actions, &Actions::presetActionsUpdated, [&] { order.push_back("preset"); });
    QObject::connect(actions, &Actions::createActionsUpdated, [&] { order.push_back("create"); });
    // A QPointer turns null when its object is destroyed. It can therefore show below that the old
    // actions are gone, where a plain pointer would dangle.
    QPointer<QAction> const oldUndo = actions->undoAction();
    // value(0) gives null for an empty list, which the assertion below then reports; indexing an
    // empty list would not be allowed.
    QPointer<QAction> const oldCreate = actions->nodeActions().value(0);
    ASSERT_TRUE(oldCreate);

    // Switched off before the actions are made anew, so the new checkable action has to take its
    // state from the editor.
    editor->setAutoConnectNodes(false);
    actions->recreateAllActions();
    EXPECT_EQ(order, (std::vector<std::string>{"basic", "preset", "create"}));
    EXPECT_FALSE(oldUndo);
    EXPECT_FALSE(oldCreate);
    EXPECT_FALSE(actions->autoConnectAction()->isChecked());
    // Triggering a checkable action toggles it, here from off to on, and the editor has to follow.
    actions->autoConnectAction()->trigger();
    EXPECT_TRUE(editor->autoConnectNodes());
}

// Walks the registry and expects one create action for each type that is not hidden, in the family
// of its kind and in registry order.
TEST_F(EditorActions, CreateActionsCoverEveryVisibleType)
{
    Actions* actions = editor->actions();
    std::shared_ptr<zkQuorTypeRegistry> const registry = context->typeRegistry();
    int nodes = 0;
    int samplers = 0;
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        ZK::TypeInfo const* info = registry->getTypeInfo(i);
        QString const name = QString::fromStdString(info->typeName);
        bool const sampler = info->kind == ZK::TypeInfo::kSampler;
        // Each name is looked up in both families. It must be found in its own and be absent from
        // the other, and a hidden type must be absent from both.
        QAction* own = sampler ? actions->samplerAction(name) : actions->nodeAction(name);
        QAction* other = sampler ? actions->nodeAction(name) : actions->samplerAction(name);
        EXPECT_FALSE(other) << info->typeName;
        if (info->hidden)
        {
            EXPECT_FALSE(own) << info->typeName;
            continue;
        }
        ASSERT_TRUE(own) << info->typeName;
        EXPECT_EQ(own->text().toStdString(), info->niceName);
        // Positions in the index are positions in the list, in registry order.
        QList<QAction*> const& list = sampler ? actions->samplerActions() : actions->nodeActions();
        // The two counters advance separately and skip hidden types. With a node, a sampler and
        // another node in the registry, the expected positions are 0, 0 and 1. value() gives null
        // past the end, so a short list fails the check without a crash.
        EXPECT_EQ(list.value(sampler ? samplers : nodes), own) << info->typeName;
        ++(sampler ? samplers : nodes);
    }
    // Equal sizes rule out actions that belong to no visible type.
    EXPECT_EQ(actions->nodeActions().size(), nodes);
    EXPECT_EQ(actions->samplerActions().size(), samplers);
    // Without these two checks an empty registry would pass the loop unnoticed.
    EXPECT_GT(nodes, 0);
    EXPECT_GT(samplers, 0);

    size_t const before = description().items().listNodesOfType("scatter", true).size();
    ASSERT_TRUE(actions->nodeAction("scatter"));
    actions->nodeAction("scatter")->trigger();
    EXPECT_EQ(description().items().listNodesOfType("scatter", true).size(), before + 1);
}

TEST_F(EditorActions, SavedDefaultColourReplacesTheNodesOwn)
{
    ZK::ID const grow = nodeId("grow1");
    select({grow});
    editor->setSelectedElementsColor(QColor(10, 20, 30));
    ASSERT_EQ(itemColor(grow), QColor(10, 20, 30));

    // Saving moves the colour from the node to its type: the node's own gui:color entry goes away,
    // and the item keeps its look because it now follows the saved default.
    editor->actions()->saveDefaultColorAction()->trigger();
    EXPECT_FALSE(description().items().getElement(grow, true).asMetadata().hasMetadata("gui:color"));
    EXPECT_EQ(itemColor(grow), QColor(10, 20, 30));
    // Channels are written on the scale of 0 to 255 with two decimals, so 10 appears as 10.00.
    EXPECT_NE(readFile(userColors()).indexOf("value=\"[10.00, 20.00, 30.00]\""), -1) << readFile(userColors()).data();

    // Another node of the type follows the saved default; its own colour wins.
    select({grow});
    // Reset drops the entry of the selected node's type. The node lost its own colour when the
    // default was saved, so it must now show some other colour.
    editor->actions()->resetDefaultColorAction()->trigger();
    EXPECT_NE(itemColor(grow), QColor(10, 20, 30));
    EXPECT_EQ(readFile(userColors()).indexOf("grow"), -1);

    // Without a graph a node has no colour at all.
    EXPECT_FALSE(ZK::QuorGUIUtils::getNodeColor(nullptr, grow).isValid());
    // This context is given a graph but reports that it is not loaded, so it is a second way,
    // besides a null context, to have no colour.
    auto gone = std::make_shared<UiTest::GraphContext>(UiTest::loadExampleGraph());
    EXPECT_FALSE(gone->isLoaded());
    EXPECT_FALSE(ZK::QuorGUIUtils::getNodeColor(gone, grow).isValid());
}

TEST_F(EditorActions, DefaultColourIsKeptWhenTheColourFileIsDamaged)
{
    // Replaces the colour file before the save, which must read it first and refuse to go on.
    writeFile(userColors(), "this is not xml <<<");
    ZK::ID const grow = nodeId("grow1");
    select({grow});
    editor->setSelectedElementsColor(QColor(10, 20, 30));
    // The save has to fail before it touches the node. If the node's own colour were removed
    // first, it would be lost with no default to take its place.
    std::string const errors = errorsOf([&] { editor->actions()->saveDefaultColorAction()->trigger(); });
    EXPECT_NE(errors.find("is not XML"), std::string::npos) << errors;
    // Nothing was saved, so the node keeps its own colour and the file its text.
    EXPECT_TRUE(description().items().getElement(grow, true).asMetadata().hasMetadata("gui:color"));
    EXPECT_EQ(readFile(userColors()), QByteArray("this is not xml <<<"));
}

TEST_F(EditorActions, DefaultColourWithNothingSelectedIsAnError)
{
    editor->clearSelection();
    std::string const errors = errorsOf([&] { editor->actions()->saveDefaultColorAction()->trigger(); });
    EXPECT_NE(errors.find("No items selected"), std::string::npos) << errors;
}

// --- Preset trees

class PresetTrees : public UiTest::EditorFixture
{
protected:
    // The order matters: the preset files must be in place and the remembered listing dropped
    // before the base class sets up the editor, whose action trees are built from that listing.
    void SetUp() override
    {
        // The process-wide store was made over the sites "a" and "b" before any test ran.
        QDir(site("a")).removeRecursively();
        QDir(site("b")).removeRecursively();
        // The files below are written under these two paths. If the store looked elsewhere, the
        // tree checks would fail for a reason that is hard to see, so the setup stops here.
        ASSERT_EQ(ZK::QuorUserDataStore::global()->getGlobalPresetPaths(),
                  (QStringList{site("a") + "/presets", site("b") + "/presets"}));
        local = ZK::QuorUserDataStore::global()->getLocalPresetPath();
        QDir(local).removeRecursively();
        // The names cover several dots in one name, mixed upper and lower case, a suffix in
        // capitals, which still counts as a preset, and a file with a further suffix, which does
        // not.
        for (char const* name : {"hair.quor-preset", "hair.long.quor-preset", "my.hair.quor-preset", "apple.quor-preset",
                                 "Banana.quor-preset", "cherry.QUOR-PRESET", "notes.quor-preset.bak"})
            writeFile(local + "/" + name, qCompress("<node/>"));
        // A folder whose name starts with a dot must not become a group.
        QDir().mkpath(local + "/.hidden");
        // Preset files hold data in the form that qCompress writes, so plain XML text would not do
        // as a valid preset.
        writeFile(site("a") + "/presets/braids/one.quor-preset", qCompress("<node/>"));
        writeFile(site("b") + "/presets/braids/two.quor-preset", qCompress("<node/>"));
        writeFile(site("b") + "/presets/braids.old/three.quor-preset", qCompress("<node/>"));
        // Differs from braids by case alone, so the test needs a file system that tells the two
        // names apart. It stays empty and must still appear as a group.
        QDir().mkpath(site("b") + "/presets/Braids");
        // The cache is shared by the whole process and would otherwise hand on the listing of an
        // earlier test.
        ZK::QuorGraphPresetCache::global()->invalidate();
        UiTest::EditorFixture::SetUp();
    }
    static QString site(QString const& name) { return UiTest::configSite(name); }
    static QStringList names(QList<Actions::PresetAction*> const& list)
    {
        QStringList out;
        for (auto* preset : list)
            out.append(preset->name());
        return out;
    }
    static QStringList names(QList<Actions::PresetActionGroup*> const& list)
    {
        QStringList out;
        for (auto* group : list)
            out.append(group->name());
        return out;
    }
    QString local;
};

TEST_F(PresetTrees, GroupsFollowFoldersAndNamesSortIgnoringCase)
{
    Actions::PresetActionGroup* localTree = editor->actions()->localPresetActions();
    ASSERT_TRUE(localTree);
    EXPECT_EQ(localTree->name(), "Local");
    // A name ends at its first dot: hair.long gives "hair" and my.hair gives "my". Sorting without
    // regard to case puts Banana between apple and cherry; by character code the capital B would
    // come first.
    QStringList shown = names(localTree->presets());
    // The two "hair" entries may come in either order; both are there.
    EXPECT_EQ(shown, (QStringList{"apple", "Banana", "cherry", "hair", "hair", "my"}));
    EXPECT_TRUE(localTree->groups().isEmpty());

    Actions::PresetActionGroup* globalTree = editor->actions()->globalPresetActions();
    ASSERT_TRUE(globalTree);
    // "braids" under both sites and "braids.old" make one group; "Braids" another.
    ASSERT_EQ(names(globalTree->groups()).size(), 2);
    // The order of the two groups is left open, so each is looked up by name.
    EXPECT_TRUE(names(globalTree->groups()).contains("braids"));
    EXPECT_TRUE(names(globalTree->groups()).contains("Braids"));
    for (auto* group : globalTree->groups())
    {
        // One file comes from site a, one from site b and one from braids.old, whose name is cut
        // at the dot too. The three are sorted together, not site by site.
        if (group->name() == "braids")
            EXPECT_EQ(names(group->presets()), (QStringList{"one", "three", "two"}));
        else
            EXPECT_TRUE(group->presets().isEmpty());
    }
}

TEST_F(PresetTrees, TriggeringInsertsTheFileAndRefreshRereadsTheFolders)
{
    Actions* actions = editor->actions();
    // Asks the editor's actions for the tree on each call, because a refresh renews the presets
    // and a kept pointer could be out of date.
    auto find = [&](QString const& name) -> QAction* {
        for (auto* preset : actions->localPresetActions()->presets())
        {
            if (preset->name() == name)
                return preset->action();
        }
        return nullptr;
    };
    EXPECT_FALSE(find("fresh"));
    writeFile(local + "/fresh.quor-preset", qCompress("<node/>"));
    // A new binding keeps the remembered listing; Refresh Presets reads again.
    editor->setContext(context);
    EXPECT_FALSE(find("fresh"));
    // The spies show that a refresh announces the preset family once and leaves the basic actions
    // alone.
    QSignalSpy basic(actions, &Actions::basicActionsUpdated);
    QSignalSpy presets(actions, &Actions::presetActionsUpdated);
    actions->refreshPresetsAction()->trigger();
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(basic.count(), 0);
    ASSERT_TRUE(find("fresh"));

    // A damaged preset is refused with a message; the editor keeps working.
    writeFile(local + "/fresh.quor-preset", "damaged");
    // The file is damaged after its action was made, so the error below shows that the content is
    // read when the action is triggered. The saved text then proves that the refused preset
    // changed nothing in the graph.
    std::string const before = xml();
    std::string const errors = errorsOf([&] { find("fresh")->trigger(); });
    EXPECT_NE(errors.find("fresh.quor-preset"), std::string::npos) << errors;
    EXPECT_EQ(xml(), before);
}

// A root listed twice is read twice; a listing is kept until invalidated.
TEST_F(PresetTrees, GroupsListEveryRootTheyAreGiven)
{
    QString const braids = site("a") + "/presets/braids";
    ZK::QuorGraphPresetGroup const twice(QStringLiteral("twice"), {braids, braids});
    EXPECT_EQ(twice.listPresetFiles(), (QStringList{braids + "/one.quor-preset", braids + "/one.quor-preset"}));
    writeFile(braids + "/later.quor-preset", qCompress("<node/>"));
    // The folder now has two files, but the remembered listing still has the single old one, once
    // for each of the two equal roots.
    EXPECT_EQ(twice.listPresetFiles().size(), 2);
    ZK::QuorGraphPresetCache::global()->invalidate();
    // After invalidation the two files are found under both roots: 2 x 2 = 4.
    EXPECT_EQ(twice.listPresetFiles().size(), 4);
}

// --- User data store

class UserColours : public testing::Test
{
protected:
    // Each test starts with an empty scratch folder, so site files of an earlier test cannot take
    // effect.
    void SetUp() override
    {
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
    }
    static QString root() { return UiTest::processScratchDir() + QStringLiteral("/colours"); }
    // A store over the given configuration directories.
    static std::shared_ptr<ZK::QuorUserDataStore> storeOver(QString const& dirs)
    {
        // The variable is set just while the store is constructed, which is when the store has to
        // read it. Clearing it afterwards keeps stores made later from picking up these
        // directories.
        qputenv("QUOR_CONFIG_DIRS", dirs.toUtf8());
        auto store = std::make_shared<ZK::QuorUserDataStore>();
        qunsetenv("QUOR_CONFIG_DIRS");
        return store;
    }
    // The path comes from the store, so a test can clear the user file only after it has built
    // one.
    static QString userFile(ZK::QuorUserDataStore const& store) { return store.getWritablePath() + "/colors.xml"; }
};

TEST_F(UserColours, SiteColoursWinAndUserEntriesAreRewrittenInPlace)
{
    writeFile(root() + "/site/colors.xml",
              "<colors><entry name=\"grow\" value=\"[1.00, 2.00, 3.00]\"/></colors>");
    auto store = storeOver(root() + "/site");
    // Starts without saved entries, since the exact list of entries is compared below.
    QFile::remove(userFile(*store));

    ASSERT_TRUE(store->saveUserColor("grow", QColor(10, 20, 30)));
    ASSERT_TRUE(store->saveUserColor("scatter", QColor(10, 20, 30)));
    // The second save for the same name must replace the first entry, so the file ends with two
    // entries and not three.
    ASSERT_TRUE(store->saveUserColor("scatter", QColor(40, 50, 60)));
    pugi::xml_document document;
    QByteArray const text = readFile(userFile(*store));
    ASSERT_TRUE(document.load_buffer(text.constData(), size_t(text.size())));
    std::vector<std::string> entries;
    for (pugi::xml_node entry : document.child("colors").children("entry"))
        entries.push_back(std::string(entry.attribute("name").value()) + "=" + entry.attribute("value").value());
    EXPECT_EQ(entries, (std::vector<std::string>{"grow=[10.00, 20.00, 30.00]", "scatter=[40.00, 50.00, 60.00]"}));

    QColor color;
    ASSERT_TRUE(store->getSavedUserColor("grow", color));
    // The user file says 10, 20, 30 for this type, but the site's entry is found first and
    // decides.
    EXPECT_EQ(color, QColor(1, 2, 3));
    ASSERT_TRUE(store->getSavedUserColor("scatter", color));
    EXPECT_EQ(color, QColor(40, 50, 60));
    // Magenta serves as a marker: a lookup that fails must leave the caller's colour untouched.
    // The lookup also respects case, so "Scatter" does not find "scatter".
    color = Qt::magenta;
    EXPECT_FALSE(store->getSavedUserColor("Scatter", color));
    EXPECT_EQ(color, QColor(Qt::magenta));

    ASSERT_TRUE(store->resetUserColor("scatter"));
    EXPECT_FALSE(store->getSavedUserColor("scatter", color));
    QFile::remove(userFile(*store));
    // Resetting a name that has no entry succeeds even without a user file, and leaves a new file
    // with an empty colour list.
    ASSERT_TRUE(store->resetUserColor("nothing"));
    EXPECT_NE(readFile(userFile(*store)).indexOf("<colors"), -1);
}

TEST_F(UserColours, DamagedFilesAreReportedAndSkipped)
{
    writeFile(root() + "/broken/colors.xml", "<colors><entry name=");
    writeFile(root() + "/range/colors.xml", "<colors><entry name=\"grow\" value=\"[300.00, 0.00, 0.00]\"/></colors>");
    // Directories are separated by semicolons and searched in this order, with the user file last.
    // The lookup passes the broken file and the entry with 300, which is above 255, and ends at
    // the user's 7, 8, 9.
    auto store = storeOver(root() + "/broken;" + root() + "/range");
    ASSERT_TRUE(store->saveUserColor("grow", QColor(7, 8, 9)));
    QColor color;
    std::string const errors = [&] {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(store->getSavedUserColor("grow", color));
        return testing::internal::GetCapturedStderr();
    }();
    // The broken site file is named; the out-of-range entry counts as absent.
    EXPECT_NE(errors.find("broken/colors.xml"), std::string::npos) << errors;
    EXPECT_EQ(color, QColor(7, 8, 9));

    // A user file that is not XML is never overwritten.
    writeFile(userFile(*store), "not xml <");
    // Both saving and resetting rewrite the file, so both have to refuse one that they could not
    // read.
    EXPECT_FALSE(store->saveUserColor("grow", QColor(1, 1, 1)));
    EXPECT_FALSE(store->resetUserColor("grow"));
    EXPECT_EQ(readFile(userFile(*store)), QByteArray("not xml <"));
    QFile::remove(userFile(*store));
}

// Entries whose values are no colours count as absent, each named in one
// message: their types keep the default colour (an unreadable value read as
// black), the usable entries of the same file still apply.
TEST_F(UserColours, UnusableEntriesAreNamedAndLeaveTheDefault)
{
    struct Case
    {
        char const* type;
        char const* value;
    };
    // The values fail in different ways: no list at all, two channels instead of three, a channel
    // that is no number, an empty text, one channel above 255, one below 0, and a list without
    // brackets.
    Case const cases[] = {
        {"scatter", "red"},        {"grow", "[1.00, 2.00]"},   {"curl", "[nan, 0.00, 0.00]"},
        {"bend", ""},              {"clumping", "[0, 0, 300]"}, {"width", "[-5.00, 0.00, 0.00]"},
        {"scraggle", "1, 2, 3"},
    };
    QByteArray text = "<colors>";
    for (Case const& c : cases)
        text += QByteArray("<entry name=\"") + c.type + "\" value=\"" + c.value + "\"/>";
    // Only the first entry of a name counts: a later usable one does not stand in for it.
    text += "<entry name=\"scatter\" value=\"[1.00, 2.00, 3.00]\"/>";
    // The entry for direction is a valid black, and the one for import has no value at all;
    // neither is among the cases expected to fail.
    text += "<entry name=\"direction\" value=\"[0.00, 0.00, 0.00]\"/><entry name=\"import\"/></colors>";
    writeFile(root() + "/site/colors.xml", text);
    auto store = storeOver(root() + "/site");
    QFile::remove(userFile(*store));

    QColor color;
    std::string const errors = [&] {
        testing::internal::CaptureStderr();
        for (Case const& c : cases)
        {
            // Set anew for each case, so that a colour written by one lookup cannot hide behind
            // the next.
            color = Qt::magenta;
            EXPECT_FALSE(store->getSavedUserColor(c.type, color)) << c.type;
            EXPECT_EQ(color, QColor(Qt::magenta)) << c.type;
        }
        return testing::internal::GetCapturedStderr();
    }();
    EXPECT_NE(errors.find("site/colors.xml"), std::string::npos) << errors;
    for (Case const& c : cases)
        EXPECT_NE(errors.find(std::string("'") + c.type + "' (\"" + c.value + "\")"), std::string::npos) << errors;
    // Said once per reading of the file, not once per node drawn.
    EXPECT_EQ(errors.find("site/colors.xml"), errors.rfind("site/colors.xml")) << errors;

    // A black entry written as such is a colour.
    ASSERT_TRUE(store->getSavedUserColor("direction", color));
    EXPECT_EQ(color, QColor(0, 0, 0));
}

// A colour file nested deeper than any document may is refused like one that
// is not XML: never rewritten (the rewrite grew with the square of the
// depth), and skipped when colours are read.
TEST_F(UserColours, DeeplyNestedFilesAreRefused)
{
    auto store = storeOver(root() + "/site");
    // The first entry is usable by itself, but the file is refused as a whole, so the lookup below
    // must not find it.
    QByteArray nested = "<colors><entry name=\"grow\" value=\"[1.00, 0.00, 0.00]\"/>";
    // 30000 levels lie far beyond the limit of 256 that the message names.
    for (int i = 0; i < 30000; ++i)
        nested += "<x>";
    for (int i = 0; i < 30000; ++i)
        nested += "</x>";
    nested += "</colors>";
    writeFile(userFile(*store), nested);
    QColor color = Qt::magenta;
    std::string const errors = [&] {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store->saveUserColor("scatter", QColor(1, 1, 1)));
        EXPECT_FALSE(store->getSavedUserColor("grow", color));
        return testing::internal::GetCapturedStderr();
    }();
    EXPECT_NE(errors.find("nests elements deeper than 256 levels"), std::string::npos) << errors;
    // The comparison covers every byte, so even a rewrite with the same meaning would be noticed.
    EXPECT_EQ(readFile(userFile(*store)), nested);
    EXPECT_EQ(color, QColor(Qt::magenta));
    QFile::remove(userFile(*store));
}

TEST_F(UserColours, EditsByOthersAreSeenAtTheNextRead)
{
    QString const site = root() + "/site/colors.xml";
    writeFile(site, "<colors><entry name=\"grow\" value=\"[1.00, 2.00, 3.00]\"/></colors>");
    auto store = storeOver(root() + "/site");
    QColor color;
    ASSERT_TRUE(store->getSavedUserColor("grow", color));
    EXPECT_EQ(color, QColor(1, 2, 3));
    // The new text is six characters longer than the old one, so the change shows in the file's
    // size even if both writes get the same time stamp.
    writeFile(site, "<colors><entry name=\"grow\" value=\"[100.00, 200.00, 255.00]\"/></colors>");
    ASSERT_TRUE(store->getSavedUserColor("grow", color));
    EXPECT_EQ(color, QColor(100, 200, 255));
    QFile::remove(site);
    // Removing the file takes its colours away too; the last value read must not live on. An entry
    // for grow in the user file would be found here, so tests of this fixture that save one have
    // to remove it.
    EXPECT_FALSE(store->getSavedUserColor("grow", color));
}

TEST_F(UserColours, ConfigurationDirectoriesKeepEmptyParts)
{
    // The text after the semicolon is empty but counts as a directory. It stands for the current
    // one, so its presets path is resolved from there.
    auto store = storeOver(root() + "/one;");
    QStringList const paths = store->getGlobalPresetPaths();
    // Stops the test on a wrong size, because the two entries are indexed next.
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0], root() + "/one/presets");
    EXPECT_EQ(paths[1], QDir::current().absoluteFilePath("presets"));
}

} // namespace
