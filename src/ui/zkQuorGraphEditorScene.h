#pragma once

// The editor's QGraphicsScene. It mirrors one scope of the bound graph
// description (the root items or one subgraph's contents) as items: an IO
// item per node or subgraph, a note item per note, a group item per group and
// a composite item per container. The description is its only model and it
// never edits it: the editor changes the description and calls refresh(),
// which reuses the items of elements it still finds (by ID), updates them in
// place, creates the items of new elements and deletes the rest.

#include <map>
#include <memory>

#include <QColor>
#include <QGraphicsScene>
#include <QPointer>
#include <QSet>

#include "graph/zkID.h"
#include "graph/zkQuorGraphDescription.h"
#include "zkQuorGraphItems.h"

class zkQuorTypeRegistry;

namespace ZK
{

class QuorGraphEditor;
class QuorGraphItem;
class QuorGraphIOItem;
class QuorGraphNoteItem;
class QuorGraphGroupItem;
class QuorGraphCompositeItem;

class QuorGraphEditorScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // Element ID to item. Entries are guarded: an entry whose item is gone
    // reads as null.
    struct ItemIndex
    {
        std::map<ID, QPointer<QuorGraphIOItem>> ioItems;
        std::map<ID, QPointer<QuorGraphNoteItem>> noteItems;
        std::map<ID, QPointer<QuorGraphCompositeItem>> scopeItems;  // nil: the shown scope
        std::map<ID, QPointer<QuorGraphGroupItem>> groupItems;

        QuorGraphIOItem* getIOItem(ID const& id) const;
        QuorGraphNoteItem* getNoteItem(ID const& id) const;
        QuorGraphCompositeItem* getScopeItem(ID const& id) const;
        QuorGraphGroupItem* getGroupItem(ID const& id) const;
        // The item of any kind; the first map holding the ID decides.
        QuorGraphItem* getItem(ID const& id) const;
    };

    explicit QuorGraphEditorScene(QuorGraphEditor* editor);
    ~QuorGraphEditorScene() override;

    QuorGraphEditor* graphEditor() const { return m_editor; }

    ID scopeId() const { return m_scopeId; }
    void setScopeId(ID const& id);
    bool showHeatMap() const { return m_showHeatMap; }
    void setShowHeatMap(bool show);

    ItemIndex const& itemIndex() const { return m_index; }

    // Synchronises the items with the description, then repaints.
    void refresh();
    // Deletes every item.
    void reset();
    // While suspended, refresh() leaves the items as they are; resuming does
    // not synchronise by itself.
    void suspendUpdates() { m_updatesSuspended = true; }
    void resumeUpdates() { m_updatesSuspended = false; }

    // The container of the shown scope; invalid when nothing is loaded or the
    // scope's element is gone.
    QuorGraphContainerDescription getRootScopeContainer() const;
    // Heat colour of a node or subgraph by its share of the evaluation time.
    QColor getHeatMapColor(ID const& id) const;
    // Union of the scene rectangles of the IO, note and group items of the IDs.
    QRectF getItemBoundingBox(QSet<ID> const& ids) const;

signals:
    void elementDoubleClicked(ZK::QuorGraphIOItem* item);
    void elementRightClicked(ZK::QuorGraphIOItem* item);
    void noteDoubleClicked(ZK::QuorGraphNoteItem* item);
    void noteRightClicked(ZK::QuorGraphNoteItem* item);
    void groupDoubleClicked(ZK::QuorGraphGroupItem* group);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void m_sync();
    QuorGraphCompositeItem* m_syncScope(ID const& id, QGraphicsItem* parent, ItemIndex& index);
    QuorGraphIOItem* m_syncIO(ID const& id, QGraphicsItem* parent, ItemIndex& index);
    QuorGraphNoteItem* m_syncNote(ID const& id, QGraphicsItem* parent, ItemIndex& index);
    QuorGraphGroupItem* m_syncGroup(ID const& id, QGraphicsItem* parent, ItemIndex& index);
    void m_updateIndex(ItemIndex& index);

    QuorGraphEditor* m_editor;
    std::shared_ptr<zkQuorTypeRegistry> m_registry;
    ID m_scopeId;
    bool m_showHeatMap = false;
    bool m_updatesSuspended = false;
    ItemIndex m_index;
};

} // namespace ZK
