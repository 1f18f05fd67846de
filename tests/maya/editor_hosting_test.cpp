// The graph editor hosted in the host: the plug-in's script builds the
// panel, zkQuorMayaUI puts the editor into it bound to the selected shape
// node, the panel's menus and node toolbar come from the editor's actions,
// editor edits reach the node and scripted edits reach the editor. Runs the
// host's Qt interface on the offscreen platform, in the test program, and
// reaches the editor only through Qt and the host's commands.
#if defined(QUOR_MAYA_EDITOR_TESTS)

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <maya/MQtUtil.h>
#include <maya/MFnSet.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>
#include <quorhost/QuorHostInterface.h>

#include "framework/zkQuorTypeRegistry.h"
#include "framework/zkTypeInfo.h"
#include "graph/zkQuorGraph.h"
#include "maya_test_support.h"
#include "zkQuorMayaSceneModel.h"
#include "zkQuorOutliner.h"

namespace
{

int const kNodeItem = QGraphicsItem::UserType + 100;

class EditorHosting : public PluginInProcess
{
protected:
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The editor's user data goes to a home of the test's own.
        std::string const home = scratchFolder("editor_hosting_home");
        qputenv("HOME", QByteArray::fromStdString(home));
        // A configuration directory, without presets until a test adds some.
        qputenv("QUOR_CONFIG_DIRS", QByteArray::fromStdString(siteFolder()));
        static int argc = 1;
        static char name[] = "test_maya";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(QuorHost::startInterface(argc, argv));
        PluginInProcess::SetUpTestSuite();
    }

    static std::string const& siteFolder()
    {
        static std::string const folder = scratchFolder("editor_hosting_site");
        return folder;
    }

    static void TearDownTestSuite()
    {
        PluginInProcess::TearDownTestSuite();
        QuorHost::stopInterface();
    }

    void SetUp() override
    {
        PluginInProcess::SetUp();
        QuorHost::setMayaState(MGlobal::kInteractive);
        run("polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform");
        run("rename scalpTransformShape scalp");
        addQuorNode("zkQuorMaya1");
        run("select -clear");
    }

    void TearDown() override
    {
        QuorHost::setMayaState(MGlobal::kInteractive);
        if (MQtUtil::findWindow("zkQuorGraphPanel"))
            run("deleteUI zkQuorGraphPanel");
        run("zkQuorMayaUI -deleteGraphEditor");
        QuorHost::processInterfaceEvents();
    }

