// Connections, groups and subgraphs, auto layout and element colours.

#include "zkQuorGraphEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include <QColorDialog>
#include <QCursor>
#include <QMenu>

#include "foundation/zkLog.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphElementIndex.h"
#include "zkQuorGraphItems.h"
#include "zkQuorUserDataStore.h"

namespace ZK
{

namespace
{

char const* const kCycleError = "Cannot create connection - a cycle would be created";
qreal const kGroupMargin = 16.0;
// The distance between the positions of neighbouring columns in the auto layout, not a gap between
// nodes: node widths do not enter into it.
qreal const kColumnSpacing = 200.0;
// The vertical gap from the bottom of one node to the top of the next in a column.
qreal const kStackGap = 16.0;

// The type information of the node that owns the ref; null for a subgraph's
// own refs and for unregistered types.
TypeInfo const* ownerType(QuorGraphEditorContext const& context, QuorGraphRefDescription const& ref)
{
    QuorGraphNodeDescription const owner = ref.ioOwner();
    if (!owner || owner.elementType() != kElementNode)
        return nullptr;
    return context.typeRegistry()->getTypeInfo(owner.type());
}

// An owner without type information counts as no sampler, so its refs are treated like ordinary
// node ports.
bool ownedBySampler(QuorGraphEditorContext const& context, QuorGraphRefDescription const& ref)
{
    TypeInfo const* info = ownerType(context, ref);
    return info && info->kind == TypeInfo::kSampler;
}

// A vector that was never set reads as the origin or as zero size, so callers cannot tell an unset
// one from a stored zero.
Imath::V3f vectorOf(QuorGraphElementDescription const& element, char const* key)
{
    return element.asMetadata().getMetadata<Imath::V3f>(key, Imath::V3f(0.0f));
}

// The scene works in qreal but the metadata stores floats, so a value read back may differ
// slightly from the one passed in. shrinkGroupToFit() allows for this when it compares.
void setVector(QuorGraphElementDescription const& element, char const* key, qreal x, qreal y)
{
    element.asMetadata().setMetadata<Imath::V3f>(key, Imath::V3f(float(x), float(y), 0.0f));
}

// The union of the scene rectangles of the group's direct members' items.
QRectF memberBounds(QuorGraphGroupDescription const& group, QuorGraphEditorScene::ItemIndex const& index)
{
    // QRectF::united() ignores a null rectangle, so the first item found sets the bounds. With no
    // items the result stays null, which both fitting methods rely on. Members of nested groups
    // count only through the nested group's own rectangle.
    QRectF bounds;
    for (ID const& member : group.asContainer().listItems(false))
    {
        if (QuorGraphItem* item = index.getItem(member))
            bounds = bounds.united(item->sceneBoundingRect());
    }
    return bounds;
}

} // namespace

// --- Connections

void QuorGraphEditor::createConnection(ID const& source, ID const& target)
{
    // The source is the driving end and the target the input or parameter it drives; callers that
    // start from a drag must sort the two ends first. The cycle check comes before the change, so
    // a refused connection leaves the graph as it was.
    if (!isBound())
        return;
    if (!m_context->graphDescription()->checkAcyclic(source, target))
    {
        reportError(kCycleError);
        return;
    }
    m_context->graphMutation()->connect(source, target);
    recordUpdate(true);
}

void QuorGraphEditor::arrowDrawCompletedPort(QuorGraphIOPortItem* start, QuorGraphIOPortItem* end)
{
    if (!isBound() || !start || !end)
        return;
    ID const a = start->id();
    ID const b = end->id();
    if (a == b)
        return;
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    QuorGraphElementDescription const first = items.getElement(a, true);
    QuorGraphElementDescription const second = items.getElement(b, true);
    if (first.elementType() != kElementRef)
        return;
    QuorGraphRefDescription const ref = first.asRef();
    if (second.elementType() == kElementRef)
    {
        // Sampler outputs drive parameters only.
        QuorGraphRefDescription const other = second.asRef();
        if (ownedBySampler(*m_context, ref) || ownedBySampler(*m_context, other))
            return;
        if (ref.ioType() == kIOOutput && other.ioType() == kIOInput)
            createConnection(a, b);
        else if (ref.ioType() == kIOInput && other.ioType() == kIOOutput)
            createConnection(b, a);
    }
    else if (second.elementType() == kElementParameter)
    {
        // A parameter accepts just the output of a sampler, and only when the drag began at that
        // output, since the start has to be a ref.
        if (ref.ioType() == kIOOutput && ownedBySampler(*m_context, ref))
            createConnection(a, b);
    }
}

// Dropping on the body of a node names no parameter, so the user picks one from a menu. The drop
// does nothing unless the drag began at a sampler's output and the node has parameters.
void QuorGraphEditor::arrowDrawCompletedItem(QuorGraphIOPortItem* start, QuorGraphIOItem* item)
{
    if (!isBound() || !start || !item)
        return;
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    QuorGraphElementDescription const first = items.getElement(start->id(), true);
    if (first.elementType() != kElementRef)
        return;
    if (items.getElement(item->id(), true).asParameters().numParameters() == 0)
        return;
    QuorGraphRefDescription const ref = first.asRef();
    // QCursor::pos() is in global screen coordinates, which is what QMenu::exec() expects.
    if (ref.ioType() == kIOOutput && ownedBySampler(*m_context, ref))
        showParameterAttachmentMenu(start->id(), item->id(), QCursor::pos());
}

// Builds the menu from the parameters that the type declares, and connects the source to the
// chosen one through createConnection(), so the cycle check applies here too.
void QuorGraphEditor::showParameterAttachmentMenu(ID const& source, ID const& node, QPointF const& position)
{
    if (!isBound())
        return;
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    QuorGraphNodeDescription const target = items.getNode(node, true);
    QuorGraphElementDescription const output = items.getElement(source, true);
    if (!target || target.elementType() != kElementNode || output.elementType() != kElementRef)
        return;
    QMenu menu;
    if (TypeInfo const* info = m_context->typeRegistry()->getTypeInfo(target.type()))
    {
        for (ParameterInfo const& declared : info->parameters)
        {
            if (declared.hidden || !declared.attachable)
                continue;
            // The type may declare a parameter that this node does not carry; its ID is then nil
            // and it gets no menu entry.
            ID const parameter = target.asParameters().getParameter(declared.name).id();
            if (parameter.isNil())
                continue;
            QAction* action = menu.addAction(QString::fromStdString(declared.label));
            connect(action, &QAction::triggered, this, [this, source, parameter] { createConnection(source, parameter); });
        }
    }
    // exec() runs its own event loop until the menu closes, so the menu can live on the stack. The
    // entries hold IDs by value, and createConnection() checks again that a graph is bound.
    menu.exec(position.toPoint());
}

// --- Groups and subgraphs

void QuorGraphEditor::groupSelected()
{
    if (!isBound() || m_scene->selectedItems().isEmpty())
        return;
    // Creating the group, framing it and moving the members happen inside one transaction.
    beginTransaction();
    QuorGraphMutation* mutation = m_context->graphMutation();
    ID const group = mutation->createGroup(std::string(), m_scopeId);
    // The same IDs are kept twice: the QSet is what getItemBoundingBox() takes, and the ordered
    // set moves the members in ID order.
    std::set<ID> selected;
    QSet<ID> ids;
    for (QuorGraphItem* item : getSelectedGraphItems())
    {
        selected.insert(item->id());
        ids.insert(item->id());
    }
    QRectF const r = m_scene->getItemBoundingBox(ids);
    QuorGraphGroupDescription const element = m_context->graphDescription()->items().getGroup(group, true);
    // The frame is the bounding box of the selection widened by the margin on each side. A box at
    // (10, 20) sized 100 by 50 gives position (-6, 4) and size 132 by 82.
    setVector(element, GUIMetadata::GraphPosition::key(), r.x() - kGroupMargin, r.y() - kGroupMargin);
    setVector(element, GUIMetadata::GraphSize::key(), r.width() + 2.0 * kGroupMargin, r.height() + 2.0 * kGroupMargin);
    mutation->setGroupLabel(group, "Group");
    for (ID const& id : selected)
        mutation->setElementGroup(id, group);
    recordUpdate(true);
    commitTransaction();
}

void QuorGraphEditor::ungroupSelected()
{
    if (!isBound() || m_scene->selectedItems().isEmpty())
        return;
    beginTransaction();
    // The IDs are gathered before anything moves, so the loop that changes the graph no longer
    // touches the scene items.
    std::set<ID> ids;
    for (QuorGraphItem* item : getSelectedGraphItems())
        ids.insert(item->id());
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    for (ID const& id : ids)
    {
        // Only members of groups leave them; the rest stay where they are.
        if (items.getElement(id, true).owner().elementType() == kElementGroup)
            moveToScope(id);
    }
    recordUpdate(true);
    commitTransaction();
}

// Neither opens a transaction nor records an update, and does not check that a graph is bound; the
// caller does all three. An ID that names no group is ignored.
void QuorGraphEditor::disbandGroup(ID const& id)
{
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    QuorGraphGroupDescription const group = items.getGroup(id, true);
    if (!group)
        return;
    for (ID const& member : group.asContainer().listItems(false))
    {
        QuorGraphElementDescription element = group.asContainer().getElement(member, false);
        // A nested group would go with its parent: it moves out whole.
        if (element.elementType() == kElementGroup)
            element.move(m_scopeId);
        else
            moveToScope(member);
    }
    // The group is deleted last, after its members have moved out, because whatever is still
    // inside would go with it.
    m_context->graphMutation()->deleteGroup(id);
}

void QuorGraphEditor::disbandSelectedGroups()
{
    if (!isBound())
        return;
    beginTransaction();
    // A group and one nested in it may both be selected. If the outer one comes first, it moves
    // the inner one out whole and the inner one is dissolved on its own turn; in the other order
    // the inner group is already gone when the outer one lists its members.
    for (QuorGraphGroupItem* item : m_scene->selectedItemsOfType<QuorGraphGroupItem>(QuorGraphItem::GroupItemType))
    {
        disbandGroup(item->id());
        recordUpdate(false);
    }
    commitTransaction();
}

// Returns whether the frame changed; the transaction is left to the caller. The members are
// measured by their scene items, so after positions change in the graph the scene must be
// refreshed before this call.
bool QuorGraphEditor::expandGroupToFit(ID const& id)
{
    QuorGraphGroupDescription const group = m_context->graphDescription()->items().getGroup(id, true);
    if (!group)
        return false;
    QRectF const members = memberBounds(group, m_scene->itemIndex());
    Imath::V3f const position = vectorOf(group, GUIMetadata::GraphPosition::key());
    Imath::V3f const size = vectorOf(group, GUIMetadata::GraphSize::key());
    QRectF const current(position.x, position.y, size.x, size.y);
    // The union can only grow the frame: (0, 0) sized 100 by 100 with members at (80, 50) sized 60
    // by 20 becomes 140 by 100. No margin is added. A group without member items keeps its frame,
    // and one of zero size takes the members' bounds as they are.
    QRectF const united = current.united(members);
    if (united == current)
        return false;
    setVector(group, GUIMetadata::GraphPosition::key(), united.x(), united.y());
    setVector(group, GUIMetadata::GraphSize::key(), united.width(), united.height());
    return true;
}

// Sets the frame to exactly the members' bounds, without a margin, so it also grows when a member
// sticks out. Returns false when nothing was written.
bool QuorGraphEditor::shrinkGroupToFit(ID const& id)
{
    QuorGraphGroupDescription const group = m_context->graphDescription()->items().getGroup(id, true);
    if (!group)
        return false;
    QRectF const r = memberBounds(group, m_scene->itemIndex());
    // A group without member items has nothing to fit: shrinking it to
    // nothing at the origin would lose where it was.
    if (r.isNull())
        return false;
    Imath::V3f const position = vectorOf(group, GUIMetadata::GraphPosition::key());
    Imath::V3f const size = vectorOf(group, GUIMetadata::GraphSize::key());
    // The bounds are narrowed to float before comparing, because that is how they are stored: 0.1
    // as a qreal never equals 0.1 as a float, and an unchanged frame would be written again each
    // time. A z other than 0 also counts as a difference and is reset.
    if (float(r.x()) == position.x && float(r.y()) == position.y && position.z == 0.0f &&
        float(r.width()) == size.x && float(r.height()) == size.y && size.z == 0.0f)
        return false;
    setVector(group, GUIMetadata::GraphPosition::key(), r.x(), r.y());
    setVector(group, GUIMetadata::GraphSize::key(), r.width(), r.height());
    return true;
}

void QuorGraphEditor::shrinkSelectedGroupToFit()
{
    if (!isBound())
        return;
    beginTransaction();
    for (QuorGraphGroupItem* item : m_scene->selectedItemsOfType<QuorGraphGroupItem>(QuorGraphItem::GroupItemType))
    {
        // The result is ignored, so an update is recorded for each selected group, even for one
        // that already fits.
        shrinkGroupToFit(item->id());
        recordUpdate(false);
    }
    commitTransaction();
}

// Shared frame for changes to a group's display metadata: the edit runs once, inside a
// transaction, and is not called at all without a bound graph, an item or a matching group. It
// runs before this method returns, so the callers' lambdas may capture the item pointer.
void QuorGraphEditor::editGroupDisplay(QuorGraphGroupItem* item,
                                         std::function<void(QuorGraphMetadataDescription)> const& edit)
{
    if (!isBound() || !item)
        return;
    QuorGraphGroupDescription const group = m_context->graphDescription()->items().getGroup(item->id(), true);
    if (!group)
        return;
    beginTransaction();
    edit(group.asMetadata());
    recordUpdate(false);
    commitTransaction();
}

void QuorGraphEditor::groupResized(QuorGraphGroupItem* item)
{
    // Copies the size the item already has into the graph; the position is not written.
    editGroupDisplay(item, [item](QuorGraphMetadataDescription metadata) {
        metadata.setMetadata<Imath::V3f>(GUIMetadata::GraphSize::key(),
                                         Imath::V3f(float(item->size().width()), float(item->size().height()), 0.0f));
    });
}

void QuorGraphEditor::groupCollapseButtonClicked(QuorGraphGroupItem* item)
{
    editGroupDisplay(item, [item](QuorGraphMetadataDescription metadata) {
        // The new value is the opposite of what the item shows, not of what the metadata holds, so
        // a group without this entry toggles correctly as well. The item itself is not changed
        // here.
        metadata.setMetadata<bool>("gui:collapse", !item->collapsed());
    });
}

// Replaces the selection with the contents of the group: its direct nodes and notes. Nested
// groups, what they contain and the group itself stay unselected. The old selection is cleared
// even when there is no item.
void QuorGraphEditor::groupRightClicked(QuorGraphGroupItem* item)
{
    m_scene->clearSelection();
    if (!item || !item->contentItem())
        return;
    for (QGraphicsItem* child : item->contentItem()->childItems())
    {
        if (child->type() == QuorGraphItem::IOItemType || child->type() == QuorGraphItem::NoteItemType)
            child->setSelected(true);
    }
}

// Moves the selected nodes into a new subgraph and routes the connections that cross its border
// through the subgraph's own refs. Selected notes and groups are not taken along. The crossing
// connections are collected before anything changes, because createSubgraph() needs their counts.
void QuorGraphEditor::subgraphSelected()
{
    if (!isBound() || m_scene->selectedItems().isEmpty())
        return;
    beginTransaction();
    std::set<ID> members;
    int sx = 0;
    int sy = 0;
    for (QuorGraphIOItem* item : m_scene->selectedItemsOfType<QuorGraphIOItem>(QuorGraphItem::IOItemType))
    {
        // A repeated ID is skipped before its position is added, so the sums always cover exactly
        // as many positions as there are members.
        if (!members.insert(item->id()).second)
            continue;
        // The sum is cut to an integer at each step and later divided as integers: x positions
        // 10.6 and 25.7 give 10, then 35, and a mean of 17.
        sx = int(sx + item->scenePos().x());
        sy = int(sy + item->scenePos().y());
    }
    int const k = int(members.size());
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    // An element counts as outside when the ID of its owner is not among the members.
    auto outside = [&](QuorGraphElementDescription const& owner) { return members.count(owner.id()) == 0; };

    // Inputs fed from outside, each getting a subgraph input of its own.
    std::vector<ID> inputs;
    for (ID const& member : members)
    {
        QuorGraphIODescription const io = items.getElement(member, true).asIO();
        for (int i = 0, n = io.numInputs(); i < n; ++i)
        {
            QuorGraphRefDescription const ref = io.inputRef(i);
            if (!ref.hasValue())
                continue;
            QuorGraphElementDescription const source = items.getElement(ref.value(), true);
            // Only a value that names an output ref crosses the border here; an input fed by
            // another member stays connected directly.
            if (source.elementType() == kElementRef && source.asRef().ioType() == kIOOutput && outside(source.owner()))
                inputs.push_back(ref.id());
        }
    }
    // Outputs read from outside: one subgraph output per inner output.
    std::vector<std::vector<ID>> outputs;
    for (ID const& member : members)
    {
        QuorGraphIODescription const io = items.getElement(member, true).asIO();
        for (int j = 0, n = io.numOutputs(); j < n; ++j)
        {
            // If output O of a member is read by inputs of two outside nodes, both inputs land in
            // this one list, and so share one subgraph output. An output read only by other
            // members adds nothing.
            std::vector<ID> consumers;
            for (ID const& dependent : items.getDependentElements(io.outputRef(j).id()))
            {
                QuorGraphElementDescription const element = items.getElement(dependent, true);
                if (element.elementType() == kElementRef && outside(element.asRef().ioOwner()))
                    consumers.push_back(dependent);
            }
            if (!consumers.empty())
                outputs.push_back(consumers);
        }
    }

    QuorGraphMutation* mutation = m_context->graphMutation();
    std::string const name = createUniqueName(QString(), QStringLiteral("subgraph")).toStdString();
    ID const subgraph =
        mutation->createSubgraph(name, m_scopeId, int(inputs.size()), int(outputs.size()));
    // The mean position of the members; without any, a free spot in view.
    QPointF const position = k > 0 ? QPointF(sx / k, sy / k) : getInsertionPoint(QSizeF(100.0, 100.0));
    QuorGraphSubgraphDescription const element = items.getSubgraph(subgraph, true);
    setVector(element, GUIMetadata::GraphPosition::key(), position.x(), position.y());
    for (ID const& member : members)
        mutation->setElementSubgraph(member, subgraph);

    QuorGraphIODescription const io = element.asIO();
    // The subgraph's input takes over the outside source first, and only then is the member's
    // input pointed at it. In the reverse order the source would be lost, as it is read from the
    // member's input. S to M becomes S to the subgraph input to M.
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        ID const own = io.inputRef(int(i)).id();
        mutation->setRefValue(own, items.getElement(inputs[i], true).asRef().value());
        mutation->setRefValue(inputs[i], own);
    }
    for (std::size_t j = 0; j < outputs.size(); ++j)
    {
        ID const own = io.outputRef(int(j)).id();
        for (ID const& consumer : outputs[j])
        {
            // Each consumer still holds the inner output until its own turn, so with two consumers
            // the subgraph's output is set twice to the same value. It must be read before the
            // next line points the consumer at the subgraph.
            mutation->setRefValue(own, items.getElement(consumer, true).asRef().value());
            mutation->setRefValue(consumer, own);
        }
    }
    recordUpdate(true);
    commitTransaction();
}

