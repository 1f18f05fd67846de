// Selection, deletion, root and ignore switches, notes, positions and
// dragging, group moves and the insertion point.

#include "zkQuorGraphEditor.h"

#include <cfloat>
#include <cmath>

#include "graph/zkQuorGraphMutation.h"
#include "zkQuorGraphElementIndex.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"

namespace ZK
{


// Adds to the current selection instead of replacing it; a caller that wants only these items
// calls clearSelection first. Ids without an IO item in the index are skipped.
void QuorGraphEditor::selectItems(QList<ID> const& ids)
{
    for (ID const& id : ids)
    {
        if (QuorGraphIOItem* item = m_scene->itemIndex().getIOItem(id))
            item->setSelected(true);
    }
}

void QuorGraphEditor::deselectItems(QList<ID> const& ids)
{
    for (ID const& id : ids)
    {
        if (QuorGraphIOItem* item = m_scene->itemIndex().getIOItem(id))
            item->setSelected(false);
    }
}

void QuorGraphEditor::clearSelection() { m_scene->clearSelection(); }

// Only IO items are reported: selected notes, groups and arrows are left out, so an empty list
// does not mean that nothing is selected.
QList<ID> QuorGraphEditor::selectedItems() const
{
    QList<ID> ids;
    for (QuorGraphIOItem* item : m_scene->selectedItemsOfType<QuorGraphIOItem>(QuorGraphItem::IOItemType))
        ids.append(item->id());
    return ids;
}

QList<QuorGraphItem*> QuorGraphEditor::getSelectedGraphItems() const
{
    QList<QuorGraphItem*> items;
    for (QGraphicsItem* item : m_scene->selectedItems())
    {
        // The scene can hold other graphics items as well; the cast drops those that are not graph
        // items.
        if (auto* graphItem = dynamic_cast<QuorGraphItem*>(item))
            items.append(graphItem);
    }
    return items;
}

void QuorGraphEditor::deleteNode(ID const& id)
{
    if (!isBound())
        return;
    m_context->graphMutation()->deleteNode(id);
    recordUpdate(true);
}

void QuorGraphEditor::deleteNote(ID const& id)
{
    if (!isBound())
        return;
    m_context->graphMutation()->deleteNote(id);
    recordUpdate(true);
}

void QuorGraphEditor::deleteGroup(ID const& id)
{
    if (!isBound())
        return;
    m_context->graphMutation()->deleteGroup(id);
    recordUpdate(true);
}

// The nodes go together: deleting them one by one would walk the whole
// description for each one's connections.
void QuorGraphEditor::deleteSelectedIOs()
{
    if (!isBound())
        return;
    std::vector<ID> nodes;
    for (QuorGraphIOItem* item : m_scene->selectedItemsOfType<QuorGraphIOItem>(QuorGraphItem::IOItemType))
    {
        // IO items of any other element type stay in place even when selected.
        if (item->elementType() == QuorGraphIOItem::NodeElement || item->elementType() == QuorGraphIOItem::SamplerElement)
            nodes.push_back(item->id());
    }
    // Nothing collected means no edit, so no update is recorded either.
    if (nodes.empty())
        return;
    m_context->graphMutation()->deleteNodes(nodes);
    recordUpdate(true);
}

void QuorGraphEditor::deleteSelectedNotes()
{
    for (QuorGraphNoteItem* item : m_scene->selectedItemsOfType<QuorGraphNoteItem>(QuorGraphItem::NoteItemType))
        deleteNote(item->id());
}

void QuorGraphEditor::deleteSelectedGroups()
{
    for (QuorGraphGroupItem* item : m_scene->selectedItemsOfType<QuorGraphGroupItem>(QuorGraphItem::GroupItemType))
        deleteGroup(item->id());
}

void QuorGraphEditor::deleteSelected()
{
    if (!isBound() || m_scene->selectedItems().isEmpty())
        return;
    beginTransaction();
    // Arrows go first, while the elements their target ids name are still in the description. Each
    // step reads the scene's selection again for its own item type, and the one transaction around
    // them holds all the edits.
    deleteSelectedArrows();
    deleteSelectedIOs();
    deleteSelectedNotes();
    deleteSelectedGroups();
    recordUpdate(true);
    commitTransaction();
}

void QuorGraphEditor::deleteConnection(ID const& target)
{
    if (!isBound())
        return;
    // The target id alone identifies the connection; the source is not needed.
    m_context->graphMutation()->disconnect(target);
    recordUpdate(true);
}

void QuorGraphEditor::deleteSelectedArrows()
{
    for (QuorGraphArrowItem* arrow : m_scene->selectedItemsOfType<QuorGraphArrowItem>(QuorGraphItem::ArrowItemType))
        deleteConnection(arrow->targetId());
}

void QuorGraphEditor::setRootNode(ID const& id)
{
    if (!isBound())
        return;
    m_context->graphMutation()->setRootNode(id);
    recordUpdate(true);
}

void QuorGraphEditor::setIgnoreNode(ID const& id, bool ignore)
{
    if (!isBound())
        return;
    m_context->graphMutation()->setIgnoreNode(id, ignore);
    recordUpdate(true);
}

void QuorGraphEditor::toggleSwitchClicked(QuorGraphToggleSwitchItem* toggle)
{
    if (!isBound() || !toggle)
        return;
    QGraphicsItem* parent = toggle->parentItem();
    if (!parent || parent->type() != QuorGraphItem::IOItemType)
        return;
    auto* io = static_cast<QuorGraphIOItem*>(parent);
    if (toggle->toggleType() == QuorGraphToggleSwitchItem::RootToggle)
    {
        // The root switch acts on the clicked node only, whatever else is selected.
        setRootNode(io->id());
        return;
    }
    if (toggle->toggleType() != QuorGraphToggleSwitchItem::IgnoreToggle)
        return;
    // The clicked node, then, when it is selected, every selected node (the
    // clicked one again) takes its new state, each as a step of its own.
    bool const ignore = !toggle->on();
    // Everything needed from the items is copied before the first edit. Past that point only ids
    // are used, so the loop does not depend on what the recorded updates do to the scene's items.
    // With A clicked while A and B are selected, setIgnoreNode runs three times: A, then A and B
    // in selection order.
    ID const clicked = io->id();
    bool const selected = io->isSelected();
    QList<ID> ids;
    if (selected)
    {
        for (QuorGraphIOItem* item : m_scene->selectedItemsOfType<QuorGraphIOItem>(QuorGraphItem::IOItemType))
            ids.append(item->id());
    }
    setIgnoreNode(clicked, ignore);
    for (ID const& id : ids)
        setIgnoreNode(id, ignore);
}

// --- Positions and dragging

namespace
{
// Stores whole numbers as a float vector with z at 0, the form used for both positions and sizes.
// A null element is skipped, so callers may pass the result of a failed lookup.
void writeVector(QuorGraphElementDescription const& element, char const* key, int x, int y)
{
    if (element)
        element.asMetadata().setMetadata<Imath::V3f>(key, Imath::V3f(float(x), float(y), 0.0f));
}

// The scene position of the item, truncated toward zero, into "gui:pos";
// a group's direct members too.
void storeItemPosition(QuorGraphItem* item, QuorGraphElementIndex const& elements)
{
    int const type = item->type();
    if (type != QuorGraphItem::IOItemType && type != QuorGraphItem::NoteItemType &&
        type != QuorGraphItem::GroupItemType)
        return;
    // The scene position is used because an item inside a group has a pos() relative to its
    // parent. Truncation turns 12.7 into 12 and -12.7 into -12.
    QPointF const p = item->scenePos();
    writeVector(elements.find(item->id()), GUIMetadata::GraphPosition::key(), int(p.x()), int(p.y()));
    if (type != QuorGraphItem::GroupItemType)
        return;
    if (QuorGraphCompositeItem* content = static_cast<QuorGraphGroupItem*>(item)->contentItem())
    {
        // Only direct children are visited: a group nested in this one gets its own place stored,
        // but its members do not.
        for (QGraphicsItem* child : content->childItems())
        {
            if (auto* member = dynamic_cast<QuorGraphItem*>(child))
            {
                QPointF const q = member->scenePos();
                writeVector(elements.find(member->id()), GUIMetadata::GraphPosition::key(), int(q.x()), int(q.y()));
            }
        }
    }
}
} // namespace

void QuorGraphEditor::setElementPosition(ID const& id, int x, int y)
{
    if (!isBound())
        return;
    writeVector(m_context->graphDescription()->items().getElement(id, true), GUIMetadata::GraphPosition::key(), x, y);
    // Naming the element limits the record to it; dragEnded passes null instead where a full
    // synchronisation is needed.
    recordEdit(false, &id);
}

void QuorGraphEditor::setElementSize(ID const& id, int width, int height)
{
    if (!isBound())
        return;
    writeVector(m_context->graphDescription()->items().getElement(id, true), GUIMetadata::GraphSize::key(), width,
                height);
    recordUpdate(false);
}

void QuorGraphEditor::saveItemPosition(QuorGraphItem* item)
{
    if (!isBound() || !item)
        return;
    storeItemPosition(item, QuorGraphElementIndex(m_context->graphDescription()->items()));
    recordUpdate(false);
}

void QuorGraphEditor::dragStarted()
{
    // A drag that is still open is committed first, so each drag has a transaction of its own.
    // dragEnded commits the one begun here, and itemDragged ignores moves unless the flag is set.
    if (m_dragging)
        commitTransaction();
    beginTransaction();
    m_dragging = true;
}

void QuorGraphEditor::dragEnded(QList<QuorGraphItem*> const& items, QuorGraphGroupItem* dropTarget)
{
    if (!isBound())
        return;
    m_dragging = false;
    // A nil target stands for a drop outside any group.
    ID const target = dropTarget ? dropTarget->id() : ID();
    QuorGraphElementIndex const elements(m_context->graphDescription()->items());
    // Items qualify for a change of group when they all come from the same
    // container and none of them is a group. The shown scope counts as no
    // group at all.
    bool qualifies = true;
    // Comparable with target because owners equal to the shown scope are turned into nil. A node
    // lying directly in the scope and dropped on no group gives nil on both sides, so it is not
    // regrouped.
    ID commonOwner;
    for (int i = 0; i < items.size(); ++i)
    {
        QuorGraphItem* item = items[i];
        // The place is stored whether or not the item changes group. Regrouping waits until the
        // loop is done, since a later item can still rule it out for all of them.
        storeItemPosition(item, elements);
        ID owner = elements.find(item->id()).owner().id();
        if (owner == m_scopeId)
            owner = ID();
        if (i == 0)
            commonOwner = owner;
        else if (owner != commonOwner)
            qualifies = false;
        if (item->type() == QuorGraphItem::GroupItemType)
            qualifies = false;
    }
    // Two nodes from group G dropped on group H are regrouped; dropped back on G they only move.
    // One node from G together with one from the scope also only move, because their owners
    // differ.
    bool const regrouped = qualifies && commonOwner != target;
    if (regrouped)
    {
        for (QuorGraphItem* item : items)
        {
            if (target.isNil())
                moveToScope(item->id());
            else
                m_context->graphMutation()->setElementGroup(item->id(), target);
        }
        // Runs after every item has joined, so that the group is fitted once to its full set of
        // members.
        if (!target.isNil())
            expandGroupToFit(target);
    }
    if (regrouped || !m_transaction || items.isEmpty())
        recordUpdate(false);
    else
    {
        // Moved and nothing more. A group's move stores its members' places
        // too, which only a full synchronisation takes up.
        for (QuorGraphItem* item : items)
        {
            ID const id = item->id();
            recordEdit(false, item->type() == QuorGraphItem::GroupItemType ? nullptr : &id);
        }
    }
    commitTransaction();
}

void QuorGraphEditor::itemDragged(QGraphicsItem* graphicsItem)
{
    if (!isBound() || !m_dragging)
        return;
    auto* item = dynamic_cast<QuorGraphItem*>(graphicsItem);
    if (!item || item->id().isNil())
        return;
    // Both setters below record a change, so the scene's updates are held until the item's edits
    // are complete. Suspend and resume must stay paired: do not return between them.
    m_scene->suspendUpdates();
    QPointF const p = item->scenePos();
    setElementPosition(item->id(), int(p.x()), int(p.y()));
    // For a group the size is written too. Its members' places are not written during the drag;
    // dragEnded stores them.
    if (item->type() == QuorGraphItem::GroupItemType)
    {
        QSizeF const size = static_cast<QuorGraphGroupItem*>(item)->size();
        setElementSize(item->id(), int(size.width()), int(size.height()));
    }
    m_scene->resumeUpdates();
}

// Takes an element out of its group and into the scope being shown. It does not check isBound()
// itself, so callers must have done so.
void QuorGraphEditor::moveToScope(ID const& id)
{
    QuorGraphMutation* mutation = m_context->graphMutation();
    if (m_scopeId.isNil())
        mutation->setElementGroup(id, ID());
    else
    {
        // Out of a group inside a shown subgraph: back into that subgraph,
        // not out to the top level.
        int const kind = m_context->graphDescription()->items().getElement(id, true).elementType();
        // Elements of other kinds, groups among them, keep their owner.
        if (kind == kElementNode || kind == kElementNote || kind == kElementSubgraph)
            mutation->setElementSubgraph(id, m_scopeId);
    }
}

bool QuorGraphEditor::isVisible(ID const& id) const
{
    if (!isBound())
        return false;
    QuorGraphElementDescription const element = m_context->graphDescription()->items().getElement(id, true);
    if (!element)
        return false;
    // Only the immediate owner is examined: an element is hidden when that owner is a collapsed
    // group. A group without the collapse entry counts as open.
    QuorGraphElementDescription const owner = element.owner();
    if (owner.elementType() == kElementGroup)
        return !owner.asMetadata().getMetadata<bool>("gui:collapse", false);
    return true;
}

ID QuorGraphEditor::createNote()
{
    if (!isBound())
        return ID();
    beginTransaction();
    ID const id = m_context->graphMutation()->createNote(std::string(), m_scopeId);
    QPointF position = getInsertionPoint(QSizeF(-1.0, -1.0));
    QList<QGraphicsItem*> const selected = m_scene->selectedItems();
    if (!selected.isEmpty())
    {
        // The note goes 35 units above the top left corner of the selection. Items at (100, 200)
        // and (40, 260) give left 40 and top 200, so the note lands at (40, 165).
        qreal left = FLT_MAX;
        qreal top = FLT_MAX;
        for (QGraphicsItem* item : selected)
        {
            left = std::min(left, item->scenePos().x());
            top = std::min(top, item->scenePos().y());
        }
        position = QPointF(left, top - 35.0);
    }
    QuorGraphNoteDescription note = m_context->graphDescription()->items().getNote(id, true);
    note.asMetadata().setMetadata<Imath::V3f>(GUIMetadata::GraphPosition::key(),
                                              Imath::V3f(float(position.x()), float(position.y()), 0.0f));
    recordUpdate(false);
    commitTransaction();
    // Looked up by id after the commit. If the scene has no item for the note, the selection is
    // left alone and the id is still returned.
    if (QuorGraphNoteItem* item = m_scene->itemIndex().getNoteItem(id))
    {
        m_scene->clearSelection();
        item->setSelected(true);
    }
    return id;
}

// Moves a group in the description and shifts its members by the same amount, keeping their
// layout. It records no update itself.
void QuorGraphEditor::moveGroup(ID const& id, Imath::V3f const& position)
{
    if (!isBound())
        return;
    QuorGraphGroupDescription group = m_context->graphDescription()->items().getGroup(id, true);
    if (!group)
        return;
    char const* const key = GUIMetadata::GraphPosition::key();
    // Read before the new position is written, since every member's shift is measured from it.
    // With the group going from (100, 50) to (130, 40), a member at (120, 80) ends at (150, 70).
    Imath::V3f const old = group.asMetadata().getMetadata<Imath::V3f>(key, Imath::V3f(0.0f));
    QuorGraphContainerDescription const members = group.asContainer();
    for (ID const& member : members.listItems(true))
    {
        QuorGraphMetadataDescription metadata = members.getElement(member, true).asMetadata();
        // A member that has no stored position is not given one.
        if (metadata.hasMetadata(key))
            metadata.setMetadata<Imath::V3f>(key, metadata.getMetadata<Imath::V3f>(key, old) - old + position);
    }
    group.asMetadata().setMetadata<Imath::V3f>(key, position);
}

// Reports whether a corner is free. An IO item blocks it only if its shape meets the rectangle and
// its scene position lies closer than radius to the top left corner; overlap alone is accepted.
// With radius 20, an offset of (12, 15) is about 19.2 away and blocks, while (20, 0) does not.
bool QuorGraphEditor::checkInsertionRect(QRectF const& rect, float radius) const
{
    for (QGraphicsItem* item : m_scene->items(rect, Qt::IntersectsItemShape, Qt::DescendingOrder))
    {
        if (item->type() != QuorGraphItem::IOItemType)
            continue;
        QPointF const offset = item->scenePos() - rect.topLeft();
        if (std::hypot(offset.x(), offset.y()) < radius)
            return false;
    }
    return true;
}

QPointF QuorGraphEditor::getInsertionPoint(QSizeF const& size) const
{
    if (!isBound())
        return QPointF(0.0, 0.0);
    QPointF point = m_view->mapToScene(m_view->geometry().center());
    // Centres an element of this size on the point: 100 by 100 moves the corner by 50 each way. A
    // zero size leaves the point as it is.
    if (size.width() != 0.0 || size.height() != 0.0)
        point -= QPointF(size.width() / 2.0, size.height() / 2.0);
    // One diagonal step is about 28.3 units, more than the radius of 20, so a single step clears a
    // node standing exactly on the point. Further steps follow while other nodes are in the way.
    while (!checkInsertionRect(QRectF(point, size), 20.0f))
        point += QPointF(20.0, 20.0);
    return point;
}

} // namespace ZK
