// Whole graphs as an artist opens them: the bundled example, which places
// none of its nodes, and a large graph of 2,000 nodes at random places, both
// shown whole and kept as pictures in the build tree.
#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <QTest>

#include "editor_test_support.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"

namespace
{

// Shows the graph in a new editor of the given size.
std::unique_ptr<ZK::QuorGraphEditor> show(std::shared_ptr<UiTest::GraphContext> const& context, QSize const& size)
{
    auto editor = std::make_unique<ZK::QuorGraphEditor>();
    editor->resize(size);
    editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    editor->setContext(context);
    QApplication::processEvents();
    editor->frameAll();
    QApplication::processEvents();
    return editor;
}

// Every node's item lies inside the view and no two overlap (when asked).
void expectAllShown(ZK::QuorGraphEditor const& editor, bool apart)
{
    QRect const view = editor.view()->viewport()->rect();
    std::vector<QRectF> boxes;
    QRect shown;
    for (auto const& [id, item] : editor.scene()->itemIndex().ioItems)
    {
        QRectF const box = item->sceneBoundingRect();
        shown |= editor.view()->mapFromScene(box).boundingRect();
        EXPECT_TRUE(view.contains(editor.view()->mapFromScene(box).boundingRect())) << item->nodeName().toStdString();
        boxes.push_back(box.adjusted(6, 6, -6, -6));
    }
    // Framed: the nodes fill the view in one direction, and stand in its middle.
    EXPECT_TRUE(shown.width() > view.width() * 0.8 || shown.height() > view.height() * 0.8)
        << shown.width() << " by " << shown.height();
    EXPECT_LT((shown.center() - view.center()).manhattanLength(), 20);
    if (!apart)
        return;
    for (std::size_t a = 0; a < boxes.size(); ++a)
    {
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            EXPECT_FALSE(boxes[a].intersects(boxes[b]));
    }
}

TEST(WholeGraphs, BundledExampleOpensLaidOut)
{
    QFile file(QStringLiteral(QUOR_BUNDLED_EXAMPLE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromMetadata(file.readAll().toStdString());
    ASSERT_TRUE(graph);
    auto const context = std::make_shared<UiTest::GraphContext>(graph);
    std::unique_ptr<ZK::QuorGraphEditor> const editor = show(context, QSize(1200, 600));
    EXPECT_EQ(editor->scene()->itemIndex().ioItems.size(), graph->description().items().listNodes(true).size());
    EXPECT_GT(editor->scene()->itemIndex().ioItems.size(), 5u);
    expectAllShown(*editor, true);
    UiTest::saveScreenshot(editor.get(), "example_graph");
}

// 200 chains of ten nodes, each node at a random place in a square of
// 40,000 units: beyond the scene's first extent.
std::string largeGraphText()
{
    char const* const types[] = {"import", "scatter",  "grow",         "curl",      "clumping",
                                 "bend",   "scraggle", "displacement", "direction", "width"};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-20000.0f, 20000.0f);
    std::ostringstream text;
    text << "<quor-graph version=\"2\"><items>";
    int serial = 0;
    auto id = [&serial] {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "00000000-0000-4000-8000-%012d", ++serial);
        return std::string(buffer);
    };
    for (int chain = 0; chain < 200; ++chain)
    {
        std::string previous;
        for (char const* type : types)
        {
            std::string const output = id();
            text << "<node id=\"" << id() << "\" name=\"" << type << chain << "\" type=\"" << type << "\"><inputs>";
            if (!previous.empty())
                text << "<ref id=\"" << id() << "\" value=\"" << previous << "\"/>";
            text << "</inputs><outputs><ref id=\"" << output << "\"/></outputs>"
                 << "<metadata name=\"gui:pos\" value=\"[" << place(random) << ", " << place(random) << ", 0]\"/></node>";
            previous = output;
        }
    }
    text << "</items><globals/></quor-graph>";
    return text.str();
}

TEST(WholeGraphs, LargeGraphIsShownWhole)
{
    auto const graph = std::make_shared<zkQuorGraph>();
    ASSERT_TRUE(graph->description().loadXml(largeGraphText()));
    auto const context = std::make_shared<UiTest::GraphContext>(graph);
    std::unique_ptr<ZK::QuorGraphEditor> const editor = show(context, QSize(1600, 1000));
    ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    EXPECT_EQ(index.ioItems.size(), 2000u);
    EXPECT_EQ(index.inputArrows.size(), 1800u);
    expectAllShown(*editor, false);
    UiTest::saveScreenshot(editor.get(), "large_graph");

    // Laid out, it stays whole and nothing overlaps.
    editor->autoLayoutSelectedNodes();
    editor->frameAll();
    QApplication::processEvents();
    expectAllShown(*editor, true);
    UiTest::saveScreenshot(editor.get(), "large_graph_laid_out");
}

// A host that creates the editor and binds its graph at once, before the
// event loop runs: once shown, moving one node has the scene report that
// node and its wires as changed, not every node (a repaint of the whole
// view on the first edit after opening).
TEST(WholeGraphs, FirstMoveAfterBindingAtOnceReportsWhatMoved)
{
    auto const graph = std::make_shared<zkQuorGraph>();
    ASSERT_TRUE(graph->description().loadXml(largeGraphText()));
    ZK::QuorGraphEditor editor;
    editor.resize(800, 500);
    editor.show();
    editor.setContext(std::make_shared<UiTest::GraphContext>(graph));
    editor.frameAll();
    QApplication::processEvents();
    editor.view()->viewport()->repaint();

    QList<QRectF> reported;
    QObject::connect(editor.scene(), &QGraphicsScene::changed,
                     [&reported](QList<QRectF> const& areas) { reported += areas; });
    ZK::ID const moved = graph->description().items().getNodeByName("grow7", false).id();
    editor.setElementPosition(moved, 0, 0);
    QApplication::processEvents();
    ASSERT_FALSE(reported.isEmpty());
    // An area that lies within another node than the moved one is that
    // node's own report.
    int others = 0;
    for (auto const& [id, item] : editor.scene()->itemIndex().ioItems)
    {
        QRectF const box = item->sceneBoundingRect().adjusted(-4, -4, 4, 4);
        bool const within = std::any_of(reported.begin(), reported.end(),
                                        [&box](QRectF const& area) { return box.contains(area); });
        others += id != moved && within;
    }
    EXPECT_EQ(others, 0) << reported.size() << " areas reported";
}

// The viewport as the items draw it through the base class's own drawing
// of the scene.
QImage itemsOwnPicture(ZK::GraphEditorGraphicsView* view)
{
    QImage picture(view->viewport()->size(), QImage::Format_RGB32);
    picture.fill(view->viewport()->palette().color(view->viewport()->backgroundRole()));
    QPainter painter(&picture);
    painter.setRenderHints(view->renderHints());
    view->render(&painter, QRectF(picture.rect()), view->viewport()->rect());
    return picture;
}

// The pixels where the view's drawing differs from the items' own by more
// than the tolerance in a channel; both pictures are kept in the build tree
// when they differ.
int differingFromItemsOwn(ZK::GraphEditorGraphicsView* view, QImage* shown = nullptr, int tolerance = 0)
{
    QImage const drawn = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage const expected = itemsOwnPicture(view);
    EXPECT_EQ(drawn.size(), expected.size());
    if (drawn.size() != expected.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
    {
        for (int x = 0; x < drawn.width(); ++x)
        {
            QRgb const a = drawn.pixel(x, y);
            QRgb const b = expected.pixel(x, y);
            differing += std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                         std::abs(qBlue(a) - qBlue(b)) > tolerance;
        }
    }
    if (differing)
    {
        drawn.save(QStringLiteral(QUOR_UI_ARTEFACT_DIR "/zoomed_out_drawn.png"));
        expected.save(QStringLiteral(QUOR_UI_ARTEFACT_DIR "/zoomed_out_expected.png"));
    }
    if (shown)
        *shown = drawn;
    return differing;
}

// Every seventh node and every fifth wire (counting on from the nodes) selected.
void selectSome(ZK::QuorGraphEditorScene::ItemIndex const& index)
{
    int serial = 0;
    for (auto const& [id, item] : index.ioItems)
        item->setSelected(++serial % 7 == 0);
    for (auto const& [id, arrow] : index.inputArrows)
        arrow->setSelected(++serial % 5 == 0);
}

// The large graph shown whole, far zoomed out.
class ZoomedOutLargeGraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph = std::make_shared<zkQuorGraph>();
        ASSERT_TRUE(graph->description().loadXml(largeGraphText()));
        context = std::make_shared<UiTest::GraphContext>(graph);
        editor = show(context, QSize(800, 500));
        view = editor->view();
        ASSERT_LT(view->viewportTransform().m11(), ZK::QuorGraphItem::kReadableScale);
    }