// --- Auto layout

QMap<ID, int> QuorGraphEditor::computeItemDepths(QList<QuorGraphIOItem*> const& items) const
{
    // Depth 0 is given to the sinks, and the walk follows arrows upstream from there: in a chain A
    // to B to C, C gets 0, B 1 and A 2. It does not stop at the given items, so the result can
    // hold nodes further upstream; the caller has to filter them.
    QMap<ID, int> depths;
    if (!isBound() || items.isEmpty())
        return depths;
    QuorGraphEditorScene::ItemIndex const& index = m_scene->itemIndex();
    // All input port IDs are collected first, so that the sink test below can check an arrow's
    // target with one lookup.
    QSet<ID> givenInputs;
    for (QuorGraphIOItem* item : items)
    {
        for (QuorGraphIOPort const& port : item->portLayout().inputs)
            givenInputs.insert(port.id);
    }
    // Sinks: items none of whose outputs feeds an input of the given items.
    QList<QuorGraphIOItem*> frontier;
    for (QuorGraphIOItem* item : items)
    {
        bool sink = true;
        for (QuorGraphIOPort const& port : item->portLayout().outputs)
        {
            // An arrow leading to an item outside the given ones does not count, so the last node
            // of a partial selection is still a sink.
            for (QuorGraphArrowItem* arrow : index.getOutputArrows(port.id))
                sink = sink && !(arrow && givenInputs.contains(arrow->targetId()));
        }
        if (sink && !frontier.contains(item))
            frontier.append(item);
    }

    QSet<QuorGraphIOItem*> visited;
    for (int wave = 0; !frontier.isEmpty();)
    {
        QSet<QuorGraphIOItem*> const current(frontier.begin(), frontier.end());
        QList<QuorGraphIOItem*> next;
        for (QuorGraphIOItem* item : frontier)
        {
            // A sink has no entry yet and gets 0 here. Writing it back also brings nodes without
            // any arrows into the result.
            int const depth = depths.value(item->id(), 0);
            depths[item->id()] = depth;
            for (QuorGraphIOPort const& port : item->portLayout().getCombinedInputPorts())
            {
                QuorGraphArrowItem* arrow = index.getInputArrow(port.id);
                QuorGraphIOPortItem* sourcePort = arrow ? index.getIOPortItem(arrow->sourceId()) : nullptr;
                QGraphicsItem* owner = sourcePort ? sourcePort->parentItem() : nullptr;
                // A source without an item in the scene is not laid out.
                if (!owner || owner->type() != QuorGraphItem::IOItemType)
                    continue;
                auto* source = static_cast<QuorGraphIOItem*>(owner);
                if (current.contains(source))
                    continue;
                depths[source->id()] = std::max(depths.value(source->id(), 0), depth + 1);
                if (!visited.contains(source) && !next.contains(source))
                    next.append(source);
                visited.insert(source);
            }
        }
        frontier = next;
        // There can be no more waves than given items, which bounds the walk even if the arrows
        // form a loop.
        if (frontier.isEmpty() || ++wave >= items.size())
            break;
    }
    return depths;
}

