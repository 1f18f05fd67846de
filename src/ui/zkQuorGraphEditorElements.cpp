// Selection, deletion, notes, group moves and the insertion point.

#include "zkQuorGraphEditor.h"

#include <cfloat>
#include <cmath>

#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"

namespace ZK
{

namespace
{
// The selected items of one kind, in the scene's selection order.
template <typename Item>
QList<Item*> selectedOfType(QGraphicsScene const* scene, int type)
{
    QList<Item*> found;
    for (QGraphicsItem* item : scene->selectedItems())
    {
        if (item->type() == type)
            found.append(static_cast<Item*>(item));
    }
    return found;
}
} // namespace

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

QList<ID> QuorGraphEditor::selectedItems() const
{
    QList<ID> ids;
    for (QuorGraphIOItem* item : selectedOfType<QuorGraphIOItem>(m_scene, QuorGraphItem::IOItemType))
        ids.append(item->id());
    return ids;
}

QList<QuorGraphItem*> QuorGraphEditor::getSelectedGraphItems() const
{
    QList<QuorGraphItem*> items;
    for (QGraphicsItem* item : m_scene->selectedItems())
    {
        if (auto* graphItem = dynamic_cast<QuorGraphItem*>(item))
            items.append(graphItem);
    }
    return items;
}

void QuorGraphEditor::deleteNode(ID const& id)
{
    if (!m_loaded())
        return;
    m_context->graphMutation()->deleteNode(id);
    recordUpdate(true);
}

void QuorGraphEditor::deleteNote(ID const& id)
{
    if (!m_loaded())
        return;
    m_context->graphMutation()->deleteNote(id);
    recordUpdate(true);
}

void QuorGraphEditor::deleteGroup(ID const& id)
{
    if (!m_loaded())
        return;
    m_context->graphMutation()->deleteGroup(id);
    recordUpdate(true);
}

void QuorGraphEditor::deleteSelectedIOs()
{
    for (QuorGraphIOItem* item : selectedOfType<QuorGraphIOItem>(m_scene, QuorGraphItem::IOItemType))
    {
        if (item->elementType() == QuorGraphIOItem::NodeElement || item->elementType() == QuorGraphIOItem::SamplerElement)
            deleteNode(item->id());
    }
}

void QuorGraphEditor::deleteSelectedNotes()
{
    for (QuorGraphNoteItem* item : selectedOfType<QuorGraphNoteItem>(m_scene, QuorGraphItem::NoteItemType))
        deleteNote(item->id());
}

void QuorGraphEditor::deleteSelectedGroups()
{
    for (QuorGraphGroupItem* item : selectedOfType<QuorGraphGroupItem>(m_scene, QuorGraphItem::GroupItemType))
        deleteGroup(item->id());
}

void QuorGraphEditor::deleteSelected()
{
    if (!m_loaded() || m_scene->selectedItems().isEmpty())
        return;
    beginTransaction();
    deleteSelectedIOs();
    deleteSelectedNotes();
    deleteSelectedGroups();
    recordUpdate(true);
    commitTransaction();
}

bool QuorGraphEditor::isVisible(ID const& id) const
{
    if (!m_loaded())
        return false;
    QuorGraphElementDescription const element = m_context->graphDescription()->items().getElement(id, true);
    if (!element)
        return false;
    QuorGraphElementDescription const owner = element.owner();
    if (owner.elementType() == kElementGroup)
        return !owner.asMetadata().getMetadata<bool>("gui:collapse", false);
    return true;
}

ID QuorGraphEditor::createNote()
{
    if (!m_loaded())
        return ID();
    beginTransaction();
    ID const id = m_context->graphMutation()->createNote(std::string(), m_scopeId);
    QPointF position = getInsertionPoint(QSizeF(-1.0, -1.0));
    QList<QGraphicsItem*> const selected = m_scene->selectedItems();
    if (!selected.isEmpty())
    {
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
    if (QuorGraphNoteItem* item = m_scene->itemIndex().getNoteItem(id))
    {
        m_scene->clearSelection();
        item->setSelected(true);
    }
    return id;
}

void QuorGraphEditor::moveGroup(ID const& id, Imath::V3f const& position)
{
    if (!m_loaded())
        return;
    QuorGraphGroupDescription group = m_context->graphDescription()->items().getGroup(id, true);
    if (!group)
        return;
    char const* const key = GUIMetadata::GraphPosition::key();
    Imath::V3f const old = group.asMetadata().getMetadata<Imath::V3f>(key, Imath::V3f(0.0f));
    QuorGraphContainerDescription const members = group.asContainer();
    for (ID const& member : members.listItems(true))
    {
        QuorGraphMetadataDescription metadata = members.getElement(member, true).asMetadata();
        if (metadata.hasMetadata(key))
            metadata.setMetadata<Imath::V3f>(key, metadata.getMetadata<Imath::V3f>(key, old) - old + position);
    }
    group.asMetadata().setMetadata<Imath::V3f>(key, position);
}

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
    if (!m_loaded())
        return QPointF(0.0, 0.0);
    QPointF point = m_view->mapToScene(m_view->geometry().center());
    if (size.width() != 0.0 || size.height() != 0.0)
        point -= QPointF(size.width() / 2.0, size.height() / 2.0);
    while (!checkInsertionRect(QRectF(point, size), 20.0f))
        point += QPointF(20.0, 20.0);
    return point;
}

} // namespace ZK