    // Neither is kept by the editor.
    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<UiTest::GraphContext> context;
    std::unique_ptr<ZK::QuorGraphEditor> editor;
    ZK::GraphEditorGraphicsView* view = nullptr;
};

// Zoomed far out, the view draws the items itself: its picture is the one
// the items draw through the base class's own drawing of the scene, with
// selected nodes and wires among them, before and after a wheel notch.
TEST_F(ZoomedOutLargeGraph, LooksAsItsItemsDrawIt)
{
    selectSome(editor->scene()->itemIndex());

    for (int notch : {0, 120})
    {
        if (notch)
        {
            QPointF const at(400, 250);
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
            ASSERT_LT(view->viewportTransform().m11(), ZK::QuorGraphItem::kReadableScale);
        }
        EXPECT_EQ(differingFromItemsOwn(view), 0) << "after a notch of " << notch;
    }
}

// Far zoomed out, changes in two places at once, together over a quarter of
// the view, are redrawn as the items draw them, whatever the region the
// places make: apart in one row, overlapping, stacked and offset.
TEST_F(ZoomedOutLargeGraph, TwoPlacesRedrawnAsTheItemsDrawThem)
{
    struct Case
    {
        char const* name;
        QRect first;
        QRect second;
    };
    Case const cases[] = {
        {"apart in one row", QRect(0, 100, 100, 130), QRect(690, 100, 100, 130)},
        {"overlapping", QRect(100, 80, 400, 200), QRect(300, 180, 400, 200)},
        {"stacked and offset", QRect(50, 50, 500, 150), QRect(250, 200, 500, 150)},
        {"overlapping low", QRect(100, 290, 450, 130), QRect(350, 360, 420, 100)},
        {"corner on corner", QRect(0, 0, 420, 250), QRect(400, 230, 390, 236)},
    };
    for (Case const& c : cases)
    {
        // Drawn whole first, so that each case starts from the items' own picture.
        editor->scene()->update();
        QApplication::processEvents();
        ASSERT_EQ(differingFromItemsOwn(view), 0) << "before " << c.name;
        for (QRect const& place : {c.first, c.second})
            editor->scene()->update(view->mapToScene(place).boundingRect());
        QApplication::processEvents();
        EXPECT_EQ(differingFromItemsOwn(view), 0) << c.name;
    }
}