    // A shape node with the example graph on the scalp.
    static void addQuorNode(std::string const& name)
    {
        EXPECT_EQ(run("createNode zkQuorMaya -n " + name), name);
        run("setAttr -type \"zkQuorMayaData\" " + name + ".zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
        run("connectAttr time1.outTime " + name + ".currentTime");
        run("connectAttr scalp.worldMesh[0] " + name + ".inputGeometry[0]");
    }

    static void openPanel(std::string const& selection = "zkQuorMaya1")
    {
        run("select -r " + selection);
        run("zkQuorOpenGraphEditor");
        QuorHost::processInterfaceEvents();
    }

    // The host evaluates the node for display, as a redraw would.
    static void redraw(std::string const& node = "zkQuorMaya1") { run("getAttr " + node + ".boundingBoxMax"); }

    static QWidget* editor()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->metaObject()->className() == QLatin1String("ZK::QuorGraphEditor"))
                return widget;
        return nullptr;
    }

    static QGraphicsScene* scene()
    {
        QWidget* widget = editor();
        auto* view = widget ? widget->findChild<QGraphicsView*>() : nullptr;
        return view ? view->scene() : nullptr;
    }

    static std::vector<QGraphicsItem*> nodeItems()
    {
        std::vector<QGraphicsItem*> items;
        if (QGraphicsScene* s = scene())
            for (QGraphicsItem* item : s->items())
                if (item->type() == kNodeItem)
                    items.push_back(item);
        return items;
    }

    static QString statusText()
    {
        auto* bar = editor() ? editor()->findChild<QStatusBar*>() : nullptr;
        return bar ? bar->currentMessage() : QString();
    }

    static QMenu* menu(char const* name) { return qobject_cast<QMenu*>(MQtUtil::findControl(name)); }

    static QStringList texts(QMenu* m)
    {
        QStringList list;
        for (QAction* action : m->actions())
            list << (action->isSeparator() ? (action->text().isEmpty() ? QStringLiteral("-") : "[" + action->text() + "]")
                                           : action->text());
        return list;
    }

    static QAction* findAction(QMenu* m, QString const& text)
    {
        for (QAction* action : m->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    static std::vector<QPushButton*> toolbarButtons()
    {
        std::vector<QPushButton*> buttons;
        if (QWidget* layout = MQtUtil::findLayout("zkQuorGraphPanelNodeToolbar"))
            for (QPushButton* button : layout->findChildren<QPushButton*>())
                buttons.push_back(button);
        return buttons;
    }

    static QPushButton* toolbarButton(std::string const& typeName)
    {
        QString const tip = QString::fromStdString(zkQuorTypeRegistry::global()->getTypeInfo(typeName)->niceName);
        for (QPushButton* button : toolbarButtons())
            if (button->toolTip() == tip)
                return button;
        return nullptr;
    }

    // The description the node stores in the scene, as XML.
    static std::string storedXml(std::string const& node = "zkQuorMaya1")
    {
        auto graph = std::make_shared<zkQuorGraph>();
        EXPECT_TRUE(graph->decode64(run("getAttr " + node + ".zkDataStor")));
        return graph->description().xml();
    }

    static int update() { return std::stoi(run("getAttr zkQuorMaya1.update")); }

    static MObject nodeObject(char const* name = "zkQuorMaya1")
    {
        MSelectionList list;
        list.add(name);
        MObject node;
        list.getDependNode(0, node);
        return node;
    }
};

TEST_F(EditorHosting, PanelGetsTheEditorBoundToTheSelectedNode)
{
    openPanel();
    QWidget* widget = editor();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(MQtUtil::fullName(widget).str(), "zkQuorGraphPanel|zkQuorGraphPanelLayout|zkQuorGraphEditor");
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(nodeItems().size(), 3u);
    EXPECT_TRUE(statusText().startsWith("Scene Node: zkQuorMaya1")) << statusText().toStdString();

    // A second panel call shows the same editor again.
    run("zkQuorOpenGraphEditor");
    EXPECT_EQ(editor(), widget);

    // The hosted editor, kept as a picture under the build tree.
    QuorHost::processInterfaceEvents();
    std::filesystem::create_directories(QUOR_MAYA_ARTEFACT_DIR);
    std::string const picture = std::string(QUOR_MAYA_ARTEFACT_DIR) + "/hosted_graph_editor.png";
    run("zkQuorGraph -select \"import1,scatter1,grow1\" zkQuorMaya1");
    run("zkQuorMayaUI -layOutSelectedNodes");
    run("zkQuorGraph -clearSelection zkQuorMaya1");
    ASSERT_TRUE(QuorHost::grabWindow(picture));
    std::cout << "Picture of the hosted editor: " << picture << std::endl;
}

TEST_F(EditorHosting, MenusAndToolbarComeFromTheEditorsActions)
{
    openPanel();
    QStringList const edit = {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "-", "Find", "Find Next", "-",
                              "Delete", "-", "Group Selected", "Ungroup Selected"};
    ASSERT_NE(menu("zkQuorGraphPanelEditMenu"), nullptr);
    QStringList const editTexts = texts(menu("zkQuorGraphPanelEditMenu"));
    ASSERT_EQ(editTexts.size(), edit.size() + 1) << editTexts.join(", ").toStdString();
    EXPECT_EQ(editTexts.mid(0, edit.size()), edit);

    QStringList const view = texts(menu("zkQuorGraphPanelViewMenu"));
    ASSERT_EQ(view.size(), 8) << view.join(", ").toStdString();
    EXPECT_EQ(view[1], "-");
    EXPECT_EQ(view[5], "Display Heatmap");
    EXPECT_EQ(view.last(), "Lock Current Selection");

    QMenu* utilities = menu("zkQuorGraphPanelUtilitiesMenu");
    QAction* defaults = findAction(utilities, "Default Colors");
    ASSERT_NE(defaults, nullptr);
    ASSERT_NE(defaults->menu(), nullptr);
    EXPECT_EQ(defaults->menu()->actions().size(), 2);

    // The create menu: auto-connect, then a section each for nodes, samplers and the rest.
    std::shared_ptr<zkQuorTypeRegistry> const registry = zkQuorTypeRegistry::global();
    std::vector<std::string> visible;
    int nodes = 0;
    int samplers = 0;
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        ZK::TypeInfo const* info = registry->getTypeInfo(i);
        if (info->hidden)
            continue;
        visible.push_back(info->niceName);
        ++(info->kind == ZK::TypeInfo::kSampler ? samplers : nodes);
    }
    QStringList const create = texts(menu("zkQuorGraphPanelCreateMenu"));
    ASSERT_EQ(create.size(), 1 + 3 + nodes + samplers + 1) << create.join(", ").toStdString();
    EXPECT_EQ(create[0], "Auto-Connect Nodes");
    EXPECT_EQ(create[1], "[Nodes]");
    EXPECT_EQ(create[2 + nodes], "[Samplers]");
    EXPECT_EQ(create[3 + nodes + samplers], "[Other]");
    EXPECT_EQ(create.last(), "Create Note");

    // One toolbar button per visible type, in registry order, tipped with its name.
    std::vector<QPushButton*> const buttons = toolbarButtons();
    ASSERT_EQ(buttons.size(), visible.size());
    for (std::size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->toolTip().toStdString(), visible[i]);
    EXPECT_TRUE(buttons.front()->styleSheet().startsWith("QPushButton {\n    background-color: rgb("));
    // Each button shows its icon, and its type's name where the toolbar has room for all names.
    for (QPushButton* button : buttons)
        EXPECT_FALSE(button->icon().isNull()) << button->toolTip().toStdString();
    QWidget* toolbar = buttons.front()->parentWidget();
    toolbar->resize(8000, toolbar->height());
    for (QPushButton* button : buttons)
        EXPECT_EQ(button->text(), button->toolTip());
    toolbar->resize(200, toolbar->height());
    for (QPushButton* button : buttons)
        EXPECT_EQ(button->text(), "");

    // Re-created actions rebuild the menus and the toolbar without doubling them.
    run("zkQuorMayaUI -deleteGraphEditor");
    QuorHost::processInterfaceEvents();
    EXPECT_TRUE(toolbarButtons().empty());
    run("setParent zkQuorGraphPanelLayout");
    run("zkQuorMayaUI -createGraphEditor");
    EXPECT_EQ(toolbarButtons().size(), visible.size());
    EXPECT_EQ(texts(menu("zkQuorGraphPanelEditMenu")).size(), edit.size() + 1);
}

