#pragma once

// A float ramp widget: a list of ramp points kept sorted by position, shown
// and edited in the ramp editor, with the selected point's position and
// value in a "Selected Point" box. The points turn into a core float curve
// on demand.

#include <QList>
#include <QString>
#include <QWidget>

#include "geometry/zkCurve.h"

class QLineEdit;

namespace ZK
{

class QuorExprCurve;

struct RampPoint
{
    float position = 0.0f;
    float value = 0.0f;
    int interpolation = 0;
};

class QuorFloatCurveWidget : public QWidget
{
    Q_OBJECT
public:
    class RampView : public QWidget
    {
    public:
        explicit RampView(QuorFloatCurveWidget* owner);
        QuorExprCurve* editor() const { return m_editor; }

    private:
        QuorFloatCurveWidget* m_owner;
        QuorExprCurve* m_editor;
    };

    explicit QuorFloatCurveWidget(QWidget* parent = nullptr);

    void addPoint(RampPoint const& point);
    bool removePoint(int index);
    void setPoint(int index, RampPoint const& point);
    RampPoint getPoint(int index) const;
    int pointCount() const { return int(m_points.size()); }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index) { m_selectedIndex = index; }
    void prepareCurve();
    Curve<float>& curve() { return m_curve; }
    bool curvePrepared() const { return m_curvePrepared; }
    // Loads the editor with the points and repaints it.
    void refresh();

    RampView* rampView() const { return m_rampView; }
    QLineEdit* positionField() const { return m_positionField; }
    QLineEdit* valueField() const { return m_valueField; }

private:
    void takeEditorPoints();
    void showSelected(double pos, double val);
    void editSelected();
    void sortPoints();

    int m_selectedIndex = 0;
    bool m_curvePrepared = false;
    QList<RampPoint> m_points;
    Curve<float> m_curve;
    QLineEdit* m_positionField;
    QLineEdit* m_valueField;
    RampView* m_rampView;
};

} // namespace ZK
