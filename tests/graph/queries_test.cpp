/*
 * Exercises the lookups a graph description offers: text queries, search by type and name,
 * dependents and dependencies, reference resolution, the cycle check and the choosing of free
 * names. Each test gets a fresh XML document, builds a small graph through the fixture's helpers
 * and compares the returned IDs with those of the elements it made. A connection is held at its
 * reading end, as the ID of the source's output stored in an input ref or in a parameter's
 * attachment, and the dependency, resolving and cycle tests all build on that.
 */
#include "graph/zkQuorGraphDescription.h"

#include <gtest/gtest.h>

using namespace ZK;

namespace
{

struct GraphQueries : ::testing::Test
{
    pugi::xml_document doc;
    // Built from doc, so doc has to stay declared above it: members are constructed in declaration
    // order and destroyed in reverse.
    QuorGraphDescription description{doc};
    QuorGraphContainerDescription items;

    // items is default-constructed until this runs, and it is fetched after initialize(), so the
    // helpers can be used from the first line of a test body.
    void SetUp() override
    {
        description.initialize();
        items = description.items();
    }

    // The container is passed by value, yet the node it adds shows up in later calls on items,
    // because a description is a handle onto the XML and not a copy of it. With the defaults,
    // inputs 0 and 1 and output 0 exist, which out(), in() and link() rely on.
    QuorGraphNodeDescription node(QuorGraphContainerDescription container, std::string const& name,
                                  std::string const& type = "test", int inputs = 2)
    {
        QuorGraphNodeDescription n = container.addNode();
        n.setName(name);
        n.setType(type);
        n.asIO().setNumInputs(inputs);
        n.asIO().setNumOutputs(1);
        return n;
    }
    static ID out(QuorGraphNodeDescription n) { return n.asIO().outputRef(0).id(); }
    static ID in(QuorGraphNodeDescription n, int i) { return n.asIO().inputRef(i).id(); }
    // Changes the reading node alone. Nothing is recorded on the source, so finding who reads an
    // output means searching the graph for its ID.
    static void link(QuorGraphNodeDescription from, QuorGraphNodeDescription to, int input)
    {
        to.asIO().inputRef(input).setValue(out(from));
    }
};

} // namespace

TEST_F(GraphQueries, SearchPolicies)
{
    // The tree is top and other directly under items, with deep and deep2 two levels down in outer
    // and inner.
    QuorGraphNodeDescription top = node(items, "grow_top");
    QuorGraphGroupDescription outer = items.addGroup();
    QuorGraphGroupDescription inner = outer.asContainer().addGroup();
    QuorGraphNodeDescription deep = node(inner.asContainer(), "grow_deep");
    QuorGraphNodeDescription deep2 = node(inner.asContainer(), "grow_deep2");
    node(items, "other");

    // A non-recursive search still looks inside containers, but reports the container in place of
    // the nested match: top is a direct hit (0), and outer stands for deep and deep2 (1).
    auto result = items.query(QuorGraphQuery("grow", QuorGraphQuery::MatchContainer, QuorGraphQuery::NonRecursive));
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(result.at(top.id()).matchType, 0);
    EXPECT_EQ(result.at(outer.id()).matchType, 1);
    EXPECT_FALSE(result.count(deep.id()));

    // The recursive search adds the two nested nodes and keeps outer. inner encloses them more
    // closely but is left out, so the container reported is the one directly under the searched
    // level.
    result = items.query(QuorGraphQuery("grow", QuorGraphQuery::MatchContainer, QuorGraphQuery::Recursive));
    EXPECT_EQ(result.size(), 4u);
    EXPECT_EQ(result.at(deep.id()).matchType, 0);
    EXPECT_EQ(result.at(deep2.id()).matchType, 0);
    EXPECT_EQ(result.at(outer.id()).matchType, 1);
    EXPECT_FALSE(result.count(inner.id()));

    // Both counts are of nodes alone: four in the whole tree and two directly under items.
    // Counting the groups too would give six and three.
    EXPECT_EQ(items.query(QuorGraphQuery("", QuorGraphQuery::NoNestedMatch, QuorGraphQuery::Recursive)).size(), 4u);
    EXPECT_EQ(items.query(QuorGraphQuery("", QuorGraphQuery::NoNestedMatch, QuorGraphQuery::NonRecursive)).size(), 2u);
    // Quotes and brackets have a meaning in XPath, so this text must be handled as plain
    // characters that match no name, without upsetting the search.
    EXPECT_TRUE(items.query(QuorGraphQuery("']\"", QuorGraphQuery::MatchContainer, QuorGraphQuery::Recursive)).empty());

    // A container without an ID that encloses a match names nothing: it is
    // not reported under the nil ID.
    QuorGraphGroupDescription unnamed = items.addGroup();
    unnamed.handle().remove_attribute("id");
    node(unnamed.asContainer(), "grow_hidden");
    result = items.query(QuorGraphQuery("grow_hidden", QuorGraphQuery::MatchContainer, QuorGraphQuery::NonRecursive));
    EXPECT_TRUE(result.empty());
}

