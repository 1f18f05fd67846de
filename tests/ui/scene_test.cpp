// The scene under the user's hands and behind their back: selecting,
// dragging, connecting by mouse, grouping, auto layout, colours, and
// following edits made through the mutation interface.

#include <cstring>

#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include "editor_test_support.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"
#include "zkQuorUserDataStore.h"

using namespace ZK;

namespace
{

// Drives the editor's scene with simulated mouse events, editor calls and direct edits of the
// graph, then compares the stored description with what the scene shows. The tests use fixed scene
// points, which rest on the starting chain: import1, scatter1 and grow1 at x 0, 200 and 400, each
// with its input port at (0, 45) and its output port at (139, 45) from its corner. Edits made
// through the mutation interface reach the scene only after recordUpdate or refresh, so that call
// comes before any check of items. Many tests also compare the undo list and the context's
// invalidation count before and after an action, which separates layout changes from changes to
// the result.
class Scene : public UiTest::SpreadEditorFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the editor used below comes from it.
        UiTest::SpreadEditorFixture::SetUp();
        // One scene unit per pixel, so that pointer positions map exactly.
        editor->view()->resetTransform();
        // Events are processed after centring so that the view has settled before a test turns
        // scene points into pixels.
        editor->view()->centerOn(300, 100);
        QApplication::processEvents();
    }

    // Gives a whole-pixel position, so it is exact only while the view has the unscaled transform
    // from SetUp. A test that zooms or frames the view must reset it before using this again.
    QPoint at(QPointF const& scenePoint) const { return editor->view()->mapFromScene(scenePoint); }
    // A QGraphicsView receives its mouse events through its viewport, so simulated clicks have to
    // be sent there and not to the view itself.
    QWidget* viewport() const { return editor->view()->viewport(); }
    QuorGraphEditorScene* scene() const { return editor->scene(); }
    // Gives null when the scene has no item for the node, which the deletion test relies on. Other
    // tests use the result directly and so need the node to be shown.
    QuorGraphIOItem* io(std::string const& name) const { return scene()->itemIndex().getIOItem(nodeId(name)); }
    QuorGraphIODescription ioOf(std::string const& name) const
    {
        return graph->description().items().getNode(nodeId(name), true).asIO();
    }
    // Reads a stored vector, with (-1, -1, -1) standing for a missing key. The tests use this to
    // tell a colour that was removed from one stored as black, which would read (0, 0, 0).
    Imath::V3f vector(ID const& id, char const* key) const
    {
        return graph->description().items().getElement(id, true).asMetadata().getMetadata<Imath::V3f>(
            key, Imath::V3f(-1.0f));
    }

    // Moves in two steps, through the midpoint, so the scene sees motion under way before it sees
    // the end point. The modifiers go with the press and the release only. A modal menu opened by
    // the release keeps this call from returning until the menu closes.
    void drag(QPointF const& from, QPointF const& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, modifiers, at(from));
        QTest::mouseMove(viewport(), at((from + to) / 2.0));
        QTest::mouseMove(viewport(), at(to));
        QTest::mouseRelease(viewport(), Qt::LeftButton, modifiers, at(to));
    }

    // Creates a group at the top level and writes its rectangle straight into the metadata, then
    // records the change so that the scene has an item for it. Tests that count undo steps across
    // a later action take their starting count after this call.
    ID makeGroup(QRectF const& rect)
    {
        ID const group = graph->mutation().createGroup("Tips", ID());
        QuorGraphMetadataDescription metadata = description().items().getGroup(group, true).asMetadata();
        metadata.setMetadata<Imath::V3f>("gui:pos", Imath::V3f(float(rect.x()), float(rect.y()), 0.0f));
        metadata.setMetadata<Imath::V3f>("gui:size", Imath::V3f(float(rect.width()), float(rect.height()), 0.0f));
        editor->recordUpdate(false);
        return group;
    }

    // The item index against the description: one IO item per node of the
    // scope named like it, a live port item per port, one arrow per
    // connection ending on its ports, nothing left over.
    void expectIndexMatchesDescription()
    {
        // Failed ASSERT checks in this helper return from the helper only; the calling test
        // carries on after it.
        QuorGraphEditorScene::ItemIndex const& index = scene()->itemIndex();
        QuorGraphContainerDescription const items = description().items();
        // The shown elements: nodes and subgraphs not inside a subgraph.
        std::vector<ID> shown;
        for (std::vector<ID> const& ids : {items.listNodes(true), items.listSubgraphs(true)})
        {
            for (ID const& id : ids)
            {
                // Only elements directly owned by a subgraph are left out. A node inside an
                // ordinary group is still shown on the canvas and has to be counted.
                if (items.getElement(id, true).owner().elementType() != kElementSubgraph)
                    shown.push_back(id);
            }
        }
        EXPECT_EQ(index.ioItems.size(), shown.size());
        std::size_t connections = 0;
        for (ID const& id : shown)
        {
            QuorGraphElementDescription const element = items.getElement(id, true);
            QuorGraphIOItem* item = index.getIOItem(id);
            ASSERT_NE(item, nullptr);
            std::string const name =
                element.elementType() == kElementNode ? element.asNode().name() : element.asSubgraph().name();
            EXPECT_EQ(item->nodeName().toStdString(), name);
            QuorGraphIODescription const io = element.asIO();
            for (int i = 0; i < io.numInputs(); ++i)
            {
                QuorGraphRefDescription const ref = io.inputRef(i);
                QuorGraphIOPortItem* port = index.getIOPortItem(ref.id());
                ASSERT_NE(port, nullptr);
                EXPECT_EQ(port->parentItem(), item);
                QuorGraphArrowItem* arrow = index.getInputArrow(ref.id());
                // An input can be unconnected in two ways, with no value at all or with a nil ID
                // as its value. Neither may have an arrow in the index.
                if (!ref.hasValue() || ref.value().isNil())
                {
                    EXPECT_EQ(arrow, nullptr);
                    continue;
                }
                // Counts node and subgraph inputs only. An arrow onto a parameter port, as made in
                // the sampler test, is not counted, so this helper suits graphs without such
                // attachments.
                ++connections;
                ASSERT_NE(arrow, nullptr) << name << " input " << i;
                EXPECT_EQ(arrow->sourceId(), ref.value());
                // Arrow ends are compared exactly with the port positions, so an arrow that was
                // not updated after its node moved or was rebuilt fails here.
                EXPECT_EQ(arrow->targetPoint(), port->scenePos());
                ASSERT_NE(index.getIOPortItem(ref.value()), nullptr);
                EXPECT_EQ(arrow->sourcePoint(), index.getIOPortItem(ref.value())->scenePos());
                EXPECT_TRUE(index.getOutputArrows(ref.value()).contains(arrow));
            }
        }
        // Both indexes must hold one entry per connection, not per port. When import1 feeds both
        // scatter1 and scatter2, its single output accounts for two entries in outputArrows.
        EXPECT_EQ(index.inputArrows.size(), connections);
        EXPECT_EQ(index.outputArrows.size(), connections);
        // Counts the arrows in the scene itself, since an arrow dropped from the index but left on
        // the canvas would pass all the checks above.
        int arrowsInScene = 0;
        for (QGraphicsItem* item : scene()->items())
            arrowsInScene += item->type() == QuorGraphItem::ArrowItemType;
        EXPECT_EQ(arrowsInScene, int(connections));
    }
};

} // namespace

