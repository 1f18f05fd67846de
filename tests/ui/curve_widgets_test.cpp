// The ramp editor driven by the mouse and its fields, and the float curve
// widget over its points.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsEllipseItem>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include "editor_test_support.h"
#include "zkClassicQuorTheme.h"
#include "zkQuorExprCurve.h"
#include "zkQuorFloatCurveWidget.h"

using namespace ZK;

namespace
{

class RampEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        curve = std::make_unique<QuorExprCurve>(nullptr, QString(), QString(), QString(), true);
        curve->resize(500, 220);
        curve->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(curve.get()));
        scene = curve->scene();
    }

    // The viewport point of a point of the unit square.
    QPoint at(double pos, double val) const
    {
        return curve->view()->mapFromScene(QPointF(pos * scene->drawWidth(), val * scene->drawHeight()));
    }
    QWidget* viewport() const { return curve->view()->viewport(); }
    void press(double pos, double val, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, modifiers, at(pos, val));
    }
    void release(double pos, double val) { QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(pos, val)); }
    void drag(double pos, double val)
    {
        QMouseEvent move(QEvent::MouseMove, at(pos, val), viewport()->mapToGlobal(at(pos, val)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
    }

    std::unique_ptr<QuorExprCurve> curve;
    CurveScene* scene = nullptr;
};

TEST_F(RampEditor, ClicksAddDragsMoveAndCtrlClicksRemove)
{
    ASSERT_GT(scene->drawWidth(), 100);
    QSignalSpy changed(scene, &CurveScene::curveChanged);
    curve->addPoint(0.0, 0.2, ExprCurve::kLinear, false);
    curve->addPoint(1.0, 0.8, ExprCurve::kNone, false);
    EXPECT_EQ(changed.count(), 0);

    // A click on the curve area adds a point of the type on its left.
    press(0.5, 0.1);
    release(0.5, 0.1);
    ASSERT_EQ(scene->cvs.size(), 3u);
    EXPECT_NEAR(scene->cvs[2]._pos, 0.5, 0.01);
    EXPECT_NEAR(scene->cvs[2]._val, 0.1, 0.01);
    EXPECT_EQ(scene->cvs[2]._interp, ExprCurve::kLinear);
    EXPECT_EQ(scene->selectedIndex(), 2);
    EXPECT_EQ(changed.count(), 1);
    // The new point is the selected one, and its fields show it.
    EXPECT_NEAR(curve->positionField()->text().toDouble(), 0.5, 0.01);
    EXPECT_NEAR(curve->valueField()->text().toDouble(), 0.1, 0.01);
    EXPECT_FALSE(curve->valueField()->text().isEmpty());

    // Dragging a point out of the area keeps it on the border; one change at the release.
    press(0.5, 0.1);
    drag(0.7, 0.3);
    drag(1.4, -0.5);
    EXPECT_EQ(changed.count(), 1);
    release(1.4, -0.5);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(scene->cvs[2]._pos, 1.0);
    EXPECT_EQ(scene->cvs[2]._val, 0.0);
    EXPECT_EQ(curve->positionField()->text(), QStringLiteral("1.000"));

    // Ctrl+click removes the point under the mouse.
    press(0.0, 0.2, Qt::ControlModifier);
    release(0.0, 0.2);
    EXPECT_EQ(scene->cvs.size(), 2u);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(scene->selectedIndex(), -1);
}

TEST_F(RampEditor, FieldsAndListEditTheSelectedPoint)
{
    curve->addPoint(0.5, 0.5, ExprCurve::kSpline, false);
    QSignalSpy changed(scene, &CurveScene::curveChanged);
    press(0.5, 0.5);
    release(0.5, 0.5);
    EXPECT_EQ(curve->valueField()->text(), QStringLiteral("0.500"));
    curve->positionField()->setText(QStringLiteral("0.25"));
    QTest::keyClick(curve->positionField(), Qt::Key_Return);
    EXPECT_EQ(scene->cvs[0]._pos, 0.25);
    // Announced at once: no mouse release needs to follow.
    EXPECT_EQ(changed.count(), 1);
    curve->interpolationList()->setCurrentIndex(1);
    emit curve->interpolationList()->activated(1);
    EXPECT_EQ(scene->cvs[0]._interp, ExprCurve::kLinear);
    EXPECT_EQ(changed.count(), 2);

    // Delete removes the selected point; a click outside empties the fields.
    press(0.25, 0.5);
    release(0.25, 0.5);
    QTest::keyClick(curve->view(), Qt::Key_Delete);
    EXPECT_TRUE(scene->cvs.empty());
}

// Under the editor's style sheet (a framed list with its own arrow) every
// interpolation name fits into the list's text area.
TEST_F(RampEditor, TheInterpolationListShowsEveryNameWhole)
{
    curve->setStyleSheet(ClassicQuorTheme().getStylesheet());
    curve->addPoint(0.5, 0.5, ExprCurve::kMonotoneSpline, false);
    press(0.5, 0.5);
    release(0.5, 0.5);
    QApplication::processEvents();
    // Each name as the list draws it: its light text starts at some column
    // of the text area; from there the whole name must end clear of the
    // drop-down arrow (text drawn past the area is cut off).
    QComboBox* list = curve->interpolationList();
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = false;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    QRect const area =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    QRect const arrow = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
    for (int index = 0; index < list->count(); ++index)
    {
        list->setCurrentIndex(index);
        QImage const image = list->grab().toImage();
        int inkLeft = -1;
        for (int x = area.left(); x <= area.right() && inkLeft < 0; ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (image.pixelColor(x, y).lightness() > 120)
                {
                    inkLeft = x;
                    break;
                }
        ASSERT_GE(inkLeft, 0) << list->itemText(index).toStdString();
        EXPECT_LE(inkLeft + list->fontMetrics().horizontalAdvance(list->itemText(index)) + 3, arrow.left())
            << list->itemText(index).toStdString();
    }
    list->setCurrentIndex(4);
    // The selected point's fields show their numbers whole as well.
    for (QLineEdit* field : {curve->positionField(), curve->valueField()})
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text()) + 4);
    UiTest::saveScreenshot(curve.get(), QStringLiteral("ramp_editor_styled"));
}

