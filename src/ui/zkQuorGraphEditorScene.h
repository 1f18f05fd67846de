#pragma once

// The editor's QGraphicsScene. It mirrors one scope of the bound graph
// description (the root items or one subgraph's contents) as items: an IO
// item per node or subgraph (with a port item per input, output and
// attachable parameter), a note item per note, a group item per group, a
// composite item per group's content and an arrow per connection or parameter
// attachment. The shown scope's members are top-level items, found through a
// BSP index, so that drawing and lookups visit only the members in reach
// and their children. The description is its only model and it never edits
// it: the editor changes the description and calls refresh(), which reuses
// the items of elements it still finds (by ID), updates them in place,
// creates the items of new elements and deletes the rest.
//
// The scene also moves items itself while the user drags them, draws the
// arrow of a new connection while a port is dragged out, and reports what
// the gestures mean through its signals; the editor writes the results.

#include <map>
#include <memory>
#include <vector>

#include <QColor>
#include <QGraphicsScene>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include "foundation/zkID.h"
#include "graph/zkQuorGraphDescription.h"
#include "zkQuorGraphItems.h"

class zkQuorTypeRegistry;

namespace ZK
{

class QuorGraphEditor;
class QuorGraphEditorContext;
class QuorGraphEditorTheme;

// The offset that moves rect back inside bounds (the left and the bottom
// edge win when rect is larger than bounds).
QPointF constrainBoundingBox(QRectF const& rect, QRectF const& bounds);

class QuorGraphEditorScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // Element ID to item. Entries are guarded: an entry whose item is gone
    // reads as null.
    struct ItemIndex
    {
        std::map<ID, QPointer<QuorGraphIOItem>> ioItems;
        // Every port of every IO item, also those without a port item.
        std::map<ID, QPointer<QuorGraphIOPortItem>> portItems;
        std::map<ID, QPointer<QuorGraphNoteItem>> noteItems;
        std::map<ID, QPointer<QuorGraphCompositeItem>> scopeItems;  // a group's content by the group's ID
        std::map<ID, QPointer<QuorGraphGroupItem>> groupItems;
        // By the input ref or parameter an arrow ends at.
        std::map<ID, QPointer<QuorGraphArrowItem>> inputArrows;
        // By the output ref arrows start at, in insertion order per key.
        std::multimap<ID, QPointer<QuorGraphArrowItem>> outputArrows;

        QuorGraphIOItem* getIOItem(ID const& id) const;
        QuorGraphIOPortItem* getIOPortItem(ID const& id) const;
        QuorGraphNoteItem* getNoteItem(ID const& id) const;
        QuorGraphCompositeItem* getScopeItem(ID const& id) const;
        QuorGraphGroupItem* getGroupItem(ID const& id) const;
        QuorGraphArrowItem* getInputArrow(ID const& id) const;
        // The arrows starting at the output, in insertion order; gone
        // arrows come back as null entries.
        QList<QuorGraphArrowItem*> getOutputArrows(ID const& id) const;
        // The item of any kind; the first map holding the ID decides.
        QuorGraphItem* getItem(ID const& id) const;
    };

    enum InteractionMode
    {
        NormalMode = 0,
        DrawingArrowMode = 1
    };

    explicit QuorGraphEditorScene(QuorGraphEditor* editor);
    ~QuorGraphEditorScene() override;

    QuorGraphEditor* graphEditor() const { return m_editor; }

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    // The theme reaches items when they are created.
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);
    ID scopeId() const { return m_scopeId; }
    void setScopeId(ID const& id);
    bool showHeatMap() const { return m_showHeatMap; }
    void setShowHeatMap(bool show);

    ItemIndex const& itemIndex() const { return m_index; }
    // An item without a parent and the scene area its drawing (with its
    // children's) may take.
    struct DrawnItem
    {
        QGraphicsItem* item;
        QRectF reach;
    };
    // The shown items without a parent, in the order they stack (bottom
    // first): what a view draws a large area from without asking the
    // scene's own index, which walks every child item too.
    std::vector<DrawnItem> topLevelItems() const;
    // The item's look changed with the mouse entering or leaving it, and
    // nothing else: it neither moved nor restacked. A view that follows
    // highlightChanged draws it again where it draws (see
    // QuorGraphItem::drawnAreas); without one, the item is updated as for
    // any change.
    void updateHighlight(QGraphicsItem* item);

    // Synchronises the items with the description. Only what changed is
    // drawn again: each item repaints itself when its state changes, and
    // items added, moved or removed repaint where they were and are.
    void refresh();
    void syncGraph();
    // After edits that only moved the elements: moves their items and the
    // arrows at them. Elements shown by no IO or note item (a group, an
    // element of another scope) synchronise everything instead.
    void refreshPositions(std::vector<ID> const& ids);
    // Deletes every item.
    void reset();
    // While suspended, synchronisation leaves the items as they are; resuming
    // does not synchronise by itself.
    void suspendUpdates() { m_updatesSuspended = true; }
    void resumeUpdates() { m_updatesSuspended = false; }

    // The container of the shown scope; invalid when nothing is loaded or the
    // scope's element is gone.
    QuorGraphContainerDescription getRootScopeContainer() const;
    // Heat colour of a node or subgraph by its share of the evaluation time.
    QColor getHeatMapColor(ID const& id) const;
    // Union of the scene rectangles of the IO, note and group items of the IDs.
    QRectF getItemBoundingBox(QSet<ID> const& ids) const;

    // The selected items of one kind, in the scene's selection order.
    template <typename Item>
    QList<Item*> selectedItemsOfType(int type) const
    {
        QList<Item*> found;
        for (QGraphicsItem* item : selectedItems())
        {
            if (item->type() == type)
                found.append(static_cast<Item*>(item));
        }
        return found;
    }

    // --- Arrows
    // The nearest visible group item at or above the item; null when none.
    static QuorGraphGroupItem* getVisibleGroupAncestor(QGraphicsItem* item);
    // Where an arrow end attaches: the port item's scene position while it
    // is visible, else the attachment point of the visible group hiding it.
    static QPointF getAttachmentPos(ID const& portId, bool input, ItemIndex const& index);
    static bool isArrowVisible(QuorGraphArrowItem* arrow, ItemIndex const& index);
    static void updateArrowPosition(QuorGraphArrowItem* arrow, ItemIndex const& index);
    // Every arrow touching an IO item, or the items inside a group.
    static void updateArrowPositionsForItem(QGraphicsItem* item, ItemIndex const& index);
    void startArrowDraw(QuorGraphIOPortItem* port);
    void endArrowDraw();
    QuorGraphArrowItem* drawingArrowItem() const { return m_drawingArrow; }
    QuorGraphIOPortItem* arrowStartPort() const { return m_arrowStartPort.data(); }

    // --- Mouse interaction
    int interactionMode() const { return m_mode; }
    bool dragging() const { return m_dragging; }
    bool resizing() const { return m_resizing; }
    void setResizing(bool resizing) { m_resizing = resizing; }
    // Whether the selection may be dragged; reduces items to what moves and
    // reports the group the items must stay in.
    bool canDragItems(QList<QGraphicsItem*>& items, QuorGraphGroupItem*& dropTarget) const;
    // The group whose content lies under the scene point; null over the
    // open canvas.
    QuorGraphGroupItem* getGroupAtPoint(QPointF const& point) const;

