// Merge and Switch: combining and selecting the data of several inputs, and
// the input count that follows "numInputs" in a graph description.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graph/zkQuorGraphMutation.h"
#include "modifier_fixture.h"
#include "nodes/zkQuorMerge.h"
#include "nodes/zkQuorSwitch.h"
#include "strands/zkQuorStrandSystem.h"

using namespace ModifierTest;

namespace
{

// "P" gets three elements, but no positions are written. The Merge and Switch tests look at object
// names and at which block or object comes back, not at the shape.
std::shared_ptr<ZK::GeoObject> mesh(std::string const& name)
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    object->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, 3, ZK::AttributeTypes::Static);
    return object;
}

// The names come in the block's own object order, so comparing them with a list checks the order
// of arrival as well as the names.
std::vector<std::string> namesOf(std::shared_ptr<zkQuorData> const& block)
{
    std::vector<std::string> names;
    for (auto const& object : block->objects())
        names.push_back(object->getName());
    return names;
}

// A group refers to its object by name, not by pointer, so its members stop matching when a merge
// renames the object.
std::shared_ptr<zkQuorData::Group> groupOf(std::string const& name, std::string const& object, int id)
{
    auto group = std::make_shared<zkQuorData::Group>(name, zkQuorData::kElementGroup);
    group->addGroupMember(object, id);
    return group;
}

} // namespace

// The suffix is the first number still free in the merged block, counted per name. Input 1's "a"
// finds both "a" and "a_duplicate0" taken and becomes "a_duplicate1"; input 2's "a" then becomes
// "a_duplicate2", while its "b" clashes for the first time and becomes "b_duplicate0".
TEST(Merge, ClashingNamesTakeNumberedSuffixes)
{
    NodeRun<zkQuorMerge> merge;
    merge.set("numInputs", "3");
    auto const first = blockWith({mesh("a"), mesh("a_duplicate0")});
    auto const second = blockWith({mesh("a"), mesh("b")});
    auto const third = blockWith({mesh("a"), mesh("b")});
    auto const result = merge.run({first, second, third});
    ASSERT_TRUE(result);
    // This compares pointers: the merge adds to input 0's block and returns that same block, so
    // `first` holds all six objects afterwards.
    EXPECT_EQ(result, first);
    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"a", "a_duplicate0", "a_duplicate1", "b", "a_duplicate2",
                                                         "b_duplicate0"}));
    // Looking up each object by its present name shows that the block's lookup by name agrees with
    // the renamed objects.
    for (auto const& object : result->objects())
        EXPECT_EQ(result->getObject(object->getName()), object) << object->getName();
}

TEST(Merge, EveryInputCount)
{
    // No input at all and an unconnected first input give no output.
    NodeRun<zkQuorMerge> merge;
    // The vector type is spelled out because an empty brace list would fit both overloads of
    // `run`.
    EXPECT_FALSE(merge.run(std::vector<std::shared_ptr<zkQuorData>>{}));
    EXPECT_FALSE(merge.run(std::vector<std::shared_ptr<zkQuorData>>{nullptr, blockWith({mesh("x")})}));

    // One input passes through; unconnected slots in between are skipped.
    auto const only = blockWith({mesh("a")});
    auto const alone = merge.run({only});
    ASSERT_EQ(alone, only);
    EXPECT_EQ(namesOf(alone), (std::vector<std::string>{"a"}));

    // Slots 0, 3, 6, 9, 12 and 15 are filled, which includes the last one. Suffixes count clashes
    // and not slots: the mesh from slot 3 becomes "m_duplicate0" and the one from slot 15
    // "m_duplicate4".
    std::vector<std::shared_ptr<zkQuorData>> sixteen(16);
    for (int i = 0; i < 16; i += 3)
        sixteen[static_cast<std::size_t>(i)] = blockWith({mesh("m")});
    auto const all = merge.run(sixteen);
    ASSERT_TRUE(all);
    EXPECT_EQ(namesOf(all), (std::vector<std::string>{"m", "m_duplicate0", "m_duplicate1", "m_duplicate2",
                                                      "m_duplicate3", "m_duplicate4"}));
}

