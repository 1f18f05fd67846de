/*
 * Checks how saved graph text is pasted into a description. copy() stands in for the clipboard and
 * writes elements with their original IDs; pasteData() gives them new IDs, makes node names free
 * and redirects the links among them. Links to elements outside the text survive if their target
 * exists in the receiving graph. The returned set holds the new IDs and is empty when the paste is
 * refused, in which case the graph stays as it was.
 */
#include "mutation_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ZK;
using ::testing::HasSubstr;

namespace
{

struct GraphPaste : GraphTest::MutationFixture
{
    // Pasted elements have new IDs, so the tests find them by the name they are expected to get.
    QuorGraphNodeDescription named(std::string const& name) const { return items().getNodeByName(name, true); }
    ID out(QuorGraphNodeDescription n) const { return n.asIO().outputRef(0).id(); }

    // The editor's copy: deep copies of the selected elements, saved.
    std::string copy(std::vector<ID> const& ids) const
    {
        // The copies go into a separate document, straight at its top level, so the graph itself
        // is not touched. An ID that is not found would give an invalid handle, so callers pass
        // IDs that exist.
        pugi::xml_document clipboard;
        for (ID const& id : ids)
            clipboard.append_copy(items().getElement(id, true).handle());
        return QuorGraphDescription(clipboard).xml();
    }
};

} // namespace

TEST_F(GraphPaste, ConnectedCopiesFollowEachOther)
{
    ID const a = mutation.createNode("A", "scatter", ID());
    ID const b = mutation.createNode("B", "scatter", ID());
    mutation.connect(a, 0, b, 0);
    // The text still holds the old IDs. The pasted B must read the pasted A, not the original, and
    // the original pair must stay linked as before.
    std::set<ID> const fresh = mutation.pasteData(copy({a, b}), ID());

    QuorGraphNodeDescription a2 = named("A_1");
    QuorGraphNodeDescription b2 = named("B_1");
    ASSERT_TRUE(a2.valid() && b2.valid());
    EXPECT_NE(a2.id(), a);
    EXPECT_EQ(b2.asIO().inputRef(0).value(), out(a2));
    EXPECT_EQ(node(b).asIO().inputRef(0).value(), out(node(a)));
    // Nodes, 3 refs and 4 parameters each.
    EXPECT_EQ(fresh.size(), 2u * (1 + 3 + 4));
    EXPECT_TRUE(fresh.count(a2.id()) && fresh.count(b2.asIO().inputRef(1).id()));
}

TEST_F(GraphPaste, OutsideReferencesSurviveOnlyWhereTheyExist)
{
    ID const a = mutation.createNode("A", "scatter", ID());
    ID const b = mutation.createNode("B", "scatter", ID());
    ID const s = mutation.createNode("S", "noise", ID());
    mutation.connect(a, 0, b, 0);
    mutation.connect(out(node(s)), node(b).asParameters().getParameter("density").id());
    // Just b is copied, so both of its sources, a's output and the sampler's, lie outside the
    // text.
    std::string const text = copy({b});

    // In the same graph both targets exist and the links are kept.
    mutation.pasteData(text, ID());
    EXPECT_EQ(named("B_1").asIO().inputRef(0).value(), out(node(a)));
    EXPECT_EQ(named("B_1").asParameters().getParameter("density").attachmentID(), out(node(s)));

    pugi::xml_document otherDoc;
    QuorGraphDescription other(otherDoc);
    other.initialize();
    // In another graph neither target exists, so the input becomes nil and the attachment is
    // dropped. The name "B" is free there and needs no suffix.
    QuorGraphMutation(other).pasteData(text, ID());
    QuorGraphNodeDescription pasted = other.items().getNodeByName("B", true);
    ASSERT_TRUE(pasted.valid());
    EXPECT_TRUE(pasted.asIO().inputRef(0).value().isNil());
    EXPECT_FALSE(pasted.asParameters().getParameter("density").hasAttachment());
}

