#pragma once

// The view through which the editor shows its scene. The mouse wheel zooms
// about the cursor; the middle button (or Alt with the left button) pans;
// Alt with the right button zooms by dragging (right or down zooms in).
// After each zoom and at the end of each pan it announces the change, on
// which the editor stores the viewport in the graph description.
//
// The view keeps what it last drew: a paint draws again only what changed in
// the scene since then (and, after a pan, the strip scrolled into view), and
// copies the rest, so a large graph pans and hovers without drawing every
// wire and node again.

#include <QGraphicsView>
#include <QImage>
#include <QRegion>
#include <QTransform>

#include "zkQuorGraphEditorScene.h"

namespace ZK
{

class GraphEditorGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GraphEditorGraphicsView(QWidget* parent);

    // Also follows the scene's changes to keep the drawing up to date.
    void setScene(QGraphicsScene* scene);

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
    void paintEvent(QPaintEvent* event) override;

private:
    class Viewport;

    // Marks the viewport parts of the changed scene areas for drawing again.
    void sceneChanged(QList<QRectF> const& areas);
    // Marks for drawing again the viewport parts where the item draws, at
    // the view's scale, when only its highlight changed: the top-level
    // items are kept.
    void highlightChanged(QGraphicsItem* item);
    // Brings the kept drawing up to the view's transform and the scene's
    // changes; false when it cannot be kept (the drawing is then direct).
    bool updateDrawing();

    // Draws the area of the kept drawing itself: the scene's top-level items
    // and their children in stacking order, as the base class draws them,
    // without its walk over every child item in the scene's index, and the
    // wires in bands of the picture at once. False for a narrow area (the
    // strip a pan uncovers), a rotated view or a scene not the editor's:
    // nothing is drawn.
    bool drawDirectly(QRegion const& area);

    // Copies the region of the kept drawing onto what the painter paints
    // on, as drawing it would; false when it cannot (nothing is copied).
    bool copyDrawing(QPainter& painter, QRegion const& region) const;

    // Scales by factor (kept within the scale limits) so that the scene
    // point under the viewport point stays there.
    void zoomAbout(QPointF const& point, float factor);

    bool m_zooming = false;
    bool m_panning = false;
    Qt::MouseButton m_zoomButton = Qt::NoButton;
    QPointF m_lastZoomPoint;
    QPointF m_zoomOrigin;
    Qt::MouseButton m_panButton = Qt::NoButton;
    QPointF m_lastPanPoint;

    QImage m_drawing;             // the viewport as last drawn
    QTransform m_drawnTransform;  // the viewport transform it was drawn with
    QRegion m_stale;              // viewport parts to draw again
    bool m_drawingValid = false;
    // The scene's top-level items as drawDirectly draws them, kept from one
    // drawing to the next until the scene reports a change (an item added,
    // removed, moved, shown, hidden or restacked repaints where it is).
    std::vector<QuorGraphEditorScene::DrawnItem> m_topLevel;
    bool m_topLevelValid = false;
};

} // namespace ZK