TEST_F(EditorHosting, PresetsMenuListsLocalAndGlobalPresets)
{
    // Preset files are listed by name; what they hold is read when inserted.
    std::string const home = qEnvironmentVariable("HOME").toStdString();
    std::filesystem::create_directories(home + "/.quor/presets/hair");
    std::ofstream(home + "/.quor/presets/fur.quor-preset") << "x";
    std::ofstream(home + "/.quor/presets/hair/long.quor-preset") << "x";
    openPanel();
    QStringList const fixed = {"Save Selection As Preset", "-", "Open Local Preset Folder", "Refresh Presets", "-"};
    QMenu* presets = menu("zkQuorGraphPanelPresetsMenu");
    // Listings are remembered until refreshed.
    findAction(presets, "Refresh Presets")->trigger();
    presets = menu("zkQuorGraphPanelPresetsMenu");
    // Without global presets the local ones come straight into the menu.
    EXPECT_EQ(texts(presets), (fixed + QStringList{"hair", "fur"}));
    QAction* hair = findAction(presets, "hair");
    ASSERT_NE(hair, nullptr);
    ASSERT_NE(hair->menu(), nullptr);
    EXPECT_EQ(texts(hair->menu()), QStringList{"long"});

    // Once the configuration directory has presets: "Local" and "Global".
    std::filesystem::create_directories(siteFolder() + "/presets");
    std::ofstream(siteFolder() + "/presets/studio.quor-preset") << "x";
    findAction(presets, "Refresh Presets")->trigger();
    presets = menu("zkQuorGraphPanelPresetsMenu");
    EXPECT_EQ(texts(presets), (fixed + QStringList{"Local", "Global"}));
    EXPECT_EQ(texts(findAction(presets, "Local")->menu()), (QStringList{"hair", "fur"}));
    EXPECT_EQ(texts(findAction(presets, "Global")->menu()), QStringList{"studio"});
}

TEST_F(EditorHosting, EditorEditsReachTheNodeAndItsEvaluation)
{
    openPanel();
    redraw();
    int const before = update();
    int const drawsBefore = QuorHost::geometryDrawDirtyCount(nodeObject());
    QPushButton* curl = toolbarButton("curl");
    ASSERT_NE(curl, nullptr);
    curl->click();
    QuorHost::processInterfaceEvents();

    EXPECT_EQ(run("zkQuorGraph -listNodes -type curl zkQuorMaya1"), "curl0");
    EXPECT_NE(storedXml().find("name=\"curl0\""), std::string::npos);
    EXPECT_NE(update(), before);
    EXPECT_GT(QuorHost::geometryDrawDirtyCount(nodeObject()), drawsBefore);
    redraw();
    EXPECT_EQ(nodeItems().size(), 4u);

    // The editor's undo, from the panel's Edit menu, takes it back in the node too.
    int const afterCreate = update();
    findAction(menu("zkQuorGraphPanelEditMenu"), "Undo")->trigger();
    EXPECT_EQ(run("zkQuorGraph -listNodes -type curl zkQuorMaya1"), "");
    EXPECT_EQ(storedXml().find("name=\"curl0\""), std::string::npos);
    EXPECT_NE(update(), afterCreate);
}

