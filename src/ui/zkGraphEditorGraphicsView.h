#pragma once

// The view through which the editor shows its scene. The mouse wheel zooms
// about the cursor; the middle button (or Alt with the left button) pans.
// After each zoom and at the end of each pan it announces the change, on
// which the editor stores the viewport in the graph description.

#include <QGraphicsView>

namespace ZK
{

class GraphEditorGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GraphEditorGraphicsView(QWidget* parent);

    static float const kZoomBase;      // zoom factor per unit of wheel delta
    static float const kMinimumScale;
    static float const kMaximumScale;

signals:
    void zoomFinished();
    void panFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_panning = false;
    Qt::MouseButton m_panButton = Qt::NoButton;
    QPointF m_lastPanPoint;
};

} // namespace ZK
