/*
 * Checks how a zkQuorNode::DataBlock sorts the variables of an object and its graph, and how
 * parameters read them. The fixture binds new blocks to one node in a graph. A variable is uniform
 * if its size matches the element count, else vertex if it matches the vertex count. Tests then
 * move the block's uniform and vertex indices and read parameters or sampler contexts, which
 * answer for the current position. The per-thread blocks that the node hands out itself are tested
 * apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework/zkQuorParameterExpr.h"
#include "node_test_support.h"

using QuorTest::makeFibres;
using QuorTest::makePoints;
using QuorTest::NodeInGraph;

namespace
{

using ZK::AttributeTypes::Constant;
using ZK::AttributeTypes::Static;
using ZK::AttributeTypes::Uniform;

class NodeDataBlock : public ::testing::Test
{
protected:
    // Binds the node's data block on this thread to object.
    zkQuorNode::DataBlock& blockFor(std::shared_ptr<ZK::GeoObject> const& object)
    {
        // Held by pointer, so a reference returned earlier stays valid when the vector grows on a
        // later call.
        auto block = std::make_unique<zkQuorNode::DataBlock>();
        block->initializeDataBlock(fixture.node, object, 3);
        blocks.push_back(std::move(block));
        return *blocks.back();
    }

    // Declared before the blocks, so it is destroyed after them and the node is still there while
    // they go.
    NodeInGraph fixture;
    std::vector<std::unique_ptr<zkQuorNode::DataBlock>> blocks;
};

TEST_F(NodeDataBlock, WithoutObjectOnlyGraphVariablesAndEveryParameter)
{
    // One value matches the uniform count of 1 that a block without an object reports, so "frame"
    // lands among the uniform variables.
    fixture.graph->getVariablesObject()->addAttribute<float>("frame", Constant, 1, Static)->writable(0.0f) = {12.0f};
    auto& block = blockFor(nullptr);
    EXPECT_TRUE(block.initialized());
    EXPECT_EQ(block.uniformCount(), 1);
    EXPECT_EQ(block.vertexCount(), 1);
    EXPECT_EQ(block.variables().size(), 1u);
    EXPECT_EQ(block.uniformVariables().size(), 1u);
    EXPECT_NE(block.getParameter("meshOnly"), nullptr);
    EXPECT_NE(block.getParameter("amount"), nullptr);
    EXPECT_EQ(block.getParameter("undeclared"), nullptr);
    EXPECT_EQ(block.objectIndex(), 3);
    EXPECT_EQ(block.node(), fixture.node);
}

TEST_F(NodeDataBlock, FibreVariablesSplitIntoUniformVertexAndNeither)
{
    // 10 fibres of 5 vertices give 50 vertices. "width" has 10 values and is uniform, "P" has 50
    // and is vertex, while "single" has one value and fits neither, yet expressions can still read
    // it.
    auto fur = makeFibres("fur", 10, 5);
    fur->addAttribute<float>("width", Uniform, 10, Static);
    fur->addAttribute<float>("single", Constant, 1, Static)->writable(0.0f) = {7.0f};
    auto& block = blockFor(fur);
    EXPECT_EQ(block.uniformCount(), 10);
    EXPECT_EQ(block.vertexCount(), 50);
    EXPECT_EQ(block.uniformVariables().count("width"), 1u);
    EXPECT_EQ(block.uniformVariables().count("id"), 1u);
    EXPECT_EQ(block.vertexVariables().count("P"), 1u);
    EXPECT_EQ(block.uniformVariables().count("single") + block.vertexVariables().count("single"), 0u);
    EXPECT_EQ(block.getParameter("meshOnly"), nullptr);

    // The second block is made after the expression is set. Fibre 4 gives 4 * 100, vertex 17 gives
    // 17 and "single" gives 7, so 424. Moving just the uniform index to 9 keeps the vertex term:
    // 924.
    fixture.node->getParameterPtr("amount")->setExpr("$id * 100 + $P[0] + $single");
    auto& reread = blockFor(fur);
    reread.updateParametersUniformIndex(4);
    reread.updateParametersVertexIndex(17);
    EXPECT_FLOAT_EQ(reread.getParameter("amount")->asFloat(), 400.0f + 17.0f + 7.0f);
    reread.updateParametersUniformIndex(9);
    EXPECT_FLOAT_EQ(reread.getParameter("amount")->asFloat(), 900.0f + 17.0f + 7.0f);
}

TEST_F(NodeDataBlock, MeshVariablesOfPointSizeAreUniform)
{
    // On a mesh both counts are 4, so a point attribute matches either one; uniform wins and the
    // vertex set stays empty.
    auto skin = makePoints("skin", ZK::GeometryType::Mesh, 4);
    auto& block = blockFor(skin);
    EXPECT_EQ(block.uniformCount(), 4);
    EXPECT_EQ(block.vertexCount(), 4);
    EXPECT_EQ(block.uniformVariables().size(), 2u);
    EXPECT_TRUE(block.vertexVariables().empty());
    EXPECT_NE(block.getParameter("meshOnly"), nullptr);
}

TEST_F(NodeDataBlock, GraphVariablesReplaceAttributesOfTheSameName)
{
    // Fibre 2 carries the id 2, so reading 5 shows that the graph's value won.
    fixture.graph->getVariablesObject()->addAttribute<float>("id", Constant, 1, Static)->writable(0.0f) = {5.0f};
    fixture.node->getParameterPtr("amount")->setExpr("$id");
    auto& block = blockFor(makeFibres("fur", 3, 2));
    block.updateParametersUniformIndex(2);
    EXPECT_FLOAT_EQ(block.getParameter("amount")->asFloat(), 5.0f);
}

TEST_F(NodeDataBlock, LocalVariablesAreMadeOnceAndSeenByExpressions)
{
    fixture.node->getParameterPtr("amount")->setExpr("$localA * 2");
    auto& block = blockFor(nullptr);
    // The value is set after the variable was made, and the expression sees it when it is read: 21
    // * 2 = 42.
    auto const local = block.createLocalVariable("localA");
    EXPECT_EQ(local, block.createLocalVariable("localA"));
    local->setFloat(21.0f);
    EXPECT_FLOAT_EQ(block.getParameter("amount")->asFloat(), 42.0f);
}

TEST_F(NodeDataBlock, EachThreadHasItsOwnBlockUntilCleared)
{
    auto& node = *fixture.node;
    zkQuorNode::DataBlock* mine = node.getDataBlock();
    EXPECT_EQ(node.getDataBlock(), mine);
    zkQuorNode::DataBlock* theirs = nullptr;
    std::thread other([&] { theirs = node.getDataBlock(); });
    // The join makes the write to theirs visible here; the pointer is compared but not followed.
    other.join();
    EXPECT_NE(theirs, mine);

    mine->createLocalVariable("kept")->setFloat(1.0f);
    node.clearDataBlocks();
    // A new block may reuse the old address, so the missing local variable is what proves it is
    // new, not a pointer comparison.
    zkQuorNode::DataBlock* fresh = node.getDataBlock();
    EXPECT_TRUE(fresh->initialized());
    EXPECT_EQ(fresh->localVariables().count("kept"), 0u);
    node.clearDataBlocks();
}

TEST_F(NodeDataBlock, SamplerContextsAnswerForTheirBlock)
{
    auto fur = makeFibres("fur", 3, 2);
    auto& block = blockFor(fur);
    block.updateParametersUniformIndex(2);
    // Index 5 is the last of the 3 * 2 vertices and lies in fibre 2, so both indices describe the
    // same fibre.
    block.updateParametersVertexIndex(5);
    auto const context = block.samplerContext();
    EXPECT_EQ(context->object(), fur);
    EXPECT_EQ(context->graph(), fixture.graph);
    EXPECT_EQ(context->uniformIndex(), 2);
    EXPECT_EQ(context->vertexIndex(), 5);
    ASSERT_NE(context->parameterContext(), nullptr);
    EXPECT_EQ(context->parameterContext()->variables()->size(), block.variables().size());

    ValidateSamplerContext validate(nullptr, fixture.graph, fur);
    EXPECT_EQ(validate.uniformIndex(), 0);
    EXPECT_EQ(validate.vertexIndex(), 0);
    validate.error("first");
    validate.error("second");
    EXPECT_THAT(validate.errors, ::testing::ElementsAre("first", "second"));
}

} // namespace
