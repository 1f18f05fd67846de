#include "zkQuorGraphEditorScene.h"

#include <algorithm>

#include <QGraphicsSceneMouseEvent>

#include "execution/zkQuorGraphStatistics.h"
#include "execution/zkQuorNodeInfo.h"
#include "framework/zkQuorTypeRegistry.h"
#include "zkQtUtils.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphItems.h"
#include "zkQuorUserDataStore.h"

namespace ZK
{

namespace
{

template <typename T>
T* lookup(std::map<ID, QPointer<T>> const& map, ID const& id)
{
    auto const found = map.find(id);
    return found == map.end() ? nullptr : found->second.data();
}

// Deletes the items of entries the new map no longer holds.
template <typename T>
void deleteVanished(std::map<ID, QPointer<T>> const& current, std::map<ID, QPointer<T>> const& next)
{
    for (auto const& entry : current)
    {
        if (next.count(entry.first) == 0 && entry.second)
            delete entry.second.data();
    }
}

// The item the current index holds for the ID, or a new one added to the
// scene; entered in the new index either way.
template <typename T>
T* reuseOrCreate(QGraphicsScene* scene, std::map<ID, QPointer<T>> const& current, std::map<ID, QPointer<T>>& next,
                 ID const& id)
{
    T* item = lookup(current, id);
    if (!item)
    {
        item = new T(id, nullptr);
        scene->addItem(item);
    }
    next[id] = item;
    return item;
}

Imath::V3f readVector(QuorGraphElementDescription const& element, char const* key)
{
    return element.asMetadata().getMetadata<Imath::V3f>(key, Imath::V3f(0.0f));
}

void placeAt(QGraphicsItem* item, QGraphicsItem* parent, Imath::V3f const& scenePosition)
{
    QPointF const point(scenePosition.x, scenePosition.y);
    item->setParentItem(parent);
    item->setPos(parent ? parent->mapFromScene(point) : point);
}

// "gui:color" as a colour (invalid outside 0 to 255), or the fallback.
QColor storedColor(QuorGraphElementDescription const& element, QColor const& fallback)
{
    QuorGraphMetadataDescription const metadata = element.asMetadata();
    if (!metadata.hasMetadata(GUIMetadata::CustomColor::key()))
        return fallback;
    return QtUtils::vecToColor(metadata.getMetadata<Imath::V3f>(GUIMetadata::CustomColor::key(), Imath::V3f(0.0f)));
}

} // namespace

// --- Item index

QuorGraphIOItem* QuorGraphEditorScene::ItemIndex::getIOItem(ID const& id) const { return lookup(ioItems, id); }
QuorGraphNoteItem* QuorGraphEditorScene::ItemIndex::getNoteItem(ID const& id) const { return lookup(noteItems, id); }
QuorGraphCompositeItem* QuorGraphEditorScene::ItemIndex::getScopeItem(ID const& id) const
{
    return lookup(scopeItems, id);
}
QuorGraphGroupItem* QuorGraphEditorScene::ItemIndex::getGroupItem(ID const& id) const
{
    return lookup(groupItems, id);
}

QuorGraphItem* QuorGraphEditorScene::ItemIndex::getItem(ID const& id) const
{
    if (ioItems.count(id))
        return getIOItem(id);
    if (noteItems.count(id))
        return getNoteItem(id);
    if (groupItems.count(id))
        return getGroupItem(id);
    if (scopeItems.count(id))
        return getScopeItem(id);
    return nullptr;
}

// --- Scene

QuorGraphEditorScene::QuorGraphEditorScene(QuorGraphEditor* editor)
    : QGraphicsScene(nullptr), m_editor(editor), m_registry(zkQuorTypeRegistry::global())
{
    setItemIndexMethod(QGraphicsScene::NoIndex);
    setSceneRect(-10000.0, -10000.0, 20000.0, 20000.0);
}

QuorGraphEditorScene::~QuorGraphEditorScene() = default;

void QuorGraphEditorScene::setScopeId(ID const& id)
{
    m_scopeId = id;
    refresh();
}

void QuorGraphEditorScene::setShowHeatMap(bool show)
{
    m_showHeatMap = show;
    refresh();
}

void QuorGraphEditorScene::refresh()
{
    m_sync();
    update();
}

void QuorGraphEditorScene::reset()
{
    ItemIndex empty;
    m_updateIndex(empty);
}

QuorGraphContainerDescription QuorGraphEditorScene::getRootScopeContainer() const
{
    std::shared_ptr<QuorGraphEditorContext> const context = m_editor ? m_editor->context() : nullptr;
    if (!context || !context->isLoaded())
        return QuorGraphContainerDescription();
    QuorGraphContainerDescription const root = context->graphDescription()->items();
    if (m_scopeId.isNil())
        return root;
    return root.getElement(m_scopeId, true).asContainer();
}

void QuorGraphEditorScene::m_sync()
{
    if (m_updatesSuspended)
        return;
    std::shared_ptr<QuorGraphEditorContext> const context = m_editor ? m_editor->context() : nullptr;
    if (!context || !context->isLoaded())
    {
        reset();
        return;
    }
    ItemIndex next;
    m_syncScope(ID(), nullptr, next);
    m_updateIndex(next);
}

QuorGraphCompositeItem* QuorGraphEditorScene::m_syncScope(ID const& id, QGraphicsItem* parent, ItemIndex& index)
{
    QuorGraphContainerDescription const scope = getRootScopeContainer();
    QuorGraphContainerDescription const container = id.isNil() ? scope : scope.getElement(id, true).asContainer();
    if (!container)
        return nullptr;
    QuorGraphCompositeItem* item = reuseOrCreate(this, m_index.scopeItems, index.scopeItems, id);
    item->setParentItem(parent);

    for (ID const& member : container.listItems(false))
    {
        switch (container.getElement(member, false).elementType())
        {
        case kElementNode:
        case kElementSubgraph:
            m_syncIO(member, item, index);
            break;
        case kElementNote:
            m_syncNote(member, item, index);
            break;
        case kElementGroup:
            m_syncGroup(member, item, index);
            break;
        default:
            break;
        }
    }
    return item;
}

QuorGraphIOItem* QuorGraphEditorScene::m_syncIO(ID const& id, QGraphicsItem* parent, ItemIndex& index)
{
    std::shared_ptr<QuorGraphEditorContext> const context = m_editor->context();
    QuorGraphElementDescription const element = getRootScopeContainer().getElement(id, true);
    if (!element)
        return nullptr;
    QuorGraphIOItem* item = reuseOrCreate(this, m_index.ioItems, index.ioItems, id);
    placeAt(item, parent, readVector(element, GUIMetadata::GraphPosition::key()));

    if (QuorGraphNodeDescription const node = element.asNode())
    {
        ID const root(context->graphDescription()->globals().getMetadata<std::string>("root", std::string()));
        TypeInfo const* info = m_registry->getTypeInfo(node.type());
        bool const sampler = info && info->kind == TypeInfo::kSampler;
        std::string const ignore =
            node.asParameters().getParameter("ignore").getValue<std::string>(std::string());

        item->setName(QString::fromStdString(node.name()));
        item->setTypeName(info ? QString::fromStdString(info->niceName) : QString());
        item->setColor(m_showHeatMap ? getHeatMapColor(id) : QuorGUIUtils::getNodeColor(context, id));
        item->setIsIgnored(ignore == "true" || ignore == "1");
        item->setIsRoot(id == root);
        item->setElementType(sampler ? QuorGraphIOItem::SamplerElement : QuorGraphIOItem::NodeElement);

        std::shared_ptr<zkQuorGraphStatistics> const statistics = context->statistics();
        std::shared_ptr<zkQuorNodeInfo> const record = statistics ? statistics->getNodeStatistics(id) : nullptr;
        item->setHasError(record && record->hasError);
        item->setToolTip(record && record->hasError ? QString::fromStdString(record->errorMessage) : QString());
    }
    else if (QuorGraphSubgraphDescription const subgraph = element.asSubgraph())
    {
        item->setName(QString::fromStdString(subgraph.name()));
        item->setTypeName(QStringLiteral("subgraph"));
        item->setColor(m_showHeatMap ? getHeatMapColor(id) : storedColor(element, QColor(100, 100, 180)));
        item->setIsIgnored(false);
        item->setIsRoot(false);
        item->setElementType(QuorGraphIOItem::SubgraphElement);
    }
    item->refresh();
    item->update();
    return item;
}

QuorGraphNoteItem* QuorGraphEditorScene::m_syncNote(ID const& id, QGraphicsItem* parent, ItemIndex& index)
{
    QuorGraphNoteDescription const note = getRootScopeContainer().getNote(id, true);
    if (!note)
        return nullptr;
    QuorGraphNoteItem* item = reuseOrCreate(this, m_index.noteItems, index.noteItems, id);
    placeAt(item, parent, readVector(note, GUIMetadata::GraphPosition::key()));
    item->setToolTip(QString::fromStdString(note.value()));
    item->update();
    return item;
}

QuorGraphGroupItem* QuorGraphEditorScene::m_syncGroup(ID const& id, QGraphicsItem* parent, ItemIndex& index)
{
    QuorGraphGroupDescription const group = getRootScopeContainer().getGroup(id, true);
    if (!group)
        return nullptr;
    QuorGraphGroupItem* item = reuseOrCreate(this, m_index.groupItems, index.groupItems, id);

    Imath::V3f const size = readVector(group, GUIMetadata::GraphSize::key());
    placeAt(item, parent, readVector(group, GUIMetadata::GraphPosition::key()));
    item->setSize(QSizeF(std::max(size.x, 100.0f), std::max(size.y, 60.0f)));
    item->setColor(storedColor(group, QColor(128, 128, 128)));
    item->setLabel(QString::fromStdString(group.label()));

    QuorGraphCompositeItem* content = m_syncScope(id, item, index);
    item->setContentItem(content);
    item->setCollapsed(group.asMetadata().getMetadata<bool>("gui:collapse", false));
    item->update();
    return item;
}

void QuorGraphEditorScene::m_updateIndex(ItemIndex& index)
{
    deleteVanished(m_index.ioItems, index.ioItems);
    deleteVanished(m_index.noteItems, index.noteItems);
    deleteVanished(m_index.scopeItems, index.scopeItems);
    deleteVanished(m_index.groupItems, index.groupItems);
    m_index = std::move(index);
}

QColor QuorGraphEditorScene::getHeatMapColor(ID const& id) const
{
    std::shared_ptr<QuorGraphEditorContext> const context = m_editor ? m_editor->context() : nullptr;
    if (!context || !context->isLoaded())
        return QColor(128, 128, 128);
    std::shared_ptr<zkQuorGraphStatistics> const statistics = context->statistics();
    QuorGraphContainerDescription const root = context->graphDescription()->items();
    QuorGraphElementDescription const element = root.getElement(id, true);

    auto timeOf = [&](ID const& node) {
        std::shared_ptr<zkQuorNodeInfo> const record = statistics ? statistics->getNodeStatistics(node) : nullptr;
        return record ? record->evaluationTime : 0.0f;
    };
    float time = 0.0f;
    if (element.elementType() == kElementNode)
        time = timeOf(id);
    else if (element.elementType() == kElementSubgraph)
    {
        for (ID const& node : element.asContainer().listNodes(true))
            time = std::max(time, timeOf(node));
    }
    // Without any recorded time every element counts as taking none.
    float const longest = statistics ? statistics->getLongestNodeEvaluation() : 0.0f;
    float const ratio = longest > 0.0f ? std::clamp(time / longest, 0.0f, 1.0f) : 0.0f;
    QColor color;
    color.setHsv(static_cast<int>((1.0f - ratio) * 160.0f + 20.0f), 255, static_cast<int>(ratio * 50.0f + 180.0f),
                 255);
    return color;
}

QRectF QuorGraphEditorScene::getItemBoundingBox(QSet<ID> const& ids) const
{
    QRectF box;
    for (ID const& id : ids)
    {
        QGraphicsItem* item = m_index.getIOItem(id);
        if (!item)
            item = m_index.getNoteItem(id);
        if (!item)
            item = m_index.getGroupItem(id);
        if (item)
            box = box.united(item->sceneBoundingRect());
    }
    return box;
}

void QuorGraphEditorScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mousePressEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    for (QGraphicsItem* item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder))
    {
        if (item->type() == QuorGraphItem::IOItemType)
        {
            emit elementRightClicked(static_cast<QuorGraphIOItem*>(item));
            return;
        }
        if (item->type() == QuorGraphItem::NoteItemType)
        {
            emit noteRightClicked(static_cast<QuorGraphNoteItem*>(item));
            return;
        }
        if (item->type() == QuorGraphItem::GroupItemType)
            return;
    }
}

void QuorGraphEditorScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    for (QGraphicsItem* item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder))
    {
        if (item->type() == QuorGraphItem::IOItemType)
        {
            emit elementDoubleClicked(static_cast<QuorGraphIOItem*>(item));
            break;
        }
        if (item->type() == QuorGraphItem::NoteItemType)
        {
            emit noteDoubleClicked(static_cast<QuorGraphNoteItem*>(item));
            break;
        }
        if (item->type() == QuorGraphItem::GroupItemType)
        {
            emit groupDoubleClicked(static_cast<QuorGraphGroupItem*>(item));
            break;
        }
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

} // namespace ZK