void QuorGraphEditor::autoLayoutSelectedNodes()
{
    beginTransaction();
    if (!isBound())
        return;
    QList<QGraphicsItem*> const selected = m_scene->selectedItems();
    // With a selection just the selected nodes move; without one, all nodes of the scene are laid
    // out.
    bool const onSelection = !selected.isEmpty();
    QList<QuorGraphIOItem*> nodes;
    for (QGraphicsItem* item : onSelection ? selected : m_scene->items(Qt::DescendingOrder))
    {
        if (item->type() == QuorGraphItem::IOItemType)
            nodes.append(static_cast<QuorGraphIOItem*>(item));
    }
    // The sinks' column stands at the right-most node and every column starts
    // at its top (the highest of several at that x), in scene coordinates.
    qreal x = -std::numeric_limits<qreal>::infinity();
    qreal top = std::numeric_limits<qreal>::infinity();
    for (QuorGraphIOItem* item : nodes)
    {
        // x still holds the previous maximum during the comparisons, so it is updated last. Nodes
        // at (100, 0), (300, 80) and (300, 40) give x = 300 and top = 40: the node at 100 does not
        // affect the top. Without nodes both stay infinite, but then there are no columns and
        // nothing is written.
        QPointF const p = item->scenePos();
        if (p.x() > x)
            top = p.y();
        else if (p.x() == x)
            top = std::min(top, p.y());
        x = std::max(x, p.x());
    }

    QMap<ID, int> const depths = computeItemDepths(nodes);
    // Within a column, the greater ID stands on top.
    QMap<int, QList<ID>> columns;
    // QMap iterates its keys in ascending order, so prepending turns each column into descending
    // ID order. The outer map's ascending depths make the loop below run from the sinks' column to
    // the left.
    for (auto it = depths.begin(); it != depths.end(); ++it)
        columns[it.value()].prepend(it.key());

    QuorGraphElementIndex const elements(m_context->graphDescription()->items());
    QuorGraphEditorScene::ItemIndex const& index = m_scene->itemIndex();
    std::set<ID> groups;
    bool moved = false;
    for (auto column = columns.begin(); column != columns.end(); ++column)
    {
        // Each column starts again at the top and stacks downwards: with top 40 and two nodes 50
        // high, the first stands at 40 and the second at 40 + 50 + 16 = 106.
        qreal y = top;
        bool placed = false;
        for (ID const& id : column.value())
        {
            QuorGraphIOItem* item = index.getIOItem(id);
            // Nodes upstream of the selection stay where they are.
            if (!item || (onSelection && !item->isSelected()))
                continue;
            QuorGraphElementDescription const element = elements.find(id);
            // The coordinates are cut to whole numbers towards zero only when written; x and y
            // themselves keep their fractions.
            if (element)
                setVector(element, GUIMetadata::GraphPosition::key(), std::trunc(x), std::trunc(y));
            y += item->boundingRect().height() + kStackGap;
            if (QuorGraphGroupItem* group = QuorGraphEditorScene::getVisibleGroupAncestor(item))
                groups.insert(group->id());
            placed = true;
            moved = true;
        }
        // A column in which nothing was placed takes no space. With x = 600 and three filled
        // columns the positions are 600, 400 and 200; if the middle one holds only unselected
        // nodes, the last one moves up to 400.
        if (placed)
            x -= kColumnSpacing;
    }
    // Groups grow around the nodes' new places, which the items must show
    // first; without groups the commit's refresh alone moves the items.
    if (moved && !groups.empty())
    {
        m_scene->refresh();
        for (ID const& group : groups)
            expandGroupToFit(group);
    }
    recordUpdate(false);
    commitTransaction();
}