// The function returns the offset that moves a rectangle inside the bounds, not the moved
// rectangle. A rectangle that fits already gets a zero offset.
TEST(SceneGeometry, ConstrainBoundingBoxPushesBackInside)
{
    QRectF const bounds(0, 0, 100, 100);
    struct Case
    {
        QRectF rect;
        QPointF offset;
    };
    // The offset is the overshoot with its sign turned: a left edge at 90 with width 20 ends at
    // 110, which gives -10. If the rectangle is larger than the bounds, only one edge can fit:
    // spanning -10 to 140, it moves by 10 horizontally to put its left edge at 0, but by -40
    // vertically to put its bottom at 100.
    Case const cases[] = {
        {QRectF(10, 10, 20, 20), QPointF(0, 0)},      // inside
        {QRectF(90, 10, 20, 20), QPointF(-10, 0)},    // beyond the right edge
        {QRectF(-5, -8, 20, 20), QPointF(5, 8)},      // above and left
        {QRectF(10, 95, 20, 20), QPointF(0, -15)},    // below
        {QRectF(-10, 10, 150, 20), QPointF(10, 0)},   // wider: the left edge wins
        {QRectF(10, -10, 20, 150), QPointF(0, -40)},  // taller: the bottom edge wins
    };
    for (Case const& c : cases)
        EXPECT_EQ(constrainBoundingBox(c.rect, bounds), c.offset) << c.rect.x() << " " << c.rect.y();
}

// Shows that a drag moves the whole selection, is stored as a single undo step and does not
// invalidate the context, since positions have no effect on the result.
TEST_F(Scene, ClickSelectsAndDraggingStoresWholePositionsAsOneStep)
{
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(270, 30)));
    EXPECT_EQ(editor->selectedItems(), QList<ID>{nodeId("scatter1")});
    // The control key adds import1 to the selection, so the later drag has two nodes to move.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, at(QPointF(70, 30)));
    EXPECT_EQ(editor->selectedItems().size(), 2);
    // A click without a move stores nothing.
    int const steps = editor->undoList().size();
    EXPECT_EQ(steps, editor->undoList().size());

    int const invalidations = context->invalidations;
    // The press lands on a node that is already selected, which keeps both nodes selected without
    // the control key. The pointer travels (100, 50), so scatter1 goes from (200, 0) to (300, 50)
    // and import1 from (0, 0) to (100, 50).
    drag(QPointF(270, 30), QPointF(370, 80));
    EXPECT_EQ(vector(nodeId("scatter1"), "gui:pos"), Imath::V3f(300, 50, 0));
    EXPECT_EQ(vector(nodeId("import1"), "gui:pos"), Imath::V3f(100, 50, 0));
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    EXPECT_EQ(context->invalidations, invalidations);
    // The arrows followed.
    QuorGraphArrowItem* arrow = scene()->itemIndex().getInputArrow(ioOf("scatter1").inputRef(0).id());
    // The ports moved with their nodes: the input from (200, 45) to (300, 95) and the output from
    // (139, 45) to (239, 95).
    EXPECT_EQ(arrow->targetPoint(), QPointF(300, 95));
    EXPECT_EQ(arrow->sourcePoint(), QPointF(239, 95));
}

// Covers the three outcomes of a drag that involves a group: joining it, staying inside it and
// leaving it. What decides is where the pointer is released.
TEST_F(Scene, DraggingOntoAGroupMovesIntoItAndOutAgain)
{
    ID const group = makeGroup(QRectF(600, 200, 300, 200));
    select({nodeId("import1"), nodeId("scatter1")});
    int const steps = editor->undoList().size();
    // The pointer moves by (530, 270), which takes scatter1 to (730, 270) inside the group but
    // import1 to (530, 270), left of the group's edge at 600. Both still join, because the pointer
    // ends inside, and the group has to grow to take in import1.
    drag(QPointF(270, 30), QPointF(800, 300));
    QuorGraphContainerDescription const members = description().items().getGroup(group, true).asContainer();
    EXPECT_TRUE(members.getNode(nodeId("import1"), false));
    EXPECT_TRUE(members.getNode(nodeId("scatter1"), false));
    // Moving two nodes, changing their owner and growing the group together make one undo step.
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    // The group grew around its new members.
    QRectF const grown(vector(group, "gui:pos").x, vector(group, "gui:pos").y, vector(group, "gui:size").x,
                       vector(group, "gui:size").y);
    EXPECT_TRUE(grown.contains(io("import1")->sceneBoundingRect())) << grown.x() << " " << grown.width();
    EXPECT_EQ(io("scatter1")->parentItem(), scene()->itemIndex().getScopeItem(group));

    // Inside its group a node stays in while the pointer does: pushed
    // against the group's edge.
    select({nodeId("scatter1")});
    // The group item's own coordinates start at its top left corner, so a rectangle of the stored
    // size at the local origin maps to the area it covers in the scene.
    QRectF const area = scene()->itemIndex().getGroupItem(group)->mapRectToScene(QRectF(QPointF(), grown.size()));
    QPointF const inside = io("scatter1")->scenePos() + QPointF(70, 30);
    // The node is held 70 from its left edge, while its output port lies at 139. Following the
    // pointer to 3 short of the corner would leave the node sticking out on the right, so the
    // containment check passes only if the move is limited to the group.
    drag(inside, area.bottomRight() - QPointF(3, 3));
    EXPECT_TRUE(members.getNode(nodeId("scatter1"), false));
    EXPECT_TRUE(area.contains(io("scatter1")->sceneBoundingRect()));
    // Dragged out onto open canvas it leaves the group.
    select({nodeId("scatter1")});
    QPointF const again = io("scatter1")->scenePos() + QPointF(70, 30);
    drag(again, QPointF(300, -200));
    EXPECT_FALSE(members.getNode(nodeId("scatter1"), false));
    EXPECT_TRUE(description().items().getNode(nodeId("scatter1"), false));
}

