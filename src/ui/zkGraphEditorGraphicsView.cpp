#include "zkGraphEditorGraphicsView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QVarLengthArray>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>
#include <QWheelEvent>

// The parallel loops' headers name a member emit, which Qt defines away.
#pragma push_macro("emit")
#undef emit
#include "foundation/zkParallel.h"
#pragma pop_macro("emit")
#include "zkQtUtils.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"

namespace ZK
{

float const GraphEditorGraphicsView::kZoomBase = 1.0015f;
float const GraphEditorGraphicsView::kMinimumScale = 0.05f;
float const GraphEditorGraphicsView::kMaximumScale = 3.0f;

namespace
{
QPointF rounded(QPointF const& point) { return QPointF(std::round(point.x()), std::round(point.y())); }

// Whether a region is at most so many rectangles that cover a small part
// of their bounds.
bool isScattered(QRegion const& region, int mostPieces = 64)
{
    if (region.rectCount() < 2 || region.rectCount() > mostPieces)
        return false;
    qint64 covered = 0;
    for (QRect const& rect : region)
        covered += qint64(rect.width()) * rect.height();
    QRect const bounds = region.boundingRect();
    return covered * 4 < qint64(bounds.width()) * bounds.height();
}
// Draws an item and its children as the base class does: the children
// that stack behind it first, then the item where it meets the exposed
// scene area, then its other children. One style option serves every item
// (making one builds a font and its metrics).
struct TreeDrawer
{
    TreeDrawer(QPainter* painter, QTransform const& view, QPalette const& palette, QWidget* widget)
        : painter(painter), view(view), widget(widget)
    {
        option.palette = palette;
    }

    QPainter* painter;
    QTransform view;
    QRectF exposed;
    QWidget* widget;
    QStyleOptionGraphicsItem option;

    void draw(QGraphicsItem* item)
    {
        if (!item->isVisible())
            return;
        QList<QGraphicsItem*> const children = item->childItems();  // in stacking order
        // A node's connectors, toggles and text far zoomed out: nothing to
        // set up a paint for, thousands of times.
        if (children.isEmpty() &&
            QuorGraphItem::drawsNothingAt(
                item, QStyleOptionGraphicsItem::levelOfDetailFromTransform(item->sceneTransform() * view)))
            return;
        qreal const opacity = item->effectiveOpacity();
        if (opacity <= 0.0)
            return;
        qsizetype next = 0;
        for (; next < children.size() && (children[next]->flags() & QGraphicsItem::ItemStacksBehindParent); ++next)
            draw(children[next]);
        if (!(item->flags() & QGraphicsItem::ItemHasNoContents))
            drawItem(item, opacity);
        for (; next < children.size(); ++next)
            draw(children[next]);
    }