TEST_F(EditorHosting, ScriptedEditsShowInTheEditor)
{
    openPanel();
    ASSERT_EQ(nodeItems().size(), 3u);

    // While the editor shows the node, a scripted creation is an editor step.
    EXPECT_EQ(run("zkQuorGraph -create -type curl zkQuorMaya1"), "curl0");
    redraw();
    EXPECT_EQ(nodeItems().size(), 4u);
    findAction(menu("zkQuorGraphPanelEditMenu"), "Undo")->trigger();
    EXPECT_EQ(run("zkQuorGraph -listNodes -type curl zkQuorMaya1"), "");

    run("zkQuorGraph -delete -node scatter1 zkQuorMaya1");
    redraw();
    EXPECT_EQ(nodeItems().size(), 2u);

    // The editor's selection is the script's.
    run("zkQuorGraph -select \"grow1\" zkQuorMaya1");
    EXPECT_EQ(run("zkQuorGraph -getSelection zkQuorMaya1"), "grow1");
    int selected = 0;
    for (QGraphicsItem* item : nodeItems())
        selected += item->isSelected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    run("zkQuorGraph -clearSelection zkQuorMaya1");
    EXPECT_EQ(run("zkQuorGraph -getSelection zkQuorMaya1"), "");
    for (QGraphicsItem* item : nodeItems())
        item->setSelected(true);
    // Every selected node, in the editor's selection order.
    std::string const both = run("zkQuorGraph -getSelection zkQuorMaya1");
    EXPECT_TRUE(both == "import1 grow1" || both == "grow1 import1") << both;
}

// A new description set on the bound node replaces its graph: the node
// evaluates it, the editor shows it, and nothing the editor held of the
// previous graph (its items, its undo steps) comes back.
TEST_F(EditorHosting, ANewGraphSetOnTheBoundNodeIsFollowed)
{
    openPanel();
    toolbarButton("curl")->click();
    QuorHost::processInterfaceEvents();
    ASSERT_EQ(run("zkQuorGraph -listNodes -type curl zkQuorMaya1"), "curl0");

    std::ifstream in(QUOR_EXAMPLE_GRAPH);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t const grow = text.find("name=\"grow1\"");
    ASSERT_NE(grow, std::string::npos);
    text.replace(grow, 12, "name=\"comb1\"");
    std::string const other = scratchFolder("editor_hosting_new_graph") + "/graph.xml";
    std::ofstream(other) << text;
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(other) + "\"");
    EXPECT_EQ(run("zkQuorGraph -listNodes zkQuorMaya1"), "import1 scatter1 comb1");
    run("zkQuorGraph -select \"comb1\" zkQuorMaya1");
    EXPECT_EQ(run("zkQuorGraph -getSelection zkQuorMaya1"), "comb1");
    redraw();
    EXPECT_EQ(nodeItems().size(), 3u);

    // Undo has nothing of the previous graph to bring back.
    findAction(menu("zkQuorGraphPanelEditMenu"), "Undo")->trigger();
    redraw();
    EXPECT_EQ(run("zkQuorGraph -listNodes zkQuorMaya1"), "import1 scatter1 comb1");
    EXPECT_NE(storedXml().find("name=\"comb1\""), std::string::npos);
    EXPECT_EQ(storedXml().find("name=\"curl0\""), std::string::npos);
    EXPECT_EQ(nodeItems().size(), 3u);
}

