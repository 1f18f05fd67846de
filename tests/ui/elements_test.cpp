// Selection and element edits the shell's operations rely on: deleting the
// selection as one step, notes placed above the selection, and visibility
// inside collapsed groups.
#include <QTest>

#include "editor_test_support.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphElementIndex.h"
#include "zkQuorGraphItems.h"

namespace
{

// Drives the editor through key presses and direct calls, then checks the graph description, the
// selection and the undo list against what the edit should leave. The fixture adds a helper that
// builds a group around one existing element, which the deletion and visibility tests start from.
// The two index tests below need no editor: they build an XML tree by hand, index it and compare
// the handles that come back with the nodes they made. In the editor tests the graph is changed
// first, the update is recorded next, and the editor is asked about it last.
class Elements : public UiTest::SpreadEditorFixture
{
protected:
    ZK::ID makeGroup(std::string const& label, ZK::ID const& member, bool collapsed)
    {
        // Creation, placing, membership and the collapse flag all sit in one transaction, with the
        // update recorded before the commit. A test that counts undo steps takes its baseline
        // after this call, so the setup is not counted.
        editor->beginTransaction();
        ZK::ID const group = graph->mutation().createGroup(label, ZK::ID());
        setPosition(group, 380, -40);
        graph->mutation().setElementGroup(member, group);
        graph->description().items().getGroup(group, true).asMetadata().setMetadata<bool>("gui:collapse", collapsed);
        editor->recordUpdate(false);
        editor->commitTransaction();
        return group;
    }
};

TEST_F(Elements, DeleteKeyRemovesTheSelectionAsOneStep)
{
    // The group is left open and holds grow1, which is not selected itself. Its later absence can
    // therefore come only from deleting the group.
    ZK::ID const group = makeGroup("tips", nodeId("grow1"), false);
    click(nodeId("scatter1"));
    ZK::ID const note = editor->createNote();
    select({nodeId("scatter1"), note, group});
    // Both counters are read after the group and the note exist, so the differences below belong
    // to the key press alone.
    int const steps = editor->undoList().size();
    int const invalidations = context->invalidations;

    QTest::keyClick(editor->view(), Qt::Key_Backspace);
    // The description is fetched after the deletion, so the lookups below read the state the key
    // press left.
    ZK::QuorGraphContainerDescription const items = description().items();
    EXPECT_FALSE(items.getNode(nodeId("scatter1"), true));
    EXPECT_FALSE(items.getNote(note, true));
    EXPECT_FALSE(items.getGroup(group, true));
    // A group goes with everything inside it.
    EXPECT_FALSE(items.getNodeByName("grow1", true));
    // import1 was neither selected nor inside the group, so it has to survive.
    EXPECT_TRUE(items.getNodeByName("import1", true));
    // Three elements of three kinds were selected and a fourth went with the group, yet the undo
    // list grows by one and the context is invalidated once.
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    EXPECT_EQ(context->invalidations, invalidations + 1);

    // Nothing selected: nothing happens.
    editor->clearSelection();
    QTest::keyClick(editor->view(), Qt::Key_Delete);
    EXPECT_EQ(editor->undoList().size(), steps + 1);

    // One undo has to bring back both the group and the node. If the empty Delete above had added
    // a step, this undo would take back that step and the elements would stay gone.
    QTest::keyClick(editor->view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(description().items().getGroup(group, true));
    EXPECT_TRUE(description().items().getNode(nodeId("scatter1"), true));
}

TEST_F(Elements, NoteLandsAboveTheSelection)
{
    // The leftmost and the topmost element are different nodes: grow1 has the smaller x, 20, and
    // scatter1 the smaller y, 40. The expected position can then show which element each
    // coordinate came from.
    setPosition(nodeId("scatter1"), 100, 40);
    setPosition(nodeId("grow1"), 20, 300);
    // The moves are recorded before the note is made, because its place is worked out from the
    // selected elements' positions.
    editor->recordUpdate(false);
    select({nodeId("scatter1"), nodeId("grow1")});
    ZK::ID const note = editor->createNote();
    Imath::V3f const at =
        description().items().getNote(note, true).asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(0.0f));
    // x is the smaller of 100 and 20. y is 35 less than the smaller of 40 and 300, so 5; a smaller
    // y is higher up in the scene.
    EXPECT_EQ(at, Imath::V3f(20.0f, 5.0f, 0.0f));
    QList<ZK::QuorGraphItem*> const selected = editor->getSelectedGraphItems();
    // Stops the test here if the count is wrong, since first() must not be called on an empty
    // list.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first()->id(), note);
    // Notes are not node items.
    EXPECT_TRUE(editor->selectedItems().isEmpty());
}

TEST_F(Elements, MembersOfCollapsedGroupsAreHidden)
{
    ZK::ID const group = makeGroup("tips", nodeId("grow1"), true);
    // The member is hidden while its group stays visible, and scatter1, outside the group, is
    // unaffected. An ID that no element has counts as not visible.
    EXPECT_FALSE(editor->isVisible(nodeId("grow1")));
    EXPECT_TRUE(editor->isVisible(group));
    EXPECT_TRUE(editor->isVisible(nodeId("scatter1")));
    EXPECT_FALSE(editor->isVisible(ZK::ID::random()));
    // The item of a hidden member still exists in the scene's index; it is hidden, not removed, so
    // the lookup can be dereferenced.
    EXPECT_FALSE(editor->scene()->itemIndex().getIOItem(nodeId("grow1"))->isVisible());

    // Selecting by ID takes node items only and skips the rest.
    editor->selectItems({group, nodeId("scatter1"), ZK::ID::random(), nodeId("import1")});
    // Four IDs went in: the group and the unknown ID are skipped, which leaves scatter1 and
    // import1.
    EXPECT_EQ(editor->selectedItems().size(), 2);
    editor->deselectItems({nodeId("scatter1")});
    EXPECT_EQ(editor->selectedItems(), QList<ZK::ID>{nodeId("import1")});
}

} // namespace