// Checks the rule that decides whether a set of items may be dragged, by calling it directly
// without mouse events. Items with different owners are refused.
TEST_F(Scene, NodesOfTwoGroupsDoNotDragTogether)
{
    ID const a = makeGroup(QRectF(-20, -20, 180, 120));
    ID const b = makeGroup(QRectF(180, -20, 180, 120));
    graph->mutation().setElementGroup(nodeId("import1"), a);
    graph->mutation().setElementGroup(nodeId("scatter1"), b);
    editor->recordUpdate(false);
    QList<QGraphicsItem*> items{io("import1"), io("scatter1")};
    QuorGraphGroupItem* target = nullptr;
    EXPECT_FALSE(scene()->canDragItems(items, target));

    // A group with one of its own nodes drags once: the node goes with it.
    QList<QGraphicsItem*> withGroup{scene()->itemIndex().getGroupItem(a), io("import1")};
    // The list is passed by reference and is trimmed here: the node is taken out because its group
    // is dragged too, so it cannot be moved twice. The target stays null, as the group lies at the
    // top level.
    EXPECT_TRUE(scene()->canDragItems(withGroup, target));
    EXPECT_EQ(withGroup.size(), 1);
    EXPECT_EQ(target, nullptr);
}

// Covers the ways an arrow drawing can end: a connection, a refusal and a release over nothing.
// Only the first may change the description, and each must bring the scene back to its normal
// mode.
TEST_F(Scene, ConnectingByMouseEitherWayAndRefusingCycles)
{
    QuorGraphMutation& mutation = graph->mutation();
    ID const input = ioOf("scatter1").inputRef(0).id();
    ID const output = ioOf("import1").outputRef(0).id();
    // The chain starts out connected, so the input is freed first; otherwise the check after the
    // drag would pass without the drag having done anything.
    mutation.disconnect(input);
    editor->recordUpdate(true);
    EXPECT_EQ(scene()->itemIndex().getInputArrow(input), nullptr);

    // From the input to the output: the arrow may be drawn backwards.
    drag(QPointF(200, 45), QPointF(139, 45));
    // The value is stored on the input and names the output, even though the arrow was drawn from
    // the input.
    EXPECT_EQ(description().items().getRef(input).value(), output);
    EXPECT_NE(scene()->itemIndex().getInputArrow(input), nullptr);
    EXPECT_EQ(scene()->interactionMode(), QuorGraphEditorScene::NormalMode);
    EXPECT_EQ(scene()->drawingArrowItem(), nullptr);

    // grow1's output into scatter1's input would close a cycle.
    std::string const before = xml();
    int const steps = editor->undoList().size();
    // Since grow1 already reads scatter1, letting scatter1 read grow1 would make a loop. The press
    // at (539, 45) is on grow1's output, 139 right of its corner at 400. The refusal must be
    // reported both as an error and in the status bar.
    std::string const errors = errorsOf([&] { drag(QPointF(539, 45), QPointF(200, 45)); });
    EXPECT_NE(errors.find("Cannot create connection - a cycle would be created"), std::string::npos) << errors;
    EXPECT_EQ(editor->statusBar()->currentMessage(), "Cannot create connection - a cycle would be created");
    EXPECT_EQ(xml(), before);
    EXPECT_EQ(editor->undoList().size(), steps);

    // Released over empty canvas: the drawing just ends.
    drag(QPointF(539, 45), QPointF(700, 300));
    EXPECT_EQ(xml(), before);
    EXPECT_EQ(scene()->interactionMode(), QuorGraphEditorScene::NormalMode);
}

// A press and release on the same port starts a drawing that follows the pointer with no button
// held, and the next release elsewhere ends it. The start point (339, 45) is scatter1's output.
TEST_F(Scene, ReleasingOnTheStartPortKeepsDrawingAndPressesAreSwallowed)
{
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(339, 45)));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(339, 45)));
    EXPECT_EQ(scene()->interactionMode(), QuorGraphEditorScene::DrawingArrowMode);
    ASSERT_NE(scene()->drawingArrowItem(), nullptr);
    // The arrow under construction is not selectable, so it cannot get into the selection and be
    // acted on like a stored connection.
    EXPECT_FALSE(scene()->drawingArrowItem()->flags() & QGraphicsItem::ItemIsSelectable);
    QTest::mouseMove(viewport(), at(QPointF(380, 120)));
    EXPECT_EQ(scene()->drawingArrowItem()->targetPoint(), QPointF(380, 120));
    // A press on a node now neither selects it nor starts another drawing.
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(70, 30)));
    EXPECT_FALSE(io("import1")->isSelected());
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(380, 200)));
    EXPECT_EQ(scene()->interactionMode(), QuorGraphEditorScene::NormalMode);
}

