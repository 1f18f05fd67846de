// The graph view's grid, wheel and drag zoom and panning; the node
// information panel's texts; the Qt utilities.
#include <cmath>
#include <functional>

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsItem>
#include <QImage>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "framework/zkQuorNodeInfo.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQtUtils.h"
#include "zkQuorGraphNodeInfoPanel.h"

namespace
{

using ZK::GraphEditorGraphicsView;

// Each test gets its own 600 by 400 view over an empty scene. The helpers send events straight to
// the viewport, so their effect can be read as soon as they return.
class View : public testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<GraphEditorGraphicsView>(nullptr);
        view->setScene(&scene);
        // A fixed rectangle far larger than the viewport gives both scroll bars room in every
        // direction. Without it the scene would take its size from its items, and an empty one
        // would have nothing to pan over.
        scene.setSceneRect(-5000, -5000, 10000, 10000);
        view->resize(600, 400);
        view->show();
        // If the window never shows, this fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // m11 is the horizontal scale. The scroll offset sits in the translation part of the
    // transform, so panning leaves this value alone.
    double scale() const { return view->viewportTransform().m11(); }
    void wheel(int delta)
    {
        // The middle of the viewport, given the size set in SetUp.
        QPointF const at(300, 200);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void move(QPoint const& at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The button argument is NoButton because no button causes a move; those held down go in
        // `buttons`. Building the event by hand lets a test state held buttons and modifiers
        // together.
        QMouseEvent event(QEvent::MouseMove, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                          buttons, modifiers);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // Declared before the view, so it is destroyed after it and the view never outlives its scene.
    QGraphicsScene scene;
    std::unique_ptr<GraphEditorGraphicsView> view;
};

TEST_F(View, GridSpacingCoarsensAsTheViewZoomsOut)
{
    struct Case
    {
        double scale;
        int spacing;
    };
    // The expected values fit a spacing that starts at 30 and doubles until it covers at least 15
    // pixels on screen. At 0.5 it covers exactly 15 and stays; at 0.49 it covers 14.7, so it
    // becomes 60. At 0.03, 480 gives 14.4 and 960 gives 28.8.
    for (Case const c : {Case{1.0, 30}, Case{0.5, 30}, Case{0.49, 60}, Case{0.2, 120}, Case{0.03, 960}})
        EXPECT_EQ(GraphEditorGraphicsView::gridSpacing(c.scale), c.spacing) << c.scale;
}

TEST_F(View, WheelZoomsWithinTheLimitsAndAlwaysReports)
{
    QSignalSpy zoomed(view.get(), &GraphEditorGraphicsView::zoomFinished);
    wheel(120);
    // The factor is 1.0015 to the power of the wheel delta, about 1.197 for 120, so an equal delta
    // the other way brings the scale back to 1.
    EXPECT_NEAR(scale(), std::pow(1.0015, 120), 1e-4);
    wheel(-120);
    EXPECT_NEAR(scale(), 1.0, 1e-4);
    wheel(0);
    EXPECT_NEAR(scale(), 1.0, 1e-6);
    // Unlimited, twenty such turns would reach about 36; the scale stops at 3. The forty turns
    // back would likewise fall to about 0.002 and stop at 0.05.
    for (int i = 0; i < 20; ++i)
        wheel(120);
    EXPECT_NEAR(scale(), 3.0, 1e-4);
    for (int i = 0; i < 40; ++i)
        wheel(-120);
    EXPECT_NEAR(scale(), 0.05, 1e-5);
    // 3 + 20 + 40 turns: the signal also comes for the zero delta and for turns that no longer
    // change the scale.
    EXPECT_EQ(zoomed.count(), 63);
}

TEST_F(View, AltRightDragZoomsAboutWhereItStarted)
{
    QSignalSpy zoomed(view.get(), &GraphEditorGraphicsView::zoomFinished);
    QPoint const origin(300, 200);
    QPointF const fixed = view->mapToScene(origin);
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::AltModifier, origin);
    move(QPoint(303, 197), Qt::RightButton, Qt::AltModifier);
    // dx + dy is 0, which counts as zooming in.
    EXPECT_NEAR(scale(), std::pow(1.0015, std::hypot(3.0, 3.0)), 1e-4);
    move(QPoint(403, 197), Qt::RightButton, Qt::AltModifier);
    // The lengths of the single moves add up, about 4.24 + 100. The straight distance from the
    // press point, about 103.04, would give a scale some 0.002 smaller, which the tolerance tells
    // apart.
    EXPECT_NEAR(scale(), std::pow(1.0015, std::hypot(3.0, 3.0) + 100.0), 1e-3);
    // Unlike the wheel, a drag reports once, on release, and not for its moves.
    EXPECT_EQ(zoomed.count(), 0);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::AltModifier, QPoint(403, 197));
    EXPECT_EQ(zoomed.count(), 1);
    QPointF const after = view->mapToScene(origin);
    // Scroll bars hold whole numbers, so the point under the press may shift slightly; two scene
    // units are allowed.
    EXPECT_NEAR(after.x(), fixed.x(), 2.0);
    EXPECT_NEAR(after.y(), fixed.y(), 2.0);
}

