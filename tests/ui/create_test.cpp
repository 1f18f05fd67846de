// Node creation: unique names, placement next to the selected node with an
// automatic connection, and the quick create menu that Tab opens.
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include "editor_test_support.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"

namespace
{

using Options = ZK::QuorGraphEditor::CreateOptions;

// Fixture for the creation tests. Its helpers take IDs, not names, because createNode returns the
// new node's ID and the name is often chosen by the editor.
class Create : public UiTest::SpreadEditorFixture
{
protected:
    // A node without a stored position reads as (0, 0, 0), the same as one placed at the origin,
    // so tests should expect positions other than that.
    Imath::V3f position(ZK::ID const& id) const
    {
        return graph->description().items().getElement(id, true).asMetadata().getMetadata<Imath::V3f>(
            "gui:pos", Imath::V3f(0.0f));
    }
    // The output ref a node's first input reads from.
    ZK::ID inputSource(ZK::ID const& id) const
    {
        // Gives the ID of an output ref, to be compared with output(). It is nil when the input is
        // unconnected, which the tests for unconnected nodes rely on.
        return graph->description().items().getNode(id, true).asIO().inputRef(0).value();
    }
    ZK::ID output(ZK::ID const& id) const
    {
        return graph->description().items().getNode(id, true).asIO().outputRef(0).id();
    }
    // Whether the node's item covers part of another node's.
    bool coversAnother(ZK::ID const& id) const
    {
        ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
        // The node must already have an item in the scene, as the pointer is used without a check.
        // Rectangles that merely touch along an edge do not count as covering.
        QRectF const own = index.getIOItem(id)->sceneBoundingRect();
        for (auto const& [other, item] : index.ioItems)
        {
            // The node's own entry is skipped, or it would always cover itself, and so are entries
            // without an item.
            if (other != id && item && item->sceneBoundingRect().intersects(own))
                return true;
        }
        return false;
    }
    static Options autoConnect()
    {
        // Only the connection is switched on. The position stays unset, so the editor has to
        // choose the place.
        Options options;
        options.autoConnect = true;
        return options;
    }
};

TEST_F(Create, ModifierIsPlacedAndFedFromTheSelectedNode)
{
    click(nodeId("import1"));  // at (0, 0)
    int const steps = editor->undoList().size();
    ZK::ID const curl = editor->createNode("", "curl", autoConnect());
    ASSERT_FALSE(curl.isNil());
    // 200 units right of its source, below scatter1, which stands there.
    EXPECT_EQ(position(curl).x, 200.0f);
    EXPECT_GT(position(curl).y, 0.0f);
    EXPECT_FALSE(coversAnother(curl));
    EXPECT_EQ(inputSource(curl), output(nodeId("import1")));
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    // The new node becomes the whole selection. The chain below depends on this, since each
    // further node is fed from the selected one.
    EXPECT_EQ(editor->selectedItems(), QList<ZK::ID>{curl});
    EXPECT_TRUE(graph->getNode(curl));

    // Repeated creation builds a chain, 200 units apart.
    ZK::ID const bend = editor->createNode("", "bend", autoConnect());
    // Nothing stands to the right of curl, so bend keeps the same height, whereas curl had to move
    // down to clear scatter1.
    EXPECT_EQ(position(bend), position(curl) + Imath::V3f(200.0f, 0.0f, 0.0f));
    EXPECT_FALSE(coversAnother(bend));
    EXPECT_EQ(inputSource(bend), output(curl));

    // An explicit position is used and the connection still made.
    Options placed = autoConnect();
    placed.hasPosition = 1;
    placed.position = QPointF(-300, 450);
    ZK::ID const scraggle = editor->createNode("", "scraggle", placed);
    // Both results are needed: the given position must override the automatic placement without
    // switching off the connection, which still comes from the last node created.
    EXPECT_EQ(position(scraggle), Imath::V3f(-300.0f, 450.0f, 0.0f));
    EXPECT_EQ(inputSource(scraggle), output(bend));
}

TEST_F(Create, SourcesSamplersAndSelectedSamplersAreNotConnected)
{
    // import is a source and noise a sampler. With grow1 selected and auto-connect on, a modifier
    // would be connected, so an empty input here is due to the type.
    for (char const* type : {"import", "noise"})
    {
        click(nodeId("grow1"));
        // Read before the node is created, as the new node would itself take up room and could
        // change the answer.
        QPointF const free = editor->getInsertionPoint(QSizeF(100, 100));
        ZK::ID const id = editor->createNode("", type, autoConnect());
        ASSERT_FALSE(id.isNil()) << type;
        EXPECT_TRUE(inputSource(id).isNil()) << type;
        // From the insertion point, on down and right clear of the nodes
        // (the view centre falls on scatter1).
        Imath::V3f const at = position(id);
        // Equal offsets in x and y mean that the place was moved along the diagonal: (40, 40) from
        // the insertion point passes, (40, 0) does not.
        EXPECT_NEAR(at.x - free.x(), at.y - free.y(), 0.006) << type;
        // Strictly greater, because the insertion point itself is covered by scatter1 and the node
        // has to move at least one step.
        EXPECT_GT(at.x - free.x(), 0.0) << type;
        EXPECT_FALSE(coversAnother(id)) << type;
    }
    // A sampler's output drives parameters only: with a sampler selected a
    // new modifier is placed freely and left unconnected.
    ZK::ID const noise = graph->description().items().listNodesOfType("noise", true).front();
    select({noise});
    ZK::ID const curl = editor->createNode("", "curl", autoConnect());
    EXPECT_TRUE(inputSource(curl).isNil());
}

TEST_F(Create, NamesAreMadeUnique)
{
    struct Case
    {
        std::string name;
        std::string type;
        std::string expected;
    };
    // The cases share one graph and depend on their order. The second scatter finds scatter0 and
    // scatter1 taken and becomes scatter2; the second tuft is renamed only because the first
    // exists. An empty name is numbered from the type, a given name gets a suffix.
    std::vector<Case> const cases = {
        {"", "scatter", "scatter0"},  // no scatter0 yet, though scatter1 exists
        {"", "scatter", "scatter2"},
        {"tuft", "curl", "tuft"},
        {"tuft", "curl", "tuft_1"},
        {"grow1", "grow", "grow1_1"},
    };
    for (Case const& c : cases)
    {
        ZK::ID const id = editor->createNode(c.name, c.type, Options());
        EXPECT_EQ(graph->description().items().getNode(id, true).name(), c.expected) << c.name << " " << c.type;
    }
    // Unknown types create nothing and record nothing.
    int const steps = editor->undoList().size();
    EXPECT_TRUE(editor->createNode("", "no_such_type", Options()).isNil());
    // A failed creation must not leave an empty undo step behind.
    EXPECT_EQ(editor->undoList().size(), steps);
}

TEST_F(Create, NodesGoToTheRootContainerWhateverTheScope)
{
    editor->beginTransaction();
    ZK::ID const subgraph = graph->mutation().createSubgraph("inner", ZK::ID(), 1, 1);
    editor->recordUpdate(true);
    editor->commitTransaction();
    // The editor now shows the inside of the subgraph, so a node created in the current scope
    // would end up there.
    editor->setScopeId(subgraph);
    ZK::ID const curl = editor->createNode("", "curl", Options());
    ASSERT_FALSE(curl.isNil());
    // This lookup passes false where the others pass true, so it stays at the root level and would
    // not find a node inside the subgraph.
    EXPECT_TRUE(graph->description().items().getNode(curl, false));
}

TEST_F(Create, TabOpensTheQuickMenuUnderTheCursor)
{
    QPoint const inView(300, 350);
    // The menu reads the real cursor position, so the cursor is moved there in screen coordinates.
    // The same view point mapped to the scene is where the new node should appear.
    QCursor::setPos(editor->view()->viewport()->mapToGlobal(inView));
    QPointF const expected = editor->view()->mapToScene(inView);
    QStringList sections;
    QStringList entries;
    // Registered before Tab is pressed, since the key press does not return until the menu has
    // closed.
    UiTest::whenModalUp([&](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
        {
            if (qobject_cast<QWidgetAction*>(action))
                continue;  // the filter field
            (action->isSeparator() ? sections : entries).append(action->text());
        }
        for (QAction* action : menu->actions())
        {
            // Making the entry active and pressing Return picks it by its text, wherever it stands
            // in the menu.
            if (action->text() == "Curl")
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    click(nodeId("grow1"));
    QTest::keyClick(editor->view(), Qt::Key_Tab);

    EXPECT_EQ(sections, (QStringList{"Nodes", "Samplers"}));
    std::shared_ptr<zkQuorTypeRegistry> const registry = zkQuorTypeRegistry::global();
    int shown = 0;
    // Hidden types must not be offered, so the expected count comes from the registry and follows
    // it when types are added.
    for (int index = 0; index < registry->numTypes(); ++index)
        shown += registry->getTypeInfo(index)->hidden ? 0 : 1;
    EXPECT_EQ(entries.size(), shown);
    EXPECT_LT(entries.indexOf("Curl"), entries.indexOf("Noise"));

    std::vector<ZK::ID> const curls = graph->description().items().listNodesOfType("curl", true);
    ASSERT_EQ(curls.size(), 1u);
    Imath::V3f const at = position(curls.front());
    // The cursor stands on whole pixels, so the scene position can be off by a fraction; one unit
    // allows for that.
    EXPECT_NEAR(at.x, expected.x(), 1.0);
    EXPECT_NEAR(at.y, expected.y(), 1.0);
    // Auto-connect feeds it from the selected node.
    EXPECT_EQ(inputSource(curls.front()), output(nodeId("grow1")));
    EXPECT_EQ(editor->quickMenu(), nullptr);
}

// The menu wears the editor's dark style, and typing narrows it: only the
// types whose name holds the text stay, sections without any are hidden,
// Backspace widens it again and Return creates the first type left.
TEST_F(Create, TheQuickMenuIsDarkAndFiltersAsYouType)
{
    QCursor::setPos(editor->view()->viewport()->mapToGlobal(QPoint(300, 350)));
    // Filled by the handler while the menu is open and checked after it has closed, when the menu
    // can no longer be asked.
    QStringList shownForCur;
    QStringList sectionsForCur;
    int shownAfterBackspace = 0;
    int entries = 0;
    QColor ground;
    QColor text;
    UiTest::whenModalUp([&](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        ASSERT_TRUE(menu);
        auto* field = menu->findChild<QLineEdit*>(QStringLiteral("zk_QuickMenuFilter"));
        if (!field)
            menu->close();  // the test fails, and does not wait for the menu
        ASSERT_TRUE(field);
        QImage const picture = menu->grab().toImage();
        // A point five pixels in from the lower right corner shows the background, clear of the
        // border and the entry texts.
        ground = picture.pixelColor(picture.width() - 5, picture.height() - 5);
        text = menu->palette().color(QPalette::WindowText);
        // Counts what a user would see: the filter field and hidden actions are skipped, and
        // section titles are gathered only if the caller passes a list.
        auto visibleEntries = [&](QStringList* sections) {
            QStringList shown;
            for (QAction* action : menu->actions())
            {
                if (qobject_cast<QWidgetAction*>(action) || !action->isVisible())
                    continue;
                if (action->isSeparator())
                {
                    if (sections)
                        sections->append(action->text());
                }
                else
                {
                    // The shown name and the action's data are joined, as in "Curl|curl", so a
                    // match in either one can be recognised later.
                    shown.append(action->text() + "|" + action->data().toString());
                }
            }
            return shown;
        };
        entries = int(visibleEntries(nullptr).size());
        // The keys are sent to the menu, not to the field, and the next check shows that they
        // arrive in the field all the same.
        QTest::keyClicks(menu, QStringLiteral("Cur"));
        EXPECT_EQ(field->text(), QStringLiteral("Cur"));
        shownForCur = visibleEntries(&sectionsForCur);
        UiTest::saveScreenshot(menu, QStringLiteral("quick_menu_filtered"));
        // Three presses, one for each letter of "Cur", leave the filter empty, so the full list
        // must be back.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(menu, Qt::Key_Backspace);
        shownAfterBackspace = int(visibleEntries(nullptr).size());
        QTest::keyClicks(menu, QStringLiteral("curl"));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(editor->view(), Qt::Key_Tab);

    EXPECT_LT(ground.lightness(), 100);
    EXPECT_GT(text.lightness(), 150);
    ASSERT_FALSE(shownForCur.isEmpty());
    EXPECT_LT(shownForCur.size(), entries);
    for (QString const& entry : shownForCur)
        EXPECT_TRUE(entry.contains(QStringLiteral("cur"), Qt::CaseInsensitive)) << entry.toStdString();
    EXPECT_TRUE(shownForCur.join(",").contains("Curl|curl"));
    std::shared_ptr<zkQuorTypeRegistry> const registry = zkQuorTypeRegistry::global();
    // Whether a visible sampler matches depends on the registered types, so the expected state of
    // the Samplers section is worked out from the registry with the same case-insensitive test.
    bool curSampler = false;
    for (int index = 0; index < registry->numTypes(); ++index)
    {
        ZK::TypeInfo const* info = registry->getTypeInfo(index);
        QString const name = QString::fromStdString(info->niceName) + QString::fromStdString(info->typeName);
        curSampler = curSampler || (!info->hidden && info->kind == ZK::TypeInfo::kSampler &&
                                    name.contains(QStringLiteral("cur"), Qt::CaseInsensitive));
    }
    EXPECT_EQ(sectionsForCur.contains(QStringLiteral("Samplers")), curSampler);
    EXPECT_EQ(shownAfterBackspace, entries);
    // Return was pressed with the filter at "curl", without an entry being chosen by hand, and
    // must have created exactly one node of that type.
    EXPECT_EQ(graph->description().items().listNodesOfType("curl", true).size(), 1u);
    EXPECT_EQ(editor->quickMenu(), nullptr);
}

} // namespace