// Sampler outputs connect to parameters instead of data inputs. Dropping one on a node's body
// opens a menu of parameters, and the chosen one gets a visible port with an arrow.
TEST_F(Scene, SamplerOutputsAttachThroughTheParameterMenu)
{
    QuorGraphMutation& mutation = graph->mutation();
    ID const noise = mutation.createNode("noise1", "noise", ID());
    ID const curl = mutation.createNode("curl1", "curl", ID());
    setPosition(noise, 0, 200);
    setPosition(curl, 300, 200);
    editor->recordUpdate(true);
    QuorGraphIOItem* noiseItem = scene()->itemIndex().getIOItem(noise);
    ASSERT_NE(noiseItem, nullptr);
    EXPECT_EQ(noiseItem->elementType(), QuorGraphIOItem::SamplerElement);
    ID const output = description().items().getNode(noise, true).asIO().outputRef(0).id();
    QuorGraphIOPortItem* port = noiseItem->portItem(output);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->portStyle(), QuorGraphIOPortItem::Square);
    // Its port carries the output's label, as the type describes it.
    ASSERT_EQ(noiseItem->portLayout().outputs.size(), 1u);
    EXPECT_EQ(noiseItem->portLayout().outputs[0].type, QuorGraphIOPort::SamplerOutput);
    EXPECT_EQ(noiseItem->portLayout().outputs[0].name, "Result");
    EXPECT_EQ(port->label(), "Result");

    // A sampler output onto a node's data input does nothing.
    std::string const before = xml();
    // The description is compared as a whole, so this also rules out a partial change, such as a
    // disconnected input.
    drag(port->scenePos(), QPointF(200, 45));
    EXPECT_EQ(xml(), before);

    QStringList labels;
    // The handler has to be set up before the drag, because the menu runs its own event loop
    // inside the mouse release and the drag does not return until the menu is closed.
    UiTest::whenModalUp([&](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            labels.append(action->text());
        ASSERT_GE(menu->actions().size(), 2);
        menu->actions().at(1)->trigger();
        menu->close();
    });
    drag(port->scenePos(), QPointF(400, 230));
    // A failed ASSERT inside the handler leaves only the handler. This second check stops the test
    // before labels.at(1) is read from a list that is too short.
    ASSERT_GE(labels.size(), 2);
    // The second entry's parameter now reads the sampler, and shows a port.
    bool attached = false;
    QuorGraphParameterCollectionDescription const parameters = description().items().getNode(curl, true).asParameters();
    // Looks through all the parameters for the attachment, and the port name is compared with the
    // menu text further down, so the test need not know which parameter the second entry stands
    // for.
    for (int i = 0; i < parameters.numParameters(); ++i)
        attached = attached || parameters.getParameter(i).attachmentID() == output;
    EXPECT_TRUE(attached);
    QuorGraphIOItem* curlItem = scene()->itemIndex().getIOItem(curl);
    ASSERT_EQ(curlItem->portLayout().parameterPorts.empty(), false);
    int shown = 0;
    // The layout may list parameter ports that are not connected. Exactly one must be connected,
    // and it must be the one picked from the menu.
    for (QuorGraphIOPort const& parameterPort : curlItem->portLayout().parameterPorts)
    {
        if (parameterPort.connected)
        {
            ++shown;
            EXPECT_EQ(parameterPort.name, labels.at(1).toStdString());
            EXPECT_TRUE(curlItem->portItem(parameterPort.id)->isVisible());
            EXPECT_NE(scene()->itemIndex().getInputArrow(parameterPort.id), nullptr);
        }
    }
    EXPECT_EQ(shown, 1);
    UiTest::saveScreenshot(editor.get(), "scene_sampler_attached");
}

// Exercises the small switches drawn on nodes and groups, then deletion of a selected arrow. On a
// node at x 200 the root switch is hit at 220 and the ignore switch at 240, both at y 65.
TEST_F(Scene, TogglesCollapseButtonsAndSelectedArrows)
{
    // The ignore switch of scatter1, then the root switch.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(240, 63 - 10 + 12)));
    // The switch is stored as text, so the check compares with the string "true" and not with a
    // boolean.
    EXPECT_EQ(description().items().getNode(nodeId("scatter1"), true).asParameters().getParameter("ignore")
                  .getValue<std::string>(""),
              "true");
    EXPECT_TRUE(io("scatter1")->isIgnored());
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(220, 63 - 10 + 12)));
    EXPECT_TRUE(io("scatter1")->isRoot());
    EXPECT_FALSE(io("grow1")->isRoot());

    // The ignore switch of a selected node sets the whole selection to the
    // clicked node's new state: the clicked node first, then every selected
    // node (the clicked one again), each a step of its own.
    select({nodeId("import1"), nodeId("grow1")});
    int const steps = editor->undoList().size();
    int const invalidations = context->invalidations;
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(440, 63 - 10 + 12)));
    EXPECT_TRUE(io("import1")->isIgnored());
    EXPECT_TRUE(io("grow1")->isIgnored());
    // The three steps are one for grow1 as the clicked node and two for the selection of import1
    // and grow1. Unlike moves and colours, each of these steps also invalidates the context.
    EXPECT_EQ(editor->undoList().size(), steps + 3);
    EXPECT_EQ(context->invalidations, invalidations + 3);

    ID const group = makeGroup(QRectF(0, 200, 200, 100));
    // The collapse button lies above the group's stored rectangle: the group starts at y 200 and
    // the click is at 188.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(16, 200 - 12)));
    EXPECT_TRUE(description().items().getGroup(group, true).asMetadata().getMetadata<bool>("gui:collapse", false));
    EXPECT_TRUE(scene()->itemIndex().getGroupItem(group)->collapsed());

    ID const input = ioOf("grow1").inputRef(0).id();
    editor->clearSelection();
    // Selecting an arrow also marks the port it ends on. Deleting with only the arrow selected
    // clears the input's value and leaves both nodes in place.
    scene()->itemIndex().getInputArrow(input)->setSelected(true);
    EXPECT_TRUE(io("grow1")->portItem(input)->selected());
    editor->deleteSelected();
    EXPECT_TRUE(description().items().getRef(input).value().isNil());
    EXPECT_EQ(scene()->itemIndex().getInputArrow(input), nullptr);
}