TEST_F(View, PanningFollowsItsOwnButton)
{
    QSignalSpy panned(view.get(), &GraphEditorGraphicsView::panFinished);
    int const x = view->horizontalScrollBar()->value();
    // Alt with Shift and the left button is a rubber band, not a pan.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, QPoint(100, 100));
    move(QPoint(150, 100), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, QPoint(150, 100));
    EXPECT_EQ(view->horizontalScrollBar()->value(), x);
    EXPECT_EQ(panned.count(), 0);

    QTest::mousePress(view->viewport(), Qt::MiddleButton, Qt::ShiftModifier, QPoint(100, 100));
    // Shift was held at the press but not here: the pan goes on without the modifier.
    move(QPoint(140, 100), Qt::MiddleButton);
    // Releasing another button leaves the pan going.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(140, 100));
    EXPECT_EQ(panned.count(), 0);
    QTest::mouseRelease(view->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(140, 100));
    // The scene follows the pointer, so dragging 40 pixels to the right lowers the scroll value by
    // 40.
    EXPECT_EQ(view->horizontalScrollBar()->value(), x - 40);
    EXPECT_EQ(panned.count(), 1);
}

// What the view shows after a change equals what a view drawing everything
// afresh shows: the view keeps its last drawing and draws again only what
// changed, so a change it misses would leave a stale picture.
TEST_F(View, KeptDrawingFollowsEveryChange)
{
    view->centerOn(0.0, 0.0);
    auto* moved = scene.addRect(QRectF(0, 0, 80, 40), QPen(Qt::white, 3.0), QBrush(Qt::darkGreen));
    auto* recoloured = scene.addEllipse(QRectF(-150, -60, 50, 50), QPen(Qt::yellow, 2.0), QBrush(Qt::blue));
    auto* removed = scene.addLine(QLineF(-200, 100, 200, -100), QPen(Qt::cyan, 2.5));
    // Half transparent and overlapping the first rectangle, so painting it twice over old pixels
    // would show as a different blend.
    auto* over = scene.addRect(QRectF(-20, -20, 30, 30), QPen(Qt::NoPen), QBrush(QColor(255, 0, 0, 128)));
    over->setZValue(5.0);
    QApplication::processEvents();
    QImage const before = view->grab().toImage();

    auto freshPicture = [this] {
        // A new view has no earlier drawing to reuse. It takes over the transform, size and scroll
        // position at the time of the call; the scroll values come last because their range
        // depends on the other two.
        GraphEditorGraphicsView fresh(nullptr);
        fresh.setScene(&scene);
        fresh.setTransform(view->transform());
        fresh.resize(view->size());
        fresh.show();
        fresh.horizontalScrollBar()->setValue(view->horizontalScrollBar()->value());
        fresh.verticalScrollBar()->setValue(view->verticalScrollBar()->value());
        return fresh.grab().toImage();
    };

    // Changes drawn without a pass of the event loop in between.
    moved->setPos(37, 21);
    recoloured->setBrush(QBrush(Qt::magenta));
    // Deleting an item also takes it out of its scene; the pointer must not be used after this.
    delete removed;
    QImage const changed = view->grab().toImage();
    // Shows that the changes are visible at all, so the next comparison cannot pass on two equally
    // stale pictures.
    EXPECT_NE(changed, before);
    EXPECT_EQ(changed, freshPicture());

    // A pan scrolls the drawing and draws the strip it uncovers; a change
    // made before it lands where the pan takes it.
    moved->setPos(-90, 30);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 23);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 11);
    EXPECT_EQ(view->grab().toImage(), freshPicture());

    // A zoom draws everything again.
    wheel(120);
    over->setBrush(QBrush(QColor(0, 255, 0, 128)));
    EXPECT_EQ(view->grab().toImage(), freshPicture());
}