TEST_F(GraphQueries, FindByTypeAndName)
{
    // Two nodes share the name dup and differ in type, so the ID check below shows which one a
    // lookup by name picks: the one added first.
    QuorGraphNodeDescription first = node(items, "dup", "scatter");
    node(items, "dup", "grow");
    QuorGraphGroupDescription group = items.addGroup();
    node(group.asContainer(), "inner", "scatter");
    QuorGraphSubgraphDescription subgraph = items.addSubgraph();
    subgraph.setName("sub");

    EXPECT_EQ(items.listNodesOfType("scatter", false).size(), 1u);
    EXPECT_EQ(items.listNodesOfType("scatter", true).size(), 2u);
    EXPECT_EQ(items.getNodeByName("dup", false).id(), first.id());
    EXPECT_FALSE(items.getNodeByName("inner", false).valid());
    EXPECT_TRUE(items.getNodeByName("inner", true).valid());
    // The subgraph does carry this name, but the lookup considers nodes and passes over other
    // kinds of element, even when recursive.
    EXPECT_FALSE(items.getNodeByName("sub", true).valid());
}

TEST_F(GraphQueries, DependentsAndImmediateDependencies)
{
    QuorGraphNodeDescription a = node(items, "a");
    QuorGraphNodeDescription b = node(items, "b");
    QuorGraphParameterDescription p = b.asParameters().getParameter("p", true);
    // The parameter needs an ID of its own here, since that ID is what getDependentElements
    // reports for it.
    p.setID(ID::random());
    p.setAttachmentID(out(a));
    // Input 1 is linked before input 0 on purpose: the dependents must come back in input order,
    // followed by the parameter, and not in the order the links were made.
    link(a, b, 1);
    link(a, b, 0);

    std::vector<ID> const dependents = items.getDependentElements(out(a));
    ASSERT_EQ(dependents.size(), 3u);
    EXPECT_EQ(dependents[0], in(b, 0));
    EXPECT_EQ(dependents[1], in(b, 1));
    EXPECT_EQ(dependents[2], p.id());
    EXPECT_TRUE(items.getDependentElements(ID::random()).empty());

    // b reads a in three ways, yet the set holds one entry, and that entry is the ID of a's output
    // and not of the node a.
    EXPECT_EQ(getImmediateDependencies(b), (std::set<ID>{out(a)}));
    EXPECT_EQ(getImmediateDependencies(b.asIO().inputRef(0)), (std::set<ID>{out(a)}));
    EXPECT_TRUE(getImmediateDependencies(a).empty());
}

TEST_F(GraphQueries, ResolvingRefChains)
{
    QuorGraphNodeDescription a = node(items, "a");
    QuorGraphNodeDescription b = node(items, "b");
    link(a, b, 0);
    // A connected input resolves to the output it reads, while an output or a node resolves to
    // itself. An unconnected input and an unknown ID both give an invalid element.
    EXPECT_EQ(description.resolveRefs(in(b, 0)).id(), out(a));
    EXPECT_FALSE(description.resolveRefs(in(b, 1)).valid());
    EXPECT_EQ(description.resolveRefs(out(a)).id(), out(a));
    EXPECT_EQ(description.resolveRefs(a.id()).id(), a.id());
    EXPECT_FALSE(description.resolveRefs(ID::random()).valid());

    // Makes two inputs point at each other: a's input 0 reads b's input 1, which reads a's input
    // 0. Following the chain must end with an invalid result and not go round for ever.
    a.asIO().inputRef(0).setValue(in(b, 1));
    b.asIO().inputRef(1).setValue(in(a, 0));
    EXPECT_FALSE(description.resolveRefs(in(a, 0)).valid());
}

