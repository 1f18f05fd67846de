// The editor widget: binding, the status bar, the stored viewport, keys, and
// a context whose graph goes away.
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include "editor_test_support.h"
#include "framework/zkQuorNodeInfo.h"
#include "graph/zkQuorGraphMutation.h"
#include "graph/zkQuorGraphStatistics.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphEditorSearchPanel.h"
#include "zkQuorGraphItems.h"

namespace
{

using UiTest::EditorFixture;
using UiTest::GraphContext;

QString status(ZK::QuorGraphEditor const& editor) { return editor.statusBar()->currentMessage(); }

void wheel(QWidget* viewport, QPoint const& at, int delta)
{
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

TEST(EditorWidget, UnboundEditorIsInert)
{
    ZK::QuorGraphEditor editor;
    editor.show();
    editor.refresh(false);
    EXPECT_EQ(status(editor), "No graph loaded");
    EXPECT_TRUE(editor.undoList().isEmpty());
    EXPECT_EQ(editor.inspectorWindow()->windowTitle(), "Inspector");
    EXPECT_FALSE(editor.inspectorWindow()->isVisible());
    // Every operation is a no-op without a graph.
    editor.recordUpdate(true);
    editor.undo();
    editor.paste();
    EXPECT_TRUE(editor.createNode("", "curl", {}).isNil());
    EXPECT_EQ(editor.getInsertionPoint(QSizeF(100, 100)), QPointF(0, 0));
    EXPECT_TRUE(editor.undoList().isEmpty());
}

TEST_F(EditorFixture, BindingShowsTheGraphAndRecordsTheFirstState)
{
    // One item per node of the example graph, named as in the description.
    ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    for (char const* name : {"import1", "scatter1", "grow1"})
    {
        ZK::QuorGraphIOItem* item = index.getIOItem(nodeId(name));
        ASSERT_TRUE(item) << name;
        EXPECT_EQ(item->nodeName(), name);
    }
    EXPECT_TRUE(index.getIOItem(nodeId("grow1"))->isRoot());
    EXPECT_FALSE(index.getIOItem(nodeId("scatter1"))->isRoot());

    ASSERT_EQ(editor->undoList().size(), 1);
    EXPECT_EQ(editor->undoIndex(), 0);
    EXPECT_EQ(editor->undoList()[0]->xml.toStdString(), xml());
    EXPECT_EQ(context->invalidations, 1);
    EXPECT_EQ(status(*editor), "Scene Node: furShape1 - Graph Evaluation Time: 0.00s");

    // Binding the same context again keeps the history; another one resets it.
    editor->recordUpdate(false);
    ASSERT_EQ(editor->undoList().size(), 2);
    editor->setContext(context);
    EXPECT_EQ(editor->undoList().size(), 2);
    auto other = std::make_shared<GraphContext>(graph, GraphContext::SourceInfo{1, "/caches/fur.0001.fur"});
    editor->setContext(other);
    EXPECT_EQ(editor->undoList().size(), 1);
    EXPECT_EQ(status(*editor), "Cache or Groom File: /caches/fur.0001.fur - Graph Evaluation Time: 0.00s");
}

// A graph that places none of its elements (the example as shipped) is laid
// out when first shown, and the places are stored with it, as where the
// graph starts rather than as a step to undo. A graph that places any
// element is shown as it is.
TEST_F(EditorFixture, GraphWithoutPlacesIsLaidOutWhenFirstShown)
{
    ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    std::vector<std::string> const names = {"import1", "scatter1", "grow1"};
    std::vector<QRectF> boxes;
    int stored = 0;  // a place at the origin is the default, and not written
    for (std::string const& name : names)
    {
        stored += description().items().getElement(nodeId(name), true).asMetadata().hasMetadata("gui:pos") ? 1 : 0;
        boxes.push_back(index.getIOItem(nodeId(name))->sceneBoundingRect());
    }
    EXPECT_GE(stored, 2);
    for (std::size_t a = 0; a < boxes.size(); ++a)
    {
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            EXPECT_FALSE(boxes[a].intersects(boxes[b])) << names[a] << " and " << names[b];
    }
    // Sources to the left of what they feed.
    EXPECT_LT(boxes[0].x(), boxes[1].x());
    EXPECT_LT(boxes[1].x(), boxes[2].x());
    ASSERT_EQ(editor->undoList().size(), 1);
    EXPECT_EQ(editor->undoList()[0]->xml.toStdString(), xml());

    // One placed element: nothing else moves when the graph is shown again.
    std::shared_ptr<zkQuorGraph> const other = UiTest::loadExampleGraph();
    ZK::QuorGraphContainerDescription const items = other->description().items();
    items.getElement(items.getNodeByName("grow1", true).id(), true)
        .asMetadata()
        .setMetadata<Imath::V3f>("gui:pos", Imath::V3f(5000.0f, 5000.0f, 0.0f));
    std::string const placed = other->description().xml();
    editor->setContext(std::make_shared<GraphContext>(other));
    EXPECT_EQ(other->description().xml(), placed);
}

// A graph opened without a stored view is shown whole (its ends were cut
// off when it was only centred), never blown up beyond 1:1, and framed again
// when the host gives the editor its size after binding it.
TEST_F(EditorFixture, OpenedGraphIsShownWhole)
{
    struct Case
    {
        char const* name;
        QPointF places[3];  // import1, scatter1, grow1
        QSize placedAt;     // the size the host gives the editor afterwards
    };
    Case const cases[] = {
        {"wide", {QPointF(-4000, 0), QPointF(0, 2500), QPointF(4000, -1000)}, QSize(700, 900)},
        {"small", {QPointF(0, 0), QPointF(200, 0), QPointF(400, 0)}, QSize(1200, 500)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        editor->resize(1000, 700);
        std::shared_ptr<zkQuorGraph> const other = UiTest::loadExampleGraph();
        ZK::QuorGraphContainerDescription const items = other->description().items();
        char const* const names[] = {"import1", "scatter1", "grow1"};
        for (int i = 0; i < 3; ++i)
            items.getElement(items.getNodeByName(names[i], true).id(), true)
                .asMetadata()
                .setMetadata<Imath::V3f>("gui:pos", Imath::V3f(float(c.places[i].x()), float(c.places[i].y()), 0.0f));
        editor->setContext(std::make_shared<GraphContext>(other));
        auto const shownWhole = [&] {
            QApplication::processEvents();
            ZK::GraphEditorGraphicsView* view = editor->view();
            QRectF const shown = view->mapToScene(view->viewport()->rect()).boundingRect();
            for (char const* name : names)
            {
                ZK::QuorGraphIOItem const* item =
                    editor->scene()->itemIndex().getIOItem(items.getNodeByName(name, true).id());
                EXPECT_TRUE(item && shown.contains(item->sceneBoundingRect())) << name;
            }
            EXPECT_LE(view->viewportTransform().m11(), 1.0);
        };
        shownWhole();
        editor->resize(c.placedAt);
        shownWhole();
    }
}

TEST_F(EditorFixture, StatusShowsTheEvaluationTimeAndErrors)
{
    context->evaluate();
    editor->refresh(false);
    ASSERT_TRUE(context->statistics());
    float const time = context->statistics()->getTotalEvaluationTime();
    EXPECT_EQ(status(*editor), QString::asprintf("Scene Node: furShape1 - Graph Evaluation Time: %.2fs", double(time)));

    // Two decimals, rounded.
    auto statistics = std::make_shared<zkQuorGraphStatistics>();
    auto record = std::make_shared<zkQuorNodeInfo>();
    record->evaluationTime = 1.234f;
    statistics->addNodeStatistics(nodeId("grow1"), record);
    context->setStatistics(statistics);
    editor->refresh(false);
    EXPECT_EQ(status(*editor), "Scene Node: furShape1 - Graph Evaluation Time: 1.23s");

    graph->addError("grow1 (furShape1): no input");
    editor->refresh(false);
    EXPECT_EQ(status(*editor), QString::fromStdString(graph->errorString()));
}

TEST_F(EditorFixture, ZoomAndPanAreStoredInTheGraphWithoutAnUndoStep)
{
    QWidget* viewport = editor->view()->viewport();
    wheel(viewport, viewport->rect().center(), 120);
    float const scale = float(editor->view()->viewportTransform().m11());
    EXPECT_NEAR(scale, std::pow(1.0015f, 120.0f), 1e-3);
    QTest::mousePress(viewport, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 250), viewport->mapToGlobal(QPointF(260, 250)), Qt::NoButton,
                     Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::MiddleButton, Qt::NoModifier, QPoint(260, 250));

    ZK::QuorGraphMetadataDescription const globals = description().globals();
    EXPECT_NEAR(globals.getMetadata<float>("view_scale", 0.0f), scale, 1e-5);
    Imath::V3f const pan = globals.getMetadata<Imath::V3f>("view_pan", Imath::V3f(0.0f));
    EXPECT_EQ(int(pan.x), editor->view()->horizontalScrollBar()->value());
    EXPECT_EQ(int(pan.y), editor->view()->verticalScrollBar()->value());
    EXPECT_EQ(editor->undoList().size(), 1);

    // A new binding restores the stored view once the scene is laid out.
    editor->view()->resetTransform();
    editor->setContext(std::make_shared<GraphContext>(graph));
    QApplication::processEvents();
    EXPECT_NEAR(editor->view()->viewportTransform().m11(), scale, 1e-5);
    EXPECT_EQ(editor->view()->horizontalScrollBar()->value(), int(pan.x));
    EXPECT_EQ(editor->view()->verticalScrollBar()->value(), int(pan.y));
}

// However the graph's globals stand when the view changes, the current undo
// entry holds the whole description text afterwards, as if written out anew.
TEST_F(EditorFixture, StoredViewIsTheWholeTextOfTheCurrentUndoEntry)
{
    auto const current = [this] { return editor->undoList()[editor->undoIndex()]->xml.toStdString(); };
    struct Case
    {
        char const* name;
        std::function<void(ZK::QuorGraphDescription&)> prepare;
    };
    Case const cases[] = {
        {"no globals", [](ZK::QuorGraphDescription& d) { d.getRootHandle(true).remove_child("globals"); }},
        {"other globals", [](ZK::QuorGraphDescription& d) { d.globals(true).setMetadata<int>("seed", 7); }},
        {"a view stored before",
         [](ZK::QuorGraphDescription& d) {
             d.globals(true).setMetadata<double>("view_scale", 0.5);
             d.globals(true).setMetadata<Imath::V3f>("view_pan", Imath::V3f(1.0f, 2.0f, 0.0f));
         }},
        {"globals before the items",
         [](ZK::QuorGraphDescription& d) {
             pugi::xml_node root = d.getRootHandle(true);
             root.remove_child("globals");
             root.prepend_child("globals").append_child("metadata").append_attribute("name").set_value("x\u00e9");
         }},
    };
    QWidget* viewport = editor->view()->viewport();
    for (Case const& c : cases)
    {
        c.prepare(description());
        editor->reset();
        QApplication::processEvents();
        ASSERT_EQ(current(), xml()) << c.name;
        for (int delta : {120, -240, 360})
        {
            wheel(viewport, viewport->rect().center() + QPoint(delta / 10, 0), delta);
            EXPECT_TRUE(current() == xml()) << c.name << " after a notch of " << delta;
        }
        QTest::mousePress(viewport, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 300));
        QMouseEvent move(QEvent::MouseMove, QPointF(250, 280), viewport->mapToGlobal(QPointF(250, 280)),
                         Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::MiddleButton, Qt::NoModifier, QPoint(250, 280));
        EXPECT_TRUE(current() == xml()) << c.name << " after a pan";
        EXPECT_EQ(editor->undoList().size(), 1) << c.name;

        // An edit after the view changed, undone, brings back the stored view.
        std::string const viewed = xml();
        editor->setElementPosition(nodeId("grow1"), 500.0f, 40.0f);
        ASSERT_EQ(editor->undoList().size(), 2) << c.name;
        editor->undo();
        EXPECT_TRUE(xml() == viewed) << c.name;
    }
}

// A script's edit made before the view changes stays a step of its own: the
// view taken over by the current entry does not take the edit with it.
TEST_F(EditorFixture, ViewChangeKeepsAnOutsideEditUndoable)
{
    ZK::ID const grow = nodeId("grow1");
    graph->mutation().renameNode(grow, "byScript");
    QWidget* viewport = editor->view()->viewport();
    wheel(viewport, viewport->rect().center(), 120);
    editor->undo();
    EXPECT_EQ(description().items().getNode(grow, true).name(), "grow1");
    editor->redo();
    EXPECT_EQ(description().items().getNode(grow, true).name(), "byScript");
}

TEST_F(EditorFixture, DamagedStoredScaleIsKeptWithinTheZoomRange)
{
    for (char const* stored : {"0", "-2", "1e9", "nan"})
    {
        ZK::QuorGraphMetadataDescription globals = description().globals(true);
        globals.setMetadata<std::string>("view_scale", stored);
        globals.setMetadata<Imath::V3f>("view_pan", Imath::V3f(10.0f, 20.0f, 0.0f));
        ASSERT_TRUE(editor->restoreViewport()) << stored;
        double const scale = editor->view()->viewportTransform().m11();
        EXPECT_GE(scale, ZK::GraphEditorGraphicsView::kMinimumScale - 1e-6) << stored;
        EXPECT_LE(scale, ZK::GraphEditorGraphicsView::kMaximumScale + 1e-6) << stored;
    }
}

TEST_F(EditorFixture, EscapeHidesTheFindBar)
{
    editor->showFindWidget();
    ASSERT_TRUE(editor->searchPanel()->isVisible());
    QTest::keyClick(editor->view(), Qt::Key_Escape);
    EXPECT_FALSE(editor->searchPanel()->isVisible());
    // Escape with the bar already hidden is harmless.
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_FALSE(editor->searchPanel()->isVisible());
}

TEST_F(EditorFixture, GraphThatGoesAwayLeavesTheEditorInert)
{
    ZK::ID const grow = nodeId("grow1");
    select({grow});
    editor->copySelected();
    graph.reset();  // the host deleted its node and graph

    editor->refresh(false);
    EXPECT_EQ(status(*editor), "No graph loaded");
    EXPECT_EQ(editor->scene()->itemIndex().getIOItem(grow), nullptr);
    // Every operation, by call, key or mouse, does nothing and crashes nothing.
    editor->recordUpdate(true);
    editor->undo();
    editor->redo();
    editor->paste();
    editor->deleteSelected();
    editor->showInspector();
    editor->displayInfoPopup(grow);
    editor->setSearchQuery("grow");
    EXPECT_TRUE(editor->createNode("", "curl", {}).isNil());
    EXPECT_TRUE(editor->createNote().isNil());
    QTest::keyClick(editor->view(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(editor->view(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor->view(), Qt::Key_Tab);
    QTest::mouseDClick(editor->view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(editor->quickMenu(), nullptr);
    EXPECT_EQ(editor->undoList().size(), 1);
    EXPECT_EQ(editor->inspectorWindow()->windowTitle(), "Inspector");
    editor->inspectorWindow()->hide();
}

TEST_F(EditorFixture, Screenshot)
{
    spreadExample();
    click(nodeId("grow1"));
    ZK::QuorGraphEditor::CreateOptions chained;
    chained.autoConnect = true;
    editor->createNode("", "curl", chained);
    click(nodeId("scatter1"));
    ZK::ID const note = editor->createNote();
    editor->beginTransaction();
    graph->mutation().setNoteText(note, "Two strands per square unit, grown along the normals, then curled.");
    editor->recordUpdate(false);
    editor->commitTransaction();
    context->evaluate();
    editor->refresh(false);
    editor->showFindWidget();
    QTest::keyClicks(editor->searchPanel()->findChild<QLineEdit*>(), "scatter");
    editor->frameAll();
    QApplication::processEvents();
    UiTest::saveScreenshot(editor.get(), "graph_editor");
}

} // namespace