// A scripted creation places the node clear of the others, whether the
// editor shows the node (and places it) or not.
TEST_F(EditorHosting, ScriptedNodesCoverNoOther)
{
    auto const overlapping = [] {
        std::vector<QGraphicsItem*> const items = nodeItems();
        std::string pairs;
        for (std::size_t a = 0; a < items.size(); ++a)
            for (std::size_t b = a + 1; b < items.size(); ++b)
                if (items[a]->sceneBoundingRect().intersects(items[b]->sceneBoundingRect()))
                {
                    auto const place = [](QGraphicsItem* item) {
                        return "(" + std::to_string(int(item->scenePos().x())) + ", " +
                               std::to_string(int(item->scenePos().y())) + ")";
                    };
                    pairs += "nodes at " + place(items[a]) + " and " + place(items[b]) + "; ";
                }
        return pairs;
    };
    // The panel lays the example out; while the editor shows another
    // selection, a script adds to the graph without it.
    openPanel();
    run("select -r scalp");
    run("zkQuorGraph -create -type curl zkQuorMaya1");
    run("select -r zkQuorMaya1");
    ASSERT_EQ(nodeItems().size(), 4u);
    EXPECT_EQ(overlapping(), "");
    // With the editor showing the node, selected or not.
    run("zkQuorGraph -create -type bend zkQuorMaya1");
    run("zkQuorGraph -clearSelection zkQuorMaya1");
    run("zkQuorGraph -create -type width zkQuorMaya1");
    run("zkQuorGraph -select \"scatter1\" zkQuorMaya1");
    run("zkQuorGraph -create -type direction zkQuorMaya1");
    redraw();
    ASSERT_EQ(nodeItems().size(), 7u);
    EXPECT_EQ(overlapping(), "");
}

TEST_F(EditorHosting, CacheModeNodeShowsAsItsCacheFile)
{
    std::string const folder = scratchFolder("editor_hosting_cache");
    std::string const write = std::string(QUOR_WRITE_EXAMPLE_PATH) + " " + folder + " > " + folder + "/write.log";
    ASSERT_EQ(std::system(write.c_str()), 0);
    std::filesystem::copy_file(folder + "/example.fur", folder + "/example.0001.fur");
    std::string const pattern = folder + "/example.%04d.fur";
    run("currentTime 1");
    run("setAttr zkQuorMaya1.fileMode 1");
    run("setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + pattern + "\"");
    openPanel();
    EXPECT_TRUE(statusText().startsWith(QString::fromStdString("Cache or Groom File: " + pattern)))
        << statusText().toStdString();
    // The graph read from the cache (the bundled example's eight nodes).
    EXPECT_EQ(nodeItems().size(), 8u);
}

TEST_F(EditorHosting, BindingFollowsTheSelectionUnlessLocked)
{
    addQuorNode("zkQuorMaya2");
    run("zkQuorGraph -create -type curl zkQuorMaya2");
    openPanel();
    ASSERT_EQ(nodeItems().size(), 3u);

    run("select -r zkQuorMaya2");
    EXPECT_EQ(nodeItems().size(), 4u);
    EXPECT_TRUE(statusText().startsWith("Scene Node: zkQuorMaya2")) << statusText().toStdString();

    // Selecting the bound node again keeps the view as it is.
    QGraphicsScene* const shown = scene();
    QGraphicsItem* const item = nodeItems().front();
    run("select -r zkQuorMaya2");
    EXPECT_EQ(scene(), shown);
    EXPECT_EQ(nodeItems().front(), item);

    QAction* lock = findAction(menu("zkQuorGraphPanelViewMenu"), "Lock Current Selection");
    ASSERT_NE(lock, nullptr);
    lock->trigger();
    run("select -r zkQuorMaya1");
    EXPECT_EQ(nodeItems().size(), 4u);
    findAction(menu("zkQuorGraphPanelViewMenu"), "Lock Current Selection")->trigger();

    // A selection without a shape node empties the editor.
    run("select -r scalp");
    EXPECT_TRUE(nodeItems().empty());
    EXPECT_EQ(statusText(), "No graph loaded");
    run("select -r zkQuorMaya1");
    EXPECT_EQ(nodeItems().size(), 3u);
}

TEST_F(EditorHosting, DeletedNodeLeavesAnEditorThatTouchesNothing)
{
    openPanel();
    // Keep the binding while the node goes, as a locked panel does.
    findAction(menu("zkQuorGraphPanelViewMenu"), "Lock Current Selection")->trigger();
    run("delete zkQuorMaya1");
    toolbarButton("curl")->click();
    QuorHost::processInterfaceEvents();
    EXPECT_EQ(nodeItems().size(), 4u);
    // The next scripted edit, of another node, binds the deleted one again: empty.
    addQuorNode("zkQuorMaya3");
    EXPECT_EQ(nodeItems().size(), 4u);
    run("zkQuorGraph -create -type curl zkQuorMaya3");
    EXPECT_TRUE(nodeItems().empty());
    EXPECT_EQ(statusText(), "No graph loaded");
}