TEST_F(RampEditor, DetailDialogEditsACopy)
{
    curve->addPoint(0.2, 0.3, ExprCurve::kSmooth, false);
    curve->addPoint(0.8, 0.6, ExprCurve::kLinear, false);
    QSignalSpy changed(scene, &CurveScene::curveChanged);
    auto* more = curve->findChild<QPushButton*>();
    ASSERT_TRUE(more);
    UiTest::whenModalUp([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(scene->cvs.size(), 2u);
    EXPECT_EQ(changed.count(), 0);

    UiTest::whenModalUp([](QWidget* dialog) {
        auto* detail = dialog->findChild<QuorExprCurve*>();
        ASSERT_TRUE(detail);
        detail->scene()->removePoint(0);
        qobject_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_EQ(scene->cvs.size(), 1u);
    EXPECT_EQ(scene->cvs[0]._pos, 0.8);
    EXPECT_EQ(changed.count(), 1);
}

TEST(FloatCurveWidget, PointListStaysSorted)
{
    QuorFloatCurveWidget widget;
    ASSERT_EQ(widget.pointCount(), 3);
    EXPECT_EQ(widget.getPoint(1).position, 0.5f);
    EXPECT_EQ(widget.getPoint(1).interpolation, 3);
    EXPECT_FALSE(widget.curvePrepared());
    widget.addPoint(RampPoint{0.25f, 0.1f, 1});
    EXPECT_EQ(widget.getPoint(1).position, 0.25f);
    EXPECT_FALSE(widget.removePoint(widget.pointCount()));
    EXPECT_FALSE(widget.removePoint(-1));
    EXPECT_EQ(widget.getPoint(9).interpolation, 0);
    widget.setPoint(0, RampPoint{0.75f, 0.2f, 1});
    EXPECT_EQ(widget.getPoint(2).position, 0.75f);
    widget.prepareCurve();
    EXPECT_NEAR(widget.curve().getValue(0.75f), 0.2f, 1e-6f);
}

// The editor shows the widget's points, and edits made there with the mouse
// or in the fields become the widget's points.
TEST(FloatCurveWidget, TheEditorShowsThePointsAndItsEditsComeBack)
{
    QuorFloatCurveWidget widget;
    widget.resize(500, 360);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(widget.removePoint(1));
    ASSERT_TRUE(widget.removePoint(1));
    ASSERT_TRUE(widget.removePoint(0));
    for (RampPoint const& point : {RampPoint{0.0f, 0.125f, 1}, RampPoint{0.3f, 0.7f, 4}, RampPoint{0.9f, 1.0f, 2}})
        widget.addPoint(point);
    widget.refresh();
    ASSERT_EQ(widget.rampView()->editor()->scene()->cvs.size(), 3u);

    // A click with the mouse adds a point between the others.
    QuorExprCurve* editor = widget.rampView()->editor();
    CurveScene* scene = editor->scene();
    auto at = [&](double pos, double val) {
        return editor->view()->mapFromScene(QPointF(pos * scene->drawWidth(), val * scene->drawHeight()));
    };
    QTest::mouseClick(editor->view()->viewport(), Qt::LeftButton, {}, at(0.6, 0.05));
    ASSERT_EQ(widget.pointCount(), 4);
    EXPECT_NEAR(widget.getPoint(2).position, 0.6f, 0.01f);
    EXPECT_EQ(widget.getPoint(2).interpolation, 4);
    // The points that were not touched keep their values.
    EXPECT_EQ(widget.getPoint(1).position, 0.3f);
    EXPECT_EQ(widget.getPoint(1).value, 0.7f);
    EXPECT_EQ(widget.getPoint(3).position, 0.9f);
    UiTest::saveScreenshot(&widget, QStringLiteral("float_curve_widget"));

    // The selected point's fields move it.
    EXPECT_NEAR(widget.positionField()->text().toDouble(), 0.6, 0.01);
    EXPECT_EQ(widget.positionField()->text(), editor->positionField()->text());
    widget.valueField()->setFocus();
    widget.valueField()->selectAll();
    QTest::keyClicks(widget.valueField(), QStringLiteral("0.5"));
    QTest::keyClick(widget.valueField(), Qt::Key_Return);
    EXPECT_EQ(widget.getPoint(2).value, 0.5f);
}

} // namespace