// --- Colours

void QuorGraphEditor::setSelectedElementsColor(QColor const& color)
{
    // Writes the colour to all selected elements, notes included, as components from 0 to 255 and
    // not from 0 to 1: pure red is stored as (255, 0, 0).
    if (!isBound())
        return;
    QList<QuorGraphItem*> const selected = getSelectedGraphItems();
    if (selected.isEmpty())
        return;
    // An invalid colour has the components 0: it is written as black.
    beginTransaction();
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    for (QuorGraphItem* item : selected)
    {
        if (QuorGraphElementDescription const element = items.getElement(item->id(), true))
            element.asMetadata().setMetadata<Imath::V3f>(
                GUIMetadata::CustomColor::key(),
                Imath::V3f(float(color.red()), float(color.green()), float(color.blue())));
    }
    recordUpdate(false);
    commitTransaction();
}

void QuorGraphEditor::chooseSelectedElementsColor()
{
    if (!isBound())
        return;
    // Only nodes and groups can preview a colour, so a selection of notes alone opens no dialog.
    QList<QGraphicsItem*> previewed;
    for (QGraphicsItem* item : m_scene->selectedItems())
    {
        if (item->type() == QuorGraphItem::IOItemType || item->type() == QuorGraphItem::GroupItemType)
            previewed.append(item);
    }
    if (previewed.isEmpty())
        return;
    auto colorOf = [](QGraphicsItem* item) {
        return item->type() == QuorGraphItem::IOItemType ? static_cast<QuorGraphIOItem*>(item)->color()
                                                         : static_cast<QuorGraphGroupItem*>(item)->color();
    };
    QColorDialog dialog;
    // The starting colour is that of the first previewed item. It is set before the signal is
    // connected, so opening the dialog does not recolour the others.
    dialog.setCurrentColor(colorOf(previewed.first()));
    dialog.move(QCursor::pos());
    // The dialog runs its own event loop, during which a scene item may be deleted. A QPointer
    // then turns null and the item is skipped.
    QList<QPointer<QuorGraphItem>> guarded;
    for (QGraphicsItem* item : previewed)
        guarded.append(static_cast<QuorGraphItem*>(item));
    // The preview colours the scene items only; the graph is not written while the user is still
    // choosing.
    connect(&dialog, &QColorDialog::currentColorChanged, this, [this, guarded](QColor const& color) {
        for (QuorGraphItem* item : guarded)
        {
            if (!item)
                continue;
            if (item->type() == QuorGraphItem::IOItemType)
                static_cast<QuorGraphIOItem*>(item)->setColor(color);
            else
                static_cast<QuorGraphGroupItem*>(item)->setColor(color);
        }
        m_scene->update();
    });
    // The graph is written on acceptance only, and for the items selected at that moment, not for
    // the previewed list.
    if (dialog.exec() == QDialog::Accepted)
        setSelectedElementsColor(dialog.currentColor());
}

