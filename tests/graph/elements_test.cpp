/*
 * Checks the view classes that read and write a graph stored as XML, by editing through one view
 * and reading back through another or through the raw pugi nodes. The fixture owns the document,
 * wraps it in a description and takes the container of top-level items, in which the tests build
 * their elements. Views are handles onto the same XML nodes, so a write through one is seen at
 * once by the others. Lookups, refs, parameters, cleaning, remapping, moves and copies are
 * covered, and so are views with nothing behind them.
 */
#include "graph/zkQuorGraphDescription.h"

#include <gtest/gtest.h>

using namespace ZK;

namespace
{

struct GraphViews : ::testing::Test
{
    // Members are built in order of declaration, and description is constructed from doc, so doc
    // has to stay above it.
    pugi::xml_document doc;
    QuorGraphDescription description{doc};
    QuorGraphContainerDescription items;

    // items starts as an invalid default view; it can be taken from the description once
    // initialize() has set up the document.
    void SetUp() override
    {
        description.initialize();
        items = description.items();
    }

    // Appends a node with the given number of inputs and one output. The container comes by value,
    // but it is a handle, so the node still lands in the shared document. The type is plain text
    // here and brings no inputs or parameters of its own.
    QuorGraphNodeDescription node(QuorGraphContainerDescription container, std::string const& name, int inputs = 1)
    {
        QuorGraphNodeDescription n = container.addNode();
        n.setName(name);
        n.setType("test");
        n.asIO().setNumInputs(inputs);
        n.asIO().setNumOutputs(1);
        return n;
    }
};

} // namespace

TEST_F(GraphViews, LookupsRespectTheRecursiveFlagAndKind)
{
    QuorGraphGroupDescription group = items.addGroup();
    QuorGraphNodeDescription inner = group.asContainer().addNode();
    QuorGraphNoteDescription note = items.addNote();

    EXPECT_TRUE(group.asContainer().getNode(inner.id(), false).valid());
    // The node sits one level down in the group, so a flat lookup from the top misses it and a
    // recursive one finds it.
    EXPECT_FALSE(items.getNode(inner.id(), false).valid());
    EXPECT_TRUE(items.getNode(inner.id(), true).valid());
    // The ID exists but belongs to a note: getNode() checks the kind as well, while getElement()
    // accepts the note.
    EXPECT_FALSE(items.getNode(note.id(), true).valid());
    EXPECT_EQ(items.getElement(note.id(), true).elementType(), kElementNote);
    EXPECT_EQ(items.numNodes(false), 0);
    EXPECT_EQ(items.numNodes(true), 1);
}

TEST_F(GraphViews, ListingsSkipNilIdsAndRecursiveListingsIncludeRefsAndParameters)
{
    QuorGraphNodeDescription n = node(items, "a", 2);
    n.asParameters().getParameter("p", true).setID(ID::random());
    // Two more node elements without a usable ID: this one carries the nil text "-", the next has
    // no id attribute. Counting goes by element and gives 3, listing goes by ID and gives 1.
    pugi::xml_node anonymous = items.handle().append_child("node");
    anonymous.append_attribute("id").set_value("-");
    items.handle().append_child("node");

    EXPECT_EQ(items.numNodes(false), 3);
    EXPECT_EQ(items.listNodes(false).size(), 1u);
    EXPECT_EQ(items.listItems(false).size(), 1u);
    // The recursive list holds 1 node, 2 input refs, 1 output ref and 1 parameter, 5 IDs in all.
    // The parameter is in it because it was given an ID above.
    EXPECT_EQ(items.listItems(true).size(), 1u + 2u + 1u + 1u);
}

TEST_F(GraphViews, UpperCaseIdsAreListedButNotFound)
{
    ID const id = ID::random();
    std::string upper = id.toString();
    // The cast keeps a negative char out of toupper(), which is undefined for such values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    items.handle().append_child("node").append_attribute("id").set_value(upper.c_str());
    ASSERT_EQ(items.listNodes(false).size(), 1u);
    // Reading the attribute yields an equal ID, yet the lookup does not match the upper-case text.
    // An ID taken from a listing can therefore fail to be found.
    EXPECT_EQ(items.listNodes(false)[0], id);
    EXPECT_FALSE(items.getElement(id, true).valid());
}

