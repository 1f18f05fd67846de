#include "zkQuorGraphEditorScene.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QMetaMethod>
#include <QPainter>

#include "framework/zkQuorNodeInfo.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphStatistics.h"
#include "zkQtUtils.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorTheme.h"
#include "zkQuorGraphElementIndex.h"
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

// Gathers the items of entries the new map no longer holds.
template <typename T>
void gatherVanished(std::map<ID, QPointer<T>> const& current, std::map<ID, QPointer<T>> const& next,
                    std::vector<QPointer<QuorGraphItem>>& vanished)
{
    for (auto const& entry : current)
    {
        if (next.count(entry.first) == 0 && entry.second)
            vanished.emplace_back(entry.second.data());
    }
}

// The item the current index holds for the ID, or a new one with the theme
// in the scene under the parent; entered in the new index either way. A new
// item is made a child at once: the scene drops top-level items one by one
// from a list, which would make building a large scene quadratic.
template <typename T>
T* reuseOrCreate(QGraphicsScene* scene, std::shared_ptr<QuorGraphEditorTheme> const& theme,
                 std::map<ID, QPointer<T>> const& current, std::map<ID, QPointer<T>>& next, ID const& id,
                 QGraphicsItem* parent)
{
    T* item = lookup(current, id);
    if (!item)
    {
        item = new T(id, nullptr);
        if constexpr (!std::is_same_v<T, QuorGraphCompositeItem>)
            item->setTheme(theme);
        if (parent)
            item->setParentItem(parent);
        else
            scene->addItem(item);
    }
    next[id] = item;
    return item;
}

Imath::V3f readVector(QuorGraphElementDescription const& element, char const* key)
{
    return element.asMetadata().getMetadata<Imath::V3f>(key, Imath::V3f(0.0f));
}

// Parents the item first, so that the scene position maps through the
// parent's final place; true when the item moved or changed parent.
bool placeAt(QGraphicsItem* item, QGraphicsItem* parent, Imath::V3f const& scenePosition)
{
    QPointF const point(scenePosition.x, scenePosition.y);
    bool const reparented = item->parentItem() != parent;
    item->setParentItem(parent);
    QPointF const place = parent ? parent->mapFromScene(point) : point;
    bool const moved = reparented || item->pos() != place;
    item->setPos(place);
    return moved;
}

// "gui:color" as a colour (invalid outside 0 to 255), or the fallback.
QColor storedColor(QuorGraphElementDescription const& element, QColor const& fallback)
{
    QuorGraphMetadataDescription const metadata = element.asMetadata();
    if (!metadata.hasMetadata(GUIMetadata::CustomColor::key()))
        return fallback;
    return QtUtils::vecToColor(metadata.getMetadata<Imath::V3f>(GUIMetadata::CustomColor::key(), Imath::V3f(0.0f)));
}

// The node or subgraph a port belongs to: a ref's holder (nodes and
// subgraphs alike), a parameter's element.
QuorGraphElementDescription portOwner(QuorGraphElementDescription const& port)
{
    if (port.elementType() == kElementRef)
    {
        QuorGraphElementDescription const holder(port.handle().parent().parent());
        int const kind = holder.elementType();
        return kind == kElementNode || kind == kElementSubgraph ? holder : QuorGraphElementDescription();
    }
    return port.owner();
}

ID rootNodeId(QuorGraphDescription const& description)
{
    std::string const text = description.globals().getMetadata<std::string>("root", std::string());
    if (text.empty() || text == "-")
        return ID();
    return ID(text);
}

} // namespace

// What one synchronisation builds and looks up: the new index, every
// element of the shown scope by ID (keeping the synchronisation linear in
// the size of the scope), and the parameter descriptions of each type by name.
struct QuorGraphEditorScene::SyncState
{
    explicit SyncState(QuorGraphContainerDescription const& scope) : elements(scope) {}

    ParameterInfo const* parameterInfo(TypeInfo const* info, std::string const& name)
    {
        auto& byName = parameterInfos[info];
        if (byName.empty())
        {
            for (ParameterInfo const& parameter : info->parameters)
                byName.emplace(parameter.name, &parameter);
        }
        auto const found = byName.find(name);
        return found == byName.end() ? nullptr : found->second;
    }

    // The fill of a node without a colour of its own depends on its type
    // alone: looked up (saved colour files, the registry) once per type.
    QColor nodeColor(QuorGraphElementDescription const& element, std::string const& type)
    {
        if (element.asMetadata().hasMetadata(GUIMetadata::CustomColor::key()))
            return QuorGUIUtils::getNodeColor(context, element);
        auto found = typeColors.find(type);
        if (found == typeColors.end())
            found = typeColors.emplace(type, QuorGUIUtils::getNodeColor(context, element)).first;
        return found->second;
    }

    ItemIndex index;
    int changes = 0;  // items moved, re-parented or deleted
    int created = 0;  // node items and wires made
    QuorGraphElementIndex elements;
    std::unordered_map<std::string, QColor> typeColors;
    std::map<TypeInfo const*, std::unordered_map<std::string, ParameterInfo const*>> parameterInfos;
    ID root;
    std::shared_ptr<QuorGraphEditorContext> context;