TEST_F(GraphQueries, CycleCheck)
{
    QuorGraphNodeDescription n1 = node(items, "n1");
    QuorGraphNodeDescription n2 = node(items, "n2");
    QuorGraphNodeDescription n3 = node(items, "n3");
    link(n1, n2, 0);
    link(n2, n3, 0);

    // checkAcyclic takes the source first and the destination second, and tells whether that
    // connection would leave the graph free of loops. Feeding n1 from itself is refused, as is
    // feeding it from n3, which closes n1, n2, n3, n1. A second path from n1 to n3 runs the same
    // way as the chain, so it is allowed.
    EXPECT_FALSE(description.checkAcyclic(out(n1), in(n1, 0)));
    EXPECT_FALSE(description.checkAcyclic(out(n3), in(n1, 0)));
    EXPECT_TRUE(description.checkAcyclic(out(n1), in(n3, 1)));
    // A source that is not in the graph has nothing upstream of it, so it cannot close a loop.
    EXPECT_TRUE(description.checkAcyclic(ID::random(), in(n1, 0)));

    // The same through a sampler attachment in place of the first link.
    n2.asIO().inputRef(0).setValue(ID());
    QuorGraphParameterDescription p = n2.asParameters().getParameter("p", true);
    p.setID(ID::random());
    p.setAttachmentID(out(n1));
    EXPECT_FALSE(description.checkAcyclic(out(n3), in(n1, 0)));
    // The destination may also be a parameter: attaching n3 to p on n2 loops, because n2 already
    // feeds n3.
    EXPECT_FALSE(description.checkAcyclic(out(n3), p.id()));
    EXPECT_TRUE(description.checkAcyclic(out(n1), in(n3, 1)));

    // Diamonds neither loop nor refuse.
    link(n1, n3, 1);
    // n3 now reaches n1 both directly and through n2. Meeting n1 twice on the way up must not be
    // taken for a loop.
    QuorGraphNodeDescription n4 = node(items, "n4");
    EXPECT_TRUE(description.checkAcyclic(out(n3), in(n4, 0)));
}

TEST_F(GraphQueries, CycleCheckSeesThroughSubgraphRefs)
{
    // x feeds the subgraph's input, y inside reads it, and y would feed x.
    QuorGraphNodeDescription x = node(items, "x");
    QuorGraphSubgraphDescription subgraph = items.addSubgraph();
    subgraph.asIO().setNumInputs(1);
    QuorGraphNodeDescription y = node(subgraph.asContainer(), "y");
    // Seen from outside this ref is an input to be fed, but inside the subgraph y reads its ID as
    // if it were an output. The check has to follow it across that border.
    ID const subgraphIn = subgraph.asIO().inputRef(0).id();
    y.asIO().inputRef(0).setValue(subgraphIn);
    link(y, x, 0);

    EXPECT_FALSE(description.checkAcyclic(out(x), subgraphIn));
    QuorGraphNodeDescription z = node(items, "z");
    EXPECT_TRUE(description.checkAcyclic(out(z), subgraphIn));
}

TEST_F(GraphQueries, FreshAndUniqueNames)
{
    // newName appends a number even when the bare name is free, and takes the lowest one unused,
    // so with 0 and 1 taken the answer is 2.
    EXPECT_EQ(description.newName("scatter"), "scatter0");
    node(items, "scatter0");
    node(items, "scatter1");
    EXPECT_EQ(description.newName("scatter"), "scatter2");

    EXPECT_EQ(description.deduplicateName("grow"), "grow");
    QuorGraphGroupDescription group = items.addGroup();
    node(group.asContainer(), "grow");
    // A name used inside a group counts as taken as well, so names are compared across the nested
    // levels and not just at the top.
    EXPECT_EQ(description.deduplicateName("grow"), "grow_1");
    node(items, "grow_1");
    EXPECT_EQ(description.deduplicateName("grow"), "grow_2");
    // The suffix goes on the end of the whole name. An existing _1 is not counted up, so the
    // result is grow_1_1 and not grow_2.
    EXPECT_EQ(description.deduplicateName("grow_1"), "grow_1_1");
    items.addSubgraph().setName("sub");
    // The subgraph's name does not block it: names are kept apart from those of nodes, not of
    // subgraphs.
    EXPECT_EQ(description.deduplicateName("sub"), "sub");
}
