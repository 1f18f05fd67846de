#include "zkGraphEditorGraphicsView.h"

#include <cmath>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVarLengthArray>
#include <QScrollBar>
#include <QWheelEvent>

#include "zkQtUtils.h"

namespace ZK
{

float const GraphEditorGraphicsView::kZoomBase = 1.0015f;
float const GraphEditorGraphicsView::kMinimumScale = 0.05f;
float const GraphEditorGraphicsView::kMaximumScale = 3.0f;

namespace
{
QPointF rounded(QPointF const& point) { return QPointF(std::round(point.x()), std::round(point.y())); }
} // namespace

GraphEditorGraphicsView::GraphEditorGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::TextAntialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setFocusPolicy(Qt::StrongFocus);
    setDragMode(QGraphicsView::RubberBandDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    float const factor = QtUtils::scaleFactor();
    scale(factor, factor);
}

void GraphEditorGraphicsView::mousePressEvent(QMouseEvent* event)
{
    bool const middle = event->button() == Qt::MiddleButton;
    bool const altLeft = event->button() == Qt::LeftButton && event->modifiers() == Qt::AltModifier;
    if (middle || altLeft)
    {
        m_panButton = event->button();
        m_panning = true;
        m_lastPanPoint = rounded(event->position());
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton && event->modifiers() == Qt::AltModifier)
    {
        m_zoomButton = Qt::RightButton;
        m_zooming = true;
        m_lastZoomPoint = rounded(event->position());
        m_zoomOrigin = m_lastZoomPoint;
        QGuiApplication::setOverrideCursor(Qt::SizeAllCursor);
        event->accept();
        return;
    }
    event->ignore();
    QGraphicsView::mousePressEvent(event);
}

void GraphEditorGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning && (event->buttons() & m_panButton))
    {
        QPointF const point = rounded(event->position());
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(point.x() - m_lastPanPoint.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() - int(point.y() - m_lastPanPoint.y()));
        m_lastPanPoint = point;
        event->accept();
        return;
    }
    if (m_zooming && (event->buttons() & m_zoomButton))
    {
        QPointF const point = rounded(event->position());
        float const dx = float(point.x() - m_lastZoomPoint.x());
        float const dy = float(point.y() - m_lastZoomPoint.y());
        m_lastZoomPoint = point;
        float const direction = dx + dy >= 0.0f ? 1.0f : -1.0f;
        m_zoomAbout(m_zoomOrigin, std::pow(kZoomBase, std::hypot(dx, dy) * direction));
        event->accept();
        return;
    }
    event->ignore();
    QGraphicsView::mouseMoveEvent(event);
}

void GraphEditorGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panning && event->button() == m_panButton)
    {
        m_panning = false;
        QGuiApplication::restoreOverrideCursor();
        event->accept();
        emit panFinished();
        return;
    }
    if (m_zooming && event->button() == m_zoomButton)
    {
        m_zooming = false;
        QGuiApplication::restoreOverrideCursor();
        event->accept();
        emit zoomFinished();
        return;
    }
    event->ignore();
    QGraphicsView::mouseReleaseEvent(event);
}

void GraphEditorGraphicsView::wheelEvent(QWheelEvent* event)
{
    float factor = static_cast<float>(std::pow(double(kZoomBase), double(event->angleDelta().y())));
    ViewportAnchor const anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);

    m_zoomAbout(event->position(), factor);

    setTransformationAnchor(anchor);
    emit zoomFinished();
    event->accept();
}

void GraphEditorGraphicsView::m_zoomAbout(QPointF const& point, float factor)
{
    QPoint const cursor = rounded(point).toPoint();
    QPointF const scenePoint = mapToScene(cursor);
    float const current = static_cast<float>(viewportTransform().m11());
    if (current * factor < kMinimumScale)
        factor = kMinimumScale / current;
    else if (current * factor > kMaximumScale)
        factor = kMaximumScale / current;
    scale(factor, factor);

    // Keep the scene point under the cursor where it was.
    QPoint const moved = mapFromScene(scenePoint);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + moved.x() - cursor.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + moved.y() - cursor.y());
}

int GraphEditorGraphicsView::gridSpacing(double scale)
{
    for (int spacing : {30, 60, 120, 240, 480})
    {
        if (spacing * scale >= 15.0)
            return spacing;
    }
    return 960;
}

void GraphEditorGraphicsView::drawBackground(QPainter* painter, QRectF const& rect)
{
    int const spacing = gridSpacing(viewportTransform().m11());
    painter->setWorldMatrixEnabled(true);
    int const left = static_cast<int>(rect.left());
    int const top = static_cast<int>(rect.top());
    QVarLengthArray<QLineF, 100> vertical;
    for (qreal x = left - (left % spacing); x < rect.right(); x += spacing)
        vertical.append(QLineF(x, rect.top(), x, rect.bottom()));
    QVarLengthArray<QLineF, 100> horizontal;
    for (qreal y = top - (top % spacing); y < rect.bottom(); y += spacing)
        horizontal.append(QLineF(rect.left(), y, rect.right(), y));
    painter->setPen(QPen(QBrush(QColor(40, 40, 40)), 0.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLines(vertical.constData(), int(vertical.size()));
    painter->drawLines(horizontal.constData(), int(horizontal.size()));
    // Then the scene's own background (the view has no brush of its own).
    QGraphicsView::drawBackground(painter, rect);
}

} // namespace ZK