    // Whether the element may have an item: every item is found by its
    // element's ID, so an element without one (old or hand-written text)
    // gets none, and of elements sharing an ID only the first in document
    // order does, as lookups by ID find that one. Giving a second element the
    // same item would make it (or its group's content) its own ancestor.
    bool claim(ID const& id) { return !id.isNil() && claimed.insert(id).second; }

private:
    std::unordered_set<ID> claimed;
};

QPointF constrainBoundingBox(QRectF const& rect, QRectF const& bounds)
{
    double x = 0.0;
    double y = 0.0;
    if (rect.right() > bounds.right())
        x = bounds.right() - rect.right();
    if (bounds.left() > rect.left())
        x = bounds.left() - rect.left();
    if (bounds.top() > rect.top())
        y = bounds.top() - rect.top();
    if (rect.bottom() > bounds.bottom())
        y = bounds.bottom() - rect.bottom();
    return QPointF(float(x), float(y));
}

// --- Item index

QuorGraphIOItem* QuorGraphEditorScene::ItemIndex::getIOItem(ID const& id) const { return lookup(ioItems, id); }
QuorGraphIOPortItem* QuorGraphEditorScene::ItemIndex::getIOPortItem(ID const& id) const
{
    return lookup(portItems, id);
}
QuorGraphNoteItem* QuorGraphEditorScene::ItemIndex::getNoteItem(ID const& id) const { return lookup(noteItems, id); }
QuorGraphCompositeItem* QuorGraphEditorScene::ItemIndex::getScopeItem(ID const& id) const
{
    return lookup(scopeItems, id);
}
QuorGraphGroupItem* QuorGraphEditorScene::ItemIndex::getGroupItem(ID const& id) const
{
    return lookup(groupItems, id);
}
QuorGraphArrowItem* QuorGraphEditorScene::ItemIndex::getInputArrow(ID const& id) const
{
    return lookup(inputArrows, id);
}

QList<QuorGraphArrowItem*> QuorGraphEditorScene::ItemIndex::getOutputArrows(ID const& id) const
{
    QList<QuorGraphArrowItem*> arrows;
    auto const range = outputArrows.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        arrows.append(it->second.data());
    return arrows;
}

QuorGraphItem* QuorGraphEditorScene::ItemIndex::getItem(ID const& id) const
{
    if (ioItems.count(id))
        return getIOItem(id);
    if (portItems.count(id))
        return getIOPortItem(id);
    if (noteItems.count(id))
        return getNoteItem(id);
    if (groupItems.count(id))
        return getGroupItem(id);
    if (scopeItems.count(id))
        return getScopeItem(id);
    if (inputArrows.count(id))
        return getInputArrow(id);
    return nullptr;
}

// --- Scene

QuorGraphEditorScene::QuorGraphEditorScene(QuorGraphEditor* editor)
    : QGraphicsScene(nullptr), m_theme(QuorGraphEditorTheme::Default), m_editor(editor),
      m_registry(zkQuorTypeRegistry::global())
{
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // Left to itself, Qt gives its index more areas the more items the
    // scene holds, and files each item in every area its bounds meet. A
    // wire between two nodes far apart (a graph placed by hand) meets a
    // share of all the areas: filing, moving and removing the wires, and
    // the index's memory, would then grow with the square of the graph's
    // size. A fixed number of areas keeps them in proportion to it.
    setBspTreeDepth(kIndexDepth);
    setSceneRect(-10000.0, -10000.0, 20000.0, 20000.0);
    // A new scene has a repaint of its whole area pending until the event
    // loop runs. Until then Qt takes no note of the items that change, yet
    // the marks their changes leave stay behind once that repaint is done:
    // a graph bound at once (as a host binds it with the editor it creates)
    // would have the next change of any single item report every item as
    // changed, a repaint of the whole view. Delivered now, the repaint
    // leaves the items' changes to be noted and consumed as usual.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    connect(this, &QuorGraphEditorScene::ioPortClicked, this, &QuorGraphEditorScene::handleIOPortClicked);
}

QuorGraphEditorScene::~QuorGraphEditorScene()
{
    // The items go before the scene's members that they read while dying.
    clear();
}

void QuorGraphEditorScene::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    m_theme = theme;
    refresh();
}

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

void QuorGraphEditorScene::refresh() { syncGraph(); }

void QuorGraphEditorScene::reset()
{
    ItemIndex empty;
    updateIndex(empty, 0);
    restoreAreaIndex();
    m_itemsBounds = QRectF();
}

void QuorGraphEditorScene::noteChange(SyncState& state)
{
    if (++state.changes == kManyChanges)
        dropAreaIndex();
}

// Qt files an item again in its index of areas at each move and takes it
// out at its deletion, each time looking through the areas it meets: for
// thousands of items (a layout, a paste, an undo of either, a graph
// deleted) that costs more than filing every item again at once.
void QuorGraphEditorScene::dropAreaIndex()
{
    if (itemIndexMethod() == QGraphicsScene::BspTreeIndex)
        setItemIndexMethod(QGraphicsScene::NoIndex);
}