signals:
    // Sent at once, while the item is there.
    void highlightChanged(QGraphicsItem* item);
    void elementRightClicked(ZK::QuorGraphIOItem* item);
    void elementDoubleClicked(ZK::QuorGraphIOItem* item);
    void noteRightClicked(ZK::QuorGraphNoteItem* item);
    void noteDoubleClicked(ZK::QuorGraphNoteItem* item);
    void toggleSwitchClicked(ZK::QuorGraphToggleSwitchItem* item);
    void ioPortClicked(ZK::QuorGraphIOPortItem* item);
    void dragStarted();
    void dragEnded(QList<ZK::QuorGraphItem*> draggedItems, ZK::QuorGraphGroupItem* dropTarget);
    void arrowDrawCompletedPort(ZK::QuorGraphIOPortItem* start, ZK::QuorGraphIOPortItem* end);
    void arrowDrawCompletedItem(ZK::QuorGraphIOPortItem* start, ZK::QuorGraphIOItem* end);
    void groupCollapseButtonClicked(ZK::QuorGraphGroupItem* group);
    void groupRightClicked(ZK::QuorGraphGroupItem* group);
    void groupDoubleClicked(ZK::QuorGraphGroupItem* group);
    void groupResized(ZK::QuorGraphGroupItem* group);

public slots:
    void handleIOPortClicked(ZK::QuorGraphIOPortItem* port);

protected:
    // Under every item: the bodies of the open groups, outer groups first.
    void drawBackground(QPainter* painter, QRectF const& rect) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    struct SyncState;

    std::shared_ptr<QuorGraphEditorContext> syncContext();

    QuorGraphCompositeItem* syncScope(ID const& id, QuorGraphContainerDescription const& container,
                                        QGraphicsItem* parent, SyncState& state);
    QuorGraphIOItem* syncIO(QuorGraphElementDescription const& element, QGraphicsItem* parent, SyncState& state);
    QuorGraphNoteItem* syncNote(QuorGraphNoteDescription const& note, QGraphicsItem* parent, SyncState& state);
    QuorGraphGroupItem* syncGroup(QuorGraphGroupDescription const& group, QGraphicsItem* parent,
                                    SyncState& state);
    void growSceneRect();
    QuorGraphArrowItem* syncArrow(ID const& target, QGraphicsItem* parent, SyncState& state);
    // changes: the items the synchronisation moved or re-parented.
    void updateIndex(ItemIndex& index, int changes);
    QPixmap typeIcon(std::string const& type);

    // The depth of the scene's index of areas: 4,096 areas.
    static constexpr int kIndexDepth = 12;
    // From so many items changing at once the index is filed anew.
    static constexpr int kManyChanges = 256;
    void noteChange(SyncState& state);
    void dropAreaIndex();
    void restoreAreaIndex();

    QRectF m_itemsBounds;  // of the IO, note and group items
    bool m_showHeatMap = false;
    bool m_updatesSuspended = false;
    bool m_dragging = false;
    bool m_resizing = false;
    QPointF m_dragOffset;
    QRectF m_dragBounds;
    QRectF m_dropConstraintRect;
    QList<QPointer<QuorGraphItem>> m_draggedItems;
    int m_mode = NormalMode;
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    QuorGraphEditor* m_editor;
    std::shared_ptr<zkQuorTypeRegistry> m_registry;
    ID m_scopeId;
    ItemIndex m_index;
    QuorGraphArrowItem* m_drawingArrow = nullptr;
    QPointer<QuorGraphIOPortItem> m_arrowStartPort;
    std::map<std::string, QPixmap> m_icons;
};

} // namespace ZK