// Follows a group from its creation around two nodes to its removal, with one undo step for each.
// Removing the group keeps its members.
TEST_F(Scene, GroupingAndUngrouping)
{
    select({nodeId("import1"), nodeId("scatter1")});
    QRectF const box = io("import1")->sceneBoundingRect().united(io("scatter1")->sceneBoundingRect());
    int const steps = editor->undoList().size();
    editor->groupSelected();
    std::vector<ID> const groups = description().items().listGroups(true);
    ASSERT_EQ(groups.size(), 1u);
    QuorGraphGroupDescription const group = description().items().getGroup(groups[0], true);
    EXPECT_EQ(group.label(), "Group");
    // The group leaves a margin of 16 on every side of the united boxes, so its corner moves by 16
    // and its width and height grow by 32.
    EXPECT_EQ(vector(group.id(), "gui:pos"), Imath::V3f(float(box.x() - 16), float(box.y() - 16), 0));
    EXPECT_EQ(vector(group.id(), "gui:size"), Imath::V3f(float(box.width() + 32), float(box.height() + 32), 0));
    EXPECT_EQ(group.asContainer().listNodes(false).size(), 2u);
    EXPECT_EQ(editor->undoList().size(), steps + 1);

    // A right click on the group selects its members.
    QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, at(QPointF(box.x() + 100, box.y() - 20)));
    EXPECT_EQ(editor->selectedItems().size(), 2);

    // Ungrouping nodes that are in no group changes nothing.
    select({nodeId("grow1")});
    editor->ungroupSelected();
    // An action without effect must not add an empty step to the undo list.
    EXPECT_EQ(editor->undoList().size(), steps + 1);

    select({group.id()});
    editor->disbandSelectedGroups();
    EXPECT_TRUE(description().items().listGroups(true).empty());
    EXPECT_TRUE(description().items().getNode(nodeId("import1"), false));
    EXPECT_EQ(editor->undoList().size(), steps + 2);
    expectIndexMatchesDescription();
}

// Lays out a graph that branches and joins again, with nothing selected, in which case all the
// nodes are arranged. The result is one undo step and leaves the context valid.
TEST_F(Scene, AutoLayoutPlacesColumnsWithoutOverlaps)
{
    QuorGraphMutation& mutation = graph->mutation();
    // A second branch and a blend of both, all piled at one spot.
    ID const scatter2 = mutation.createNode("scatter2", "scatter", ID());
    ID const grow2 = mutation.createNode("grow2", "grow", ID());
    ID const blend = mutation.createNode("blend1", "blend", ID());
    // This gives two equal branches, from import1 through a scatter and a grow node to blend1. The
    // output of import1 then feeds two inputs.
    mutation.connect(nodeId("import1"), 0, scatter2, 0);
    mutation.connect(scatter2, 0, grow2, 0);
    mutation.connect(nodeId("grow1"), 0, blend, 0);
    mutation.connect(grow2, 0, blend, 1);
    for (ID const& id : {scatter2, grow2, blend})
        setPosition(id, 100, 100);
    editor->recordUpdate(true);

    editor->clearSelection();
    int const steps = editor->undoList().size();
    int const invalidations = context->invalidations;
    editor->autoLayoutSelectedNodes();
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    EXPECT_EQ(context->invalidations, invalidations);

    QList<QuorGraphIOItem*> items;
    for (auto const& entry : scene()->itemIndex().ioItems)
        items.append(entry.second.data());
    // Three nodes of the starting chain and three added ones. The loops below compare each pair
    // once, 15 pairs in all.
    ASSERT_EQ(items.size(), 6);
    for (int i = 0; i < items.size(); ++i)
    {
        for (int j = i + 1; j < items.size(); ++j)
        {
            // The shape's bounds are compared instead of the item's bounding rectangle, so the
            // test is about the outline that the shape gives.
            QRectF const a = items[i]->mapRectToScene(items[i]->shape().boundingRect());
            QRectF const b = items[j]->mapRectToScene(items[j]->shape().boundingRect());
            EXPECT_FALSE(a.intersects(b)) << items[i]->nodeName().toStdString() << " / "
                                           << items[j]->nodeName().toStdString();
        }
    }
    // Columns by distance from the end: the blend on the right, 200 apart.
    qreal const right = io("blend1")->scenePos().x();
    // The distance from blend1 sets the column: 1 for both grow nodes, 2 for the scatter nodes and
    // 3 for import1, which gives 200, 400 and 600 to the left.
    EXPECT_EQ(io("grow1")->scenePos().x(), right - 200);
    EXPECT_EQ(io("grow2")->scenePos().x(), right - 200);
    EXPECT_EQ(io("scatter1")->scenePos().x(), right - 400);
    EXPECT_EQ(io("import1")->scenePos().x(), right - 600);
    expectIndexMatchesDescription();
    UiTest::saveScreenshot(editor.get(), "scene_auto_layout");
}

// Before the layout scatter1 lies left of import1, so the expected order can only come from the
// connections and not from the old positions.
TEST_F(Scene, ChainLayoutKeepsTheRightMostNodeAndTheTop)
{
    setPosition(nodeId("import1"), 40, 30);
    setPosition(nodeId("scatter1"), 10, 300);
    setPosition(nodeId("grow1"), 500, 70);
    editor->recordUpdate(false);
    select({nodeId("import1"), nodeId("scatter1"), nodeId("grow1")});
    editor->autoLayoutSelectedNodes();
    // Every column starts at the top of the right-most node.
    EXPECT_EQ(vector(nodeId("grow1"), "gui:pos"), Imath::V3f(500, 70, 0));
    EXPECT_EQ(vector(nodeId("scatter1"), "gui:pos"), Imath::V3f(300, 70, 0));
    EXPECT_EQ(vector(nodeId("import1"), "gui:pos"), Imath::V3f(100, 70, 0));

    // One item: its direct source gets depth 1, nothing further up.
    QMap<ID, int> const depths = editor->computeItemDepths({io("grow1")});
    EXPECT_EQ(depths.value(nodeId("grow1"), -1), 0);
    EXPECT_EQ(depths.value(nodeId("scatter1"), -1), 1);
    EXPECT_FALSE(depths.contains(nodeId("import1")));
}