// Far zoomed out, the view's drawing follows the scene as it changes: nodes
// added on top of others, removed, moved onto others, stacked under the
// wires, and each edit undone. Every step changes the picture.
TEST_F(ZoomedOutLargeGraph, FollowsEditsAndUndo)
{
    ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    // Every 50th node, in the index's order.
    auto const someNodes = [&index] {
        std::vector<ZK::QuorGraphIOItem*> nodes;
        int serial = 0;
        for (auto const& [id, item] : index.ioItems)
        {
            if (item && ++serial % 50 == 0)
                nodes.push_back(item.data());
        }
        return nodes;
    };
    auto const addOnTop = [&] {
        int serial = 0;
        for (ZK::QuorGraphIOItem* node : someNodes())
        {
            ZK::QuorGraphEditor::CreateOptions options;
            options.hasPosition = 1;
            options.position = node->scenePos() + QPointF(60, 30);
            EXPECT_FALSE(editor->createNode("added" + std::to_string(++serial), "grow", options).isNil());
        }
    };
    auto const remove = [&] {
        editor->clearSelection();
        for (ZK::QuorGraphIOItem* node : someNodes())
            node->setSelected(true);
        editor->deleteSelected();
    };
    auto const moveOntoOthers = [&] {
        std::vector<ZK::QuorGraphIOItem*> const nodes = someNodes();
        for (std::size_t i = 0; i + 1 < nodes.size(); i += 2)
        {
            QPointF const to = nodes[i + 1]->scenePos() + QPointF(40, 20);
            editor->setElementPosition(nodes[i]->id(), int(to.x()), int(to.y()));
        }
    };
    // Not an edit of the graph: the items alone change their stacking.
    auto const stackUnderWires = [&] {
        for (auto const& [id, item] : index.ioItems)
        {
            if (item)
                item->setZValue(-10000.0);
        }
    };
    // The undo position before each edit, the latest last: an undo step
    // goes back there, however many entries the edit recorded.
    std::vector<int> marks;
    auto const edit = [&](std::function<void()> const& act) {
        return [&, act] {
            marks.push_back(editor->undoIndex());
            act();
        };
    };
    auto const undo = [&] {
        ASSERT_FALSE(marks.empty());
        while (editor->undoIndex() > marks.back())
            editor->undo();
        marks.pop_back();
    };
    struct Step
    {
        char const* name;
        std::function<void()> act;
    };
    Step const steps[] = {{"add on top", edit(addOnTop)},
                          {"remove", edit(remove)},
                          {"move onto others", edit(moveOntoOthers)},
                          {"stack under the wires", stackUnderWires},
                          {"undo the move", undo},
                          {"undo the removal", undo},
                          {"undo the addition", undo}};
    QImage before;
    ASSERT_EQ(differingFromItemsOwn(view, &before), 0) << "as opened";
    for (Step const& step : steps)
    {
        step.act();
        QApplication::processEvents();
        ASSERT_LT(view->viewportTransform().m11(), ZK::QuorGraphItem::kReadableScale) << step.name;
        QImage after;
        EXPECT_EQ(differingFromItemsOwn(view, &after), 0) << "after " << step.name;
        EXPECT_NE(after, before) << step.name << " shows no change";
        before = after;
    }
}

