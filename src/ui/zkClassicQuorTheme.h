/*
 * Supplies the view objects that hold the outlines and rectangles of graph items and paint them.
 * The theme's create methods hand the views out as shared pointers; a view's constructor or
 * layout() works out its geometry, which shape(), boundingRect() and hit tests then read. Painting
 * must leave a view unchanged: the graph view draws horizontal bands on several threads, and an
 * item that crosses a band edge can be painted by two of them at once.
 */
#pragma once

// The classic theme: the one look the editor ships with. Its views hold the
// geometry they computed for their item; sizes are scene units.

#include <QFont>
#include <QPixmap>

#include "zkQuorGraphEditorTheme.h"

namespace ZK
{

// Declares no data of its own, so one theme can serve any number of items. The views keep a plain
// pointer to it without owning it, so it must stay alive while they use it.
class ClassicQuorTheme : public QuorGraphEditorTheme
{
public:
    std::shared_ptr<IOItemView> createIOItemView(QuorGraphIOItem* item) const override;
    std::shared_ptr<IOPortItemView> createIOPortItemView(QuorGraphIOPortItem* item) const override;
    std::shared_ptr<ToggleSwitchItemView> createToggleSwitchItemView(QuorGraphToggleSwitchItem* item) const override;
    std::shared_ptr<ArrowItemView> createArrowItemView(QuorGraphArrowItem* item) const override;
    std::shared_ptr<NoteItemView> createNoteItemView(QuorGraphNoteItem* item) const override;
    std::shared_ptr<GroupItemView> createGroupItemView(QuorGraphGroupItem* item) const override;
    std::shared_ptr<GroupResizeHandleView> createGroupResizeHandleView(
        QuorGraphGroupResizeHandle* item) const override;

    // The style sheet resource ":/gui/zkQuor.qss", read once; an unreadable
    // resource gives an empty text and is tried again on the next call.
    QString getStylesheet() const override;
};

class ClassicQuorThemeIOItemView : public IOItemView
{
public:
    struct Fonts
    {
        QFont nameFont;
        QFont typeFont;
    };
    // Made on first use, from the application's font.
    static Fonts const& fonts();

    ClassicQuorThemeIOItemView(QuorGraphIOItem* item, ClassicQuorTheme const* theme);

    // Replaces the stored geometry. If the bounds change, the item must call
    // prepareGeometryChange() first, or the scene's index goes on using the old ones.
    void layout(IOItemUI* ui) override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const override;
    QPainterPath shape() const override { return m_shape; }
    QRectF boundingRect() const override { return m_boundingRect; }

    QRectF bodyRect() const { return m_bodyRect; }

private:
    ClassicQuorTheme const* m_theme;
    QPainterPath m_shape;
    QRectF m_bodyRect;
    QRectF m_boundingRect;
};

class ClassicQuorThemeIOPortItemView : public IOPortItemView
{
public:
    struct Fonts
    {
        QFont labelFont;
    };
    // Made on first use, from the application's font.
    static Fonts const& fonts();

    ClassicQuorThemeIOPortItemView(QuorGraphIOPortItem* item, ClassicQuorTheme const* theme);

    void layout() override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const override;
    QPainterPath shape() const override { return m_shape; }
    QRectF boundingRect() const override { return m_boundingRect; }
    // True everywhere but on the connector, even outside the port. With a connector from (0, 0) to
    // (10, 10), (5, 5) gives false and (30, 5) gives true; the edge counts as connector.
    bool hitTest(QPointF const& pos) const override { return !m_connectorRect.contains(pos); }
    // Must agree with paint() at the same level of detail, since the graph view skips a childless
    // item entirely when told it draws nothing. An unscaled item in a view at scale 0.05 has
    // detail 0.05.
    bool drawsNothingAt(qreal levelOfDetail) const override;