// What the window shows of the view (the picture its paints go to) is what
// the view draws, after a first paint, a pan and a zoom.
TEST_F(View, WindowShowsTheDrawing)
{
    view->centerOn(0.0, 0.0);
    scene.addRect(QRectF(-40, -30, 80, 40), QPen(Qt::white, 3.0), QBrush(Qt::darkGreen));
    scene.addEllipse(QRectF(-150, -60, 50, 50), QPen(Qt::yellow, 2.0), QBrush(Qt::blue));
    scene.addLine(QLineF(-200, 100, 200, -100), QPen(Qt::cyan, 2.5));
    QApplication::processEvents();
    QWidget* const port = view->viewport();
    auto const shown = [&] {
        // Paints at once instead of waiting for the event loop, so the window's picture is current
        // when it is read below.
        port->repaint();
        auto* const window = dynamic_cast<QImage*>(view->backingStore()->paintDevice());
        EXPECT_NE(window, nullptr);
        // A lambda that returns a value cannot use ASSERT, so the failure is recorded above and a
        // null image goes back.
        if (!window)
            return QImage();
        // The backing store covers the whole window, so the viewport's own part is cut out at its
        // offset inside the view.
        QPoint const at = port->mapTo(view.get(), QPoint());
        return window->copy(QRect(at, port->size())).convertToFormat(QImage::Format_RGB32);
    };
    struct Step
    {
        char const* name;
        std::function<void()> act;
    };
    // The steps build on each other: the zoom acts on the view already panned.
    Step const steps[] = {
        {"as opened", [] {}},
        {"panned", [&] { view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 37); }},
        {"zoomed", [&] { wheel(120); }},
    };
    // Starts null, so the first step must produce a real picture.
    QImage before;
    for (Step const& step : steps)
    {
        step.act();
        QImage const window = shown();
        // Both sides are brought to one format, because images of different formats compare as
        // unequal.
        EXPECT_EQ(window, port->grab().toImage().convertToFormat(QImage::Format_RGB32)) << step.name;
        EXPECT_NE(window, before) << step.name << " shows no change";
        before = window;
    }
}

// --- Node information panel

std::shared_ptr<zkQuorNodeInfo> record()
{
    // Fields not set here keep their initial values, and the tests below count on them, for
    // example for the 0.000s evaluation time.
    auto info = std::make_shared<zkQuorNodeInfo>();
    info->name = "grow1";
    info->type = "grow";
    return info;
}

TEST(NodeInfoPanel, MemoryAndTimeAreWrittenInTheirUnits)
{
    struct Case
    {
        std::int32_t bytes;
        char const* shown;
    };
    // The byte count picks the unit, not the rounded text: 1048575 is still in k although it
    // rounds to 1024.0. The field is signed but shown as unsigned, so -1 reads as 4294967295
    // bytes, or 4096.00mb.
    for (Case const c : {Case{0, "0.0k"}, Case{1048575, "1024.0k"}, Case{1048576, "1.00mb"}, Case{-1, "4096.00mb"}})
    {
        auto info = record();
        info->memoryUsage = c.bytes;
        ZK::QuorGraphNodeInfoPanel panel(info, nullptr);
        EXPECT_TRUE(panel.summaryText().contains(QString("<b>Memory Usage:</b> ") + c.shown + "<br/>"))
            << panel.summaryText().toStdString();
        EXPECT_TRUE(panel.summaryText().contains("<b>Evaluation Time:</b> 0.000s <br/>"));
    }
}

