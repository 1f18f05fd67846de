// A program that edits graphs through the mutation interface and uses nothing
// else of the core: it must still find every built-in node and sampler type.
// It is built on its own, linking only the core, so that no other test code
// brings the type registry in.
#include "graph/zkQuorGraphMutation.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <vector>

namespace
{

TEST(GraphMutationAlone, FindsTheBuiltInTypes)
{
    pugi::xml_document document;
    ZK::QuorGraphDescription description(document);
    description.initialize();
    ZK::QuorGraphMutation mutation(description);

    ZK::ID const scatter = mutation.createNode("scatter1", "scatter", ZK::ID());
    ASSERT_FALSE(scatter.isNil());
    ZK::QuorGraphNodeDescription const node = description.items().getNode(scatter, true);
    EXPECT_EQ(node.type(), "scatter");
    EXPECT_EQ(node.asIO().numOutputs(), 1);
    EXPECT_GE(node.asIO().numInputs(), 1);
    EXPECT_EQ(node.asParameters().getParameter("densityMultiplier").getValue<std::string>(""), "1");
    EXPECT_EQ(node.asParameters().getParameter("lockDensity").getValue<std::string>(""), "false");

    ZK::ID const noise = mutation.createNode("noise1", "noise", ZK::ID());
    ASSERT_FALSE(noise.isNil());
    ZK::QuorGraphNodeDescription const sampler = description.items().getNode(noise, true);
    EXPECT_EQ(sampler.asIO().numInputs(), 0);
    EXPECT_EQ(sampler.asIO().numOutputs(), 1);

    // Connecting and writing parameters look the types up as well.
    ZK::ID const grow = mutation.createNode("grow1", "grow", ZK::ID());
    ASSERT_FALSE(grow.isNil());
    mutation.connect(scatter, 0, grow, 0);
    mutation.setParameter(scatter, "densityMultiplier", 2.5f);
    EXPECT_EQ(node.asParameters().getParameter("densityMultiplier").getValue<std::string>(""), "2.5");

    EXPECT_TRUE(mutation.createNode("x", "noSuchType", ZK::ID()).isNil());
}

} // namespace