    void drawItem(QGraphicsItem* item, qreal opacity)
    {
        QRectF const bounds = item->boundingRect();
        QTransform const toScene = item->sceneTransform();
        QRectF const sceneBounds = toScene.mapRect(bounds);
        if (!sceneBounds.intersects(exposed))
            return;
        option.state = QStyle::State_None;
        if (item->isEnabled())
            option.state |= QStyle::State_Enabled;
        if (item->hasFocus())
            option.state |= QStyle::State_HasFocus;
        if (item->isSelected())
            option.state |= QStyle::State_Selected;
        // Where the base class finds the mouse over an item: among the items
        // the scene sent the mouse's entering to.
        if (QuorGraphItem::isHovered(item))
            option.state |= QStyle::State_MouseOver;
        option.rect = bounds.toRect();
        option.exposedRect = bounds;
        if (item->flags() & QGraphicsItem::ItemUsesExtendedStyleOption)
            option.exposedRect &= toScene.inverted().mapRect(exposed);
        painter->setWorldTransform(toScene * view);
        painter->setOpacity(opacity);
        item->paint(painter, &option, widget);
    }
};

// Brings up to date what drawing an item and its children reads and works
// out on first reading: their places in the scene and the children's
// stacking order.
void prepareTree(QGraphicsItem* item)
{
    item->sceneTransform();
    for (QGraphicsItem* child : item->childItems())
        prepareTree(child);
}

// Draws the region at once, or, when it is a few small pieces strewn across
// the view (along a wire the mouse entered), piece by piece: a drawing
// draws every item that meets the bounds of what it is given.
template <typename Draw>
void drawInPieces(QRegion const& region, Draw const& draw)
{
    if (isScattered(region))
    {
        for (QRect const& rect : region)
            draw(QRegion(rect));
    }
    else
        draw(region);
}

// Runs draw(band) for every band, the first on the calling thread and the
// others on Qt's own thread pool, and returns when all are done. A thread
// that draws text gets a font cache of Qt's, which Qt frees when a thread it
// started ends; the task pool's threads are not Qt's, and the caches they
// make would be left behind when one of them ends.
template <typename Draw>
void drawBands(int bands, Draw const& draw)
{
    QThreadPool* const pool = QThreadPool::globalInstance();
    QSemaphore done;
    for (int band = 1; band < bands; ++band)
    {
        pool->start([&draw, &done, band] {
            draw(std::size_t(band));
            done.release();
        });
    }
    if (bands > 0)
        draw(std::size_t(0));
    if (bands > 1)
        done.acquire(bands - 1);
}

// Moves a picture's pixels by (dx, dy), leaving those it uncovers as they were.
void scrollImage(QImage& image, int dx, int dy)
{
    int const width = image.width() - std::abs(dx);
    int const height = image.height() - std::abs(dy);
    if (width <= 0 || height <= 0)
        return;
    int const depth = image.depth() / 8;
    uchar* const bits = image.bits();
    qsizetype const line = image.bytesPerLine();
    int const fromX = std::max(0, -dx);
    int const toX = std::max(0, dx);
    // Rows moving down are moved from the bottom up, so that none is
    // overwritten before it moves.
    for (int i = 0; i < height; ++i)
    {
        int const row = dy > 0 ? height - 1 - i : i;
        int const fromY = row + std::max(0, -dy);
        int const toY = row + std::max(0, dy);
        std::memmove(bits + toY * line + toX * depth, bits + fromY * line + fromX * depth, std::size_t(width) * depth);
    }
}

} // namespace

// The viewport, whose painting the view can send into a picture of its own.
class GraphEditorGraphicsView::Viewport : public QWidget
{
public:
    // Paints on the widget go to target, the widget point offset at its
    // origin; a null target paints on the widget again.
    void redirect(QPaintDevice* target, QPoint const& offset)
    {
        m_target = target;
        m_offset = offset;
    }

protected:
    QPaintDevice* redirected(QPoint* offset) const override
    {
        if (!m_target)
            return QWidget::redirected(offset);
        if (offset)
            *offset = m_offset;
        return m_target;
    }

private:
    QPaintDevice* m_target = nullptr;
    QPoint m_offset;
};

GraphEditorGraphicsView::GraphEditorGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setViewport(new Viewport);
    // A paint covers what it is given with the kept drawing, or with the
    // background first where the base class draws it (paintEvent): filling
    // the viewport beforehand would only be painted over.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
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

void GraphEditorGraphicsView::setScene(QGraphicsScene* scene)
{
    if (QGraphicsScene* old = this->scene())
    {
        disconnect(old, &QGraphicsScene::changed, this, nullptr);
        if (auto* const editorScene = qobject_cast<QuorGraphEditorScene*>(old))
            disconnect(editorScene, &QuorGraphEditorScene::highlightChanged, this, nullptr);
    }
    QGraphicsView::setScene(scene);
    m_drawingValid = false;
    m_topLevelValid = false;
    m_topLevel.clear();
    // Connected, the scene reports every changed area, not only to the views.
    if (scene)
        connect(scene, &QGraphicsScene::changed, this, &GraphEditorGraphicsView::sceneChanged);
    if (auto* const editorScene = qobject_cast<QuorGraphEditorScene*>(scene))
        connect(editorScene, &QuorGraphEditorScene::highlightChanged, this, &GraphEditorGraphicsView::highlightChanged);
}

void GraphEditorGraphicsView::highlightChanged(QGraphicsItem* item)
{
    QTransform const shown = viewportTransform();
    qreal const detail = QStyleOptionGraphicsItem::levelOfDetailFromTransform(item->sceneTransform() * shown);
    std::vector<QRectF> const areas = QuorGraphItem::drawnAreas(item, detail);
    QRect const port = viewport()->rect();
    // The areas in view, widened as for any change, joined a few in a row
    // at a time (they follow the item along): a long wire's pieces cost
    // less to draw than its bounds, and each piece costs a pass over the
    // items.
    constexpr std::size_t kMostPieces = 8;
    auto const pieces = [&](QTransform const& transform) {
        std::vector<QRect> inView;
        for (QRectF const& area : areas)
        {
            QRect const rect = transform.mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2) & port;
            if (!rect.isEmpty())
                inView.push_back(rect);
        }
        QRegion region;
        std::size_t const run = (inView.size() + kMostPieces - 1) / kMostPieces;
        for (std::size_t from = 0; from < inView.size(); from += run)
        {
            QRect joined;
            for (std::size_t i = from; i < std::min(from + run, inView.size()); ++i)
                joined |= inView[i];
            region += joined;
        }
        return region;
    };
    viewport()->update(pieces(shown));
    // In the drawing's own coordinates, as the scene's changes.
    if (m_drawingValid)
        m_stale += pieces(m_drawnTransform);
}

