// Transactions and undo: whole-description snapshots, at most a hundred
// steps back, driven by the editor's calls and by its Undo and Redo keys.
#include <QTest>

#include "editor_test_support.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"

namespace
{

class Undo : public UiTest::EditorFixture
{
protected:
    // One inspector-style edit: a rename inside a transaction of its own.
    void rename(ZK::ID const& id, std::string const& name, bool invalidate = true)
    {
        editor->beginTransaction();
        graph->mutation().renameNode(id, name);
        editor->recordUpdate(invalidate);
        editor->commitTransaction();
    }
    void pressUndo() { QTest::keyClick(editor->view(), Qt::Key_Z, Qt::ControlModifier); }
    void pressRedo() { QTest::keyClick(editor->view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
};

TEST_F(Undo, KeepsAHundredStepsOfAHundredAndTwentyEdits)
{
    std::vector<std::string> states{xml()};
    ZK::ID const scatter = nodeId("scatter1");
    select({nodeId("grow1")});
    ZK::QuorGraphEditor::CreateOptions chain;
    chain.autoConnect = true;
    for (int edit = 1; edit <= 120; ++edit)
    {
        if (edit % 2 == 0)
            ASSERT_FALSE(editor->createNode("", "curl", chain).isNil());
        else
            rename(scatter, "scatter_edit" + std::to_string(edit));
        states.push_back(xml());
    }
    ASSERT_EQ(editor->undoList().size(), ZK::QuorGraphEditor::kMaxUndoSteps + 1);
    EXPECT_EQ(editor->undoIndex(), ZK::QuorGraphEditor::kMaxUndoSteps);
    EXPECT_EQ(description().items().listNodesOfType("curl", true).size(), 60u);

    // Back to the oldest kept state with the Undo key: the state after the
    // 20th edit, to the letter; one more Undo does nothing.
    for (int step = 0; step < 100; ++step)
        pressUndo();
    EXPECT_EQ(editor->undoIndex(), 0);
    EXPECT_TRUE(xml() == states[20]);
    pressUndo();
    EXPECT_TRUE(xml() == states[20]);
    // The live graph follows the restored description.
    EXPECT_EQ(graph->getNodesOfType("curl").size(), 10u);
    EXPECT_TRUE(graph->hasNode("scatter_edit19"));

    for (int step = 0; step < 50; ++step)
        pressRedo();
    EXPECT_TRUE(xml() == states[70]);
    for (int step = 0; step < 60; ++step)
        editor->redo();
    EXPECT_TRUE(xml() == states[120]);
    EXPECT_EQ(graph->getNodesOfType("curl").size(), 60u);
    EXPECT_TRUE(graph->hasNode("scatter_edit119"));
}

TEST_F(Undo, TransactionsRecordOnlyWhatChanged)
{
    int const invalidations = context->invalidations;
    int const notifications = context->notifications;

    // A lone record is a step of its own even without a change, and asks for
    // no evaluation when it says so.
    editor->recordUpdate(false);
    EXPECT_EQ(editor->undoList().size(), 2);
    EXPECT_EQ(context->notifications, notifications + 1);
    EXPECT_EQ(context->invalidations, invalidations);

    // An empty transaction leaves no trace.
    editor->beginTransaction();
    editor->commitTransaction();
    EXPECT_EQ(editor->undoList().size(), 2);
    EXPECT_EQ(context->notifications, notifications + 1);

    // Records false, true, false: one step that invalidates once.
    ZK::ID const grow = nodeId("grow1");
    editor->beginTransaction();
    setPosition(grow, 10, 10);
    editor->recordUpdate(false);
    graph->mutation().renameNode(grow, "growLong");
    editor->recordUpdate(true);
    setPosition(grow, 20, 10);
    editor->recordUpdate(false);
    EXPECT_TRUE(editor->hasOpenTransaction());
    editor->commitTransaction();
    EXPECT_EQ(editor->undoList().size(), 3);
    EXPECT_EQ(context->invalidations, invalidations + 1);
    EXPECT_TRUE(graph->hasNode("growLong"));

    // Undo and redo always invalidate, even over a display-only step.
    editor->undo();
    EXPECT_EQ(context->invalidations, invalidations + 2);
    editor->redo();
    EXPECT_EQ(context->invalidations, invalidations + 3);
}

TEST_F(Undo, NewStepDiscardsTheRedoTail)
{
    ZK::ID const grow = nodeId("grow1");
    for (int edit = 0; edit < 5; ++edit)
        rename(grow, "grow_v" + std::to_string(edit));
    for (int step = 0; step < 3; ++step)
        editor->undo();
    EXPECT_EQ(editor->undoIndex(), 2);
    rename(grow, "grow_branch");
    EXPECT_EQ(editor->undoList().size(), 4);
    EXPECT_EQ(editor->undoIndex(), 3);
    editor->redo();
    EXPECT_EQ(description().items().getNode(grow, true).name(), "grow_branch");
}

TEST_F(Undo, OpenTransactionIsCommittedByUndoAndKeptByRedo)
{
    ZK::ID const grow = nodeId("grow1");
    rename(grow, "first");
    editor->undo();
    // Redo with a transaction open redoes and leaves the transaction open.
    editor->beginTransaction();
    editor->redo();
    EXPECT_TRUE(editor->hasOpenTransaction());
    EXPECT_EQ(description().items().getNode(grow, true).name(), "first");
    graph->mutation().renameNode(grow, "second");
    editor->recordUpdate(true);
    // Undo commits it first, then steps back over it.
    editor->undo();
    EXPECT_FALSE(editor->hasOpenTransaction());
    EXPECT_EQ(description().items().getNode(grow, true).name(), "first");
    editor->redo();
    EXPECT_EQ(description().items().getNode(grow, true).name(), "second");
}

TEST_F(Undo, RollbackRestoresTheCurrentStep)
{
    std::string const before = xml();
    editor->beginTransaction();
    graph->mutation().renameNode(nodeId("grow1"), "abandoned");
    editor->recordUpdate(true);
    editor->rollbackTransaction();
    EXPECT_FALSE(editor->hasOpenTransaction());
    EXPECT_TRUE(xml() == before);
    EXPECT_EQ(editor->undoList().size(), 1);
}

TEST_F(Undo, EditsMadeBehindTheEditorsBackAreNotLost)
{
    ZK::ID const grow = nodeId("grow1");
    rename(grow, "byEditor");
    // A script renames the node straight through the mutation interface.
    graph->mutation().renameNode(grow, "byScript");
    std::string const scripted = xml();

    // Undo first takes the scripted state in as a step, then undoes it.
    editor->undo();
    EXPECT_EQ(description().items().getNode(grow, true).name(), "byEditor");
    editor->redo();
    EXPECT_TRUE(xml() == scripted);

    // Redo over a scripted change keeps the change.
    editor->undo();
    graph->mutation().renameNode(grow, "byScriptAgain");
    editor->redo();
    EXPECT_EQ(description().items().getNode(grow, true).name(), "byScriptAgain");

    // The view is stored without becoming a step of its own.
    std::size_t const steps = std::size_t(editor->undoList().size());
    editor->view()->scale(1.5, 1.5);
    editor->saveViewport();
    editor->undo();
    EXPECT_EQ(std::size_t(editor->undoList().size()), steps);
}

} // namespace
