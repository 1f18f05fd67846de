/*
 * Runs edits through the mutation and reads the outcome back through the description's views. The
 * tests create elements from registered types, connect them, then delete, move, rename or set
 * parameters. Links are stored as the ID of the source's output ref, so the helpers turn a node ID
 * into ref IDs, looking the node up afresh on each call. Refused edits are judged by the error
 * text on stderr and by what the graph holds afterwards. Several tests compare the whole saved
 * text to show that nothing else changed.
 */
#include "mutation_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ZK;
using ::testing::HasSubstr;

namespace
{

struct GraphMutation : GraphTest::MutationFixture
{
    // Gives the ref's ID, which is what an input's value or a parameter's attachment holds when it
    // is linked to this output.
    ID out(ID const& n, int i = 0) const { return node(n).asIO().outputRef(i).id(); }
    ID in(ID const& n, int i) const { return node(n).asIO().inputRef(i).id(); }
    // A nil parent places the node at the top level. The result is nil when the creation is
    // refused.
    ID make(std::string const& name, std::string const& type = "scatter", ID const& parent = ID())
    {
        return mutation.createNode(name, type, parent);
    }
    // Runs the edit with stderr captured and returns what was written. GoogleTest allows one
    // stderr capture at a time, so calls must not be nested.
    std::string captureErrors(std::function<void()> const& edit)
    {
        ::testing::internal::CaptureStderr();
        edit();
        return ::testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(GraphMutation, CreateNodeFromItsType)
{
    // Both nodes ask for the same name and the second still gets it unchanged: creation does not
    // make node names unique, and the IDs tell them apart.
    ID const first = make("scatter0");
    ID const id = make("scatter0");
    QuorGraphNodeDescription n = node(id);
    ASSERT_TRUE(n.valid());
    EXPECT_EQ(n.name(), "scatter0");
    // The counts, the parameter list and the defaults come from the "scatter" type. Defaults are
    // stored as text, so they are read back here as "true" and "10".
    EXPECT_EQ(n.asIO().numInputs(), 2);
    EXPECT_EQ(n.asIO().numOutputs(), 1);
    EXPECT_TRUE(n.asIO().inputRef(1).value().isNil());
    EXPECT_FALSE(n.handle().child("config"));
    EXPECT_EQ(n.asParameters().listParameters(),
              (std::vector<std::string>{"density", "relax", "node_color", "seed"}));
    EXPECT_EQ(n.asParameters().getParameter("relax").getValue<std::string>(""), "true");
    EXPECT_EQ(n.asParameters().getParameter("density").getValue<std::string>(""), "10");
    // Parameters made from the type come with an ID, so they can be linked or written by ID
    // straight away.
    EXPECT_FALSE(n.asParameters().getParameter("seed").id().isNil());
    EXPECT_NE(first, id);

    pugi::xml_node element = n.handle();
    // Attribute order is part of the saved text: id before name on a node, name before id on a
    // parameter.
    EXPECT_STREQ(element.first_attribute().name(), "id");
    EXPECT_STREQ(element.first_attribute().next_attribute().name(), "name");
    pugi::xml_node parameter = element.child("param");
    EXPECT_STREQ(parameter.first_attribute().name(), "name");
    EXPECT_STREQ(parameter.first_attribute().next_attribute().name(), "id");
}

TEST_F(GraphMutation, CreateSamplerNode)
{
    QuorGraphNodeDescription n = node(make("n", "noise"));
    EXPECT_EQ(n.asIO().numInputs(), 0);
    EXPECT_EQ(n.asIO().numOutputs(), 2);
    // This type brings a default config, whereas a scatter node gets no config element at all.
    EXPECT_EQ(n.config(), "<noise/>");
}

TEST_F(GraphMutation, CreationErrors)
{
    // A group cannot be the parent of a new element. Members join it later through
    // setElementGroup().
    ID const group = mutation.createGroup("g", ID());
    // The parent is unfit here as well, yet the log names the unknown type.
    std::string log = captureErrors([&] { EXPECT_TRUE(make("x", "nosuchtype", group).isNil()); });
    EXPECT_THAT(log, HasSubstr("ERROR Unknown node type: nosuchtype"));
    log = captureErrors([&] { EXPECT_TRUE(make("x", "scatter", group).isNil()); });
    EXPECT_THAT(log, HasSubstr("ERROR Unknown parent id: " + group.toString()));
    log = captureErrors([&] { EXPECT_TRUE(mutation.createGroup("g", group).isNil()); });
    EXPECT_THAT(log, HasSubstr("Unknown parent id: " + group.toString()));
    log = captureErrors([&] { EXPECT_TRUE(mutation.createNote("n", ID::random()).isNil()); });
    EXPECT_THAT(log, HasSubstr("Unknown parent id: "));
    // Each refused creation returned nil, and none left a half-made element behind.
    EXPECT_EQ(items().numNodes(true), 0);
    EXPECT_EQ(items().numNotes(true), 0);
}

TEST_F(GraphMutation, CreateInsideSubgraphAndNames)
{
    make("grow");
    // The node above already holds "grow", so the subgraph moves on to "grow_1".
    ID const sub = mutation.createSubgraph("grow", ID(), 1, 2);
    EXPECT_EQ(items().getSubgraph(sub, false).name(), "grow_1");
    EXPECT_EQ(items().getSubgraph(sub, false).asIO().numOutputs(), 2);
    // The first subgraph is already called "grow_1" and the second gets that name too: a
    // subgraph's name gives way to a node's, not to another subgraph's.
    ID const other = mutation.createSubgraph("grow_1", ID(), 0, 0);
    EXPECT_EQ(items().getSubgraph(other, false).name(), "grow_1");
    ID const inner = make("inner", "scatter", sub);
    EXPECT_TRUE(items().getSubgraph(sub, false).asContainer().getNode(inner, false).valid());
}

TEST_F(GraphMutation, DeleteNodeDisconnectsDependentsAndRoot)
{
    ID const a = make("a");
    ID const b = make("b");
    ID const sampler = make("s", "noise");
    mutation.connect(a, 0, b, 0);
    // The sampler feeds a's parameter and is the root as well, so the two deletions below can be
    // told apart by the root.
    mutation.connect(out(sampler), node(a).asParameters().getParameter("density").id());
    mutation.setRootNode(sampler);

    // The root names the sampler, so removing a leaves it set; removing the sampler clears it.
    mutation.deleteNode(a);
    EXPECT_TRUE(description.hasGlobal("root"));
    mutation.deleteNode(sampler);
    EXPECT_FALSE(description.hasGlobal("root"));
    EXPECT_FALSE(node(b).asIO().inputRef(0).hasValue() && !node(b).asIO().inputRef(0).value().isNil());
    // Unlike a removal through the view, deleteNode() resets the inputs that read the node,
    // without a call to clean().
    EXPECT_EQ(std::string(node(b).asIO().inputRef(0).handle().attribute("value").value()), "-");
    EXPECT_EQ(items().numNodes(true), 1);
}

// Deleting many nodes at once leaves what deleting them in turn leaves:
// the connections and attachments into them reset, the root cleared, the
// rest of the graph (and a node named twice) as it was.
TEST_F(GraphMutation, DeleteNodesAtOnceMatchesDeletingThemInTurn)
{
    ID const a = make("a");
    ID const b = make("b");
    ID const c = make("c");
    ID const sampler = make("s", "noise");
    mutation.connect(a, 0, b, 0);
    mutation.connect(b, 0, c, 0);
    mutation.connect(out(sampler), node(c).asParameters().getParameter("density").id());
    mutation.setRootNode(sampler);
    // The saved text keeps the IDs, so these still find the nodes after the reload below.
    std::vector<ID> const ids{a, b, c, sampler};
    std::string const built = description.xml();
    // This run gives the expected text. Reloading the text in built then rewinds the graph for the
    // run that deletes all at once.
    mutation.deleteNode(b);
    mutation.deleteNode(sampler);
    std::string const inTurn = description.xml();

    ASSERT_TRUE(description.loadXml(built));
    // The list names b twice and holds an ID that does not exist; neither may change the outcome.
    mutation.deleteNodes({b, sampler, b, ID::random()});
    EXPECT_EQ(description.xml(), inTurn);
    EXPECT_FALSE(description.hasGlobal("root"));
    EXPECT_EQ(items().numNodes(true), 2);
    // c read b and its density was attached to the sampler. Both links are gone, while a and c
    // themselves remain.
    EXPECT_EQ(std::string(node(ids[2]).asIO().inputRef(0).handle().attribute("value").value()), "-");
    EXPECT_FALSE(node(ids[2]).asParameters().getParameter("density").hasAttachment());
    EXPECT_TRUE(node(ids[0]).valid());

    // Nothing found, nothing changed.
    std::string const before = description.xml();
    mutation.deleteNodes({ID::random()});
    mutation.deleteNodes({});
    EXPECT_EQ(description.xml(), before);
}

TEST_F(GraphMutation, ConnectRefusesCycles)
{
    ID const n1 = make("n1");
    ID const n2 = make("n2");
    ID const n3 = make("n3");
    mutation.connect(n1, 0, n2, 0);
    mutation.connect(n2, 0, n3, 0);
    // The chain is n1 -> n2 -> n3, so feeding n3 into n1 would close the loop. The edit is refused
    // and the input stays nil.
    std::string const log = captureErrors([&] { mutation.connect(n3, 0, n1, 0); });
    EXPECT_THAT(log, HasSubstr("ERROR Cannot connect - cycle would be created"));
    EXPECT_TRUE(node(n1).asIO().inputRef(0).value().isNil());

    mutation.connect(n1, 0, n3, 0);  // replaces n2 as the source
    EXPECT_EQ(node(n3).asIO().inputRef(0).value(), out(n1));

    ID const sub = mutation.createSubgraph("s", ID(), 1, 1);
    // A subgraph's output is not accepted as a source here, and n3's second input stays nil.
    mutation.connect(items().getSubgraph(sub, false).asIO().outputRef(0).id(), in(n3, 1));
    EXPECT_TRUE(node(n3).asIO().inputRef(1).value().isNil());
}

// The mutation keeps its index of elements from call to call. Whatever else
// changed the description in between (its views, a reload, a second
// mutation, a paste) must be seen by the next connection: a node it still
// believed in would be read after it was freed (caught by the sanitizer
// build), one it missed would let a cycle through.
TEST_F(GraphMutation, ConnectionsSeeEditsMadeBetweenThem)
{
    struct Case
    {
        char const* what;
        // Edits the chain a -> b -> c built through the mutation; answers the
        // node that now stands first in the chain (a's place).
        std::function<ID(GraphMutation&, ID, ID, ID)> edit;
        bool cycleClosed;  // whether connecting c to the first node closes a cycle
    };
    Case const cases[] = {
        {"b removed through the view", [](GraphMutation& t, ID a, ID b, ID) {
             // Removal through the view leaves c's input naming an output that is gone. The path
             // from a ends there, so c may feed a.
             t.items().removeNode(b, true);
             return a;
         }, false},
        {"the description reloaded from its text", [](GraphMutation& t, ID a, ID, ID) {
             // Reloading replaces every XML node while the IDs stay the same. Lookups by ID must
             // lead to the new nodes, and the chain is still whole.
             t.description.loadXml(t.description.xml());
             return a;
         }, true},
        {"a given a new ID through the view", [](GraphMutation& t, ID a, ID, ID) {
             // The node's own ID changes but its output ref keeps its ID, so b still reads it and
             // the loop through the new ID must be found.
             ID const renamed = ID::random();
             t.node(a).setID(renamed);
             return renamed;
         }, true},
        {"a node put before a by a second mutation", [](GraphMutation& t, ID a, ID, ID) {
             // The second mutation extends the chain to first -> a -> b -> c, and the one under
             // test must follow a link that it did not make.
             QuorGraphMutation other(t.description);
             ID const first = other.createNode("first", "scatter", ID());
             other.connect(first, 0, a, 0);
             return first;
         }, true},
        {"a node pasted and put before a", [](GraphMutation& t, ID a, ID, ID) {
             std::set<ID> const pasted =
                 t.mutation.pasteData(R"(<node id="00000000-0000-4000-8000-000000000001" name="p" type="scatter">
                 <inputs><ref id="00000000-0000-4000-8000-000000000002" value="-"/></inputs>
                 <outputs><ref id="00000000-0000-4000-8000-000000000003"/></outputs></node>)", ID());
             ID first;
             // The pasted set holds the IDs of the refs too, so the loop picks out the one that
             // belongs to a node.
             for (ID const& id : pasted)
                 if (t.node(id))
                     first = id;
             t.mutation.connect(first, 0, a, 0);
             return first;
         }, true},
        {"a copy of a (same IDs) appended, then a deleted", [](GraphMutation& t, ID a, ID, ID) {
             t.items().addElementCopy(t.node(a));
             t.mutation.deleteNode(a);  // the copy now answers to a's IDs; b reads nothing
             return a;
         }, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same mutation object runs through all the cases, so this also checks that nothing it
        // remembers from one case is believed in the next.
        description.loadXml(std::string());
        description.initialize();
        ID const a = make("a");
        ID const b = make("b");
        ID const c3 = make("c");
        mutation.connect(a, 0, b, 0);
        mutation.connect(b, 0, c3, 0);
        ID const first = c.edit(*this, a, b, c3);
        ASSERT_TRUE(node(first).valid());

        std::string const log = captureErrors([&] { mutation.connect(c3, 0, first, 0); });
        // The error has to appear exactly when the case says a cycle closes. The input then stays
        // nil; otherwise it holds c's output.
        EXPECT_EQ(log.find("cycle would be created") != std::string::npos, c.cycleClosed) << log;
        EXPECT_EQ(node(first).asIO().inputRef(0).value(), c.cycleClosed ? ID() : out(c3));
        // A connection the edit left possible is made, and read back.
        ID const fresh = make("fresh");
        // fresh feeds nothing, so this link cannot close a loop, whatever the edit did.
        mutation.connect(c3, 0, fresh, 1);
        EXPECT_EQ(node(fresh).asIO().inputRef(1).value(), out(c3));
    }
}

TEST_F(GraphMutation, RawRefWritesCannotCloseCycles)
{
    ID const a = make("a");
    ID const b = make("b");
    mutation.setRefValue(in(b, 0), out(a));
    EXPECT_EQ(node(b).asIO().inputRef(0).value(), out(a));
    // b already reads a, so a reading b would close a loop. Writing a ref by its ID goes through
    // the same refusal as connect().
    std::string const log = captureErrors([&] { mutation.setRefValue(in(a, 0), out(b)); });
    EXPECT_THAT(log, HasSubstr("Cannot connect - cycle would be created"));
    EXPECT_TRUE(node(a).asIO().inputRef(0).value().isNil());
    // Writing nil unlinks the input.
    mutation.setRefValue(in(b, 0), ID());
    EXPECT_TRUE(node(b).asIO().inputRef(0).value().isNil());
}

TEST_F(GraphMutation, Disconnect)
{
    ID const a = make("a");
    ID const s = make("s", "noise");
    ID const p = node(a).asParameters().getParameter("density").id();
    mutation.connect(out(s), p);
    // The node's ID does not reach the attachments of its parameters; the parameter's own ID is
    // needed to drop one.
    mutation.disconnect(a);
    EXPECT_TRUE(node(a).asParameters().getParameter("density").hasAttachment());
    mutation.disconnect(p);
    EXPECT_FALSE(node(a).asParameters().getParameter("density").hasAttachment());
}

TEST_F(GraphMutation, DissolveSubgraphReconnectsThroughIt)
{
    ID const a = make("a");
    ID const sub = mutation.createSubgraph("sub", ID(), 1, 0);
    ID const b = make("b", "scatter", sub);
    QuorGraphRefDescription subIn = items().getSubgraph(sub, false).asIO().inputRef(0);
    // The path is a -> subgraph input -> b: the subgraph's input ref holds a's output, and b
    // inside reads that ref.
    mutation.setRefValue(subIn.id(), out(a));
    mutation.setRefValue(in(b, 0), subIn.id());

    // b must take over the value that the subgraph's input held, because that ref goes away with
    // the subgraph. The subIn view must not be used after this call for the same reason.
    mutation.dissolveSubgraph(sub);
    EXPECT_FALSE(items().getSubgraph(sub, true).valid());
    EXPECT_TRUE(items().getNode(b, false).valid());
    EXPECT_EQ(node(b).asIO().inputRef(0).value(), out(a));
}

TEST_F(GraphMutation, DeleteGroupRemovesMembers)
{
    ID const group = mutation.createGroup("g", ID());
    ID const a = make("a");
    ID const b = make("b");
    mutation.connect(a, 0, b, 0);
    // Taken now, since a can no longer be looked up once the group is deleted.
    ID const source = out(a);
    mutation.setElementGroup(a, group);
    // Deleting a group takes its members with it but, unlike deleteNode(), leaves links to them in
    // place.
    mutation.deleteGroup(group);
    EXPECT_FALSE(node(a).valid());
    EXPECT_EQ(node(b).asIO().inputRef(0).value(), source);  // until cleaned
}

TEST_F(GraphMutation, RenameAndSimpleSetters)
{
    ID const a = make("grow");
    // An empty name is ignored.
    mutation.renameNode(a, "");
    EXPECT_EQ(node(a).name(), "grow");
    // The node's own current name counts as taken, so renaming it to the same name gives "grow_1".
    mutation.renameNode(a, "grow");
    EXPECT_EQ(node(a).name(), "grow_1");

    // The mutation stores this as a parameter called "ignore", not as the attribute that the node
    // view's setIgnore() writes.
    mutation.setIgnoreNode(a, true);
    EXPECT_EQ(node(a).asParameters().getParameter("ignore").getValue<std::string>(""), "true");
    EXPECT_FALSE(node(a).handle().attribute("ignore"));

    // A nil root is stored as "-" and not removed, unlike the zero and the empty text below, which
    // drop their globals.
    mutation.setRootNode(ID());
    EXPECT_EQ(description.globals().getMetadata<std::string>("root", ""), "-");
    mutation.setGlobal("count", 3);
    mutation.setGlobal("count", 0);
    EXPECT_FALSE(description.hasGlobal("count"));
    mutation.setGlobal("name", "x");
    mutation.setGlobal("name", "");
    EXPECT_FALSE(description.hasGlobal("name"));

    mutation.setNodeConfig(a, "c");
    EXPECT_EQ(node(a).config(), "c");
}

TEST_F(GraphMutation, GroupingAndSubgraphMoves)
{
    ID const sub = mutation.createSubgraph("sub", ID(), 0, 0);
    ID const group = mutation.createGroup("g", sub);
    ID const other = mutation.createGroup("h", ID());
    ID const a = make("a", "scatter", sub);
    mutation.setElementGroup(a, group);
    EXPECT_TRUE(items().getGroup(group, true).asContainer().getNode(a, false).valid());

    mutation.setElementGroup(other, group);  // groups are not grouped
    EXPECT_TRUE(items().getGroup(other, false).valid());
    mutation.setElementSubgraph(other, sub);
    EXPECT_TRUE(items().getSubgraph(sub, false).asContainer().getGroup(other, false).valid());

    // Leaving the group puts a at the top level, not back into the subgraph that holds the group.
    mutation.setElementGroup(a, ID());
    EXPECT_TRUE(items().getNode(a, false).valid());
}

TEST_F(GraphMutation, ParameterWritesNotifyTheType)
{
    ID const m = make("m", "merge");
    ASSERT_EQ(types.callbacks.calls.size(), 1u);
    // The test type logs its callbacks as text, and creating the node already reports once.
    EXPECT_EQ(types.callbacks.calls[0], "created " + m.toString());

    mutation.setParameter(m, "numInputs", 5);
    EXPECT_EQ(node(m).asParameters().getParameter("numInputs").getValue<int>(0), 5);
    EXPECT_EQ(types.callbacks.calls.back(), "updated " + m.toString() + " numInputs");

    ID const p = node(m).asParameters().getParameter("numInputs").id();
    // A parameter can be written by its own ID as well. The value is kept as text, so a float may
    // replace the integer set before.
    mutation.setParameter(p, 2.5f);
    EXPECT_EQ(node(m).asParameters().getParameter("numInputs").getValue<std::string>(""), "2.5");
    mutation.deleteParameter(p);
    EXPECT_FALSE(node(m).asParameters().getParameter("numInputs").valid());
    EXPECT_EQ(types.callbacks.calls.back(), "updated " + m.toString() + " numInputs");
    // Deleting a parameter that is not there still notifies the type.
    mutation.deleteParameter(m, "missing");
    EXPECT_EQ(types.callbacks.calls.back(), "updated " + m.toString() + " missing");

    std::size_t const calls = types.callbacks.calls.size();
    // Added through the view because createNode() refuses unknown types. Without a registered type
    // the value is written all the same and no callback runs.
    pugi::xml_node unknown = items().addNode().handle();
    unknown.append_attribute("type").set_value("unregistered");
    mutation.setParameter(ID(unknown.attribute("id").value()), "x", "text");
    EXPECT_EQ(QuorGraphNodeDescription(unknown).asParameters().getParameter("x").getValue<std::string>(""), "text");
    EXPECT_EQ(types.callbacks.calls.size(), calls);
}