void GraphEditorGraphicsView::sceneChanged(QList<QRectF> const& areas)
{
    m_topLevelValid = false;
    if (!m_drawingValid)
        return;
    // In the drawing's own coordinates: a pan since is applied to them later.
    // Many areas (the first paint of a large scene reports every item) are
    // joined in their bounds, as the base class does: a region of thousands
    // of rectangles costs more to build than the drawing it saves.
    constexpr qsizetype kMostAreas = 50;
    QRect bounds;
    for (QRectF const& area : areas)
    {
        QRect const rect = m_drawnTransform.mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2);
        if (areas.size() > kMostAreas)
            bounds |= rect;
        else
            m_stale += rect;
    }
    m_stale += bounds;
}

bool GraphEditorGraphicsView::updateDrawing()
{
    // The rubber band is drawn over the items and moves without the scene.
    if (!scene() || rubberBandRect().isValid())
        return false;
    // Items changed since the last event loop pass report their areas now.
    QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);

    auto* const port = static_cast<Viewport*>(viewport());
    qreal const ratio = port->devicePixelRatioF();
    QSize const size = (QSizeF(port->size()) * ratio).toSize();
    QTransform const transform = viewportTransform();
    // A pan moves the drawing by whole pixels, leaving its scale as it was.
    QPointF const moved(transform.dx() - m_drawnTransform.dx(), transform.dy() - m_drawnTransform.dy());
    QPoint const step = moved.toPoint();
    bool const shifted = m_drawingValid && transform.m11() == m_drawnTransform.m11() &&
                         transform.m12() == m_drawnTransform.m12() && transform.m21() == m_drawnTransform.m21() &&
                         transform.m22() == m_drawnTransform.m22() && transform.type() <= QTransform::TxScale &&
                         std::abs(moved.x() - step.x()) < 1e-6 && std::abs(moved.y() - step.y()) < 1e-6;
    if (m_drawing.size() != size || m_drawing.devicePixelRatio() != ratio || !shifted)
    {
        if (m_drawing.size() != size)
            m_drawing = QImage(size, QImage::Format_RGB32);
        m_drawing.setDevicePixelRatio(ratio);
        m_stale = port->rect();
    }
    else if (!step.isNull())
    {
        int const dx = step.x();
        int const dy = step.y();
        scrollImage(m_drawing, int(dx * ratio), int(dy * ratio));
        m_stale.translate(dx, dy);
        m_stale += QRegion(port->rect()).subtracted(QRegion(port->rect().translated(dx, dy)));
    }
    m_drawnTransform = transform;
    m_drawingValid = true;
    m_stale &= port->rect();
    if (m_stale.isEmpty())
        return true;
    // The stale parts are drawn as a paint of them would draw them, clipped
    // to them as the window system clips a paint.
    QRegion const stale = m_stale;
    m_stale = QRegion();
    auto const draw = [&](QRegion const& area) {
        QRegion clip;
        for (QRect const& rect : area)
            clip += QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect();
        QPaintEngine* const engine = m_drawing.paintEngine();
        engine->setSystemClip(clip);
        port->redirect(&m_drawing, QPoint());
        QPaintEvent paint(area);
        QGraphicsView::paintEvent(&paint);
        port->redirect(nullptr, QPoint());
        engine->setSystemClip(QRegion());
    };
    if (drawDirectly(stale))
        return true;
    {
        QPainter background(&m_drawing);
        background.setClipRegion(stale);
        background.fillRect(port->rect(), port->palette().brush(port->backgroundRole()));
    }
    drawInPieces(stale, draw);
    return true;
}

