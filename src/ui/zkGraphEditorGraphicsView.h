#pragma once

// The view through which the editor shows its scene. The mouse wheel zooms
// about the cursor; the middle button (or Alt with the left button) pans;
// Alt with the right button zooms by dragging (right or down zooms in).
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

    // The background grid's spacing in scene units at a view scale: the
    // first of 30, 60, 120, 240 and 480 that is at least 15 pixels on
    // screen, else 960.
    static int gridSpacing(double scale);

signals:
    void zoomFinished();
    void panFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void drawBackground(QPainter* painter, QRectF const& rect) override;

private:
    // Scales by factor (kept within the scale limits) so that the scene
    // point under the viewport point stays there.
    void m_zoomAbout(QPointF const& point, float factor);

    bool m_zooming = false;
    bool m_panning = false;
    Qt::MouseButton m_zoomButton = Qt::NoButton;
    QPointF m_lastZoomPoint;
    QPointF m_zoomOrigin;
    Qt::MouseButton m_panButton = Qt::NoButton;
    QPointF m_lastPanPoint;
};

} // namespace ZK