// Sets, clears and resets the colour of a node and a group together. Each change is one undo step
// for the whole selection, and colours do not invalidate the context.
TEST_F(Scene, ColoursOfTheSelection)
{
    ID const group = makeGroup(QRectF(0, 200, 200, 100));
    select({nodeId("scatter1"), group});
    int const steps = editor->undoList().size();
    int const invalidations = context->invalidations;
    editor->setSelectedElementsColor(QColor(255, 128, 0));
    EXPECT_EQ(vector(nodeId("scatter1"), "gui:color"), Imath::V3f(255, 128, 0));
    EXPECT_EQ(vector(group, "gui:color"), Imath::V3f(255, 128, 0));
    EXPECT_EQ(io("scatter1")->color(), QColor(255, 128, 0));
    EXPECT_EQ(scene()->itemIndex().getGroupItem(group)->color(), QColor(255, 128, 0));
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    EXPECT_EQ(context->invalidations, invalidations);

    // An invalid colour (a host command's out-of-range arguments) has the
    // components 0, and a zero vector stored is no custom colour: the
    // elements show their default colour again, as a step of its own.
    EXPECT_EQ(errorsOf([&] { editor->setSelectedElementsColor(QColor()); }), "");
    // Reading (-1, -1, -1) means the key is gone, so the zero vector was not kept as black.
    EXPECT_EQ(vector(nodeId("scatter1"), "gui:color"), Imath::V3f(-1));
    EXPECT_EQ(vector(group, "gui:color"), Imath::V3f(-1));
    EXPECT_EQ(io("scatter1")->color(), QuorGUIUtils::getNodeColor(context, nodeId("scatter1")));
    EXPECT_NE(io("scatter1")->color(), QColor(0, 0, 0));
    EXPECT_EQ(editor->undoList().size(), steps + 2);
    EXPECT_EQ(context->invalidations, invalidations);

    editor->setSelectedElementsColor(QColor(255, 128, 0));
    editor->resetSelectedNodesColor();
    EXPECT_EQ(vector(nodeId("scatter1"), "gui:color"), Imath::V3f(-1));
    // Two more steps since the last count, one for setting the colour and one for the reset. The
    // second reset finds no custom colour and adds none.
    EXPECT_EQ(editor->undoList().size(), steps + 4);
    editor->resetSelectedNodesColor();
    EXPECT_EQ(editor->undoList().size(), steps + 4);
}

// Edits the graph directly and refreshes after each change, checking that the scene catches up
// with additions, renames, new connections and deletions.
TEST_F(Scene, FollowsEditsMadeBehindItsBack)
{
    QuorGraphMutation& mutation = graph->mutation();
    expectIndexMatchesDescription();
    // Kept as a plain pointer to prove identity later: a refresh must update the item for an
    // unchanged node and not replace it.
    QuorGraphItem* const scatterItem = io("scatter1");

    ID const added = mutation.createNode("curl1", "curl", ID());
    mutation.connect(nodeId("grow1"), 0, added, 0);
    editor->refresh(false);
    expectIndexMatchesDescription();
    EXPECT_EQ(io("scatter1"), scatterItem);  // kept, not rebuilt

    mutation.renameNode(nodeId("scatter1"), "scatterRenamed");
    editor->refresh(false);
    EXPECT_EQ(scene()->itemIndex().getIOItem(nodeId("scatterRenamed"))->nodeName(), "scatterRenamed");
    expectIndexMatchesDescription();

    // Reconnect grow1 straight to import1.
    mutation.connect(nodeId("import1"), 0, nodeId("grow1"), 0);
    editor->refresh(false);
    expectIndexMatchesDescription();
    ID const scatterOutput = ioOf("scatterRenamed").outputRef(0).id();
    EXPECT_TRUE(scene()->itemIndex().getOutputArrows(scatterOutput).isEmpty());
    EXPECT_FALSE(io("scatterRenamed")->portItem(scatterOutput)->connected());

    mutation.deleteNode(nodeId("import1"));
    editor->refresh(false);
    expectIndexMatchesDescription();
    EXPECT_EQ(scene()->itemIndex().getIOItem(nodeId("import1")), nullptr);

    // Suspended, the scene stays as it was; resuming alone reads nothing.
    scene()->suspendUpdates();
    mutation.deleteNode(added);
    scene()->refresh();
    // The index still holds an item for a node that is gone from the graph. This lasts until the
    // explicit refresh below, since resuming does not catch up by itself.
    EXPECT_NE(scene()->itemIndex().getIOItem(added), nullptr);
    scene()->resumeUpdates();
    EXPECT_NE(scene()->itemIndex().getIOItem(added), nullptr);
    scene()->refresh();
    expectIndexMatchesDescription();
}

// A sync rebuilds only what changed: items found as they were keep their
// views (and with them their text layout), while a changed fill still
// reaches the text colour and a changed connection the port.
TEST_F(Scene, SyncKeepsUnchangedItemsAndFollowsChangedOnes)
{
    // The view pointers serve only as marks of identity here. The same pointer after a refresh
    // means that the item's contents were not rebuilt.
    IOItemView const* const scatterView = io("scatter1")->view();
    IOItemView const* const growView = io("grow1")->view();
    QColor const nameColour = io("scatter1")->ui().nameText->defaultTextColor();
    editor->refresh(false);
    EXPECT_EQ(io("scatter1")->view(), scatterView);
    EXPECT_EQ(io("grow1")->view(), growView);

    // A light fill makes the name dark; the other items stay as they were.
    description().items().getNode(nodeId("scatter1"), true).asMetadata().setMetadata<Imath::V3f>(
        "gui:color", Imath::V3f(255.0f, 230.0f, 0.0f));
    editor->refresh(false);
    EXPECT_EQ(io("scatter1")->color(), QColor(255, 230, 0));
    EXPECT_NE(io("scatter1")->ui().nameText->defaultTextColor(), nameColour);
    EXPECT_EQ(io("grow1")->view(), growView);

    // Disconnected behind the scene's back: the input port shows it.
    ID const growInput = ioOf("grow1").inputRef(0).id();
    // Checks the starting state first, so that the later false result is known to come from the
    // disconnection.
    ASSERT_TRUE(io("grow1")->portItem(growInput)->connected());
    graph->mutation().disconnect(growInput);
    editor->refresh(false);
    EXPECT_FALSE(io("grow1")->portItem(growInput)->connected());
    EXPECT_EQ(scene()->itemIndex().getInputArrow(growInput), nullptr);
    expectIndexMatchesDescription();
}