TEST_F(EditorHosting, ColourLayoutAndSearchFlags)
{
    // Without a panel these make an editor that is not placed anywhere.
    run("zkQuorMayaUI -focusSearchBox");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->parentWidget(), nullptr);

    openPanel();
    // A component outside 0 to 1 gives an invalid colour, whose components
    // are 0: stored as zero, the node has no colour of its own any more.
    struct Case
    {
        char const* arguments;
        char const* stored;   // the node's "gui:color" afterwards; null: none
    };
    Case const cases[] = {
        {"1 0.5 0", "[255.00, 127.00, 0.00]"},
        {"0 0 1", "[0.00, 0.00, 255.00]"},
        {"1.5 0 0", nullptr},
        {"0 0 1", "[0.00, 0.00, 255.00]"},
        {"-0.1 0 0", nullptr},
        {"0 0 1", "[0.00, 0.00, 255.00]"},
        {"nan 0 0", nullptr},
        {"0 0 1", "[0.00, 0.00, 255.00]"},
        {"0 1e30 0", nullptr},
    };
    run("zkQuorGraph -select \"grow1\" zkQuorMaya1");
    for (Case const& c : cases)
    {
        run(std::string("zkQuorMayaUI -setSelectedNodesColor ") + c.arguments);
        std::string const xml = storedXml();
        std::size_t const grow = xml.find("name=\"grow1\"");
        ASSERT_NE(grow, std::string::npos);
        std::size_t const end = xml.find("</node>", grow);
        std::string const expected =
            c.stored ? std::string("name=\"gui:color\" value=\"") + c.stored + "\"" : std::string("\"gui:color\"");
        std::size_t const colour = xml.find(expected, grow);
        EXPECT_EQ(colour < end, c.stored != nullptr) << c.arguments << "\n" << xml.substr(grow, end - grow);
    }

    // -createGraphEditor with any other flag only creates.
    run("zkQuorGraph -select \"grow1\" zkQuorMaya1");
    run("setParent zkQuorGraphPanelLayout");
    EXPECT_EQ(run("zkQuorMayaUI -createGraphEditor -deleteGraphEditor"),
              "zkQuorGraphPanel|zkQuorGraphPanelLayout|zkQuorGraphEditor");
    EXPECT_NE(editor(), nullptr);
}

// A widget that counts the key presses that reach it.
struct KeyProbe : QWidget
{
    int presses = 0;
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

TEST_F(EditorHosting, TabOpensTheQuickMenuOnlyOverTheEditor)
{
    openPanel();
    QWidget* widget = editor();
    QApplication::setActiveWindow(widget->window());
    QuorHost::processInterfaceEvents();
    ASSERT_TRUE(widget->window()->isActiveWindow());
    KeyProbe probe;
    // The quick menu runs its own loop; it is closed from there once seen.
    bool menuSeen = false;
    auto pressTab = [&] {
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QMenu*>(top) && top->isVisible())
                {
                    menuSeen = true;
                    top->close();
                }
        });
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(&probe, &tab);
        QuorHost::processInterfaceEvents();
    };

    QCursor::setPos(widget->mapToGlobal(QPoint(-50, -50)));
    pressTab();
    EXPECT_FALSE(menuSeen);
    EXPECT_EQ(probe.presses, 1);

    QCursor::setPos(widget->mapToGlobal(widget->rect().center()));
    pressTab();
    EXPECT_TRUE(menuSeen);
    EXPECT_EQ(probe.presses, 1);
}

TEST_F(EditorHosting, BatchModeHasNoEditor)
{
    QuorHost::setMayaState(MGlobal::kBatch);
    EXPECT_EQ(run("zkQuorMayaUI -createGraphEditor"), "");
    run("zkQuorMayaUI -setSelectedNodesColor 1 0 0");
    run("zkQuorMayaUI -graphEditorSelectionChangedCB");
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(run("zkQuorGraph -getSelection zkQuorMaya1"), "");
    // The windows of their own are refused with the reason: without the
    // interface there is nothing to show them in.
    for (char const* flag : {"-about", "-help"})
    {
        QuorHost::clearDisplay();
        EXPECT_FALSE(MGlobal::executeCommand(MString("zkQuorMayaUI ") + flag) == MStatus::kSuccess) << flag;
        std::vector<std::string> const& errors = QuorHost::displayedErrors();
        ASSERT_EQ(errors.size(), 1u) << flag;
        EXPECT_EQ(errors.front(), std::string("zkQuorMayaUI ") + flag + ": " +
                                      (flag[1] == 'a' ? "the about dialog" : "the help documentation") +
                                      " needs the host's user interface, and this session runs without one");
    }
}