TEST(Merge, CarriesStrandSystemsMapsGroupsAndReferences)
{
    auto const first = blockWith({mesh("a")});
    first->addGroup(groupOf("g", "a", 1));
    first->mapAttribute(ZK::GeometryType::Fibres, "width", "w0");

    auto const second = blockWith({mesh("a"), mesh("proto")});
    second->instanceReferences.insert("proto");
    // Both inputs have a group "g" on an object "a", but with different ids, so the ids tell which
    // of the two groups survived.
    second->addGroup(groupOf("g", "a", 2));
    second->addGroup(groupOf("h", "a", 3));
    second->mapAttribute(ZK::GeometryType::Fibres, "width", "w1");
    second->strandSystem = std::make_shared<zkQuorStrandSystem>(nullptr);
    second->strandSystem->name = "second";

    // A block without objects still hands over its strand system.
    auto const third = blockWith({});
    third->strandSystem = std::make_shared<zkQuorStrandSystem>(nullptr);
    third->strandSystem->name = "third";

    NodeRun<zkQuorMerge> merge;
    auto const result = merge.run({first, second, nullptr, third});
    ASSERT_TRUE(result);
    // For attribute mappings and the strand system the last input that has one wins: "w1" replaces
    // "w0", and "third" replaces "second". Groups go the other way, as checked below.
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "width"), "w1");
    ASSERT_TRUE(result->strandSystem);
    EXPECT_EQ(result->strandSystem->name, "third");
    EXPECT_EQ(result->instanceReferences.count("proto"), 1u);
    // The test only puts the name into `instanceReferences`; the flag on the object itself is set
    // during the run. The `false` is the fallback, so a missing flag fails here.
    EXPECT_TRUE(result->getObject("proto")->getMetaDataBoolean(zkQuorData::kInstanceObjectReference, false));

    // Input 0's group of a name stays; a new group joins.
    EXPECT_TRUE(result->getGroup("g")->inGroup("a", 1));
    EXPECT_FALSE(result->getGroup("g")->inGroup("a_duplicate0"));
    ASSERT_TRUE(result->getGroup("h"));
}

TEST(Merge, AGroupThatJoinsListsItsObjectsUnderTheirNewNames)
{
    // Input 1's group names its own "fur" (ids 1 and 4) and "proto"; its
    // "fur" arrives as "fur_duplicate0", so the group must name that one
    // and not input 0's "fur".
    auto const first = blockWith({mesh("fur")});
    auto const second = blockWith({mesh("fur"), mesh("proto")});
    auto group = groupOf("g", "fur", 1);
    group->addGroupMember("fur", 4);
    // This member is listed without element ids, so it covers an entry that has only a name to
    // carry over.
    group->addEmptyGroupMember("proto");
    second->addGroup(group);
    auto const untouched = groupOf("h", "proto", 2);
    second->addGroup(untouched);

    NodeRun<zkQuorMerge> merge;
    auto const result = merge.run({first, second});
    ASSERT_TRUE(result);
    auto const g = result->getGroup("g");
    ASSERT_TRUE(g);
    std::set<int> ids;
    g->getObjectsSet("fur_duplicate0", ids);
    EXPECT_EQ(ids, (std::set<int>{1, 4}));
    EXPECT_FALSE(g->inGroup("fur"));
    EXPECT_TRUE(g->inGroup("proto"));
    // Groups are shared between blocks: input 1's own group is not changed,
    // and a group whose objects kept their names joins as it is.
    EXPECT_TRUE(second->getGroup("g")->inGroup("fur", 1));
    EXPECT_FALSE(second->getGroup("g")->inGroup("fur_duplicate0"));
    // Pointer equality: the group was taken over as it is and not copied, because "proto" clashes
    // with nothing.
    EXPECT_EQ(result->getGroup("h"), untouched);
}

TEST(Merge, SameResultAtAnyThreadCount)
{
    std::vector<std::string> reference;
    for (int threads : {1, 4, 32})
    {
        NodeRun<zkQuorMerge> merge;
        // The blocks are made anew for each thread count, since a run adds objects to its first
        // input. A reused block would start the next run with two objects already in it.
        auto const result =
            merge.runWithThreads(threads, {blockWith({makeStrands("fur", {rootsAlongX(3)})}),
                                           blockWith({makeStrands("fur", {rootsAlongX(2)})})});
        ASSERT_TRUE(result);
        std::vector<std::string> const names = namesOf(result);
        EXPECT_EQ(names.size(), 2u);
        // The run with one thread sets the reference that the runs with 4 and 32 threads are held
        // to.
        if (reference.empty())
            reference = names;
        EXPECT_EQ(names, reference) << threads;
    }
}

struct SwitchCase
{
    char const* selection;
    int connected;   // inputs 0 .. connected - 1 carry data
    int chosen;      // -1: the node error
    // Part of the expected error text; it is read only when `chosen` is -1.
    char const* error;
};

TEST(Switch, SelectsAnInputOrReportsTheMissingOne)
{
    // Selections count from 0, so with 16 inputs "15" is the last valid one and "16" the first
    // beyond the end.
    SwitchCase const cases[] = {
        {"0", 2, 0, ""},
        {"1", 2, 1, ""},
        {"3", 2, -1, "No input matches 3"},
        {"-1", 2, -1, "No input matches -1"},
        {"16", 16, -1, "No input matches 16"},
        {"15", 16, 15, ""},
        {"0", 1, 0, ""},
    };
    for (SwitchCase const& c : cases)
    {
        // Each case gets a new node, so an error raised by one case cannot show up in the next.
        NodeRun<zkQuorSwitch> node;
        node.set("inputselection", c.selection);
        std::vector<std::shared_ptr<zkQuorData>> inputs;
        for (int i = 0; i < c.connected; ++i)
            inputs.push_back(blockWith({mesh("in" + std::to_string(i))}));
        auto const result = node.run(inputs);
        // The `continue` below keeps -1 from being used as an index into `inputs`.
        if (c.chosen < 0)
        {
            EXPECT_FALSE(result) << c.selection;
            EXPECT_TRUE(node.node->isError());
            EXPECT_NE(node.node->errorText().find(c.error), std::string::npos) << node.node->errorText();
            continue;
        }
        EXPECT_EQ(result, inputs[static_cast<std::size_t>(c.chosen)]) << c.selection;
    }
}