TEST_F(GraphViews, ResizingInputsKeepsLeadingRefs)
{
    QuorGraphIODescription io = node(items, "a", 5).asIO();
    ID const source = ID::random();
    for (int i = 0; i < 5; ++i)
        io.inputRef(i).setValue(source);
    // Index 2 is the last ref to survive the cut from 5 to 3. Its unchanged ID and value show that
    // shrinking drops refs from the end and does not rebuild the rest.
    ID const kept = io.inputRef(2).id();
    io.setNumInputs(3);
    EXPECT_EQ(io.numInputs(), 3);
    EXPECT_EQ(io.inputRef(2).id(), kept);
    EXPECT_EQ(io.inputRef(2).value(), source);
    // Growing back adds new refs at 3 and 4, with IDs of their own and the nil value "-", not the
    // source that the dropped refs held.
    io.setNumInputs(5);
    EXPECT_NE(io.inputRef(3).id(), ID());
    EXPECT_EQ(std::string(io.inputRef(4).handle().attribute("value").value()), "-");

    QuorGraphIODescription fresh = items.addNote().asIO();
    fresh.setNumOutputs(2);
    EXPECT_EQ(fresh.numOutputs(), 2);
    // An output ref has an ID for others to point at, but starts without a value.
    EXPECT_FALSE(fresh.outputRef(1).hasValue());
    EXPECT_FALSE(fresh.outputRef(1).id().isNil());
    // Zero inputs still leaves an empty "inputs" element, and asking it for a ref gives an invalid
    // view.
    fresh.setNumInputs(0);
    EXPECT_TRUE(fresh.handle().child("inputs"));
    EXPECT_FALSE(fresh.inputRef(0).valid());
}

TEST_F(GraphViews, AttributeSettersAndRefValues)
{
    QuorGraphNodeDescription n = node(items, "a");
    n.setConfig("cfg");
    EXPECT_EQ(n.config(), "cfg");
    // An empty config removes the element instead of storing an empty one; config() reads ""
    // afterwards.
    n.setConfig("");
    EXPECT_FALSE(n.handle().child("config"));
    EXPECT_EQ(n.config(), "");

    QuorGraphParameterDescription p = n.asParameters().getParameter("p", true);
    p.setAttachmentID(ID::random());
    EXPECT_TRUE(p.hasAttachment());
    // A nil attachment drops the attribute, unlike a ref below, which stores nil as a value.
    p.setAttachmentID(ID());
    EXPECT_FALSE(p.hasAttachment());
    EXPECT_FALSE(p.handle().attribute("attachment"));

    QuorGraphRefDescription ref = n.asIO().inputRef(0);
    // Nil counts as a value: hasValue() is true while value() is nil. clearValue() is what takes
    // the value away.
    ref.setValue(ID());
    EXPECT_TRUE(ref.hasValue());
    EXPECT_TRUE(ref.value().isNil());
    ref.clearValue();
    EXPECT_FALSE(ref.hasValue());

    n.setIgnore(true);
    EXPECT_TRUE(n.ignore());
    n.handle().attribute("ignore").set_value("Yes");
    EXPECT_TRUE(n.ignore());
    n.handle().attribute("ignore").set_value("0");
    EXPECT_FALSE(n.ignore());
}

TEST_F(GraphViews, CleanResetsReferencesToRemovedElements)
{
    QuorGraphNodeDescription a = node(items, "a");
    QuorGraphNodeDescription b = node(items, "b");
    ID const out = a.asIO().outputRef(0).id();
    b.asIO().inputRef(0).setValue(out);
    QuorGraphParameterDescription attached = b.asParameters().getParameter("p", true);
    attached.setAttachmentID(out);
    QuorGraphParameterDescription kept = b.asParameters().getParameter("q", true);
    // q points at b's own output, which stays, so cleaning must leave it alone.
    kept.setAttachmentID(b.asIO().outputRef(0).id());

    items.removeNode(a.id(), true);
    EXPECT_EQ(b.asIO().inputRef(0).value(), out);  // until cleaned
    // The two kinds of stale reference end differently: the input keeps its value attribute, reset
    // to "-", while the attachment attribute is removed.
    items.clean();
    EXPECT_EQ(std::string(b.asIO().inputRef(0).handle().attribute("value").value()), "-");
    EXPECT_FALSE(attached.handle().attribute("attachment"));
    EXPECT_TRUE(kept.hasAttachment());
}

TEST_F(GraphViews, RemappingChangesReferencesNotOwnIds)
{
    QuorGraphNodeDescription a = node(items, "a");
    QuorGraphGroupDescription group = items.addGroup();
    // b sits inside a group, so the remapping has to descend to reach it.
    QuorGraphNodeDescription b = node(group.asContainer(), "b");
    ID const oldId = a.asIO().outputRef(0).id();
    ID const newId = ID::random();
    b.asIO().inputRef(0).setValue(oldId);
    b.asParameters().getParameter("p", true).setAttachmentID(oldId);

    // Values and attachments equal to oldId become newId, but the output that carries oldId keeps
    // it.
    items.applyRemapping({{oldId, newId}});
    EXPECT_EQ(b.asIO().inputRef(0).value(), newId);
    EXPECT_EQ(b.asParameters().getParameter("p").attachmentID(), newId);
    EXPECT_EQ(a.asIO().outputRef(0).id(), oldId);
}