bool GraphEditorGraphicsView::drawDirectly(QRegion const& area)
{
    auto const* const editorScene = qobject_cast<QuorGraphEditorScene const*>(scene());
    QTransform const transform = viewportTransform();
    if (!editorScene || transform.type() > QTransform::TxScale)
        return false;
    // A narrow area (the strip a pan uncovers) is drawn sooner from the
    // scene's index, which finds the few items in reach without looking at
    // every top-level item.
    // Scattered pieces (along a wire) are drawn here whatever their bounds.
    constexpr int kMostScatteredPieces = 256;
    bool const scattered = isScattered(area, kMostScatteredPieces);
    QRect const bounds = area.boundingRect();
    QSize const port = viewport()->size();
    if (!scattered && qint64(bounds.width()) * bounds.height() * 4 < qint64(port.width()) * port.height())
        return false;
    QTransform const toScene = transform.inverted();
    // A pixel more each side, as the base class exposes.
    auto const sceneArea = [&toScene](QRect const& rect) {
        return toScene.mapRect(QRectF(rect.adjusted(-1, -1, 1, 1)));
    };
    // Changes the scene has not reported yet were sent by updateDrawing.
    if (!m_topLevelValid)
    {
        m_topLevel = editorScene->topLevelItems();
        m_topLevelValid = true;
        // Whatever changes an item's place or its children's order repaints
        // where the item is, which makes the list again.
        for (QuorGraphEditorScene::DrawnItem const& drawn : m_topLevel)
            prepareTree(drawn.item);
    }
    // The view is drawn in bands at once, each band by a painter of its own
    // over the same pixels, in the items' stacking order. An item's paint
    // only reads the item and its view; what they work out on first reading
    // was made ready when the list of top-level items was made, text is
    // drawn with the band's own fonts and static texts, and pictures in
    // turns (QuorGraphItem::BandText).
    // The widget state they read is read here (a widget's palette is
    // brought up to date when asked for), the view's scroll position was by
    // viewportTransform().
    uchar* const bits = m_drawing.bits();
    QPalette const palette = viewport()->palette();
    QBrush const fill = palette.brush(viewport()->backgroundRole());
    QRect const whole = viewport()->rect();
    QPainter::RenderHints const hints = renderHints();
    auto const draw = [&](QRegion const& piece) {
        // Bands of equal height, in the same places whatever is drawn; the
        // most wire and node pixels in one band is what sets the time. Far
        // zoomed out the wires are one-pixel lines, which the paint engine
        // steps from where a clip cuts them, so that a band's edge can move
        // a pixel of one: there the bands stay fewer, as the far-out
        // drawing was checked with. Near by, lines are filled smoothly and
        // a clip only bounds them.
        bool const far = transform.m11() < QuorGraphItem::kReadableScale;
        int const bands = far ? 8 : 16;
        drawBands(bands, [&](std::size_t band) {
            int const from = whole.top() + int(band) * whole.height() / bands;
            int const to = whole.top() + int(band + 1) * whole.height() / bands;
            QRegion const clip = piece & QRect(whole.left(), from, whole.width(), to - from);
            if (clip.isEmpty())
                return;
            // Outlives the painter, which may hold its fonts.
            QuorGraphItem::BandText texts;
            QuorGraphItem::BandText::Use const use(texts);
            QImage picture(bits, m_drawing.width(), m_drawing.height(), m_drawing.bytesPerLine(), m_drawing.format());
            picture.setDevicePixelRatio(m_drawing.devicePixelRatio());
            QPainter painter(&picture);
            painter.setRenderHints(hints, true);
            TreeDrawer drawer(&painter, transform, palette, viewport());
            // Each rectangle of the band's part on its own, clipped to it
            // alone. Under a clip of one rectangle the paint engine blends
            // the pixels along smoothed edges (a node's, far out) straight
            // into the picture, under a clip of several through the clip's
            // spans, and the two round a level or two apart: a pixel redrawn
            // in a part of the view would differ from the same pixel drawn
            // whole. The rectangles do not overlap, so each pixel still has
            // the items drawn over it once.
            for (QRect const& rect : clip)
            {
                painter.setWorldTransform(QTransform());
                painter.setClipRect(rect);
                painter.fillRect(rect, fill);
                drawer.exposed = sceneArea(rect);
                painter.setWorldTransform(transform);
                drawBackground(&painter, drawer.exposed);
                // Top-level items of one kind in a row (the wires, the
                // nodes) share the painter's state: each sets what it uses,
                // and setting up an unchanged pen or brush again is skipped.
                // Before a top-level item of another kind the state is the
                // view's again.
                painter.save();
                int lastType = 0;
                for (QuorGraphEditorScene::DrawnItem const& drawn : m_topLevel)
                {
                    if (!drawn.reach.intersects(drawer.exposed))
                        continue;
                    if (drawn.item->type() != lastType)
                    {
                        painter.restore();
                        painter.save();
                        lastType = drawn.item->type();
                    }
                    drawer.draw(drawn.item);
                }
                painter.restore();
                drawForeground(&painter, drawer.exposed);
            }
        });
    };
    // Small pieces strewn across the view (along wires whose highlight
    // changed, a region of many rectangles): each top-level item is drawn
    // in each piece it meets, clipped to that piece, in one pass over the
    // items on this thread. The pieces do not overlap, so each pixel still
    // has the items drawn over it in stacking order, each once.
    auto const drawScattered = [&] {
        struct Piece
        {
            QRect rect;
            QRectF scene;
        };
        std::vector<Piece> pieces;
        for (QRect const& rect : area)
            pieces.push_back({rect, sceneArea(rect)});
        QRectF const reach = sceneArea(area.boundingRect());
        QPainter painter(&m_drawing);
        TreeDrawer drawer(&painter, transform, palette, viewport());
        painter.setRenderHints(hints, true);
        painter.setOpacity(1.0);
        auto const clipTo = [&painter](Piece const& piece) {
            painter.setWorldTransform(QTransform());
            painter.setClipRect(piece.rect);
        };
        for (Piece const& piece : pieces)
        {
            clipTo(piece);
            painter.fillRect(piece.rect, fill);
            painter.setWorldTransform(transform);
            drawBackground(&painter, piece.scene);
        }
        painter.save();
        int lastType = 0;
        for (QuorGraphEditorScene::DrawnItem const& drawn : m_topLevel)
        {
            if (!drawn.reach.intersects(reach))
                continue;
            // A wire (an item without children) is set up for no piece
            // its bounds meet away from its line, nor looked at again when
            // its line passes none of them.
            bool const alone = drawn.item->childItems().isEmpty();
            QTransform const toItem = alone ? drawn.item->sceneTransform().inverted() : QTransform();
            qreal const detail =
                alone ? QStyleOptionGraphicsItem::levelOfDetailFromTransform(drawn.item->sceneTransform() * transform)
                      : 1.0;
            if (alone && QuorGraphItem::drawsNothingIn(drawn.item, toItem.mapRect(reach), detail))
                continue;
            for (Piece const& piece : pieces)
            {
                if (!drawn.reach.intersects(piece.scene) ||
                    (alone && QuorGraphItem::drawsNothingIn(drawn.item, toItem.mapRect(piece.scene), detail)))
                    continue;
                if (drawn.item->type() != lastType)
                {
                    painter.restore();
                    painter.save();
                    lastType = drawn.item->type();
                }
                clipTo(piece);
                drawer.exposed = piece.scene;
                drawer.draw(drawn.item);
            }
        }
        painter.restore();
        for (Piece const& piece : pieces)
        {
            clipTo(piece);
            painter.setWorldTransform(transform);
            drawForeground(&painter, piece.scene);
        }
    };
    if (scattered)
        drawScattered();
    else
        draw(area);
    return true;
}