void QuorGraphEditor::resetSelectedNodesColor()
{
    if (!isBound())
        return;
    QList<QuorGraphItem*> const selected = getSelectedGraphItems();
    if (selected.isEmpty())
        return;
    beginTransaction();
    QuorGraphContainerDescription const items = m_context->graphDescription()->items();
    for (QuorGraphItem* item : selected)
    {
        // Removing the entry, rather than writing some default, lets the node fall back to the
        // current colour of its type.
        if (QuorGraphElementDescription const element = items.getElement(item->id(), true))
            element.asMetadata().deleteMetadata(GUIMetadata::CustomColor::key());
    }
    recordUpdate(false);
    commitTransaction();
}

namespace
{
// The node elements of the selected items (other elements have no type);
// nullopt, with an error logged, when nothing is selected.
std::optional<std::vector<QuorGraphElementDescription>> selectedNodeElements(
    QList<QuorGraphItem*> const& selected, QuorGraphContainerDescription const& items)
{
    // Nothing selected and nothing suitable selected are different results: a selection of notes
    // gives an empty list and no error, and the callers carry on with nothing to do.
    if (selected.isEmpty())
    {
        ZK_LOG_ERROR("No items selected");
        return std::nullopt;
    }
    std::vector<QuorGraphElementDescription> nodes;
    for (QuorGraphItem* item : selected)
    {
        QuorGraphElementDescription const element = items.getElement(item->id(), true);
        if (element && element.asNode() && !element.asNode().type().empty())
            nodes.push_back(element);
    }
    return nodes;
}
} // namespace