// The node picker over the host's scene: the tree it shows for each kind of
// node and the procedure calls its button makes.
class NodePicker : public EditorHosting
{
protected:
    void SetUp() override
    {
        EditorHosting::SetUp();
        // A second mesh under the scalp's transform, and an intermediate one.
        run("createNode mesh -p scalpTransform -n scalpCopy");
        run("polyPlane -w 1 -h 1 -n cageTransform");
        run("addAttr -ln intermediateObject -at bool cageTransformShape");
        run("setAttr cageTransformShape.intermediateObject 1");
        run("curve -d 1 -p 0 0 0 -p 0 1 0 -n guideCurve");
        run("sets -n guides guideCurve");
        run("sets -n meshes scalp");
        MSelectionList members;
        members.add("guideCurve");
        MFnSet().create(members, MFnSet::kVerticesOnly);
        run("global proc pickerRecord(string $node, string $target) { print $node $target \";\"; }");
    }

    // The tree as text: "name(child,child)".
    static std::string tree(zkQuorMayaSceneModel const& model, QModelIndex const& parent = QModelIndex())
    {
        std::string text;
        for (int row = 0; row < model.rowCount(parent); ++row)
        {
            QModelIndex const index = model.index(row, 0, parent);
            text += (row ? "," : "") + model.data(index).toString().toStdString();
            if (model.hasChildren(index))
                text += "(" + tree(model, index) + ")";
        }
        return text;
    }

    static QModelIndex find(zkQuorMayaSceneModel const& model, QString const& name,
                            QModelIndex const& parent = QModelIndex())
    {
        for (int row = 0; row < model.rowCount(parent); ++row)
        {
            QModelIndex const index = model.index(row, 0, parent);
            if (model.data(index).toString() == name)
                return index;
            QModelIndex const below = find(model, name, index);
            if (below.isValid())
                return below;
        }
        return QModelIndex();
    }
};

TEST_F(NodePicker, ListsEachKindAsTheSceneHierarchy)
{
    struct Case
    {
        MFn::Type kind;
        char const* tree;
    };
    Case const cases[] = {
        {MFn::kMesh, "scalpTransform(scalp,scalpCopy)"},   // the intermediate cage is left out
        {MFn::kSet, "guides"},                             // the mesh set and the restricted set are not
        {MFn::kPluginShape, ""},
        {MFn::kField, ""},
        {MFn::kInvalid, ""},
    };
    for (Case const& c : cases)
    {
        zkQuorMayaSceneModel const model(c.kind, nullptr);
        EXPECT_EQ(tree(model), c.tree) << c.kind;
    }

    zkQuorMayaSceneModel const model(MFn::kMesh, nullptr);
    QModelIndex const transform = model.index(0, 0);
    QModelIndex const copy = model.index(1, 0, transform);
    EXPECT_EQ(model.parent(copy), transform);
    EXPECT_FALSE(model.parent(transform).isValid());
    EXPECT_TRUE(model.element(transform)->object().isNull());
    EXPECT_FALSE(model.element(copy)->object().isNull());
    EXPECT_EQ(model.element(copy)->row(), 1);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.rowCount(model.index(0, 0).siblingAtColumn(0)), 2);
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.index(5, 0).isValid());
    EXPECT_EQ(model.flags(copy), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), "Object");
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(NodePicker, ChoosingRunsTheProcedureOncePerNode)
{
    struct Case
    {
        MFn::Type kind;
        std::vector<char const*> chosen;
        bool target;
        char const* printed;
    };
    Case const cases[] = {
        // A transform and one of its leaves: each leaf once.
        {MFn::kMesh, {"scalpTransform", "scalp"}, true,
         "|scalpTransform|scalp zkQuorMaya1 ;|scalpTransform|scalpCopy zkQuorMaya1 ;"},
        {MFn::kSet, {"guides"}, true, "guides zkQuorMaya1 ;"},
        {MFn::kMesh, {"scalp"}, false, ""},   // no target: the button only closes
    };
    for (Case const& c : cases)
    {
        auto* picker = new zkQuorOutliner(c.kind, QStringLiteral("Connect"));
        picker->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<zkQuorOutliner> alive(picker);
        if (c.target)
            picker->setTarget(nodeObject("zkQuorMaya1"));
        picker->setProcedure("pickerRecord");
        picker->show();
        auto const* model = static_cast<zkQuorMayaSceneModel const*>(picker->view()->model());
        for (char const* name : c.chosen)
            picker->view()->selectionModel()->select(find(*model, name), QItemSelectionModel::Select);
        testing::internal::CaptureStdout();
        picker->button()->pressed();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        QuorHost::processInterfaceEvents();
        EXPECT_TRUE(alive.isNull());
    }
}