    QRectF connectorRect() const { return m_connectorRect; }
    QRectF labelRect() const { return m_labelRect; }

private:
    ClassicQuorTheme const* m_theme;
    QPainterPath m_shape;
    QRectF m_boundingRect;
    QRectF m_connectorRect;
    QRectF m_labelRect;
};

class ClassicQuorThemeToggleSwitchItemView : public ToggleSwitchItemView
{
public:
    ClassicQuorThemeToggleSwitchItemView(QuorGraphToggleSwitchItem* item, ClassicQuorTheme const* theme);

    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const override;
    bool drawsNothingAt(qreal levelOfDetail) const override;
    QPainterPath shape() const override { return m_shape; }
    // The tab and the half of its outline that lies outside it.
    QRectF boundingRect() const override { return m_rect.adjusted(-1.0, -1.0, 1.0, 1.0); }

private:
    ClassicQuorTheme const* m_theme;
    QPainterPath m_shape;
    QRectF m_rect;
};

// Only the constructor can set the geometry, as the other members are const: a wire whose ends
// move needs a new view.
class ClassicQuorThemeArrowItemView : public ArrowItemView
{
public:
    ClassicQuorThemeArrowItemView(QuorGraphArrowItem* item, ClassicQuorTheme const* theme);

    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const override;
    QPainterPath shape() const override { return m_path; }
    QRectF boundingRect() const override { return m_boundingRect; }
    bool hits(QRectF const& area) const override;
    // Keep the areas in order along the wire: the graph view joins neighbours into at most eight
    // rectangles when a highlight changes. Twenty areas in view are joined in threes, giving
    // seven.
    std::vector<QRectF> drawnAreas(qreal levelOfDetail) const override;
    // May be false only where paint() leaves no pixel at this detail, or a repaint of scattered
    // pieces would leave gaps in the wire.
    bool drawsIn(QRectF const& area, qreal levelOfDetail) const override;

private:
    ClassicQuorTheme const* m_theme;
    QPainterPath m_path;
    QPolygonF m_points;  // the curve as a polyline, close enough to draw it near by and pick it
    QPolygonF m_coarse;  // a few of those points, for drawing the wire zoomed far out
    QRectF m_boundingRect;
};

class ClassicQuorThemeNoteItemView : public NoteItemView
{
public:
    ClassicQuorThemeNoteItemView(QuorGraphNoteItem* item, ClassicQuorTheme const* theme);

    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const override;
    QPainterPath shape() const override { return m_shape; }
    QRectF boundingRect() const override { return m_boundingRect; }

private:
    ClassicQuorTheme const* m_theme;
    QPixmap m_icon;
    QPainterPath m_shape;
    QRectF m_pathRect;
    QRectF m_boundingRect;
};

class ClassicQuorThemeGroupItemView : public GroupItemView
{
public:
    struct Fonts
    {
        QFont labelFont;
    };
    // Made on first use, from the application's font.
    static Fonts const& fonts();

    ClassicQuorThemeGroupItemView(QuorGraphGroupItem* item, ClassicQuorTheme const* theme);

    void layout(GroupItemUI* ui) override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const override;
    QPainterPath shape() const override { return m_shape; }
    QRectF boundingRect() const override { return m_boundingRect; }
    QPointF inputAttachmentPos() const override;
    QPointF outputAttachmentPos() const override;
    // The opposite sense to the port view's test: true only on the collapse button, and false
    // everywhere while that rectangle is still empty.
    bool hitTest(QPointF const& pos) const override { return m_collapseButtonRect.contains(pos); }
    // Receives no style option, so selection, hover and exposed area must come from elsewhere.
    void paintBody(QPainter* painter) const override;

    QRectF headerRect() const { return m_headerRect; }

private:
    ClassicQuorTheme const* m_theme;
    QPainterPath m_shape;
    QRectF m_headerRect;
    QRectF m_bodyRect;
    QRectF m_boundingRect;
    QRectF m_labelRect;
    QRectF m_collapseButtonRect;
};

class ClassicQuorThemeGroupResizeHandleView : public GroupResizeHandleView
{
public:
    ClassicQuorThemeGroupResizeHandleView(QuorGraphGroupResizeHandle* item, ClassicQuorTheme const* theme);

    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const override;
    QPainterPath shape() const override { return m_shape; }
    // Follows the pick shape, not m_triangle, so the painted triangle must stay within m_shape's
    // bounds.
    QRectF boundingRect() const override { return m_shape.boundingRect(); }

private:
    ClassicQuorTheme const* m_theme;
    QPainterPath m_triangle;
    QPainterPath m_shape;
};

} // namespace ZK