// Near by, the view draws the items itself as well: at 1:1 and closer, over
// the large graph at random places (long wires across the view) and laid
// out (short wires among readable nodes) and over the bundled example, with
// selected nodes and wires, a wire under the mouse and a node moved.
TEST(WholeGraphs, NearByTheViewLooksAsItsItemsDrawIt)
{
    enum Graph
    {
        Random,
        LaidOut,
        Example
    };
    struct Case
    {
        char const* name;
        Graph graph;
        double scale;
    };
    Case const cases[] = {{"random at 1:1", Random, 1.0},   {"random at 0.6", Random, 0.6},
                          {"laid out at 1:1", LaidOut, 1.0}, {"laid out at 2.5", LaidOut, 2.5},
                          {"example at 1:1", Example, 1.0},  {"example at 2", Example, 2.0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<zkQuorGraph> graph;
        if (c.graph == Example)
        {
            QFile file(QStringLiteral(QUOR_BUNDLED_EXAMPLE));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            graph = zkQuorGraph::fromMetadata(file.readAll().toStdString());
        }
        else
        {
            graph = std::make_shared<zkQuorGraph>();
            ASSERT_TRUE(graph->description().loadXml(largeGraphText()));
        }
        ASSERT_TRUE(graph);
        auto const context = std::make_shared<UiTest::GraphContext>(graph);
        std::unique_ptr<ZK::QuorGraphEditor> const editor = show(context, QSize(1000, 700));
        if (c.graph == LaidOut)
            editor->autoLayoutSelectedNodes();
        ZK::GraphEditorGraphicsView* const view = editor->view();
        ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
        selectSome(index);
        // Centred on the first node that has a wire into it.
        ZK::QuorGraphArrowItem* const wire = index.inputArrows.begin()->second.data();
        ASSERT_TRUE(wire);
        view->resetTransform();
        view->scale(c.scale, c.scale);
        view->centerOn(wire->targetPoint());
        QApplication::processEvents();
        // Near by, a wire's smooth edge may come out a few levels apart where an
        // area drawn again cuts across it: the paint engine fits each
        // segment of a wide line to the area it draws.
        constexpr int kEdge = 4;
        EXPECT_EQ(differingFromItemsOwn(view, nullptr, kEdge), 0) << "as shown";

        // The mouse over the wire, a little way along it from its end.
        QPainterPath const curve = wire->shape();
        QPointF const along = curve.pointAtPercent(curve.percentAtLength(std::max(curve.length() - 80.0, 0.0)));
        QPoint const at = view->mapFromScene(along);
        ASSERT_TRUE(wire->contains(along));
        QImage before;
        differingFromItemsOwn(view, &before, kEdge);
        QCursor::setPos(view->viewport()->mapToGlobal(at));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QApplication::processEvents();
        QImage hovered;
        EXPECT_EQ(differingFromItemsOwn(view, &hovered, kEdge), 0) << "with the mouse over a wire";
        EXPECT_NE(hovered.pixel(at), before.pixel(at)) << "the wire under the mouse is not highlighted";

        // The wire's source node moved: the wire follows it.
        ZK::QuorGraphIOPortItem const* const port = index.getIOPortItem(wire->sourceId());
        ASSERT_TRUE(port);
        auto const* const source = static_cast<ZK::QuorGraphIOItem const*>(port->parentItem());
        QPointF const from = wire->sourcePoint();
        {
            editor->setElementPosition(source->id(), int(source->scenePos().x()) + 120,
                                       int(source->scenePos().y()) + 90);
            QApplication::processEvents();
            EXPECT_NE(wire->sourcePoint(), from);
            QImage moved;
            EXPECT_EQ(differingFromItemsOwn(view, &moved, kEdge), 0) << "after a node moved";
            EXPECT_NE(moved, hovered) << "the move shows no change";
        }
        if (c.graph != Example && c.scale == 1.0)
            UiTest::saveScreenshot(editor.get(), c.graph == Random ? "large_graph_1to1" : "large_graph_laid_out_1to1");
    }
}

// The mouse entering a long wire and leaving it again, near by and far
// zoomed out: the view lights all of the wire and then clears all of its
// light, as the items' own drawing shows it.
TEST(WholeGraphs, AWireTheMouseEntersAndLeavesLooksAsItsItemsDrawIt)
{
    struct Case
    {
        char const* name;
        bool framed;
        int tolerance;  // near by, as above; far out, exact
    };
    Case const cases[] = {{"at 1:1", false, 4}, {"framed", true, 0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const graph = std::make_shared<zkQuorGraph>();
        ASSERT_TRUE(graph->description().loadXml(largeGraphText()));
        auto const context = std::make_shared<UiTest::GraphContext>(graph);
        std::unique_ptr<ZK::QuorGraphEditor> const editor = show(context, QSize(1000, 700));
        ZK::GraphEditorGraphicsView* const view = editor->view();
        QWidget* const port = view->viewport();
        if (!c.framed)
        {
            view->resetTransform();
            view->centerOn(editor->scene()->itemsBoundingRect().center());
        }
        QApplication::processEvents();
        port->repaint();
        auto const moveTo = [&](QPoint const& at) {
            QCursor::setPos(port->mapToGlobal(at));
            QMouseEvent move(QEvent::MouseMove, QPointF(at), port->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
            QApplication::processEvents();
        };
        // Somewhere over nothing, to start from and to leave to.
        QPoint away(-1, -1);
        for (int y = 5; y < port->height() && away.x() < 0; y += 37)
        {
            for (int x = 5; x < port->width() && away.x() < 0; x += 41)
            {
                if (view->items(QPoint(x, y)).isEmpty())
                    away = QPoint(x, y);
            }
        }
        ASSERT_GE(away.x(), 0);
        moveTo(away);
        QImage before;
        EXPECT_EQ(differingFromItemsOwn(view, &before, c.tolerance), 0) << "as shown";

        // The longest wire whose middle is in view and under the mouse there
        // is that wire alone.
        ZK::QuorGraphArrowItem* wire = nullptr;
        QPoint at;
        qreal longest = 0.0;
        for (auto const& [id, arrow] : editor->scene()->itemIndex().inputArrows)
        {
            QPainterPath const curve = arrow->shape();
            QPoint const middle = view->mapFromScene(curve.pointAtPercent(0.5));
            if (!port->rect().adjusted(10, 10, -10, -10).contains(middle) || curve.length() <= longest)
                continue;
            QList<QGraphicsItem*> const under = view->items(middle);
            if (under.size() == 1 && under.front() == arrow.data())
            {
                wire = arrow.data();
                at = middle;
                longest = curve.length();
            }
        }
        ASSERT_TRUE(wire);
        QRectF const bounds = wire->sceneBoundingRect();
        ASSERT_GT(std::max(bounds.width(), bounds.height()) * view->viewportTransform().m11(), port->height() / 2.0)
            << "the wire is not long";

        moveTo(at);
        ASSERT_TRUE(wire->isHovered());
        QImage lit;
        EXPECT_EQ(differingFromItemsOwn(view, &lit, c.tolerance), 0) << "with the mouse over the wire";
        EXPECT_NE(lit, before) << "the wire under the mouse is not highlighted";

        moveTo(away);
        ASSERT_FALSE(wire->isHovered());
        QImage left;
        EXPECT_EQ(differingFromItemsOwn(view, &left, c.tolerance), 0) << "after the mouse left the wire";
        EXPECT_NE(left, lit) << "the highlight stays";
    }
}

} // namespace
