#include "zkGraphEditorGraphicsView.h"

#include <cmath>

#include <QGuiApplication>
#include <QMouseEvent>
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
    event->ignore();
    QGraphicsView::mouseReleaseEvent(event);
}

void GraphEditorGraphicsView::wheelEvent(QWheelEvent* event)
{
    float factor = static_cast<float>(std::pow(double(kZoomBase), double(event->angleDelta().y())));
    ViewportAnchor const anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);

    QPoint const cursor = event->position().toPoint();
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

    setTransformationAnchor(anchor);
    emit zoomFinished();
    event->accept();
}

} // namespace ZK
