// Inspector hosting: the inspector window follows a double click or the
// Show Inspector key, never a plain selection change; a right click on a
// node shows what it did in the latest evaluation.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "editor_test_support.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"
#include "zkQuorGraphNodeInfoPanel.h"
#include "zkQuorInspector.h"
#include "zkQuorNodeInspector.h"
#include "zkQuorParameterCollectionEditor.h"
#include "zkQuorParameterEditor.h"
#include "zkQuorParameterInspector.h"

namespace
{

// Sends mouse and key events to the editor's view and then reads what the inspector window or the
// information panels display. The helpers turn an element ID into a point in the view, and read
// names and values back from the current inspector. Double clicks and the key go through the
// editor's single inspector window, while right clicks open separate top-level panels that have to
// be looked up and closed. Panels depend on an evaluation having been run and the editor refreshed
// afterwards.
class Inspectors : public UiTest::SpreadEditorFixture
{
protected:
    // Information panels are top-level windows and could be counted by the next test, so they are
    // closed before the fixture is torn down. The loop runs over a list returned by value, which
    // closing a panel does not alter. Pending events are handled while the editor still exists.
    void TearDown() override
    {
        for (ZK::QuorGraphNodeInfoPanel* panel : infoPanels())
            panel->close();
        QApplication::processEvents();
        UiTest::EditorFixture::TearDown();
    }
    // A double click as the window system delivers it: press, release,
    // double-click, release.
    void doubleClick(ZK::ID const& id)
    {
        // Events go to the viewport because that is the widget in which a graphics view receives
        // its mouse input. The point is worked out anew for each event.
        QWidget* viewport = editor->view()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, viewPoint(id));
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, viewPoint(id));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, viewPoint(id));
    }
    void rightClick(ZK::ID const& id)
    {
        QTest::mouseClick(editor->view()->viewport(), Qt::RightButton, Qt::NoModifier, viewPoint(id));
    }
    // Null when nothing is inspected or when the inspector is of another kind, such as a note's.
    // shownName and shownValue use the result unchecked, so they may be called only while a node's
    // default inspector is shown.
    ZK::QuorDefaultGraphNodeInspector* nodeInspector() const
    {
        return dynamic_cast<ZK::QuorDefaultGraphNodeInspector*>(editor->currentInspector().data());
    }
    QString shownName() const { return nodeInspector()->elementNameInspector()->nameField()->text(); }
    QString shownValue(QString const& parameter) const
    {
        // A missing row gives a marker text instead of an empty string, so a failed comparison
        // tells a missing parameter from an empty value.
        ZK::QuorParameterEditor* row =
            nodeInspector()->parameterInspector()->parameterEditor()->getParameterEditor(parameter);
        return row ? row->value() : QStringLiteral("<no row>");
    }
    static QList<ZK::QuorGraphNodeInfoPanel*> infoPanels()
    {
        QList<ZK::QuorGraphNodeInfoPanel*> panels;
        for (QWidget* widget : QApplication::topLevelWidgets())
        {
            // Hidden panels are left out, because a closed window may still be in the
            // application's list of top-level widgets.
            if (auto* panel = dynamic_cast<ZK::QuorGraphNodeInfoPanel*>(widget); panel && panel->isVisible())
                panels.append(panel);
        }
        return panels;
    }
};

// An inspector a host registers for one type.
class CountingInspector : public ZK::QuorInspector
{
public:
    static int made;
    CountingInspector() { ++made; }
    QString title() const override { return QStringLiteral("Scatter Settings"); }
};
int CountingInspector::made = 0;

TEST_F(Inspectors, DoubleClickOnANodeShowsItsParameters)
{
    doubleClick(nodeId("grow1"));
    ASSERT_TRUE(editor->inspectorWindow()->isVisible());
    EXPECT_EQ(editor->inspectorWindow()->windowTitle(), "Inspector");
    ASSERT_TRUE(dynamic_cast<ZK::QuorDefaultGraphNodeInspector*>(editor->currentInspector().data()));
    // The inspected ID is checked as well as the shown name, because the ID is what later tells
    // whether the inspector has moved to another node.
    EXPECT_EQ(editor->currentInspector()->inspectionSet().id(), nodeId("grow1"));
    EXPECT_EQ(shownName(), "grow1");
    EXPECT_EQ(shownValue("segmentCount"), "8");
    UiTest::saveScreenshot(editor->inspectorWindow(), "inspector_window");

    // A committed edit refreshes the shown inspector.
    editor->beginTransaction();
    // The value goes from 8 to 12 without another double click, so the open inspector has to
    // refresh its row itself.
    graph->mutation().setParameter(nodeId("grow1"), "segmentCount", 12);
    editor->recordUpdate(true);
    editor->commitTransaction();
    EXPECT_EQ(shownValue("segmentCount"), "12");

    // A plain selection change leaves the inspector as it is.
    click(nodeId("scatter1"));
    // The click selects scatter1, but the inspector must still refer to grow1. The key press that
    // follows then has something to change.
    EXPECT_EQ(editor->currentInspector()->inspectionSet().id(), nodeId("grow1"));
    // The Show Inspector key rebuilds it for the selection.
    QTest::keyClick(editor->view(), Qt::Key_I);
    EXPECT_EQ(editor->currentInspector()->inspectionSet().id(), nodeId("scatter1"));
    EXPECT_EQ(shownName(), "scatter1");
}