TEST_F(GraphPaste, NamesStayFree)
{
    ID const grow = mutation.createNode("grow", "scatter", ID());
    std::string const text = copy({grow});
    mutation.pasteData(text, ID());
    // The same text is pasted twice: "grow_1" is taken by then, so the second copy becomes
    // "grow_2".
    mutation.pasteData(text, ID());
    EXPECT_TRUE(named("grow_1").valid());
    EXPECT_TRUE(named("grow_2").valid());

    ID const sub = mutation.createSubgraph("sub", ID(), 0, 0);
    // Subgraph names may repeat, so both keep "sub" where a node would get a suffix.
    mutation.pasteData(copy({sub}), ID());
    EXPECT_EQ(items().numSubgraphs(false), 2);
    for (ID const& id : items().listSubgraphs(false))
        EXPECT_EQ(items().getSubgraph(id, false).name(), "sub");
}

TEST_F(GraphPaste, GroupsCarryTheirMembersWithNewIds)
{
    ID const group = mutation.createGroup("g", ID());
    ID const a = mutation.createNode("a", "scatter", ID());
    mutation.setElementGroup(a, group);
    node(a).asParameters().getParameter("extra", true);  // a parameter without an ID
    // Selecting the group is enough: its member comes along and is renamed and given new IDs as
    // well.
    std::set<ID> const fresh = mutation.pasteData(copy({group}), ID());

    EXPECT_EQ(items().numGroups(false), 2);
    QuorGraphNodeDescription copyOfA = named("a_1");
    ASSERT_TRUE(copyOfA.valid());
    EXPECT_TRUE(fresh.count(copyOfA.id()));
    // Pasting also gives an ID to a parameter that had none.
    EXPECT_FALSE(copyOfA.asParameters().getParameter("extra").id().isNil());
    EXPECT_TRUE(copyOfA.asIO().inputRef(0).value().isNil());
}

TEST_F(GraphPaste, TargetsAndEmptyText)
{
    ID const a = mutation.createNode("a", "scatter", ID());
    std::string const text = copy({a});
    ID const group = mutation.createGroup("g", ID());
    // A group is no valid target: the set is empty and the node count stays at 1. A subgraph is
    // accepted below.
    EXPECT_TRUE(mutation.pasteData(text, group).empty());
    EXPECT_EQ(items().numNodes(true), 1);

    ID const sub = mutation.createSubgraph("s", ID(), 0, 0);
    EXPECT_FALSE(mutation.pasteData(text, sub).empty());
    EXPECT_EQ(items().getSubgraph(sub, false).asContainer().numNodes(false), 1);

    EXPECT_TRUE(mutation.pasteData("", ID()).empty());
}

TEST_F(GraphPaste, MalformedTextPastesNothing)
{
    ID const a = mutation.createNode("a", "scatter", ID());
    std::string text = copy({a});
    // Half of the text leaves elements unclosed, so parsing fails. Comparing the saved text shows
    // that no part of it was taken over.
    text.resize(text.size() / 2);
    std::string const before = description.xml();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(mutation.pasteData(text, ID()).empty());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Cannot paste graph data"));
    EXPECT_EQ(description.xml(), before);
}

// Pasted text nests no deeper than a description may: deeper text (a preset
// of thousands of nested subgraphs) is refused whole; up to the limit pastes.
TEST_F(GraphPaste, NestingBeyondTheDescriptionLimitPastesNothing)
{
    // Builds subgraphs nested to the given depth, each with a random ID, so that the depth alone
    // decides the outcome.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<subgraph id=\"" + ID::random().toAttributeString() + "\" name=\"s\">";
        for (int i = 0; i < depth; ++i)
            text += "</subgraph>";
        return text;
    };
    std::string const before = description.xml();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(mutation.pasteData(nested(10000), ID()).empty());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("nest deeper than 256 levels"));
    EXPECT_EQ(description.xml(), before);

    // 250 levels are within the limit of 256. Each subgraph brings one ID and has no refs or
    // parameters, hence 250 entries.
    EXPECT_EQ(mutation.pasteData(nested(250), ID()).size(), 250u);
    EXPECT_EQ(items().numSubgraphs(true), 250);
}