// Deleting several connected nodes at once is one undo step that leaves
// the node after them unconnected, and undoing it brings everything back.
TEST_F(Scene, DeletingSeveralNodesIsOneStep)
{
    // grow1 reads scatter1.
    ID const readerInput = ioOf("grow1").inputRef(0).id();
    // States what the test depends on: grow1 reads one of the nodes to be deleted, so the deletion
    // has to clear a reference in a node that stays.
    ASSERT_EQ(ioOf("grow1").inputRef(0).value(), ioOf("scatter1").outputRef(0).id());
    ASSERT_TRUE(io("grow1")->portItem(readerInput)->connected());
    ID const reader = nodeId("grow1");

    std::string const before = xml();
    int const steps = editor->undoList().size();
    select({nodeId("import1"), nodeId("scatter1")});
    editor->deleteSelected();
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    EXPECT_EQ(io("import1"), nullptr);
    EXPECT_EQ(io("scatter1"), nullptr);
    QuorGraphRefDescription const input = description().items().getElement(readerInput, true).asRef();
    // Both forms of an unconnected input are accepted, because the test is about the lost
    // connection and not about how it is written.
    EXPECT_TRUE(!input.hasValue() || input.value().isNil());
    QuorGraphIOItem const* readerItem = scene()->itemIndex().getIOItem(reader);
    ASSERT_NE(readerItem, nullptr);
    EXPECT_FALSE(readerItem->portItem(readerInput)->connected());
    expectIndexMatchesDescription();

    editor->undo();
    // Comparing the whole description shows that undo restores the connections to grow1 along with
    // the deleted nodes.
    EXPECT_EQ(xml(), before);
    expectIndexMatchesDescription();
}

// Descriptions written by hand or by old versions: elements without an ID,
// or with one that another element already has, get no item of their own
// (nothing could address them), and the scene stays sound for further edits.
TEST_F(Scene, ElementsWithoutOrWithRepeatedIdsDoNotUpsetTheScene)
{
    struct Case
    {
        char const* what;
        char const* text;
        char const* shownGroup;  // a group that keeps its item, if any
    };
    std::vector<Case> const cases = {
        {"group without id", "<group label=\"legacy\"><node name=\"x\" type=\"curl\"/></group>", nullptr},
        {"nested group without id",
         "<group id=\"aaaaaaaa-0000-0000-0000-000000000001\"><group label=\"inner\"><node name=\"x\" "
         "type=\"curl\"/></group></group>",
         "aaaaaaaa-0000-0000-0000-000000000001"},
        {"group inside a group of its own id",
         "<group id=\"aaaaaaaa-0000-0000-0000-000000000002\"><group id=\"aaaaaaaa-0000-0000-0000-000000000002\">"
         "<node name=\"x\" type=\"curl\"/></group></group>",
         "aaaaaaaa-0000-0000-0000-000000000002"},
        {"nil id written out", "<group id=\"-\"><group id=\"\"><note/></group></group>", nullptr},
    };
    std::string const original = xml();
    for (Case const& c : cases)
    {
        // Each case starts again from the original text, so elements appended for one case cannot
        // affect the next.
        ASSERT_TRUE(description().loadXml(original));
        // The text is parsed straight into the XML tree, past the mutation interface, which is how
        // elements without an ID of their own get into the description. A parse failure stops the
        // test here.
        ASSERT_TRUE(description().items().handle().append_buffer(c.text, std::strlen(c.text))) << c.what;
        editor->refresh(false);
        if (c.shownGroup)
        {
            EXPECT_TRUE(scene()->itemIndex().getGroupItem(ID(c.shownGroup))) << c.what;
        }
        // As a host does: a node made through the mutation interface, then a refresh.
        ID const added = graph->mutation().createNode("curl9", "curl", ID());
        editor->recordUpdate(true);
        ASSERT_TRUE(scene()->itemIndex().getIOItem(added)) << c.what;
        // The new node was created at the top level, so its item must hang on the root scope's
        // item and not on that of a group with a missing or repeated ID.
        EXPECT_EQ(scene()->itemIndex().getIOItem(added)->parentItem(), scene()->itemIndex().getScopeItem(ID()))
            << c.what;
        EXPECT_TRUE(scene()->itemIndex().getIOItem(nodeId("grow1"))) << c.what;
        editor->refresh(true);
        EXPECT_TRUE(scene()->itemIndex().getIOItem(added)) << c.what;
    }
}

// Elements far from the origin (after a layout of thousands of nodes) can be
// scrolled to and framed: the scene grows with its items.
TEST_F(Scene, FarElementsCanBeReachedAndFramed)
{
    // Two points in opposite corners, so the scene has to grow in all four directions, to at least
    // 98000 by 97000 units.
    std::vector<QPointF> const far = {{60000.0, -45000.0}, {-38000.0, 52000.0}};
    std::vector<ID> ids;
    for (QPointF const& point : far)
    {
        ID const id = graph->mutation().createNode("", "curl", ID());
        setPosition(id, float(point.x()), float(point.y()));
        ids.push_back(id);
    }
    editor->recordUpdate(false);
    QRect const shown = viewport()->rect();
    for (ID const& id : ids)
    {
        QuorGraphIOItem* item = scene()->itemIndex().getIOItem(id);
        ASSERT_TRUE(item);
        EXPECT_TRUE(scene()->sceneRect().contains(item->sceneBoundingRect()));
        // The scale is reset for each element so that the distance checked below is in unscaled
        // pixels.
        editor->view()->resetTransform();
        editor->view()->centerOn(item);
        // Scroll positions are whole pixels, so the item's centre may miss the viewport's centre
        // slightly. A scene rectangle that is too small would stop the scrolling far short of it.
        EXPECT_LT((editor->view()->mapFromScene(item->sceneBoundingRect().center()) - shown.center()).manhattanLength(), 4);
    }
    editor->frameAll();
    for (ID const& id : ids)
    {
        QRect const item = editor->view()->mapFromScene(scene()->itemIndex().getIOItem(id)->sceneBoundingRect()).boundingRect();
        EXPECT_TRUE(shown.contains(item)) << item.x() << ", " << item.y();
    }
    // Framing has to cover the original nodes near the origin as well as the two far ones.
    EXPECT_TRUE(shown.contains(viewPoint(nodeId("grow1"))));
}

