/*
 * Checks how a Resolver turns an ID into what can be shown about it: a node's name and type, the
 * owner and direction of an input or output, and the owner and type information of a parameter.
 * The elements are made through the fixture's mutation object and then looked up by ID. What the
 * graph holds and what the type registry knows are answered separately, so an element can be found
 * while its type information stays empty.
 */
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphDescriptionUtils.h"

#include "mutation_fixture.h"

#include <gtest/gtest.h>

using namespace ZK;
using namespace ZK::QuorGraphDescriptionUtils;

namespace
{

// The resolver is built from the base fixture's description, which exists by then because base
// classes are constructed before members.
struct GraphResolver : GraphTest::MutationFixture
{
    Resolver resolver{description};
};

} // namespace

TEST_F(GraphResolver, Nodes)
{
    ID const s = mutation.createNode("scatter0", "scatter", ID());
    ResolvedNodeInfo info = resolver.resolveNode(s);
    EXPECT_EQ(info.resolved, 1);
    EXPECT_EQ(info.name, "scatter0");
    EXPECT_EQ(info.typeInfo.typeName, "scatter");

    // After the type becomes unknown the node is still resolved by name. A caller that needs the
    // type has to test typeInfo.typeName, since resolved stays 1.
    node(s).setType("gone");
    info = resolver.resolveNode(s);
    EXPECT_EQ(info.resolved, 1);
    EXPECT_TRUE(info.typeInfo.typeName.empty());

    ID const note = mutation.createNote("n", ID());
    // A note's ID is in the graph but is not a node's, and it is treated just like an ID that is
    // not there at all.
    for (ID const& id : {note, ID::random()})
    {
        info = resolver.resolveNode(id);
        EXPECT_EQ(info.resolved, 0);
        EXPECT_TRUE(info.name.empty());
    }
}

TEST_F(GraphResolver, Refs)
{
    ID const s = mutation.createNode("scatter0", "scatter", ID());
    ResolvedRefInfo info = resolver.resolveRef(node(s).asIO().inputRef(0).id());
    EXPECT_EQ(info.ownerId, s);
    EXPECT_EQ(info.ownerName, "scatter0");
    // ioType is 1 for an input and, as checked below, 2 for an output. The output label stays
    // empty for inputs.
    EXPECT_EQ(info.ioType, 1);
    EXPECT_TRUE(info.outputLabel.empty());

    ID const n = mutation.createNode("noise0", "noise", ID());
    info = resolver.resolveRef(node(n).asIO().outputRef(1).id());
    EXPECT_EQ(info.ioType, 2);
    // The label belongs to the node's type and is picked by position: output 1 of noise is named
    // color but labelled Colour.
    EXPECT_EQ(info.outputLabel, "Colour");

    ID const sub = mutation.createSubgraph("sub", ID(), 1, 0);
    // This ref exists, but it belongs to a subgraph and not to a node, so no owner is reported.
    info = resolver.resolveRef(description.items().getSubgraph(sub, false).asIO().inputRef(0).id());
    EXPECT_TRUE(info.ownerId.isNil());
    EXPECT_EQ(info.resolved, 0);
}

TEST_F(GraphResolver, ParametersAndNames)
{
    ID const s = mutation.createNode("scatter0", "scatter", ID());
    ResolvedParameterInfo info = resolver.resolveParameter(node(s).asParameters().getParameter("density").id());
    EXPECT_EQ(info.ownerId, s);
    EXPECT_EQ(info.resolved, 1);
    EXPECT_EQ(info.parameterInfo.name, "density");

    // The scatter type has no parameter called old. The entry is created on the node and given an
    // ID, so its owner can be found while its type information cannot.
    QuorGraphParameterDescription old = node(s).asParameters().getParameter("old", true);
    old.setID(ID::random());
    info = resolver.resolveParameter(old.id());
    EXPECT_EQ(info.ownerName, "scatter0");
    EXPECT_TRUE(info.parameterInfo.name.empty());

    ID const group = mutation.createGroup("label", ID());
    EXPECT_EQ(getNameFromElement(description.items().getElement(group, true)), "");
    EXPECT_EQ(getNameFromElement(node(s)), "scatter0");
    EXPECT_EQ(getNameFromElement(old), "old");
}

// A tool that describes its own types hands the resolver its own registry:
// the types come from it, not from the process-wide lookup.
TEST_F(GraphResolver, TypesComeFromTheRegistryItIsGiven)
{
    auto registry = std::make_shared<zkQuorTypeRegistry>();
    // The first callable would make an instance and returns null here, since resolving needs just
    // the TypeInfo that the second one returns.
    registry->add(std::make_shared<QuorTypeFactory>([] { return std::shared_ptr<void>(); }, [] {
        TypeInfo info;
        info.typeName = "toolOnly";
        info.parameters = {GraphTest::parameter("reach", kParameterFloat, "2")};
        return info;
    }));
    Resolver const own(description, registry);

    ID const s = mutation.createNode("scatter0", "scatter", ID());
    node(s).setType("toolOnly");
    QuorGraphParameterDescription reach = node(s).asParameters().getParameter("reach", true);
    reach.setID(ID::random());

    EXPECT_EQ(own.resolveNode(s).typeInfo.typeName, "toolOnly");
    EXPECT_EQ(own.resolveParameter(reach.id()).parameterInfo.name, "reach");
    // The same node has a type through own and none through the default resolver, because toolOnly
    // is known to the local registry alone.
    EXPECT_TRUE(resolver.resolveNode(s).typeInfo.typeName.empty());

    node(s).setType("scatter");
    // The reverse case: own does not fall back on the process-wide lookup, so scatter is unknown
    // to it.
    EXPECT_TRUE(own.resolveNode(s).typeInfo.typeName.empty());
}