void QuorGraphEditorScene::restoreAreaIndex()
{
    if (itemIndexMethod() == QGraphicsScene::BspTreeIndex)
        return;
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    setBspTreeDepth(kIndexDepth);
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

// The context to synchronise with; null while suspended or when nothing is
// loaded (the items are then deleted).
std::shared_ptr<QuorGraphEditorContext> QuorGraphEditorScene::syncContext()
{
    if (m_updatesSuspended)
        return nullptr;
    std::shared_ptr<QuorGraphEditorContext> const context = m_editor ? m_editor->context() : nullptr;
    if (context && context->isLoaded())
        return context;
    reset();
    return nullptr;
}

void QuorGraphEditorScene::syncGraph()
{
    std::shared_ptr<QuorGraphEditorContext> const context = syncContext();
    if (!context)
        return;
    QuorGraphContainerDescription const scope = getRootScopeContainer();
    SyncState state(scope);
    state.context = context;
    state.root = rootNodeId(*context->graphDescription());

    syncScope(ID(), scope, nullptr, state);
    for (auto const& entry : state.index.ioItems)
    {
        QuorGraphIOItem* item = entry.second.data();
        if (!item)
            continue;
        for (QuorGraphIOPort const& port : item->portLayout().getCombinedInputPorts())
            syncArrow(port.id, item->parentItem(), state);
    }
    for (auto const& entry : state.index.inputArrows)
    {
        if (entry.second)
            updateArrowPosition(entry.second.data(), state.index);
    }
    updateIndex(state.index, state.changes);
    restoreAreaIndex();
    // Qt readies new items for drawing when its event loop next runs, and
    // until then looks each one up in a list of all of them when it goes: a
    // script that makes thousands and deletes them before the loop runs (or
    // an undo of a paste) would take quadratic time. Readied now, they go
    // at once.
    if (state.created >= kManyChanges)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QRectF needed;
    auto unite = [&needed](auto const& items) {
        for (auto const& entry : items)
        {
            if (entry.second)
                needed |= entry.second->sceneBoundingRect();
        }
    };
    unite(m_index.ioItems);
    unite(m_index.noteItems);
    unite(m_index.groupItems);
    m_itemsBounds = needed;
    growSceneRect();
    // Qt files the items in its index of the scene's areas only when it is
    // first asked for the items of an area, and files all of them again
    // after the scene's rectangle changed: for a large graph tens of
    // milliseconds. A view zoomed out far enough draws from its own list of
    // items and never asks, so that cost would otherwise fall on the first
    // edit or search keystroke after opening, whose drawing of a few small
    // areas asks. Asked here, the synchronisation pays it.
    items(QPointF());
}

void QuorGraphEditorScene::refreshPositions(std::vector<ID> const& ids)
{
    if (!syncContext())
        return;
    QuorGraphContainerDescription const scope = getRootScopeContainer();
    // One element is looked up directly; an index pays off for more.
    std::unique_ptr<QuorGraphElementIndex> const elements =
        ids.size() > 1 ? std::make_unique<QuorGraphElementIndex>(scope) : nullptr;
    std::vector<std::pair<QGraphicsItem*, QuorGraphElementDescription>> moves;
    for (ID const& id : ids)
    {
        QGraphicsItem* item = m_index.getIOItem(id);
        if (!item)
            item = m_index.getNoteItem(id);
        QuorGraphElementDescription const element =
            !item ? QuorGraphElementDescription() : elements ? elements->find(id) : scope.getElement(id, true);
        if (!element)
        {
            syncGraph();
            return;
        }
        moves.emplace_back(item, element);
    }
    if (moves.size() >= std::size_t(kManyChanges))
        dropAreaIndex();
    for (auto const& [item, element] : moves)
    {
        placeAt(item, item->parentItem(), readVector(element, GUIMetadata::GraphPosition::key()));
        updateArrowPositionsForItem(item, m_index);
        m_itemsBounds |= item->sceneBoundingRect();
    }
    restoreAreaIndex();
    growSceneRect();
}

// The scene starts 20,000 units wide and grows with its items, with room to
// pan beyond them, so that every element can be scrolled to and framed. It
// never shrinks, so the view does not jump when elements go. The bounds of
// the items are taken at each synchronisation and grow as items move.
void QuorGraphEditorScene::growSceneRect()
{
    QRectF needed = m_itemsBounds;
    if (needed.isNull())
        return;
    // Room around the items to frame them in a view of any shape: a view
    // never shows more of the scene than its rectangle holds.
    qreal const margin = 5000.0 + std::max(needed.width(), needed.height());
    needed.adjust(-margin, -margin, margin, margin);
    if (!sceneRect().contains(needed))
        setSceneRect(sceneRect().united(needed));
}

QuorGraphCompositeItem* QuorGraphEditorScene::syncScope(ID const& id, QuorGraphContainerDescription const& container,
                                                          QGraphicsItem* parent, SyncState& state)
{
    if (!container)
        return nullptr;
    // The shown scope's members are top-level items: the scene's index then
    // finds the members in view, and only theirs are the children it visits.
    QuorGraphCompositeItem* item = nullptr;
    if (!id.isNil())
    {
        item = reuseOrCreate(this, nullptr, m_index.scopeItems, state.index.scopeItems, id, parent);
        item->setParentItem(parent);
    }

    for (pugi::xml_node child = container.handle().first_child(); child; child = child.next_sibling())
    {
        QuorGraphElementDescription const element(child);
        int const kind = element.elementType();
        bool const shown = kind == kElementNode || kind == kElementSubgraph || kind == kElementNote ||
                           kind == kElementGroup;
        if (!shown || !state.claim(element.id()))
            continue;
        switch (kind)
        {
        case kElementNode:
        case kElementSubgraph:
            syncIO(element, item, state);
            break;
        case kElementNote:
            syncNote(element.asNote(), item, state);
            break;
        case kElementGroup:
            syncGroup(element.asGroup(), item, state);
            break;
        default:
            break;
        }
    }
    return item;
}

QPixmap QuorGraphEditorScene::typeIcon(std::string const& type)
{
    auto found = m_icons.find(type);
    if (found == m_icons.end())
    {
        QPixmap const icon(QStringLiteral(":/gui/icons/zkQuor_%1_mask").arg(QString::fromStdString(type)));
        found = m_icons.emplace(type, icon).first;
    }
    return found->second;
}

QuorGraphIOItem* QuorGraphEditorScene::syncIO(QuorGraphElementDescription const& element, QGraphicsItem* parent,
                                                SyncState& state)
{
    ID const id = element.id();
    bool const created = !lookup(m_index.ioItems, id);
    state.created += created ? 1 : 0;
    QuorGraphIOItem* item = reuseOrCreate(this, m_theme, m_index.ioItems, state.index.ioItems, id, parent);
    item->setParentItem(parent);
    // What the item's view is laid out from beyond what its setters lay out
    // themselves: an item found unchanged keeps its view, text and drawing.
    QColor const oldColor = item->color();
    bool const oldError = item->hasError();

    QuorGraphNodeDescription const node = element.asNode();
    bool const isNode = element.elementType() == kElementNode;
    TypeInfo const* info = isNode ? m_registry->getTypeInfo(node.type()) : nullptr;
    bool const sampler = info && info->kind == TypeInfo::kSampler;

    QuorGraphIOPortLayout layout;
    QuorGraphIODescription const io = element.asIO();
    for (int i = 0, n = io.numInputs(); i < n; ++i)
    {
        QuorGraphRefDescription const ref = io.inputRef(i);
        bool const connected = ref.hasValue() && !ref.value().isNil();
        layout.inputs.emplace_back(ref.id(), QuorGraphIOPort::NodeInput, std::string(), connected);
    }
    for (int i = 0, n = io.numOutputs(); i < n; ++i)
    {
        QuorGraphRefDescription const ref = io.outputRef(i);
        std::string name;
        if (sampler && static_cast<std::size_t>(i) < info->outputs.size())
            name = info->outputs[static_cast<std::size_t>(i)].label;
        layout.outputs.emplace_back(ref.id(), sampler ? QuorGraphIOPort::SamplerOutput : QuorGraphIOPort::NodeOutput,
                                    name, state.elements.isDependedOn(ref.id()));
    }
    if (info)
    {
        // Parameters without an ID (written before parameters had one) can
        // take no attachment and get no port.
        for (pugi::xml_node child = element.handle().child("param"); child; child = child.next_sibling("param"))
        {
            QuorGraphParameterDescription const parameter(child);
            ParameterInfo const* declared = state.parameterInfo(info, parameter.name());
            if (!declared || declared->hidden || !declared->attachable)
                continue;
            ID const parameterId = parameter.id();
            if (parameterId.isNil())
                continue;
            layout.parameterPorts.emplace_back(parameterId, QuorGraphIOPort::ParameterPort, declared->label,
                                               parameter.hasAttachment());
        }
    }
    bool const portsChanged = layout != item->portLayout();
    if (portsChanged)
        item->setPortLayout(layout);
    if (placeAt(item, parent, readVector(element, GUIMetadata::GraphPosition::key())))
        noteChange(state);

    if (isNode)
    {
        std::string const ignore = node.asParameters().getParameter("ignore").getValue<std::string>(std::string());
        item->setName(QString::fromStdString(node.name()));
        item->setTypeName(info ? QString::fromStdString(info->niceName) : QString());
        item->setColor(m_showHeatMap ? getHeatMapColor(id) : state.nodeColor(element, node.type()));
        item->setIsIgnored(ignore == "true" || ignore == "1");
        item->setIsRoot(id == state.root);
        item->setElementType(sampler ? QuorGraphIOItem::SamplerElement : QuorGraphIOItem::NodeElement);

        std::shared_ptr<zkQuorGraphStatistics> const statistics = state.context->statistics();
        std::shared_ptr<zkQuorNodeInfo> const record = statistics ? statistics->getNodeStatistics(id) : nullptr;
        item->setHasError(record && record->hasError);
        item->setErrorMessage(record && record->hasError ? QString::fromStdString(record->errorMessage) : QString());
        item->setIcon(typeIcon(node.type()));
    }
    else
    {
        item->setName(QString::fromStdString(element.asSubgraph().name()));
        item->setTypeName(QStringLiteral("subgraph"));
        item->setColor(m_showHeatMap ? getHeatMapColor(id) : storedColor(element, QColor(100, 100, 180)));
        item->setIsIgnored(false);
        item->setIsRoot(false);
        item->setElementType(QuorGraphIOItem::SubgraphElement);
    }
    if (created || portsChanged || item->color() != oldColor || item->hasError() != oldError)
        item->refresh();
    for (QuorGraphIOPort const& port : layout.getAllPorts())
        state.index.portItems[port.id] = item->portItem(port.id);
    return item;
}

QuorGraphNoteItem* QuorGraphEditorScene::syncNote(QuorGraphNoteDescription const& note, QGraphicsItem* parent,
                                                    SyncState& state)
{
    QuorGraphNoteItem* item = reuseOrCreate(this, m_theme, m_index.noteItems, state.index.noteItems, note.id(), parent);
    if (placeAt(item, parent, readVector(note, GUIMetadata::GraphPosition::key())))
        noteChange(state);
    item->setToolTip(QString::fromStdString(note.value()));
    item->update();
    return item;
}

QuorGraphGroupItem* QuorGraphEditorScene::syncGroup(QuorGraphGroupDescription const& group, QGraphicsItem* parent,
                                                      SyncState& state)
{
    ID const id = group.id();
    QuorGraphGroupItem* item = reuseOrCreate(this, m_theme, m_index.groupItems, state.index.groupItems, id, parent);

    Imath::V3f const size = readVector(group, GUIMetadata::GraphSize::key());
    if (placeAt(item, parent, readVector(group, GUIMetadata::GraphPosition::key())))
        noteChange(state);
    item->setSize(QSizeF(std::max(size.x, 100.0f), std::max(size.y, 60.0f)));
    item->setColor(storedColor(group, QColor(128, 128, 128)));
    item->setLabel(QString::fromStdString(group.label()));

    if (QuorGraphCompositeItem* content = syncScope(id, group.asContainer(), item, state))
    {
        content->setParentItem(item);
        item->setContentItem(content);
    }
    item->setCollapsed(group.asMetadata().getMetadata<bool>("gui:collapse", false));
    item->update();
    return item;
}

QuorGraphArrowItem* QuorGraphEditorScene::syncArrow(ID const& target, QGraphicsItem* parent, SyncState& state)
{
    QuorGraphElementDescription const targetElement = state.elements.find(target);
    if (!targetElement)
        return nullptr;
    QuorGraphElementDescription const owner = portOwner(targetElement);
    ID sourceId;
    if (targetElement.elementType() == kElementRef)
        sourceId = targetElement.asRef().value();
    else if (targetElement.elementType() == kElementParameter)
        sourceId = targetElement.asParameter().attachmentID();
    QuorGraphElementDescription const source = sourceId.isNil() ? QuorGraphElementDescription() : state.elements.find(sourceId);
    QuorGraphElementDescription const sourceOwner = source ? portOwner(source) : QuorGraphElementDescription();
    if (!owner || !sourceOwner)
        return nullptr;

    QuorGraphArrowItem* arrow = m_index.getInputArrow(target);
    // An arrow found with the same ends repaints only when its points move
    // (updateArrowPosition) or it is shown or hidden.
    bool changed = !arrow;
    if (!arrow)
    {
        arrow = new QuorGraphArrowItem;
        ++state.created;
        arrow->setTheme(m_theme);
        arrow->setTargetId(target);
        arrow->setZValue(-9999.0);
        addItem(arrow);
    }
    if (arrow->parentItem() != getVisibleGroupAncestor(parent))
        arrow->refresh();
    if (arrow->sourceId() != sourceId)
    {
        arrow->setSourceId(sourceId);
        changed = true;
    }
    state.index.inputArrows[target] = arrow;
    state.index.outputArrows.emplace(sourceId, arrow);
    arrow->setVisible(isArrowVisible(arrow, state.index));
    if (changed)
        arrow->update();
    return arrow;
}

void QuorGraphEditorScene::updateIndex(ItemIndex& index, int changes)
{
    bool const nothingStays = index.ioItems.empty() && index.noteItems.empty() && index.groupItems.empty() &&
                              index.scopeItems.empty() && index.inputArrows.empty();
    if (nothingStays && m_index.ioItems.size() + m_index.inputArrows.size() >= std::size_t(kManyChanges))
    {
        // Every item goes (a graph closed or emptied): the scene drops its
        // lists at once, where deleting the items one by one takes each out
        // of them in turn.
        endArrowDraw();
        clear();
        m_index = std::move(index);
        return;
    }
    std::vector<QPointer<QuorGraphItem>> vanished;
    gatherVanished(m_index.inputArrows, index.inputArrows, vanished);
    gatherVanished(m_index.ioItems, index.ioItems, vanished);
    gatherVanished(m_index.noteItems, index.noteItems, vanished);
    gatherVanished(m_index.scopeItems, index.scopeItems, vanished);
    gatherVanished(m_index.groupItems, index.groupItems, vanished);
    if (changes >= kManyChanges)
        dropAreaIndex();
    // Last in the stacking order first: Qt keeps the items without a parent
    // in a list in that order and takes each one out of it where it stands,
    // so items taken from its end go at once, where thousands taken from
    // anywhere would each move the rest.
    std::stable_sort(vanished.begin(), vanished.end(), [](auto const& a, auto const& b) {
        return a->zValue() > b->zValue() || (a->zValue() == b->zValue() && a->stackingSerial() > b->stackingSerial());
    });
    for (QPointer<QuorGraphItem> const& item : vanished)
        delete item.data();  // null once deleted with an item deleted before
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

// --- Arrows

QuorGraphGroupItem* QuorGraphEditorScene::getVisibleGroupAncestor(QGraphicsItem* item)
{
    for (; item; item = item->parentItem())
    {
        if (item->isVisible() && item->type() == QuorGraphItem::GroupItemType)
            return static_cast<QuorGraphGroupItem*>(item);
    }
    return nullptr;
}

QPointF QuorGraphEditorScene::getAttachmentPos(ID const& portId, bool input, ItemIndex const& index)
{
    QuorGraphIOPortItem* port = index.getIOPortItem(portId);
    if (port && port->isVisible())
        return port->scenePos();
    QuorGraphGroupItem* group = getVisibleGroupAncestor(port);
    if (!group)
        return QPointF(0.0, 0.0);
    return group->mapToScene(input ? group->inputAttachmentPos() : group->outputAttachmentPos());
}

bool QuorGraphEditorScene::isArrowVisible(QuorGraphArrowItem* arrow, ItemIndex const& index)
{
    QuorGraphIOPortItem* source = index.getIOPortItem(arrow->sourceId());
    QuorGraphIOPortItem* target = index.getIOPortItem(arrow->targetId());
    if (!source || !target)
        return false;
    if (source->isVisible() || target->isVisible())
        return true;
    return getVisibleGroupAncestor(source) != getVisibleGroupAncestor(target);
}

void QuorGraphEditorScene::updateArrowPosition(QuorGraphArrowItem* arrow, ItemIndex const& index)
{
    arrow->setSourcePoint(getAttachmentPos(arrow->sourceId(), false, index));
    arrow->setTargetPoint(getAttachmentPos(arrow->targetId(), true, index));
}

void QuorGraphEditorScene::updateArrowPositionsForItem(QGraphicsItem* item, ItemIndex const& index)
{
    if (!item)
        return;
    if (item->type() == QuorGraphItem::IOItemType)
    {
        auto const* io = static_cast<QuorGraphIOItem*>(item);
        QuorGraphIOPortLayout const& layout = io->portLayout();
        for (std::vector<QuorGraphIOPort> const* ports : {&layout.inputs, &layout.parameterPorts})
        {
            for (QuorGraphIOPort const& port : *ports)
            {
                if (QuorGraphArrowItem* arrow = index.getInputArrow(port.id))
                    updateArrowPosition(arrow, index);
            }
        }
        for (QuorGraphIOPort const& port : layout.outputs)
        {
            for (QuorGraphArrowItem* arrow : index.getOutputArrows(port.id))
            {
                if (arrow)
                    updateArrowPosition(arrow, index);
            }
        }
    }
    else if (item->type() == QuorGraphItem::GroupItemType)
    {
        if (QuorGraphCompositeItem* content = static_cast<QuorGraphGroupItem*>(item)->contentItem())
        {
            for (QGraphicsItem* child : content->childItems())
                updateArrowPositionsForItem(child, index);
        }
    }
}

void QuorGraphEditorScene::handleIOPortClicked(QuorGraphIOPortItem* port)
{
    if (m_mode != NormalMode || !port)
        return;
    startArrowDraw(port);
    m_arrowStartPort = port;
}

void QuorGraphEditorScene::startArrowDraw(QuorGraphIOPortItem* port)
{
    if (m_mode == DrawingArrowMode)
        endArrowDraw();
    m_mode = DrawingArrowMode;
    m_drawingArrow = new QuorGraphArrowItem;
    m_drawingArrow->setTheme(m_theme);
    addItem(m_drawingArrow);
    m_drawingArrow->setSourceId(port->id());
    m_drawingArrow->setSourcePoint(port->scenePos());
    m_drawingArrow->setTargetPoint(port->scenePos());
    m_drawingArrow->setFlag(QGraphicsItem::ItemIsSelectable, false);
}

void QuorGraphEditorScene::endArrowDraw()
{
    if (m_mode != DrawingArrowMode)
        return;
    if (m_drawingArrow)
    {
        removeItem(m_drawingArrow);
        delete m_drawingArrow;
        m_drawingArrow = nullptr;
        m_arrowStartPort = nullptr;
    }
    m_mode = NormalMode;
}

// --- Mouse interaction

bool QuorGraphEditorScene::canDragItems(QList<QGraphicsItem*>& items, QuorGraphGroupItem*& dropTarget) const
{
    QList<QuorGraphCompositeItem*> sources;
    QSet<QuorGraphCompositeItem*> contents;
    QList<QGraphicsItem*> draggable;
    bool groupDragged = false;
    for (QGraphicsItem* item : items)
    {
        int const type = item->type();
        if (type == QuorGraphItem::IOItemType || type == QuorGraphItem::NoteItemType)
        {
            // The shown scope's members are top-level items (their source is
            // null), a group's lie in its content item.
            QGraphicsItem* parent = item->parentItem();
            if (parent && parent->type() != QuorGraphItem::CompositeItemType)
                continue;
            auto* composite = static_cast<QuorGraphCompositeItem*>(parent);
            if (!sources.contains(composite))
                sources.append(composite);
            if (!draggable.contains(item))
                draggable.append(item);
            QGraphicsItem* owner = composite ? composite->parentItem() : nullptr;
            if (owner && owner->type() == QuorGraphItem::GroupItemType)
                dropTarget = static_cast<QuorGraphGroupItem*>(owner);
        }
        else if (type == QuorGraphItem::GroupItemType)
        {
            auto* group = static_cast<QuorGraphGroupItem*>(item);
            if (!group->contentItem())
                continue;
            contents.insert(group->contentItem());
            if (!draggable.contains(item))
                draggable.append(item);
            groupDragged = true;
        }
    }
    // Members of dragged groups move with their group.
    draggable.erase(std::remove_if(draggable.begin(), draggable.end(),
                                   [&](QGraphicsItem* item) {
                                       if (item->type() == QuorGraphItem::GroupItemType)
                                           return false;
                                       QGraphicsItem* parent = item->parentItem();
                                       return contents.contains(static_cast<QuorGraphCompositeItem*>(parent));
                                   }),
                    draggable.end());
    items = draggable;
    if (groupDragged)
        dropTarget = nullptr;
    if (sources.size() <= 1)
        return true;
    for (QuorGraphCompositeItem* source : sources)
    {
        if (source && !contents.contains(source))
            return false;
    }
    return true;
}

QuorGraphGroupItem* QuorGraphEditorScene::getGroupAtPoint(QPointF const& point) const
{
    for (QGraphicsItem* item : items(point, Qt::IntersectsItemShape, Qt::DescendingOrder))
    {
        if (item->type() != QuorGraphItem::CompositeItemType)
            continue;
        QGraphicsItem* parent = item->parentItem();
        if (!parent)
            return nullptr;
        if (parent->type() == QuorGraphItem::GroupItemType)
            return static_cast<QuorGraphGroupItem*>(parent);
    }
    return nullptr;
}

namespace
{
// Appends the top-level items of the map that are shown.
template <typename T>
void appendTopLevel(std::map<ID, QPointer<T>> const& items, std::vector<QGraphicsItem*>& out)
{
    for (auto const& entry : items)
    {
        T* item = entry.second.data();
        if (item && !item->parentItem() && item->isVisible())
            out.push_back(item);
    }
}
} // namespace

std::vector<QuorGraphEditorScene::DrawnItem> QuorGraphEditorScene::topLevelItems() const
{
    std::vector<QGraphicsItem*> items;
    appendTopLevel(m_index.inputArrows, items);
    appendTopLevel(m_index.scopeItems, items);
    appendTopLevel(m_index.groupItems, items);
    appendTopLevel(m_index.noteItems, items);
    appendTopLevel(m_index.ioItems, items);
    if (m_drawingArrow && !m_drawingArrow->parentItem() && m_drawingArrow->isVisible())
        items.push_back(m_drawingArrow);
    // A group's members lie in its frame; a node's ports and toggles reach
    // a little beyond its body.
    constexpr qreal kChildReach = 40.0;
    std::vector<DrawnItem> drawn;
    drawn.reserve(items.size());
    for (QGraphicsItem* item : items)
    {
        QRectF reach = item->sceneBoundingRect();
        if (item->type() == QuorGraphItem::GroupItemType || item->type() == QuorGraphItem::CompositeItemType)
            reach |= item->mapRectToScene(item->childrenBoundingRect());
        else if (!item->childItems().isEmpty())
            reach.adjust(-kChildReach, -kChildReach, kChildReach, kChildReach);
        drawn.push_back({item, reach});
    }
    // By z value, then in the order the scene stacks items of equal value.
    auto const serial = [](QGraphicsItem const* item) {
        return static_cast<QuorGraphItem const*>(item)->stackingSerial();
    };
    std::sort(drawn.begin(), drawn.end(), [&serial](DrawnItem const& a, DrawnItem const& b) {
        return a.item->zValue() < b.item->zValue() ||
               (a.item->zValue() == b.item->zValue() && serial(a.item) < serial(b.item));
    });
    return drawn;
}

void QuorGraphEditorScene::updateHighlight(QGraphicsItem* item)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&QuorGraphEditorScene::highlightChanged)))
        emit highlightChanged(item);
    else
        item->update();
}