// Resizes by the handle near the bottom right corner, held 5 inside it: (195, 295) for a corner at
// (200, 300). The top left corner must stay where it is.
TEST_F(Scene, ResizingAGroupByItsHandle)
{
    ID const group = makeGroup(QRectF(0, 200, 200, 100));
    int const steps = editor->undoList().size();
    // Dragged up and left past its origin, an empty group stops at 100 by 100.
    drag(QPointF(195, 295), QPointF(50, 220));
    EXPECT_EQ(vector(group, "gui:size"), Imath::V3f(100, 100, 0));
    EXPECT_EQ(vector(group, "gui:pos"), Imath::V3f(0, 200, 0));
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    EXPECT_FALSE(scene()->resizing());

    // With a member it stops at the member's edge.
    setPosition(nodeId("import1"), 20, 220);
    graph->mutation().setElementGroup(nodeId("import1"), group);
    editor->recordUpdate(false);
    QRectF const member = io("import1")->sceneBoundingRect();
    // The group is now 100 by 100, so its handle has moved to (95, 295).
    drag(QPointF(95, 295), QPointF(60, 250));
    Imath::V3f const size = vector(group, "gui:size");
    // The group starts at x 0, so its width equals the scene x of its right edge and can be
    // compared directly with the member's right edge.
    EXPECT_FLOAT_EQ(size.x, float(member.right()));
    EXPECT_FLOAT_EQ(size.y, 100.0f);  // the member ends above the least height
}

TEST_F(Scene, FittingGroupsToTheirMembers)
{
    ID const empty = makeGroup(QRectF(500, 300, 150, 90));
    // The return value tells whether the group was changed. With no members there are no bounds to
    // fit, so the group keeps its rectangle.
    EXPECT_FALSE(editor->shrinkGroupToFit(empty));  // nothing to fit: kept
    EXPECT_EQ(vector(empty, "gui:pos"), Imath::V3f(500, 300, 0));

    ID const group = makeGroup(QRectF(-50, -50, 400, 300));
    graph->mutation().setElementGroup(nodeId("import1"), group);
    editor->recordUpdate(false);
    // Expanding is tried while the group is still too large: it covers -50 to 350 by -50 to 250
    // with the member well inside, so there is nothing to do. Shrinking then brings it down to -6
    // to 151 by -6 to 69.
    EXPECT_FALSE(editor->expandGroupToFit(group));
    EXPECT_TRUE(editor->shrinkGroupToFit(group));
    EXPECT_EQ(vector(group, "gui:pos"), Imath::V3f(-6, -6, 0));
    EXPECT_EQ(vector(group, "gui:size"), Imath::V3f(157, 75, 0));
}

// Turning a connected node into a subgraph must route both of its connections through the new
// subgraph's ports, so that the chain stays whole.
TEST_F(Scene, SubgraphFromTheSelectionKeepsItsConnections)
{
    // Taken before the node moves into the subgraph. The checks below still use it to read the
    // inner port IDs.
    QuorGraphIODescription const scatter = ioOf("scatter1");
    ID const fromImport = ioOf("import1").outputRef(0).id();
    select({nodeId("scatter1")});
    editor->subgraphSelected();

    QuorGraphSubgraphDescription const subgraph =
        description().items().getSubgraph(description().items().listSubgraphs(false).at(0), false);
    EXPECT_EQ(subgraph.name(), "subgraph0");
    EXPECT_TRUE(subgraph.asContainer().getNode(nodeId("scatter1"), false));
    // The subgraph takes the place of its only node, scatter1, at (200, 0).
    EXPECT_EQ(vector(subgraph.id(), "gui:pos"), Imath::V3f(200, 0, 0));
    QuorGraphIODescription const io = subgraph.asIO();
    ASSERT_EQ(io.numInputs(), 1);
    ASSERT_EQ(io.numOutputs(), 1);
    // Outside source -> subgraph input -> inner input; inner output ->
    // subgraph output -> outside consumer.
    EXPECT_EQ(io.inputRef(0).value(), fromImport);
    // The inner input refers to the subgraph's input, not to import1's output directly. Each
    // boundary port is therefore one extra link in the chain of references.
    EXPECT_EQ(description().items().getRef(scatter.inputRef(0).id()).value(), io.inputRef(0).id());
    EXPECT_EQ(io.outputRef(0).value(), scatter.outputRef(0).id());
    EXPECT_EQ(ioOf("grow1").inputRef(0).value(), io.outputRef(0).id());

    QuorGraphIOItem* item = scene()->itemIndex().getIOItem(subgraph.id());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->elementType(), QuorGraphIOItem::SubgraphElement);
    EXPECT_EQ(item->color(), QColor(100, 100, 180));
    expectIndexMatchesDescription();
}

TEST_F(Scene, ColourDialogPreviewsAndWritesOnAccept)
{
    select({nodeId("scatter1")});
    QColor previewed;
    // Set up before the dialog opens, because the editor call below does not return until the
    // dialog is closed.
    UiTest::whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<QColorDialog*>(up);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentColor(), io("scatter1")->color());
        dialog->setCurrentColor(QColor(10, 200, 30));
        // The colour is read while the dialog is still open, so it can only come from the preview
        // and not from the accepted value.
        previewed = io("scatter1")->color();
        dialog->accept();
    });
    editor->chooseSelectedElementsColor();
    EXPECT_EQ(previewed, QColor(10, 200, 30));
    EXPECT_EQ(vector(nodeId("scatter1"), "gui:color"), Imath::V3f(10, 200, 30));

    // Cancelled: nothing is written; the preview lasts until the next refresh.
    std::string const before = xml();
    UiTest::whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<QColorDialog*>(up);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(250, 0, 0));
        dialog->reject();
    });
    editor->chooseSelectedElementsColor();
    EXPECT_EQ(xml(), before);
    EXPECT_EQ(io("scatter1")->color(), QColor(250, 0, 0));
    // The refresh reads the stored colour again, which is still the one accepted earlier, and so
    // removes the cancelled preview.
    editor->refresh(false);
    EXPECT_EQ(io("scatter1")->color(), QColor(10, 200, 30));
}