// A container nesting far deeper than any editor makes is indexed without
// recursion: every element is found, down to the innermost.
TEST(ElementIndex, IndexesDeeplyNestedContainers)
{
    pugi::xml_document document;
    pugi::xml_node items = document.append_child("items");
    pugi::xml_node inner = items;
    std::vector<ZK::ID> ids;
    // Each pass appends inside the element of the pass before, giving one chain 200000 levels
    // deep. One stack frame per level could exhaust the stack. ids runs from the outermost element
    // at the front to the innermost at the back.
    for (int i = 0; i < 200000; ++i)
    {
        inner = inner.append_child("subgraph");
        ids.push_back(ZK::ID::random());
        inner.append_attribute("id").set_value(ids.back().toAttributeString().c_str());
    }
    // This ID belongs to no element; it appears just as the value of a ref in the innermost
    // element.
    ZK::ID const read = ZK::ID::random();
    pugi::xml_node ref = inner.append_child("inputs").append_child("ref");
    ref.append_attribute("id").set_value(ZK::ID::random().toAttributeString().c_str());
    ref.append_attribute("value").set_value(read.toAttributeString().c_str());
    // The note is a sibling after the whole chain, so finding it shows that the walk comes back to
    // the top level after reaching the bottom.
    items.append_child("note").append_attribute("id").set_value(ZK::ID::random().toAttributeString().c_str());

    // The braces matter: with parentheses this line would declare a function taking a parameter
    // called items.
    ZK::QuorGraphElementIndex const index{ZK::QuorGraphContainerDescription(items)};
    EXPECT_EQ(index.find(ids.front()).handle(), items.first_child());
    EXPECT_EQ(index.find(ids.back()).handle(), inner);
    EXPECT_TRUE(index.find(ZK::ID(items.last_child().attribute("id").value())).valid());
    // A dependency is counted from the value of the ref, even at full depth. The innermost element
    // has an ID of its own but no ref names it, so it is not depended on.
    EXPECT_TRUE(index.isDependedOn(read));
    EXPECT_FALSE(index.isDependedOn(ids.back()));
}

// Indexed for a few wanted IDs, each is found where the whole index finds
// it (the first element of the ID in document order, at any depth); an ID
// no element has and IDs not asked for are not found.
TEST(ElementIndex, OfWantedIdsAgreesWithTheWholeIndex)
{
    pugi::xml_document document;
    pugi::xml_node items = document.append_child("items");
    // Returns the new element so that calls can be nested, the inner call giving the parent for
    // the outer one.
    auto const add = [](pugi::xml_node parent, char const* name, ZK::ID const& id) {
        pugi::xml_node element = parent.append_child(name);
        element.append_attribute("id").set_value(id.toAttributeString().c_str());
        return element;
    };
    ZK::ID const node = ZK::ID::random();
    ZK::ID const repeated = ZK::ID::random();
    ZK::ID const note = ZK::ID::random();
    ZK::ID const unasked = ZK::ID::random();
    ZK::ID const absent = ZK::ID::random();
    pugi::xml_node const subgraph = add(items, "subgraph", ZK::ID::random());
    // The repeated ID sits two levels down in the first top-level element, so in document order it
    // comes before the top-level node with the same ID. A walk that took all top-level elements
    // first would find the other one.
    add(add(subgraph, "subgraph", ZK::ID::random()), "node", repeated);
    add(items, "node", node);
    add(items, "node", repeated);
    add(items, "node", unasked);
    add(subgraph, "note", note);

    ZK::QuorGraphContainerDescription const container(items);
    ZK::QuorGraphElementIndex const whole(container);
    // The wanted list is not in document order, names note twice and includes an ID that no
    // element has.
    ZK::QuorGraphElementIndex const wanted(container, {repeated, note, node, absent, note});
    for (ZK::ID const& id : {node, repeated, note})
    {
        // Validity is checked on its own because two empty handles compare equal, and the
        // comparison below would then pass with nothing found.
        EXPECT_TRUE(wanted.find(id).valid()) << id.toAttributeString();
        EXPECT_EQ(wanted.find(id).handle(), whole.find(id).handle()) << id.toAttributeString();
    }
    // The grandparent tells the two repeated elements apart: for the nested one it is the first
    // subgraph.
    EXPECT_EQ(wanted.find(repeated).handle().parent().parent(), subgraph);
    EXPECT_FALSE(wanted.find(absent).valid());
    EXPECT_FALSE(wanted.find(unasked).valid());
    EXPECT_TRUE(whole.find(unasked).valid());
}
