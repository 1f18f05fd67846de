/*
 * Keeps a sorted list of ramp points in step with a curve editor and two number fields. The list
 * feeds both the editor's scene, through refresh(), and the float curve, through prepareCurve().
 * Edits travel the other way: a typed number goes to the scene, and the scene's curveChanged
 * signal makes takeEditorPoints() rebuild the list. Changing points from code touches only the
 * list, so refresh() has to follow before the editor shows them.
 */
#include "zkQuorFloatCurveWidget.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "zkQuorExprCurve.h"

namespace ZK
{

QuorFloatCurveWidget::RampView::RampView(QuorFloatCurveWidget* owner) : m_owner(owner)
{
    auto* layout = new QVBoxLayout(this);
    m_editor = new QuorExprCurve(nullptr, QStringLiteral("Position"), QStringLiteral("Value"),
                                 QStringLiteral("Interpolation"), false);
    layout->addWidget(m_editor, 0);
}

QuorFloatCurveWidget::QuorFloatCurveWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_rampView = new RampView(this);
    layout->addWidget(m_rampView, 0);
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 0);
    auto* box = new QGroupBox(QStringLiteral("Selected Point"));
    row->addWidget(box, 1);
    auto* grid = new QGridLayout(box);
    m_positionField = new QLineEdit;
    m_valueField = new QLineEdit;
    grid->addWidget(new QLabel(QStringLiteral("Position")), 0, 0);
    grid->addWidget(m_positionField, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Value")), 1, 0);
    grid->addWidget(m_valueField, 1, 1);

    for (float p : {0.0f, 0.5f, 1.0f})
        addPoint(RampPoint{p, p, 3});
    // Loaded before the connections below are made, so nothing the scene emits during this first
    // fill comes back as an edit.
    refresh();

    CurveScene* scene = m_rampView->editor()->scene();
    connect(scene, &CurveScene::curveChanged, this, &QuorFloatCurveWidget::takeEditorPoints);
    connect(scene, &CurveScene::cvSelected, this,
            [this](double pos, double val, T_INTERP) { showSelected(pos, val); });
    connect(m_positionField, &QLineEdit::editingFinished, this, &QuorFloatCurveWidget::editSelected);
    connect(m_valueField, &QLineEdit::editingFinished, this, &QuorFloatCurveWidget::editSelected);
}

void QuorFloatCurveWidget::sortPoints()
{
    // Stable, so points at equal positions keep their order: a point added at 0.5 lands after one
    // already there.
    std::stable_sort(m_points.begin(), m_points.end(),
                     [](RampPoint const& a, RampPoint const& b) { return a.position < b.position; });
}

void QuorFloatCurveWidget::addPoint(RampPoint const& point)
{
    m_points.append(point);
    sortPoints();
    // Any change to the list clears this flag; otherwise prepareCurve() would return early and
    // leave the old curve in place.
    m_curvePrepared = false;
}

bool QuorFloatCurveWidget::removePoint(int index)
{
    if (index < 0 || index >= pointCount())
        return false;
    m_points.removeAt(index);
    m_curvePrepared = false;
    return true;
}

void QuorFloatCurveWidget::setPoint(int index, RampPoint const& point)
{
    // Removing and adding again restores the order, so the point's index may change: with points
    // at 0, 0.5 and 1, moving index 0 to 0.7 leaves it at index 1. An index out of range adds
    // nothing.
    if (removePoint(index))
        addPoint(point);
}

RampPoint QuorFloatCurveWidget::getPoint(int index) const
{
    // An index out of range yields a default point, all zeros, rather than an error.
    return index >= 0 && index < pointCount() ? m_points[index] : RampPoint();
}

void QuorFloatCurveWidget::prepareCurve()
{
    if (m_curvePrepared)
        return;
    // Starts from an empty curve, since addPoint() on the old one would add to the points of the
    // previous build.
    m_curve = Curve<float>();
    // The interpolation is a plain int in RampPoint, so it is clamped to 0 to 4 before the cast: 7
    // becomes 4 and -1 becomes 0. The stored point keeps its own number.
    for (RampPoint const& point : m_points)
        m_curve.addPoint(point.position, point.value, Curve<float>::InterpType(std::clamp(point.interpolation, 0, 4)));
    m_curve.preparePoints();
    m_curvePrepared = true;
}

void QuorFloatCurveWidget::refresh()
{
    CurveScene* scene = m_rampView->editor()->scene();
    // Read before the scene is emptied, and put back below only if the new list is long enough:
    // index 2 is not restored when two points remain.
    int const selected = scene->selectedIndex();
    scene->removeAll();
    for (RampPoint const& point : m_points)
        scene->cvs.emplace_back(point.position, point.value, T_INTERP(std::clamp(point.interpolation, 0, 4)));
    if (selected < int(scene->cvs.size()))
        scene->setSelectedIndex(selected);
    // The points were written straight into cvs, so the curve is rebuilt from them before the line
    // and the points are drawn.
    scene->rebuildCurve();
    scene->drawPoly();
    scene->drawPoints();
    m_rampView->update();
}

// The editor's points after an edit there: the widget's points follow.
void QuorFloatCurveWidget::takeEditorPoints()
{
    // The list is replaced whole, which covers points added, moved or removed in the editor alike.
    // The scene is not reloaded from here, so an edit does not loop back into it.
    m_points.clear();
    for (auto const& cv : m_rampView->editor()->scene()->cvs)
        m_points.append(RampPoint{float(cv._pos), float(cv._val), int(cv._interp)});
    sortPoints();
    m_curvePrepared = false;
    m_selectedIndex = m_rampView->editor()->scene()->selectedIndex();
}

void QuorFloatCurveWidget::showSelected(double pos, double val)
{
    m_selectedIndex = m_rampView->editor()->scene()->selectedIndex();
    m_positionField->setText(pos >= 0.0 ? QString::number(pos, 'f', 3) : QString());
    m_valueField->setText(val >= 0.0 ? QString::number(val, 'f', 3) : QString());
}

void QuorFloatCurveWidget::editSelected()
{
    CurveScene* scene = m_rampView->editor()->scene();
    // A negative index means no point is selected, so there is nothing for the typed numbers to
    // move.
    if (scene->selectedIndex() < 0)
        return;
    // Only what the user typed since the point was shown moves it.
    bool ok = false;
    if (m_positionField->isModified())
    {
        // Cleared before the text is parsed, so one entry is taken once even if editingFinished
        // comes again on losing focus. Text that is no number leaves the point where it is.
        m_positionField->setModified(false);
        double const pos = m_positionField->text().toDouble(&ok);
        if (ok)
            scene->selPosChanged(pos);
    }
    if (m_valueField->isModified())
    {
        m_valueField->setModified(false);
        double const val = m_valueField->text().toDouble(&ok);
        if (ok)
            scene->selValChanged(val);
    }
}

} // namespace ZK