bool GraphEditorGraphicsView::copyDrawing(QPainter& painter, QRegion const& region) const
{
    // Into a picture (the window's, as painted on) at a whole-pixel offset,
    // with nothing to blend: the drawing is opaque (0xffRRGGBB), the same
    // pixels in either format.
    QPaintEngine* const engine = painter.paintEngine();
    QPaintDevice* const device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || m_drawing.devicePixelRatio() != 1.0)
        return false;
    auto* const target = static_cast<QImage*>(device);
    QTransform const place = painter.deviceTransform();
    bool const wholeStep = place.type() <= QTransform::TxTranslate && place.dx() == std::round(place.dx()) &&
                           place.dy() == std::round(place.dy());
    QImage::Format const format = target->format();
    if (!wholeStep || painter.opacity() != 1.0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
         format != QImage::Format_ARGB32))
        return false;
    QPoint const offset(int(place.dx()), int(place.dy()));
    QRect const within = QRect(QPoint(), target->size()).translated(-offset) & m_drawing.rect();
    uchar* const to = target->bits();
    qsizetype const toLine = target->bytesPerLine();
    uchar const* const from = m_drawing.constBits();
    qsizetype const fromLine = m_drawing.bytesPerLine();
    std::vector<QRect> rects;
    for (QRect const& rect : region)
    {
        if (!(rect & within).isEmpty())
            rects.push_back(rect & within);
    }
    // Rows in runs at once: a copy of the whole view is a few megabytes.
    constexpr int kRows = 64;
    for (QRect const& rect : rects)
    {
        int const runs = (rect.height() + kRows - 1) / kRows;
        parallelForWhole(0, std::size_t(runs), [&](std::size_t run) {
            int const first = rect.top() + int(run) * kRows;
            int const last = std::min(rect.bottom(), first + kRows - 1);
            for (int y = first; y <= last; ++y)
                std::memcpy(to + (y + offset.y()) * toLine + (rect.left() + offset.x()) * 4,
                            from + y * fromLine + rect.left() * 4, std::size_t(rect.width()) * 4);
        });
    }
    return true;
}