// The main command opens the picker for its first target: the kind picks
// what it lists (an unknown kind lists nothing), the window lives on after the
// command and its button runs the given procedure with the target.
TEST_F(NodePicker, TheMainCommandOpensThePickerForItsTarget)
{
    struct Case
    {
        int kind;
        MFn::Type listed;
    };
    Case const cases[] = {{0, MFn::kMesh}, {1, MFn::kSet}, {2, MFn::kPluginShape}, {3, MFn::kField}, {7, MFn::kInvalid}};
    // The plug-in's windows are its own classes: found by class name and
    // read through Qt's interfaces.
    auto pickers = [] {
        std::vector<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (std::string(widget->metaObject()->className()) == "zkQuorOutliner" && widget->isVisible())
                found.push_back(widget);
        return found;
    };
    auto text = [](QAbstractItemModel const& model, auto const& self, QModelIndex const& parent) -> std::string {
        std::string out;
        for (int row = 0; row < model.rowCount(parent); ++row)
        {
            QModelIndex const index = model.index(row, 0, parent);
            out += (row ? "," : "") + model.data(index).toString().toStdString();
            if (model.hasChildren(index))
                out += "(" + self(model, self, index) + ")";
        }
        return out;
    };
    for (Case const& c : cases)
    {
        run("zkQuorCommand -objectSelection " + std::to_string(c.kind) + " pickerRecord \"Connect\" zkQuorMaya1");
        std::vector<QWidget*> const open = pickers();
        ASSERT_EQ(open.size(), 1u) << c.kind;
        QWidget* picker = open.front();
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Connect"));
        auto* view = picker->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        zkQuorMayaSceneModel const expected(c.listed, nullptr);
        EXPECT_EQ(text(*view->model(), text, QModelIndex()), text(expected, text, QModelIndex())) << c.kind;
        if (c.kind == 0)
        {
            QModelIndexList const scalp = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                               QStringLiteral("scalp"), 1,
                                                               Qt::MatchRecursive | Qt::MatchExactly);
            ASSERT_EQ(scalp.size(), 1);
            view->selectionModel()->select(scalp.front(), QItemSelectionModel::Select);
            testing::internal::CaptureStdout();
            picker->findChild<QPushButton*>()->pressed();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "|scalpTransform|scalp zkQuorMaya1 ;");
        }
        else
            picker->close();
        QuorHost::processInterfaceEvents();
        EXPECT_TRUE(pickers().empty()) << c.kind;
    }
    // Without a target nothing opens.
    run("select -cl; zkQuorCommand -objectSelection 0 pickerRecord \"Connect\"");
    EXPECT_TRUE(pickers().empty());
}

// The way to see the editor without the real host: quorHost with its user
// interface runs a script that opens the panel, and grabs the window.
TEST(EditorHostingHost, QuorHostShowsTheEditorOfAScript)
{
    std::string const folder = scratchFolder("editor_hosting_host");
    std::string const script = folder + "/show_editor.mel";
    std::ofstream(script) << "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform\n"
                          << "rename scalpTransformShape scalp\n"
                          << "createNode zkQuorMaya\n"
                          << "setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \""
                          << base64File(QUOR_EXAMPLE_GRAPH) << "\"\n"
                          << "connectAttr time1.outTime zkQuorMaya1.currentTime\n"
                          << "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]\n"
                          << "select -r zkQuorMaya1\n"
                          << "zkQuorOpenGraphEditor\n"
                          << "zkQuorGraph -listNodes zkQuorMaya1\n";
    std::string const picture = folder + "/editor.png";
    std::string const command = "QT_QPA_PLATFORM=offscreen HOME=" + folder + " " + QUOR_HOST_PATH +
                                " --grab " + picture + " --script-path " + QUOR_MAYA_SCRIPTS_DIR + " " +
                                QUOR_MAYA_PLUGIN + " " + script + " > " + folder + "/out.txt 2>&1";
    int const status = std::system(command.c_str());
    std::ifstream out(folder + "/out.txt");
    std::string const printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("// Result: import1 scatter1 grow1 //"), std::string::npos) << printed;
    ASSERT_TRUE(std::filesystem::exists(picture));
    QImage const image(QString::fromStdString(picture));
    EXPECT_GE(image.width(), 1000);
    EXPECT_GE(image.height(), 700);
}

} // namespace

#endif