TEST_F(GraphPaste, PastedCyclesAreBroken)
{
    // A preset whose two nodes read each other.
    ID const a = mutation.createNode("a", "scatter", ID());
    ID const b = mutation.createNode("b", "scatter", ID());
    // Both links are written through the views, because the mutation would refuse the second one.
    node(b).asIO().inputRef(0).setValue(out(node(a)));
    node(a).asIO().inputRef(0).setValue(out(node(b)));
    std::string const text = copy({a, b});

    pugi::xml_document otherDoc;
    QuorGraphDescription other(otherDoc);
    other.initialize();
    ::testing::internal::CaptureStderr();
    QuorGraphMutation(other).pasteData(text, ID());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Cannot connect - cycle would be created"));

    QuorGraphNodeDescription pa = other.items().getNodeByName("a", true);
    QuorGraphNodeDescription pb = other.items().getNodeByName("b", true);
    // Each linked input adds 1, so the sum shows that one of the two links was kept and the other
    // broken. Which one is left open.
    int const connected = !pa.asIO().inputRef(0).value().isNil() + !pb.asIO().inputRef(0).value().isNil();
    EXPECT_EQ(connected, 1);
}

TEST_F(GraphPaste, PastedSelfLoopIsBrokenAndOtherLinksKept)
{
    // A copy of a that reads b, and reads its own output.
    ID const a = mutation.createNode("a", "scatter", ID());
    ID const b = mutation.createNode("b", "scatter", ID());
    mutation.connect(a, 0, b, 0);
    pugi::xml_document clipboard;
    // The reader keeps a's IDs inside the clipboard, so its own output ref has the same ID there
    // as a's output in the graph.
    pugi::xml_node reader = clipboard.append_copy(node(a).handle());
    QuorGraphNodeDescription(reader).asIO().inputRef(0).setValue(out(node(b)));
    QuorGraphNodeDescription(reader).asIO().inputRef(1).setValue(out(node(b)));
    QuorGraphNodeDescription(reader).asIO().inputRef(1).setValue(QuorGraphNodeDescription(reader).asIO().outputRef(0).id());

    ::testing::internal::CaptureStderr();
    mutation.pasteData(QuorGraphDescription(clipboard).xml(), ID());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Cannot connect - cycle would be created"));
    QuorGraphNodeDescription pasted = named("a_1");
    // Under the old IDs this link would look like a loop, since a feeds b. With its new IDs the
    // pasted node is a separate one, so reading b is allowed and just the self-link is dropped.
    EXPECT_EQ(pasted.asIO().inputRef(0).value(), out(node(b)));
    EXPECT_TRUE(pasted.asIO().inputRef(1).value().isNil());
}

TEST_F(GraphPaste, RenameElementsGivesNewIdsAndFreeNames)
{
    ID const a = mutation.createNode("a", "scatter", ID());
    QuorGraphElementDescription element = items().getElement(a, false);
    IDRemapping map;
    // Saved before the renaming, as the old ID is the key to look up in the map.
    ID const oldOut = out(node(a));
    // Gives new IDs in place and records old to new in the map, for the node and its refs alike.
    // The name stays "a".
    renameElements(element, map);
    EXPECT_NE(element.id(), a);
    EXPECT_EQ(element.asNode().name(), "a");
    EXPECT_EQ(map.at(a), element.id());
    EXPECT_EQ(map.at(oldOut), element.asIO().outputRef(0).id());
    // Unset inputs hold nil. A nil key in the map would let a later remapping turn them into
    // links.
    EXPECT_FALSE(map.count(ID()));
}