// Nodes of one type share one default, so the last one wins: with a red and then a blue node of
// the same type, the default ends as blue and both nodes lose their own colour.
void QuorGraphEditor::saveSelectedNodesDefaultColor()
{
    if (!isBound())
        return;
    auto const nodes = selectedNodeElements(getSelectedGraphItems(), m_context->graphDescription()->items());
    if (!nodes)
        return;
    std::shared_ptr<QuorUserDataStore> const store = QuorUserDataStore::global();
    // The transaction covers the removal of the nodes' own colours; the defaults go to the user
    // data store, which is not part of the graph.
    beginTransaction();
    for (QuorGraphElementDescription const& element : *nodes)
    {
        std::string const type = element.asNode().type();
        // The colour the node shows: its own, or its type's current one. The
        // node keeps its own colour unless the default was saved.
        if (!store->saveUserColor(QString::fromStdString(type), QuorGUIUtils::getNodeColor(m_context, element)))
            continue;
        element.asMetadata().deleteMetadata(GUIMetadata::CustomColor::key());
        ZK_LOG_MESSAGE("Set default color for '" + type + "'");
    }
    recordUpdate(false);
    commitTransaction();
    // A new default can change the look of nodes whose elements were not touched, so the view is
    // refreshed after the commit.
    refresh(false);
}

// Changes the user data store and not the graph, hence no transaction. A node's own custom colour
// stays in place and goes on hiding the type's default.
void QuorGraphEditor::resetSelectedNodesDefaultColor()
{
    if (!isBound())
        return;
    auto const nodes = selectedNodeElements(getSelectedGraphItems(), m_context->graphDescription()->items());
    if (!nodes)
        return;
    std::shared_ptr<QuorUserDataStore> const store = QuorUserDataStore::global();
    for (QuorGraphElementDescription const& element : *nodes)
    {
        std::string const type = element.asNode().type();
        if (store->resetUserColor(QString::fromStdString(type)))
            ZK_LOG_MESSAGE("Reset saved default color for '" + type + "'");
    }
    refresh(false);
}

} // namespace ZK