void GraphEditorGraphicsView::paintEvent(QPaintEvent* event)
{
    if (!updateDrawing())
    {
        m_drawingValid = false;
        QPainter(viewport()).fillRect(event->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
        QGraphicsView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    if (copyDrawing(painter, event->region()))
        return;
    for (QRect const& rect : event->region())
        painter.drawImage(QRectF(rect), m_drawing, QRectF(QRectF(rect).topLeft() * m_drawing.devicePixelRatio(),
                                                          QSizeF(rect.size()) * m_drawing.devicePixelRatio()));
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
        zoomAbout(m_zoomOrigin, std::pow(kZoomBase, std::hypot(dx, dy) * direction));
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

    zoomAbout(event->position(), factor);

    setTransformationAnchor(anchor);
    emit zoomFinished();
    event->accept();
}

void GraphEditorGraphicsView::zoomAbout(QPointF const& point, float factor)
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
    // Hairlines along the axes: smoothing them only blurs them over two
    // pixels, and costs a good part of drawing a zoomed-out view.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QBrush(QColor(40, 40, 40)), 0.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLines(vertical.constData(), int(vertical.size()));
    painter->drawLines(horizontal.constData(), int(horizontal.size()));
    painter->restore();
    // Then the scene's own background (the view has no brush of its own).
    QGraphicsView::drawBackground(painter, rect);
}

} // namespace ZK