TEST(Switch, FollowsTheFrameAndNeedsItsFirstInput)
{
    for (int frame : {1, 2, 3})
    {
        NodeRun<zkQuorSwitch> node;
        // `NodeRun` creates "frame" with one value, which is replaced here before the run. Frames
        // 1 and 3 give 1 % 2 = 3 % 2 = 1 and select `odd`; frame 2 gives 0 and selects `even`.
        node.graph->getVariablesObject()->getAttributeAs<float>("frame")->writable(0.0f) = {float(frame)};
        node.set("inputselection", "$frame % 2");
        auto const even = blockWith({mesh("even")});
        auto const odd = blockWith({mesh("odd")});
        EXPECT_EQ(node.run({even, odd}), frame % 2 ? odd : even) << frame;
    }
    NodeRun<zkQuorSwitch> node;
    node.set("inputselection", "1");
    // Input 1 is selected and has data, yet the empty input 0 alone means no output. Unlike a
    // selection out of range, this is not reported as an error.
    EXPECT_FALSE(node.run(std::vector<std::shared_ptr<zkQuorData>>{nullptr, blockWith({mesh("b")})}));
    EXPECT_FALSE(node.node->isError());
}

TEST(Switch, SameResultAtAnyThreadCount)
{
    for (int threads : {1, 4, 32})
    {
        NodeRun<zkQuorSwitch> node;
        node.set("inputselection", "1");
        auto const chosen = blockWith({makeStrands("fur", {rootsAlongX(4)})});
        // The block itself must come back, not an equal copy. Input 0 is a block without objects,
        // which is enough to count as connected.
        EXPECT_EQ(node.runWithThreads(threads, {blockWith({}), chosen}), chosen) << threads;
    }
}

// The input refs of a Merge or Switch node follow its "numInputs" text.
TEST(InputCount, FollowsNumInputs)
{
    struct Case
    {
        char const* text;
        int inputs;
    };
    // The count is held between 2 and 16: "40" gives 16, and "0" and "-7" give 2. A fraction is
    // cut off, so "3.9" gives 3, a leading space is skipped, and text without a number, such as
    // "$x" or "", gives 2.
    Case const cases[] = {{"1", 2}, {"0", 2}, {"40", 16}, {"3.9", 3}, {"$x", 2}, {" 5", 5}, {"-7", 2}, {"", 2}};
    for (char const* type : {"merge", "switch"})
    {
        pugi::xml_document doc;
        ZK::QuorGraphDescription description{doc};
        description.initialize();
        ZK::QuorGraphMutation mutation{description};
        ZK::ID const id = mutation.createNode("n", type, ZK::ID());
        ASSERT_FALSE(id.isNil()) << type;
        // The node is fetched anew on each call, so every check reads the description as the
        // latest mutation left it.
        auto const io = [&] { return description.items().getNode(id, true).asIO(); };
        EXPECT_EQ(io().numInputs(), 2) << type;
        for (Case const& c : cases)
        {
            mutation.setParameter(id, "numInputs", std::string(c.text));
            EXPECT_EQ(io().numInputs(), c.inputs) << type << " " << c.text;
        }

        // Reducing the count drops the trailing refs with their connections;
        // the refs that stay keep theirs.
        ZK::ID const source = mutation.createNode("s", "import", ZK::ID());
        // The last case left two inputs, so the count must grow before input 4 can be connected.
        mutation.setParameter(id, "numInputs", std::string("5"));
        mutation.connect(source, 0, id, 1);
        mutation.connect(source, 0, id, 4);
        // The id shows whether ref 1 is still the same ref after the count shrinks, and not a new
        // one in its place.
        ZK::ID const kept = io().inputRef(1).id();
        mutation.setParameter(id, "numInputs", std::string("3"));
        EXPECT_EQ(io().numInputs(), 3);
        EXPECT_EQ(io().inputRef(1).id(), kept);
        EXPECT_FALSE(io().inputRef(1).value().isNil());
        // Growing back to five makes input 4 again, but without the connection it lost when the
        // count fell to three.
        mutation.setParameter(id, "numInputs", std::string("5"));
        EXPECT_TRUE(io().inputRef(4).value().isNil());

        // Without the parameter the count falls from five back to the two inputs of a new node.
        mutation.deleteParameter(id, "numInputs");
        EXPECT_EQ(io().numInputs(), 2) << type;
    }
}
