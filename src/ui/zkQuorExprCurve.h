#pragma once

// The ramp editor: control points over the unit square, each with a
// position, a value and an interpolation type, edited with the mouse (a left
// click adds a point, dragging moves it, Ctrl+click, Delete or the context
// menu remove it) and through the fields of the selected point.

#include <vector>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

#include <KSeExpr/Curve.h>

class QComboBox;
class QGraphicsEllipseItem;
class QGraphicsPolygonItem;
class QGraphicsRectItem;
class QLineEdit;

namespace ZK
{

using ExprCurve = KSeExpr::Curve<double>;
using T_INTERP = ExprCurve::InterpType;

class CurveScene : public QGraphicsScene
{
    Q_OBJECT
public:
    CurveScene();
    ~CurveScene() override;

    void addPoint(double pos, double val, T_INTERP interp, bool select);
    void removePoint(int index);
    void removeAll();
    void rebuildCurve();
    void emitCurveChanged() { emit curveChanged(); }
    void drawRect();
    void drawPoly();
    void drawPoints();

    // The control points in the order they were added; callers may replace
    // them whole and then call rebuildCurve().
    std::vector<ExprCurve::CV> cvs;
    ExprCurve const& curve() const { return *m_curve; }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index) { m_selected = index; }
    T_INTERP currentInterpolation() const { return m_interp; }
    int drawWidth() const { return m_width; }
    int drawHeight() const { return m_height; }
    std::vector<QGraphicsEllipseItem*> const& circles() const { return m_circles; }

signals:
    void interactionStarted();
    void interactionEnded();
    void cvSelected(double x, double y, ZK::T_INTERP interp);
    void curveChanged();

public slots:
    void interpChanged(int interp);
    void selPosChanged(double pos);
    void selValChanged(double val);
    void resize(int width, int height);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void selectedChanged();
    // Sets the position or value of the selected point.
    void moveSelected(double ExprCurve::CV::*field, double value);

    std::unique_ptr<ExprCurve> m_curve;
    int m_width = 320;
    int m_height = 170;
    T_INTERP m_interp = ExprCurve::kMonotoneSpline;
    std::vector<QGraphicsEllipseItem*> m_circles;
    int m_selected = -1;
    QGraphicsPolygonItem* m_poly = nullptr;
    QGraphicsRectItem* m_rect = nullptr;
    bool m_mousePressed = false;
    bool m_curveChanged = false;
};

class CurveGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    CurveGraphicsView() = default;

signals:
    void resizeSignal(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class QuorExprCurve : public QWidget
{
    Q_OBJECT
public:
    QuorExprCurve(QWidget* parent, QString positionCaption, QString valueCaption, QString interpCaption,
                  bool expandable);

    void addPoint(double pos, double val, T_INTERP interp, bool select);

    CurveScene* scene() const { return m_scene; }
    CurveGraphicsView* view() const { return m_view; }
    QLineEdit* positionField() const { return m_position; }
    QLineEdit* valueField() const { return m_value; }
    QComboBox* interpolationList() const { return m_interp; }

signals:
    void selPosChangedSignal(double pos);
    void selValChangedSignal(double val);

public slots:
    void cvSelectedSlot(double pos, double val, ZK::T_INTERP interp);
    void selPosChanged();
    void selValChanged();
    void openDetail();

private:
    CurveScene* m_scene;
    CurveGraphicsView* m_view;
    QLineEdit* m_position;
    QLineEdit* m_value;
    QComboBox* m_interp;
};

} // namespace ZK