void QuorGraphEditorScene::drawBackground(QPainter* painter, QRectF const& rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    std::vector<std::pair<int, QuorGraphGroupItem*>> bodies;
    for (auto const& entry : m_index.groupItems)
    {
        QuorGraphGroupItem* group = entry.second.data();
        if (!group || !group->isVisible() || group->collapsed() || !group->view() ||
            !group->sceneBoundingRect().intersects(rect))
            continue;
        int depth = 0;
        for (QGraphicsItem* up = group->parentItem(); up; up = up->parentItem())
            ++depth;
        bodies.emplace_back(depth, group);
    }
    std::stable_sort(bodies.begin(), bodies.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });
    for (auto const& [depth, group] : bodies)
    {
        painter->save();
        painter->setTransform(group->sceneTransform(), true);
        painter->setOpacity(painter->opacity() * group->effectiveOpacity());
        group->view()->paintBody(painter);
        painter->restore();
    }
}

void QuorGraphEditorScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // While a connection is drawn, presses reach neither items nor selection.
    if (m_mode == DrawingArrowMode)
    {
        event->accept();
        return;
    }
    QGraphicsScene::mousePressEvent(event);
    if (m_resizing)
        return;
    if (event->button() == Qt::LeftButton && m_mode == NormalMode)
    {
        QList<QGraphicsItem*> moving = selectedItems();
        QuorGraphGroupItem* dropTarget = nullptr;
        if (!canDragItems(moving, dropTarget))
            return;
        m_dragging = true;
        QRectF bounds;
        m_draggedItems.clear();
        for (QGraphicsItem* item : moving)
        {
            int const type = item->type();
            if (type != QuorGraphItem::IOItemType && type != QuorGraphItem::NoteItemType &&
                type != QuorGraphItem::GroupItemType)
                continue;
            auto* graphItem = static_cast<QuorGraphItem*>(item);
            m_draggedItems.append(graphItem);
            bounds = bounds.united(item->sceneBoundingRect());
        }
        m_dropConstraintRect =
            dropTarget ? dropTarget->mapRectToScene(QRectF(QPointF(0.0, 0.0), dropTarget->size())) : QRectF();
        m_dragBounds = bounds;
        m_dragOffset = event->scenePos() - bounds.topLeft();
        emit dragStarted();
    }
    else if (event->button() == Qt::RightButton)
    {
        for (QGraphicsItem* item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder))
        {
            int const type = item->type();
            // Taken here, the press starts no rubber band in the view, which
            // would clear what the handler selects.
            if (type == QuorGraphItem::IOItemType || type == QuorGraphItem::NoteItemType ||
                type == QuorGraphItem::GroupItemType)
                event->accept();
            if (type == QuorGraphItem::IOItemType)
            {
                emit elementRightClicked(static_cast<QuorGraphIOItem*>(item));
                return;
            }
            if (type == QuorGraphItem::NoteItemType)
            {
                emit noteRightClicked(static_cast<QuorGraphNoteItem*>(item));
                return;
            }
            if (type == QuorGraphItem::GroupItemType)
            {
                emit groupRightClicked(static_cast<QuorGraphGroupItem*>(item));
                return;
            }
        }
    }
}

void QuorGraphEditorScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QPointF const pointer = event->scenePos();
    if (m_mode == DrawingArrowMode && m_drawingArrow)
    {
        m_drawingArrow->setTargetPoint(pointer);
        return;
    }
    if (m_dragging && m_mode == NormalMode)
    {
        QRectF moved(pointer - m_dragOffset, m_dragBounds.size());
        if (moved == m_dragBounds)
            return;
        QPointF offset(0.0, 0.0);
        if (m_dropConstraintRect.width() > 0.0 && m_dropConstraintRect.height() > 0.0 &&
            m_dropConstraintRect.contains(pointer))
        {
            offset = constrainBoundingBox(moved, m_dropConstraintRect);
            moved.translate(offset);
        }
        for (QuorGraphItem* item : m_draggedItems)
        {
            if (!item)
                continue;
            QGraphicsItem* parent = item->parentItem();
            QPointF const target = (pointer - m_dragOffset) + (item->scenePos() - m_dragBounds.topLeft()) + offset;
            item->setPos(parent ? parent->mapFromScene(target) : target);
        }
        for (QuorGraphItem* item : m_draggedItems)
            updateArrowPositionsForItem(item, m_index);
        m_dragBounds = moved;
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void QuorGraphEditorScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QPointF const pointer = event->scenePos();
    if (event->button() == Qt::LeftButton && m_dragging)
    {
        m_dragging = false;
        QList<QuorGraphItem*> dragged;
        for (QuorGraphItem* item : m_draggedItems)
        {
            if (item)
                dragged.append(item);
        }
        emit dragEnded(dragged, getGroupAtPoint(pointer));
    }
    if (m_mode == DrawingArrowMode && m_drawingArrow)
    {
        QGraphicsItem* hit = nullptr;
        for (QGraphicsItem* item : items(pointer, Qt::IntersectsItemShape, Qt::DescendingOrder))
        {
            if (item->type() == QuorGraphItem::IOPortItemType || item->type() == QuorGraphItem::IOItemType)
            {
                hit = item;
                break;
            }
        }
        QuorGraphIOPortItem* start = m_arrowStartPort.data();
        if (!hit)
            endArrowDraw();
        else if (hit->type() == QuorGraphItem::IOPortItemType && hit != start)
        {
            // The drawing ends before the editor edits: its commit may
            // rebuild the items involved.
            auto* end = static_cast<QuorGraphIOPortItem*>(hit);
            QPointer<QuorGraphIOPortItem> const guardedEnd(end);
            endArrowDraw();
            if (start && guardedEnd)
                emit arrowDrawCompletedPort(start, end);
        }
        else if (hit->type() == QuorGraphItem::IOItemType)
        {
            auto* end = static_cast<QuorGraphIOItem*>(hit);
            endArrowDraw();
            if (start)
                emit arrowDrawCompletedItem(start, end);
        }
    }
    QGraphicsScene::mouseReleaseEvent(event);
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