TEST_F(GraphViews, MovingIntoOwnMemberChangesNothing)
{
    QuorGraphGroupDescription outer = items.addGroup();
    QuorGraphGroupDescription inner = outer.asContainer().addGroup();
    std::string const before = description.xml();
    // Moving a group into its own member would cut both off from the tree, so the move is dropped
    // and the saved text stays the same. An unknown target has the same result.
    outer.move(inner.id());
    EXPECT_EQ(description.xml(), before);
    outer.move(ID::random());
    EXPECT_EQ(description.xml(), before);

    QuorGraphNodeDescription n = node(inner.asContainer(), "n");
    items.addNote();
    // Nil as the target means the top level. The note was added just before, so being last child
    // shows that n was appended at the end.
    n.move(ID());
    EXPECT_EQ(items.handle().last_child(), n.handle());
}

TEST_F(GraphViews, OwnersAndRefPositions)
{
    QuorGraphNodeDescription n = node(items, "n", 3);
    QuorGraphRefDescription ref = n.asIO().inputRef(2);
    EXPECT_EQ(ref.ioType(), kIOInput);
    EXPECT_EQ(ref.ioIndex(), 2);
    EXPECT_EQ(ref.ioOwner().id(), n.id());
    EXPECT_EQ(n.asIO().outputRef(0).ioType(), kIOOutput);
    // A top-level node is owned by the items element, which is no element kind of its own but acts
    // as the root container.
    EXPECT_EQ(n.owner().elementType(), kElementOther);
    EXPECT_TRUE(n.owner().asContainer().isRoot());

    QuorGraphSubgraphDescription subgraph = items.addSubgraph();
    subgraph.asIO().setNumInputs(1);
    // A ref on a subgraph has no valid ioOwner(), unlike the node's ref above.
    EXPECT_FALSE(subgraph.asIO().inputRef(0).ioOwner().valid());
}

TEST_F(GraphViews, ParameterCollection)
{
    QuorGraphParameterCollectionDescription parameters = node(items, "n").asParameters();
    parameters.getParameter("a", true);
    parameters.getParameter("a", true);
    EXPECT_EQ(parameters.numParameters(), 1);
    // Appending by hand bypasses the reuse that getParameter() does for a known name, so "a" is
    // now there twice.
    parameters.handle().append_child("param").append_attribute("name").set_value("a");
    parameters.getParameter("b", true);
    EXPECT_EQ(parameters.listParameters(), (std::vector<std::string>{"a", "a", "b"}));
    // Removal by name takes one match: a, a, b becomes a and b. Index 2 is then past the end and
    // gives an invalid view.
    parameters.removeParameter("a");
    EXPECT_EQ(parameters.numParameters(), 2);
    EXPECT_EQ(parameters.getParameter(0).name(), "a");
    EXPECT_FALSE(parameters.getParameter(2).valid());

    pugi::xml_node custom = parameters.handle().append_child("custom-param");
    QuorGraphElementDescription customView(custom);
    EXPECT_TRUE(customView.asParameter().valid());
    EXPECT_EQ(customView.elementType(), kElementOther);
    EXPECT_EQ(parameters.numParameters(), 2);
}

TEST_F(GraphViews, CopiesKeepEveryId)
{
    QuorGraphNodeDescription n = node(items, "n");
    // A parameter made this way has no ID until one is set, and the comparison below needs one.
    n.asParameters().getParameter("p", true).setID(ID::random());
    QuorGraphNodeDescription copy = items.addNodeCopy(n);
    // A copy shares its IDs with the source, so the document holds them twice until the copy is
    // given new ones.
    EXPECT_EQ(copy.id(), n.id());
    EXPECT_EQ(copy.asIO().inputRef(0).id(), n.asIO().inputRef(0).id());
    EXPECT_EQ(copy.asParameters().getParameter(0).id(), n.asParameters().getParameter(0).id());
    EXPECT_EQ(items.numNodes(false), 2);
}

TEST_F(GraphViews, InvalidViewsReadEmptyAndIgnoreWrites)
{
    QuorGraphNodeDescription invalid;
    // Setters on a view without an element do nothing and getters return empty defaults, so
    // chained calls need no check in between.
    invalid.setName("x");
    invalid.setConfig("y");
    invalid.asIO().setNumInputs(3);
    invalid.asMetadata().setMetadata<int>("k", 3);
    EXPECT_EQ(invalid.name(), "");
    EXPECT_EQ(invalid.asIO().numInputs(), 0);
    EXPECT_TRUE(invalid.id().isNil());
    EXPECT_FALSE(QuorGraphContainerDescription().getElement(ID::random(), true).valid());
    EXPECT_TRUE(QuorGraphContainerDescription().listItems(true).empty());
    // The kind is checked too: a node view onto a note's element is invalid.
    EXPECT_FALSE(QuorGraphNodeDescription(items.addNote().handle()).valid());
}
