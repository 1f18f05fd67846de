#pragma once

// The drawing theme of the editor. Scene items keep state and behaviour only;
// whenever an item refreshes it asks its theme for a new view object, which
// computes the item's geometry, places its child items and paints it. A
// theme also supplies the style sheet of the editor's widgets.

#include <memory>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QStyleOptionGraphicsItem;

namespace ZK
{

class QuorGraphIOItem;
class QuorGraphIOPortItem;
class QuorGraphToggleSwitchItem;
class QuorGraphArrowItem;
class QuorGraphNoteItem;
class QuorGraphGroupItem;
class QuorGraphGroupResizeHandle;
struct IOItemUI;
struct GroupItemUI;

// The child items of an item that has none (arrows, notes).
struct NoUI
{
};

// A view of one item. layout() places the item's child items and computes
// the geometry that boundingRect() and shape() answer; update() is a hook
// for themes that keep state between layouts.
template <typename Item, typename UI>
class ViewBase
{
public:
    explicit ViewBase(Item* item) : m_item(item) {}
    virtual ~ViewBase() = default;

    Item* item() const { return m_item; }

    virtual void layout(UI*) {}
    virtual void update(UI*) {}
    virtual void paint(QPainter*, QStyleOptionGraphicsItem const*) const {}
    virtual QPainterPath shape() const
    {
        QPainterPath path;
        path.addRect(boundingRect());
        return path;
    }
    virtual QRectF boundingRect() const { return QRectF(); }

private:
    Item* m_item;
};

class IOItemView : public ViewBase<QuorGraphIOItem, IOItemUI>
{
public:
    using ViewBase::ViewBase;
};

class ArrowItemView : public ViewBase<QuorGraphArrowItem, NoUI>
{
public:
    using ViewBase::ViewBase;
    // Whether the wire, as far from its curve as it can be picked, meets the
    // area (item coordinates; an area without size is a point). Hovering,
    // clicking and the rubber band ask this rather than the shape, so that
    // a long wire answers only near its curve.
    virtual bool hits(QRectF const& area) const
    {
        return area.isEmpty() ? shape().contains(area.topLeft()) : shape().intersects(area);
    }
    // Areas (item coordinates) that together cover all the wire's drawing
    // at a level of detail (pixels per scene unit): what is drawn again when
    // only the wire changes its look. A long wire's bounds are mostly empty.
    virtual std::vector<QRectF> drawnAreas(qreal levelOfDetail) const
    {
        Q_UNUSED(levelOfDetail);
        return {boundingRect()};
    }
    // Whether a paint exposing the area (item coordinates) at the level of
    // detail may draw something; false only where it surely draws nothing.
    virtual bool drawsIn(QRectF const& area, qreal levelOfDetail) const
    {
        Q_UNUSED(levelOfDetail);
        return area.intersects(boundingRect());
    }
};

class NoteItemView : public ViewBase<QuorGraphNoteItem, NoUI>
{
public:
    using ViewBase::ViewBase;
};

class GroupItemView : public ViewBase<QuorGraphGroupItem, GroupItemUI>
{
public:
    using ViewBase::ViewBase;
    // Where arrows end or start, in the group's coordinates, while their
    // port is hidden inside the collapsed group.
    virtual QPointF inputAttachmentPos() const = 0;
    virtual QPointF outputAttachmentPos() const = 0;
    // Whether the point (group coordinates) lies on the collapse button.
    virtual bool hitTest(QPointF const& pos) const = 0;
    // The translucent body of an open group, painted (group coordinates)
    // under the scene's arrows, so that the connections of its members stay
    // clear; the group's own paint gives its header and frame.
    virtual void paintBody(QPainter* painter) const { (void)painter; }
};

class IOPortItemView
{
public:
    explicit IOPortItemView(QuorGraphIOPortItem const* item) : m_item(item) {}
    virtual ~IOPortItemView() = default;
    QuorGraphIOPortItem const* item() const { return m_item; }

    virtual void layout() = 0;
    virtual void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const = 0;
    virtual QPainterPath shape() const = 0;
    virtual QRectF boundingRect() const = 0;
    // True when the point (item coordinates) lies OUTSIDE the connector: a
    // press there is not a press on the port.
    virtual bool hitTest(QPointF const& pos) const = 0;
    // Whether paint() draws nothing at this level of detail (pixels per
    // scene unit); a view that may draw something answers false.
    virtual bool drawsNothingAt(qreal levelOfDetail) const
    {
        (void)levelOfDetail;
        return false;
    }

private:
    QuorGraphIOPortItem const* m_item;
};

class ToggleSwitchItemView
{
public:
    explicit ToggleSwitchItemView(QuorGraphToggleSwitchItem const* item) : m_item(item) {}
    virtual ~ToggleSwitchItemView() = default;
    QuorGraphToggleSwitchItem const* item() const { return m_item; }

    virtual void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const = 0;
    virtual QPainterPath shape() const = 0;
    virtual QRectF boundingRect() const = 0;
    // As for a port's view.
    virtual bool drawsNothingAt(qreal levelOfDetail) const
    {
        (void)levelOfDetail;
        return false;
    }

private:
    QuorGraphToggleSwitchItem const* m_item;
};

class GroupResizeHandleView
{
public:
    explicit GroupResizeHandleView(QuorGraphGroupResizeHandle const* item) : m_item(item) {}
    virtual ~GroupResizeHandleView() = default;
    QuorGraphGroupResizeHandle const* item() const { return m_item; }

    virtual void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const = 0;
    virtual QPainterPath shape() const = 0;
    virtual QRectF boundingRect() const = 0;

private:
    QuorGraphGroupResizeHandle const* m_item;
};

// The factory of item views. Every create operation answers a new view;
// views are never shared between items.
class QuorGraphEditorTheme
{
public:
    // The theme every editor, scene and item starts with: the classic theme.
    static std::shared_ptr<QuorGraphEditorTheme> Default;

    virtual ~QuorGraphEditorTheme() = default;

    virtual std::shared_ptr<IOItemView> createIOItemView(QuorGraphIOItem* item) const = 0;
    virtual std::shared_ptr<IOPortItemView> createIOPortItemView(QuorGraphIOPortItem* item) const = 0;
    virtual std::shared_ptr<ToggleSwitchItemView> createToggleSwitchItemView(QuorGraphToggleSwitchItem* item) const = 0;
    virtual std::shared_ptr<ArrowItemView> createArrowItemView(QuorGraphArrowItem* item) const = 0;
    virtual std::shared_ptr<NoteItemView> createNoteItemView(QuorGraphNoteItem* item) const = 0;
    virtual std::shared_ptr<GroupItemView> createGroupItemView(QuorGraphGroupItem* item) const = 0;
    virtual std::shared_ptr<GroupResizeHandleView> createGroupResizeHandleView(
        QuorGraphGroupResizeHandle* item) const = 0;

    // The style sheet applied to the editor's widgets; empty unless a theme
    // has one.
    virtual QString getStylesheet() const;
};

} // namespace ZK
