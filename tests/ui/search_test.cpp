// Search: typing in the find bar highlights the current match among the
// visible ones; Return steps through them.
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <set>

#include "editor_test_support.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphEditorSearchPanel.h"
#include "zkQuorGraphItems.h"

namespace
{

class Search : public UiTest::SpreadEditorFixture
{
protected:
    void SetUp() override
    {
        UiTest::SpreadEditorFixture::SetUp();
        field = editor->searchPanel()->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
    }
    void type(QString const& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }
    // The IDs of the items drawn as the current match (a group's content
    // item carries the group's ID too).
    std::vector<ZK::ID> highlighted() const
    {
        std::set<ZK::ID> ids;
        for (QGraphicsItem* item : editor->scene()->items())
        {
            auto* graphItem = dynamic_cast<ZK::QuorGraphItem*>(item);
            if (graphItem && graphItem->highlightType() == ZK::QuorGraphItem::SearchMatch)
                ids.insert(graphItem->id());
        }
        return std::vector<ZK::ID>(ids.begin(), ids.end());
    }
    QLineEdit* field = nullptr;
};

TEST_F(Search, TypingFindsNodesByNameCaseSensitively)
{
    QTest::keyClick(editor->view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(editor->searchPanel()->isVisible());
    EXPECT_TRUE(field->hasFocus());

    type("scat");
    EXPECT_EQ(highlighted(), std::vector<ZK::ID>{nodeId("scatter1")});
    EXPECT_FALSE(editor->searchPanel()->noResults());

    type("Scat");
    EXPECT_TRUE(highlighted().empty());
    EXPECT_TRUE(editor->searchPanel()->noResults());
    EXPECT_EQ(editor->searchPanel()->styleSheet(), "border-color: red;");

    // An empty text is no search at all.
    type("");
    EXPECT_FALSE(editor->searchState().active);
    EXPECT_FALSE(editor->searchPanel()->noResults());
}

TEST_F(Search, ReturnStepsThroughTheMatchesInIdOrder)
{
    editor->showFindWidget();
    type("1");
    std::vector<ZK::ID> expected{nodeId("import1"), nodeId("scatter1"), nodeId("grow1")};
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(editor->searchState().visibleMatches.size(), 3);
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ(highlighted(), std::vector<ZK::ID>{expected[step % 3]}) << step;
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Leaving the bar ends the search; Return in it starts again at the first.
    QTest::mouseClick(editor->view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(editor->searchState().active);
    EXPECT_TRUE(highlighted().empty());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(highlighted(), std::vector<ZK::ID>{expected[0]});

    // Escape in the bar hides it and ends the search.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(editor->searchPanel()->isVisible());
    EXPECT_TRUE(highlighted().empty());
}

// The items drawn as the current match may go between two steps (the scene
// rebuilt, the matched node deleted): the next step highlights the next
// match alone.
TEST_F(Search, StepsOverItemsThatWentAway)
{
    editor->showFindWidget();
    type("1");
    std::vector<ZK::ID> expected{nodeId("import1"), nodeId("scatter1"), nodeId("grow1")};
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(highlighted(), std::vector<ZK::ID>{expected[0]});

    editor->refresh(true);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(highlighted(), std::vector<ZK::ID>{expected[1]});

    graph->mutation().deleteNode(expected[1]);
    editor->refresh(false);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(highlighted(), std::vector<ZK::ID>{expected[2]});
}

TEST_F(Search, CollapsedGroupStandsForTheMatchesInside)
{
    editor->beginTransaction();
    ZK::ID const group = graph->mutation().createGroup("finish", ZK::ID());
    setPosition(group, 380, -40);
    graph->mutation().setElementGroup(nodeId("grow1"), group);
    editor->recordUpdate(false);
    editor->commitTransaction();

    editor->showFindWidget();
    type("grow");
    EXPECT_EQ(highlighted(), std::vector<ZK::ID>{nodeId("grow1")});

    editor->beginTransaction();
    graph->description().items().getGroup(group, true).asMetadata().setMetadata<bool>("gui:collapse", true);
    editor->recordUpdate(false);
    editor->commitTransaction();
    type("grow");
    EXPECT_EQ(highlighted(), std::vector<ZK::ID>{group});
    // A group's own label is not searched.
    type("finish");
    EXPECT_TRUE(highlighted().empty());
    EXPECT_TRUE(editor->searchPanel()->noResults());
}

TEST(SearchUnbound, TypingChangesTheTextOnly)
{
    ZK::QuorGraphEditor editor;
    editor.show();
    editor.showFindWidget();
    auto* field = editor.searchPanel()->findChild<QLineEdit*>();
    QTest::keyClicks(field, "grow");
    EXPECT_EQ(editor.searchPanel()->text(), "grow");
    EXPECT_TRUE(editor.searchState().matches.empty());
    EXPECT_FALSE(editor.searchPanel()->noResults());
}

// The bar on its own: what each gesture signals.
TEST(SearchPanel, GesturesAndTheirSignals)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new ZK::QuorGraphEditorSearchPanel;
    auto* outside = new QLineEdit;
    layout->addWidget(panel);
    layout->addWidget(outside);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* field = panel->findChild<QLineEdit*>();
    QPushButton* searchButton = nullptr;
    for (auto* button : panel->findChildren<QPushButton*>())
    {
        if (button->text() == "Search")
            searchButton = button;
    }
    ASSERT_TRUE(field && searchButton);
    QSignalSpy input(panel, &ZK::QuorGraphEditorSearchPanel::inputChanged);
    QSignalSpy dismissed(panel, &ZK::QuorGraphEditorSearchPanel::dismiss);
    QSignalSpy lost(panel, &ZK::QuorGraphEditorSearchPanel::lostFocus);

    panel->setText("set quietly");
    EXPECT_EQ(input.count(), 0);
    panel->setText(QString());
    outside->setFocus();
    panel->clear();  // the text does not change: no signal, but the focus moves
    EXPECT_EQ(input.count(), 0);
    EXPECT_TRUE(field->hasFocus());
    lost.clear();

    QTest::keyClicks(field, "ab");
    EXPECT_EQ(input.count(), 2);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);

    // Within the bar the focus is not lost; into a widget outside it, it is.
    searchButton->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(searchButton->hasFocus());
    EXPECT_EQ(lost.count(), 0);
    outside->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(lost.count(), 1);
}

} // namespace
