/*
 * Checks that the node type behind old texture lookups stays loadable while refusing to evaluate.
 * The first test instantiates it from its factory and compares its identity, accepted geometry and
 * parameter table with fixed values. The second loads a stored graph in which the node hangs off
 * an import, reads the saved values back, then executes the graph with that node as root and looks
 * for the migration message in the statistics. No state is shared between the two apart from the
 * constant description.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorNodeInfo.h"
#include "graph/zkQuorGraphMutation.h"
#include "graph/zkQuorGraphStatistics.h"
#include "nodes/zkQuorTexture.h"
#include "nodes_fixture.h"

using namespace nodetest;
using ::testing::HasSubstr;

namespace
{

// A description written before texture lookups moved to the sampler: an
// import feeding a node of the old type "texture", with stored values.
char const* const s_oldDescription =
    "<quor-graph version=\"2\"><items>"
    "<node id=\"1b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"import1\" type=\"import\">"
    "<param name=\"geometry\" value=\"body\"/><outputs><ref id=\"4b4e28ba-2fa1-41d2-883f-0016d3cca427\"/></outputs>"
    "</node>"
    "<node id=\"2b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"oldTexture\" type=\"texture\">"
    "<param name=\"file_name\" value=\"/maps/fur_colour.exr\"/><param name=\"channels\" value=\"3\"/>"
    "<param name=\"attribute\" value=\"tint\"/>"
    "<inputs><ref id=\"5b4e28ba-2fa1-41d2-883f-0016d3cca427\" value=\"4b4e28ba-2fa1-41d2-883f-0016d3cca427\"/></inputs>"
    "<outputs><ref id=\"6b4e28ba-2fa1-41d2-883f-0016d3cca427\"/></outputs>"
    "</node>"
    "</items><globals/></quor-graph>";

} // namespace

TEST(TextureNode, RetiredTypeKeepsItsParametersAndStaysHidden)
{
    auto const instance = std::static_pointer_cast<zkQuorNode>(zkQuorTexture::factory->instantiate());
    instance->setGraph(std::make_shared<zkQuorGraph>());
    zkQuorNode const& node = *instance;
    EXPECT_EQ(node.nodeTypeName(), "texture_");
    EXPECT_EQ(node.niceName(), "Texture");
    EXPECT_TRUE(node.isHidden());
    EXPECT_FALSE(static_cast<zkQuorTexture const&>(node).cacheResult());
    int minimum = 0, maximum = 0;
    // Starts as the opposite of the expected answer, as do the two zeros above, so the checks pass
    // only if the call writes all three.
    bool newStream = true;
    node.requires(minimum, maximum, newStream);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 1);
    EXPECT_FALSE(newStream);
    for (ZK::GeometryType type : {ZK::GeometryType::Mesh, ZK::GeometryType::Particles, ZK::GeometryType::Fibres})
        EXPECT_TRUE(node.accepts(type));
    EXPECT_FALSE(node.accepts(ZK::GeometryType::Instance));

    // The registry is asked for the name with the trailing underscore, the same name the instance
    // reports.
    auto const factory = zkQuorTypeRegistry::global()->getFactory("texture_");
    ASSERT_TRUE(factory);
    ZK::TypeInfo const& info = factory->info();
    EXPECT_TRUE(info.hidden);
    EXPECT_EQ(info.niceName, "Texture");

    struct Row
    {
        char const* key;
        char const* label;
        ZK::ParameterType type;
        char const* value;
        bool hint;
    };
    // The hint is expected just where the default is itself an expression, that is "$F", "$s" and
    // "$t"; plain defaults such as "" and "0" carry none.
    Row const rows[] = {{"file_name", "File", ZK::kParameterString, "", false},
                        {"frame", "Frame", ZK::kParameterFloat, "$F", true},
                        {"attribute", "Attribute", ZK::kParameterString, "", false},
                        {"channels", "Channels", ZK::kParameterInt, "0", false},
                        {"uCoord", "U Coordinate", ZK::kParameterFloat, "$s", true},
                        {"vCoord", "V Coordinate", ZK::kParameterFloat, "$t", true}};
    for (Row const& row : rows)
    {
        auto const parameter = node.getParameterPtr(row.key);
        ASSERT_TRUE(parameter) << row.key;
        EXPECT_EQ(parameter->label(), row.label);
        EXPECT_EQ(parameter->type(), row.type) << row.key;
        EXPECT_EQ(parameter->getExpr(), row.value) << row.key;
        EXPECT_EQ(parameter->expressionHint, row.hint) << row.key;
        EXPECT_EQ(parameter->uiType(), std::string(row.key) == "file_name" ? ZK::kUIFilePath : ZK::kUIDefault);
    }
    // The option list ends with a null pointer. A parameter without options gives a null list,
    // which leaves the vector empty, so the comparison fails instead of the loop crashing.
    char const* const* options = node.getParameterPtr("channels")->enumOptions();
    std::vector<std::string> texts;
    for (; options && *options; ++options)
        texts.emplace_back(*options);
    // Order matters as much as the texts: counted from zero, the default 0 stands at "RGB" and the
    // 3 stored in the old description at "Blue".
    EXPECT_EQ(texts, (std::vector<std::string>{"RGB", "Red", "Green", "Blue", "Alpha"}));
}

TEST(TextureNode, OldDescriptionsLoadAndTheirEvaluationFailsWithTheMigrationMessage)
{
    // Whatever loading prints is swallowed. The capture ends before the assertion below, because
    // GoogleTest allows one stdout capture at a time and an early return would leave it open for
    // the next one.
    testing::internal::CaptureStdout();
    auto const graph = zkQuorGraph::fromMetadata(s_oldDescription);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(graph);
    ZK::ID const textureId("2b4e28ba-2fa1-41d2-883f-0016d3cca427");
    auto const found = graph->nodeInstances.find(textureId);
    ASSERT_NE(found, graph->nodeInstances.end());
    auto const node = found->second;
    // The description says "texture"; the loaded node answers to the current name, and its stored
    // values survive the change.
    EXPECT_EQ(node->nodeTypeName(), "texture_");
    EXPECT_EQ(node->getParameterPtr("file_name")->asString(), "/maps/fur_colour.exr");
    EXPECT_EQ(node->getParameterPtr("channels")->asInt(), 3);
    EXPECT_EQ(node->getParameterPtr("attribute")->asString(), "tint");

    // The name matches the "geometry" value of the import, so the texture node has real input and
    // its own refusal is what ends the run.
    graph->addObject(restGrid(3, 3, "body"));
    // With the texture node as root its failure decides the outcome of the whole execution.
    graph->mutation().setRootNode(textureId);
    graph->refresh();
    auto statistics = std::make_shared<zkQuorGraphStatistics>();
    zkQuorGraphExecution execution(graph);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto const result = execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f, statistics, true);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    auto const info = statistics->getNodeStatistics(textureId);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasError);
    // Only the message constant is looked for, so text around it may change without breaking the
    // test.
    EXPECT_THAT(info->errorMessage, HasSubstr(zkQuorTexture::kRetiredMessage));

    // The input it was given is not touched.
    EXPECT_FALSE(graph->getObject("body")->getAttribute("tint"));
}