TEST(NodeInfoPanel, PagesListWhatTheNodeProduced)
{
    auto info = record();
    info->fibreCount = 12;
    info->attributes = {"width", "<img src=x>"};
    info->globalVariables = {"frame"};
    // The entry at index 0 must not appear on the mapping page, while index 4 appears under
    // Fibres.
    info->mappings[0] = {"ignored -> x"};
    info->mappings[4] = {"width -> widths"};
    ZK::QuorGraphNodeInfoPanel panel(info, nullptr);
    EXPECT_TRUE(panel.detailsText().contains("<b>Fibres:</b> 12<br/>"));
    EXPECT_TRUE(panel.detailsText().endsWith("<b>Particles:</b> 0"));
    // Names are shown as text, never as markup.
    EXPECT_EQ(panel.attributesText(), "&lt;img src=x&gt;<br/>width");
    // The local variables were left empty, and an empty list shows an escaped placeholder instead
    // of nothing.
    EXPECT_EQ(panel.variablesText(),
              "<b>Local Variables:</b><br/>&lt;none&gt;<br/><br/><b>Global Variables:</b><br/>frame");
    EXPECT_EQ(panel.mappingText(), "<b>Fibres</b></br><br/>width -&gt; widths");

    ZK::QuorGraphNodeInfoPanel empty(record(), nullptr);
    EXPECT_EQ(empty.mappingText(), "&lt;none&gt;");
    // A null record is accepted and gives an empty summary, unlike a record without mappings,
    // which gets the placeholder.
    ZK::QuorGraphNodeInfoPanel none(nullptr, nullptr);
    EXPECT_TRUE(none.summaryText().isEmpty());
}

// --- Qt utilities

TEST(QtUtils, ColourVectorsUseTheEightBitScale)
{
    // Fractions are cut off towards zero, so 255.9 becomes 255 and -0.5 becomes 0.
    EXPECT_EQ(ZK::QtUtils::vecToColor(Imath::V3f(255.9f, 0, 0)), QColor(255, 0, 0));
    EXPECT_EQ(ZK::QtUtils::vecToColor(Imath::V3f(-0.5f, 0, 0)), QColor(0, 0, 0));
    // 256 and -1 are the first whole values out of range on either side. A bad component gives an
    // invalid colour rather than a clamped one.
    for (float bad : {256.0f, -1.0f, NAN, 1e30f})
        EXPECT_FALSE(ZK::QtUtils::vecToColor(Imath::V3f(bad, 0, 0)).isValid()) << bad;
    EXPECT_EQ(ZK::QtUtils::colorToVec(ZK::QtUtils::vecToColor(Imath::V3f(10.7f, 20.2f, 30.0f))),
              Imath::V3f(10, 20, 30));
    // A file that cannot be read gives an empty string; the path after it names a resource built
    // into the program.
    EXPECT_EQ(ZK::QtUtils::loadStyleSheet("/nonexistent/style.qss"), QString());
    EXPECT_FALSE(ZK::QtUtils::loadStyleSheet(":/gui/zkQuor.qss").isEmpty());
}

TEST(QtUtils, AboutBoxesAreIndependent)
{
    // Finds the boxes among the application's top-level windows. Only visible ones count, so a
    // closed box drops out even if its object still exists.
    auto boxes = [] {
        QList<QMessageBox*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
        {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                shown.append(box);
        }
        return shown;
    };
    ZK::QtUtils::aboutDialog();
    // Reached while the first box is still open, so the call must not wait for the box to close.
    ZK::QtUtils::aboutDialog();
    QList<QMessageBox*> const shown = boxes();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->windowTitle(), "Quor v5.2.4 ");
    EXPECT_TRUE(shown[0]->text().startsWith("Quor v5.2.4\n\n"));
    EXPECT_FALSE(shown[0]->iconPixmap().isNull());
    shown[0]->close();
    QApplication::processEvents();
    // Closing one box leaves the other open. The list is asked for again because the closed box
    // may no longer exist.
    EXPECT_EQ(boxes().size(), 1);
    boxes()[0]->close();
}

} // namespace