TEST_F(Inspectors, SelectionDecidesTheInspector)
{
    ZK::ID note;
    ZK::ID group;
    editor->beginTransaction();
    note = graph->mutation().createNote("remember the scalp", ZK::ID());
    group = graph->mutation().createGroup("roots", ZK::ID());
    setPosition(note, 0, 200);
    setPosition(group, 300, 300);
    editor->recordUpdate(false);
    editor->commitTransaction();

    struct Case
    {
        char const* what;
        std::vector<ZK::ID> selected;
        QString title;
        bool inspector;
    };
    // Two nodes and an empty selection give the same window title as a single node, so the title
    // alone cannot tell them apart; the last field says whether an inspector exists. The single
    // node has to stay last, as its name is read after the loop.
    std::vector<Case> const cases = {
        {"two nodes", {nodeId("grow1"), nodeId("scatter1")}, "Inspector", false},
        {"nothing", {}, "Inspector", false},
        {"a note", {note}, "Note", true},
        {"a group", {group}, "Group", true},
        {"a node", {nodeId("import1")}, "Inspector", true},
    };
    for (Case const& c : cases)
    {
        // Selecting an item adds to the selection, so without this each case would also hold the
        // elements of the cases before it.
        editor->clearSelection();
        for (ZK::ID const& id : c.selected)
            editor->scene()->itemIndex().getItem(id)->setSelected(true);
        editor->showInspector();
        EXPECT_EQ(editor->inspectorWindow()->windowTitle(), c.title) << c.what;
        EXPECT_EQ(bool(editor->currentInspector()), c.inspector) << c.what;
    }
    EXPECT_EQ(shownName(), "import1");
    // The note is shown once more because the loop left the node's inspector current; this time
    // its text is checked too.
    editor->clearSelection();
    editor->scene()->itemIndex().getItem(note)->setSelected(true);
    editor->showInspector();
    auto* noteInspector = dynamic_cast<ZK::QuorGraphNoteInspector*>(editor->currentInspector().data());
    ASSERT_TRUE(noteInspector);
    EXPECT_EQ(noteInspector->noteEditor()->toPlainText(), "remember the scalp");
}

TEST_F(Inspectors, RegisteredInspectorIsUsedForItsType)
{
    // The factory is registered under the node type, not under one node's ID, and hands over each
    // inspector in a shared pointer.
    editor->registerCustomNodeInspector("scatter", [](ZK::QuorGraphEditor*) {
        return QSharedPointer<ZK::QuorInspector>(new CountingInspector);
    });
    // The counter is static and outlives a test, so it is set back to zero before the first
    // showing.
    CountingInspector::made = 0;
    doubleClick(nodeId("scatter1"));
    EXPECT_EQ(CountingInspector::made, 1);
    EXPECT_EQ(editor->inspectorWindow()->windowTitle(), "Scatter Settings");
    // Every showing makes a new inspector.
    doubleClick(nodeId("scatter1"));
    // The same node is shown twice and the count goes from 1 to 2, so an earlier inspector is not
    // reused.
    EXPECT_EQ(CountingInspector::made, 2);
    // Other types keep the default.
    doubleClick(nodeId("grow1"));
    EXPECT_TRUE(dynamic_cast<ZK::QuorDefaultGraphNodeInspector*>(editor->currentInspector().data()));
}

TEST_F(Inspectors, RightClickShowsTheLatestEvaluationOfANode)
{
    // Before any evaluation there is nothing to show.
    rightClick(nodeId("grow1"));
    EXPECT_TRUE(infoPanels().isEmpty());

    // The evaluation runs first and the editor is refreshed after it, so the right click has a
    // result to show.
    context->evaluate();
    editor->refresh(false);
    rightClick(nodeId("grow1"));
    QList<ZK::QuorGraphNodeInfoPanel*> const panels = infoPanels();
    // Exactly one panel is expected: the right click before the evaluation must not have left one
    // behind. The assertion also guards the first() calls below.
    ASSERT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels.first()->summaryText().contains("<b>Name:</b> grow1")) << panels.first()->summaryText().toStdString();
    // Just the label is matched, since the measured time differs from run to run.
    EXPECT_TRUE(panels.first()->summaryText().contains("<b>Evaluation Time:</b> "));
    EXPECT_TRUE(panels.first()->detailsText().contains("<b>Fibres:</b> "));
    UiTest::saveScreenshot(panels.first(), "node_information");
}

TEST_F(Inspectors, RightClickOnASamplerShowsNothing)
{
    ZK::QuorGraphEditor::CreateOptions options;
    options.hasPosition = 1;
    options.position = QPointF(0, 300);
    ZK::ID const noise = editor->createNode("", "noise", options);
    // The graph is evaluated and refreshed here too, so an absent panel comes from the kind of
    // node and not from a lack of results.
    context->evaluate();
    editor->refresh(false);
    rightClick(noise);
    EXPECT_TRUE(infoPanels().isEmpty());
}

} // namespace
