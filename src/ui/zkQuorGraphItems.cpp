#include "zkQuorGraphItems.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include "zkQuorGraphEditorScene.h"

namespace ZK
{

namespace
{
QSizeF const kIOItemSize(140.0, 44.0);
QSizeF const kNoteItemSize(160.0, 60.0);
qreal const kCornerRadius = 6.0;
qreal const kGroupHeader = 20.0;

// The outline every item draws: search match first, then selection.
QPen outlinePen(QuorGraphItem const& item, QColor const& normal)
{
    if (item.highlightType() == QuorGraphItem::SearchMatch)
        return QPen(QColor(255, 200, 0), 3.0);
    if (item.isSelected())
        return QPen(QColor(255, 255, 255), 2.0);
    return QPen(normal, 1.0);
}
} // namespace

QuorGraphItem::QuorGraphItem(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setFlag(ItemSendsGeometryChanges);
}

void QuorGraphItem::setHighlightType(HighlightType type)
{
    m_highlightType = type;
    refresh();
}

QuorGraphEditorScene* QuorGraphItem::editorScene() const { return qobject_cast<QuorGraphEditorScene*>(scene()); }

void QuorGraphItem::refresh()
{
    prepareGeometryChange();
    update();
}

QVariant QuorGraphItem::itemChange(GraphicsItemChange change, QVariant const& value)
{
    return QGraphicsItem::itemChange(change, value);
}

// --- IO items

QuorGraphIOItem::QuorGraphIOItem(ID const& id, QGraphicsItem* parent) : QuorGraphItem(parent)
{
    setId(id);
    setFlag(ItemIsSelectable);
}

QRectF QuorGraphIOItem::boundingRect() const { return QRectF(QPointF(-2.0, -2.0), kIOItemSize + QSizeF(4.0, 4.0)); }

void QuorGraphIOItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    QRectF const body(QPointF(0.0, 0.0), kIOItemSize);
    QColor fill = m_color.isValid() ? m_color : QColor(128, 128, 128);
    if (m_ignored)
        fill = fill.darker(220);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(outlinePen(*this, m_error ? QColor(220, 40, 40) : QColor(30, 30, 30)));
    painter->setBrush(fill);
    painter->drawRoundedRect(body, kCornerRadius, kCornerRadius);

    painter->setPen(fill.lightness() > 140 ? Qt::black : Qt::white);
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    painter->drawText(body.adjusted(8.0, 4.0, -8.0, -body.height() / 2.0), Qt::AlignLeft | Qt::AlignVCenter, m_name);
    font.setBold(false);
    painter->setFont(font);
    painter->drawText(body.adjusted(8.0, body.height() / 2.0, -8.0, -4.0), Qt::AlignLeft | Qt::AlignVCenter,
                      m_typeName);
    if (m_root)
    {
        painter->setBrush(QColor(90, 200, 90));
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(QPointF(body.right() - 10.0, body.top() + 10.0), 4.0, 4.0);
    }
}

// --- Notes

QuorGraphNoteItem::QuorGraphNoteItem(ID const& id, QGraphicsItem* parent) : QuorGraphItem(parent)
{
    setId(id);
    setFlag(ItemIsSelectable);
}

QRectF QuorGraphNoteItem::boundingRect() const
{
    return QRectF(QPointF(-2.0, -2.0), kNoteItemSize + QSizeF(4.0, 4.0));
}

void QuorGraphNoteItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    QRectF const body(QPointF(0.0, 0.0), kNoteItemSize);
    painter->setPen(outlinePen(*this, QColor(120, 110, 60)));
    painter->setBrush(QColor(240, 225, 140));
    painter->drawRect(body);
    painter->setPen(Qt::black);
    painter->drawText(body.adjusted(6.0, 4.0, -6.0, -4.0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      toolTip());
}

// --- Groups

QuorGraphGroupItem::QuorGraphGroupItem(ID const& id, QGraphicsItem* parent) : QuorGraphItem(parent)
{
    setId(id);
    setFlag(ItemIsSelectable);
    setZValue(-1.0);
}

void QuorGraphGroupItem::setSize(QSizeF const& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
}

QuorGraphCompositeItem* QuorGraphGroupItem::contentItem() const { return m_content.data(); }

void QuorGraphGroupItem::setContentItem(QuorGraphCompositeItem* item)
{
    m_content = item;
    if (item)
        item->setVisible(!m_collapsed);
}

void QuorGraphGroupItem::setCollapsed(bool collapsed)
{
    if (collapsed != m_collapsed)
        prepareGeometryChange();
    m_collapsed = collapsed;
    if (m_content)
        m_content->setVisible(!collapsed);
}

QRectF QuorGraphGroupItem::boundingRect() const
{
    QSizeF const shown = m_collapsed ? QSizeF(m_size.width(), kGroupHeader) : m_size;
    return QRectF(QPointF(-2.0, -2.0), shown + QSizeF(4.0, 4.0));
}

void QuorGraphGroupItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    QColor fill = m_color.isValid() ? m_color : QColor(128, 128, 128);
    QRectF const header(0.0, 0.0, m_size.width(), kGroupHeader);
    painter->setPen(outlinePen(*this, fill.darker(150)));
    if (!m_collapsed)
    {
        QColor body = fill;
        body.setAlpha(60);
        painter->setBrush(body);
        painter->drawRect(QRectF(QPointF(0.0, 0.0), m_size));
    }
    painter->setBrush(fill);
    painter->drawRect(header);
    painter->setPen(fill.lightness() > 140 ? Qt::black : Qt::white);
    painter->drawText(header.adjusted(6.0, 0.0, -6.0, 0.0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// --- Composites

QuorGraphCompositeItem::QuorGraphCompositeItem(ID const& id, QGraphicsItem* parent) : QuorGraphItem(parent)
{
    setId(id);
    setFlag(ItemHasNoContents);
}

} // namespace ZK
